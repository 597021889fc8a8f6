/*
 * Checks the exact text that the XML printer writes: escaping, line ends, indentation and the byte
 * order mark. Two tests parse a string with tinyxml2 and let the document visit the printer; the
 * third drives the printer by direct calls, opening and closing elements in nested order.
 */
#include <gtest/gtest.h>

#include <string>

#include <tinyxml2.h>

#include "base/xml/XMLPrinter.h"

namespace {

std::string print(const char* xml, bool crlf, bool forceBOM = false) {
    // Entities are decoded while parsing, so those in the result were written by the printer
    // itself.
    tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
    EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
    TinyXMLPrinter printer(crlf);
    printer.setForceBOM(forceBOM);
    doc.Accept(&printer);
    return printer.printer().output();
}

TEST(XMLPrinter, EscapingOfAttributesTextCommentsAndLineEnds) {
    // Attributes escape both quotes, & and <; text escapes just & and <; a > stays plain in both.
    // With CRLF on, line feeds inside attributes and CDATA are converted, those in comments are
    // not. The indent is four spaces per level. After text the line break is left out but the next
    // element's indent remains, hence the eight spaces before b.
    struct Case {
        const char* name;
        const char* xml;
        bool crlf;
        const char* expected;
    } cases[] = {
        {"attribute entities", R"(<r a="&quot;&apos;&amp;&lt;&gt;"/>)", false, "<r a=\"&quot;&apos;&amp;&lt;>\"/>\n"},
        {"text entities", "<r>\"'&amp;&lt;&gt;</r>", false, "<r>\"'&amp;&lt;></r>\n"},
        {"attribute line feed LF", "<r a=\"x&#10;y\"/>", false, "<r a=\"x\ny\"/>\n"},
        {"attribute line feed CRLF", "<r a=\"x&#10;y\"/>", true, "<r a=\"x\r\ny\"/>\r\n"},
        {"comment line feed stays", "<r><!--a\nb--></r>", true, "<r>\r\n    <!--a\nb-->\r\n</r>\r\n"},
        {"cdata line feed CRLF", "<r><![CDATA[a\nb<]]></r>", true, "<r><![CDATA[a\r\nb<]]></r>\r\n"},
        {"cdata line feed LF", "<r><![CDATA[a\nb<]]></r>", false, "<r><![CDATA[a\nb<]]></r>\n"},
        {"control characters kept", "<r a=\"&#9;\">x</r>", false, "<r a=\"\t\">x</r>\n"},
        {"mixed content", "<r><a>text<b/></a></r>", false, "<r>\n    <a>text        <b/></a>\n</r>\n"},
        {"only root", "<r/>", false, "<r/>\n"},
        {"doctype", "<!DOCTYPE r><r/>", false, "<!DOCTYPE r>\n<r/>\n"},
        {"nesting", "<r><a><b x=\"1\">t</b></a><c/></r>", false,
         "<r>\n    <a>\n        <b x=\"1\">t</b>\n    </a>\n    <c/>\n</r>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(print(c.xml, c.crlf), c.expected);
    }
}

TEST(XMLPrinter, ByteOrderMarkKeptOrForced) {
    EXPECT_EQ(print("\xEF\xBB\xBF<r/>", false), "\xEF\xBB\xBF<r/>\n");
    EXPECT_EQ(print("<r/>", false, true), "\xEF\xBB\xBF<r/>\n");
    // The mark has to come first in the output, ahead of the declaration.
    EXPECT_EQ(print("<?xml version=\"1.0\"?><r/>", false, true), "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<r/>\n");
}

TEST(XMLPrinter, DirectCallsAndPrintf) {
    XMLPrinter p(false);
    p.pushDeclaration("xml version=\"1.0\"");
    p.openElement("root");
    p.openElement("item");
    p.pushAttribute("n", "1");
    p.closeElement();
    p.openElement("t");
    p.pushText("a&b", false);
    p.closeElement();
    p.closeElement();
    // Appended right after the closing line feed, with no indent or line end of its own.
    p.printf("%d-%s", 42, "x");
    EXPECT_EQ(p.output(), "<?xml version=\"1.0\"?>\n<root>\n    <item n=\"1\"/>\n    <t>a&amp;b</t>\n</root>\n42-x");

    XMLPrinter q(true);
    // Works with no element open; the line feed becomes CRLF because q was made with true.
    q.writeEscaped("a\n\"<", q.attributeEntities());
    EXPECT_EQ(q.output(), "a\r\n&quot;&lt;");
    q.closeElement();  // nothing open: no effect
    EXPECT_EQ(q.output(), "a\r\n&quot;&lt;");
}

}  // namespace
