/*
 * A recursive descent parser that turns source text into a syntax tree held in the caller's
 * allocator. The methods share one lexer: each starts with the current token being the first of
 * its construct and leaves the first token it did not use. Names are resolved during parsing, with
 * localMap giving the innermost local of a name, localStack the order for unwinding scopes, and
 * functionStack the counters of each open function. Most errors are recorded and replaced by an
 * error node so that parsing continues; exceeded limits throw Fatal, which parse() catches.
 */
#include "lang/luau/Parser.h"
#include "lang/luau/StringUtils.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace Luau {

namespace {

// An operator is taken when its left value exceeds the limit of the running parseExpr, and right
// becomes the limit for its right operand. With left above right the operator groups to the right:
// in a^b^c the operand after the first ^ is parsed with limit 9, and 10 > 9 lets it take the
// second ^. With equal values it groups to the left: in a-b-c the second minus fails 6 > 6 and is
// left to the outer loop.
struct BinaryOpPriority {
    unsigned char left, right;
};

// Indexed by AstExprBinary::Op, so the rows have to stay in the order of that enum and a new
// operator needs a row at its own position.
const BinaryOpPriority kBinaryPriority[] = {
    {6, 6},   // +
    {6, 6},   // -
    {7, 7},   // *
    {7, 7},   // /
    {7, 7},   // //
    {7, 7},   // %
    {10, 9},  // ^ (right associative)
    {5, 4},   // .. (right associative)
    {3, 3},   // ~=
    {3, 3},   // ==
    {3, 3},   // <
    {3, 3},   // <=
    {3, 3},   // >
    {3, 3},   // >=
    {2, 2},   // and
    {1, 1},   // or
};

// Lies between the multiplicative operators (7) and the left value of ^ (10): -a*b becomes (-a)*b
// because 7 > 8 fails, while -a^b becomes -(a^b) because 10 > 8 holds.
constexpr unsigned kUnaryPriority = 8;

// Single-character tokens use their character code as the type, hence the switch over int. An
// empty result is what ends the operator loop in parseExpr.
std::optional<AstExprBinary::Op> binaryOp(Lexeme::Type type) {
    switch (int(type)) {
        case '+': return AstExprBinary::Add;
        case '-': return AstExprBinary::Sub;
        case '*': return AstExprBinary::Mul;
        case '/': return AstExprBinary::Div;
        case Lexeme::FloorDiv: return AstExprBinary::FloorDiv;
        case '%': return AstExprBinary::Mod;
        case '^': return AstExprBinary::Pow;
        case Lexeme::Dot2: return AstExprBinary::Concat;
        case Lexeme::NotEqual: return AstExprBinary::CompareNe;
        case Lexeme::Equal: return AstExprBinary::CompareEq;
        case '<': return AstExprBinary::CompareLt;
        case Lexeme::LessEqual: return AstExprBinary::CompareLe;
        case '>': return AstExprBinary::CompareGt;
        case Lexeme::GreaterEqual: return AstExprBinary::CompareGe;
        case Lexeme::ReservedAnd: return AstExprBinary::And;
        case Lexeme::ReservedOr: return AstExprBinary::Or;
        default: return std::nullopt;
    }
}

// An empty result tells parseAssignmentOrCall that the token does not continue the statement as a
// compound assignment.
std::optional<AstExprBinary::Op> compoundOp(Lexeme::Type type) {
    switch (type) {
        case Lexeme::AddAssign: return AstExprBinary::Add;
        case Lexeme::SubAssign: return AstExprBinary::Sub;
        case Lexeme::MulAssign: return AstExprBinary::Mul;
        case Lexeme::DivAssign: return AstExprBinary::Div;
        case Lexeme::FloorDivAssign: return AstExprBinary::FloorDiv;
        case Lexeme::ModAssign: return AstExprBinary::Mod;
        case Lexeme::PowAssign: return AstExprBinary::Pow;
        case Lexeme::ConcatAssign: return AstExprBinary::Concat;
        default: return std::nullopt;
    }
}

// Calls and parenthesised expressions are refused, so (a) = 1 is an error although a = 1 is fine.
// An AstExprError is refused too; the second report it causes has the same location and is merged
// by report() if no other error came between.
bool isAssignable(AstExpr* e) {
    return e->is<AstExprLocal>() || e->is<AstExprGlobal>() || e->is<AstExprIndexName>() || e->is<AstExprIndexExpr>();
}

// Builds a token without text just to reuse the wording of Lexeme::toString, so that expected and
// found tokens read alike in messages.
std::string typeName(Lexeme::Type type) {
    Lexeme l(Location(), type);
    return l.toString();
}

}  // namespace

// Syntax errors do not leave as exceptions; they come back in result.errors, next to a root that
// is set on both paths. The tree lives in the allocator and its names in the name table, so both
// have to outlive the result.
ParseResult Parser::parse(const char* buffer, size_t bufferSize, AstNameTable& names, Allocator& allocator,
                          ParseOptions options) {
    // The constructor already reads the first token but runs outside the try block, so nothing it
    // calls may throw Fatal. That is why nextLexeme leaves the report of a broken comment to the
    // parse methods.
    Parser p(buffer, bufferSize, names, allocator, options);
    ParseResult result;
    try {
        result.root = p.parseChunk();
        result.lines = p.lexer.current().location.end.line + (bufferSize > 0 && buffer[bufferSize - 1] == '\n' ? 0 : 1);
    } catch (const Fatal&) {
        // The partial tree is dropped after a fatal error, and an empty block spares callers a
        // null check. result.lines keeps its default here.
        result.root = allocator.alloc<AstStatBlock>(Location(), AstArray<AstStat*>());
    }
    // Done after the try block so that errors and comments gathered before a fatal error are
    // returned as well.
    result.hotcomments = std::move(p.hotcomments);
    result.errors = std::move(p.parseErrors);
    result.commentLocations = std::move(p.commentLocations);
    return result;
}

Parser::Parser(const char* buffer, size_t bufferSize, AstNameTable& namesArg, Allocator& allocatorArg,
               const ParseOptions& optionsArg)
    : lexer(buffer, bufferSize, namesArg), allocator(allocatorArg), names(namesArg), options(optionsArg) {
    // These words are ordinary identifiers to the lexer. Interning them once lets the parser
    // compare a name with them directly.
    nameSelf = namesArg.getOrAdd("self");
    nameType = namesArg.getOrAdd("type");
    nameExport = namesArg.getOrAdd("export");
    nameContinue = namesArg.getOrAdd("continue");
    nameTypeof = namesArg.getOrAdd("typeof");
    nameNil = namesArg.getOrAdd("nil");

    // Has to come before the first nextLexeme, which would otherwise try to read the shebang as
    // tokens.
    if (optionsArg.skipShebang) lexer.skipShebang();

    // The main chunk is entry 0 of functionStack, so code may use functionStack.back() at once and
    // top-level locals get function depth 0. It accepts '...' like a vararg function.
    FunctionState main;
    main.vararg = true;
    functionStack.push_back(std::move(main));

    // Comments in front of the first token are collected in this call, while seenStatement is
    // still false, and that marks them as header comments.
    nextLexeme();
    // directives after the first token are not header directives
    seenStatement = true;
}

// ---------------------------------------------------------------------------------------------
// tokens and errors

void Parser::nextLexeme() {
    // Counts calls, not comments skipped on the way. Loops compare the count before and after
    // parsing an item to see whether anything was consumed.
    ++tokenCount;
    Lexeme::Type type = lexer.next(false, true).type;
    while (type == Lexeme::Comment || type == Lexeme::BlockComment || type == Lexeme::BrokenComment) {
        const Lexeme& l = lexer.current();
        commentLocations.push_back(Comment{l.type, l.location});
        // an unfinished comment is also handed to the parser, which reports it
        if (type == Lexeme::BrokenComment) return;
        // The stored content drops the '!', so "--!strict" is kept as "strict". Block comments are
        // recorded by location only and do not become directives.
        if (type == Lexeme::Comment && l.getLength() > 0 && l.data[0] == '!')
            hotcomments.push_back(HotComment{!seenStatement, l.location, std::string(l.data + 1, l.getLength() - 1)});
        type = lexer.next(false, false).type;
    }
}

// Returns the index of the message in parseErrors, which error nodes store to point at their text.
// When the last error has the same location, the new message is dropped and the index of the
// earlier one is returned.
unsigned Parser::report(const Location& location, std::string message) {
    // one error per place: a failed construct often fails again for its parent
    if (!parseErrors.empty() && parseErrors.back().location == location) return unsigned(parseErrors.size() - 1);
    // The limit notice is added on top of the errors already there, so the list can end one longer
    // than kParseErrorLimit.
    if (parseErrors.size() >= kParseErrorLimit) {
        parseErrors.emplace_back(location, format("Reached error limit (%d)", int(kParseErrorLimit)));
        throw Fatal();
    }
    parseErrors.emplace_back(location, std::move(message));
    return unsigned(parseErrors.size() - 1);
}

// Skips the duplicate and limit checks of report(), so the reason for giving up is recorded in
// every case. It does not return, and callers rely on that.
void Parser::fatal(const Location& location, std::string message) {
    parseErrors.emplace_back(location, std::move(message));
    throw Fatal();
}

// The pieces parsed so far are kept under the error node, so the names and expressions in them
// remain reachable from the tree. No token is consumed here.
AstStatError* Parser::reportStatError(const Location& location, const std::vector<AstExpr*>& exprs,
                                      const std::vector<AstStat*>& stats, std::string message) {
    unsigned index = report(location, std::move(message));
    return allocator.alloc<AstStatError>(location, copyToArray(allocator, exprs), copyToArray(allocator, stats), index);
}

// The expression counterpart of reportStatError: callers get a non-null expression and can go on
// as if parsing had worked.
AstExprError* Parser::reportExprError(const Location& location, const std::vector<AstExpr*>& exprs,
                                      std::string message) {
    unsigned index = report(location, std::move(message));
    return allocator.alloc<AstExprError>(location, copyToArray(allocator, exprs), index);
}

// The missing flag separates a place where no type was found from a type that was read but is not
// valid, such as a union mixed with an intersection.
AstTypeError* Parser::reportTypeError(const Location& location, std::string message, bool missing) {
    unsigned index = report(location, std::move(message));
    return allocator.alloc<AstTypeError>(location, AstArray<AstType*>(), missing, index);
}

// Tokens the lexer could not finish get a message of their own; context is only used for the
// remaining ones. The token is not consumed, so a caller that could meet it again has to advance
// by itself.
void Parser::reportLexemeError(const Lexeme& l, const char* context) {
    switch (l.type) {
        case Lexeme::BrokenString: report(l.location, "Malformed string; did you forget to finish it?"); break;
        case Lexeme::BrokenComment:
            report(l.location, "Unfinished long comment; did you forget to close it with ']]'?");
            break;
        case Lexeme::Malformed: report(l.location, l.toString()); break;
        case Lexeme::BrokenInterpDoubleBrace:
            report(l.location, "Double braces are not permitted within interpolated strings; did you mean '\\{'?");
            break;
        default:
            report(l.location, format("Expected identifier when parsing %s, got %s", context, l.toString().c_str()));
    }
}

