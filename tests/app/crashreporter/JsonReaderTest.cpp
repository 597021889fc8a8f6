// The reporter's JSON reader: its own grammar (type prefixes, trailing commas, argument
// substitution, wrapping integers) from a table, and standard JSON checked against Python's
// json module on generated documents.

#include "app/crashreporter/report/JsonValue.h"
#include "support/TempDir.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// A parsed value as one line of standard JSON, for the comparisons below.
void writeJson(const JsonValue& value, std::string& out) {
    // Appends to `out` and calls itself for members and elements, so nested values end up in one
    // string without temporary copies.
    switch (value.getTag()) {
        case JsonValue::tagNull: out += "null"; break;
        case JsonValue::tagBool: out += value.getBool() ? "true" : "false"; break;
        case JsonValue::tagNumber: {
            char text[64];
            // 17 significant digits are enough to tell any two doubles apart, while whole numbers
            // stay short: 5 prints as "5" and negative zero as "-0". An infinite value prints as
            // "inf", which is not JSON, so the tables give no text for it.
            std::snprintf(text, sizeof text, "%.17g", value.getNumber());
            out += text;
            break;
        }
        case JsonValue::tagString: {
            out += '"';
            // The unsigned type matters: where char is signed, the bytes of UTF-8 text would be
            // negative, fall below 0x20 and be escaped. As it is, 0xC3 0xA9 is copied unchanged.
            for (unsigned char c : value.getString()) {
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += static_cast<char>(c);
                } else if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
            }
            out += '"';
            break;
        }
        case JsonValue::tagObject: {
            // Members by name: the reader's map keeps no order.
            std::map<std::string, const JsonValue*> sorted;
            // The sorted map only borrows the members, which `value` keeps alive during the loop.
            // Sorting makes the text the same for equal objects, whatever order the reader's map
            // yields.
            for (const auto& [name, member] : *value.getObject()) sorted.emplace(name, member.get());
            out += '{';
            bool first = true;
            for (const auto& [name, member] : sorted) {
                if (!first) out += ',';
                first = false;
                // Names go through the string case too, so quotes and control characters in them
                // are escaped in the same way.
                writeJson(JsonValue::makeString(name), out);
                out += ':';
                writeJson(*member, out);
            }
            out += '}';
            break;
        }
        case JsonValue::tagArray: {
            out += '[';
            for (size_t i = 0; i < value.getArray()->size(); ++i) {
                if (i) out += ',';
                writeJson(*(*value.getArray())[i], out);
            }
            out += ']';
            break;
        }
    }
}

std::string toJson(const JsonValue& value) {
    std::string out;
    writeJson(value, out);
    return out;
}

// Unlike `writeJson`, this writes the top-level members in the map's own order; only nested
// objects are sorted. The result is valid JSON but must not be compared as text when there is more
// than one member.
std::string objectToJson(JsonObject& members) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, member] : members) {
        if (!first) out += ',';
        first = false;
        out += toJson(JsonValue::makeString(name)) + ":" + toJson(*member);
    }
    return out + "}";
}

// One script does both halves of the comparison with Python: "generate" writes the documents, and
// "compare" checks the answers written next to them.
const std::string referenceScript = std::string(DRAVIK_TEST_DATA_DIR) + "/json_reference.py";

