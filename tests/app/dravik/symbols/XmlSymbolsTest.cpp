// XML document, schema and CustomShader symbols: the fixture project's trees against dumps
// written down by hand, positions against the text, and what outside paths may not add.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "support/TempDir.h"

using X = XmlSymbol;

namespace {

// Both folder constants end in a slash, so the tests append file names directly. The folder name
// "gamedata" matters: a completion source that starts with it is rooted where that name occurs in
// the search folder.
const std::string projectDir = DRAVIK_TEST_DATA_DIR "/xmlproject/";
const std::string gameDir = projectDir + "gamedata/";

// Binary mode keeps every byte, carriage returns included, so offsets into the result match the
// symbols' positions. A file that cannot be opened gives an empty string, which then shows up as a
// failed comparison or count in the caller.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a node and its subtree in document order, two spaces per level. Fields that are zero or
// empty are left out, so the first of several siblings shows no idx, and a missing field in an
// expected dump means zero or empty.
void dumpXml(const XmlSymbol& node, int depth, std::string& out) {
    out.append(size_t(depth) * 2, ' ');
    out += node.name.empty() ? "<>" : node.name;
    out += " kind=" + std::to_string(node.kind);
    // Position and length are written as a pair when either is set, so a node that starts at 0 but
    // has a length still shows pos=0.
    if (node.position || node.length)
        out += " pos=" + std::to_string(node.position) + " len=" + std::to_string(node.length);
    if (node.index) out += " idx=" + std::to_string(node.index);
    if (node.filterFlags) out += " filter=" + std::to_string(node.filterFlags);
    if (!node.documentation.empty()) out += " doc=\"" + node.documentation + "\"";
    if (!node.defaultValue.empty()) out += " default=\"" + node.defaultValue + "\"";
    if (!node.defaultText.empty()) out += " text=\"" + node.defaultText + "\"";
    // Just the type's name is written. Descending into the type would repeat its children under
    // each element that uses it, and would not end for a type that contains an element of its own
    // type.
    if (node.typeDefinition) out += " type=" + node.typeDefinition->lowerName;
    out += '\n';
    for (const XmlSymbol* child : node.children) dumpXml(*child, depth + 1, out);
}

void dumpShader(const ShaderSymbol& node, int depth, std::string& out) {
    out.append(size_t(depth) * 2, ' ');
    out += node.name + " : " + node.typeText + " kind=" + std::to_string(node.kind);
    if (!node.description.empty()) out += " desc=\"" + node.description + "\"";
    if (!node.returnDescription.empty()) out += " returns=\"" + node.returnDescription + "\"";
    out += '\n';
    for (const ShaderSymbol* child : node.children) dumpShader(*child, depth + 1, out);
}

// The expected dump, with the actual one written beside the build for a look when they differ.
void expectDump(const std::string& actual, const std::string& expectedName) {
    // A missing expected file reads as empty text, so it is reported as a difference for any dump
    // that is not empty.
    const std::string expected = readText(projectDir + "expected/" + expectedName);
    if (actual != expected) {
        const std::string actualPath = std::string(DRAVIK_BINARY_DIR) + "/tests/" + expectedName + ".actual";
        std::ofstream(actualPath, std::ios::binary) << actual;
        // The failure is not fatal, so the checks that follow the dump comparison in a test still
        // run.
        ADD_FAILURE() << expectedName << " differs; the actual dump is in " << actualPath;
    }
}

// Visits a node before its children and starts with the node passed in. Callers that check names
// or positions must therefore expect the root, which has no name in the text.
void forEach(const XmlSymbol& node, const std::function<void(const XmlSymbol&)>& visit) {
    visit(node);
    for (const XmlSymbol* child : node.children) forEach(*child, visit);
}

std::string tree(const XmlSymbol& root) {
    std::string out;
    dumpXml(root, 0, out);
    return out;
}

// The shader root itself is left out: its children are written at depth 0, so these dumps have no
// "<>" line as the XML ones do.
std::string shaderTree(const ShaderSymbol& root) {
    std::string out;
    for (const ShaderSymbol* child : root.children) dumpShader(*child, 0, out);
    return out;
}

// A filter is itself an XmlSymbol tree under a root with an empty name and kind 0. Each
// addFilterPath call adds to that same root, so the three paths apply together.
std::unique_ptr<XmlSymbol> fixtureFilter() {
    auto filter = std::make_unique<XmlSymbol>(std::string_view(), 0);
    XmlSymbol::addFilterPath(*filter, "Level:name", false);
    XmlSymbol::addFilterPath(*filter, "Level.Items.*:kind", true);
    XmlSymbol::addFilterPath(*filter, "Level.Light:name", false);
    return filter;
}

// Holds the outputs of one readXmlDocument call. customShader starts as true, so finding it false
// after an ordinary document shows that the reader cleared it. The tests take a fresh object for
// each text, so that nothing of an earlier read can appear in a later tree.
struct DocumentRead {
    // The root is given up through release() instead of delete. A unique_ptr whose deleter is a
    // function pointer has no usable default constructor, so the deleter must be passed here.
    std::unique_ptr<XmlSymbol, void (*)(XmlSymbol*)> root{new XmlSymbol("", X::XML_ROOT),
                                                          [](XmlSymbol* s) { s->release(); }};
    ShaderSymbol shaderRoot;
    std::string schema;
    bool customShader = true;
    bool parsed = false;
};

// Calls the static reader directly, without a database, its lock or its worker. The text comes
// from the caller and nothing has to exist at the path, but the path still matters: a relative
// schema location is resolved against its folder.
void readDocument(DocumentRead& read, const std::string& path, const std::string& text, const XmlSymbol& filter) {
    read.parsed = SymbolDatabase::readXmlDocument(path, text, filter, *read.root, read.schema, read.customShader,
                                                  read.shaderRoot);
}

// Fits a document with any root element, so tests that are not about filtering use it. A filter
// that names "Level" would give an empty tree for their made-up documents.
std::unique_ptr<XmlSymbol> starFilter() {
    auto filter = std::make_unique<XmlSymbol>(std::string_view(), 0);
    XmlSymbol::addFilterPath(*filter, "*.*", false);
    return filter;
}

}  // namespace

