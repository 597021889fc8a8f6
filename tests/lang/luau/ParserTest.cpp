/*
 * Runs the parser on short Lua and Luau texts and checks the errors, tree, name bindings, type
 * annotations and comment records that come back. A small fixture owns the memory, the name table
 * and the parse result together, so the tree can be read for as long as the fixture lives.
 * Ordinary tests parse on the test's own stack and look into the tree by statement index. The last
 * test builds huge or deeply nested texts and both parses and walks them on a stack of fixed size,
 * where runaway recursion would crash. A recording visitor serves both to compare the walk order
 * and to force a full walk.
 */
#include "lang/luau/Parser.h"

#include <gtest/gtest.h>

#include "support/RunOnStack.h"

#include <string>
#include <vector>

using namespace Luau;

namespace {

// Member order matters: names is built on allocator, and the tree in result lives in allocator's
// memory. Nodes taken from a Parsed must not be used after it is gone.
struct Parsed {
    Allocator allocator;
    AstNameTable names{allocator};
    ParseResult result;

    // Tests pass string literals, so text is often a temporary that dies when this constructor
    // returns. Whatever a test reads later, such as names or comment contents, must not point into
    // the source text.
    explicit Parsed(const std::string& text) { result = Parser::parse(text.data(), text.size(), names, allocator); }

    // Does no check of its own: the caller needs a non-null root and more than i top-level
    // statements, which is why tests assert an empty error list first.
    AstStat* stat(size_t i) const { return result.root->body[i]; }
};

// Records every node kind in the order the default walk reaches it.
struct OrderVisitor : AstVisitor {
    std::vector<std::string> seen;
    // Globals, locals and number constants leave an entry tagged g:, l: or n:. Other nodes leave
    // no trace, so g.h + 4 yields just g:g and n:4.
    bool visit(AstNode* node) override {
        if (AstExprGlobal* g = node->as<AstExprGlobal>())
            seen.push_back(std::string("g:") + g->name.value);
        else if (AstExprLocal* l = node->as<AstExprLocal>())
            seen.push_back(std::string("l:") + l->local->name.value);
        else if (AstExprConstantNumber* n = node->as<AstExprConstantNumber>())
            seen.push_back("n:" + std::to_string(int(n->value)));
        // Returning true sends the walk on into the children; false would cut off the subtree and
        // its entries.
        return true;
    }
};

}  // namespace

TEST(LuauParser, SyntaxErrorsHaveClearMessages) {
    struct Case {
        const char* text;
        // Matched as a substring, so the parser may put more text around it.
        const char* message;
        unsigned line;
    };
    const Case cases[] = {
        {"function f()\n  x = 1\n", "Expected 'end' (to close 'function' at line 1), got <eof>", 2},
        {"if a then\n", "Expected 'end' (to close 'if' at line 1), got <eof>", 1},
        {"x = (1 + 2", "Expected ')' (to close '(' at column 5), got <eof>", 0},
        {"x = ", "Expected identifier when parsing expression, got <eof>", 0},
        {"x", "Incomplete statement: expected assignment or a function call", 0},
        {"x = \"abc", "Malformed string; did you forget to finish it?", 0},
        {"--[[ open\nx = 1", "Unfinished long comment; did you forget to close it with ']]'?", 0},
        {"x = 3..2", "Malformed number", 0},
        {"break", "break statement must be inside a loop", 0},
        {"continue", "continue statement must be inside a loop", 0},
        {"function f() return ... end", "Cannot use '...' outside of a vararg function", 0},
        {"f()\n(g)()", "Ambiguous syntax", 1},
        {"(a) = 1", "Assigned expression must be a variable or a field", 0},
        {"x = [[a [[b]]", "Nesting of [[...]]", 0},
        {"x = '\\300'", "malformed escape sequence", 0},
        {"end", "Expected <eof>, got 'end'", 0},
        {"return 1 x = 2", "Expected <eof>, got identifier 'x'", 0},
        {"local x: = 1", "Expected type, got '='", 0},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        // Must be an ASSERT, since the checks below index errors[0]. A failure here ends the whole
        // test, not just this case.
        ASSERT_FALSE(p.result.errors.empty()) << c.text;
        EXPECT_NE(p.result.errors[0].getMessage().find(c.message), std::string::npos)
            << c.text << " -> " << p.result.errors[0].getMessage();
        EXPECT_EQ(p.result.errors[0].getLocation().begin.line, c.line) << c.text;
        // A syntax error still has to yield a root, because callers go on to use the partial tree.
        EXPECT_NE(p.result.root, nullptr);
    }
}