// The tokens that close a block or begin its next part. parseReturn uses the same test to tell
// that a return has no values.
bool Parser::blockFollow(const Lexeme& l) const {
    return l.type == Lexeme::Eof || l.type == Lexeme::ReservedElse || l.type == Lexeme::ReservedElseif ||
           l.type == Lexeme::ReservedEnd || l.type == Lexeme::ReservedUntil;
}

// The cast through unsigned char keeps a character code above 127 from turning into a negative
// token type.
bool Parser::expectAndConsume(char value, const char* context) {
    return expectAndConsume(Lexeme::Type(static_cast<unsigned char>(value)), context);
}

// On a mismatch the error is reported and the current token stays, so parsing goes on as if the
// expected token had been there. Callers store the result in flags such as hasDo where the tree
// records whether the keyword was present.
bool Parser::expectAndConsume(Lexeme::Type type, const char* context) {
    if (lexer.current().type == type) {
        nextLexeme();
        return true;
    }
    const Lexeme& l = lexer.current();
    if (l.type == Lexeme::BrokenString || l.type == Lexeme::BrokenComment || l.type == Lexeme::Malformed)
        reportLexemeError(l, "");
    else if (context)
        report(l.location,
               format("Expected %s when parsing %s, got %s", typeName(type).c_str(), context, l.toString().c_str()));
    else
        report(l.location, format("Expected %s, got %s", typeName(type).c_str(), l.toString().c_str()));
    return false;
}

void Parser::expectMatchAndConsume(char value, const Lexeme& begin) {
    expectMatchEndAndConsume(Lexeme::Type(static_cast<unsigned char>(value)), begin);
}

// Like expectAndConsume, but the message also names the opening token. Callers pass a copy of that
// token taken before they advanced, since the lexer only keeps its current one.
void Parser::expectMatchEndAndConsume(Lexeme::Type type, const Lexeme& begin) {
    if (lexer.current().type == type) {
        nextLexeme();
        return;
    }
    // An opener on the same line is described by its column, an earlier one by its line. Both are
    // stored from 0 and shown from 1, so a '(' at column 4 is reported as column 5.
    const Lexeme& l = lexer.current();
    if (l.type == Lexeme::BrokenString || l.type == Lexeme::BrokenComment || l.type == Lexeme::Malformed)
        reportLexemeError(l, "");
    else if (l.location.begin.line == begin.location.begin.line)
        report(l.location, format("Expected %s (to close %s at column %u), got %s", typeName(type).c_str(),
                                  begin.toString().c_str(), begin.location.begin.column + 1, l.toString().c_str()));
    else
        report(l.location, format("Expected %s (to close %s at line %u), got %s", typeName(type).c_str(),
                                  begin.toString().c_str(), begin.location.begin.line + 1, l.toString().c_str()));
}

// Two counters with separate limits: syntaxLevel follows the nesting Lua 5.1 accepts, treeDepth
// the depth of the resulting tree. They move together here, but parseIf raises treeDepth alone for
// elseif chains. Neither is lowered when fatal throws, because the parser is not used after that.
void Parser::enterLevel(const Location& location) {
    if (++syntaxLevel > kMaxSyntaxLevels)
        fatal(location, "Too many nested syntax levels (Lua 5.1 allows 200); simplify the code");
    if (++treeDepth > kMaxTreeDepth)
        fatal(location, "Exceeded allowed recursion depth; simplify your expression to make the code compile");
}

// Each enterLevel needs one leaveLevel on every path that returns normally; a missed one would
// make later, shallow code run into the limits.
void Parser::leaveLevel() {
    --syntaxLevel;
    --treeDepth;
}

// ---------------------------------------------------------------------------------------------
// scopes

void Parser::checkLocalLimit(unsigned extra, const Location& location) {
    // Callers ask before the locals are pushed: extra is the number about to become active on top
    // of activeLocals. Reaching kMaxLocals exactly is allowed.
    FunctionState& fs = functionStack.back();
    if (fs.activeLocals + extra > kMaxLocals) {
        // With a single entry on the stack the limit was hit in the main chunk, which has no
        // starting line worth naming.
        if (functionStack.size() == 1)
            fatal(location, format("Main function has more than %u local variables", kMaxLocals));
        fatal(location, format("Function at line %u has more than %u local variables", fs.line + 1, kMaxLocals));
    }
}

// Makes a local visible from this point on. Callers choose the moment: after the initialisers for
// plain locals, before the body for local functions. The depth comes from functionStack, so the
// owning function has to be on the stack already.
AstLocal* Parser::pushLocal(const Binding& binding) {
    // A new name gets a null slot here. The old content of the slot goes into the local as its
    // shadow before the slot is overwritten, which gives restoreLocals what it needs to bring the
    // outer local back.
    AstLocal*& slot = localMap[binding.name];
    FunctionState& fs = functionStack.back();
    AstLocal* local = allocator.alloc<AstLocal>(binding.name, binding.location, slot, functionStack.size() - 1,
                                                fs.loopDepth, binding.annotation);
    slot = local;
    localStack.push_back(local);
    fs.activeLocals++;
    return local;
}

// Unwinds localStack to an earlier size. Newest first is essential: after two locals named x in
// one scope, the first step puts the older x back and the second puts back whatever was there
// before both.
void Parser::restoreLocals(size_t size) {
    FunctionState& fs = functionStack.back();
    while (localStack.size() > size) {
        AstLocal* local = localStack.back();
        localStack.pop_back();
        localMap[local->name] = local->shadow;
        // Locals of a function that has already been popped are skipped. Their count vanished with
        // its FunctionState and must not be taken from the enclosing function.
        if (local->functionDepth == functionStack.size() - 1) fs.activeLocals--;
    }
}

// Decides at parse time whether a name is a local, an upvalue or a global. Declarations further
// down have not been pushed yet, so they do not affect the result.
AstExpr* Parser::resolveName(const AstName& name, const Location& location) {
    auto it = localMap.find(name);
    // A null entry means that the name was a local earlier but its scope has ended, so it counts
    // as global again.
    if (it == localMap.end() || !it->second) return allocator.alloc<AstExprGlobal>(location, name);

    AstLocal* local = it->second;
    size_t depth = functionStack.size() - 1;
    bool upvalue = local->functionDepth < depth;
    // Example: a local of the main chunk (depth 0) used at depth 2 is added to the upvalues of
    // functionStack[1] and functionStack[2], since the middle function has to pass it on.
    if (upvalue) {
        // every function between the local's and this one captures it
        for (size_t k = local->functionDepth + 1; k <= depth; ++k) {
            std::vector<AstLocal*>& ups = functionStack[k].upvalues;
            bool found = false;
            for (AstLocal* u : ups)
                if (u == local) {
                    found = true;
                    break;
                }
            // Each local counts once per function, however often it is used there.
            if (found) continue;
            ups.push_back(local);
            if (ups.size() > kMaxUpvalues)
                fatal(location,
                      format("Function at line %u has more than %u upvalues", functionStack[k].line + 1, kMaxUpvalues));
        }
    }
    return allocator.alloc<AstExprLocal>(location, local, upvalue);
}

// ---------------------------------------------------------------------------------------------
// blocks and statements

AstStatBlock* Parser::parseChunk() {
    // The variant without scope is used so that top-level locals stay visible to statements parsed
    // after a stray token below.
    AstStatBlock* block = parseBlockNoScope();

    std::vector<AstStat*> extra;
    while (lexer.current().type != Lexeme::Eof) {
        // a stray 'end', 'else', 'until' ...: report it and keep the statements after it
        Lexeme l = lexer.current();
        if (l.type == Lexeme::BrokenString || l.type == Lexeme::BrokenComment || l.type == Lexeme::Malformed)
            reportLexemeError(l, "statement");
        else
            report(l.location, format("Expected <eof>, got %s", l.toString().c_str()));
        // Consuming the stray token guarantees progress; parseBlockNoScope stops in front of
        // block-closing tokens and would otherwise return at once again and again.
        nextLexeme();
        AstStatBlock* more = parseBlockNoScope();
        for (AstStat* s : more->body) extra.push_back(s);
    }
    if (!extra.empty()) {
        // The body is a fixed array in the allocator and cannot grow, so a longer one is built and
        // replaces it.
        std::vector<AstStat*> all(block->body.begin(), block->body.end());
        all.insert(all.end(), extra.begin(), extra.end());
        block->body = copyToArray(allocator, all);
    }
    // The root covers the whole source from 0:0, including comments before the first statement and
    // after the last.
    block->location = Location(Position(0, 0), lexer.current().location.end);
    return block;
}

// Remembers how many locals exist, parses the statements and drops the locals they declared, so
// names become free again at the end of the block.
AstStatBlock* Parser::parseBlock() {
    size_t locals = localStack.size();
    AstStatBlock* result = parseBlockNoScope();
    restoreLocals(locals);
    return result;
}

// Leaves the block's locals active. parseChunk and parseRepeat need that, and in parseRepeat the
// caller has to restore them afterwards.
AstStatBlock* Parser::parseBlockNoScope() {
    Position start = lexer.current().location.begin;
    enterLevel(lexer.current().location);

    std::vector<AstStat*> body;
    while (!blockFollow(lexer.current())) {
        size_t before = tokenCount;
        AstStat* stat = parseStat();

        if (lexer.current().type == ';') {
            nextLexeme();
            // Only a flag is set; the location of the statement does not grow to cover the ';'.
            stat->hasSemicolon = true;
        }
        body.push_back(stat);

        // These statements have to be the last of a block. Whatever follows is left to the caller,
        // which then complains that 'end' or the end of the file was expected. A break outside a
        // loop comes back as an AstStatError and does not stop the loop.
        if (stat->is<AstStatReturn>() || stat->is<AstStatBreak>() || stat->is<AstStatContinue>()) break;

        // Happens for example with a ')' at the start of a statement: parsePrefixExpr reports it
        // but leaves it in place.
        if (tokenCount == before) {
            // the statement consumed nothing: skip the token so that parsing moves on
            nextLexeme();
        }
    }

    leaveLevel();
    // An empty block gets an empty range at the token that follows it.
    Position end = body.empty() ? start : body.back()->location.end;
    return allocator.alloc<AstStatBlock>(Location(start, end), copyToArray(allocator, body));
}

