// LuaDoc blocks: the scanner and the generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/dravik/symbols/LuaDoc.h"

namespace {

// Checks what the LuaDoc scanner and generator return for given Lua text. Source text, either the
// fixture read from disk or a literal, goes through scan() into a fresh LuaDocScan, whose classes
// and free functions are then compared field by field. withLineEnds rewrites the fixture so that
// the same expectations run over several line ends. The last test closes the circle: it formats
// parsed records, puts a function under the generated block and parses again, so a change on
// either side shows up there.
std::string fixture() {
    // Binary mode keeps the bytes as they lie on disk, because offsets and line ends are checked.
    // A file that cannot be opened gives an empty text, which the size assertions then report.
    std::ifstream in(DRAVIK_TEST_DATA_DIR "/luadoc.lua", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces each '\n' and copies the other bytes, so the input must use plain LF: "a\nb" becomes
// "a\r\nb" for CR LF, but a '\r' already in front of the '\n' would end up doubled.
std::string withLineEnds(const std::string& text, const std::string& ending) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += ending;
        else
            out += c;
    }
    return out;
}

LuaDocScan scan(const std::string& text) {
    LuaDocScan result;
    LuaDoc::parse(text.data(), text.size(), result);
    return result;
}

}  // namespace

TEST(LuaDocParse, FixtureInEveryLineEnding) {
    for (const char* ending : {"\n", "\r", "\r\n"}) {
        // PrintToString writes the line end as an escape such as "\r", so a failure message names
        // the ending instead of printing it raw.
        SCOPED_TRACE(testing::PrintToString(std::string(ending)));
        const std::string text = withLineEnds(fixture(), ending);
        LuaDocScan result = scan(text);

        ASSERT_EQ(result.classes.size(), 1u);
        const LuaDocClass& vehicle = result.classes[0];
        EXPECT_EQ(vehicle.name, "Vehicle");
        EXPECT_EQ(vehicle.parentName, "Entity");
        EXPECT_EQ(vehicle.description, "Base class of every vehicle.");
        EXPECT_EQ(vehicle.category, "Vehicles");
        ASSERT_EQ(vehicle.xmlConfigs.size(), 1u);
        EXPECT_EQ(vehicle.xmlConfigs[0].key, "speed");
        EXPECT_EQ(vehicle.xmlConfigs[0].description, "Top speed\nin km/h");

        ASSERT_EQ(result.functions.size(), 1u);
        const LuaDocFunction& add = result.functions[0];
        EXPECT_EQ(add.name, "add");
        EXPECT_EQ(add.description, "Adds two numbers");
        EXPECT_EQ(add.lineNumber, 11u);
        EXPECT_EQ(add.offset, text.find("add(a, b)"));
        ASSERT_EQ(add.params.size(), 2u);
        EXPECT_EQ(add.params[0].type, "number");
        EXPECT_EQ(add.params[0].name, "a");
        EXPECT_EQ(add.params[0].description, "first value");
        EXPECT_EQ(add.params[0].offset, text.find("number a"));
        EXPECT_EQ(add.params[1].name, "b");
        EXPECT_EQ(add.params[1].description, "");
        ASSERT_EQ(add.returns.size(), 1u);
        EXPECT_EQ(add.returns[0].type, "number");
        // A result is read like a parameter, as type, name and rest, so prose after the type is
        // split too: "the sum" gives the name "the" and the description "sum".
        EXPECT_EQ(add.returns[0].name, "the");
        EXPECT_EQ(add.returns[0].description, "sum");
        EXPECT_FALSE(add.isPublic);
        EXPECT_EQ(add.code, "");

        ASSERT_EQ(vehicle.functions.size(), 2u);
        const LuaDocFunction& load = vehicle.functions[0];
        EXPECT_EQ(load.name, "load");
        EXPECT_EQ(load.lineNumber, 24u);
        EXPECT_EQ(load.description, "Loads the vehicle.\n\nReads its file.");
        ASSERT_EQ(load.params.size(), 1u);
        EXPECT_EQ(load.params[0].type, "string");
        EXPECT_EQ(load.params[0].name, "path");
        EXPECT_EQ(load.params[0].description, "where the file lies\ncontinued here\nmore detail");
        ASSERT_EQ(load.returns.size(), 1u);
        EXPECT_EQ(load.returns[0].name, "ok");
        EXPECT_TRUE(load.isPublic);
        // The first "end" closes the inner if, the next two lie in a comment and in a string. The
        // copied code has to run past these three to the one that closes the function.
        const std::string body =
            "function Vehicle:load(path)\n    if path == nil then return false end -- \"end\" in a comment\n"
            "    local s = \"end\"\n    return true\nend";
        // CR LF becomes LF in the copied code while a lone CR is kept, so only the CR run needs a
        // converted body.
        EXPECT_EQ(load.code, std::string(ending) == "\r" ? withLineEnds(body, "\r") : body);

        const LuaDocFunction& getSelf = vehicle.functions[1];
        EXPECT_EQ(getSelf.name, "getSelf");
        EXPECT_EQ(getSelf.description, "Returns self");
        EXPECT_EQ(getSelf.note, "Kept for old scripts");
        EXPECT_FALSE(getSelf.isPublic);  // @intern wins over @public
        EXPECT_EQ(getSelf.lineNumber, 41u);
    }
}

