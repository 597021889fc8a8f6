#include "lang/luau/Linter.h"
#include "lang/luau/BuiltinDefinitions.h"
#include "lang/luau/Frontend.h"
#include "lang/luau/Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Luau;

namespace {

// Gives one string per warning, in the order the linter returns them, as line, colon, column,
// space and message. Line and column count from zero.
std::vector<std::string> lintTexts(const std::string& text, LintWarning::Code code) {
    // The syntax tree and the name table live in this allocator and go away with it on return, so
    // the result holds only strings of its own.
    Allocator allocator;
    AstNameTable names(allocator);
    ParseResult r = Parser::parse(text.data(), text.size(), names, allocator);
    // This is EXPECT and not ASSERT because an ASSERT can only leave a function that returns void.
    // The conditional keeps the failure message from indexing an empty error list.
    EXPECT_TRUE(r.errors.empty()) << text << ": " << (r.errors.empty() ? "" : r.errors[0].getMessage());
    // Just the rule under test is switched on, so a script may break other rules without
    // disturbing the expected list.
    LintOptions options;
    options.enableWarning(code);
    std::vector<std::string> result;
    // The comment directives are passed along with the tree because they are input too: they can
    // name rules to silence, and one rule reports on the directives themselves.
    for (const LintWarning& w : lint(r.root, names, r.hotcomments, options)) {
        // Guards against a finding that slips through under a code that was not enabled.
        EXPECT_EQ(w.code, code);
        result.push_back(std::to_string(w.location.begin.line) + ":" + std::to_string(w.location.begin.column) + " " +
                         w.text);
    }
    return result;
}

}  // namespace

TEST(LuauLint, NamesTableHas31Codes) {
    // Codes serve as bit positions in a 64-bit mask, so there is room for 64 of them. Adding a
    // rule means changing this number as well.
    EXPECT_EQ(int(LintWarning::Code__Count), 31);
    EXPECT_STREQ(LintWarning::getName(LintWarning::Code_LocalUnused), "LocalUnused");
    EXPECT_STREQ(LintWarning::getName(LintWarning::Code_FunctionUnused), "FunctionUnused");
    EXPECT_STREQ(LintWarning::getName(LintWarning::Code_BuiltinGlobalWrite), "BuiltinGlobalWrite");
    EXPECT_STREQ(LintWarning::getName(LintWarning::Code_MisleadingCondition), "MisleadingCondition");
    for (int i = 0; i < LintWarning::Code__Count; ++i)
        EXPECT_EQ(LintWarning::parseName(LintWarning::getName(LintWarning::Code(i))), LintWarning::Code(i));
    // A name that is not in the table gives a code value and not a failure, so the caller has to
    // compare against it.
    EXPECT_EQ(LintWarning::parseName("NoSuchLint"), LintWarning::Code_Unknown);
}

