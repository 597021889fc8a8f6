/*
 * Parses template texts and files into node trees and compares each tree, flattened to a short
 * string by dump, with an expected one. A table drives most cases and also checks what reaches the
 * log. An error at the top level ends the template but keeps the nodes before it, while an error
 * inside a loop body makes the whole parse fail with null. The file test adds how the root gets
 * its name and that a failed parse drops the tree of the one before.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/dravik/editor/CodeTemplateParser.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {
// Keeps what was written at error level apart.
class ErrorCapture : public LogCapture {
public:
    // Error text goes to both places: errors proves the level it was written at, and the general
    // capture lets a test search everything logged.
    void writeError(const char* text, uint32_t length) override {
        errors.append(text, length);
        write(text, length);
    }
    std::string errors;
};

// One letter per kind, the text in brackets, a loop's body in braces; the zero character as "\0".
std::string dump(const CodeTemplateNode& node) {
    // Indexed by the numeric value of the node kind, so the letters must stay in the order of that
    // enum. L occurs twice, which is why a loop is written as O below.
    static const char kinds[] = "RLFSPLEDC";
    std::string out;
    for (const CodeTemplateNode& child : node.children) {
        out += child.kind == CodeTemplateNode::Loop ? 'O' : kinds[child.kind];
        out += '[';
        // A literal can end in a real zero character, which would be invisible in a failed
        // comparison.
        for (char c : child.text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
        out += ']';
        if (child.kind == CodeTemplateNode::Loop) out += "{" + dump(child) + "}";
    }
    return out;
}
}  // namespace

TEST(CodeTemplateParser, ParsesTheCaseTable) {
    struct Case {
        std::string text;
        bool parses;
        std::string tree;  // when it parses
        std::string log;   // a part of the one log line, empty when none is expected
    };
    const Case cases[] = {
        {"local <<name>> = {}", true, "L[local ]F[name]L[ = {}\\0]", ""},
        {"<<className The class name>>", true, "F[className]L[\\0]", ""},
        {"", true, "L[\\0]", ""},
        {"a >> b", true, "L[a >> b\\0]", ""},
        {"<<date>><<cursor>><<separator>><<paramPrint args>>", true, "D[date]C[cursor]S[separator]P[args]L[\\0]", ""},
        {"<<Date>>", true, "F[Date]L[\\0]", ""},
        {"a<<b", true, "L[a]", "Code Template Parser Error: [1]:  unable to find closing bracket of a tag.\n"},
        {"x\ny\n<<beginLoop>>z", true, "L[x\ny\n]",
         "Code Template Parser Error: [3]: missing label for tag 'beginLoop'.\n"},
        {"x<<paramPrint my params>>z", true, "L[x]",
         "Code Template Parser Error: [1]: label for tag 'paramPrint' is not a single word.\n"},
        {"<<paramPrint a\tb>>", true, "", "label for tag 'paramPrint' is not a single word"},
        {"<<beginLoop p>>\r\n  x\r\n<<endLoop>>\r\nafter", true, "O[p]{L[  x\r\n]E[endLoop]}L[after\\0]", ""},
        // Bare line feeds: the skipping also takes the next line's leading blanks.
        {"<<beginLoop p>>\n  x\n<<endLoop>>\n  y", true, "O[p]{L[x\n]E[endLoop]}L[y\\0]", ""},
        {"<<beginLoop p>><<name>><<beginLoop q>><<v>><<endLoop>><<endLoop>>", true,
         "O[p]{F[name]O[q]{F[v]E[endLoop]}E[endLoop]}L[\\0]", ""},
        // An end-of-loop tag at the top ends the template.
        {"a<<endLoop>>b<<c", true, "L[a]E[endLoop]", ""},
        {"<<beginLoop p>><<date>><<endLoop>>", false, "", ""},
        {"<<beginLoop p>><<cursor>><<endLoop>>", false, "", ""},
        {"<<beginLoop p>>x", false, "", ""},
        {"<<beginLoop p>><<beginLoop>><<endLoop>>", false, "", "missing label for tag 'beginLoop'"},
        {"<<beginLoop p>><<paramPrint my params>><<endLoop>>", false, "", "is not a single word"},
        {"<<beginLoop p>><<x", false, "", "unable to find closing bracket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // New for each case, so messages of an earlier case cannot satisfy or break the check for
        // a single one.
        ErrorCapture log;
        CodeTemplateParser parser;
        const CodeTemplateNode* root = parser.parseText(c.text, "", "t.lua");
        ASSERT_EQ(root != nullptr, c.parses);
        EXPECT_EQ(parser.root(), root);
        if (root) {
            EXPECT_EQ(root->kind, CodeTemplateNode::Root);
            EXPECT_EQ(root->text, "t.lua");
            // An empty tree text means the tree is not compared, as in the tab case.
            if (!c.tree.empty()) {
                EXPECT_EQ(dump(*root), c.tree);
            }
        }
        // A quiet case is checked against all levels, a failing one against error level only.
        if (c.log.empty()) {
            EXPECT_EQ(log.lines.find("Code Template Parser Error"), std::string::npos) << log.lines;
        } else {
            EXPECT_NE(log.errors.find(c.log), std::string::npos) << log.lines;
            // Written once.
            EXPECT_EQ(log.lines.find("Code Template Parser Error", log.lines.find("Code Template Parser Error") + 1),
                      std::string::npos)
                << log.lines;
        }
    }
}

TEST(CodeTemplateParser, ParsesAFileAndNamesTheRootAfterIt) {
    TempDir dir;
    dir.write("templates/Class Module.lua", "-- <<date>>\r\nlocal <<name>> = {}<<cursor>>");
    CodeTemplateParser parser;
    const CodeTemplateNode* root = parser.parseFile(dir / "templates/Class Module.lua");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text, "Class Module.lua");
    // The line break after the date tag stays in the text, unlike the one after a beginLoop or
    // endLoop tag, which is skipped.
    EXPECT_EQ(dump(*root), "L[-- ]D[date]L[\r\nlocal ]F[name]L[ = {}]C[cursor]L[\\0]");

    // A missing file gives nothing and says nothing; a broken one leaves no earlier tree behind.
    LogCapture log;
    EXPECT_EQ(parser.parseFile(dir / "templates/missing.lua"), nullptr);
    // The parser still held the tree of the first file, so a failed read must clear it too.
    EXPECT_EQ(parser.root(), nullptr);
    EXPECT_EQ(log.lines.find("Code Template Parser Error"), std::string::npos);
    dir.write("broken.lua", "<<beginLoop p>>");
    // Parsed again so that there is a tree for the broken file to drop.
    ASSERT_NE(parser.parseFile(dir / "templates/Class Module.lua"), nullptr);
    EXPECT_EQ(parser.parseFile(dir / "broken.lua"), nullptr);
    EXPECT_EQ(parser.root(), nullptr);
}
