#pragma once
// The process-wide symbol store: the Lua symbol trees of the project's files, the pseudo files of
// the Lua built-ins and the engine API, the class map, XML documents and schemas, shader exports
// and the shader code of XML documents, snippets, the symbol filter, the state of the document
// being edited and the queue of the search-symbols worker.
//
// Locks, always in this order: the Lua analysis's work lock, then databaseLock, then
// requestLock. Pointers into the trees are valid only while databaseLock is held; every
// operation that destroys or replaces a tree first empties the state derived from the trees
// (dropTreeReferences) under that lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/ShaderSymbol.h"
#include "app/dravik/symbols/SymbolPath.h"
#include "app/dravik/symbols/XmlSymbol.h"
#include "base/CriticalSection.h"
#include "base/Thread.h"
#include "base/WaitObject.h"

namespace tinyxml2 {
class XMLElement;
}
class wxEvent;

struct Snippet {
    std::string prefix;
    std::string description;
    std::string body;
    std::string scope;
};

using ClassMap = std::map<std::string, LuaSymbol*, std::less<>>;

// One Lua file of the project, or one of the two pseudo files.
class SymbolFile {
public:
    SymbolFile() = default;
    ~SymbolFile();
    SymbolFile(const SymbolFile&) = delete;
    SymbolFile& operator=(const SymbolFile&) = delete;

    // The symbol a path names in this file, looking into classes through the class map; scope is
    // the function at the caret (or null): a first part is looked for in it, then in the functions
    // around it, innermost first, then at the top level. globalsOnly: the first part names a
    // global (a look-up from another file, which cannot see this file's locals). A function's
    // return values are never a part. Caller holds the database lock.
    [[nodiscard]] LuaSymbol* resolvePath(const SymbolPath& path, const ClassMap& classMap, const LuaSymbol* scope,
                                         bool globalsOnly = false) const;

    std::string path;
    uint64_t modificationTime = 0;   // seconds since 1970
    uint32_t modificationNanos = 0;  // within that second: a save in the same second still differs
    int32_t id = 0;
    LuaSymbol* globals = nullptr;  // owned
    LuaSymbol* tokens = nullptr;   // owned; null for the pseudo files
};

class ShaderSymbolFile;

// A CDATA section of a CustomShader document.
struct CodeInjectionBlock {
    ShaderSymbol* insertPoint = nullptr;  // not owned
    int32_t position = 0;
    int32_t length = 0;
};

// The shader symbols of one CustomShader document.
class ShaderSymbolFile {
public:
    std::string path;
    ShaderSymbol root;
    std::vector<CodeInjectionBlock> blocks;
};

// One XML document, or one schema (path: its location followed by "_schema").
class XmlSymbolFile {
public:
    explicit XmlSymbolFile(std::string_view filePath);
    ~XmlSymbolFile();
    XmlSymbolFile(const XmlSymbolFile&) = delete;
    XmlSymbolFile& operator=(const XmlSymbolFile&) = delete;

    std::string path;
    int64_t modificationTime = 0;
    XmlSymbol* root = nullptr;               // owned, kind XML_ROOT
    ShaderSymbolFile* shaderFile = nullptr;  // not owned
    std::string schemaKey;
};

class wxEvtHandler;
struct CompletionItem;
struct DocumentOutlineNode;

// One job of the search-symbols worker.
struct SymbolRequest {
    static constexpr int32_t REQUEST_COMPLETION = 0;
    static constexpr int32_t REQUEST_DOCUMENT_SYMBOLS = 1;
    static constexpr int32_t REQUEST_QUEUED = 0;
    static constexpr int32_t REQUEST_RUNNING = 1;
    static constexpr int32_t REQUEST_CANCELLED = 2;

    int32_t id = 0;
    int32_t kind = REQUEST_COMPLETION;
    int32_t state = REQUEST_QUEUED;
    wxEvtHandler* target = nullptr;  // not owned; none: the result is thrown away
    SymbolPath path;
    // Queued by the store after the current document's trees were replaced: served for the
    // document current when it runs, not the one of its path (a switch may be on its way).
    bool refresh = false;
};