TEST(XmlDocumentSymbols, FixtureDocumentTree) {
    const std::string path = gameDir + "maps/level.xml";
    const std::string text = readText(path);
    DocumentRead read;
    // The filter is a temporary that is destroyed at the end of this statement. The checks below
    // read the tree afterwards, so the tree must not depend on pointers into the filter.
    readDocument(read, path, text, *fixtureFilter());
    ASSERT_TRUE(read.parsed);
    EXPECT_FALSE(read.customShader);
    EXPECT_EQ(read.schema, gameDir + "schemas/level.xsd");
    expectDump(tree(*read.root), "level.xml.txt");
    // Every element's position is its name in the text.
    forEach(*read.root, [&](const XmlSymbol& node) {
        // The root stands for the document and not for a tag, so there is no name in the text to
        // compare it with.
        if (node.kind != X::XML_ELEMENT) return;
        EXPECT_EQ(text.substr(size_t(node.position), node.name.size()), node.name);
        // Comparing the name alone would also accept an occurrence in a closing tag, an attribute
        // value or plain text. The '<' in front pins the position to a start tag.
        EXPECT_EQ(text[size_t(node.position) - 1], '<');
    });
}

TEST(XmlDocumentSymbols, PositionsLengthsAndIndices) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // Offsets count from 0 and position plus length is the end. In the first text b is at 4 and
    // ends at 6, its '>'. c is at 8 and ends at 15: its "</" is at 14, plus one letter. a is at 1
    // and ends at 21, just after the closing name at 20. In the attribute case a search for b must
    // pass over the one at 12, inside the quotes, and stop at 17.
    const Case cases[] = {
        // Self-closing: ends at the '/' (the length reaches the '>'); with a closing tag: at "</"
        // plus the name's length; with children: after the name that closes it.
        {"<a><b/><c>text</c></a>",
         "<> kind=1\n  a kind=4 pos=1 len=20 filter=2\n    b kind=4 pos=4 len=2 filter=2\n"
         "    c kind=4 pos=8 len=7 filter=2\n"},
        // A child whose name sits inside its parent's name on the same line.
        {"<Items><Item/></Items>",
         "<> kind=1\n  Items kind=4 pos=1 len=20 filter=2\n    Item kind=4 pos=8 len=5 filter=2\n"},
        // Siblings of one name on one line: each at its own name.
        {"<r><x/><x>t</x><x/></r>",
         "<> kind=1\n  r kind=4 pos=1 len=21 filter=2\n    x kind=4 pos=4 len=2 filter=2\n"
         "    x kind=4 pos=8 len=4 idx=1 filter=2\n    x kind=4 pos=16 len=2 idx=2 filter=2\n"},
        // The name inside an attribute value is not the element.
        {"<r><a kind=\"b\"/><b/></r>",
         "<> kind=1\n  r kind=4 pos=1 len=22 filter=2\n    a kind=4 pos=4 len=11 filter=2\n    b kind=4 pos=17 len=2 filter=2\n"},
        // Indices 0, 1, 2, then 0 for another name.
        {"<r>\n<x/>\n<x/>\n<x/>\n<y/>\n</r>",
         "<> kind=1\n  r kind=4 pos=1 len=26 filter=2\n    x kind=4 pos=5 len=2 filter=2\n"
         "    x kind=4 pos=10 len=2 idx=1 filter=2\n    x kind=4 pos=15 len=2 idx=2 filter=2\n"
         "    y kind=4 pos=20 len=2 filter=2\n"},
        // A line feed followed by a carriage return starts the line after both.
        {"<r>\n\r<x/>\n\r<x/></r>",
         "<> kind=1\n  r kind=4 pos=1 len=17 filter=2\n    x kind=4 pos=6 len=2 filter=2\n"
         "    x kind=4 pos=12 len=2 idx=1 filter=2\n"},
        // "*.*" lists the root and its children; deeper nodes are read but not listed.
        {"<a><b><c/></b></a>",
         "<> kind=1\n  a kind=4 pos=1 len=16 filter=2\n    b kind=4 pos=4 len=9 filter=2\n"
         "      c kind=4 pos=7 len=2\n"},
    };
    auto filter = starFilter();
    for (const Case& c : cases) {
        DocumentRead read;
        readDocument(read, "/p/doc.xml", c.text, *filter);
        // Stops at the first text that cannot be read, since comparing its tree would only repeat
        // the same failure.
        ASSERT_TRUE(read.parsed) << c.text;
        EXPECT_EQ(tree(*read.root), c.expected) << c.text;
    }
}