AstStat* Parser::parseStat() {
    // The first token alone picks the statement. Anything that is not a keyword starts with an
    // expression and is sorted out by parseAssignmentOrCall.
    switch (int(lexer.current().type)) {
        case Lexeme::ReservedIf: return parseIf();
        case Lexeme::ReservedWhile: return parseWhile();
        case Lexeme::ReservedDo: return parseDo();
        case Lexeme::ReservedFor: return parseFor();
        case Lexeme::ReservedRepeat: return parseRepeat();
        case Lexeme::ReservedFunction: return parseFunctionStat();
        case Lexeme::ReservedLocal: return parseLocal();
        case Lexeme::ReservedReturn: return parseReturn();
        case Lexeme::ReservedBreak: return parseBreak();
        case '@': {
            // function attributes (@native, @checked): kept out of the tree
            Location start = lexer.current().location;
            // Only the '@' and the name are skipped. A further '@' is handled by the recursive
            // call below, so several attributes may precede one function.
            nextLexeme();
            if (lexer.current().type == Lexeme::Name)
                nextLexeme();
            else
                report(lexer.current().location, format("Expected identifier when parsing attribute, got %s",
                                                        lexer.current().toString().c_str()));
            if (lexer.current().type != Lexeme::ReservedFunction && lexer.current().type != Lexeme::ReservedLocal &&
                lexer.current().type != '@')
                return reportStatError(start, {}, {}, "Expected 'function' or 'local function' after an attribute");
            return parseStat();
        }
        default: return parseAssignmentOrCall();
    }
}

AstStat* Parser::parseIf() {
    struct Clause {
        Lexeme begin;  // 'if' or 'elseif'
        AstExpr* condition;
        AstStatBlock* body;
        std::optional<Location> thenLocation;
    };
    // The clauses are collected in a flat list first, because the else part of each one is only
    // known after the following ones have been parsed.
    std::vector<Clause> clauses;
    Lexeme matchIf = lexer.current();
    AstStatBlock* elseBody = nullptr;
    std::optional<Location> elseLocation;
    unsigned savedDepth = treeDepth;

    do {
        Lexeme begin = lexer.current();
        nextLexeme();  // 'if' or 'elseif'
        AstExpr* cond = parseExpr();
        std::optional<Location> thenLocation;
        // The position has to be taken before expectAndConsume moves past the token; it stays
        // empty when 'then' is missing.
        if (lexer.current().type == Lexeme::ReservedThen) thenLocation = lexer.current().location;
        expectAndConsume(Lexeme::ReservedThen, "if statement");
        AstStatBlock* body = parseBlock();
        clauses.push_back(Clause{begin, cond, body, thenLocation});
        // each elseif is an if statement nested in the else part of the one before
        if (++treeDepth > kMaxTreeDepth)
            fatal(begin.location,
                  "Exceeded allowed recursion depth; simplify your expression to make the code compile");
    } while (lexer.current().type == Lexeme::ReservedElseif);

    // treeDepth is still raised by all clauses here, which is right because the else block ends up
    // beneath the last of them.
    if (lexer.current().type == Lexeme::ReservedElse) {
        elseLocation = lexer.current().location;
        nextLexeme();
        elseBody = parseBlock();
    }
    // The clauses added depth without going through enterLevel, so the old value is put back by
    // hand.
    treeDepth = savedDepth;

    Position end = lexer.current().location.end;
    bool hasEnd = lexer.current().type == Lexeme::ReservedEnd;
    expectMatchEndAndConsume(Lexeme::ReservedEnd, matchIf);
    // Without 'end' the current token belongs to something else, so the statement ends at the last
    // token that was consumed.
    if (!hasEnd) end = lexer.previousLocation().end;

    AstStat* tail = elseBody;
    // Links the clauses from the last to the first. For if a / elseif b / else, the if for b is
    // built first with the else block as its tail, then the if for a gets that node as its else
    // part. The i-- > 0 form counts down to 0 without wrapping the unsigned index.
    for (size_t i = clauses.size(); i-- > 0;) {
        const Clause& c = clauses[i];
        // For a clause followed by another one the else position is that of the next 'elseif'
        // keyword; only the last clause uses the real 'else'.
        std::optional<Location> elseLoc =
            i + 1 < clauses.size() ? std::optional<Location>(clauses[i + 1].begin.location) : elseLocation;
        tail = allocator.alloc<AstStatIf>(Location(c.begin.location.begin, end), c.condition, c.body, tail,
                                          c.thenLocation, elseLoc);
    }
    return tail;
}

AstStat* Parser::parseWhile() {
    Lexeme matchWhile = lexer.current();
    nextLexeme();
    AstExpr* cond = parseExpr();
    // Taken before expectAndConsume. When 'do' is missing it is the position of the token found
    // instead, and hasDo tells the two cases apart.
    Location doLocation = lexer.current().location;
    bool hasDo = expectAndConsume(Lexeme::ReservedDo, "while loop");
    // Raised only around the body, since parseBreak and parseContinue test it to see whether they
    // are inside a loop.
    functionStack.back().loopDepth++;
    AstStatBlock* body = parseBlock();
    functionStack.back().loopDepth--;
    Position end = lexer.current().location.end;
    expectMatchEndAndConsume(Lexeme::ReservedEnd, matchWhile);
    return allocator.alloc<AstStatWhile>(Location(matchWhile.location.begin, end), cond, body, hasDo, doLocation);
}

AstStat* Parser::parseRepeat() {
    Lexeme matchRepeat = lexer.current();
    nextLexeme();
    // parseBlockNoScope does not drop the body's locals, so the size is kept for the restore that
    // follows the condition.
    size_t locals = localStack.size();
    functionStack.back().loopDepth++;
    AstStatBlock* body = parseBlockNoScope();
    functionStack.back().loopDepth--;
    expectMatchEndAndConsume(Lexeme::ReservedUntil, matchRepeat);
    // the condition sees the body's locals
    AstExpr* cond = parseExpr();
    // Must not move above parseExpr: in repeat local done = f() until done, the condition would
    // then read a global.
    restoreLocals(locals);
    return allocator.alloc<AstStatRepeat>(Location(matchRepeat.location.begin, cond->location.end), cond, body);
}

AstStat* Parser::parseDo() {
    Lexeme matchDo = lexer.current();
    nextLexeme();
    AstStatBlock* body = parseBlock();
    Position end = lexer.current().location.end;
    bool hasEnd = lexer.current().type == Lexeme::ReservedEnd;
    expectMatchEndAndConsume(Lexeme::ReservedEnd, matchDo);
    // parseBlock only covers the statements inside, so the range is widened to run from 'do' to
    // 'end'. No node is made for the 'do' itself.
    body->location = Location(matchDo.location.begin, end);
    body->hasEnd = hasEnd;
    return body;
}

// Reads a name with an optional type but does not declare it. The caller pushes the local later,
// once expressions that must not see it have been parsed.
Parser::Binding Parser::parseBinding() {
    Binding b;
    const Lexeme& l = lexer.current();
    b.location = l.location;
    if (l.type == Lexeme::Name) {
        b.name = AstName(l.name);
        nextLexeme();
    } else {
        reportLexemeError(l, "variable name");
        // A '%' cannot occur in an identifier, so this placeholder does not clash with a name from
        // the source. The offending token is left for the caller.
        b.name = names.getOrAdd("%error-id%");
    }
    b.annotation = nullptr;
    if (lexer.current().type == ':') {
        nextLexeme();
        b.annotation = parseType();
    }
    return b;
}

AstStat* Parser::parseFor() {
    Lexeme matchFor = lexer.current();
    nextLexeme();
    Binding var = parseBinding();

    // The token after the first name tells a numeric loop from a generic one.
    if (lexer.current().type == '=') {
        nextLexeme();
        AstExpr* from = parseExpr();
        expectAndConsume(',', "index range");
        AstExpr* to = parseExpr();
        AstExpr* step = nullptr;
        if (lexer.current().type == ',') {
            nextLexeme();
            step = parseExpr();
        }
        Location doLocation = lexer.current().location;
        bool hasDo = expectAndConsume(Lexeme::ReservedDo, "for loop");

        // Lua 5.1 keeps three hidden locals for the loop state
        checkLocalLimit(4, var.location);
        // The bounds and the step were parsed before the loop variable is pushed, so in for i = i,
        // 10 the second i is the outer one.
        size_t locals = localStack.size();
        functionStack.back().activeLocals += 3;
        functionStack.back().loopDepth++;
        AstLocal* local = pushLocal(var);
        AstStatBlock* body = parseBlock();
        functionStack.back().loopDepth--;
        restoreLocals(locals);
        // restoreLocals only counts down for locals on localStack. The three hidden ones were
        // added by number and have to be taken off the same way.
        functionStack.back().activeLocals -= 3;

        Position end = lexer.current().location.end;
        expectMatchEndAndConsume(Lexeme::ReservedEnd, matchFor);
        return allocator.alloc<AstStatFor>(Location(matchFor.location.begin, end), local, from, to, step, body, hasDo,
                                           doLocation);
    }

    // The first name was already read to choose the loop form, so it starts the list.
    std::vector<Binding> vars{var};
    while (lexer.current().type == ',') {
        nextLexeme();
        vars.push_back(parseBinding());
    }
    Location inLocation = lexer.current().location;
    bool hasIn = expectAndConsume(Lexeme::ReservedIn, "for loop");
    std::vector<AstExpr*> values = parseExprList();
    Location doLocation = lexer.current().location;
    bool hasDo = expectAndConsume(Lexeme::ReservedDo, "for loop");

    // Three hidden locals, the i variables before this one and the variable itself: the first
    // variable needs 4 free places, the second 5. None of them has been pushed yet.
    for (size_t i = 0; i < vars.size(); ++i) checkLocalLimit(unsigned(3 + i + 1), vars[i].location);
    size_t locals = localStack.size();
    functionStack.back().activeLocals += 3;
    functionStack.back().loopDepth++;
    std::vector<AstLocal*> localVars;
    // Pushed after the value list, so the expressions behind 'in' do not see the loop variables.
    for (const Binding& b : vars) localVars.push_back(pushLocal(b));
    AstStatBlock* body = parseBlock();
    functionStack.back().loopDepth--;
    restoreLocals(locals);
    functionStack.back().activeLocals -= 3;

    Position end = lexer.current().location.end;
    expectMatchEndAndConsume(Lexeme::ReservedEnd, matchFor);
    return allocator.alloc<AstStatForIn>(Location(matchFor.location.begin, end), copyToArray(allocator, localVars),
                                         copyToArray(allocator, values), body, hasIn, inLocation, hasDo, doLocation);
}

// Accepts a name after '.', ':' or a keyword. On a different token it reports and returns a
// placeholder without consuming anything, so callers can build their node as usual.
AstName Parser::parseIndexName(const char* context) {
    const Lexeme& l = lexer.current();
    if (l.type == Lexeme::Name) {
        AstName n(l.name);
        nextLexeme();
        return n;
    }
    reportLexemeError(l, context);
    return names.getOrAdd("%error-id%");
}