// One completion candidate: an entry of a completion level, copied into the result ring.
struct CompletionCandidate {
    static constexpr uint32_t SOURCE_LUA = 0;
    static constexpr uint32_t SOURCE_XML = 1;
    static constexpr uint32_t SOURCE_SNIPPET = 2;
    static constexpr uint32_t SOURCE_SHADER = 3;
    static constexpr uint32_t SOURCE_NONE = 4;

    static constexpr uint32_t MATCH_EXACT = 0x80000000;
    static constexpr uint32_t MATCH_EXACT_TOKEN = 0x40000000;
    static constexpr uint32_t MATCH_PREFIX = 0x20000000;
    static constexpr uint32_t MATCH_PREFIX_NOCASE = 0x10000000;
    static constexpr uint32_t MATCH_MASK = 0xF0000000;

    CompletionCandidate() = default;
    CompletionCandidate(const LuaSymbol* symbol, uint32_t priority);
    CompletionCandidate(const Snippet* snippet, uint32_t priority);
    explicit CompletionCandidate(const XmlSymbol* symbol);
    explicit CompletionCandidate(const ShaderSymbol* symbol);

    // Fills a list entry: text, id, icon and (for a function of a named table) owner.
    void toItem(CompletionItem& item, uint32_t itemId) const;
    [[nodiscard]] int32_t icon() const;

    std::string name;
    std::string lowerName;
    uint32_t sortKey = 0;  // match class (top 4 bits) | priority
    float score = 0.0f;
    uint32_t source = SOURCE_NONE;
    const void* symbol = nullptr;  // the record in the store; read only under databaseLock
};

// The candidates that can follow one part of the completion path, ranked against its text.
struct CompletionLevel {
    std::string text;
    char separator = 0;
    std::vector<CompletionCandidate> candidates;
    std::vector<uint32_t> order;
    int32_t depth = 0;
    // Root level in XML mode: the node whose schema children it offers (null: the schema's root
    // elements). Compared, never read.
    const XmlSymbol* startNode = nullptr;
};

class SymbolDatabase {
public:
    static constexpr int32_t MODE_LUA = 0;
    static constexpr int32_t MODE_XML = 1;
    static constexpr int32_t MODE_XML_CODE_INJECTION = 2;
    static constexpr int32_t MODE_CONSOLE = 3;
    static constexpr int32_t MODE_NONE = 4;

    // Format version of the symbol cache file.
    static constexpr uint32_t cacheVersion = 38;
    // Deepest symbol nesting a cache file may hold.
    static constexpr uint32_t cacheMaxDepth = 128;

    // The process-wide store, built on first use.
    static SymbolDatabase& instance();

    // Starts the search-symbols worker.
    SymbolDatabase();
    // Drops the queued requests, stops and joins the worker, frees every tree.
    ~SymbolDatabase();
    SymbolDatabase(const SymbolDatabase&) = delete;
    SymbolDatabase& operator=(const SymbolDatabase&) = delete;

    // --- Lua file table (caller holds databaseLock) ---
    // The record of a path, made (with the next id) when the store has none.
    [[nodiscard]] SymbolFile* getLuaFile(std::string_view path);
    // Globals roots of the requested files whose modification time changed (and of every other
    // file when two or more paths are asked for); the globals of the files not listed by name.
    // Records of files stored from disk that are gone are erased first; with `erased` they are
    // handed over (the caller frees them once the lock is released) instead of freed here.
    void collectFilesToUpdate(const std::vector<std::string>& paths, std::vector<LuaSymbol*>& roots,
                              GlobalNameMap& globalNames,
                              std::vector<std::unique_ptr<SymbolFile>>* erased = nullptr);
    // collectFilesToUpdate in parts, for callers that hold the lock only briefly: the roots (gone
    // records erased, and handed over with `erased`), then the globals of every record whose root
    // is not among the extracted ones, resumed at the cursor and paused once `until` has passed
    // (true when all are in the map). Between parts the caller checks luaTreesVersion.
    struct StoredGlobalsCursor {
        size_t file = 0;
        size_t child = 0;
    };
    void selectFilesToUpdate(const std::vector<std::string>& paths, std::vector<LuaSymbol*>& roots,
                             std::vector<std::unique_ptr<SymbolFile>>* erased);
    [[nodiscard]] bool collectStoredGlobals(const std::unordered_set<const LuaSymbol*>& extracted,
                                            GlobalNameMap& globalNames, StoredGlobalsCursor& cursor,
                                            std::chrono::steady_clock::time_point until);
    // Replaces the trees of each file (named by its globals root); takes ownership of all roots.
    // With `replaced`, the replaced roots are handed over to be freed once the lock is released.
    void storeFileSymbols(std::vector<LuaSymbol*>& globalsRoots, std::vector<LuaSymbol*>& tokenRoots,
                          std::vector<LuaSymbol*>* replaced = nullptr);
    void collectGlobalSymbols(std::vector<LuaSymbol*>& out);