TEST(LuauParser, AcceptsLuaAndLuauForms) {
    // Most rows pack several forms together. The last one puts whole functions inside loop
    // headers, so their 'end' tokens must close the functions and not the loop.
    const char* texts[] = {
        "local a, b = 1, 2; a, b = b, a",
        "a.b:c 'x' ; f{1, 2; x = 3, [4] = 5,}",
        "for i = 10, 1, -1 do end for k, v in pairs(t) do end",
        "repeat local x = f() until x",
        "local function f(...) return select('#', ...) end",
        "x = function(a, b, ...) return a .. b end",
        "x = #t + -1 ^ 2 .. 'a' .. 'b' == not nil",
        "do return end",
        "x = 0x1p4 + 0b101 + 1_000",
        "a += 1 a //= 2 a ..= 's'",
        "for i = 1, 3 do if i == 2 then continue end end",
        "local x: number = 1 local y: {string}? = nil",
        "type Point = {x: number, y: number, [string]: any}",
        "export type Fn<T...> = (T...) -> (number, ...string)",
        "local function g<T>(a: T, ...: number): T return a end",
        "local v = (x :: any) :: number",
        "local s = if a then 'x' elseif b then 'y' else 'z'",
        "print(`value {a + 1} and {b}`)",
        "#!/usr/bin/lua\nprint(1)",
        "local t = { f = function() end, g = { h = 1 } }",
        "for i = f(function() local function g() end end), 2 do end for k in function() end do end",
    };
    for (const char* t : texts) {
        Parsed p(t);
        EXPECT_TRUE(p.result.errors.empty())
            << t << " -> " << (p.result.errors.empty() ? "" : p.result.errors[0].getMessage());
    }
}

TEST(LuauParser, ResolvesLocalsGlobalsAndImplicitSelf) {
    // The statement indexes used below follow these three lines: 0 is the first local, 1 the
    // method, 2 the second local.
    Parsed p(
        "local a = 1\n"
        "function obj:method(x) return self, a, x, b end\n"
        "local a = a\n");
    ASSERT_TRUE(p.result.errors.empty());
    AstStatLocal* first = p.stat(0)->as<AstStatLocal>();
    AstStatFunction* fn = p.stat(1)->as<AstStatFunction>();
    AstStatLocal* second = p.stat(2)->as<AstStatLocal>();
    ASSERT_TRUE(first && fn && second);

    // The colon in obj:method creates self apart from the written parameters, so args[0] is x and
    // not self.
    ASSERT_NE(fn->func->self, nullptr);
    EXPECT_EQ(fn->func->self->name, "self");
    AstExprIndexName* name = fn->name->as<AstExprIndexName>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->op, ':');
    EXPECT_TRUE(name->expr->is<AstExprGlobal>());

    AstStatReturn* ret = fn->func->body->body[0]->as<AstStatReturn>();
    ASSERT_EQ(ret->list.size, 4u);
    // Compares pointers, not names: each use of a local must lead to the one object made at its
    // declaration.
    EXPECT_EQ(ret->list[0]->as<AstExprLocal>()->local, fn->func->self);
    AstExprLocal* upvalue = ret->list[1]->as<AstExprLocal>();
    ASSERT_NE(upvalue, nullptr);
    EXPECT_EQ(upvalue->local, first->vars[0]);
    // a is declared outside the method and used inside it, which makes this use an upvalue. x,
    // checked below, belongs to the method itself and is not one.
    EXPECT_TRUE(upvalue->upvalue);
    EXPECT_EQ(ret->list[2]->as<AstExprLocal>()->local, fn->func->args[0]);
    EXPECT_FALSE(ret->list[2]->as<AstExprLocal>()->upvalue);
    // b is declared nowhere, so it falls back to a global.
    EXPECT_TRUE(ret->list[3]->is<AstExprGlobal>());

    // the value of `local a = a` still sees the first a; the new one shadows it
    EXPECT_EQ(second->values[0]->as<AstExprLocal>()->local, first->vars[0]);
    EXPECT_EQ(second->vars[0]->shadow, first->vars[0]);
}

