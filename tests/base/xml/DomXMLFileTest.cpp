/*
 * Exercises the XML document class in memory through paths such as root.list.item(2)#name: dots
 * join element names, an index in brackets counts from 0, and the part after # names an attribute.
 * A test parses or creates a document, reads, writes or removes by path, and checks the tree or
 * the printed text. Lookups fill a cache of path levels, so some tests compare its answers with
 * those of a fresh object or look again after a removal. A log sink registered by the fixture
 * catches parse errors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/xml/DomXMLFile.h"

namespace {

struct CapturingSink : ILogSink {
    std::vector<std::string> lines;
    void write(const char* text, uint32_t length) override { lines.emplace_back(text, length); }
};

class DomXMLFileTest : public ::testing::Test {
protected:
    void SetUp() override { LogSinkList::instance().add(&log); }
    void TearDown() override { LogSinkList::instance().remove(&log); }

    static std::string readData(const char* name) {
        std::ifstream in(std::string(DRAVIK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The name test.xml turns up in the logged errors, and the last argument switches that logging
    // on.
    bool parse(DomXMLFile& doc, const std::string& text) {
        return doc.parse(text.data(), text.size(), "test.xml", true);
    }

    CapturingSink log;
};

// Keeps a null result apart from an empty string, and avoids building a std::string from null,
// which is undefined.
std::string orNull(const char* s) { return s ? s : "<null>"; }

TEST_F(DomXMLFileTest, CreatedDocumentMatchesGoldenBytes) {
    DomXMLFile doc;
    ASSERT_TRUE(doc.create("unused.xml", "root"));
    doc.setValue("root.a#b", "x&y");
    doc.setValue("root.c", "1<2");
    EXPECT_EQ(doc.toText(), readData("created_lf.golden.xml"));
    EXPECT_FALSE(doc.usesCRLF());
}

TEST_F(DomXMLFileTest, CrlfSettingsRoundTripMatchesGoldenBytes) {
    DomXMLFile doc;
    ASSERT_TRUE(parse(doc, readData("settings_crlf.xml")));
    EXPECT_TRUE(doc.usesCRLF());
    EXPECT_EQ(orNull(doc.getValue("dravik.recentFiles.file(1)")), "two words");
    EXPECT_EQ(orNull(doc.getValue("dravik.layout#perspective")), "a;b");
    EXPECT_EQ(doc.toText(), readData("settings_crlf.golden.xml"));

    // What we wrote reads back to the same tree and the same bytes.
    std::string first = doc.toText();
    DomXMLFile again;
    ASSERT_TRUE(parse(again, first));
    EXPECT_EQ(again.toText(), first);
}

TEST_F(DomXMLFileTest, RootMatchesWithoutCaseOtherRootResolvesToNothing) {
    DomXMLFile doc;
    ASSERT_TRUE(parse(doc, "<Settings><a b=\"1\"/></Settings>"));
    EXPECT_EQ(orNull(doc.getValue("settings.a#b")), "1");
    EXPECT_EQ(orNull(doc.getValue("SETTINGS.A#b")), "1");
    EXPECT_EQ(doc.getValue("settings.a#B"), nullptr);  // attributes keep their case
    std::string before = doc.toText();
    // A path cannot add or rename the root: when its first name does not match, the calls leave
    // the text untouched.
    doc.setValue("other.a#b", "2");
    doc.addComment("other.a", "c");
    EXPECT_EQ(doc.toText(), before);
    EXPECT_EQ(doc.getValue("other.a#b"), nullptr);
    EXPECT_FALSE(doc.remove("other.a"));
}

TEST_F(DomXMLFileTest, SetValueCreatesEveryMissingElement) {
    DomXMLFile doc;
    doc.create("x.xml", "root");
    // Index 2 needs three items, so two empty ones are made before the one that gets the
    // attribute. The loop below expects the attribute at count 2 and nowhere else.
    doc.setValue("root.list.item(2)#name", "third");
    tinyxml2::XMLElement* list = doc.getRoot()->FirstChildElement("list");
    ASSERT_NE(list, nullptr);
    int count = 0;
    for (auto* e = list->FirstChildElement(); e; e = e->NextSiblingElement()) {
        EXPECT_STREQ(e->Name(), "item");
        EXPECT_EQ(e->Attribute("name") != nullptr, count == 2);
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(orNull(doc.getValue("root.list.item(2)#name")), "third");

    // item(4) with three present appends two more; the last gets the value.
    doc.setValue("root.list.item(4)", "v");
    int items = 0;
    for (auto* e = list->FirstChildElement(); e; e = e->NextSiblingElement()) ++items;
    EXPECT_EQ(items, 5);
    EXPECT_EQ(orNull(doc.getValue("root.list.item(4)")), "v");
    // item(3) was made as a filler: it exists but has no text, which reads as null unless an empty
    // string is asked for.
    EXPECT_EQ(doc.getValue("root.list.item(3)"), nullptr);
}

TEST_F(DomXMLFileTest, GetValueTextAttributesAndEmptyElements) {
    DomXMLFile doc;
    ASSERT_TRUE(parse(doc, "<root><a/><t><!--c--><x>inner</x>text</t><d><![CDATA[raw <b>]]></d></root>"));
    // An element without text gives an empty string with the flag and null without it; a missing
    // element or attribute gives null either way. For root.t the comment and the child's text are
    // passed over and the element's own text is found. CDATA counts as text.
    struct Case {
        const char* path;
        bool emptyWhenNoText;
        const char* expected;
    } cases[] = {
        {"root.a", true, ""},         {"root.a", false, nullptr},   {"root.missing", true, nullptr},
        {"root.a#v", true, nullptr},  {"root.a#v", false, nullptr}, {"root.t", false, "text"},
        {"root.d", false, "raw <b>"}, {"root.t.x", false, "inner"}, {"root#none", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.emptyWhenNoText ? " empty" : ""));
        const char* v = doc.getValue(c.path, c.emptyWhenNoText);
        EXPECT_EQ(orNull(v), orNull(c.expected));
    }
}

TEST_F(DomXMLFileTest, SetValueReplacesFirstTextOrAppendsOne) {
    DomXMLFile doc;
    ASSERT_TRUE(parse(doc, "<root><t><!--c-->old</t><e><x/></e></root>"));
    doc.setValue("root.t", "new");
    doc.setValue("root.e", "added");
    EXPECT_EQ(orNull(doc.getValue("root.t")), "new");
    EXPECT_EQ(orNull(doc.getValue("root.e")), "added");
    // e had no text to replace, so the new text goes behind its child x.
    EXPECT_STREQ(doc.getRoot()->FirstChildElement("e")->LastChild()->Value(), "added");
    doc.setValue("root.t#a", "1");
    doc.setValue("root.t#b", "2");
    // Setting an attribute again changes it in place, so a stays before b.
    doc.setValue("root.t#a", "3");
    const tinyxml2::XMLAttribute* first = doc.getRoot()->FirstChildElement("t")->FirstAttribute();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Name(), "a");
    EXPECT_STREQ(first->Value(), "3");
    EXPECT_STREQ(first->Next()->Name(), "b");
}

// The cache must never change a result: a long random walk over numbered elements on one object
// gives what a fresh object gives for every single path.
TEST_F(DomXMLFileTest, LevelCacheNeverChangesAResult) {
    // A group holds 12 children: other at positions 0, 3, 6 and 9, item at the remaining eight. In
    // group 1, item(4) is child 7 and reads 1-7, while *(4) is child 4 and reads 1-4, so a cache
    // that mixed up names and positions would be noticed.
    std::string text = "<root>";
    for (int g = 0; g < 3; ++g) {
        text += "<group>";
        for (int i = 0; i < 12; ++i) {
            const char* name = (i % 3 == 0) ? "other" : "item";
            text += "<" + std::string(name) + " v=\"" + std::to_string(g) + "-" + std::to_string(i) + "\"><sub v=\"s" +
                    std::to_string(i) + "\"/><sub v=\"t" + std::to_string(i) + "\"/></" + name + ">";
        }
        text += "</group>";
    }
    text += "</root>";

    DomXMLFile cached;
    ASSERT_TRUE(parse(cached, text));
    std::mt19937 rng(7);
    const char* names[] = {"item", "ITEM", "other", "*"};
    for (int step = 0; step < 2000; ++step) {
        // The ranges run past what exists: group 3, child 12 and sub 2 are not there. Misses are
        // therefore part of the walk, and must not spoil the lookups after them.
        std::string path = "root.group(" + std::to_string(rng() % 4) + ")." + names[rng() % 4] + "(" +
                           std::to_string(rng() % 14) + ")";
        if (rng() % 2) path += ".sub(" + std::to_string(rng() % 3) + ")";
        path += "#v";
        // Parsed anew in each step, so its answer cannot come from an earlier lookup.
        DomXMLFile fresh;
        ASSERT_TRUE(parse(fresh, text));
        ASSERT_EQ(orNull(cached.getValue(path.c_str())), orNull(fresh.getValue(path.c_str()))) << path;
    }

    // The usual loop, and back to the start.
    DomXMLFile doc;
    ASSERT_TRUE(parse(doc, "<root><item v=\"0\"/><item v=\"1\"/><item v=\"2\"/></root>"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(orNull(doc.getValue(("root.item(" + std::to_string(i) + ")#v").c_str())), std::to_string(i));
    // Going back to 0 fails if the cache can just move forward from the last element it found.
    EXPECT_EQ(orNull(doc.getValue("root.item(0)#v")), "0");
}

TEST_F(DomXMLFileTest, CacheStaysRightAcrossCreateAndRemove) {
    DomXMLFile doc;
    doc.create("x.xml", "root");
    for (int i = 0; i < 20; ++i)
        doc.setValue(("root.list.item(" + std::to_string(i) + ")#n").c_str(), std::to_string(i).c_str());
    EXPECT_GT(doc.getCacheSize(), 0u);
    for (int i = 19; i >= 0; --i)
        EXPECT_EQ(orNull(doc.getValue(("root.list.item(" + std::to_string(i) + ")#n").c_str())), std::to_string(i));
    // Removing an element shifts the later ones, and cached entries could point to the deleted
    // node, so the cache is emptied. Old item 6 then answers to index 5, old item 19 to index 18,
    // and index 19 is past the end.
    EXPECT_TRUE(doc.remove("root.list.item(5)"));
    EXPECT_EQ(doc.getCacheSize(), 0u);
    EXPECT_EQ(orNull(doc.getValue("root.list.item(5)#n")), "6");
    EXPECT_EQ(orNull(doc.getValue("root.list.item(18)#n")), "19");
    EXPECT_EQ(doc.getValue("root.list.item(19)#n"), nullptr);
}

TEST_F(DomXMLFileTest, DeepPathsGrowTheCacheBeyondItsInlineEntries) {
    DomXMLFile doc;
    doc.create("x.xml", "r");
    std::string path = "r";
    for (int i = 0; i < 20; ++i) path += ".l" + std::to_string(i);
    doc.setValue((path + "#v").c_str(), "deep");
    // One entry per path segment: r and l0 to l19 make 21.
    EXPECT_EQ(doc.getCacheSize(), 21u);
    EXPECT_EQ(orNull(doc.getValue((path + "#v").c_str())), "deep");
}

TEST_F(DomXMLFileTest, WildcardIndexAndOddSegments) {
    DomXMLFile doc;
    ASSERT_TRUE(parse(doc, "<root><a v=\"0\"/><b v=\"1\"><c v=\"2\"/></b><b v=\"3\"/></root>"));
    // A star counts child elements of whatever name: 0 is a, 1 is the first b, and 2 is the second
    // b, which b(1) also reaches.
    EXPECT_EQ(orNull(doc.getValue("root.*(1)#v")), "1");
    EXPECT_EQ(orNull(doc.getValue("root.*#v")), "0");
    EXPECT_EQ(orNull(doc.getValue("root.*(2)#v")), "3");
    bool wildcard = false;
    const char* attribute = nullptr;
    EXPECT_NE(doc.resolvePath("root.*(1)#v", false, &attribute, &wildcard), nullptr);
    EXPECT_TRUE(wildcard);
    EXPECT_STREQ(attribute, "v");
    // Reuses both variables while they hold the earlier results, to show that a path without star
    // or # resets them.
    EXPECT_NE(doc.resolvePath("root", false, &attribute, &wildcard), nullptr);
    EXPECT_FALSE(wildcard);
    EXPECT_EQ(attribute, nullptr);

    std::string before = doc.toText();
    doc.setValue("root.*(7)#v", "x");
    doc.setValue("root.b.*(3)", "x");
    EXPECT_EQ(doc.toText(), before) << "a '*' segment never creates";

    EXPECT_EQ(orNull(doc.getValue("root.b(x)#v")), "1");  // non-digits read as 0
    // A negative index is refused, not read as 0, and setting a value through it creates nothing.
    EXPECT_EQ(doc.getValue("root.b(-1)#v"), nullptr);
    doc.setValue("root.b(-1)#v", "x");
    EXPECT_EQ(doc.toText(), before);
    EXPECT_EQ(orNull(doc.getValue("root.b(1)#v")), "3");
    EXPECT_EQ(orNull(doc.getValue("root.b(0).c#v")), "2");

    // An empty segment names nothing and creates nothing.
    doc.setValue("root..x", "y");
    doc.setValue("root.b.", "y");
    EXPECT_EQ(doc.toText(), before);
}

TEST_F(DomXMLFileTest, AttributeNameIsEverythingAfterTheHash) {
    DomXMLFile doc;
    doc.create("x.xml", "root");
    // The path is split at the first #, so later dots and # signs belong to the attribute name.
    // The checks at the end make sure that no sibling or child was made from them.
    doc.setValue("root.a#x.y", "1");
    doc.setValue("root.a#p#q", "2");
    const tinyxml2::XMLElement* a = doc.getRoot()->FirstChildElement("a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->Attribute("x.y"), "1");
    EXPECT_STREQ(a->Attribute("p#q"), "2");
    EXPECT_EQ(a->NextSiblingElement(), nullptr);
    EXPECT_EQ(a->FirstChildElement(), nullptr);
}

TEST_F(DomXMLFileTest, HasAndRemove) {
    DomXMLFile doc;
    ASSERT_TRUE(parse(doc, "<root><a v=\"1\"><b/></a></root>"));
    bool exists = false;
    EXPECT_TRUE(doc.has("root.a#v", &exists));
    EXPECT_TRUE(exists);
    // The second argument reports on the element alone: attribute w is missing but its element a
    // is there, so the result is false while exists is true.
    EXPECT_FALSE(doc.has("root.a#w", &exists));
    EXPECT_TRUE(exists);
    EXPECT_FALSE(doc.has("root.z", &exists));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(doc.has("root.a.b"));

    EXPECT_FALSE(doc.remove("root.a#w"));
    EXPECT_TRUE(doc.remove("root.a#v"));
    EXPECT_FALSE(doc.has("root.a#v"));
    EXPECT_TRUE(doc.remove("root.a"));
    EXPECT_FALSE(doc.has("root.a.b"));
    EXPECT_FALSE(doc.remove("root.a"));
}

TEST_F(DomXMLFileTest, AddCommentAppendsLastChild) {
    DomXMLFile doc;
    doc.create("x.xml", "root");
    doc.setValue("root.a", "t");
    // The attribute part is ignored. The null text in the next call adds nothing, or the last
    // child would no longer be this note.
    doc.addComment("root.a#ignored", "note");
    doc.addComment("root.a", nullptr);
    const tinyxml2::XMLNode* last = doc.getRoot()->FirstChildElement("a")->LastChild();
    ASSERT_NE(last->ToComment(), nullptr);
    EXPECT_STREQ(last->Value(), "note");
    EXPECT_EQ(orNull(doc.getValue("root.a")), "t");
}

TEST_F(DomXMLFileTest, NotLoadedDoesNothing) {
    DomXMLFile doc;
    // Without a document even the flag for empty strings gives null, and setValue does not start
    // one.
    EXPECT_EQ(doc.getValue("root.a", true), nullptr);
    doc.setValue("root.a", "x");
    EXPECT_FALSE(doc.has("root"));
    EXPECT_FALSE(doc.remove("root"));
    EXPECT_FALSE(doc.isLoaded());
    EXPECT_EQ(doc.getDocument(), nullptr);
}

TEST_F(DomXMLFileTest, ParseErrorsAreLoggedAndDropTheDocument) {
    DomXMLFile doc;
    ASSERT_TRUE(parse(doc, "<root/>"));
    // A failed parse also drops the document that was loaded before.
    EXPECT_FALSE(parse(doc, ""));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Error: test.xml. XML_ERROR_EMPTY_DOCUMENT.\n");
    EXPECT_FALSE(doc.isLoaded());
    EXPECT_EQ(doc.getDocument(), nullptr);

    EXPECT_FALSE(parse(doc, "<root><a></root>"));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1].rfind("Error: test.xml. ", 0), 0u) << log.lines[1];
    EXPECT_NE(log.lines[1].find("XML_ERROR_MISMATCHED_ELEMENT"), std::string::npos) << log.lines[1];

    // With the last argument false the parse still fails, but no log entry is added.
    EXPECT_FALSE(doc.parse("<", 1, "quiet.xml", false));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(DomXMLFileTest, DocumentWithoutElementsResolvesToNothing) {
    DomXMLFile doc;
    ASSERT_TRUE(parse(doc, "<?xml version=\"1.0\"?><!-- only a comment -->"));
    // The parse succeeds although there is no root element, and setValue does not make one.
    doc.setValue("root.a", "x");
    EXPECT_EQ(doc.getValue("root.a"), nullptr);
    EXPECT_EQ(doc.getRoot(), nullptr);
}

}  // namespace