TEST(XmlDocumentSymbols, SchemaLocationsFilterAndParseErrors) {
    auto filter = starFilter();
    struct Case {
        const char* path;
        const char* text;
        const char* schema;
    };
    // A relative location is joined to the document's folder and its ".." is resolved: "/p/maps/"
    // with "../schemas/x.xsd" gives "/p/schemas/x.xsd". A location with a scheme is kept as
    // written. The prefix must be xsi; with xs no schema is found, and the result is empty.
    const Case cases[] = {
        {"/p/maps/a.xml", "<r xsi:noNamespaceSchemaLocation='../schemas/x.xsd'/>", "/p/schemas/x.xsd"},
        {"/p/maps/a.xml", "<r xsi:noNamespaceSchemaLocation='https://example.invalid/x.xsd'/>",
         "https://example.invalid/x.xsd"},
        {"/p/maps/a.xml", "<r xs:noNamespaceSchemaLocation='x.xsd'/>", ""},
        {"/p/maps/a.xml", "<r xsi:noNamespaceSchemaLocation='x.xsd'/>", "/p/maps/x.xsd"},
    };
    for (const Case& c : cases) {
        DocumentRead read;
        readDocument(read, c.path, c.text, *filter);
        // None of these texts declares its namespace prefix, and reading succeeds all the same:
        // the prefix is compared as plain text.
        EXPECT_TRUE(read.parsed);
        EXPECT_EQ(read.schema, c.schema) << c.text;
    }
    // The mismatch appears only after r and x were opened. A failed read must still leave the root
    // without children instead of handing over half a tree.
    DocumentRead broken;
    readDocument(broken, "/p/a.xml", "<r><x></r>", *filter);
    EXPECT_FALSE(broken.parsed);
    EXPECT_TRUE(broken.root->children.empty());

    // A root element the filter does not list gives the root alone.
    auto named = std::make_unique<XmlSymbol>(std::string_view(), 0);
    // An unlisted root element also gives an empty tree, but the read counts as successful.
    // Callers can tell the two cases apart only by the return value.
    XmlSymbol::addFilterPath(*named, "Level", false);
    DocumentRead unlisted;
    readDocument(unlisted, "/p/a.xml", "<Other><x/></Other>", *named);
    EXPECT_TRUE(unlisted.parsed);
    EXPECT_TRUE(unlisted.root->children.empty());
}

