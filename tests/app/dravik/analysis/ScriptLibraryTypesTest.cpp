// The engine's library types and the named-format check, through the checker they extend.

#include "app/dravik/analysis/ScriptLibraryTypes.h"

#include "lang/luau/BuiltinDefinitions.h"
#include "lang/luau/Frontend.h"

#include <gtest/gtest.h>

#include "support/LuauMemoryResolver.h"

using namespace Luau;

namespace {

// Checks one source with a new Frontend and returns its errors as "line:column message", both
// counted from 0. Nothing carries over between calls, so the order of the cases has no influence.
std::vector<std::string> checkErrors(const std::string& source) {
    LuauMemoryResolver files;
    NullConfigResolver config;
    Frontend frontend(&files, &config);
    // The library types are handed in as a callback of the builtin registration, because they add
    // to the string and table libraries, which must be there first. On an empty GlobalTypes those
    // additions do not appear, as the last test shows.
    registerBuiltinGlobals(frontend, frontend.globals, registerScriptLibraryTypes);
    files.files["main.lua"] = source;
    CheckResult r = frontend.check("main.lua");
    std::vector<std::string> out;
    for (const TypeError& e : r.errors)
        out.push_back(std::to_string(e.location.begin.line) + ":" + std::to_string(e.location.begin.column) + " " +
                      toString(e));
    return out;
}

}  // namespace

TEST(ScriptLibraryTypes, NamedFormatCallsAndLibraryEntries) {
    struct Case {
        const char* source;
        std::vector<std::string> expected;
    };
    // The expected argument count is 1 for the format plus 2, a name and a value, for each
    // conversion: "%{a}d" expects 3, "%d %{a}s" expects 5, and "%{open", which has no conversion,
    // expects 1. The missing-name error comes when the numbers of names and conversions differ.
    // Arguments are matched by name, so their order is free. A format held in a variable is not
    // checked. A follow-up call such as string.rep(s, 1) tests the result type: an error there, or
    // its absence, shows what the first call returned.
    const Case cases[] = {
        {"local s = string.namedFormat(\"%{count}d apples\", \"count\", 3)\nstring.rep(s, 1)", {}},
        {"string.namedFormat(\"%{count}d apples\", \"count\", \"3\")",
         {"0:48 Type 'string' could not be converted into 'number'"}},
        {"local x = 1\nstring.namedFormat(\"%{total}s\", \"sum\", x)", {"1:0 Named parameter 'total' not found"}},
        {"local x = \"s\"\nstring.namedFormat(\"%d %{a}s\", \"a\", x)",
         {"1:0 Format does not provide named argument.", "1:36 Type 'string' could not be converted into 'number'",
          "1:0 Argument count mismatch. Function expects 5 arguments, but 3 are specified"}},
        {"string.namedFormat(\"100%% of %{total}d\", \"total\", 1)", {}},
        {"string.namedFormat(\"%{open\", \"open\", 1)",
         {"0:0 Format does not provide named argument.",
          "0:0 Argument count mismatch. Function expects 1 argument, but 3 are specified"}},
        {"local s = (\"%{n}d\"):namedFormat(\"n\", 1)\nlocal t = (\"%{n}d\"):namedFormat(\"n\", \"1\")",
         {"1:37 Type 'string' could not be converted into 'number'"}},
        {"local f = \"%{n}d\"\nstring.namedFormat(f, \"n\", \"x\")\nstring.namedFormat(f)", {}},
        {"string.namedFormat(\"%{a}d %{b}s\", \"b\", \"x\", \"a\", 2)", {}},
        {"string.namedFormat(\"%{a}d\", \"a\")",
         {"0:0 Named parameter 'a' not found",
          "0:0 Argument count mismatch. Function expects 3 arguments, but 2 are specified"}},
        {"local s = (\"abc\"):trim()\nstring.rep(\"a\", s)",
         {"1:16 Type 'string' could not be converted into 'number'"}},
        {"local t = table.clone({}, 1)\nlocal u = table.clone({})", {}},
        {"table.clone({}, \"x\")", {"0:16 Type 'string' could not be converted into 'number?'"}},
        {"local l = (\"1 2\"):getVector()\nlocal ok = (\"abc\"):startsWith(\"a\") and (\"abc\"):contains(\"b\", true)\nlocal p = (\"a,b\"):split(\",\")",
         {}},
        {"local t = {}\nlocal n = table.size(t)\nlocal b = table.hasElement(t, 1)\nlocal k = table.concatKeys(t)\nstring.rep(k, n)",
         {}},
        {"table.size()", {"0:0 This function must be called with self. Did you mean to use a colon instead of a dot?"}},
        {"TestClass.func1(TestClass)\nSuperClass.func1(SuperClass)\nTestClass:func2()\nTestClass:func3()", {}},
        {"TestClass.func2()",
         {"0:0 This function must be called with self. Did you mean to use a colon instead of a dot?"}},
        {"SuperClass:func3()", {"0:0 Key 'func3' not found in table 'SuperClass'"}},
    };
    // The whole list is compared, so an extra error or a changed order fails as well.
    for (const Case& c : cases) EXPECT_EQ(checkErrors(c.source), c.expected) << c.source;
}