TEST(LuauLint, Warnings) {
    using C = LintWarning;
    // One row runs one rule over one script. Many rules have two rows, one with findings and one
    // with similar code that must not be reported; the second kind guards against false alarms.
    struct Case {
        // Selects the single rule to enable and also names the row when it fails.
        C::Code code;
        // The script must parse without errors, since lintTexts expects none. That is why some
        // rows end a statement with a semicolon when the next line starts with a parenthesis: Lua
        // would otherwise read that line as a call on the value before it.
        const char* text;
        std::vector<std::string> expected;
    };
    // The quiet cases mark the limits of a rule. A leading underscore, a loop variable or a
    // parameter is not an unused local. Writing (#t) instead of #t silences the table.insert
    // warning. A function that ends in error() or loops on while true does not return implicitly,
    // while a loop on while y might. For the upper bound 2.5 the loop from 1 stops at 2, hence
    // that message. A pattern passed to string.find is not checked when the fourth argument is
    // true, but it is when that argument is false.
    const Case cases[] = {
        {C::Code_LocalUnused,
         "local a, _b = 1, 2\nlocal c = 3 print(c)\nlocal d d = 4",
         {"0:6 Variable 'a' is never used; prefix with '_' to silence",
          "2:6 Variable 'd' is never used; prefix with '_' to silence"}},
        {C::Code_LocalUnused, "local t = {} t.x = 1\nfor i = 1, 2 do end\nlocal function f(p) end f()", {}},
        {C::Code_FunctionUnused,
         "local function helper() end\nfunction globalFn() end\nfunction used() end used()\nlocal function _quiet() end",
         {"0:15 Function 'helper' is never used; prefix with '_' to silence",
          "1:9 Function 'globalFn' is never used; prefix with '_' to silence"}},
        // A local function that only calls itself is unused; one called by another function's body is used.
        {C::Code_FunctionUnused,
         "local function rec(n) return rec(n - 1) end\nlocal function a() local function b() a() end b() end\n"
         "local function c() end local function d() c() end d()",
         {"0:15 Function 'rec' is never used; prefix with '_' to silence",
          "1:15 Function 'a' is never used; prefix with '_' to silence"}},
        // Library uses and control flow.
        {C::Code_DeprecatedGlobal, "local n = gcinfo()", {"0:10 Global 'gcinfo' is deprecated, use 'collectgarbage' instead"}},
        {C::Code_DeprecatedGlobal, "local gcinfo = function() end\nlocal n = gcinfo() + collectgarbage('count')", {}},
        {C::Code_DeprecatedApi,
         "local n = table.getn(t)\nlocal r = math.mod(5, 2)\ntable.setn(t, 1)",
         {"0:10 Member 'table.getn' is deprecated, use '#' instead",
          "1:10 Member 'math.mod' is deprecated, use 'math.fmod' instead", "2:0 Member 'table.setn' is deprecated"}},
        {C::Code_DeprecatedApi, "local table = {getn = 1}\nlocal n = table.getn + math.fmod(5, 2)", {}},
        {C::Code_UnknownType,
         "if type(x) == 'sting' then end\nif 'tabel' ~= type(x) then end",
         {"0:14 Unknown type 'sting'", "1:3 Unknown type 'tabel'"}},
        {C::Code_UnknownType, "if type(x) == 'userdata' or type(x) == 'thread' or typeof(x) == 'x' then end", {}},
        {C::Code_TableOperations,
         "table.insert(t, 0, v)\ntable.insert(t, #t, v)\ntable.insert(t, #t + 1, v)\ntable.remove(t, #t - 1)\n"
         "table.insert(t, string.find(s, 'a'))",
         {"0:16 table.insert uses index 0 but arrays are 1-based; did you mean 1 instead?",
          "1:16 table.insert will insert the value before the last element, which is likely a bug; consider "
          "removing the second argument or wrap it in parentheses to silence",
          "2:16 table.insert will append the value to the table; consider removing the second argument for "
          "efficiency",
          "3:16 table.remove will remove the value before the last element, which is likely a bug; consider "
          "removing the second argument or wrap it in parentheses to silence",
          "4:16 table.insert may change behavior if the call returns more than one result; consider adding "
          "parentheses around second argument"}},
        {C::Code_TableOperations,
         "table.insert(t, 1, v)\ntable.insert(t, (#t), v)\ntable.insert(t, v)\ntable.remove(t)\n"
         "table.insert(t, (string.find(s, 'a')))\ntable.remove(t, #u - 1)",
         {}},
        {C::Code_IntegerParsing,
         "local big = 0x1FFFFFFFFFFFFFFFF",
         {"0:12 Number literal exceeded available precision and was truncated to closest representable number"}},
        {C::Code_IntegerParsing, "local n = 0xFFFFFFFF + 9007199254740993 + 1.5e300", {}},
        {C::Code_MisleadingCondition,
         "if {} then end\nwhile 'go' do break end\nrepeat until function() end",
         {"0:3 Condition is a table, which is always true", "1:6 Condition is a string, which is always true",
          "2:13 Condition is a function, which is always true"}},
        {C::Code_MisleadingCondition, "if x then end\nwhile true do break end\nif #t > 0 then end", {}},
        {C::Code_ImplicitReturn,
         "function f(x)\n  if x then return 1 end\nend\nlocal g = function(y) while y do return y end end",
         {"2:0 Function 'f' can implicitly return no values even though there's an explicit return at line 2; add "
          "explicit return to silence",
          "3:46 Function can implicitly return no values even though there's an explicit return at line 4; add "
          "explicit return to silence"}},
        {C::Code_ImplicitReturn,
         "function f(x)\n  if x then return 1 else return 2 end\nend\n"
         "function g() return end\nfunction h(x) if x then return 1 end error('no') end\n"
         "function k() while true do return 1 end end\nfunction m() local function n() return 1 end n() end",
         {}},
        {C::Code_ImportUnused,
         "local m = require('m')\nlocal n = require('n') n.f()",
         {"0:6 Import 'm' is never used; prefix with '_' to silence"}},
        {C::Code_LocalShadow,
         "local a = 1\ndo local a = 2 print(a) end\nprint(a, g)\nlocal g = 1 print(g)",
         {"1:9 Variable 'a' shadows previous declaration at line 1",
          "3:6 Variable 'g' shadows a global variable used at line 3"}},
        {C::Code_LocalShadow,
         "local x = 1\nfunction f() local x = 2 return x end\nlocal y = 1 local y = 2 print(x, y)",
         {"2:18 Variable 'y' shadows previous declaration at line 3"}},
        {C::Code_ImportUnused,
         "local m = require('m')\nlocal a, b = require('a'), 1\nlocal t: m.T = nil print(t, a, b)",
         {}},
        {C::Code_GlobalUsedAsLocal,
         "x = function()\n  tmp = 1\n  return tmp\nend",
         {"1:2 Global 'tmp' is only used in the enclosing function defined at line 1; consider changing it to local"}},
        {C::Code_PlaceholderRead,
         "local _ = 1\nprint(_)\n_ = 2",
         {"1:6 Placeholder value '_' is read here; consider using a named variable"}},
        {C::Code_SameLineStatement,
         "a = 1 b = 2\nc = 1; d = 2\nlocal e = 1 do end",
         {"0:6 A new statement is on the same line; add semi-colon on previous statement to silence"}},
        {C::Code_MultiLineStatement,
         "x = 1 +\n2\ny = 1 +\n    2",
         {"1:0 Statement spans multiple lines; use indentation to silence"}},
        {C::Code_GlobalUsedAsLocal,
         "function f()\n  counter = 0\n  counter = counter + 1\nend\nfunction g() shared = 1 end print(shared)",
         {"1:2 Global 'counter' is only used in the enclosing function 'f'; consider changing it to local"}},
        {C::Code_BuiltinGlobalWrite,
         "string = nil\nfunction print() end\nlocal table = 1",
         {"0:0 Built-in global 'string' is overwritten here; consider using a local or changing the name",
          "1:9 Built-in global 'print' is overwritten here; consider using a local or changing the name"}},
        {C::Code_UnreachableCode,
         "function f()\n  do return end\n  print(1)\nend\nwhile x do\n  if a then break else error('x') end\n  y = 1\nend",
         {"2:2 Unreachable code (previous statement always returns)",
          "6:2 Unreachable code (previous statement always breaks)"}},
        {C::Code_ForRange,
         "for i = 10, 1 do end\nfor i = 1, 10, -1 do end\nfor i = 0, #t do end\nfor i = 1, 2.5 do end\nfor i = #t, 1 do end\nfor i = #t, 0 do end",
         {"0:8 For loop should iterate backwards; did you forget to specify -1 as step?",
          "2:8 For loop starts at 0, but arrays start at 1",
          "3:8 For loop ends at 2 instead of 2.5; did you forget to specify step?",
          "4:8 For loop should iterate backwards; did you forget to specify -1 as step?",
          "5:8 For loop should iterate backwards; did you forget to specify -1 as step? Also consider changing 0 to 1 since arrays start at 1"}},
        {C::Code_UnbalancedAssignment,
         "local a, b = 1, 2, 3\nlocal c, d = 1\nlocal e, f = g()\nlocal h, i = nil\nx, y = 1",
         {"0:0 Assigning 3 values to 2 variables leaves some values unused",
          "1:0 Assigning 1 values to 2 variables initializes extra variables with nil; add 'nil' to value list to silence",
          "4:0 Assigning 1 values to 2 variables initializes extra variables with nil; add 'nil' to value list to silence"}},
        {C::Code_DuplicateLocal,
         "local a, a = 1, 2\nfunction f(x, y,\n x) end\nfunction o:m(self) end\nlocal _, _ = 1, 2",
         {"0:9 Variable 'a' already defined on column 7", "2:1 Function parameter 'x' already defined on line 2",
          "3:13 Function parameter 'self' already defined implicitly"}},
        {C::Code_FormatString,
         "string.format('%d %');\n(\"%q %5.2f %y\"):format(1);\nstring.match(s, '[a-');\n('x'):gmatch('(%d');\nstring.find(s, '[', 1, true)\n"
         "string.gsub(s, '(a)', '%2')\nos.date('%Q')\nstring.find(s, '%', 1, false)",
         {"0:14 Invalid format string: unfinished format specifier",
          "1:1 Invalid format string: invalid format specifier: must be a string format specifier or %",
          "2:16 Invalid match pattern: expected ] at the end of the string to close a set",
          "3:13 Invalid match pattern: expected ) at the end of the string to close a capture",
          "5:22 Invalid match replacement: invalid capture index, must refer to pattern capture",
          "6:8 Invalid date format: unexpected replacement character; must be a date format specifier or %",
          "7:15 Invalid match pattern: unfinished character class"}},
        {C::Code_TableLiteral,
         "t = {a = 1, b = 2, a = 3}\nu = {1, 2, [2] = 3, [5] = 1, [5] = 2}",
         {"0:19 Table field 'a' is a duplicate; previously defined at line 1",
          "1:12 Table index 2 is a duplicate; previously defined as a list entry",
          "1:30 Table index 5 is a duplicate; previously defined at line 2"}},
        {C::Code_UninitializedLocal,
         "local a\nprint(a)\nlocal b\nb = 1 print(b)\nlocal c, d = f()\nprint(c, d)",
         {"1:6 Variable 'a' defined at line 1 is never initialized or assigned; initialize with 'nil' to silence"}},
        {C::Code_DuplicateFunction,
         "function M.f() end\nfunction M.g() end\nfunction M.f() end\nfunction M:f() end",
         {"2:9 Duplicate function definition: 'M.f' also defined on line 1",
          "3:9 Duplicate function definition: 'M.f' also defined on line 1"}},
        {C::Code_DuplicateCondition,
         "if a then elseif b then elseif a then end\nx = c and d and c\nif f() then elseif f() then end",
         {"0:31 Condition has already been checked on column 4", "1:16 Condition has already been checked on column 5",
          "2:19 Condition has already been checked on column 4"}},
        {C::Code_MisleadingAndOr,
         "x = a and false or c\ny = a and nil or c\nz = a and b or c",
         {"0:4 The and-or expression always evaluates to the second alternative because the first alternative is false; consider using if-then-else "
          "expression instead",
          "1:4 The and-or expression always evaluates to the second alternative because the first alternative is nil; consider using if-then-else "
          "expression instead"}},
        {C::Code_ComparisonPrecedence,
         "x = not a == b\ny = a < b < c\nz = not a == not b\nw = a == b ~= c",
         {"0:4 not X == Y is equivalent to (not X) == Y; consider using X ~= Y, or add parentheses to silence",
          "1:4 X < Y < Z is equivalent to (X < Y) < Z; did you mean X < Y and Y < Z?",
          "3:4 X == Y ~= Z is equivalent to (X == Y) ~= Z; add parentheses to silence"}},
        {C::Code_CommentDirective,
         "--!strict\n--!nolint NoSuchRule\n--!bogus\nx = 1\n--!strict",
         {"1:0 nolint directive refers to unknown lint rule 'NoSuchRule'", "2:0 Unknown comment directive 'bogus'",
          "4:0 Comment directive is ignored because it is placed after the first non-comment token"}},
    };
    // EXPECT lets the remaining rows run after a failure, and the label prints the rule name and
    // the script, because the loop itself gives no hint of which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(lintTexts(c.text, c.code), c.expected) << LintWarning::getName(c.code) << ":\n" << c.text;
}

