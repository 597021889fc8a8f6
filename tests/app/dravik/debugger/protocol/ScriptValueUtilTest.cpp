/*
 * Checks the conversions between script records and text: valueToString and keyToString for
 * display, parsePath and parseValue for typed input, dumpEntries for a listing of nested tables
 * and collectTables for finding the tables in a value. The parsers write to an output record that
 * the caller must clear if it received a string or a path, and leave it untouched when they return
 * false. dumpEntries also fills a list of the tables it has met, which later reference values
 * index into.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/ScriptValueUtil.h"

using namespace ScriptValueUtil;

namespace {
// parsePath takes a begin and an end pointer, so the length comes from the string and not from a
// terminating zero.
bool parsePathText(const std::string& text, ScriptKey& out) {
    return parsePath(text.data(), text.data() + text.size(), out);
}
}  // namespace

TEST(ScriptValueText, ValueToString) {
    ScriptKeyValue e[1];
    e[0].key = ScriptKey::makeNumber(1);
    e[0].value = ScriptValue::makeNumber(2);
    struct Case {
        ScriptValue v;
        const char* expected;
    };
    // The number shown after a function's source is the stored line plus one: 9 gives "f.lua(10)".
    // A first argument of 1 shows the source text alone. A table's label replaces its braces,
    // count and address, and an Int adds its 32 bits in hex, so -1 ends in 0xffffffff.
    std::vector<Case> cases = {
        {ScriptValue{}, "nil"},
        {ScriptValue::makeNumber(1.5), "1.500000"},
        {ScriptValue::makeBoolean(true), "true"},
        {ScriptValue::makeBoolean(false), "false"},
        {ScriptValue::makeString("hi"), "hi"},
        {ScriptValue::makePointer(0xDEADBEEF), "0x00000000DEADBEEF"},
        {ScriptValue::makeTable(0x1234, 3), "{...}(3) 0x0000000000001234"},
        {ScriptValue::makeTable(0x1234, 0), "{} 0x0000000000001234"},
        {ScriptValue::makeTable(0x1234, 3, "MyClass"), "MyClass"},
        {ScriptValue::makeFunction(0, 9, "f.lua"), "f.lua(10)"},
        {ScriptValue::makeFunction(1, 9, "[C] print"), "[C] print"},
        {ScriptValue::makeReference(0x2A), "{...} 0x002A"},
        {ScriptValue::makeCustom("Vec", "(1,2)"), "(1,2)"},
        {ScriptValue::makeInt(-1), "-1 (0xffffffff)"},
        {ScriptValue::makeInt(255), "255 (0x000000ff)"},
        {ScriptValue::makeFloat(0.25f), "0.250000"},
    };
    // A type without a text form must give an empty string; it is set by hand because no make
    // function produces it.
    ScriptValue unknown;
    unknown.type = static_cast<ScriptValueType>(11);
    cases.push_back({unknown, ""});
    for (Case& c : cases) {
        EXPECT_EQ(valueToString(c.v), c.expected);
        c.v.clear(true);
    }
    e[0].clear(true);
}

TEST(ScriptValueText, ValueToStringIsLimitedTo255Characters) {
    std::string longText(1000, 'x');
    ScriptValue s = ScriptValue::makeString(longText.c_str());
    EXPECT_EQ(valueToString(s).size(), 255u);
    s.clear(true);
    // 1e300 with six decimals takes 301 digits, a point and 6 more digits, 308 characters, so
    // numbers need the limit as much as strings do.
    ScriptValue big = ScriptValue::makeNumber(1e300);
    EXPECT_EQ(valueToString(big).size(), 255u);
}

TEST(ScriptValueText, KeyToString) {
    struct Case {
        ScriptKey k;
        bool subscript;
        std::string expected;
    };
    ScriptKey elements[3] = {ScriptKey::makeString("a"), ScriptKey::makeString("b"), ScriptKey::makeNumber(3)};
    ScriptKey path = ScriptKey::makePath(elements, 3);
    // The flag tells whether the key is appended to something before it: a name then gets a dot. A
    // name that itself contains a dot is quoted, since x.y would read as two keys. In a path the
    // first element is written plainly and the others as subscripts: a, then .b, then [3.000000].
    std::vector<Case> cases = {
        {ScriptKey::makeNumber(2), false, "[2.000000]"},
        {ScriptKey::makeNumber(2), true, "[2.000000]"},
        {ScriptKey::makeBoolean(true), true, "[true]"},
        {ScriptKey::makeBoolean(false), false, "[false]"},
        {ScriptKey::makeString("name"), false, "name"},
        {ScriptKey::makeString("name"), true, ".name"},
        {ScriptKey::makeString("x.y"), true, "[\"x.y\"]"},
        {ScriptKey::makeString("x.y"), false, "\"x.y\""},
        {ScriptKey::makeTableKey(1), false, "[{..}]"},
        {ScriptKey::makeFunctionKey(1), true, "[<function>]"},
        {ScriptKey{}, true, ""},
        {path, false, "a.b[3.000000]"},
        {path, true, "[a.b[3.000000]]"},
    };
    for (Case& c : cases) EXPECT_EQ(keyToString(c.k, c.subscript), c.expected);
    // Two cases share the one path record. Clearing both would free its elements twice, so the
    // loop skips them and the path is cleared once afterwards.
    for (Case& c : cases)
        if (c.k.type != ScriptKeyType::Path) c.k.clear();
    path.clear();

    ScriptKey seventy = ScriptKey::makeString(std::string(70, 'k').c_str());
    // The dot counts towards the limit: 1 + 62 makes 63 characters, and the last 8 of the 70 are
    // cut off.
    EXPECT_EQ(keyToString(seventy, true), "." + std::string(62, 'k'));
    seventy.clear();
}

TEST(ScriptValueText, ParsePath) {
    ScriptKey k;
    ASSERT_TRUE(parsePathText("12", k));
    EXPECT_EQ(k.type, ScriptKeyType::Number);
    EXPECT_EQ(k.number, 12);

    ASSERT_TRUE(parsePathText("True", k));
    EXPECT_EQ(k.type, ScriptKeyType::Boolean);
    EXPECT_EQ(k.boolean, 1);

    // Empty text is a success that yields Nil, not an error. The Boolean overwritten here owns no
    // memory, so no clear() is needed before it.
    ASSERT_TRUE(parsePathText("", k));
    EXPECT_EQ(k.type, ScriptKeyType::Nil);

    ASSERT_TRUE(parsePathText("player", k));
    EXPECT_EQ(k.type, ScriptKeyType::String) << "a plain name is a String key, not a one-element path";
    EXPECT_STREQ(k.string, "player");
    k.clear();

    k = ScriptKey::makeString("untouched");
    // The failed parse must neither free nor replace the caller's key, which is read and cleared
    // right after.
    EXPECT_FALSE(parsePathText("a:b", k));
    EXPECT_STREQ(k.string, "untouched");
    k.clear();

    EXPECT_FALSE(parsePathText("a[[1", k));
    // By the time ':' is rejected, a key has already been read; it has to be freed on the failure
    // path, as the caller gets nothing to clear.
    EXPECT_FALSE(parsePathText("a.b:c", k));

    ASSERT_TRUE(parsePathText("a.b.c", k));
    ASSERT_EQ(k.type, ScriptKeyType::Path);
    ASSERT_EQ(k.path.count, 3u);
    EXPECT_STREQ(k.path.elements[2].string, "c");
    k.clear();

    // '[' separates keys just as '.' does, and each piece is then read on its own, so "1" becomes
    // a Number.
    ASSERT_TRUE(parsePathText("a[1", k));
    ASSERT_EQ(k.path.count, 2u);
    EXPECT_STREQ(k.path.elements[0].string, "a");
    EXPECT_EQ(k.path.elements[1].type, ScriptKeyType::Number);
    EXPECT_EQ(k.path.elements[1].number, 1);
    k.clear();

    ASSERT_TRUE(parsePathText("a[1]", k));
    ASSERT_EQ(k.path.count, 2u);
    EXPECT_STREQ(k.path.elements[1].string, "1]") << "']' is an ordinary character";
    k.clear();

    ASSERT_TRUE(parsePathText(".x", k));
    ASSERT_EQ(k.path.count, 2u);
    EXPECT_EQ(k.path.elements[0].type, ScriptKeyType::Nil);
    EXPECT_STREQ(k.path.elements[1].string, "x");
    k.clear();

    ASSERT_TRUE(parsePathText("a..b.", k));
    ASSERT_EQ(k.path.count, 3u) << "two separators add a Nil key, a trailing one nothing";
    EXPECT_EQ(k.path.elements[1].type, ScriptKeyType::Nil);
    k.clear();

    ASSERT_TRUE(parsePathText("-", k));
    EXPECT_EQ(k.type, ScriptKeyType::String) << "a sign without digits is no number";
    k.clear();
}

TEST(ScriptValueText, ParseValue) {
    ScriptValue v;
    // Only true and false, in either case, are accepted as a Boolean; other text fails and leaves
    // v at Nil.
    EXPECT_FALSE(parseValue("yes", ScriptValueType::Boolean, v));
    EXPECT_EQ(v.type, ScriptValueType::Nil);
    ASSERT_TRUE(parseValue("FALSE", ScriptValueType::Boolean, v));
    EXPECT_EQ(v.type, ScriptValueType::Boolean);
    EXPECT_EQ(v.boolean, 0);
    // Int input is read as a number first: the fraction is dropped, 3.5 to 3, and a value beyond
    // the range is held at its end instead of wrapping.
    ASSERT_TRUE(parseValue("3.5", ScriptValueType::Int, v));
    EXPECT_EQ(v.intValue, 3);
    ASSERT_TRUE(parseValue("99999999999", ScriptValueType::Int, v));
    EXPECT_EQ(v.intValue, INT32_MAX);
    ASSERT_TRUE(parseValue("-2.5e2", ScriptValueType::Number, v));
    EXPECT_EQ(v.number, -250);
    ASSERT_TRUE(parseValue("0.5", ScriptValueType::Float, v));
    EXPECT_EQ(v.floatValue, 0.5f);
    ASSERT_TRUE(parseValue("text", ScriptValueType::String, v));
    EXPECT_STREQ(v.string, "text");
    v.clear(true);
    // A null text is accepted for a String and gives a String value with a null pointer.
    ASSERT_TRUE(parseValue(nullptr, ScriptValueType::String, v));
    EXPECT_EQ(v.string, nullptr);
    v.clear(true);
    v = ScriptValue::makeInt(4);
    // A table cannot be entered as text, so the call fails and the earlier Int 4 stays in place.
    EXPECT_FALSE(parseValue("1", ScriptValueType::Table, v));
    EXPECT_EQ(v.intValue, 4);
    // For Nil the text is ignored, and the payload is reset too: the old 4 must not remain in raw.
    ASSERT_TRUE(parseValue("anything", ScriptValueType::Nil, v));
    EXPECT_EQ(v.type, ScriptValueType::Nil);
    EXPECT_EQ(v.raw, 0u);
}

TEST(ScriptValueText, DumpEntries) {
    ScriptKeyValue inner[2];
    inner[0].key = ScriptKey::makeNumber(1);
    inner[0].value = ScriptValue::makeNumber(10);
    inner[1].key = ScriptKey::makeString("b");
    inner[1].value = ScriptValue::makeNumber(20);
    ScriptKeyValue top[4];
    top[0].value = ScriptValue::makeNumber(5);
    top[1].value = ScriptValue::makeTable(1, inner, 2);
    top[2].key = ScriptKey::makeString("skipped");  // nil values are not listed
    // Reference 0 means the first table in the list. Printing top[1] put it there, so this entry
    // prints the same contents again, without adding a second element to the list.
    top[3].value = ScriptValue::makeReference(0);
    std::vector<const ScriptValue*> tables;
    std::string out;
    dumpEntries(top, 4, tables, 0, out);
    EXPECT_EQ(out,
              "5.000000\n"
              "{\n"
              "  [1.000000]: 10.000000\n"
              "  b: 20.000000\n"
              "}\n"
              "{\n"
              "  [1.000000]: 10.000000\n"
              "  b: 20.000000\n"
              "}\n");
    EXPECT_EQ(tables.size(), 1u);
    for (auto& p : top) p.clear(true);
}

TEST(ScriptValueText, DumpEntriesExpandsTwoLevelsOnly) {
    ScriptKeyValue l3[1];
    l3[0].key = ScriptKey::makeString("deep");
    l3[0].value = ScriptValue::makeNumber(1);
    ScriptKeyValue l2[2];
    l2[0].key = ScriptKey::makeString("t3");
    l2[0].value = ScriptValue::makeTable(3, l3, 1);
    l2[1].key = ScriptKey::makeString("empty");
    l2[1].value = ScriptValue::makeTable(4, 0);
    ScriptKeyValue l1[1];
    l1[0].key = ScriptKey::makeString("t2");
    l1[0].value = ScriptValue::makeTable(2, l2, 2);
    ScriptKeyValue top[2];
    top[0].value = ScriptValue::makeTable(1, l1, 1);
    // Only the few tables met so far are in the list, so index 7 must be checked against its size
    // before it is used.
    top[1].value = ScriptValue::makeReference(7);  // out of range: shown as itself
    std::vector<const ScriptValue*> tables;
    std::string out;
    dumpEntries(top, 2, tables, 0, out);
    // t2 is opened as the second level, while t3 on the third is cut to {...}. An empty table
    // shows as {} there, so a reader can tell it from one that was cut off.
    EXPECT_EQ(out,
              "{\n"
              "  t2: {\n"
              "    t3: {...}\n"
              "    empty: {}\n"
              "  }\n"
              "}\n"
              "{...} 0x0007\n");
    for (auto& p : top) p.clear(true);
}

namespace {

// A table value with the given entry values under the keys 1, 2, ...
ScriptValue table(uint64_t id, std::vector<ScriptValue> values) {
    // makeTable moves the entries into an array of its own.
    std::vector<ScriptKeyValue> entries(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        entries[i].key = ScriptKey::makeNumber(static_cast<double>(i + 1));
        entries[i].value = values[i];
    }
    return ScriptValue::makeTable(id, entries.data(), static_cast<uint32_t>(values.size()));
}

TEST(ScriptValueText, CollectTablesDepthFirst) {
    // Table 4 claims 9 entries but has no array: it must be collected without looking inside. The
    // ids are numbered in the order of the visit, a parent before its children and table 2's
    // children before its sibling 5.
    ScriptValue root =
        table(1, {ScriptValue::makeNumber(1), table(2, {table(3, {}), ScriptValue::makeTable(4, 9)}), table(5, {})});
    std::vector<ScriptValue*> tables;
    ScriptValueUtil::collectTables(&root, tables);
    std::vector<uint64_t> ids;
    for (ScriptValue* value : tables) ids.push_back(value->table.id);
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(tables[0], &root);

    ScriptValue number = ScriptValue::makeNumber(2);
    // A value that is no table adds nothing, and the five pointers already in the vector are kept
    // because the function only appends.
    ScriptValueUtil::collectTables(&number, tables);
    EXPECT_EQ(tables.size(), 5u);
    root.clear(true);
}

TEST(ScriptValueText, CollectTablesOfADeepNest) {
    ScriptValue value = table(0, {});
    // Each round wraps the previous value in a new table that takes it over, so id 100000 ends up
    // outermost and id 0 innermost. At 100001 levels a recursive walk could exhaust the stack.
    for (uint64_t id = 1; id <= 100000; ++id) value = table(id, {value});
    std::vector<ScriptValue*> tables;
    ScriptValueUtil::collectTables(&value, tables);
    EXPECT_EQ(tables.size(), 100001u);
    // The walk goes from the outside in, so the last pointer is the innermost table; the release
    // below relies on that order.
    EXPECT_EQ(tables.back()->table.id, 0u);
    // Release from the inside out; the value's own release would recurse as deep.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        (*it)->clear(true);
    }
}

}  // namespace