TEST(XmlSchemaSymbols, FixtureSchemaTree) {
    const std::string location = gameDir + "schemas/level.xsd";
    SymbolDatabase db;
    // The schema is stored by the time this call returns, so the test need not wait for the
    // worker. The lock below is for looking at the stored tree.
    db.loadSchema(location, readText(location));
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    // Schemas are stored under their location plus "_schema", which keeps the entry apart from a
    // document read under the same path.
    auto it = db.xmlFilesByPath.find(location + "_schema");
    ASSERT_NE(it, db.xmlFilesByPath.end());
    const std::string dump = tree(*it->second->root);
    expectDump(dump, "level.xsd.txt");
    // Value files outside the search folders add nothing.
    EXPECT_EQ(dump.find("SECRET_MARKER"), std::string::npos);
    // The element typed by a named complex type finds the type's children through it.
    const XmlSymbol* level = it->second->root->findChild("Level");
    ASSERT_NE(level, nullptr);
    const XmlSymbol* light = level->findChild("Light");
    ASSERT_NE(light, nullptr);
    EXPECT_NE(light->findChild("Color"), nullptr);
    EXPECT_EQ(light->findChild("name"), nullptr);  // only one level of type definitions
}

TEST(XmlSchemaSymbols, CompletionSourcesStayInsideTheirFolders) {
    const std::vector<std::string> folders{gameDir + "schemas/"};
    struct Case {
        const char* source;
        bool found;
    };
    // An empty result means refused or not found. "../schemas/colors.xml" would lead back to the
    // very file the first case finds, yet it is refused: a source that climbs out with ".." is not
    // accepted even when it ends inside the folder. Absolute paths are refused as well.
    const Case cases[] = {
        {"colors.xml", true},
        {"gamedata/values/weapons.xml", true},  // rooted where "gamedata" occurs in the folder
        {"../../secret.xml", false},
        {"gamedata/../../secret.xml", false},
        {"schemas/../../secret.xml", false},
        {"../schemas/colors.xml", false},
        {"/etc/hostname", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!SymbolDatabase::resolveCompletionSource(c.source, folders).empty(), c.found) << c.source;
    // "gamedata" occurs in the search folder, so the source is appended to what stands before it.
    // The file found lies in values/, beside the schemas folder and not below it.
    EXPECT_EQ(SymbolDatabase::resolveCompletionSource("gamedata/values/weapons.xml", folders),
              gameDir + "values/weapons.xml");
}

TEST(XmlSchemaSymbols, SchemaEdgeCases) {
    struct Case {
        const char* schema;
        std::string expected;
    };
    // The kinds can be read off the dumps: an optional attribute is 8 and a required one 24, which
    // is 8 + 16. Elements and types come out in reverse order, while the enumeration values v and
    // w keep theirs. In the last case the element stands before the type it names, so the link can
    // be made only once the types after it are known.
    const Case cases[] = {
        // Siblings in reverse order; a reference gives an empty name.
        {"<xs:schema xmlns:xs='x'><xs:element name='a'/><xs:element name='b'/><xs:element ref='c'/></xs:schema>",
         "<> kind=1\n  <> kind=4\n  b kind=4\n  a kind=4\n"},
        // use="required" exactly.
        {"<xs:schema xmlns:xs='x'><xs:attribute name='r' use='required'/><xs:attribute name='o' use='Required'/>"
         "</xs:schema>",
         "<> kind=1\n  o kind=8\n  r kind=24\n"},
        // Restriction first (no annotation): its values all the same; only the annotation's first
        // child counts.
        {"<xs:schema xmlns:xs='x'><xs:simpleType name='t'><xs:restriction><xs:enumeration value='v'/>"
         "</xs:restriction></xs:simpleType></xs:schema>",
         "<> kind=1\n  t kind=2\n    v kind=32\n"},
        {"<xs:schema xmlns:xs='x'><xs:simpleType name='t'><xs:annotation><xs:documentation>d</xs:documentation>"
         "<xs:appinfo><defaultStr>z</defaultStr></xs:appinfo></xs:annotation><xs:restriction>"
         "<xs:enumeration value='v'/><xs:enumeration value='w'/></xs:restriction></xs:simpleType></xs:schema>",
         "<> kind=1\n  t kind=2 doc=\"d\"\n    v kind=32\n    w kind=32\n"},
        // The first named type keeps the name.
        {"<xs:schema xmlns:xs='x'><xs:element name='e' type='t'/><xs:complexType name='t'><xs:attribute name='one'/>"
         "</xs:complexType><xs:complexType name='t'><xs:attribute name='two'/></xs:complexType></xs:schema>",
         "<> kind=1\n  t kind=2\n    two kind=8\n  t kind=2\n    one kind=8\n  e kind=4 type=t\n"},
    };
    for (const Case& c : cases) {
        XmlSymbol root("", X::XML_ROOT);
        EXPECT_TRUE(SymbolDatabase::readSchema(c.schema, {}, root));
        EXPECT_EQ(tree(root), c.expected) << c.schema;
    }
    XmlSymbol root("", X::XML_ROOT);
    // A schema that does not parse is reported by the return value and adds nothing to the root.
    EXPECT_FALSE(SymbolDatabase::readSchema("<xs:schema>", {}, root));
    EXPECT_TRUE(root.children.empty());
}

TEST(ShaderCodeSymbols, FixtureCustomShader) {
    const std::string path = gameDir + "maps/effects/glow.xml";
    const std::string text = readText(path);
    DocumentRead read;
    readDocument(read, path, text, *starFilter());
    ASSERT_TRUE(read.parsed);
    EXPECT_TRUE(read.customShader);
    const std::string dump = shaderTree(read.shaderRoot);
    expectDump(dump, "glow.xml.txt");
    // Neither "/dev/zero" nor a missing include added anything, and the '$' include inside the
    // included file was not found from there.
    size_t mixes = 0;
    // Counts the matches instead of looking for one, because a file reached by two include routes
    // would add the same function twice.
    for (const ShaderSymbol* child : read.shaderRoot.children) mixes += child->name == "mixColors";
    EXPECT_EQ(mixes, 1u);

    ShaderSymbolFile record;
    SymbolDatabase::parseCodeInjections(record, text);
    // The loop below would pass on an empty list, so the number of blocks is fixed first.
    ASSERT_EQ(record.blocks.size(), 6u);
    for (const CodeInjectionBlock& block : record.blocks) {
        // A block covers the code alone: its position is the first character after the nine of
        // "<![CDATA[", and position plus length is where "]]>" begins.
        EXPECT_EQ(text.substr(size_t(block.position) - 9, 9), "<![CDATA[");
        EXPECT_EQ(text.substr(size_t(block.position + block.length), 3), "]]>");
    }
    // Parsing into the same record replaces its six blocks instead of adding to them. The second
    // section here is never closed and gives no block. The first one's code is the single letter
    // after the nine characters of the opening mark, hence position 9 and length 1.
    SymbolDatabase::parseCodeInjections(record, "<![CDATA[a]]> <![CDATA[b");
    ASSERT_EQ(record.blocks.size(), 1u);
    EXPECT_EQ(record.blocks[0].position, 9);
    EXPECT_EQ(record.blocks[0].length, 1);
}

// The predefined variables are added for the CustomShader element itself, even with no code in it.
// UpdateStoresTreesAndRereadingDropsTheCurrentBlock relies on the same 15.
TEST(ShaderCodeSymbols, EmptyCustomShaderGetsThePredefinedVariables) {
    DocumentRead read;
    readDocument(read, "/p/a.xml", "<CustomShader/>", *starFilter());
    ASSERT_EQ(read.shaderRoot.children.size(), 15u);
    EXPECT_EQ(read.shaderRoot.children[12]->name, "In");
    EXPECT_EQ(read.shaderRoot.children[12]->typeText, "FS_INPUT");
    EXPECT_EQ(read.shaderRoot.children[14]->name, "material");
}

TEST(ShaderCodeSymbols, IncludesReadOnlyBoundedRegularFilesAndCyclesEnd) {
    TempDir dir;
    // The two files include each other, each ahead of its own function. The function of the
    // included file therefore comes first in the result.
    dir.write("a.inc", "#include \"" + dir.path() + "b.inc\"\nfloat fromA(float x) { return x; }\n");
    dir.write("b.inc", "#include \"" + dir.path() + "a.inc\"\nfloat fromB(float x) { return x; }\n");
    // Opening a pipe for reading blocks until something writes to it, so a reader that did not
    // check the file type would hang here instead of failing.
    ASSERT_EQ(mkfifo((dir.path() + "pipe.inc").c_str(), 0600), 0);
    {
        std::ofstream big(dir.path() + "big.inc", std::ios::binary);
        big << "float big(float x) { return x; }\n";
    }
    // Extends the file with zero bytes to one byte more than the limit. The function at its start
    // is valid code, so a reader that took just the first part of a large file would give itself
    // away with the name "big".
    ASSERT_EQ(truncate((dir.path() + "big.inc").c_str(), SymbolDatabase::maxIncludeSize + 1), 0);
    // The link must count as a.inc itself. If it were told apart by its name, the chain link.inc,
    // b.inc would let a.inc be read once more and a third "fromA" would appear.
    ASSERT_EQ(symlink((dir.path() + "a.inc").c_str(), (dir.path() + "link.inc").c_str()), 0);

    ShaderSymbol root;
    SymbolDatabase::readLibraryCode(dir.path(),
                                    "#include \"" + dir.path() + "a.inc\"\n#include \"" + dir.path() +
                                        "pipe.inc\"\n#include \"/dev/zero\"\n#include \"" + dir.path() +
                                        "big.inc\"\n#include \"" + dir.path() + "link.inc\"\n",
                                    root);
    std::vector<std::string> names;
    // The order is part of the check, so the names go into a vector and not a set.
    for (const ShaderSymbol* child : root.children) names.push_back(child->name);
    // a.inc once (b.inc's include of it ends the cycle), b.inc once; then link.inc reads a.inc
    // again at the top of a new chain.
    EXPECT_EQ(names, (std::vector<std::string>{"fromB", "fromA", "fromB", "fromA"}));
}

TEST(ShaderCodeSymbols, DollarIncludesAreSearchedUpwardFromTheDocumentOnly) {
    TempDir dir;
    dir.write("lib/x.inc", "float found(float a) { return a; }\n");
    dir.write("maps/deep/doc.xml", "");
    std::string path = "$lib/x.inc";
    // The search starts in maps/deep/ and goes up through maps/ to the folder that contains lib/.
    // On success the path argument is overwritten with the file found, which is why it is set
    // again before the next call.
    EXPECT_TRUE(SymbolDatabase::resolveIncludePath(dir.path() + "maps/deep/", path));
    EXPECT_EQ(path, dir.path() + "lib/x.inc");
    path = "$lib/x.inc";
    // Without a starting folder there is nothing to search upward from, so the same include is not
    // found.
    EXPECT_FALSE(SymbolDatabase::resolveIncludePath("", path));
    path = "";
    EXPECT_FALSE(SymbolDatabase::resolveIncludePath(dir.path(), path));
}

TEST(XmlDocumentSymbols, UpdateStoresTreesAndRereadingDropsTheCurrentBlock) {
    const std::string path = gameDir + "maps/effects/glow.xml";
    const std::string text = readText(path);
    SymbolDatabase db;
    db.updateXmlFile(path, text);
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        XmlSymbolFile* record = db.getXmlFile(path);
        ASSERT_NE(record->shaderFile, nullptr);
        // The 15 predefined variables plus the 3 symbols the fixture's own code brings in.
        EXPECT_EQ(record->shaderFile->root.children.size(), 15u + 3u);
        ASSERT_FALSE(record->shaderFile->blocks.empty());
        // The caret stands in a code injection of this document.
        db.currentShaderFile = record->shaderFile;
        // This pointer leads into the record's block list, which the next update replaces. The
        // update must clear it, or it would point at a block that is gone, and must leave the
        // injection mode that depends on it.
        db.currentBlock = &record->shaderFile->blocks[0];
        db.documentMode = SymbolDatabase::MODE_XML_CODE_INJECTION;
    }
    db.updateXmlFile(path, text);
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    // The record is looked up again instead of keeping the pointer from before the update.
    XmlSymbolFile* record = db.getXmlFile(path);
    // Read twice: every predefined variable once.
    EXPECT_EQ(record->shaderFile->root.children.size(), 15u + 3u);
    EXPECT_EQ(db.currentBlock, nullptr);
    EXPECT_EQ(db.documentMode, SymbolDatabase::MODE_XML);
}

