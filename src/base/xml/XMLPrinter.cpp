/*
 * Turns a stream of open, attribute, text and close calls into indented XML collected in output_.
 * TinyXMLPrinter makes those calls while a tinyxml2 document walks itself through it. A start tag
 * is left without its '>' until content arrives, so attributes have to follow openElement
 * directly, and an element without content can end in "/>". textDepth_ suppresses the line break
 * before an end tag when the element holds text.
 */
#include "base/xml/XMLPrinter.h"

#include <cstdio>

XMLPrinter::XMLPrinter(bool crlf) : crlf_(crlf) {
    attributeEntities_[int('"')] = "&quot;";
    attributeEntities_[int('&')] = "&amp;";
    attributeEntities_[int('\'')] = "&apos;";
    attributeEntities_[int('<')] = "&lt;";
    textEntities_[int('&')] = "&amp;";
    textEntities_[int('<')] = "&lt;";
    // A line feed is treated as one more character to replace, so writeEscaped needs no line-end
    // handling of its own.
    if (crlf) {
        attributeEntities_[int('\n')] = "\r\n";
        textEntities_[int('\n')] = "\r\n";
    }
}

void XMLPrinter::seal() {
    if (elementJustOpened_) {
        elementJustOpened_ = false;
        output_ += '>';
    }
}

void XMLPrinter::lineBreak() { output_ += crlf_ ? "\r\n" : "\n"; }

void XMLPrinter::indent(int depth) {
    for (int i = 0; i < depth; ++i) output_ += "    ";
}

void XMLPrinter::openElement(const char* name) {
    seal();
    stack_.emplace_back(name);
    if (textDepth_ < 0 && !firstElement_) lineBreak();
    indent(depth_);
    output_ += '<';
    output_ += name;
    elementJustOpened_ = true;
    firstElement_ = false;
    ++depth_;
}

void XMLPrinter::closeElement() {
    if (stack_.empty()) return;  // unbalanced call: nothing is open
    --depth_;
    std::string name = std::move(stack_.back());
    stack_.pop_back();
    if (elementJustOpened_) {
        output_ += "/>";
    } else {
        if (textDepth_ < 0) {
            lineBreak();
            indent(depth_);
        }
        output_ += "</";
        output_ += name;
        output_ += '>';
    }
    // For <a>x</a> at the root, pushText set textDepth_ to 0 and depth_ is back at 0 here, so the
    // end tag stayed on the text's line and line breaks are switched on again for what follows.
    if (textDepth_ == depth_) textDepth_ = -1;
    if (depth_ == 0) lineBreak();
    elementJustOpened_ = false;
}

void XMLPrinter::pushMarkup(const char* open, const char* text, const char* close) {
    seal();
    if (textDepth_ < 0 && !firstElement_) {
        lineBreak();
        indent(depth_);
    }
    firstElement_ = false;
    output_ += open;
    output_ += text ? text : "";
    output_ += close;
}

void XMLPrinter::pushDeclaration(const char* text) { pushMarkup("<?", text, "?>"); }
void XMLPrinter::pushComment(const char* text) { pushMarkup("<!--", text, "-->"); }
void XMLPrinter::pushUnknown(const char* text) { pushMarkup("<!", text, ">"); }

void XMLPrinter::pushText(const char* text, bool cdata) {
    // depth_ already counts the open element, so its own level is one less; closeElement compares
    // against that. Sealing even for an empty text makes the element end as <a></a> and not as
    // <a/>.
    textDepth_ = depth_ - 1;
    seal();
    if (!text) text = "";
    if (!cdata) {
        writeEscaped(text, textEntities_);
        return;
    }
    output_ += "<![CDATA[";
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && crlf_)
            output_ += "\r\n";
        else
            output_ += *p;
    }
    output_ += "]]>";
}

void XMLPrinter::pushAttribute(const char* name, const char* value) {
    output_ += ' ';
    output_ += name;
    output_ += "=\"";
    writeEscaped(value ? value : "", attributeEntities_);
    output_ += '"';
}

void XMLPrinter::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf only measures, but it uses up its argument list, so it gets a copy. For
    // "%d" with 42 the length is 2: the string grows by 3 to hold the terminating zero and is then
    // cut back by 1.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        size_t start = output_.size();
        output_.resize(start + size_t(length) + 1);
        std::vsnprintf(output_.data() + start, size_t(length) + 1, format, args);
        output_.resize(start + size_t(length));
    }
    va_end(args);
}

void XMLPrinter::writeEscaped(const char* text, const EntityTable& table) {
    const char* run = text;
    const char* p = text;
    for (; *p; ++p) {
        // The unsigned cast keeps UTF-8 bytes above 127 from becoming negative indexes that would
        // pass c < 64. Characters without an entry are appended in runs: "a<b" gives "a", "&lt;"
        // and "b".
        auto c = static_cast<unsigned char>(*p);
        if (c < 64 && table[c]) {
            output_.append(run, p);
            output_ += table[c];
            run = p + 1;
        }
    }
    output_.append(run, p);
}

bool TinyXMLPrinter::VisitEnter(const tinyxml2::XMLDocument& doc) {
    if (doc.HasBOM() || forceBOM_) printer_.output() += "\xEF\xBB\xBF";
    return true;
}

bool TinyXMLPrinter::VisitExit(const tinyxml2::XMLDocument&) { return true; }

// Returning true makes Accept go on to the children; the matching closeElement comes from
// VisitExit after them.
bool TinyXMLPrinter::VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) {
    printer_.openElement(element.Name());
    for (const tinyxml2::XMLAttribute* a = first; a; a = a->Next()) printer_.pushAttribute(a->Name(), a->Value());
    return true;
}

bool TinyXMLPrinter::VisitExit(const tinyxml2::XMLElement&) {
    printer_.closeElement();
    return true;
}

bool TinyXMLPrinter::Visit(const tinyxml2::XMLDeclaration& declaration) {
    printer_.pushDeclaration(declaration.Value());
    return true;
}

bool TinyXMLPrinter::Visit(const tinyxml2::XMLText& text) {
    printer_.pushText(text.Value(), text.CData());
    return true;
}

bool TinyXMLPrinter::Visit(const tinyxml2::XMLComment& comment) {
    printer_.pushComment(comment.Value());
    return true;
}

bool TinyXMLPrinter::Visit(const tinyxml2::XMLUnknown& unknown) {
    printer_.pushUnknown(unknown.Value());
    return true;
}
