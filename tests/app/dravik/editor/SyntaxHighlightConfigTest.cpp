/*
 * Checks the tables that drive syntax colouring through their whole life: filled from built-in
 * values, replaced by a template from the program folder, recoloured by a user file from the
 * profile folder, and written back by save(). Small XML files go into a temporary folder, a store
 * loads them, and its public tables are compared with literal values. A test makes its own store,
 * and a fresh one for each case where leftovers would matter, so results don't depend on test
 * order. Two tests also rely on data outside the temporary folders: a golden file for the saved
 * text and the template in the source tree.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "support/TempDir.h"
#include "support/LogCapture.h"

namespace {

// Puts the body inside a complete document, so a test spells out only its "file" elements. The
// version matters to the reader: version 1 may list keywords as "w" elements, which
// TemplateReadingRules tests by passing "1".
std::string file(const std::string& body, const char* version = "2") {
    return std::string("<?xml version=\"1.0\"?>\n<syntaxHighlight version=\"") + version + "\">\n" + body +
           "</syntaxHighlight>\n";
}

// Splits at any run of white space, so double or trailing spaces give no empty words. Order and
// repeats survive, which the counts and position checks below depend on.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Binary mode keeps line ends as they are on disk, so the golden comparison is byte for byte. A
// file that can't be opened reads as an empty string and shows up as a mismatch with the saved
// text.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct FakeSymbols : IScriptBindingSymbols {
    std::vector<std::string> names;
    // Replaces whatever the caller's vector held instead of appending to it.
    void collectFunctionNames(std::vector<std::string>& out) override { out = names; }
};

}  // namespace

TEST(SyntaxHighlightConfig, BuiltInTablesWhenThereIsNoTemplateAndNoUserFile) {
    TempDir dir;
    SyntaxHighlightConfig store;
    // False means that no user file was read, not that the store is unusable: the tables are
    // filled all the same. The shipped template test gets false too, although its template loads.
    EXPECT_FALSE(store.load(dir / "profile/", dir / "program/"));
    ASSERT_EQ(store.fileTypes.size(), 4u);
    const char* keys[] = {"lua", "xml", "scena", "vsl"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(store.fileTypes[i].key, keys[i]);
    EXPECT_EQ(store.find("scena")->styles, store.find("xml")->styles);
    EXPECT_EQ(store.find("xml")->styles.at("default"), SyntaxStyle(255, 0, 255, true));
    EXPECT_EQ(store.find("xml")->styles.at("cdata"), SyntaxStyle(255, 127, 39, false));
    EXPECT_TRUE(store.find("xml")->blocks.empty());

    const FileTypeSyntax* lua = store.find("lua");
    ASSERT_EQ(lua->blocks.size(), 4u);
    // The built-in ids are not unique. Here a block can be told from its neighbours by position
    // alone.
    for (const KeywordBlock& block : lua->blocks) EXPECT_EQ(block.id, "block 1");
    EXPECT_EQ(lua->blocks[1].style, SyntaxStyle(0, 128, 192, true));
    std::vector<std::string> listB = words(lua->blocks[1].words);
    // The word list is kept exactly as written, repeats included. A change that removed duplicates
    // would turn this 2 into 1.
    EXPECT_EQ(std::count(listB.begin(), listB.end(), "rawget"), 2);
    EXPECT_EQ(std::count(listB.begin(), listB.end(), "rawegal"), 1);
    EXPECT_EQ(words(lua->blocks[0].words).size(), 22u);

    const FileTypeSyntax* vsl = store.find("vsl");
    ASSERT_EQ(vsl->blocks.size(), 2u);
    EXPECT_EQ(vsl->blocks[0].id, "vslKeywords");
    EXPECT_EQ(vsl->blocks[1].words, lua->blocks[1].words);
    std::vector<std::string> shader = words(vsl->blocks[0].words);
    // Must stop the test when it fails, since stepping back 91 places in a shorter vector is
    // undefined.
    ASSERT_GE(shader.size(), 91u);
    // The last 91 words are seven groups of 13. A group has the plain type, three vectors and nine
    // matrices, 1 + 3 + 9 = 13, so the range from end - 91 to end - 78 is the first group.
    // Together with the check of the last word this ties down where the run starts and ends.
    std::vector<std::string> intWords(shader.end() - 91, shader.end() - 78);
    EXPECT_EQ(intWords, (std::vector<std::string>{"int", "int2", "int3", "int4", "int2x2", "int2x3", "int2x4", "int3x2",
                                                  "int3x3", "int3x4", "int4x2", "int4x3", "int4x4"}));
    EXPECT_EQ(shader.back(), "half4x4");
    EXPECT_EQ(shader.front(), "const");

    // A missing name reads as black, normal weight.
    EXPECT_EQ(SyntaxHighlightConfig::getStyle(lua, "function"), SyntaxStyle());
    // Having no table at all reads the same as a missing name, so callers need not test the file
    // type first.
    EXPECT_EQ(SyntaxHighlightConfig::getStyle(nullptr, "default"), SyntaxStyle());
}

// A user file can change colours and flags of entries the template already has. It can't add
// styles, blocks or file types, and it can't change words. Each row writes another user file over
// the same template and compares the merged result.
TEST(SyntaxHighlightConfig, UserFileMergesOnlyAppearances) {
    TempDir dir;
    // The three blocks have different ids and different colours, so the expected values show which
    // block a user entry landed on. The template is written once, and the rows change only the
    // profile file.
    dir.write("program/syntaxHighlights.xml",
              file("<file extension=\"lua\"><style><comment color=\"1,2,3\"/><default color=\"0,0,0\"/></style>"
                   "<block id=\"a\" color=\"1,1,1\"><words>x; y</words></block>"
                   "<block id=\"b\" color=\"2,2,2\"><words>z</words></block>"
                   "<block id=\"c\" color=\"3,3,3\"><words>w</words></block></file>"));
    struct Case {
        const char* name;
        const char* userBody;
        // what to check afterwards
        std::string comment, block0, block1, block2;
        bool hasNewStyle;
    };
    // A colour channel wraps at 256, so 300 becomes 300 - 256 = 44. An entry without a readable
    // colour doesn't keep the template's: it turns magenta, 255,0,255, and this holds for a bare
    // block element as well. Flags accept "1", "true" and "True". An entry whose id is unknown or
    // absent uses its own position, so "zz", third in its file, recolours the third block, and a
    // fourth or fifth entry has nothing to land on.
    const Case cases[] = {
        {"colour and flags of a style",
         "<style><comment color=\"9,8,7\" bold=\"1\" italic=\"True\"/><fresh color=\"1,1,1\"/></style>", "9,8,7 bi",
         "1,1,1", "2,2,2", "3,3,3", false},
        {"colour taken modulo 256", "<style><comment color=\"300,0,0\"/></style>", "44,0,0", "1,1,1", "2,2,2", "3,3,3",
         false},
        {"semicolons give magenta", "<style><comment color=\"1;2;3\"/></style>", "255,0,255", "1,1,1", "2,2,2", "3,3,3",
         false},
        {"no colour gives magenta", "<style><comment underline=\"true\"/></style>", "255,0,255 u", "1,1,1", "2,2,2",
         "3,3,3", false},
        {"block by id", "<block id=\"c\" color=\"7,7,7\"/>", "1,2,3", "7,7,7", "2,2,2", "3,3,3", false},
        {"unknown id falls back to position",
         "<block color=\"5,5,5\"/><block color=\"6,6,6\"/><block id=\"zz\" color=\"4,4,4\"/>", "1,2,3", "5,5,5",
         "6,6,6", "4,4,4", false},
        {"blocks beyond the store's are ignored",
         "<block/><block/><block/><block color=\"9,9,9\"/><block color=\"9,9,9\"/>", "1,2,3", "255,0,255", "255,0,255",
         "255,0,255", false},
    };
    // Letters come in the fixed order b, i, u, so bold and italic on 9,8,7 reads "9,8,7 bi".
    // Without flags there is no trailing space.
    auto describe = [](const SyntaxStyle& s) {
        std::string t = std::to_string(s.red) + "," + std::to_string(s.green) + "," + std::to_string(s.blue);
        std::string flags = std::string(s.bold ? "b" : "") + (s.italic ? "i" : "") + (s.underline ? "u" : "");
        return flags.empty() ? t : t + " " + flags;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row also carries a word list and an unknown extension. The checks on the table
        // count and on the words of block 0 therefore prove for each row that both are ignored.
        dir.write("profile/syntaxHighlights.xml",
                  file(std::string("<file extension=\"lua\">") + c.userBody +
                       "<words>never read</words></file><file extension=\"nothere\"><style><x/></style></file>"));
        // Loaded anew for each row. Merging into the previous store would carry its colours into
        // the next case.
        SyntaxHighlightConfig store;
        EXPECT_TRUE(store.load(dir / "profile/", dir / "program/"));
        ASSERT_EQ(store.fileTypes.size(), 1u);
        const FileTypeSyntax& lua = store.fileTypes[0];
        EXPECT_EQ(describe(lua.styles.at("comment")), c.comment);
        // Index 0 of the store is block "a": "block by id" changes the third; a fallback by
        // position begins at the first.
        std::string b[3] = {describe(lua.blocks[0].style), describe(lua.blocks[1].style),
                            describe(lua.blocks[2].style)};
        if (std::string(c.name) == "block by id") {
            EXPECT_EQ(b[2], "7,7,7");
            EXPECT_EQ(b[0], "1,1,1");
        } else {
            EXPECT_EQ(b[0], c.block0);
            EXPECT_EQ(b[1], c.block1);
            EXPECT_EQ(b[2], c.block2);
        }
        EXPECT_EQ(lua.styles.count("fresh"), 0u);
        // Still the template's two styles, "comment" and "default", whatever the row's file named.
        EXPECT_EQ(lua.styles.size(), 2u);
        EXPECT_EQ(lua.blocks[0].words, "x y");  // words come only from the template
    }
}

// Passing false to loadFile reads a file as a template, which replaces the tables instead of
// merging into them. That is why one store can read three files in turn: after the eight blocks of
// the first, the second leaves just its own two.
TEST(SyntaxHighlightConfig, TemplateReadingRules) {
    TempDir dir;
    // Two more than a file type can hold. The first eight are kept, b0 to b7, and the rest are
    // dropped without making the load fail.
    std::string tenBlocks;
    for (int i = 0; i < 10; ++i)
        tenBlocks += "<block id=\"b" + std::to_string(i) + "\"><words>w" + std::to_string(i) + "</words></block>";
    dir.write("ten.xml", file("<file extension=\"lua\">" + tenBlocks + "</file>"));
    // In a version 1 file the "w" values are joined with single spaces, giving "and or". A block
    // with a "words" element is still read from that element.
    dir.write("v1.xml", file("<file extension=\"lua\"><block id=\"k\"><w v=\"and\"/><w v=\"or\"/></block>"
                             "<block id=\"plain\"><words>keep</words></block></file>",
                             "1"));
    // Semicolons separate words and white space within an entry is dropped. The list splits into
    // "and", "or", "not" and "x y", and the last becomes "xy". The XML comment cuts the text in
    // two, yet the part behind it is still read.
    dir.write("words.xml",
              file("<file extension=\"lua\"><block><words>\n  and;  or ;not\n<!-- c -->;x y</words></block>"
                   "<style><a color=\"1,1,1\"/><a color=\"2,2,2\"/></style></file>"
                   "<file><style><b/></style></file><file extension=\"lua\"/>"));

    SyntaxHighlightConfig store;
    ASSERT_TRUE(store.loadFile(dir / "ten.xml", false));
    ASSERT_EQ(store.fileTypes[0].blocks.size(), 8u);
    EXPECT_EQ(store.fileTypes[0].blocks[7].id, "b7");

    ASSERT_TRUE(store.loadFile(dir / "v1.xml", false));
    ASSERT_EQ(store.fileTypes[0].blocks.size(), 2u);
    EXPECT_EQ(store.fileTypes[0].blocks[0].words, "and or");
    EXPECT_EQ(store.fileTypes[0].blocks[1].words, "keep");

    ASSERT_TRUE(store.loadFile(dir / "words.xml", false));
    ASSERT_EQ(store.fileTypes.size(), 2u);  // the element without "extension" is skipped, a repeat is kept
    EXPECT_EQ(store.fileTypes[0].blocks[0].words, "and or not xy");
    EXPECT_EQ(store.fileTypes[0].styles.at("a"), SyntaxStyle(1, 1, 1, false));  // the first of a repeated name stays
}

TEST(SyntaxHighlightConfig, BrokenFilesAreLoggedAndTheDefaultsKept) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* templateText;  // null: a folder where the file should be
        const char* logged;
    };
    const Case cases[] = {
        {"unreadable", nullptr, "Cannot read"},
        {"not XML", "<syntaxHighlight version=\"2\"><file", "not valid XML"},
        {"empty", "", "not valid XML"},
        {"wrong root", "<styles version=\"2\"><file extension=\"lua\"/></styles>", "no \"syntaxHighlight\" root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, because the first one puts a directory where the next has to
        // write a file of the same name.
        TempDir program;
        if (c.templateText)
            program.write("syntaxHighlights.xml", c.templateText);
        else
            program.mkdir("syntaxHighlights.xml");
        // Made before the load and anew for each row, so a message from an earlier row can't
        // satisfy this one.
        LogCapture log;
        SyntaxHighlightConfig store;
        EXPECT_FALSE(store.load(dir / "none/", program.path()));  // no profile file
        EXPECT_NE(log.lines.find(c.logged), std::string::npos) << log.lines;
        ASSERT_EQ(store.fileTypes.size(), 4u);
        EXPECT_EQ(store.fileTypes[3].key, "vsl");
    }
    // A missing user file says nothing.
    LogCapture log;
    // Neither folder exists here, so a missing template is silent too. Only a file that is present
    // but unusable gets logged.
    SyntaxHighlightConfig store;
    EXPECT_FALSE(store.load(dir / "none/", dir / "none/"));
    EXPECT_EQ(log.lines, "");
}

// Compares the output byte for byte, so a change in order, spacing or the leading comment also
// needs a new golden file. The store is filled by hand, which leaves the expected text independent
// of the built-in tables.
TEST(SyntaxHighlightConfig, SavedFileMatchesTheGoldenFileAndLoadsBack) {
    TempDir dir;
    SyntaxHighlightConfig store;
    store.profileFilePath = dir / "syntaxHighlights.xml";
    FileTypeSyntax lua{"lua", {}, {}};
    // Added out of alphabetical order and with mixed case, so the golden file also fixes the order
    // in which styles are written.
    lua.styles["string"] = SyntaxStyle(128, 128, 128, false);
    lua.styles["comment"] = SyntaxStyle(0, 128, 0, true, true, true);
    lua.styles["Zed"] = SyntaxStyle(1, 2, 3, false);
    // The second block has an empty id, a case the writer has to handle as well.
    lua.blocks = {{"keywords", SyntaxStyle(0, 0, 255, true), "and or"},
                  {"", SyntaxStyle(9, 9, 9, false, true, false), "x"}};
    store.fileTypes = {lua, FileTypeSyntax{"vsl", {}, {{"default", SyntaxStyle()}}}};
    ASSERT_TRUE(store.save());
    std::string golden = readAll(std::string(DRAVIK_TEST_DATA_DIR) + "/savedSyntaxHighlights.xml");
    EXPECT_EQ(dir.read("syntaxHighlights.xml"), golden);

    // libxml2 sees the documentation comment first, the version and no word lists.
    std::string saved = dir.read("syntaxHighlights.xml");
    // Parsing with the library itself shows that the text is well formed, apart from the
    // comparison above. XML_PARSE_NONET keeps the parser off the network.
    xmlDocPtr doc = xmlReadMemory(saved.data(), int(saved.size()), "saved.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr first = doc->children;
    ASSERT_EQ(first->type, XML_COMMENT_NODE);
    // libxml2 hands out a copy that the caller must release with xmlFree, hence the comparison
    // into a std::string first. The same goes for the version attribute below.
    xmlChar* comment = xmlNodeGetContent(first);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(comment)), SyntaxHighlightConfig::saveComment());
    xmlFree(comment);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlChar* version = xmlGetProp(root, BAD_CAST "version");
    EXPECT_STREQ(reinterpret_cast<char*>(version), "2");
    xmlFree(version);
    EXPECT_EQ(saved.find("<words", saved.find("-->")), std::string::npos);  // the comment shows one
    xmlFreeDoc(doc);

    // Loading the saved file over the same tables changes nothing.
    SyntaxHighlightConfig again;
    // A merge recolours only entries that exist, so the tables are copied first and every style is
    // then set to white. Colours that match again can only have come from the file.
    again.fileTypes = store.fileTypes;
    for (auto& t : again.fileTypes)
        for (auto& s : t.styles) s.second = SyntaxStyle(255, 255, 255, false);
    ASSERT_TRUE(again.loadFile(store.profileFilePath, true));
    EXPECT_EQ(again.fileTypes[0].styles, store.fileTypes[0].styles);
}

TEST(SyntaxHighlightConfig, FailedSaveIsLoggedAndLeavesTheOldFile) {
    TempDir dir;
    dir.write("syntaxHighlights.xml", "old");
    chmod((dir / "syntaxHighlights.xml").c_str(), 0444);  // refused even for root
    SyntaxHighlightConfig store;
    // Gives the store something to write, so that the path is what makes the save fail: first a
    // read-only file, then a folder that doesn't exist.
    store.setBuiltinDefaults();
    for (std::string path : {dir / "syntaxHighlights.xml", dir / "missing/syntaxHighlights.xml"}) {
        store.profileFilePath = path;
        LogCapture log;
        EXPECT_FALSE(store.save());
        EXPECT_NE(log.lines.find("Cannot save the syntax styles"), std::string::npos);
    }
    EXPECT_EQ(dir.read("syntaxHighlights.xml"), "old");

    // The program folder's template (the profile folder fell back to it) is never overwritten.
    dir.write("program/syntaxHighlights.xml", file("<file extension=\"lua\"><block><words>a</words></block></file>"));
    std::string before = dir.read("program/syntaxHighlights.xml");
    SyntaxHighlightConfig fallback;
    // The same folder twice stands for that fallback. The file counts as the user file, so load()
    // returns true, and save() still has to refuse.
    EXPECT_TRUE(fallback.load(dir / "program/", dir / "program/"));
    LogCapture log;
    EXPECT_FALSE(fallback.save());
    EXPECT_EQ(dir.read("program/syntaxHighlights.xml"), before);
}

TEST(SyntaxHighlightConfig, ShippedTemplateAndScriptBindingWords) {
    SyntaxHighlightConfig store;
    // The profile path doesn't exist, hence false. The template comes from the source tree, so
    // editing the shipped file can break this test.
    EXPECT_FALSE(store.load("/nonexistent/", std::string(DRAVIK_SOURCE_DIR) + "/src/app/dravik/data/"));
    const FileTypeSyntax* lua = store.find("lua");
    ASSERT_NE(lua, nullptr);
    ASSERT_LE(lua->blocks.size(), 8u);
    EXPECT_EQ(words(lua->blocks[0].words).front(), "and");
    EXPECT_NE(store.find("vsl"), nullptr);
    EXPECT_EQ(store.find("vsl")->styles.count("brace3"), 1u);
    EXPECT_EQ(store.find("scena")->styles, store.find("xml")->styles);

    FakeSymbols symbols;
    symbols.names = {"a", "b", "c"};
    // Changes the words in place. The pointer in lua, taken before the call, is still used
    // afterwards, so the update must not rebuild the file type list.
    store.updateScriptBindingWords(symbols);
    const KeywordBlock* binding = nullptr;
    for (const KeywordBlock& block : lua->blocks)
        if (block.id == "scriptBinding") binding = &block;
    ASSERT_NE(binding, nullptr);
    // Each name is followed by one space, the last included.
    EXPECT_EQ(binding->words, "a b c ");

    // The built-in tables have no such block: nothing changes.
    SyntaxHighlightConfig builtIn;
    builtIn.setBuiltinDefaults();
    // A copy, not a reference, since the same string is read again after the update.
    std::string before = builtIn.find("lua")->blocks[3].words;
    builtIn.updateScriptBindingWords(symbols);
    EXPECT_EQ(builtIn.find("lua")->blocks[3].words, before);
}