TEST(XmlDocumentSymbols, UpdateOfTheCurrentDocumentQueuesOneOutlineRequest) {
    SymbolDatabase db;
    const std::string level = gameDir + "maps/level.xml";
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        db.currentXmlFile = db.getXmlFile(level);
        db.currentDocumentPath = level;
        db.documentMode = SymbolDatabase::MODE_XML;
    }
    // Requests are counted by the next id and not by the queue's length, because the worker may
    // already have taken and finished one by the time the test looks.
    const int32_t before = db.nextRequestId.load();
    // This file is not the current document, so storing it must not ask for a new outline.
    db.updateXmlFile(gameDir + "schemas/colors.xml", readText(gameDir + "schemas/colors.xml"));
    EXPECT_EQ(db.nextRequestId.load(), before);
    db.updateXmlFile(level, readText(level));
    EXPECT_EQ(db.nextRequestId.load(), before + 1);
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        // Nothing here waits for the worker or loads the schema explicitly, so the schema record
        // must be current by the time updateXmlFile returns.
        ASSERT_NE(db.currentSchemaFile, nullptr);
        EXPECT_EQ(db.currentSchemaFile->path, gameDir + "schemas/level.xsd_schema");
        EXPECT_EQ(db.getXmlFile(level)->schemaKey, gameDir + "schemas/level.xsd_schema");
    }
    // A document that no longer parses: empty tree and no schema key.
    db.updateXmlFile(level, "<Level><broken></Level>");
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    EXPECT_TRUE(db.getXmlFile(level)->schemaKey.empty());
    EXPECT_TRUE(db.getXmlFile(level)->root->children.empty());
}

