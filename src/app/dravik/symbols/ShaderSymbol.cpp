/*
 * Builds, searches, copies and frees a tree of shader symbols in which each node owns its children
 * through raw pointers. addChild hands a node over, clearChildren and the destructor delete the
 * whole subtree, and copyTo recreates one node by node.
 */
#include "app/dravik/symbols/ShaderSymbol.h"

#include "app/dravik/symbols/LuaSymbol.h"

ShaderSymbol::ShaderSymbol(std::string_view symbolName, std::string_view type, uint16_t symbolKind)
    : name(symbolName), lowerName(LuaSymbol::toLowerName(symbolName)), typeText(type), kind(symbolKind) {}

ShaderSymbol::ShaderSymbol(std::string_view symbolName, std::string_view type, std::string_view desc)
    : name(symbolName), lowerName(LuaSymbol::toLowerName(symbolName)), typeText(type), description(desc) {}

ShaderSymbol::~ShaderSymbol() { clearChildren(); }

void ShaderSymbol::addChild(ShaderSymbol* child) {
    child->parent = this;
    children.push_back(child);
}

void ShaderSymbol::clearChildren() {
    // The list is emptied before the deletes, so children never holds a freed pointer.
    std::vector<ShaderSymbol*> owned;
    owned.swap(children);
    for (ShaderSymbol* child : owned) delete child;
}

ShaderSymbol* ShaderSymbol::findChild(std::string_view childName, uint16_t mask) const {
    for (ShaderSymbol* child : children)
        if ((child->kind & mask) && child->name == childName) return child;
    return nullptr;
}

void ShaderSymbol::copyTo(ShaderSymbol& target) const {
    if (&target == this) return;
    target.name = name;
    target.lowerName = lowerName;
    target.typeText = typeText;
    target.description = description;
    target.returnDescription = returnDescription;
    target.kind = kind;
    // target.parent is left alone, so a node copied into keeps its place in its tree.
    target.clearChildren();
    for (const ShaderSymbol* child : children) {
        auto* copy = new ShaderSymbol();
        child->copyTo(*copy);
        target.addChild(copy);
    }
}
