#pragma once
// Symbol extraction of Lua files: four walks over each file's syntax tree build the file's
// globals tree (globals, members, methods with parameters and returns, locals, the members the
// engine's Class and Enum idioms generate, inferred types) and its token tree (every dotted name
// path used). Passes 2 to 4 change symbols of the global-name map, some of which belong to files
// the symbol database keeps: they work on copies of those (ForeignGlobals), so the passes run
// without the database lock and the changes reach the database when the new trees are stored.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lang/luau/Ast.h"

#include "app/dravik/symbols/LuaSymbol.h"

class LuaSourceFile;
struct LuaDocFunction;

// The class the engine's mission scripts create through "missionClass.new": the third pass types
// such a value as this global.
inline constexpr const char* missionBaseClass = "Mission00";

// Position of a node start (a byte offset in the text as an editor holds it), as every visitor
// records it.
[[nodiscard]] int32_t nodePosition(const LuaSourceFile& source, const Luau::Position& position);

// Collects the globals a file defines by assignment or global function statement.
class LuauGlobalSearcher : public Luau::AstVisitor {
public:
    LuauGlobalSearcher(const LuaSourceFile* sourceFile, int32_t id) : source(sourceFile), fileId(id) {}
    ~LuauGlobalSearcher() override;

    bool visit(Luau::AstStatAssign* node) override;
    bool visit(Luau::AstStatFunction* node) override;

    void recordGlobal(const Luau::AstExprGlobal* global);

    std::vector<LuaSymbol*> found;  // owned until handed on (cleared then)
    const LuaSourceFile* source;
    std::set<std::string> seen;
    int32_t fileId;
};

// Records every name path used in the file under a token root.
class LuaTokensSearcher : public Luau::AstVisitor {
public:
    explicit LuaTokensSearcher(LuaSymbol* tokenRoot) : root(tokenRoot) {}

    bool visit(Luau::AstExprGlobal* node) override;
    bool visit(Luau::AstExprLocal* node) override;
    bool visit(Luau::AstExprIndexName* node) override;
    bool visit(Luau::AstStatAssign* node) override;

    [[nodiscard]] LuaSymbol* getOrAddToken(std::string_view name, LuaSymbol* parent);

    LuaSymbol* root;
    LuaSymbol* current = nullptr;
};

// Second pass: members, functions with parameters and returns, locals, table keys, constant
// defaults, LuaDoc and annotation types, and the members of the Class and Enum idioms.
class LuauSymbolSearcher : public Luau::AstVisitor {
public:
    LuauSymbolSearcher(GlobalNameMap* names, const LuaSourceFile* sourceFile, LuaSymbol* root)
        : globalNames(names), source(sourceFile), globalsRoot(root) {}

    bool visit(Luau::AstStatAssign* node) override;
    bool visit(Luau::AstStatLocal* node) override;
    bool visit(Luau::AstStatFunction* node) override;
    bool visit(Luau::AstStatLocalFunction* node) override;
    bool visit(Luau::AstStatFor* node) override;
    bool visit(Luau::AstStatForIn* node) override;
    bool visit(Luau::AstStatReturn* node) override;
    bool visit(Luau::AstExprTable* node) override;
    bool visit(Luau::AstExprFunction* node) override;
    bool visit(Luau::AstExprCall* node) override;

    // definesFunction: the target is given a function (a function statement or a function value),
    // which moves an existing function member; anything else leaves such a member where it is.
    [[nodiscard]] LuaSymbol* resolveTarget(Luau::AstExpr* expr, bool noCreate, bool definesFunction = false);
    LuaSymbol* declareLocal(LuaSymbol* scope, const Luau::AstLocal* local, bool parameter, const LuaDocFunction* doc);
    void markFunction(LuaSymbol* function, const Luau::Location& range);
    static bool applyConstantDefault(LuaSymbol* symbol, const Luau::AstExpr* value);
    static void addClassMembers(LuaSymbol* classSymbol);
    static void addEnumMembers(LuaSymbol* enumSymbol);

    GlobalNameMap* globalNames;
    const LuaSourceFile* source;
    LuaSymbol* globalsRoot;
    bool inFunctionArgument = false;
    // The function expression that the definition being visited defines (the value of an
    // assignment or local, the body of a function statement); null once its visit began.
    const Luau::AstExprFunction* definedFunction = nullptr;
    std::vector<LuaSymbol*> scopeStack;
    int32_t fileId = 0;

private:
    [[nodiscard]] LuaSymbol* currentScope() const { return scopeStack.empty() ? globalsRoot : scopeStack.back(); }
    // The symbol belongs to this file's new tree (not to a global another file defines).
    [[nodiscard]] bool inThisFile(const LuaSymbol* symbol) const;
    // Moves a function of this file to its name in the statement that defines it.
    void placeDefinition(LuaSymbol* function, Luau::AstExpr* name);
    [[nodiscard]] int32_t positionOf(const Luau::Position& position) const;
};