AstStat* Parser::parseFunctionStat() {
    Lexeme matchFunction = lexer.current();
    nextLexeme();

    Location nameStart = lexer.current().location;
    AstName first = parseIndexName("function name");
    // The first part is looked up like a variable in use, so function f() assigns to a local f if
    // one is visible and otherwise to the global. This happens before the function is on
    // functionStack, so f is not taken for an upvalue of its own body.
    AstExpr* expr = resolveName(first, nameStart);
    AstName debugname = first;
    Location nameLocation = nameStart;
    bool hasself = false;

    // Builds the target from left to right: for a.b:c the steps are a, then a.b, then a.b:c. The
    // last name becomes the debug name.
    while (lexer.current().type == '.' || lexer.current().type == ':') {
        char op = char(lexer.current().type);
        Position opPosition = lexer.current().location.begin;
        nextLexeme();
        Location indexLocation = lexer.current().location;
        AstName index = parseIndexName(op == '.' ? "field name" : "method name");
        expr = allocator.alloc<AstExprIndexName>(Location(nameStart, indexLocation), expr, index, indexLocation,
                                                 opPosition, op);
        debugname = index;
        nameLocation = indexLocation;
        // A ':' has to come last and gives the function its hidden first parameter self.
        if (op == ':') {
            hasself = true;
            break;
        }
    }

    AstExprFunction* body = parseFunctionBody(hasself, matchFunction, debugname, nameLocation);
    return allocator.alloc<AstStatFunction>(Location(matchFunction.location, body->location), expr, body);
}

AstStat* Parser::parseLocal() {
    Lexeme matchLocal = lexer.current();
    nextLexeme();

    if (lexer.current().type == Lexeme::ReservedFunction) {
        Lexeme matchFunction = lexer.current();
        nextLexeme();
        Binding name;
        name.location = lexer.current().location;
        name.name = parseIndexName("variable name");
        name.annotation = nullptr;
        checkLocalLimit(1, name.location);
        // Pushed before the body is parsed, so the function can call itself by its local name.
        AstLocal* local = pushLocal(name);
        AstExprFunction* body = parseFunctionBody(false, matchFunction, name.name, name.location);
        return allocator.alloc<AstStatLocalFunction>(Location(matchLocal.location, body->location), local, body);
    }

    std::vector<Binding> vars;
    do {
        // There is no comma to skip in the first round.
        if (!vars.empty()) nextLexeme();
        vars.push_back(parseBinding());
        // The names read so far have not been pushed, so their number is exactly what comes on top
        // of activeLocals.
        checkLocalLimit(unsigned(vars.size()), vars.back().location);
    } while (lexer.current().type == ',');

    std::optional<Location> equals;
    std::vector<AstExpr*> values;
    if (lexer.current().type == '=') {
        equals = lexer.current().location;
        nextLexeme();
        values = parseExprList();
    }

    std::vector<AstLocal*> locals;
    // Comes after the values on purpose: in local x = x the right-hand x is the outer variable.
    for (const Binding& b : vars) locals.push_back(pushLocal(b));

    // Without values the statement ends at the last token consumed, which may be a name or the end
    // of a type annotation.
    Position end = values.empty() ? lexer.previousLocation().end : values.back()->location.end;
    return allocator.alloc<AstStatLocal>(Location(matchLocal.location.begin, end), copyToArray(allocator, locals),
                                         copyToArray(allocator, values), equals);
}

AstStat* Parser::parseReturn() {
    Location start = lexer.current().location;
    nextLexeme();
    std::vector<AstExpr*> list;
    // A block end or ';' right after the keyword means that there are no values; parseExprList
    // would demand at least one.
    if (!blockFollow(lexer.current()) && lexer.current().type != ';') list = parseExprList();
    Location loc = list.empty() ? start : Location(start, list.back()->location);
    return allocator.alloc<AstStatReturn>(loc, copyToArray(allocator, list));
}

AstStat* Parser::parseBreak() {
    Location start = lexer.current().location;
    nextLexeme();
    // loopDepth belongs to the innermost function, so a break in a function defined inside a loop
    // is refused. The break node is still kept under the error statement.
    if (functionStack.back().loopDepth == 0)
        return reportStatError(start, {}, {allocator.alloc<AstStatBreak>(start)},
                               "break statement must be inside a loop");
    return allocator.alloc<AstStatBreak>(start);
}

// The word has already been consumed as an expression by parseAssignmentOrCall, so only its
// location is passed in.
AstStat* Parser::parseContinue(const Location& start) {
    if (functionStack.back().loopDepth == 0)
        return reportStatError(start, {}, {allocator.alloc<AstStatContinue>(start)},
                               "continue statement must be inside a loop");
    return allocator.alloc<AstStatContinue>(start);
}

// Reads one primary expression and lets the next token decide what the statement is. The order of
// the tests matters: assignments are checked before the special words, so type = 1 and continue =
// 1 stay ordinary assignments.
AstStat* Parser::parseAssignmentOrCall() {
    Location start = lexer.current().location;
    Lexeme first = lexer.current();
    AstExpr* expr = parsePrimaryExpr(true);

    // A call is a complete statement. It also covers type(x) and continue(), which use the words
    // as plain functions.
    if (expr->is<AstExprCall>()) return allocator.alloc<AstStatExpr>(expr->location, expr);

    if (lexer.current().type == ',' || lexer.current().type == '=') return parseAssignment(expr);

    if (std::optional<AstExprBinary::Op> op = compoundOp(lexer.current().type))
        return parseCompoundAssignment(expr, *op);

    // context-sensitive words: only a bare name can start these statements
    AstName ident;
    if (AstExprGlobal* g = expr->as<AstExprGlobal>())
        ident = g->name;
    else if (AstExprLocal* l = expr->as<AstExprLocal>())
        ident = l->local->name;

    // In type Foo = number the expression ends after type, because a name cannot continue it.
    // Another name as the current token is what marks an alias; this works even if a local called
    // type exists.
    if (ident == nameType && lexer.current().type == Lexeme::Name) return parseTypeAlias(start, false);
    if (ident == nameExport && lexer.current().type == Lexeme::Name && AstName(lexer.current().name) == nameType) {
        nextLexeme();
        return parseTypeAlias(start, true);
    }
    // Reached only when neither a call, an assignment nor a compound operator followed, so the
    // bare word is left and means the statement.
    if (ident == nameContinue && first.type == Lexeme::Name) return parseContinue(expr->location);

    // The expression has reported its problem already; the statement takes over that message index
    // rather than adding a second error.
    if (expr->is<AstExprError>())
        return allocator.alloc<AstStatError>(expr->location, copyToArray(allocator, std::vector<AstExpr*>{expr}),
                                             AstArray<AstStat*>(), expr->as<AstExprError>()->messageIndex);

    const Lexeme& l = lexer.current();
    if (l.type == Lexeme::BrokenString || l.type == Lexeme::BrokenComment || l.type == Lexeme::Malformed) {
        reportLexemeError(l, "statement");
        return allocator.alloc<AstStatError>(expr->location, copyToArray(allocator, std::vector<AstExpr*>{expr}),
                                             AstArray<AstStat*>(), unsigned(parseErrors.size() - 1));
    }
    // Reached by complete expressions that do nothing, for instance a.b alone.
    return reportStatError(expr->location, {expr}, {}, "Incomplete statement: expected assignment or a function call");
}

AstStat* Parser::parseAssignment(AstExpr* initial) {
    std::vector<AstExpr*> vars{initial};
    // An invalid target is wrapped in an error node and parsing goes on, so the other targets and
    // the values still reach the tree.
    if (!isAssignable(initial))
        initial = reportExprError(initial->location, {initial}, "Assigned expression must be a variable or a field");
    vars[0] = initial;

    // Each extra target is charged against the nesting limit together with the current
    // syntaxLevel. syntaxLevel cannot exceed kMaxSyntaxLevels here because enterLevel throws
    // first, so the difference is not negative.
    while (lexer.current().type == ',') {
        nextLexeme();
        // Lua 5.1 parses each further target one C call deeper
        if (vars.size() > kMaxSyntaxLevels - syntaxLevel)
            fatal(lexer.current().location,
                  "Too many variables in assignment (Lua 5.1 allows fewer at this nesting level)");
        AstExpr* expr = parsePrimaryExpr(true);
        if (!isAssignable(expr))
            expr = reportExprError(expr->location, {expr}, "Assigned expression must be a variable or a field");
        vars.push_back(expr);
    }

    expectAndConsume('=', "assignment");
    // Values are read even when '=' was missing; the list has at least one entry, possibly an
    // error node.
    std::vector<AstExpr*> values = parseExprList();
    Position end = values.empty() ? lexer.previousLocation().end : values.back()->location.end;
    return allocator.alloc<AstStatAssign>(Location(initial->location.begin, end), copyToArray(allocator, vars),
                                          copyToArray(allocator, values));
}

// Takes exactly one target and one value. With a, b += 1 the comma leads to parseAssignment
// instead, which then reports the missing '='.
AstStat* Parser::parseCompoundAssignment(AstExpr* initial, AstExprBinary::Op op) {
    if (!isAssignable(initial))
        initial = reportExprError(initial->location, {initial}, "Assigned expression must be a variable or a field");
    nextLexeme();
    AstExpr* value = parseExpr();
    return allocator.alloc<AstStatCompoundAssign>(Location(initial->location, value->location), op, initial, value);
}

// Called with the current token on the alias name; 'type', and 'export' if present, are consumed
// already. start is the location of the first of these words, so the node covers them.
AstStat* Parser::parseTypeAlias(const Location& start, bool exported) {
    Location nameLocation = lexer.current().location;
    AstName name = parseIndexName("type name");
    std::vector<AstGenericType> generics;
    std::vector<AstGenericTypePack> packs;
    // Only aliases may give their generic parameters defaults, hence the true.
    if (lexer.current().type == '<') parseGenericTypeList(generics, packs, true);
    expectAndConsume('=', "type alias");
    AstType* type = parseType();
    return allocator.alloc<AstStatTypeAlias>(Location(start, type->location), name, nameLocation,
                                             copyToArray(allocator, generics), copyToArray(allocator, packs), type,
                                             exported);
}