TEST(LuaDocParse, ByteRules) {
    struct Case {
        const char* text;
        // Null and "" differ: "function (x) end" is found and has an empty name.
        const char* name;         // of the one function found, or null for none
        const char* description;  // of that function
    };
    // Four dashes continue an open block but do not open one. Empty lines, indentation and a
    // closed long comment may stand between block and function, whereas other code such as a call
    // leaves the block without a function.
    const Case cases[] = {
        {"---word first\nfunction f() end", "f", "word first"},
        {"--- A\n---- still A\nfunction f() end", "f", "A\nstill A"},
        {"---- no block\nfunction f() end", nullptr, nullptr},
        {"--- A\nx = function() end", "x", "A"},
        {"--- A\nx =  function() end", nullptr, nullptr},  // two blanks after '='
        {"--- A\nlocal function f() end", "f", "A"},
        {"--- A\nlocal f = function() end", "f", "A"},
        {"--- A\n--- B\nfunction f() end", "f", "B"},  // a second opener starts a new block
        {"--- A\n\n\n   function f() end", "f", "A"},
        {"--- A\n--[[ x ]]-- B\nfunction f() end", "f", "A\nB"},
        {"--- A\n--[[ x ]] function f() end", "f", "A"},
        {"--[[\n--- A\nfunction f() end\n]]", nullptr, nullptr},
        {"--- A\nfunction (x) end", "", "A"},
        {"--- A\nprint('x')", nullptr, nullptr},
        {"---", nullptr, nullptr},
        {"--- \xC3\xA9t\xC3\xA9\nfunction f() end", "f", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LuaDocScan result = scan(c.text);
        EXPECT_TRUE(result.classes.empty());
        if (!c.name) {
            EXPECT_TRUE(result.functions.empty());
            continue;
        }
        // A fatal assertion leaves the whole test, so the cases after a wrong count do not run;
        // the trace tells which text it was.
        ASSERT_EQ(result.functions.size(), 1u);
        EXPECT_EQ(result.functions[0].name, c.name);
        EXPECT_EQ(result.functions[0].description, c.description);
    }
}

TEST(LuaDocParse, TagsSectionsAndClasses) {
    // Tag names match by prefix and without regard to case: "@PARAMeters x y" is read as "@param"
    // followed by "eters x y", which gives the type "eters", the name "x" and the description "y".
    LuaDocScan tags = scan(
        "---\n-- @PARAMeters x y\n-- @Return\n-- @param t n\n--   indented after the dashes\n\n-- @note N\n--  more\n"
        "-- @category C\n--   dropped\n-- @unknown\n-- @xmlConfig k\nfunction f() end");
    ASSERT_EQ(tags.functions.size(), 1u);
    const LuaDocFunction& f = tags.functions[0];
    ASSERT_EQ(f.params.size(), 2u);
    EXPECT_EQ(f.params[0].type, "eters");
    EXPECT_EQ(f.params[0].name, "x");
    EXPECT_EQ(f.params[0].description, "y");
    EXPECT_EQ(f.params[1].description, "indented after the dashes");  // the blank LF line ends it
    ASSERT_EQ(f.returns.size(), 1u);
    EXPECT_EQ(f.returns[0].type, "");
    EXPECT_EQ(f.note, "N\nmore");
    // Lines under a category or an unknown tag must not fall back into the description, so
    // "dropped" appears nowhere in it.
    EXPECT_EQ(f.description, "");

    // With CR LF an empty line between two comment lines keeps the section; with LF it ends it.
    LuaDocScan crlf = scan("---\r\n-- @param t n d\r\n\r\n-- more\r\nfunction f() end");
    // at() throws on an empty list, which the test framework reports as a failure, so no size
    // assertion is needed first.
    EXPECT_EQ(crlf.functions.at(0).params.at(0).description, "d\nmore");
    LuaDocScan lf = scan("---\n-- @param t n d\n\n-- more\nfunction f() end");
    EXPECT_EQ(lf.functions.at(0).params.at(0).description, "d");

    // Functions attach only to classes declared earlier; the declaration takes the last block.
    LuaDocScan classes = scan(
        "function early() end\n--- M.f\nfunction M.f() end\n--- M The module\n-- @note n\n"
        "local M = Class(M)\n--[[ comment ]]\n--- g\nfunction M:g() end\n"
        "local w = SomeClass.new(Widget)\nLOCAL z = Class(Zed, )\n--- h\nfunction Widget.h() end\n");
    ASSERT_EQ(classes.classes.size(), 3u);
    EXPECT_EQ(classes.classes[2].name, "Zed");
    EXPECT_EQ(classes.classes[2].parentName, "");
    EXPECT_EQ(classes.classes[2].description, "");  // used up by the declaration before
    EXPECT_EQ(classes.classes[0].name, "M");
    EXPECT_EQ(classes.classes[0].parentName, "");
    // The block reads "M The module"; its leading word is the name of the class itself and is left
    // out.
    EXPECT_EQ(classes.classes[0].description, "The module");
    EXPECT_EQ(classes.classes[0].note, "n");
    ASSERT_EQ(classes.classes[0].functions.size(), 1u);
    EXPECT_EQ(classes.classes[0].functions[0].name, "g");
    EXPECT_EQ(classes.classes[1].name, "Widget");
    // Every block, documenting a function or not, leaves its text for the next declaration.
    EXPECT_EQ(classes.classes[1].description, "g");
    // Functions are attached by the name in front of the dot, not to the latest class: Widget gets
    // "h" although Zed was declared in between.
    ASSERT_EQ(classes.classes[1].functions.size(), 1u);
    ASSERT_EQ(classes.functions.size(), 1u);
    EXPECT_EQ(classes.functions[0].name, "f");  // M was declared after it
}

TEST(LuaDocParse, BlockBeforeTheLastLine) {
    // The text stops at the function line without an "end", so the block must be found from the
    // signature alone.
    const std::string text = "---\n-- @return number n\nfunction f()";
    LuaDocScan result;
    int blockStart = -1;
    LuaDoc::parseBlockBefore(text.data(), text.size(), result, blockStart);
    EXPECT_EQ(blockStart, 0);
    ASSERT_EQ(result.functions.size(), 1u);
    EXPECT_EQ(result.functions[0].returns.at(0).type, "number");

    const std::string later = "x = 1\r\n--- Doc\r\n-- more\r\nlocal function g(a)\r\n";
    LuaDocScan second;
    LuaDoc::parseBlockBefore(later.data(), later.size(), second, blockStart);
    // "x = 1" and its CR LF take seven bytes, so the block begins at offset 7. The variable still
    // held 0 from the first call.
    EXPECT_EQ(blockStart, 7);
    ASSERT_EQ(second.functions.size(), 1u);
    EXPECT_EQ(second.functions[0].description, "Doc\nmore");
    EXPECT_EQ(second.functions[0].lineNumber, 3u);  // counted from the block

    for (const char* none : {"", "function f()", "-- plain\nfunction f()", "x = 1\n\nfunction f()"}) {
        LuaDocScan untouched;
        // No block can start at -5, so finding it unchanged shows that the output is not written
        // when there is no block right above the last line.
        int start = -5;
        LuaDoc::parseBlockBefore(none, std::strlen(none), untouched, start);
        EXPECT_EQ(start, -5) << none;
        EXPECT_TRUE(untouched.functions.empty());
    }
}

TEST(LuaDocFormat, GeneratedBlocks) {
    LuaDocFunction bare;
    // The fields are name, type, description and offset. An empty type is written as "any", and an
    // empty name or description leaves no trailing blank.
    bare.params.push_back({"p", "", "", 0});
    bare.returns.push_back({"", "boolean", "", 0});
    std::string out;
    int lines = 0;
    EXPECT_EQ(LuaDoc::format(out, bare, lines), "---\n-- @param any p\n-- @return boolean");
    EXPECT_EQ(lines, 3);

    LuaDocFunction multi;
    // The text mixes CR LF, LF and an empty line. The empty line must come out as "-- ", since a
    // truly empty LF line would end the section when parsed.
    multi.description = "First line\r\nsecond line\n\nfourth";
    multi.params.push_back({"a", "number", "one\ntwo", 0});
    multi.note = "careful";
    multi.code = "function f() end";
    // "out" and "lines" still hold the first block, so the comparison also shows that format
    // replaces them instead of appending. The code's text is not written, just the tag that asks
    // for it.
    LuaDoc::format(out, multi, lines);
    EXPECT_EQ(out,
              "---First line\n-- second line\n-- \n-- fourth\n-- @param number a one\n-- two\n-- @note careful\n"
              "-- @includeCode");
    EXPECT_EQ(lines, 8);
}

TEST(LuaDocFormat, ParseOfFormatGivesTheRecordBack) {
    for (const char* ending : {"\n", "\r\n"}) {
        const std::string text = withLineEnds(fixture(), ending);
        LuaDocScan original = scan(text);
        std::vector<LuaDocFunction> functions = original.functions;
        for (const LuaDocFunction& f : original.classes.at(0).functions) functions.push_back(f);
        for (const LuaDocFunction& f : functions) {
            SCOPED_TRACE(f.name);
            std::string block;
            int lines = 0;
            LuaDoc::format(block, f, lines);
            // The block has no line end after its last line, hence one line more than line ends.
            EXPECT_EQ(lines, int(std::count(block.begin(), block.end(), '\n')) + 1);
            // T is not declared as a class in this source, so the function lands in the free list
            // even when the record came from a class.
            const std::string source = block + "\nfunction T." + f.name + "(a)\n    if a then return 1 end\nend\n";
            LuaDocScan again = scan(source);
            ASSERT_EQ(again.functions.size(), 1u);
            const LuaDocFunction& g = again.functions[0];
            EXPECT_EQ(g.name, f.name);
            EXPECT_EQ(g.description, f.description);
            EXPECT_EQ(g.note, f.note);
            ASSERT_EQ(g.params.size(), f.params.size());
            for (size_t i = 0; i < f.params.size(); ++i) {
                EXPECT_EQ(g.params[i].type, f.params[i].type);
                EXPECT_EQ(g.params[i].name, f.params[i].name);
                EXPECT_EQ(g.params[i].description, f.params[i].description);
            }
            ASSERT_EQ(g.returns.size(), f.returns.size());
            for (size_t i = 0; i < f.returns.size(); ++i) EXPECT_EQ(g.returns[i].description, f.returns[i].description);
            // The code is taken from the function below the block, which is a new one here, so
            // only its presence can agree with the old record.
            EXPECT_EQ(g.code.empty(), f.code.empty());
            if (!f.code.empty()) {
                EXPECT_EQ(g.code, "function T." + f.name + "(a)\n    if a then return 1 end\nend");
            }
            EXPECT_EQ(g.lineNumber, uint32_t(lines + 1));
        }
    }
}