// Third pass: types of what is assigned (constructor results, other variables, class tables).
class LuauTypeAssigner : public Luau::AstVisitor {
public:
    LuauTypeAssigner(GlobalNameMap* names, LuaSymbol* root) : globalNames(names), globalsRoot(root) {}

    bool visit(Luau::AstStatAssign* node) override;
    bool visit(Luau::AstStatLocal* node) override;
    bool visit(Luau::AstStatFunction* node) override;
    bool visit(Luau::AstStatLocalFunction* node) override;

    [[nodiscard]] LuaSymbol* resolveExisting(Luau::AstExpr* expr);
    [[nodiscard]] LuaSymbol* findLocal(std::string_view name);
    static void copyType(LuaSymbol* target, const LuaSymbol* source);
    // Types target from the value's symbol when it has one, else walks the value with target as
    // its scope; onlyUntyped keeps a type the target already has. A null target only walks.
    void assignValue(LuaSymbol* target, Luau::AstExpr* value, bool onlyUntyped);

    GlobalNameMap* globalNames;
    LuaSymbol* globalsRoot;
    std::vector<LuaSymbol*> scopeStack;
};

// One file of an extraction.
struct ExtractedFile {
    const LuaSymbol* oldRoot = nullptr;  // the stored root: its file id
    std::string path;                    // the file; the old root's name when empty
    LuaSymbol* globalsRoot = nullptr;    // new, owned until stored
    LuaSymbol* tokenRoot = nullptr;      // new, owned until stored; null without a module
    const LuaSourceFile* source = nullptr;
    Luau::AstStatBlock* module = nullptr;  // null: nothing parsed
    std::vector<LuaSymbol*> foundGlobals;  // pass 1's globals, owned until merged
};

// Pass 1 for one file: the new roots, its globals merged into the map, the tokens pruned.
// scanFileGlobals then mergeFileGlobals.
void extractFileGlobals(ExtractedFile& file, GlobalNameMap& globalNames);
// The walks of pass 1: touch only the file, so files may be scanned on several threads at once.
void scanFileGlobals(ExtractedFile& file);
// The rest of pass 1, in file order: the first file to define a global keeps it.
void mergeFileGlobals(ExtractedFile& file, GlobalNameMap& globalNames);
// Passes 2 and 3, the clean-up and the empty-table rule over every file of the request.
void finishExtraction(std::vector<ExtractedFile>& files, GlobalNameMap& globalNames);
// Frees the roots of files not stored.
void discardExtraction(std::vector<ExtractedFile>& files);

// The globals of files the database keeps (not extracted by this request) that the passes may
// read or change: copied under the database lock after the first pass, changed by the passes
// without it, and given back to the stored symbols under the lock right before the new trees are
// stored. The stored symbols are never touched without the lock.
class ForeignGlobals {
public:
    ForeignGlobals() = default;
    ~ForeignGlobals();
    ForeignGlobals(const ForeignGlobals&) = delete;
    ForeignGlobals& operator=(const ForeignGlobals&) = delete;

    // names is what collectFilesToUpdate filled (stored symbols only). The stored symbols are set
    // aside and every name stays in the map, pointing at nothing until copyReached: a name is
    // still taken, but no pass can reach a stored symbol. Reads no symbol: no lock needed.
    void setAside(GlobalNameMap& names);
    // The stored globals whose names the files' texts hold are to be copied. Reads no stored
    // symbol: no lock needed.
    void findReached(const std::vector<ExtractedFile>& files);
    // Caller holds the database lock (the tree version of the collection). Copies the globals
    // found reached, then those their classes name, and so on, and points the map at the copies;
    // stops once `until` has passed. True when every reached global is copied.
    [[nodiscard]] bool copyReached(GlobalNameMap& names, std::chrono::steady_clock::time_point until);
    // Caller holds the database lock (the same tree version) and stores the new trees right after:
    // each stored global takes its copy's fields and children; a position or length the editor
    // shifted meanwhile and the passes left alone keeps the editor's value.
    void giveBack();
    // Number of stored symbols copied (for tests and diagnostics).
    [[nodiscard]] size_t copiedCount() const { return copies.size(); }

private:
    struct Copy {
        LuaSymbol* stored;
        LuaSymbol* copy;
        int32_t position;  // the stored symbol's when copied
        int32_t length;
    };
    // Records each stored symbol of a subtree with its copy (the same shape).
    void pairUp(LuaSymbol* storedSymbol, LuaSymbol* copy);

    GlobalNameMap stored;                                         // by name; read only under the lock
    std::unordered_map<const LuaSymbol*, LuaSymbol*> rootCopies;  // stored root -> owned stand-in root
    std::vector<std::pair<LuaSymbol*, LuaSymbol*>> globals;       // stored global, its copy
    std::unordered_set<const LuaSymbol*> copiedGlobals;           // the copies among them
    std::vector<Copy> copies;                                     // every symbol copied, parents first
    std::vector<std::string> work;                                // reached, not copied yet
    std::unordered_set<std::string> queued;                       // reached so far
};