TEST(XmlDocumentSymbols, PositionsStayInsideTheText) {
    // Found by the fuzzer: an element whose name does not occur after its parent's got a
    // position past the end of the text.
    const std::string text = readText(projectDir + "fuzzed-positions.xml");
    DocumentRead read;
    readDocument(read, "/p/doc.xml", text, *starFilter());
    ASSERT_TRUE(read.parsed);
    forEach(*read.root, [&](const XmlSymbol& node) {
        EXPECT_GE(node.position, 0);
        // A position equal to the text's size is still allowed: it is the end of the text, and
        // taking a substring from there is valid.
        EXPECT_LE(size_t(node.position), text.size()) << node.name;
    });
}

// A code injection's block is linked to the exported insert point its element's "position"
// names, so that completion inside it offers that insert point's members; a section that is not
// the content of a "CodeInjection" element, or a name that is no insert point, links nothing.
TEST(ShaderCodeSymbols, BlocksAreLinkedToTheExportedInsertPointTheirPositionNames) {
    TempDir dir;
    dir.write("shaderExports.xml",
              "<shaderExport>\n"
              "  <function name=\"FS_MATERIAL\" type=\"insertPoint\" desc=\"Material values\">\n"
              "    <member name=\"albedo\" type=\"float3\" isOutput=\"true\"/>\n"
              "    <member name=\"roughness\" type=\"float\"/>\n"
              "  </function>\n"
              "  <function name=\"FS_INPUT\" type=\"insertPoint\"/>\n"
              "  <function name=\"LIB_FUNCTION\" type=\"float4\"/>\n"
              "</shaderExport>\n");
    const std::string text =
        "<CustomShader>\n"
        "  <LodLevel>\n"
        "    <CodeInjections>\n"
        "      <CodeInjection position=\"FS_MATERIAL\"><![CDATA[float gloss;]]></CodeInjection>\n"
        "      <CodeInjection note=\"a > b\" position='FS_INPUT'>\n"
        "        <![CDATA[float4 tint;]]></CodeInjection>\n"
        "      <CodeInjection position=\"LIB_FUNCTION\"><![CDATA[float f(float a) { return a; }]]></CodeInjection>\n"
        "      <CodeInjection position=\"NOWHERE\"><![CDATA[float x;]]></CodeInjection>\n"
        "      <CodeInjection position=\"FS_MATERIAL\"><Wrapped><![CDATA[float y;]]></Wrapped></CodeInjection>\n"
        "      <CodeInjection position=\"FS_MATERIAL\">text<![CDATA[float w;]]></CodeInjection>\n"
        "    </CodeInjections>\n"
        "  </LodLevel>\n"
        "  <CodeInjections><![CDATA[float z;]]></CodeInjections>\n"
        "  <Notes position=\"FS_MATERIAL\"><![CDATA[notes]]></Notes>\n"
        "</CustomShader>\n";
    const std::string path = dir.path() + "tint.xml";
    SymbolDatabase db;
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        // The exports are loaded before the document is read, so that the names in its "position"
        // attributes can be looked up while its blocks are stored.
        ASSERT_TRUE(SymbolDatabase::loadShaderExports(dir.path() + "shaderExports.xml", db.shaderExports));
    }
    db.updateXmlFile(path, text);
    // The children follow the order of the export file. These pointers are valid until
    // loadBuiltins replaces the exports; after that the test compares with null only.
    const ShaderSymbol* material = db.shaderExports.children[0];
    const ShaderSymbol* input = db.shaderExports.children[1];
    // One entry for each CDATA section in text order. After the two links come a function whose
    // type is not insertPoint, an unknown name, a section inside another element, one with text
    // before it, one directly in CodeInjections and one in a Notes element.
    const std::vector<const ShaderSymbol*> expected{material, input,   nullptr, nullptr,
                                                    nullptr,  nullptr, nullptr, nullptr};
    std::vector<int32_t> starts;
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        const ShaderSymbolFile* shader = db.getXmlFile(path)->shaderFile;
        ASSERT_NE(shader, nullptr);
        // The loop indexes both lists, so a different number of blocks has to end the test here.
        ASSERT_EQ(shader->blocks.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(shader->blocks[i].insertPoint, expected[i]) << i;
            starts.push_back(shader->blocks[i].position);
        }
    }

    // Completion inside the first block offers the insert point's members; inside the one whose
    // position names nothing, it does not.
    auto completion = [&](int32_t caret) {
        // The caret must be set first: it decides which block is current, and with it what the
        // completion offers. Both calls run on the test's own thread, so the items are complete
        // when computeCompletion returns. The empty path has no prefix that would hide names.
        db.setCurrentDocument(path, caret);
        std::vector<CompletionItem> items;
        db.computeCompletion(SymbolPath("", caret), items);
        std::vector<std::string> names;
        for (const CompletionItem& item : items) names.push_back(item.text);
        return names;
    };
    // Two characters past the block's start is inside the word "float", well within the code.
    const auto inMaterial = completion(starts[0] + 2);
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        EXPECT_EQ(db.documentMode, SymbolDatabase::MODE_XML_CODE_INJECTION);
    }
    EXPECT_NE(std::find(inMaterial.begin(), inMaterial.end(), "albedo"), inMaterial.end());
    EXPECT_NE(std::find(inMaterial.begin(), inMaterial.end(), "roughness"), inMaterial.end());
    const auto inNowhere = completion(starts[3] + 2);
    EXPECT_EQ(std::find(inNowhere.begin(), inNowhere.end(), "albedo"), inNowhere.end());
    // A block without a link still offers the exported names themselves. What is absent is the
    // members of one particular insert point.
    EXPECT_NE(std::find(inNowhere.begin(), inNowhere.end(), "FS_MATERIAL"), inNowhere.end());

    // New exports replace the old ones: no block keeps a link into them.
    db.loadBuiltins(dir.path() + "program/", dir.path() + "profile/");
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    for (const CodeInjectionBlock& block : db.getXmlFile(path)->shaderFile->blocks)
        EXPECT_EQ(block.insertPoint, nullptr);
}

