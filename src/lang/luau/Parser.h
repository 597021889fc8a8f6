/*
 * Declares a recursive-descent parser that turns a text buffer into a syntax tree, along with the
 * options it takes and the result it hands back. Parser::parse is the only public way in; the
 * parse methods behind it share one lexer, a scope record (localMap, localStack, functionStack)
 * and two depth counters. Errors are gathered in a list and can also become nodes of the tree, so
 * one mistake need not end the parse.
 */
#pragma once

#include "lang/luau/Ast.h"
#include "lang/luau/Lexer.h"

#include <exception>
#include <string>
#include <vector>

namespace Luau {

class ParseError : public std::exception {
public:
    ParseError(const Location& locationArg, std::string messageArg)
        : location(locationArg), message(std::move(messageArg)) {}

    // The pointer belongs to message, so it is good only while this error lives and message is
    // unchanged.
    const char* what() const noexcept override { return message.c_str(); }
    const Location& getLocation() const { return location; }
    const std::string& getMessage() const { return message; }

    Location location;
    std::string message;
};

// A "--!" comment: a directive such as --!strict or --!nolint LocalUnused.
struct HotComment {
    bool header;  // before the first statement
    Location location;
    std::string content;  // the text after "--!"
};

struct Comment {
    Lexeme::Type type;  // Comment, BlockComment or BrokenComment
    Location location;
};

struct ParseOptions {
    bool allowDeclarationSyntax = false;
    bool captureComments = false;
    // Skip a first line starting with '#' as the stand-alone Lua loader does.
    bool skipShebang = true;
};

struct ParseResult {
    // Since a failed parse also gives a block, callers must look at errors, not at root, to learn
    // whether the source was accepted. The result does not free the tree.
    AstStatBlock* root = nullptr;  // never null: an empty block when parsing gave up
    size_t lines = 0;

    std::vector<HotComment> hotcomments;
    std::vector<ParseError> errors;
    std::vector<Comment> commentLocations;
};

// Limits. Lua 5.1 refuses more than 200 nested syntax levels, 200 active locals per function and
// 60 upvalues per function; the same limits hold here so that what Lua 5.1 refuses is refused.
// The tree depth limit keeps every recursive walk of the tree within a small stack.
constexpr unsigned kMaxSyntaxLevels = 200;
constexpr unsigned kMaxLocals = 200;
constexpr unsigned kMaxUpvalues = 60;
constexpr unsigned kMaxTreeDepth = 1000;
constexpr size_t kParseErrorLimit = 100;

class Parser {
public:
    // The parser keeps references to names and allocator, so both must outlive the call.
    static ParseResult parse(const char* buffer, size_t bufferSize, AstNameTable& names, Allocator& allocator,
                             ParseOptions options = ParseOptions());

private:
    // One entry for each function being parsed. A fresh entry has loopDepth 0, so a break in a
    // function written inside a loop does not count the outer loop as its own.
    struct FunctionState {
        bool vararg = false;
        unsigned loopDepth = 0;
        // By Lua 5.1's count, `for i = 1, 3 do` takes four: three hidden variables and i. This is
        // why the length of localStack cannot stand in for it.
        unsigned activeLocals = 0;  // Lua 5.1's count, hidden loop variables included
        unsigned line = 0;          // line of the function's start, for messages
        // A list and not a bare count, so that a second use of the same local can be told from a
        // new upvalue.
        std::vector<AstLocal*> upvalues;
    };

    // Carries neither place nor message, so the error has to be recorded before this is used.
    struct Fatal {};

    Parser(const char* buffer, size_t bufferSize, AstNameTable& names, Allocator& allocator,
           const ParseOptions& options);

    AstStatBlock* parseChunk();
    AstStatBlock* parseBlock();
    AstStatBlock* parseBlockNoScope();

    AstStat* parseStat();
    AstStat* parseIf();
    AstStat* parseWhile();
    AstStat* parseRepeat();
    AstStat* parseDo();
    AstStat* parseFor();
    AstStat* parseFunctionStat();
    AstStat* parseLocal();
    AstStat* parseReturn();
    AstStat* parseBreak();
    // `continue` is an ordinary name in Luau, known as a statement only once it has been read; the
    // caller therefore passes where it began. parseTypeAlias takes start for the same reason.
    AstStat* parseContinue(const Location& start);
    AstStat* parseAssignmentOrCall();
    // The first target is already parsed when this is called, because `a.b = 1` and `a.b()` look
    // alike until the token after it.
    AstStat* parseAssignment(AstExpr* initial);
    AstStat* parseCompoundAssignment(AstExpr* initial, AstExprBinary::Op op);
    AstStat* parseTypeAlias(const Location& start, bool exported);

    // A declared name that is not yet in scope. Keeping it apart from AstLocal lets `local x = x`
    // read the outer x: pushLocal must come after the right-hand side.
    struct Binding {
        AstName name;
        Location location;
        AstType* annotation;
    };
    Binding parseBinding();

