/*
 * Builds, searches, copies and frees trees of named nodes in which a parent owns its children. A
 * node can also point to a type definition, which findChild uses as a fallback; ownsTypeDefinition
 * tells whether the node frees it or merely borrows it, and copyTo creates the owned kind. Filter
 * trees come from addFilterPath, whose child order findChildOrWildcard relies on.
 */
#include "app/dravik/symbols/XmlSymbol.h"

#include "app/dravik/symbols/LuaSymbol.h"
#include "base/StringUtil.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

XmlSymbol::XmlSymbol(std::string_view symbolName, uint16_t symbolKind)
    : name(symbolName), lowerName(LuaSymbol::toLowerName(symbolName)), kind(symbolKind) {}

XmlSymbol::~XmlSymbol() {
    std::vector<XmlSymbol*> owned;
    owned.swap(children);
    for (XmlSymbol* child : owned) delete child;
    // A borrowed type is not touched, not even read, since it may already have been freed with its
    // own parent.
    if (ownsTypeDefinition) delete typeDefinition;
    typeDefinition = nullptr;
}

void XmlSymbol::addChild(XmlSymbol* child, bool countOccurrence) {
    child->parent = this;
    if (countOccurrence) {
        child->index = 0;
        // Searching backwards finds the latest sibling of the name, whose index is the highest: a
        // third "item" gets 2.
        for (size_t i = children.size(); i-- > 0;)
            if (children[i]->name == child->name) {
                child->index = static_cast<uint16_t>(children[i]->index + 1);
                break;
            }
    }
    children.push_back(child);
}

XmlSymbol* XmlSymbol::findChild(std::string_view childName) const {
    if (childName.size() >= 3 && childName.back() == ')') {
        // Starts at the third character from the end, leaving room for a digit. For "item(2)" that
        // is offset 4, which gives the base "item" and the number 2. Only the last '(' counts;
        // when no child fits, the whole text is tried as a plain name.
        for (size_t i = childName.size() - 3 + 1; i-- > 0;) {
            if (childName[i] != '(') continue;
            std::string digits(childName.substr(i + 1));
            long number = std::strtol(digits.c_str(), nullptr, 10);
            std::string_view base = childName.substr(0, i);
            for (XmlSymbol* child : children)
                if (child->name == base && long(child->index) == number) return child;
            break;
        }
    }
    for (XmlSymbol* child : children)
        if (child->name == childName) return child;
    if (typeDefinition)
        for (XmlSymbol* child : typeDefinition->children)
            if (child->name == childName) return child;
    return nullptr;
}

XmlSymbol* XmlSymbol::findChildOrWildcard(std::string_view childName) const {
    for (XmlSymbol* child : children)
        if (child->name == childName || child->name == "*") return child;
    return nullptr;
}

std::string XmlSymbol::getDisplayName() const {
    if (!parent || kind != XML_ELEMENT) return name;
    // Counted afresh, because index is only set for children added with occurrence counting.
    unsigned count = 0;
    for (const XmlSymbol* sibling : parent->children) {
        if (sibling == this) break;
        if (sibling->name == name) ++count;
    }
    if (count == 0) return name;
    char text[128];
    std::snprintf(text, sizeof text, "%s(%u)", name.c_str(), count);
    return text;
}

namespace {
// Parent, children, position and length are left out, as they belong to a node's place in its
// tree.
void copyFields(const XmlSymbol& from, XmlSymbol& to) {
    if (&from != &to) {
        to.name = from.name;
        to.documentation = from.documentation;
        to.defaultValue = from.defaultValue;
        to.defaultText = from.defaultText;
        to.lowerName = from.lowerName;
    }
    to.kind = from.kind;
    to.filterFlags = from.filterFlags;
    to.index = from.index;
}
}  // namespace

void XmlSymbol::copyTo(XmlSymbol& target) const {
    // The chain is read before the target changes, so copying a node onto itself is harmless.
    std::vector<const XmlSymbol*> chain;
    std::unordered_set<const XmlSymbol*> seen;
    // The set ends a circular chain: a type that extends itself is copied once.
    for (const XmlSymbol* type = typeDefinition; type && seen.insert(type).second; type = type->typeDefinition)
        chain.push_back(type);
    copyFields(*this, target);
    XmlSymbol* old = target.ownsTypeDefinition ? target.typeDefinition : nullptr;
    target.typeDefinition = nullptr;
    target.ownsTypeDefinition = false;
    XmlSymbol* into = &target;
    for (const XmlSymbol* type : chain) {
        auto* copy = new XmlSymbol(std::string_view(), 0);
        copyFields(*type, *copy);
        into->typeDefinition = copy;
        into->ownsTypeDefinition = true;
        into = copy;
    }
    // Freed last, because the chain just copied may run through these very nodes when a node is
    // copied onto itself.
    delete old;
}

void XmlSymbol::addFilterPath(XmlSymbol& root, std::string_view path, bool collapsed) {
    std::vector<std::string> parts;
    StringUtil::split(path, ".", parts, true, false);
    XmlSymbol* current = &root;
    for (const std::string& part : parts) {
        std::string partName = part;
        std::string label;
        size_t colon = part.find(':');
        if (colon != std::string::npos) {
            partName = part.substr(0, colon);
            label = part.substr(colon + 1);
        }
        XmlSymbol* node = current->findChild(partName);
        if (node) {
            // A later path for the same node replaces its label, even with an empty one.
            node->documentation = label;
        } else {
            node = new XmlSymbol(std::string_view(), 0);
            node->name = partName;  // filter nodes keep an empty lower-case name
            node->documentation = label;
            node->parent = current;
            // Wildcards go to the back and names to the front, so that findChildOrWildcard, which
            // takes the first match, prefers an exact name to "*".
            if (partName == "*") {
                current->children.push_back(node);
                if (collapsed) {
                    // The flag goes to the parent of the first wildcard this path creates, and
                    // clearing the argument keeps deeper levels from getting it too.
                    current->filterFlags = FILTER_COLLAPSED;
                    collapsed = false;
                }
            } else {
                current->children.insert(current->children.begin(), node);
            }
        }
        current = node;
    }
}
