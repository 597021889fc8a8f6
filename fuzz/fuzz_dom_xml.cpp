// libs: base
// Parses arbitrary text as a property document, resolves a path taken from the input against
// it, and checks that whatever parses is written as text that parses again to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/xml/DomXMLFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: length of the path that follows; the rest is the document.
    size_t pathLength = std::min<size_t>(data[0], size - 1);
    std::string path(reinterpret_cast<const char*>(data + 1), pathLength);
    path = path.c_str();
    const char* text = reinterpret_cast<const char*>(data + 1 + pathLength);
    size_t textSize = size - 1 - pathLength;

    DomXMLFile doc;
    if (!doc.parse(text, textSize, "fuzz.xml", false)) return 0;

    // Whatever parses is written as text that parses again, and from then on to the same
    // bytes (the first round may drop what tinyxml2 keeps but cannot be written back, such as
    // an empty text node). tinyxml2 also accepts documents without a root element and text
    // outside it (cut off by a stray end tag); those are only checked for crashes.
    bool textOutsideRoot = doc.getRoot() == nullptr;
    for (const tinyxml2::XMLNode* n = doc.getDocument()->FirstChild(); n; n = n->NextSibling())
        textOutsideRoot = textOutsideRoot || n->ToText() != nullptr;
    std::string first = doc.toText();
    if (!textOutsideRoot) {
        DomXMLFile again;
        if (!again.parse(first.data(), first.size(), "again.xml", false)) std::abort();
        std::string second = again.toText();
        DomXMLFile third;
        if (!third.parse(second.data(), second.size(), "third.xml", false)) std::abort();
        if (third.toText() != second) std::abort();
    }

    bool exists = false;
    doc.getValue(path.c_str(), true);
    doc.has(path.c_str(), &exists);
    // Large indices would only make the document huge; paths in the program use small ones.
    bool smallIndices = true;
    for (size_t i = 0, digits = 0; i < path.size(); ++i) {
        digits = (path[i] >= '0' && path[i] <= '9') ? digits + 1 : 0;
        if (digits > 3) smallIndices = false;
    }
    if (smallIndices) {
        doc.setValue(path.c_str(), "v<&\"'>\n");
        const char* back = doc.getValue(path.c_str());
        if (doc.has(path.c_str()) && (!back || std::strcmp(back, "v<&\"'>\n") != 0)) std::abort();
    }
    doc.toText();
    doc.remove(path.c_str());
    doc.toText();
    return 0;
}