TEST(ScriptLibraryTypes, ScanReadsNamesAndConversionLetters) {
    // The builtin types are shared objects, so comparing TypeId pointers below is enough to
    // compare types.
    const BuiltinTypes& b = builtinTypes();
    struct Case {
        std::string format;
        // Types and names are separate lists and may differ in length: "%d" adds a type without a
        // name, "%{open" a name without a type.
        std::vector<TypeId> types;
        std::vector<std::string> names;
    };
    // Width and precision between name and letter are skipped, so "%{value}.2f" is a number. "%%"
    // adds nothing, * accepts unknown, and an unhandled letter such as y falls back to any. A name
    // stops at the first byte that is not plain ASCII, yet the conversion after the brace is still
    // read. Names are cut at 127 characters: 200 letters n give 127, again with the type kept.
    const Case cases[] = {
        {"%{count}d apples", {b.numberType}, {"count"}},
        {"%{value}.2f and %{name}s, %{q}q", {b.numberType, b.stringType, b.stringType}, {"value", "name", "q"}},
        {"100%% of %{total}d", {b.numberType}, {"total"}},
        {"%{open", {}, {"open"}},
        {"%d %5.1e %x %X %c %o %u %i %g %G %E", std::vector<TypeId>(11, b.numberType), {}},
        {"%{a}* %{b}y", {b.unknownType, b.anyType}, {"a", "b"}},
        {"%{a\xC3\xA9}d", {b.numberType}, {"a"}},
        {"%{" + std::string(200, 'n') + "}d", {b.numberType}, {std::string(127, 'n')}},
        {"%{}s", {b.stringType}, {""}},
        {"trailing %", {}, {}},
        {"%%%%", {}, {}},
    };
    for (const Case& c : cases) {
        // New lists for each case, so no result can contain entries of an earlier scan.
        std::vector<TypeId> types;
        std::vector<std::string> names;
        scanNamedFormatSpecifiers(b, c.format.data(), c.format.size(), types, names);
        EXPECT_EQ(types, c.types) << c.format;
        EXPECT_EQ(names, c.names) << c.format;
    }
}

TEST(ScriptLibraryTypes, EntriesArePersistentAndBoundUnderTheLuauPackage) {
    GlobalTypes globals;
    registerBuiltinGlobals(globals, registerScriptLibraryTypes);
    std::optional<Binding> testClass = tryGetGlobalBinding(globals, "TestClass");
    ASSERT_TRUE(testClass);
    // A bound global gets a documentation symbol under @luau, whereas the function added to the
    // string table, checked further down, has none.
    EXPECT_EQ(testClass->documentationSymbol, "@luau/global/TestClass");
    // Luau does not copy persistent types when it clones a module's types, so modules go on
    // sharing these entries.
    EXPECT_TRUE(testClass->typeId->persistent);
    EXPECT_EQ(toString(testClass->typeId), "TestClass");
    const TableType* stringLib = get<TableType>(tryGetGlobalBinding(globals, "string")->typeId);
    // Stops here when string is not a table, since the lines below dereference the pointer.
    ASSERT_NE(stringLib, nullptr);
    EXPECT_EQ(toString(stringLib->props.at("trim").type), "(string) -> string");
    EXPECT_EQ(toString(stringLib->props.at("split").type), "(string, string?, function?) -> {string}");
    EXPECT_FALSE(stringLib->props.at("trim").documentationSymbol);
    const TableType* tableLib = get<TableType>(tryGetGlobalBinding(globals, "table")->typeId);
    EXPECT_EQ(toString(tableLib->props.at("clone").type), "(table, number?) -> table");
    EXPECT_TRUE(tableLib->props.at("clone").type->persistent);
    // The callback adds to the standard globals and must not displace them: require is still
    // bound.
    EXPECT_TRUE(tryGetGlobalBinding(globals, "require"));

    // without the standard tables only the classes are bound
    GlobalTypes bare;
    // Called directly instead of through the builtin registration, so no string or table exists to
    // be extended, and none may be created.
    registerScriptLibraryTypes(bare);
    EXPECT_TRUE(tryGetGlobalBinding(bare, "SuperClass"));
    EXPECT_FALSE(tryGetGlobalBinding(bare, "string"));
}