// Parses everything after the function's name: generics, parameters, return type, body and 'end'.
// It is shared by function statements, local functions and anonymous functions, which differ only
// in the self flag, the name and the location they pass.
AstExprFunction* Parser::parseFunctionBody(bool hasself, const Lexeme& matchFunction, const AstName& debugname,
                                           const Location& nameLocation) {
    Location start = matchFunction.location;

    std::vector<AstGenericType> generics;
    std::vector<AstGenericTypePack> genericPacks;
    if (lexer.current().type == '<') parseGenericTypeList(generics, genericPacks, false);

    Lexeme matchParen = lexer.current();
    expectAndConsume('(', "function");

    // Taken before self and the parameters are pushed, so the restore at the end removes both.
    size_t locals = localStack.size();
    FunctionState fs;
    fs.line = start.begin.line;
    // The new state has to be on the stack before a parameter is pushed, because pushLocal takes
    // the function depth and the local counter from the top entry.
    functionStack.push_back(std::move(fs));

    AstLocal* self = nullptr;
    if (hasself) {
        Binding b{nameSelf, nameLocation, nullptr};
        checkLocalLimit(1, nameLocation);
        self = pushLocal(b);
    }

    // Parameters are only collected at this stage. A typeof(...) inside an annotation therefore
    // does not see the named parameters of the same function.
    std::vector<Binding> params;
    bool vararg = false;
    Location varargLocation;
    AstTypePack* varargAnnotation = nullptr;
    if (lexer.current().type != ')') {
        for (;;) {
            if (lexer.current().type == Lexeme::Dot3) {
                vararg = true;
                varargLocation = lexer.current().location;
                // Lua 5.1 gives a vararg function a hidden local `arg`
                checkLocalLimit(unsigned(params.size() + 1), varargLocation);
                // The hidden local has no entry on localStack. It is not subtracted later, as the
                // whole FunctionState is thrown away.
                functionStack.back().activeLocals++;
                nextLexeme();
                if (lexer.current().type == ':') {
                    nextLexeme();
                    varargAnnotation = parseVariadicArgumentAnnotation();
                }
                // '...' ends the list, so a parameter after it is reported by the check for ')'.
                break;
            }
            params.push_back(parseBinding());
            checkLocalLimit(unsigned(params.size()), params.back().location);
            if (lexer.current().type != ',') break;
            nextLexeme();
        }
    }
    std::optional<Location> argLocation;
    // Set only if both parentheses are really there; otherwise the range would end at some
    // unrelated token.
    if (matchParen.type == '(' && lexer.current().type == ')')
        argLocation = Location(matchParen.location, lexer.current().location);
    expectMatchAndConsume(')', matchParen);

    std::optional<AstTypeList> returnAnnotation;
    if (lexer.current().type == ':') {
        nextLexeme();
        returnAnnotation = parseReturnType();
    }

    std::vector<AstLocal*> args;
    // From here the parameters are visible. Their limit was checked while they were being read.
    for (const Binding& b : params) args.push_back(pushLocal(b));
    functionStack.back().vararg = vararg;

    AstStatBlock* body = parseBlock();

    Position end = lexer.current().location.end;
    bool hasEnd = lexer.current().type == Lexeme::ReservedEnd;
    expectMatchEndAndConsume(Lexeme::ReservedEnd, matchFunction);
    if (!hasEnd) end = lexer.previousLocation().end;

    // The pop has to come before restoreLocals. The parameters then have a function depth that no
    // longer matches the top of the stack, so the enclosing function's activeLocals is left alone.
    functionStack.pop_back();
    restoreLocals(locals);

    // After the pop, functionStack.size() equals the index this function had on the stack: 1 for a
    // function directly in the main chunk.
    AstExprFunction* fn = allocator.alloc<AstExprFunction>(
        Location(start.begin, end), copyToArray(allocator, generics), copyToArray(allocator, genericPacks), self,
        copyToArray(allocator, args), vararg, varargLocation, body, functionStack.size(), debugname, returnAnnotation,
        varargAnnotation, argLocation);
    fn->hasEnd = hasEnd;
    return fn;
}

// ---------------------------------------------------------------------------------------------
// expressions

std::vector<AstExpr*> Parser::parseExprList() {
    std::vector<AstExpr*> result;
    // The list has at least one entry. A trailing comma makes parseExpr run on the next token,
    // which reports the error.
    result.push_back(parseExpr());
    while (lexer.current().type == ',') {
        nextLexeme();
        result.push_back(parseExpr());
    }
    return result;
}

// Precedence climbing: takes operators as long as they bind more tightly than limit. For a + b * c
// the operand after '+' is parsed with limit 6; '*' has left value 7, so that call returns b * c
// and the result is a + (b * c). For a * b + c the inner limit is 7, the '+' with 6 is refused and
// the loop of the outer call picks it up.
AstExpr* Parser::parseExpr(unsigned limit) {
    Location start = lexer.current().location;
    enterLevel(start);

    AstExpr* expr;
    Lexeme::Type t = lexer.current().type;
    if (t == Lexeme::ReservedNot || t == '-' || t == '#') {
        AstExprUnary::Op op = t == Lexeme::ReservedNot ? AstExprUnary::Not
                              : t == '-'               ? AstExprUnary::Minus
                                                       : AstExprUnary::Len;
        nextLexeme();
        // The operand is a whole parseExpr, so stacked operators such as not not x nest by
        // recursion, one level each.
        AstExpr* operand = parseExpr(kUnaryPriority);
        expr = allocator.alloc<AstExprUnary>(Location(start, operand->location), op, operand);
    } else {
        expr = parseSimpleExpr();
        // '::' is handled before binary operators and inside a unary operand, so -x :: T means -(x
        // :: T) and a + b :: T means a + (b :: T). The loop allows several assertions in a row.
        while (lexer.current().type == Lexeme::DoubleColon) {
            nextLexeme();
            AstType* annotation = parseType();
            expr = allocator.alloc<AstExprTypeAssertion>(Location(start, annotation->location), expr, annotation);
        }
    }

    // Operators that group to the left deepen the tree without a recursive call: a+b+c+d is three
    // nodes deep. chain counts them, since treeDepth alone would miss them.
    unsigned chain = 0;
    std::optional<AstExprBinary::Op> op = binaryOp(lexer.current().type);
    // An operator that does not pass the test stays the current token, for the caller that has a
    // lower limit.
    while (op && kBinaryPriority[*op].left > limit) {
        nextLexeme();
        AstExpr* right = parseExpr(kBinaryPriority[*op].right);
        expr = allocator.alloc<AstExprBinary>(Location(start, right->location), *op, expr, right);
        if (treeDepth + ++chain > kMaxTreeDepth)
            fatal(expr->location,
                  "Exceeded allowed recursion depth; simplify your expression to make the code compile");
        op = binaryOp(lexer.current().type);
    }

    leaveLevel();
    return expr;
}

AstExpr* Parser::parseSimpleExpr() {
    const Lexeme& l = lexer.current();
    // Copied first, because l refers to the lexer's current token and no longer describes this one
    // after nextLexeme.
    Location start = l.location;
    switch (int(l.type)) {
        case Lexeme::ReservedNil: nextLexeme(); return allocator.alloc<AstExprConstantNil>(start);
        case Lexeme::ReservedTrue: nextLexeme(); return allocator.alloc<AstExprConstantBool>(start, true);
        case Lexeme::ReservedFalse: nextLexeme(); return allocator.alloc<AstExprConstantBool>(start, false);
        case Lexeme::Number: return parseNumber();
        case Lexeme::QuotedString:
        case Lexeme::RawString: return parseString();
        case Lexeme::InterpStringBegin:
        case Lexeme::InterpStringSimple: return parseInterpString();
        case Lexeme::Dot3:
            nextLexeme();
            // Looks at the innermost function only: a function without '...' cannot use that of an
            // enclosing one. The flag is set after the parameter list has been read.
            if (!functionStack.back().vararg)
                return reportExprError(start, {}, "Cannot use '...' outside of a vararg function");
            return allocator.alloc<AstExprVarargs>(start);
        case '{': return parseTableConstructor();
        case Lexeme::ReservedFunction: {
            Lexeme matchFunction = l;
            nextLexeme();
            // An anonymous function gets an empty debug name, and the keyword's position stands in
            // for the name's.
            return parseFunctionBody(false, matchFunction, AstName(), start);
        }
        case Lexeme::ReservedIf: return parseIfElseExpr();
        default: return parsePrimaryExpr(false);
    }
}

// Parses what a chain of suffixes may start with: a name or a parenthesised expression. Literals
// are not accepted here, so "x".y is refused unless the string is put in parentheses.
AstExpr* Parser::parsePrefixExpr() {
    const Lexeme& l = lexer.current();
    if (l.type == '(') {
        Lexeme matchParen = l;
        nextLexeme();
        AstExpr* expr = parseExpr();
        Position end = lexer.current().location.end;
        // On a missing ')' the error is reported and the group ends at the last token consumed.
        if (lexer.current().type != ')') {
            expectMatchAndConsume(')', matchParen);
            end = lexer.previousLocation().end;
        } else
            nextLexeme();
        // The parentheses are kept as a node because they carry meaning: in Lua (f()) yields just
        // one value, and a group is not a valid assignment target.
        return allocator.alloc<AstExprGroup>(Location(matchParen.location.begin, end), expr);
    }
    if (l.type == Lexeme::Name) {
        AstName name(l.name);
        Location loc = l.location;
        nextLexeme();
        return resolveName(name, loc);
    }
    Location loc = l.location;
    if (l.type == Lexeme::BrokenString || l.type == Lexeme::BrokenComment || l.type == Lexeme::Malformed ||
        l.type == Lexeme::BrokenInterpDoubleBrace) {
        reportLexemeError(l, "expression");
        // A broken token cannot be of use to a caller, so it is skipped. Other unexpected tokens,
        // such as 'end', stay in place because an enclosing construct may be waiting for them.
        nextLexeme();
        // Whether report() added a message or merged it with the last one, the last entry is the
        // matching error.
        return allocator.alloc<AstExprError>(loc, AstArray<AstExpr*>(), unsigned(parseErrors.size() - 1));
    }
    return reportExprError(loc, {},
                           format("Expected identifier when parsing expression, got %s", l.toString().c_str()));
}

// Folds suffixes from left to right, each one wrapping the expression so far: a.b[i](x) becomes an
// index by name, then an index by expression, then a call. The loop ends at the first token that
// cannot continue the chain.
AstExpr* Parser::parsePrimaryExpr(bool asStatement) {
    Location start = lexer.current().location;
    AstExpr* expr = parsePrefixExpr();
    unsigned chain = 0;

    for (;;) {
        Lexeme::Type t = lexer.current().type;
        if (t == '.') {
            Position opPosition = lexer.current().location.begin;
            nextLexeme();
            Location indexLocation = lexer.current().location;
            AstName index = parseIndexName("field name");
            expr = allocator.alloc<AstExprIndexName>(Location(start, indexLocation), expr, index, indexLocation,
                                                     opPosition, '.');
        } else if (t == '[') {
            Lexeme matchBracket = lexer.current();
            nextLexeme();
            AstExpr* index = parseExpr();
            // Taken before the bracket is consumed so that the node includes it.
            Position end = lexer.current().location.end;
            expectMatchAndConsume(']', matchBracket);
            expr = allocator.alloc<AstExprIndexExpr>(Location(start.begin, end), expr, index);
        } else if (t == ':') {
            Position opPosition = lexer.current().location.begin;
            nextLexeme();
            Location indexLocation = lexer.current().location;
            AstName index = parseIndexName("method name");
            AstExpr* func = allocator.alloc<AstExprIndexName>(Location(start, indexLocation), expr, index,
                                                              indexLocation, opPosition, ':');
            // A method name must be followed by arguments, as a:b alone has no meaning. The index
            // node is kept in the error so that the object expression is not lost.
            Lexeme::Type n = lexer.current().type;
            if (n != '(' && n != '{' && n != Lexeme::QuotedString && n != Lexeme::RawString) {
                expr = reportExprError(func->location, {func},
                                       format("Expected '(', '{' or <string> when parsing function call, got %s",
                                              lexer.current().toString().c_str()));
                break;
            }
            expr = parseFunctionArgs(func, true);
        } else if (t == '(') {
            // Lua refuses a call whose '(' starts a new line: it may be a new statement
            if (lexer.current().location.begin.line != lexer.previousLocation().end.line)
                report(
                    lexer.current().location,
                    "Ambiguous syntax: this looks like an argument list for a function call, but could also be a start of new statement; use ';' to "
                    "separate statements");
            // The ambiguity above is only reported; the arguments are still read as a call, which
            // keeps the parser in step with the tokens.
            expr = parseFunctionArgs(expr, false);
        } else if (t == '{' || t == Lexeme::QuotedString || t == Lexeme::RawString)
            expr = parseFunctionArgs(expr, false);
        else
            break;

        // Suffixes deepen the tree without recursion, so they are counted like the operators in
        // parseExpr.
        if (treeDepth + ++chain > kMaxTreeDepth)
            fatal(expr->location,
                  "Exceeded allowed recursion depth; simplify your expression to make the code compile");
    }
    (void)asStatement;
    return expr;
}