    // Work on the store in short holds of databaseLock, so that no other thread waits long for
    // it: step runs under the lock, returns true once done and should return false (to be
    // called again after the lock was free for a moment) once the time it is given has passed.
    // False, the rest left undone, when the Lua trees changed from treesVersion meanwhile:
    // pointers kept from an earlier step may be gone. Caller does not hold the lock.
    static constexpr std::chrono::milliseconds lockSlice{8};
    [[nodiscard]] bool inLockSlices(uint64_t treesVersion,
                                    const std::function<bool(std::chrono::steady_clock::time_point until)>& step);

    // --- XML and shader records (caller holds databaseLock) ---
    [[nodiscard]] XmlSymbolFile* getXmlFile(std::string_view path);
    [[nodiscard]] ShaderSymbolFile* getShaderFile(std::string_view path);

    // --- operations that take databaseLock themselves ---
    void getFileFunctions(std::string_view path, std::vector<std::unique_ptr<LuaSymbol>>& out);
    void getFileGlobalNames(std::string_view path, std::vector<std::string>& out);
    [[nodiscard]] bool findShaderSymbol(std::string_view name, ShaderSymbol& out);
    void renameFile(std::string_view oldPath, std::string_view newPath, bool isFolder);
    // An edit of documentPath moved the text after position by delta; only the current
    // document's stored positions follow (an edit of another open page moves nothing here).
    void shiftPositions(std::string_view documentPath, int32_t position, int32_t delta);
    void clearProjectSymbols();
    void setNotifyWindow(wxEvtHandler* window);

    // --- built-ins and engine API ---
    // Once at start-up: snippets, Lua built-ins, symbol filter and shader exports from the
    // program folder (the filter also from the profile folder); creates the cache folder.
    void loadBuiltins(const std::string& programFolder, const std::string& profileFolder);
    // Replaces the engine API with a script-binding file plus the engine globals.
    void loadScriptBinding(const std::string& path);

    // --- readers of the data files: false (nothing added) for an unreadable or unparsable
    // file or a wrong root element ---
    [[nodiscard]] static bool loadScriptBindingFile(const std::string& path, LuaSymbol& root);
    [[nodiscard]] static bool loadShaderExports(const std::string& path, ShaderSymbol& root);
    [[nodiscard]] static bool loadSnippets(const std::string& path, std::vector<Snippet>& out);
    [[nodiscard]] static bool loadXmlSymbolFilter(const std::string& path, XmlSymbol& filterRoot);
    // The same from text held in memory (the file readers call them).
    [[nodiscard]] static bool parseScriptBinding(const char* text, size_t size, LuaSymbol& root);
    [[nodiscard]] static bool parseShaderExports(const char* text, size_t size, ShaderSymbol& root);
    [[nodiscard]] static bool parseSnippets(const char* text, size_t size, std::vector<Snippet>& out);
    [[nodiscard]] static bool parseXmlSymbolFilter(const char* text, size_t size, XmlSymbol& filterRoot);

    // --- XML documents, schemas and the shader code of CustomShader documents ---
    // The XML analysis worker's calls; they parse without the lock and take databaseLock to swap
    // the new trees in.
    // A document's tree, schema key and (for a CustomShader root) shader symbols and blocks.
    void updateXmlFile(std::string_view path, std::string_view text);
    // A schema's tree, stored under location + "_schema".
    void loadSchema(std::string_view location, std::string_view schemaText);