TEST(ShaderCodeSymbols, TheInjectionPositionIsReadFromTheStartTagBeforeTheSection) {
    struct Case {
        const char* text;
        const char* position;
    };
    // The tag is found by going back from the section over white space, and a '>' or a quote of
    // the other kind inside an attribute value must not end it or open a string. Anything else
    // between tag and section, a self-closing tag, another element name, or a value that is
    // missing or not closed gives an empty position.
    const Case cases[] = {
        {"<CodeInjection position=\"FS_INPUT\"><![CDATA[", "FS_INPUT"},
        {"<CodeInjection\n  position = 'VS_OUTPUT'\n>\n\t <![CDATA[", "VS_OUTPUT"},
        {"<CodeInjection a=\"x>y\" position=\"P\" b='\"'><![CDATA[", "P"},
        {"<CodeInjection><![CDATA[", ""},
        {"<CodeInjection position=\"P\"/><![CDATA[", ""},
        {"<CodeInjections position=\"P\"><![CDATA[", ""},
        {"<CodeInjection position=\"P\"><a><![CDATA[", ""},
        {"<CodeInjection position=\"P\">x<![CDATA[", ""},
        {"<CodeInjection position=\"P><![CDATA[", ""},
        {"<CodeInjection position><![CDATA[", ""},
        {"position=\"P\"><![CDATA[", ""},
        {"><![CDATA[", ""},
        {"<![CDATA[", ""},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.text) + "code]]>";
        // The second argument is the offset of the section's '<'. In the last case it is 0, with
        // no text in front to search.
        EXPECT_EQ(SymbolDatabase::injectionPositionOf(text, text.find("<![CDATA[")), c.position) << c.text;
    }
    // The text has 28 characters, so 99 lies past its end: the result is empty although the text
    // contains a matching tag.
    EXPECT_EQ(SymbolDatabase::injectionPositionOf("<CodeInjection position=\"P\">", 99), "");
}