// Handles the three argument forms f(...), f{...} and f"...". self records that the call was
// written with ':'; the object is not added to the argument list.
AstExpr* Parser::parseFunctionArgs(AstExpr* func, bool self) {
    Location start = func->location;
    const Lexeme& l = lexer.current();
    if (l.type == '(') {
        Lexeme matchParen = l;
        nextLexeme();
        std::vector<AstExpr*> args;
        if (lexer.current().type != ')') args = parseExprList();
        Position end = lexer.current().location.end;
        // This range includes the parentheses; for the short forms it is simply that of the single
        // argument.
        Location argLocation(matchParen.location.begin, end);
        expectMatchAndConsume(')', matchParen);
        return allocator.alloc<AstExprCall>(Location(start.begin, end), func, copyToArray(allocator, args), self,
                                            argLocation);
    }
    // parsePrimaryExpr has checked the token, so anything but '{' is a string literal at this
    // point.
    AstExpr* arg = l.type == '{' ? parseTableConstructor() : parseString();
    return allocator.alloc<AstExprCall>(Location(start, arg->location), func,
                                        copyToArray(allocator, std::vector<AstExpr*>{arg}), self, arg->location);
}

// Reads the three kinds of fields, [k] = v, name = v and plain values, separated by ',' or ';'
// with an optional one before the closing brace.
AstExpr* Parser::parseTableConstructor() {
    Lexeme matchBrace = lexer.current();
    nextLexeme();
    std::vector<AstExprTable::Item> items;

    while (lexer.current().type != '}') {
        const Lexeme& l = lexer.current();
        if (l.type == '[') {
            Lexeme matchBracket = l;
            nextLexeme();
            AstExpr* key = parseExpr();
            expectMatchAndConsume(']', matchBracket);
            expectAndConsume('=', "table field");
            AstExpr* value = parseExpr();
            items.push_back({AstExprTable::Item::General, key, value});
        } else if (l.type == Lexeme::Name && lexer.lookahead().type == '=') {
            // Name and location are copied before the two nextLexeme calls, since l refers to the
            // current token of the lexer.
            AstName name(l.name);
            Location nameLocation = l.location;
            nextLexeme();
            nextLexeme();  // '='
            size_t len = std::strlen(name.value);
            AstArray<char> value = copyToArray(allocator, name.value, len);
            // The key becomes a string constant, so {a = 1} and {["a"] = 1} have the same kind of
            // key; the Unquoted mark keeps the spelling apart.
            AstExpr* key = allocator.alloc<AstExprConstantString>(nameLocation, value, AstExprConstantString::Unquoted);
            AstExpr* v = parseExpr();
            items.push_back({AstExprTable::Item::Record, key, v});
        } else {
            size_t before = tokenCount;
            AstExpr* value = parseExpr();
            // A list item has no key node, so code that walks the items has to expect null there.
            items.push_back({AstExprTable::Item::List, nullptr, value});
            // parseExpr may report an error without consuming its token; without this check the
            // loop would meet the same token again.
            if (tokenCount == before) break;
        }

        // Without a separator the table has to end here. On a different token the loop stops and
        // the check for '}' reports it.
        if (lexer.current().type == ',' || lexer.current().type == ';')
            nextLexeme();
        else if (lexer.current().type != '}')
            break;
    }

    Position end = lexer.current().location.end;
    if (lexer.current().type != '}') end = lexer.previousLocation().end;
    expectMatchAndConsume('}', matchBrace);
    return allocator.alloc<AstExprTable>(Location(matchBrace.location.begin, end), copyToArray(allocator, items));
}

// Also parses each elseif, by calling itself with that keyword as the current token; the result
// becomes the false branch. Unlike the statement it has no 'end' and the else part is required, so
// falseExpr is set on both paths.
AstExpr* Parser::parseIfElseExpr() {
    Location start = lexer.current().location;
    enterLevel(start);
    nextLexeme();  // 'if' or 'elseif'
    AstExpr* cond = parseExpr();
    bool hasThen = expectAndConsume(Lexeme::ReservedThen, "if then else expression");
    AstExpr* trueExpr = parseExpr();
    AstExpr* falseExpr = nullptr;
    bool hasElse = false;
    if (lexer.current().type == Lexeme::ReservedElseif) {
        hasElse = true;
        falseExpr = parseIfElseExpr();
    } else {
        hasElse = expectAndConsume(Lexeme::ReservedElse, "if then else expression");
        falseExpr = parseExpr();
    }
    leaveLevel();
    return allocator.alloc<AstExprIfElse>(Location(start, falseExpr->location), cond, hasThen, trueExpr, hasElse,
                                          falseExpr);
}

AstExpr* Parser::parseNumber() {
    const Lexeme& l = lexer.current();
    Location loc = l.location;
    // The text is copied before advancing, because the conversion below works on it after the
    // lexer has moved on.
    std::string text(l.data, l.getLength());
    nextLexeme();

    // '_' separates digits in Luau
    if (text.find('_') != std::string::npos) {
        std::string cleaned;
        for (char c : text)
            if (c != '_') cleaned += c;
        // std::from_chars does not know the separator, so 1_000 has to be handed over as 1000.
        text.swap(cleaned);
    }

    double value = 0;
    bool ok = false;
    ConstantNumberParseResult kind = ConstantNumberParseResult::Ok;
    const char* b = text.data();
    const char* e = b + text.size();
    // The | ' ' sets the bit that separates upper from lower case in ASCII, so 0B and 0b are both
    // accepted. At least one digit must follow the prefix.
    if (text.size() > 2 && text[0] == '0' && (text[1] | ' ') == 'b') {
        ok = true;
        for (const char* p = b + 2; p < e; ++p) {
            if (*p != '0' && *p != '1') {
                ok = false;
                break;
            }
            // 0b101 goes through 1, 2 and 5.
            value = value * 2 + (*p - '0');
        }
        // A double holds 53 significant bits. The test counts the digits as written, so leading
        // zeros count too.
        if (ok && text.size() - 2 > 53) kind = ConstantNumberParseResult::Imprecise;
    } else if (text.size() > 2 && text[0] == '0' && (text[1] | ' ') == 'x') {
        // from_chars in hex mode does not accept a 0x prefix, so reading starts behind it.
        auto r = std::from_chars(b + 2, e, value, std::chars_format::hex);
        ok = r.ptr == e && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
        if (r.ec == std::errc::result_out_of_range) value = HUGE_VAL;
        // The bound is 2^53, from where neighbouring integers can share one double. It uses >=
        // because 2^53 + 1 is rounded to 2^53 and would slip past a plain >. Literals with a point
        // or a binary exponent are exempt.
        if (ok && value >= 9007199254740992.0 && text.find_first_of(".pP") == std::string::npos)
            kind = ConstantNumberParseResult::Imprecise;
    } else {
        auto r = std::from_chars(b, e, value, std::chars_format::general);
        // The whole text has to be used up; leftover characters make the number malformed. A value
        // out of range still counts as well formed.
        ok = r.ptr == e && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
        // from_chars leaves value unchanged when the result does not fit, so it is chosen here by
        // the sign of the exponent: 1e999 becomes infinity and 1e-999 becomes 0.
        if (r.ec == std::errc::result_out_of_range) {
            size_t ep = text.find_first_of("eE");
            value = ep != std::string::npos && ep + 1 < text.size() && text[ep + 1] == '-' ? 0.0 : HUGE_VAL;
        }
    }

    // The number token is already consumed, so parsing continues behind it.
    if (!ok) return reportExprError(loc, {}, "Malformed number");
    return allocator.alloc<AstExprConstantNumber>(loc, value, kind);
}

AstExpr* Parser::parseString() {
    const Lexeme& l = lexer.current();
    Location loc = l.location;
    // For callers that get here with a different token: it is reported and skipped, which ensures
    // progress.
    if (l.type != Lexeme::QuotedString && l.type != Lexeme::RawString) {
        reportLexemeError(l, "string");
        nextLexeme();
        return allocator.alloc<AstExprError>(loc, AstArray<AstExpr*>(), unsigned(parseErrors.size() - 1));
    }
    std::string data(l.data, l.getLength());
    bool raw = l.type == Lexeme::RawString;
    nextLexeme();

    // The two fixups edit the copy in place. Only the one for quoted strings can fail, on a bad
    // escape sequence.
    if (raw)
        Lexer::fixupMultilineString(data);
    else if (!Lexer::fixupQuotedString(data))
        return reportExprError(loc, {}, "String literal contains malformed escape sequence");

    // The size is passed along rather than found by a terminator, so a string may contain zero
    // bytes.
    AstArray<char> value = copyToArray(allocator, data.data(), data.size());
    return allocator.alloc<AstExprConstantString>(
        loc, value, raw ? AstExprConstantString::QuotedRaw : AstExprConstantString::QuotedSimple);
}