    // The document's element tree under newRoot (filtered by filterRoot), the schema location
    // it names and, for a CustomShader root, its shader symbols; false when it does not parse.
    [[nodiscard]] static bool readXmlDocument(std::string_view path, std::string_view text, const XmlSymbol& filterRoot,
                                              XmlSymbol& newRoot, std::string& schemaLocation, bool& isCustomShader,
                                              ShaderSymbol& shaderRoot);
    // One element with its subtree; filter is the matching filter node or null.
    [[nodiscard]] static XmlSymbol* readDocumentNode(const tinyxml2::XMLElement& element, const XmlSymbol* filter,
                                                     const XmlSymbol* parent, const std::vector<int32_t>& lineStarts,
                                                     std::string_view text);
    // The schema's types, elements and attributes under root; false when it is no well-formed XML.
    [[nodiscard]] static bool readSchema(std::string_view schemaText, const std::vector<std::string>& searchFolders,
                                         XmlSymbol& root);
    static void readSchemaAnnotation(XmlSymbol& node, const tinyxml2::XMLElement& element,
                                     const std::vector<std::string>& searchFolders);
    // The values that dotted paths ("root.child#attribute") name in an XML file, as XML_VALUE children.
    static void loadCompletionValues(XmlSymbol& node, const std::string& filePath, std::string_view prefix,
                                     const std::vector<std::string>& valuePaths);
    // A value file named by a schema, found in the search folders and never outside them;
    // empty when refused or not found.
    [[nodiscard]] static std::string resolveCompletionSource(std::string_view sourceFile,
                                                             const std::vector<std::string>& searchFolders);

    // Shader code of CustomShader documents. A cursor is an offset into code.
    static void readCustomShader(std::string_view path, const tinyxml2::XMLElement& rootElement,
                                 ShaderSymbol& shaderRoot);
    static void readStructMembers(std::string_view code, ShaderSymbol& variable);
    static void readLibraryCode(std::string_view baseFolder, std::string_view code, ShaderSymbol& shaderRoot);
    static void readDocTag(std::string_view code, size_t& cursor, ShaderSymbol& pending);
    [[nodiscard]] static bool readFunctionDefinition(std::string_view code, size_t& cursor, ShaderSymbol& shaderRoot,
                                                     ShaderSymbol& pending);
    [[nodiscard]] static bool resolveIncludePath(std::string_view baseFolder, std::string& path);
    static void parseCodeInjections(ShaderSymbolFile& shaderFile, std::string_view text);
    // Links each block that is the code of a "CodeInjection" element to the exported insert point
    // its "position" attribute names (none when there is no such insert point). Caller holds
    // databaseLock.
    void linkInsertPoints(ShaderSymbolFile& shaderFile, std::string_view text);
    // The "position" attribute of the "CodeInjection" start tag whose content is the CDATA section
    // at cdata (the offset of its "<![CDATA["), only white space between them; empty otherwise.
    [[nodiscard]] static std::string_view injectionPositionOf(std::string_view text, size_t cdata);
    // Largest include file read (an include names any file of the project's choosing).
    static constexpr int64_t maxIncludeSize = 4 << 20;

    // --- symbol cache ---
    // The cache file's name: the project name reduced to [A-Za-z0-9_-], then a digest of the
    // project file's path, so that neither the name's text nor two projects of one name can
    // make caches meet.
    [[nodiscard]] static std::string cacheFileName(std::string_view projectName, std::string_view projectFilePath);
    [[nodiscard]] std::string cacheFilePath(std::string_view projectName, std::string_view projectFilePath) const;
    // Writes the Lua file table when it changed since the last save or load.
    void saveCache(std::string_view projectName, std::string_view projectFilePath);
    // Empties the project's symbols and restores the table from the cache, when it is whole.
    void loadCache(std::string_view projectName, std::string_view projectFilePath);
    // The cache bytes of the current table; false (nothing usable) when a count or the nesting
    // exceeds what the format holds. Caller holds databaseLock.
    [[nodiscard]] bool encodeCache(std::vector<uint8_t>& out);
    // Parses cache bytes into records; false when the bytes are not one whole, consistent cache.
    [[nodiscard]] static bool decodeCache(const uint8_t* data, size_t size, int32_t& lastId,
                                          std::vector<std::unique_ptr<SymbolFile>>& files);

