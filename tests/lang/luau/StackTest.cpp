// The analysis worker runs the front end on a thread with a 1 MiB stack. The deepest trees the
// parser accepts must parse, lint, walk and type-check in half of that.

#include "lang/luau/BuiltinDefinitions.h"
#include "lang/luau/Frontend.h"

#include <gtest/gtest.h>

#include "support/RunOnStack.h"

#include <string>

using namespace Luau;

namespace {

// Gives an empty string when n is zero or less.
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Overrides both visit forms, so the walk also goes down into type annotations, where several of
// the shapes have their depth.
struct Walker : AstVisitor {
    size_t nodes = 0;
    bool visit(AstNode*) override {
        ++nodes;
        return true;
    }
    bool visit(AstType*) override {
        ++nodes;
        return true;
    }
};

}  // namespace

TEST(LuauStack, DeepestAcceptedTreesFitInHalfTheWorkerStack) {
    if (builtWithSanitizer) GTEST_SKIP() << "a sanitizer's larger stack frames make the stack bound meaningless";
    // shapes at (or just under) the limits; each must parse without error
    const std::string texts[] = {
        "x = " + repeat("(", 197) + "1" + repeat(")", 197),
        repeat("do ", 198) + repeat(" end", 198),
        "x = " + repeat("a .. ", 197) + "a",
        "x = " + repeat("not ", 196) + "a",
        "x = " + repeat("function() return ", 65) + "1" + repeat(" end", 65),
        "x = " + repeat("{", 196) + repeat("}", 196),
        "x = a" + repeat(" + a", 990),
        "x = a" + repeat(".b", 990),
        "x = a" + repeat("()", 990),
        "if a then " + repeat("elseif a then ", 990) + "end",
        "x = " + repeat("f(", 196) + repeat(")", 196),
        "x = " + repeat("a[", 196) + "1" + repeat("]", 196),
        "local t: " + repeat("{", 90) + "number" + repeat("}", 90),
        "type T = " + repeat("() -> ", 190) + "a",
        "type T = " + repeat("(a) -> ", 95) + "a",
        "local x: " + repeat("(x: a) -> ", 95) + "a",
        "function f(): " + repeat("() -> ", 190) + "a end",
        "type T = " + repeat("(", 95) + "a" + repeat(")", 95),
        "type T = " + repeat("A<", 95) + "a" + repeat(">", 95),
        // shapes the checker follows: annotations, calls on results, methods on strings
        "local x: " + repeat("() -> ", 190) + "a = nil",
        "local s = ('x')" + repeat(":upper()", 990),
        "x = string.rep" + repeat("(string.rep", 196) + repeat(")", 196),
        "local t: " + repeat("{ a: ", 90) + "number" + repeat(" }", 90),
    };
    // Built once on the normal stack and shared by all shapes, so only the work on each text
    // counts against the small stack.
    GlobalTypes globals;
    registerBuiltinGlobals(globals);
    for (const std::string& text : texts) {
        // Set only at the very end of the callback; any early return leaves it false and fails the
        // shape.
        bool ok = false;
        runOnStack(512 * 1024, [&] {
            Allocator allocator;
            AstNameTable names(allocator);
            ParseResult r = Parser::parse(text.data(), text.size(), names, allocator);
            // A shape the parser rejects would prove nothing about stack use, so it counts as a
            // failure. When a limit is lowered, the counts above have to follow.
            if (!r.errors.empty()) return;
            Walker w;
            r.root->visit(&w);
            LintOptions all;
            // Sets every bit of the mask, so no lint pass is skipped.
            all.warningMask = ~0ull;
            lint(r.root, names, r.hotcomments, all);
            TypeChecker checker(globals, "deep.lua");
            Module checked = checker.check(r.root);
            // Type errors are fine here. Their texts are built because printing a deeply nested
            // type recurses too and has to fit in the same stack.
            for (const TypeError& e : checked.errors)
                if (toString(e).empty()) return;
            ok = true;
        });
        // Each shape needs at least 30 characters, or the subtraction wraps around and substr
        // throws.
        EXPECT_TRUE(ok) << text.substr(0, 30) << "..." << text.substr(text.size() - 30);
    }
}