// Text sections and expressions alternate. For `a{x}b{y}c` the strings are a, b and c and the
// expressions x and y, so a successful parse has one more string than expressions; an empty
// stretch of text still adds its own entry.
AstExpr* Parser::parseInterpString() {
    Location start = lexer.current().location;
    std::vector<AstArray<char>> strings;
    std::vector<AstExpr*> expressions;
    Position end = start.end;

    for (;;) {
        const Lexeme& l = lexer.current();
        Lexeme::Type t = l.type;
        // A token may come without text, and std::string must not be built from a null pointer.
        std::string data(l.data ? l.data : "", l.data ? l.getLength() : 0);
        end = l.location.end;
        if (!Lexer::fixupQuotedString(data)) {
            nextLexeme();
            return reportExprError(Location(start.begin, end), expressions,
                                   "Interpolated string literal contains malformed escape sequence");
        }
        strings.push_back(copyToArray(allocator, data.data(), data.size()));
        nextLexeme();

        // A simple string has no expressions and is done after its first section; otherwise the
        // end section finishes the literal.
        if (t == Lexeme::InterpStringSimple || t == Lexeme::InterpStringEnd) break;

        // after a section that opened '{': an expression, then the next section
        Lexeme::Type n = lexer.current().type;
        if (n == Lexeme::InterpStringMid || n == Lexeme::InterpStringEnd)
            return reportExprError(Location(start.begin, lexer.current().location.end), expressions,
                                   "Malformed interpolated string; expected an expression inside '{}'");
        // The expression is an ordinary one and may itself contain interpolated strings, which are
        // parsed by a nested call.
        expressions.push_back(parseExpr());
        n = lexer.current().type;
        // After an expression the lexer has to deliver the next section. If something else
        // follows, the expressions read so far go into the error node.
        if (n != Lexeme::InterpStringMid && n != Lexeme::InterpStringEnd) {
            if (n == Lexeme::BrokenString) {
                nextLexeme();
                return reportExprError(Location(start.begin, lexer.previousLocation().end), expressions,
                                       "Malformed interpolated string; did you forget to add a '`'?");
            }
            return reportExprError(
                Location(start.begin, lexer.current().location.end), expressions,
                format("Malformed interpolated string; expected '}', got %s", lexer.current().toString().c_str()));
        }
    }

    return allocator.alloc<AstExprInterpString>(Location(start.begin, end), copyToArray(allocator, strings),
                                                copyToArray(allocator, expressions));
}

// ---------------------------------------------------------------------------------------------
// type annotations

void Parser::parseGenericTypeList(std::vector<AstGenericType>& generics, std::vector<AstGenericTypePack>& packs,
                                  bool withDefaults) {
    // Reads <T, U...> and sorts plain names into generics and names followed by '...' into packs.
    // The relative order of types and packs is not kept. withDefaults is true for type aliases and
    // false for functions.
    Lexeme matchAngle = lexer.current();
    nextLexeme();  // '<'
    while (lexer.current().type == Lexeme::Name) {
        Location loc = lexer.current().location;
        AstName name(lexer.current().name);
        nextLexeme();
        if (lexer.current().type == Lexeme::Dot3) {
            nextLexeme();
            AstTypePack* def = nullptr;
            if (withDefaults && lexer.current().type == '=') {
                nextLexeme();
                AstTypePack* pack = nullptr;
                AstType* t = parseSimpleType(true, &pack);
                // The default of a pack may be written as a single type, which is then wrapped
                // into a pack with one element: U... = string has the same shape as U... =
                // (string) would give for its one type.
                def = pack ? pack
                           : allocator.alloc<AstTypePackExplicit>(
                                 t->location, AstTypeList{copyToArray(allocator, std::vector<AstType*>{t}), nullptr});
            }
            packs.push_back({name, loc, def});
        } else {
            AstType* def = nullptr;
            if (withDefaults && lexer.current().type == '=') {
                nextLexeme();
                def = parseType();
            }
            generics.push_back({name, loc, def});
        }
        if (lexer.current().type != ',') break;
        nextLexeme();
    }
    expectMatchAndConsume('>', matchAngle);
}

// Reads the arguments of a generic type such as Map<string, ...number>. In each entry exactly one
// of the two pointers is set, the type or the pack.
AstArray<AstTypeOrPack> Parser::parseTypeParams() {
    std::vector<AstTypeOrPack> params;
    Lexeme matchAngle = lexer.current();
    nextLexeme();  // '<'
    while (lexer.current().type != '>') {
        size_t before = tokenCount;
        if (lexer.current().type == Lexeme::Dot3) {
            Location start = lexer.current().location;
            nextLexeme();
            AstType* t = parseType();
            params.push_back({nullptr, allocator.alloc<AstTypePackVariadic>(Location(start, t->location), t)});
        } else {
            AstTypePack* pack = nullptr;
            // parseSimpleType is called directly because parseType cannot hand back a pack. A
            // plain type then still needs parseTypeSuffix for '?', '|' and '&'.
            AstType* t = parseSimpleType(true, &pack);
            if (pack)
                params.push_back({nullptr, pack});
            else
                params.push_back({parseTypeSuffix(t, t->location), nullptr});
        }
        // The count check ends the loop when an entry consumed nothing.
        if (lexer.current().type != ',' || tokenCount == before) break;
        nextLexeme();
    }
    expectMatchAndConsume('>', matchAngle);
    return copyToArray(allocator, params);
}

// Reads one type with its suffixes. It does not accept packs, so the result is not null.
AstType* Parser::parseType() {
    Location begin = lexer.current().location;
    enterLevel(begin);
    AstType* type = parseSimpleType(false, nullptr);
    AstType* result = parseTypeSuffix(type, begin);
    leaveLevel();
    return result;
}

// Extends a type already read by '?', '|' and '&'. begin is passed separately because the text may
// start before the type node handed in.
AstType* Parser::parseTypeSuffix(AstType* type, const Location& begin) {
    std::vector<AstType*> parts{type};
    bool isUnion = false;
    bool isIntersection = false;
    for (;;) {
        Lexeme::Type t = lexer.current().type;
        if (t == '|') {
            nextLexeme();
            parts.push_back(parseSimpleType(false, nullptr));
            isUnion = true;
        } else if (t == '?') {
            Location loc = lexer.current().location;
            nextLexeme();
            // '?' applies to the last part only: A | B? is the union of A and an optional B.
            parts.back() = allocator.alloc<AstTypeOptional>(Location(parts.back()->location, loc), parts.back());
        } else if (t == '&') {
            nextLexeme();
            parts.push_back(parseSimpleType(false, nullptr));
            isIntersection = true;
        } else
            break;
    }
    // Without '|' or '&' the type is returned as it is, possibly wrapped as optional, so there are
    // no unions of one part.
    if (parts.size() == 1) return parts[0];
    Location loc(begin, parts.back()->location);
    // There is no precedence between the two operators, so A | B & C has to be written with
    // parentheses.
    if (isUnion && isIntersection)
        return reportTypeError(
            loc, "Mixing union and intersection types is not allowed; consider wrapping in parentheses.", false);
    if (isUnion) return allocator.alloc<AstTypeUnion>(loc, copyToArray(allocator, parts));
    return allocator.alloc<AstTypeIntersection>(loc, copyToArray(allocator, parts));
}

AstTypePack* Parser::parseVariadicArgumentAnnotation() {
    // `...: T` or `...: U...`
    if (lexer.current().type == Lexeme::Name && lexer.lookahead().type == Lexeme::Dot3) {
        Location loc = lexer.current().location;
        AstName name(lexer.current().name);
        nextLexeme();
        Location end = lexer.current().location;
        nextLexeme();
        // The node covers both the name and the dots. The lookahead above keeps a plain name from
        // being taken for a pack.
        return allocator.alloc<AstTypePackGeneric>(Location(loc, end), name);
    }
    AstType* t = parseType();
    return allocator.alloc<AstTypePackVariadic>(t->location, t);
}

AstTypeList Parser::parseTypeListInParens(std::vector<std::optional<AstTableProp>>* argNames) {
    // at '(': types, optionally named, ending in an optional pack
    Lexeme matchParen = lexer.current();
    nextLexeme();
    // Types and argNames grow in step: each type adds one entry, empty when it has no name. A tail
    // pack adds to neither list.
    std::vector<AstType*> types;
    AstTypePack* tail = nullptr;
    while (lexer.current().type != ')') {
        size_t before = tokenCount;
        if (lexer.current().type == Lexeme::Dot3) {
            Location start = lexer.current().location;
            nextLexeme();
            AstType* t = parseType();
            tail = allocator.alloc<AstTypePackVariadic>(Location(start, t->location), t);
            break;
        }
        std::optional<AstTableProp> name;
        // The ':' behind the name is what makes it a parameter name; in (number) -> string the
        // word is the type itself.
        if (argNames && lexer.current().type == Lexeme::Name && lexer.lookahead().type == ':') {
            name = AstTableProp{AstName(lexer.current().name), lexer.current().location, nullptr};
            nextLexeme();
            nextLexeme();
        }
        AstTypePack* pack = nullptr;
        Location begin = lexer.current().location;
        // parseType is bypassed to allow a pack, so the level it would have added is added here.
        enterLevel(begin);
        AstType* t = parseSimpleType(true, &pack);
        leaveLevel();
        // A pack has to be last; a comma after it is reported by the check for ')'.
        if (pack) {
            tail = pack;
            break;
        }
        types.push_back(parseTypeSuffix(t, begin));
        if (argNames) argNames->push_back(name);
        if (lexer.current().type != ',' || tokenCount == before) break;
        nextLexeme();
    }
    expectMatchAndConsume(')', matchParen);
    return AstTypeList{copyToArray(allocator, types), tail};
}

AstTypeList Parser::parseReturnType() {
    // `() -> () -> ...` recurses through here and parseFunctionTypeTail without passing
    // parseType, so this level is what bounds a chain of arrows.
    Location begin = lexer.current().location;
    enterLevel(begin);
    // The work is done by a second method so that its many returns all pass through leaveLevel.
    AstTypeList list = parseReturnTypeInner(begin);
    leaveLevel();
    return list;
}

// Tells apart the forms of a return type: a parenthesised list, a variadic ...T, a generic pack
// T... or a single type. All of them come back as a type list with an optional tail, so (A, B)
// gives two types and () gives none.
AstTypeList Parser::parseReturnTypeInner(const Location& begin) {
    if (lexer.current().type == '(') {
        std::vector<std::optional<AstTableProp>> argumentNames;
        AstTypeList list = parseTypeListInParens(&argumentNames);
        if (lexer.current().type == Lexeme::SkinnyArrow) {
            // `(A) -> B` is one function type, not a list
            AstType* fn = parseFunctionTypeTail(begin, {}, {}, list, copyToArray(allocator, argumentNames));
            AstType* t = parseTypeSuffix(fn, begin);
            return AstTypeList{copyToArray(allocator, std::vector<AstType*>{t}), nullptr};
        }
        // A single type in parentheses may go on, as in (A)? or (A) | B, so it is kept as a group
        // and given its suffixes. A longer list cannot take any.
        if (list.types.size == 1 && !list.tailType) {
            AstType* grouped = allocator.alloc<AstTypeGroup>(Location(begin, lexer.previousLocation()), list.types[0]);
            AstType* t = parseTypeSuffix(grouped, begin);
            return AstTypeList{copyToArray(allocator, std::vector<AstType*>{t}), nullptr};
        }
        return list;
    }
    if (lexer.current().type == Lexeme::Dot3) {
        nextLexeme();
        AstType* t = parseType();
        return AstTypeList{AstArray<AstType*>(), allocator.alloc<AstTypePackVariadic>(Location(begin, t->location), t)};
    }
    AstTypePack* pack = nullptr;
    enterLevel(begin);
    AstType* t = parseSimpleType(true, &pack);
    leaveLevel();
    if (pack) return AstTypeList{AstArray<AstType*>(), pack};
    t = parseTypeSuffix(t, begin);
    return AstTypeList{copyToArray(allocator, std::vector<AstType*>{t}), nullptr};
}