TEST(LuauParser, KeepsTypeAnnotations) {
    Parsed p("local v: Vehicle = nil\nlocal function f(a: Mod.T<number>, b): (string, number) end");
    ASSERT_TRUE(p.result.errors.empty());
    AstTypeReference* t = p.stat(0)->as<AstStatLocal>()->vars[0]->annotation->as<AstTypeReference>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "Vehicle");
    AstExprFunction* fn = p.stat(1)->as<AstStatLocalFunction>()->func;
    AstTypeReference* a = fn->args[0]->annotation->as<AstTypeReference>();
    ASSERT_NE(a, nullptr);
    // Mod.T is split at the dot: the module part goes to prefix and only T stays in name.
    EXPECT_EQ(*a->prefix, "Mod");
    EXPECT_EQ(a->name, "T");
    EXPECT_EQ(a->parameters.size, 1u);
    // A parameter without a type keeps a null annotation, so readers of args have to test for it.
    EXPECT_EQ(fn->args[1]->annotation, nullptr);
    ASSERT_TRUE(fn->returnAnnotation);
    // The bracketed return list counts as two separate types, not as one grouped type.
    EXPECT_EQ(fn->returnAnnotation->types.size, 2u);
}

TEST(LuauParser, RecordsCommentLocationsAndHotComments) {
    Parsed p("--!strict\nlocal x = 1 -- trailing\n--[[ block\n]] y = 2 --[==[ open");
    // The four are, in source order, the --!strict line, the trailing comment, the block and the
    // unclosed one at the end.
    ASSERT_EQ(p.result.commentLocations.size(), 4u);
    EXPECT_EQ(p.result.commentLocations[0].type, Lexeme::Comment);
    // Lines and columns count from zero: "local x = 1 " takes columns 0 to 11 of the second line,
    // so the dashes start at 12.
    EXPECT_EQ(p.result.commentLocations[1].location.begin, Position(1, 12));
    EXPECT_EQ(p.result.commentLocations[2].type, Lexeme::BlockComment);
    EXPECT_EQ(p.result.commentLocations[2].location, Location(Position(2, 0), Position(3, 2)));
    // A comment that never closes is still recorded, under its own type, besides causing the error
    // checked at the end.
    EXPECT_EQ(p.result.commentLocations[3].type, Lexeme::BrokenComment);
    ASSERT_EQ(p.result.hotcomments.size(), 1u);
    // True because the comment stands before the first statement. The content leaves out the
    // leading "--!".
    EXPECT_TRUE(p.result.hotcomments[0].header);
    EXPECT_EQ(p.result.hotcomments[0].content, "strict");
    EXPECT_FALSE(p.result.errors.empty());  // the open comment
}

TEST(LuauParser, RecoversAndReportsLaterErrors) {
    Parsed p("local x = = 1\nlocal ok = 2\nfunction f( end\nprint(ok)\n");
    EXPECT_GE(p.result.errors.size(), 2u);
    EXPECT_EQ(p.result.errors[0].getLocation().begin.line, 0u);
    bool laterLine = false;
    for (const ParseError& e : p.result.errors) laterLine |= e.getLocation().begin.line >= 2;
    EXPECT_TRUE(laterLine);
    // the good statement between the errors is in the tree
    bool foundOk = false;
    for (AstStat* s : p.result.root->body)
        if (AstStatLocal* l = s->as<AstStatLocal>(); l && l->vars[0]->name == "ok") foundOk = true;
    EXPECT_TRUE(foundOk);
}

TEST(LuauParser, VisitorDescendsInSourceOrder) {
    Parsed p("local a = 1\nf(a, 2)[3] = g.h + 4\nfor i = 5, 6 do i = a end\nrepeat local r = 7 until r");
    ASSERT_TRUE(p.result.errors.empty());
    OrderVisitor v;
    p.result.root->visit(&v);
    // Assignment targets come before values, loop bounds before the body, and a repeat body before
    // its condition. Declaring a, i or r adds no entry; only their uses do.
    std::vector<std::string> expected = {"n:1", "g:f", "l:a", "n:2", "n:3", "g:g", "n:4",
                                         "n:5", "n:6", "l:i", "l:a", "n:7", "l:r"};
    EXPECT_EQ(v.seen, expected);
}

