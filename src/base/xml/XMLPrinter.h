#pragma once
// The program's own XML writer. The byte layout it produces is the on-disk format of every XML
// document the program saves (settings, project, per-user data): four spaces per level, one
// element per line, empty elements as "/>", text elements on one line, LF or CR LF line ends.

#include <cstdarg>
#include <string>
#include <vector>

#include <tinyxml2.h>

class XMLPrinter {
public:
    // Replacement texts for the character codes 0 to 63; null means the character is kept.
    using EntityTable = const char* [64];

    explicit XMLPrinter(bool crlf);
    virtual ~XMLPrinter() = default;

    void openElement(const char* name);
    void closeElement();
    void pushDeclaration(const char* text);
    void pushComment(const char* text);
    void pushUnknown(const char* text);
    // Text inside the current element; CDATA keeps its bytes except line ends.
    void pushText(const char* text, bool cdata);
    void pushAttribute(const char* name, const char* value);

    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeEscaped(const char* text, const EntityTable& table);

    const std::string& output() const { return output_; }
    std::string& output() { return output_; }
    bool crlf() const { return crlf_; }

    const EntityTable& attributeEntities() const { return attributeEntities_; }
    const EntityTable& textEntities() const { return textEntities_; }

private:
    void seal();
    void lineBreak();
    void indent(int depth);
    // A comment-like node on its own line: "<!--" text "-->" or "<!" text ">".
    void pushMarkup(const char* open, const char* text, const char* close);

    bool firstElement_ = true;
    int depth_ = 0;
    int textDepth_ = -1;
    bool elementJustOpened_ = false;
    bool crlf_;
    std::vector<std::string> stack_;
    std::string output_;
    EntityTable attributeEntities_ = {};
    EntityTable textEntities_ = {};
};

// Walks a tinyxml2 document and writes it through an XMLPrinter: doc.Accept(&printer), then
// printer.printer().output() holds the whole file.
class TinyXMLPrinter : public tinyxml2::XMLVisitor {
public:
    explicit TinyXMLPrinter(bool crlf) : printer_(crlf) {}

    // Writes a UTF-8 byte-order mark even when the document was read without one.
    void setForceBOM(bool force) { forceBOM_ = force; }

    bool VisitEnter(const tinyxml2::XMLDocument& doc) override;
    bool VisitExit(const tinyxml2::XMLDocument& doc) override;
    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override;
    bool VisitExit(const tinyxml2::XMLElement& element) override;
    bool Visit(const tinyxml2::XMLDeclaration& declaration) override;
    bool Visit(const tinyxml2::XMLText& text) override;
    bool Visit(const tinyxml2::XMLComment& comment) override;
    bool Visit(const tinyxml2::XMLUnknown& unknown) override;

    XMLPrinter& printer() { return printer_; }

private:
    XMLPrinter printer_;
    bool forceBOM_ = false;
};