// Called with the parameters read and the current token expected to be '->'. The return type is
// parsed by recursion, so A -> B -> C style chains group to the right: (A) -> (B) -> C returns a
// function.
AstType* Parser::parseFunctionTypeTail(const Location& begin, const AstArray<AstGenericType>& generics,
                                       const AstArray<AstGenericTypePack>& genericPacks, const AstTypeList& params,
                                       const AstArray<std::optional<AstTableProp>>& argNames) {
    expectAndConsume(Lexeme::SkinnyArrow, "function type");
    AstTypeList returns = parseReturnType();
    // The return list may be empty and carries no location, so the end comes from the last token
    // consumed.
    Position end = lexer.previousLocation().end;
    return allocator.alloc<AstTypeFunction>(Location(begin.begin, end), generics, genericPacks, params, argNames,
                                            returns);
}

AstType* Parser::parseTableType() {
    Lexeme matchBrace = lexer.current();
    nextLexeme();
    std::vector<AstTableProp> props;
    AstTableIndexer* indexer = nullptr;

    while (lexer.current().type != '}') {
        size_t before = tokenCount;
        const Lexeme& l = lexer.current();
        // read/write modifiers of properties
        if (l.type == Lexeme::Name && (AstName(l.name) == "read" || AstName(l.name) == "write")) {
            // read and write are also valid property names. They count as modifiers only if a name
            // or '[' follows; in { read: T } the ':' keeps read as the property. A modifier is
            // skipped and not stored.
            Lexeme::Type n = lexer.lookahead().type;
            if (n == Lexeme::Name || n == '[') nextLexeme();
        }
        const Lexeme& c = lexer.current();
        if (c.type == '[') {
            Lexeme matchBracket = c;
            Location start = c.location;
            nextLexeme();
            // The lookahead for ']' matters: ["a"]: T is a property, while ["a" | "b"]: T is an
            // indexer whose key is a union of string types.
            if ((lexer.current().type == Lexeme::QuotedString || lexer.current().type == Lexeme::RawString) &&
                lexer.lookahead().type == ']') {
                // ["name"]: T is a property
                std::string data(lexer.current().data, lexer.current().getLength());
                Lexer::fixupQuotedString(data);
                AstName name = names.getOrAdd(data.c_str(), data.size());
                nextLexeme();
                expectMatchAndConsume(']', matchBracket);
                expectAndConsume(':', "table field");
                AstType* t = parseType();
                props.push_back({name, start, t});
            } else {
                AstType* key = parseType();
                expectMatchAndConsume(']', matchBracket);
                expectAndConsume(':', "table field");
                AstType* value = parseType();
                // The first indexer stays in the tree; a further one is parsed, reported and left
                // out.
                if (indexer)
                    report(start, "Cannot have more than one table indexer");
                else
                    indexer =
                        allocator.alloc<AstTableIndexer>(AstTableIndexer{key, value, Location(start, value->location)});
            }
        } else if (props.empty() && !indexer && !(c.type == Lexeme::Name && lexer.lookahead().type == ':')) {
            // {T}: an array
            AstType* t = parseType();
            // { T } is stored as an indexer from number to T. No name for the key exists in the
            // source, so it borrows the location of the element type.
            AstType* number =
                allocator.alloc<AstTypeReference>(t->location, std::nullopt, names.getOrAdd("number"), std::nullopt,
                                                  t->location, false, AstArray<AstTypeOrPack>());
            indexer = allocator.alloc<AstTableIndexer>(AstTableIndexer{number, t, t->location});
            // An array holds just this one type, so the loop ends and '}' has to follow.
            break;
        } else {
            Location loc = lexer.current().location;
            AstName name = parseIndexName("table field");
            expectAndConsume(':', "table field");
            AstType* t = parseType();
            props.push_back({name, loc, t});
        }

        // Either separator is accepted, and one before the closing brace is allowed. Without one
        // the table has to end.
        if (lexer.current().type == ',' || lexer.current().type == ';')
            nextLexeme();
        else
            break;
        if (tokenCount == before) break;
    }

    Position end = lexer.current().location.end;
    expectMatchAndConsume('}', matchBrace);
    return allocator.alloc<AstTypeTable>(Location(matchBrace.location.begin, end), copyToArray(allocator, props),
                                         indexer);
}

// Wraps the inner method so that each of its many returns is matched by one leaveLevel.
AstType* Parser::parseSimpleType(bool allowPack, AstTypePack** packOut) {
    enterLevel(lexer.current().location);
    AstType* result = parseSimpleTypeInner(allowPack, packOut);
    leaveLevel();
    return result;
}

// Reads a type without suffixes. Null is returned only together with a pack stored in *packOut,
// and that requires allowPack and a non-null packOut; callers that pass false can use the result
// unchecked.
AstType* Parser::parseSimpleTypeInner(bool allowPack, AstTypePack** packOut) {
    const Lexeme& l = lexer.current();
    Location start = l.location;

    switch (int(l.type)) {
        case Lexeme::ReservedNil:
            nextLexeme();
            return allocator.alloc<AstTypeReference>(start, std::nullopt, nameNil, std::nullopt, start, false,
                                                     AstArray<AstTypeOrPack>());
        case Lexeme::ReservedTrue: nextLexeme(); return allocator.alloc<AstTypeSingletonBool>(start, true);
        case Lexeme::ReservedFalse: nextLexeme(); return allocator.alloc<AstTypeSingletonBool>(start, false);
        case Lexeme::QuotedString:
        case Lexeme::RawString: {
            std::string data(l.data, l.getLength());
            bool raw = l.type == Lexeme::RawString;
            nextLexeme();
            if (raw)
                Lexer::fixupMultilineString(data);
            else if (!Lexer::fixupQuotedString(data))
                return reportTypeError(start, "String literal contains malformed escape sequence", false);
            // A string literal used as a type stands for exactly that string. The size is passed,
            // so zero bytes survive.
            return allocator.alloc<AstTypeSingletonString>(start, copyToArray(allocator, data.data(), data.size()));
        }
        case Lexeme::Name: {
            AstName name(l.name);
            // typeof is special only with a '(' behind it; otherwise it is read as the name of a
            // type.
            if (name == nameTypeof && lexer.lookahead().type == '(') {
                nextLexeme();
                Lexeme matchParen = lexer.current();
                nextLexeme();
                // An ordinary expression, so its names are resolved in the scope that is open here
                // and may be recorded as upvalues.
                AstExpr* expr = parseExpr();
                Position end = lexer.current().location.end;
                expectMatchAndConsume(')', matchParen);
                return allocator.alloc<AstTypeTypeof>(Location(start.begin, end), expr);
            }
            nextLexeme();
            std::optional<AstName> prefix;
            std::optional<Location> prefixLocation;
            Location nameLocation = start;
            // A dotted name such as Module.Type: the part already read becomes the prefix and the
            // next one the type name. Only one dot is accepted.
            if (lexer.current().type == '.') {
                prefix = name;
                prefixLocation = start;
                nextLexeme();
                nameLocation = lexer.current().location;
                name = parseIndexName("type name");
            } else if (lexer.current().type == Lexeme::Dot3) {
                // T...: a generic pack
                Location end = lexer.current().location;
                nextLexeme();
                AstTypePack* pack = allocator.alloc<AstTypePackGeneric>(Location(start, end), name);
                // Where packs are not allowed the tokens are still consumed, so parsing continues
                // after the dots.
                if (allowPack && packOut) {
                    *packOut = pack;
                    return nullptr;
                }
                return reportTypeError(Location(start, end), "Unexpected type pack; a type pack is not allowed here",
                                       false);
            }
            bool hasParams = false;
            AstArray<AstTypeOrPack> params;
            if (lexer.current().type == '<') {
                // Kept apart from the list itself, so that T<> can be told from T although both
                // have no parameters.
                hasParams = true;
                params = parseTypeParams();
            }
            return allocator.alloc<AstTypeReference>(Location(start, lexer.previousLocation()), prefix, name,
                                                     prefixLocation, nameLocation, hasParams, params);
        }
        case '{': return parseTableType();
        case '(':
        case '<': {
            std::vector<AstGenericType> generics;
            std::vector<AstGenericTypePack> packs;
            // A generic list can only introduce a function type, so '(' has to follow it.
            if (l.type == '<') parseGenericTypeList(generics, packs, false);
            if (lexer.current().type != '(')
                return reportTypeError(
                    lexer.current().location,
                    format("Expected '(' when parsing function type, got %s", lexer.current().toString().c_str()),
                    true);
            std::vector<std::optional<AstTableProp>> argNames;
            // What the parentheses mean is not known yet: a grouped type, a pack or the parameters
            // of a function. The token after the list decides.
            AstTypeList params = parseTypeListInParens(&argNames);
            if (lexer.current().type != Lexeme::SkinnyArrow && generics.empty() && packs.empty()) {
                // a parenthesised type, or a pack where packs are allowed
                if (params.types.size == 1 && !params.tailType)
                    return allocator.alloc<AstTypeGroup>(Location(start, lexer.previousLocation()), params.types[0]);
                // For example the (string, number) in Foo<(string, number)>. An empty () or a list
                // ending in a tail pack comes here too.
                if (allowPack && packOut) {
                    *packOut = allocator.alloc<AstTypePackExplicit>(Location(start, lexer.previousLocation()), params);
                    return nullptr;
                }
                return reportTypeError(Location(start, lexer.previousLocation()),
                                       "Expected '->' after a type list when parsing function type", false);
            }
            // If generics were given but '->' is missing, this call reports the missing arrow.
            return parseFunctionTypeTail(start, copyToArray(allocator, generics), copyToArray(allocator, packs), params,
                                         copyToArray(allocator, argNames));
        }
        case Lexeme::Dot3:
            // ...T is a pack and makes sense only where the caller can take one. Otherwise nothing
            // has been consumed and the default case reports the dots as an unexpected token.
            if (allowPack && packOut) {
                nextLexeme();
                AstType* t = parseType();
                *packOut = allocator.alloc<AstTypePackVariadic>(Location(start, t->location), t);
                return nullptr;
            }
            [[fallthrough]];
        default:
            if (l.type == Lexeme::BrokenString || l.type == Lexeme::BrokenComment || l.type == Lexeme::Malformed) {
                reportLexemeError(l, "type");
                // Broken tokens are skipped because no caller could use them; others are left,
                // since a ')' or '}' may close the construct around this type.
                nextLexeme();
                return allocator.alloc<AstTypeError>(start, AstArray<AstType*>(), true,
                                                     unsigned(parseErrors.size() - 1));
            }
            return reportTypeError(start, format("Expected type, got %s", l.toString().c_str()), true);
    }
}

}  // namespace Luau