TEST(JsonReaderTest, ValuesAsTheReaderDefinesThem) {
    struct Case {
        const char* text;
        bool ok;
        const char* json;    // the value in standard JSON when ok
        // Ignored for other kinds of value. A number without a prefix expects 0, and one with an
        // unknown prefix such as "(vector)" is accepted with `typeNone`.
        uint8_t numberType;  // for numbers
        const char* rest;    // what the cursor is left at when ok
    };
    const Case cases[] = {
        {"(int)5", true, "5", JsonValue::typeInt, ""},
        {"(int) 5", true, "5", JsonValue::typeInt, ""},
        {"(int) true", false, nullptr, 0, nullptr},
        {"(vector)1", true, "1", JsonValue::typeNone, ""},
        {"(double)-2.5", true, "-2.5", JsonValue::typeDouble, ""},
        {"(ulong)7,", true, "7", JsonValue::typeULong, ","},
        {"(int", false, nullptr, 0, nullptr},
        {"(char){\"a\":1}", true, "{\"a\":1}", 0, ""},
        {"[1,2,]", true, "[1,2]", 0, ""},
        {"[ 1 , 2 , ]", true, "[1,2]", 0, ""},
        {"[,1]", false, nullptr, 0, nullptr},
        {"[]", true, "[]", 0, ""},
        {"[1 2]", false, nullptr, 0, nullptr},
        {"[1,", false, nullptr, 0, nullptr},
        {"{\"a\":1,\"a\":2}", true, "{\"a\":1}", 0, ""},
        {"{\"a\":1,}", true, "{\"a\":1}", 0, ""},
        {"{,}", false, nullptr, 0, nullptr},
        {"{\"a\" 1}", false, nullptr, 0, nullptr},
        {"\"\\u00e9\"", true, "\"\xC3\xA9\"", 0, ""},
        {"\"\\u00E9\\u20ac\\u0041\"", true,
         "\"\xC3\xA9\xE2\x82\xAC"
         "A\"",
         0, ""},
        {"\"ab\\u0000cd\"", true, "\"ab\"", 0, ""},
        {"\"\\ud83d\\ude00\"", true, "\"\xED\xA0\xBD\xED\xB8\x80\"", 0, ""},  // halves one by one
        {"\"\\u00g1\"", false, nullptr, 0, nullptr},
        {"\"\\u00\"", false, nullptr, 0, nullptr},
        {"\"\\x\"", false, nullptr, 0, nullptr},
        {"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", true, "\"\\\"/\\\\\\u0008\\u000c\\u000a\\u000d\\u0009\"", 0, ""},
        {"\"open", false, nullptr, 0, nullptr},
        {"\"50%1\"", true, "\"50%1\"", 0, ""},  // no arguments: '%' is a byte
        {"4294967296", true, "0", 0, ""},
        {"4294967297", true, "1", 0, ""},
        {"4294967295", true, "4294967295", 0, ""},
        {"-4294967296", true, "-0", 0, ""},
        {"1e3", true, "1000", 0, ""},
        {"1E+2", true, "100", 0, ""},
        {"25e-1", true, "2.5", 0, ""},
        {"1e", false, nullptr, 0, nullptr},
        {"1e+", false, nullptr, 0, nullptr},
        {"1.", true, "1", 0, ""},
        {"0.5", true, "0.5", 0, ""},
        {"012", true, "0", 0, "12"},
        {"-", false, nullptr, 0, nullptr},
        {"+1", false, nullptr, 0, nullptr},
        {".5", false, nullptr, 0, nullptr},
        {"1e4000000000", true, nullptr, 0, ""},  // infinite, see HugeExponentsEndAtOnce
        {"1e-400", true, "0", 0, ""},
        {"null", true, "null", 0, ""},
        {"nullified", true, "null", 0, "ified"},
        {"falsehood", true, "false", 0, "hood"},
        {"true", true, "true", 0, ""},
        {"tru", false, nullptr, 0, nullptr},
        {" \r\n\t\x01[true]", true, "[true]", 0, ""},
        {"", false, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with a recognisable value, because a failed parse has to leave the target alone,
        // even when it fails late, as in "[1,".
        JsonValue value = JsonValue::makeString("untouched");
        const char* cursor = c.text;
        bool ok = JsonValue::parse(value, cursor, nullptr);
        ASSERT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_EQ(toJson(value), "\"untouched\"") << "a failed parse replaced the value";
            continue;
        }
        // Only the infinite number has no expected text; the other checks still apply to it.
        if (c.json) {
            EXPECT_EQ(toJson(value), c.json);
        }
        if (value.getTag() == JsonValue::tagNumber) {
            EXPECT_EQ(value.getNumberType(), c.numberType);
        }
        // The cursor is where a caller goes on reading, so it must stand right behind the value,
        // as on the comma left by "(ulong)7,".
        EXPECT_STREQ(cursor, c.rest);
    }
}

TEST(JsonReaderTest, HugeExponentsEndAtOnce) {
    // 4,000,000,000 fits 32 bits: half a billion multiplications unless the scale stops at
    // infinity. The result is infinite (0 when divided).
    for (const char* text : {"1e4000000000", "1e400", "7E4294967295"}) {
        JsonValue value;
        const char* cursor = text;
        ASSERT_TRUE(JsonValue::parseNumber(value, cursor, 0)) << text;
        EXPECT_TRUE(std::isinf(value.getNumber())) << text;
    }
    JsonValue value;
    const char* cursor = "-3e-4000000000";
    ASSERT_TRUE(JsonValue::parseNumber(value, cursor, 0));
    EXPECT_EQ(value.getNumber(), 0.0);
    // Dividing -3 by an infinite scale gives negative zero, which compares equal to 0.0; only the
    // sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(value.getNumber()));
    // The exponent wraps modulo 2^32 like the integer part: 4294967297 is 1.
    cursor = "2e4294967297";
    ASSERT_TRUE(JsonValue::parseNumber(value, cursor, 0));
    // With the exponent wrapped to 1 the result is 2 times 10. An exponent that did not wrap would
    // give infinity.
    EXPECT_EQ(value.getNumber(), 20.0);
}