TEST(LuauParser, HostileInputIsBounded) {
    struct Case {
        std::string text;
        // Whether a parse error is expected. Long flat tokens such as a megabyte string or 100000
        // digits are accepted, and 50000 dashes are just a comment.
        bool error;
    };
    std::vector<Case> cases = {
        {std::string(100000, '(') + "1" + std::string(100000, ')'), true},
        {"x = " + std::string(100000, '{'), true},
        {"x = 1" + std::string(200000, '+') + "1", true},
        {std::string(50000, '-'), false},
        {"x = \"" + std::string(1 << 20, 'a') + "\"", false},
        {"x = " + std::string(100000, '9'), false},
        {"x = 1e" + std::string(100000, '9'), false},
        {"if a then " + std::string(200000, 'x'), true},
        {"x = a" +
             [] {
                 // A chain of .b is parsed in a loop but builds a tree one level deeper for each
                 // link, so its length has to be limited as well as bracket nesting.
                 std::string s;
                 for (int i = 0; i < 50000; ++i) s += ".b";
                 return s;
             }(),
         true},
        {[] {
             std::string s = "x = a";
             for (int i = 0; i < 50000; ++i) s += "+a";
             return s;
         }(),
         true},
        {[] {
             std::string s = "if a then ";
             for (int i = 0; i < 50000; ++i) s += "elseif a then ";
             return s + "end";
         }(),
         true},
        {[] {
             // Nothing nests here; the error comes from the sheer number of locals in one scope.
             std::string s;
             for (int i = 0; i < 300; ++i) s += "local x" + std::to_string(i) + "\n";
             return s;
         }(),
         true},
        {std::string(100000, '`'), true},
        {"local t: " + std::string(50000, '{'), true},
        {"type T = " +
             [] {
                 std::string s;
                 for (int i = 0; i < 50000; ++i) s += "A<";
                 return s;
             }(),
         true},
    };
    // every recursive form of type annotations, nested far past the limit
    const char* const typeForms[][3] = {
        {"type T = ", "() -> ", "a"},
        {"type T = ", "(a) -> ", "a"},
        {"type T = ", "(x: a) -> ", "a"},
        {"type T = ", "<A>(A) -> ", "a"},
        {"type T = ", "(...", "a"},
        {"type T = ", "(a, ", "a"},
        {"type T = ", "(", "a"},
        {"type T = ", "a | (", "a"},
        {"type T = ", "a & (", "a"},
        {"type T = ", "{", "a"},
        {"type T = ", "{x: ", "a"},
        {"type T = ", "{[", "a"},
        {"type T = ", "{[\"k\"]: ", "a"},
        {"type T = ", "F<(", "a"},
        {"type T = ", "F<...", "a"},
        {"type T = ", "typeof(", "a"},
        {"type T<A = ", "() -> ", "a"},
        {"type T<A... = ", "(", "a"},
        {"local x: ", "() -> ", "a"},
        {"local x: ", "(x: a) -> ", "a"},
        {"function f(): ", "() -> ", "a end"},
        {"function f(): ", "(a) -> ", "a end"},
        {"local function f(...: ", "(...", "a"},
        {"x = function(a: ", "() -> ", "a) end"},
    };
    // Each row is a prefix, a unit repeated 50000 times and a tail. Rows such as "type T = " with
    // "() -> " and "a" are complete, valid syntax, so only a depth limit can make them fail.
    for (const auto& form : typeForms) {
        std::string text = form[0];
        for (int i = 0; i < 50000; ++i) text += form[1];
        cases.push_back({text + form[2], true});
    }
    // the analysis worker's stack; a sanitizer's frames are several times larger
    const size_t stackSize = (builtWithSanitizer ? 8 : 1) * 1024 * 1024;
    for (const Case& c : cases) {
        bool walked = false;
        ASSERT_TRUE(runOnStack(stackSize, [&] {
            // Built inside the callback so that parsing, walking and destruction all happen on the
            // limited stack.
            Parsed p(c.text);
            EXPECT_EQ(!p.result.errors.empty(), c.error) << c.text.substr(0, 40);
            // One entry more than the limit is allowed, and no flood of errors beyond that.
            EXPECT_LE(p.result.errors.size(), kParseErrorLimit + 1);
            // Leaves walked false, so a missing root fails the check after the callback.
            if (!p.result.root) return;
            OrderVisitor v;
            p.result.root->visit(&v);
            walked = true;
        }));
        EXPECT_TRUE(walked) << c.text.substr(0, 40);
    }
}
