#pragma once
// One node of an XML schema, XML document or symbol-filter tree. A repeated element of a
// document is addressed as "name(n)", n counting the earlier siblings of that name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class XmlSymbol {
public:
    // Kind bits.
    static constexpr uint16_t XML_ROOT = 0x01;
    static constexpr uint16_t XML_TYPE = 0x02;
    static constexpr uint16_t XML_ELEMENT = 0x04;
    static constexpr uint16_t XML_ATTRIBUTE = 0x08;
    static constexpr uint16_t XML_REQUIRED = 0x10;
    static constexpr uint16_t XML_VALUE = 0x20;
    // Symbol-filter bits.
    static constexpr uint16_t FILTER_COLLAPSED = 1;
    static constexpr uint16_t FILTER_LISTED = 2;

    XmlSymbol(std::string_view name, uint16_t kind);
    // Destroys the children and, when owned, the type definition.
    ~XmlSymbol();
    XmlSymbol(const XmlSymbol&) = delete;
    XmlSymbol& operator=(const XmlSymbol&) = delete;

    // Destroys this node with its subtree and frees it.
    void release() { delete this; }

    // Takes ownership. With countOccurrence the child's index becomes one more than that of the
    // last earlier sibling of the same name (0 when none).
    void addChild(XmlSymbol* child, bool countOccurrence);
    // "name(n)" picks the occurrence n; then the exact name; then the type definition's children.
    [[nodiscard]] XmlSymbol* findChild(std::string_view childName) const;
    // First child named exactly so or "*".
    [[nodiscard]] XmlSymbol* findChildOrWildcard(std::string_view childName) const;
    // The name, with "(n)" for an element that has n > 0 earlier siblings of its name.
    [[nodiscard]] std::string getDisplayName() const;
    // Copies the node's own fields; its type definition chain becomes a private copy of target.
    // A chain that comes back to a type definition already copied ends there.
    void copyTo(XmlSymbol& target) const;

    // Adds one dotted filter path ("Element.*:attribute") under the filter root.
    static void addFilterPath(XmlSymbol& root, std::string_view path, bool collapsed);

    std::string name;
    std::string documentation;
    std::string defaultValue;
    std::string defaultText;
    std::string lowerName;
    uint16_t kind = 0;
    uint16_t filterFlags = 0;
    int32_t position = 0;
    int32_t length = 0;
    uint16_t index = 0;
    XmlSymbol* parent = nullptr;
    XmlSymbol* typeDefinition = nullptr;
    std::vector<XmlSymbol*> children;
    bool ownsTypeDefinition = false;
};