TEST(LuauLint, NolintCommentsBuildAMask) {
    std::vector<HotComment> hc = {{true, Location(), "nolint LocalUnused"},
                                  {true, Location(), "nolint  FunctionUnused"},
                                  {false, Location(), "nolint ForRange"}};
    EXPECT_EQ(LintWarning::parseMask(hc),
              (1ull << LintWarning::Code_LocalUnused) | (1ull << LintWarning::Code_FunctionUnused));
    // With no rule name the directive covers every rule, which sets all 64 bits.
    hc = {{true, Location(), "nolint"}};
    EXPECT_EQ(LintWarning::parseMask(hc), ~0ull);
    hc = {{true, Location(), "nolintx"}};
    EXPECT_EQ(LintWarning::parseMask(hc), 0ull);
}

// UnknownGlobal needs to know the globals: the frontend gives it the global scope, and only for a
// module it does not type-check (the checker reports unknown globals itself).
TEST(LuauLint, UnknownGlobalOnlyWithoutTypeChecking) {
    Allocator allocator;
    AstNameTable names(allocator);
    // Each line tries a different use. x is read and never assigned, so it is reported. foo is
    // assigned and baz is defined as a function, and either makes the later read fine. Setting
    // bar.y reads bar without assigning it, so bar is reported too.
    const std::string text = "print(x)\nfoo = 1\nprint(foo)\nbar.y = 1\nfunction baz() end\nbaz()";
    ParseResult r = Parser::parse(text.data(), text.size(), names, allocator);
    LintOptions options;
    options.enableWarning(LintWarning::Code_UnknownGlobal);
    std::vector<std::string> found;
    // The last argument tells the linter which globals exist. Here only print is known, so every
    // other name has to be accounted for by the script.
    for (const LintWarning& w : lint(r.root, names, r.hotcomments, options,
                                     [](const char* name) { return std::string(name) == "print"; }))
        found.push_back(std::to_string(w.location.begin.line) + ":" + std::to_string(w.location.begin.column) + " " +
                        w.text);
    // The column is that of the name: x follows the six characters of print(, and bar starts its
    // line.
    EXPECT_EQ(found, (std::vector<std::string>{"0:6 Unknown global 'x'", "3:0 Unknown global 'bar'"}));
    // Without that function the rule reports nothing even though it is enabled, since the linter
    // cannot tell an unknown name from a built-in one.
    EXPECT_TRUE(lint(r.root, names, r.hotcomments, options).empty());

    // Serves two modules with the same statement, so the --!nocheck line is the only thing that
    // can make their results differ.
    struct Files : FileResolver {
        std::optional<SourceCode> readSource(const ModuleName& name) override {
            // Any name other than nocheck.lua gets the plain script, so no lookup fails here.
            return SourceCode{name == "nocheck.lua" ? "--!nocheck\nprint(missing)" : "print(missing)", SourceCode::Script};
        }
    } files;
    // The resolver, this config and the options are set up before the frontend, which keeps
    // pointers to the first two.
    NullConfigResolver config;
    FrontendOptions frontendOptions;
    frontendOptions.runLintChecks = true;
    // All rules are enabled, so a missing UnknownGlobal warning below cannot be put down to the
    // mask.
    LintOptions all;
    all.warningMask = ~0ull;
    frontendOptions.enabledLintWarnings = all;
    Frontend frontend(&files, &config, frontendOptions);
    // Has to run before the first check: the frontend answers whether a global exists from the
    // global scope, and this call fills that scope with names such as print.
    registerBuiltinGlobals(frontend, frontend.globals);
    // Checks the module and counts only the warnings about the name missing, so findings of other
    // rules do not affect the result.
    auto unknownLints = [&](const char* module) {
        size_t n = 0;
        // The loop reads a member directly from the returned result, which keeps that temporary
        // alive until the loop ends. Going through a function that returns a reference would not
        // extend its life in the same way under older C++ rules.
        for (const LintWarning& w : frontend.check(module).lintResult.warnings)
            n += w.code == LintWarning::Code_UnknownGlobal && w.text == "Unknown global 'missing'";
        return n;
    };
    // With type checking off nobody else would report the name, so the lint has to, and exactly
    // once.
    EXPECT_EQ(unknownLints("nocheck.lua"), 1u);
    // Here the checker reports the unknown name as an error, so the lint stays silent and the user
    // does not see the same problem twice.
    EXPECT_EQ(unknownLints("checked.lua"), 0u);
}