TEST(JsonReaderTest, DeepNestingFailsInsteadOfOverflowingTheStack) {
    for (char open : {'[', '{'}) {
        std::string text;
        // Each level of the object text needs a member name before the next brace, otherwise
        // parsing would stop at the second character and never go deep. A reader that recursed
        // without a limit could exhaust the stack on these 100,000 levels.
        for (int i = 0; i < 100000; ++i) text += open == '[' ? "[" : "{\"a\":";
        JsonValue value;
        const char* cursor = text.c_str();
        EXPECT_FALSE(JsonValue::parse(value, cursor, nullptr));
    }
    // Up to the limit, nesting parses.
    std::string text(maxJsonDepth - 1, '[');
    text += std::string(maxJsonDepth - 1, ']');
    JsonValue value;
    const char* cursor = text.c_str();
    EXPECT_TRUE(JsonValue::parse(value, cursor, nullptr));
}

TEST(JsonReaderTest, ArgumentsReplacePercentDigit) {
    // One argument of each kind the rules treat differently: a string, which may also stand inside
    // quotes, a number with a type of its own, and a bool.
    const JsonValue values[] = {JsonValue::makeString("name"), JsonValue::makeNumber(2.5, JsonValue::typeFloat),
                                JsonValue::makeBool(true)};
    // The count comes first and then a pointer to the array, so with three values %3 is already
    // out of range.
    JsonArguments arguments{3, values};
    struct Case {
        const char* text;
        bool ok;
        const char* json;
        uint8_t numberType;
    };
    // A bare %1 takes over the argument with its type. A prefix changes only the type, so
    // "(int)%1" is still 2.5 and is not rounded. Inside quotes, member names included, only string
    // arguments are accepted; a percent sign with no digit behind it stays as it is.
    const Case cases[] = {
        {"%0", true, "\"name\"", 0},
        {"%1", true, "2.5", JsonValue::typeFloat},
        {"(int)%1", true, "2.5", JsonValue::typeInt},
        {"%2", true, "true", 0},
        {"%3", false, nullptr, 0},
        {"[%0,%2]", true, "[\"name\",true]", 0},
        {"\"hello %0!\"", true, "\"hello name!\"", 0},
        {"\"%0%0\"", true, "\"namename\"", 0},
        {"\"%1\"", false, nullptr, 0},      // not a string argument
        {"\"%9\"", false, nullptr, 0},      // beyond the count
        {"\"100%\"", true, "\"100%\"", 0},  // no digit: a plain byte
        {"\"%x\"", true, "\"%x\"", 0},
        {"{\"%0\":%1}", true, "{\"name\":2.5}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue value;
        const char* cursor = c.text;
        ASSERT_EQ(JsonValue::parse(value, cursor, &arguments), c.ok);
        // The contents of `value` are not checked after a failure here, only that the parse
        // reports it.
        if (!c.ok) continue;
        EXPECT_EQ(toJson(value), c.json);
        if (value.getTag() == JsonValue::tagNumber) {
            EXPECT_EQ(value.getNumberType(), c.numberType);
        }
    }
    // Without arguments "%0" is not a value.
    JsonValue value;
    const char* cursor = "%0";
    EXPECT_FALSE(JsonValue::parse(value, cursor, nullptr));
    // A copied argument is independent of its source.
    JsonValue nested;
    cursor = "{\"list\":[1,{\"x\":\"y\"}]}";
    ASSERT_TRUE(JsonValue::parse(nested, cursor, nullptr));
    JsonArguments one{1, &nested};
    JsonValue copy;
    // Uses the same argument twice, so the two elements must not share or take over its contents;
    // otherwise the second one, or both after the reset below, would come out wrong.
    cursor = "[%0,%0]";
    ASSERT_TRUE(JsonValue::parse(copy, cursor, &one));
    nested = JsonValue::makeNull();
    EXPECT_EQ(toJson(copy), "[{\"list\":[1,{\"x\":\"y\"}]},{\"list\":[1,{\"x\":\"y\"}]}]");
}

TEST(JsonReaderTest, ObjectsKeepMembersReadBeforeAFailure) {
    JsonObject members;
    // "nullified" is read as null and stored under b. What follows is neither a comma nor a
    // closing brace, so the object fails there, with both members kept and the cursor at the "i".
    const char* cursor = "{\"a\":1, \"b\":nullified}";
    EXPECT_FALSE(parseJsonObject(members, cursor, nullptr));
    EXPECT_EQ(members.size(), 2u);
    EXPECT_EQ(members.at("b")->getTag(), JsonValue::tagNull);
    EXPECT_STREQ(cursor, "ified}");
}

TEST(JsonReaderTest, StreamsWithAnyLineEndsParse) {
    struct Case {
        const char* text;
        bool ok;
        const char* json;
    };
    // The root must be an object, so "[1]" fails, while text after the closing brace is ignored.
    // An object that is still open when the stream ends is a failure.
    const Case cases[] = {
        {"{\r\n  \"detector\": \"det\",\r\n  \"gpuStatus\": 5\r\n}\r\n", true,
         "{\"detector\":\"det\",\"gpuStatus\":5}"},
        {"{\"a\":\"b\"}", true, "{\"a\":\"b\"}"},
        {"{\"a\":1} trailing text", true, "{\"a\":1}"},
        {"\n\n{\"a\":\n1\n}", true, "{\"a\":1}"},
        {"[1]", false, nullptr},
        {"", false, nullptr},
        {"{\"a\":1", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream stream(c.text);
        JsonObject members;
        ASSERT_EQ(parseJsonStream(stream, members), c.ok);
        if (!c.ok) continue;
        // Compare whole objects without relying on member order.
        JsonValue parsed, expected;
        // Both sides are read back as values, so a different member order cannot fail the test.
        // Equal sizes and a lookup of each expected name together rule out missing and additional
        // members.
        std::string ours = objectToJson(members);
        const char* a = ours.c_str();
        const char* b = c.json;
        ASSERT_TRUE(JsonValue::parse(parsed, a, nullptr));
        ASSERT_TRUE(JsonValue::parse(expected, b, nullptr));
        EXPECT_EQ(parsed.getObject()->size(), expected.getObject()->size());
        for (const auto& [name, member] : *expected.getObject()) {
            ASSERT_TRUE(parsed.getObject()->count(name)) << name;
            EXPECT_EQ(toJson(*parsed.getObject()->at(name)), toJson(*member)) << name;
        }
    }
}

TEST(JsonReaderTest, StandardJsonReadsAsPythonReadsIt) {
    TempDir folder;
    std::string output;
    ASSERT_EQ(
        testsupport::runProgram({"python3", referenceScript, "generate", folder.path(), "400", "20261217"}, output), 0)
        << output;
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // The loop writes its answers into the folder it is walking, and a directory iterator may
        // or may not show files added meanwhile. The filter keeps them from being read as input.
        if (entry.path().extension() != ".json") continue;
        ++cases;
        std::ifstream in(entry.path(), std::ios::binary);
        JsonObject members;
        if (!parseJsonStream(in, members)) continue;  // no .out file: the comparison reports it
        std::filesystem::path out = entry.path();
        out.replace_extension(".out");
        // The temporary stream closes at the end of the statement, so each answer is complete on
        // disk before the script compares it.
        std::ofstream(out, std::ios::binary) << objectToJson(members);
    }
    // Without this count a folder with no documents would skip the loop and leave nothing to
    // compare.
    ASSERT_EQ(cases, 400);
    output.clear();
    EXPECT_EQ(testsupport::runProgram({"python3", referenceScript, "compare", folder.path()}, output), 0) << output;
    // The exit status alone would not show how many documents were compared; the summary has to
    // name all 400.
    EXPECT_NE(output.find("400 cases, 0 mismatches"), std::string::npos) << output;
}

TEST(JsonReaderTest, CopiesAreDeepAndIndependent) {
    JsonValue source;
    const char* cursor = "{\"a\":[1,\"two\",{\"b\":null}],\"c\":(int)3}";
    ASSERT_TRUE(JsonValue::parse(source, cursor, nullptr));
    std::unique_ptr<JsonValue> cloned = JsonValue::clone(source);
    JsonValue assigned;
    JsonValue::assign(assigned, source);
    // Taken before the source is overwritten, as the reference for both copies. A copy that still
    // shared nodes with the source would no longer match it.
    std::string before = toJson(source);
    source = JsonValue::makeBool(false);
    EXPECT_EQ(toJson(*cloned), before);
    EXPECT_EQ(toJson(assigned), before);
    // The text form does not show number types, so the (int) prefix has to be checked separately
    // to prove that it was copied.
    EXPECT_EQ(cloned->getObject()->at("c")->getNumberType(), JsonValue::typeInt);
    // Assigning a value's own member to it keeps the member's content.
    JsonValue::assign(assigned, *assigned.getObject()->at("a"));
    // The source of that assignment is owned by its target, so the content has to be copied or
    // moved out before the old object is released.
    EXPECT_EQ(toJson(assigned), "[1,\"two\",{\"b\":null}]");
}

}  // namespace