    // --- requests (submitted on the UI thread, served by the search-symbols worker) ---
    // A completion list for the path, delivered to target as an AutocompleteFinishedEvent. Drops
    // the queued (not running) completion requests of the same target; returns the new request's id.
    int32_t requestCompletion(const SymbolPath& path, wxEvtHandler* target);
    // A running request finishes without a result; a queued one is dropped; an unknown id is ignored.
    void cancelRequest(int32_t id);
    // Makes the document current at the caret and sends its outline to notifyWindow. While the
    // console is active only the path is recorded.
    void requestDocumentSymbols(std::string_view documentPath, int32_t caretPosition);
    // The console's input line gained (true) or lost (false) the keyboard focus; while it has it,
    // completion offers globals only.
    void setConsoleActive(bool active);
    // Number of requests in the list (for tests and diagnostics).
    [[nodiscard]] size_t pendingRequestCount();

    // --- completion (computeCompletion and buildInsertText take databaseLock) ---
    static constexpr uint32_t resultSlots = 5;
    static constexpr uint32_t resultSlotSize = 100;
    void computeCompletion(const SymbolPath& path, std::vector<CompletionItem>& out);
    [[nodiscard]] std::string buildInsertText(const CompletionItem& item);
    // The ring entry of an item id, or null for an id out of range. Caller holds databaseLock.
    [[nodiscard]] const CompletionCandidate* resultEntry(uint32_t itemId) const;
    void gatherRootCandidates(const SymbolPath& path);
    void gatherMemberCandidates(const SymbolPathPart& part);
    // XML mode: the node below which the root level offers schema elements for the path, null
    // when the caret is outside every node. Caller holds databaseLock.
    [[nodiscard]] const XmlSymbol* xmlStartNode(const SymbolPath& path) const;
    void rankCandidates(const SymbolPathPart& part);
    // Ranking of one candidate name against the typed text (score and match class); the
    // candidate's source decides between the exact classes.
    static void rankCandidate(CompletionCandidate& candidate, std::string_view typed, std::string_view lowered);

    // --- current document, scopes, definitions, outline ---
    // Run by the worker for a document-symbols request.
    void setCurrentDocument(std::string_view path, int32_t caretPosition);
    void updateScope(const SymbolPath& path);
    void updateXmlCaret(int32_t caretPosition);
    void buildDocumentOutline(DocumentOutlineNode& root, std::string& text);
    // The symbol of the current Lua document that a node of its outline (below root) stands for;
    // null when there is none. Caller holds databaseLock.
    [[nodiscard]] const LuaSymbol* findOutlineSymbol(const DocumentOutlineNode& root,
                                                     const DocumentOutlineNode& node) const;
    // Copies of the symbols found; false leaves the outputs unchanged.
    [[nodiscard]] bool findDefinition(const SymbolPath& path, LuaSymbol& out, std::string& filePath,
                                      bool engineApiFirst);
    [[nodiscard]] bool findFunctionAt(std::string_view filePath, int32_t position, LuaSymbol& out);
    [[nodiscard]] bool resolveXmlSymbol(const SymbolPath& path, XmlSymbol& out);