    AstExprFunction* parseFunctionBody(bool hasself, const Lexeme& matchFunction, const AstName& debugname,
                                       const Location& nameLocation);

    // The limit is the binding power an operator must exceed to join this expression; 0 lets every
    // binary operator in. In `1 + 2 * 3` the right operand of + still takes in the stronger *.
    AstExpr* parseExpr(unsigned limit = 0);
    AstExpr* parseSimpleExpr();
    AstExpr* parsePrefixExpr();
    AstExpr* parsePrimaryExpr(bool asStatement);
    AstExpr* parseFunctionArgs(AstExpr* func, bool self);
    AstExpr* parseTableConstructor();
    AstExpr* parseIfElseExpr();
    AstExpr* parseNumber();
    AstExpr* parseString();
    AstExpr* parseInterpString();
    std::vector<AstExpr*> parseExprList();
    AstName parseIndexName(const char* context);

    AstType* parseType();
    AstType* parseTypeSuffix(AstType* type, const Location& begin);
    // With allowPack, a parenthesised list may turn out to be a pack, which is handed out through
    // packOut; check that before using the returned type.
    AstType* parseSimpleType(bool allowPack, AstTypePack** packOut);
    AstType* parseSimpleTypeInner(bool allowPack, AstTypePack** packOut);
    AstType* parseTableType();
    AstType* parseFunctionTypeTail(const Location& begin, const AstArray<AstGenericType>& generics,
                                   const AstArray<AstGenericTypePack>& genericPacks, const AstTypeList& params,
                                   const AstArray<std::optional<AstTableProp>>& names);
    AstTypeList parseTypeListInParens(std::vector<std::optional<AstTableProp>>* names);
    AstTypeList parseReturnType();
    AstTypeList parseReturnTypeInner(const Location& begin);
    AstTypePack* parseVariadicArgumentAnnotation();
    void parseGenericTypeList(std::vector<AstGenericType>& generics, std::vector<AstGenericTypePack>& packs,
                              bool withDefaults);
    AstArray<AstTypeOrPack> parseTypeParams();

    // scopes
    AstLocal* pushLocal(const Binding& binding);
    // Takes the length localStack had when the scope was entered. As localMap holds one local per
    // name, leaving an inner x must also make the outer x visible again.
    void restoreLocals(size_t size);
    // Gives an expression and not an AstLocal, since a name with no local in scope is a global.
    AstExpr* resolveName(const AstName& name, const Location& location);
    void checkLocalLimit(unsigned extra, const Location& location);

    // Pair with leaveLevel on each normal way out, or later siblings would be counted as nested.
    void enterLevel(const Location& location);
    void leaveLevel();

    // tokens
    void nextLexeme();
    bool expectAndConsume(char value, const char* context = nullptr);
    bool expectAndConsume(Lexeme::Type type, const char* context = nullptr);
    // begin is the opening token, kept so that an error can point back to what was left unclosed.
    void expectMatchAndConsume(char value, const Lexeme& begin);
    void expectMatchEndAndConsume(Lexeme::Type type, const Lexeme& begin);
    bool blockFollow(const Lexeme& l) const;

    // errors
    unsigned report(const Location& location, std::string message);
    [[noreturn]] void fatal(const Location& location, std::string message);
    // The report functions that return a node let the caller put it where the real one would be,
    // with the parts already parsed kept inside.
    AstStatError* reportStatError(const Location& location, const std::vector<AstExpr*>& exprs,
                                  const std::vector<AstStat*>& stats, std::string message);
    AstExprError* reportExprError(const Location& location, const std::vector<AstExpr*>& exprs, std::string message);
    AstTypeError* reportTypeError(const Location& location, std::string message, bool missing);
    AstStat* reportTokenError(const char* what);
    void reportLexemeError(const Lexeme& l, const char* context);

    Lexer lexer;
    Allocator& allocator;
    AstNameTable& names;
    ParseOptions options;

    std::unordered_map<AstName, AstLocal*, AstNameHash> localMap;
    std::vector<AstLocal*> localStack;
    // The innermost function is last.
    std::vector<FunctionState> functionStack;

    unsigned syntaxLevel = 1;  // Lua 5.1 counts the loader's own call as the first level
    unsigned treeDepth = 0;
    size_t tokenCount = 0;
    bool seenStatement = false;

    AstName nameSelf;
    // Luau does not reserve `type`, `export` or `continue`, so they arrive as plain names and are
    // recognised by comparison with these.
    AstName nameType;
    AstName nameExport;
    AstName nameContinue;
    AstName nameTypeof;
    AstName nameNil;

    std::vector<ParseError> parseErrors;
    std::vector<HotComment> hotcomments;
    std::vector<Comment> commentLocations;
};

}  // namespace Luau