    // --- state (see the class comment for the locks) ---
    int32_t documentMode = MODE_NONE;
    std::string currentDocumentPath;
    std::vector<std::unique_ptr<SymbolFile>> luaFiles;
    SymbolFile builtinsFile;
    SymbolFile engineApiFile;
    std::vector<Snippet> luaSnippets;
    std::map<std::string, SymbolFile*, std::less<>> luaFilesByPath;
    std::map<int32_t, SymbolFile*> luaFilesById;
    ClassMap classMap;
    SymbolFile* currentLuaFile = nullptr;
    std::vector<LuaSymbol*> positionedSymbols;
    std::vector<LuaSymbol*> functionScopes;
    int32_t currentScope = -1;
    int32_t lastFileId = 0;
    std::vector<std::unique_ptr<XmlSymbolFile>> xmlFiles;
    std::map<std::string, XmlSymbolFile*, std::less<>> xmlFilesByPath;
    std::vector<Snippet> xmlSnippets;
    std::unique_ptr<XmlSymbol> symbolFilter;
    XmlSymbolFile* currentXmlFile = nullptr;
    XmlSymbolFile* currentSchemaFile = nullptr;
    XmlSymbol* currentXmlNode = nullptr;
    std::vector<XmlSymbol*> xmlNodes;
    ShaderSymbol shaderExports;
    ShaderSymbol shaderBuiltins;
    std::vector<std::unique_ptr<ShaderSymbolFile>> shaderFiles;
    std::map<std::string, ShaderSymbolFile*, std::less<>> shaderFilesByPath;
    ShaderSymbolFile* currentShaderFile = nullptr;
    CodeInjectionBlock* currentBlock = nullptr;
    std::vector<std::string> projectSourceFolders;
    std::vector<CompletionLevel> completionLevels;
    std::vector<std::vector<CompletionCandidate>> resultRing;  // resultSlots x resultSlotSize
    uint32_t resultSlot = 0;
    bool resultRingBlank = true;  // every ring entry is empty
    wxEvtHandler* notifyWindow = nullptr;  // guarded by requestLock
    std::string cacheFolder;
    CriticalSection databaseLock;
    Thread searchThread;
    WaitObject requestEvent{WaitObject::Type::AutoResetEvent};
    CriticalSection requestLock;
    std::vector<std::unique_ptr<SymbolRequest>> requests;
    std::atomic<int32_t> nextRequestId{1};
    bool cacheDirty = true;
    // Changes with every change of the Lua trees (project files, built-ins, engine API), so the
    // analysis can tell that a checker it built still registers what the store holds.
    std::atomic<uint64_t> luaTreesVersion{0};

private:
    static void searchThreadEntry(void* self, std::atomic<uint8_t>* stopFlag);
    void searchThreadLoop(std::atomic<uint8_t>* stopFlag);
    // Serves one request the worker took; the result event, or null.
    [[nodiscard]] wxEvent* serveRequest(const SymbolRequest& request);
    // Empties every completion level and ring entry. Caller holds databaseLock.
    void clearCompletionState();
    void destroyLevelsAfter(size_t level);
    // Empties everything derived from the current document (its path and mode stay). Caller
    // holds databaseLock.
    void forgetCurrentDocument();
    // Queues the XML context of currentXmlNode to notifyWindow. Caller holds databaseLock.
    void sendXmlContext();
    // Empties the state that points into the trees (the completion levels and result ring, the
    // current document's position index, scopes and code-injection block; a code-injection mode
    // returns to XML) and, when the current document's scopes were emptied, queues their
    // rebuild. Caller holds databaseLock; runs before any tree is destroyed or replaced.
    void dropTreeReferences();
    // The same without queueing the rebuild; true when the current document's scopes were
    // emptied. For the operations that forget the current document themselves (a document
    // switch, the console, a project clear, the destructor) or queue the rebuild themselves.
    bool emptyTreeReferences();
    // Queues a document-symbols request for the current document to notifyWindow (the outline),
    // after its trees were replaced. Caller holds databaseLock.
    void queueOutlineRequest();
    int32_t submitRequest(std::unique_ptr<SymbolRequest> request, bool toNotifyWindow);
    // Removes class-map entries that point at direct children of root.
    void unmapClassesOf(const LuaSymbol* root);
    void mapClassesOf(const LuaSymbol* root);
    // Destroys one Lua record and every reference to it (maps, class map, current document).
    void eraseLuaFile(SymbolFile* file);
    // The same for many records in one pass; with `erased` they are handed over, not freed.
    void eraseLuaFiles(const std::vector<SymbolFile*>& files, std::vector<std::unique_ptr<SymbolFile>>* erased);
    void eraseXmlFile(XmlSymbolFile* file);
    void eraseShaderFile(ShaderSymbolFile* file);
};
