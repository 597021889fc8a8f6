/*
 * Shapes the database's symbols into the viewer's two trees and leads from a tree node back to its
 * symbol. Both builders copy the top-level symbols while holding databaseLock and make the nodes
 * from those copies after releasing it. Search texts are gathered from the leaves upwards, so
 * filtering needs no look at the symbols. A Lua node stores names and its origin instead of a
 * symbol pointer, and its symbol is therefore looked up again in the database when wanted.
 */
#include "app/dravik/symbols/LuadocTree.h"

#include <map>
#include <memory>
#include <mutex>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/StringUtil.h"

namespace {

using SymbolCopies = std::vector<std::unique_ptr<LuaSymbol>>;

// Appends to out and fromBuiltins in step, so one index serves both. copyTo takes a single level
// of children: a copied function has its parameters, a copied table has its members without
// theirs.
void copyChildren(const LuaSymbol* root, bool builtins, SymbolCopies& out, std::vector<bool>& fromBuiltins) {
    if (!root) return;
    for (const LuaSymbol* child : root->children) {
        auto copy = std::make_unique<LuaSymbol>();
        child->copyTo(*copy);
        out.push_back(std::move(copy));
        fromBuiltins.push_back(builtins);
    }
}

bool hasFunctionChild(const LuaSymbol& symbol) {
    for (const LuaSymbol* child : symbol.children)
        if (child->typeBits & LuaSymbol::TYPE_FUNCTION) return true;
    return false;
}

// Works by shape: a function gets no child nodes, a table or other symbol with function members
// gets one node per function, and the rest only add their children's names to the search text.
LuadocTreeNode symbolNode(const LuaSymbol& symbol, bool builtins) {
    LuadocTreeNode node;
    node.name = symbol.name;
    node.fullName = symbol.getFullName();
    node.lowerName = symbol.lowerName;
    node.nodeKind =
        (symbol.typeBits & LuaSymbol::TYPE_TABLE) ? LuadocTreeNode::KIND_LUA_GROUP : LuadocTreeNode::KIND_LUA_SYMBOL;
    node.fromBuiltins = builtins;
    // matchFilter compares exact bytes, so the description is lowered here and the filter has to
    // arrive in lower case.
    node.searchText = StringUtil::toLowerCopy(symbol.lowerName + symbol.description);
    if (symbol.typeBits & LuaSymbol::TYPE_FUNCTION) {
        for (uint16_t flag : {LuaSymbol::SYMBOL_PARAMETER, LuaSymbol::SYMBOL_RETURN})
            for (const LuaSymbol* child : symbol.children)
                if (child->flags & flag) node.searchText += child->lowerName;
    } else if (hasFunctionChild(symbol)) {
        for (const LuaSymbol* child : symbol.children) {
            if (!(child->typeBits & LuaSymbol::TYPE_FUNCTION)) continue;
            node.children.push_back(symbolNode(*child, builtins));
            // A parent carries its descendants' words; without them matchFilter would hide it and
            // the matching child below it.
            node.searchText += node.children.back().searchText;
        }
    } else {
        for (const LuaSymbol* child : symbol.children) node.searchText += child->lowerName;
    }
    return node;
}

// Keeps the symbols whose kind shares a bit with the mask. lowerName stays empty on these nodes,
// so a filter finds them through searchText alone.
LuadocTreeNode shaderGroup(const char* name, const std::vector<std::unique_ptr<ShaderSymbol>>& symbols, uint16_t kind,
                           int32_t nodeKind) {
    LuadocTreeNode group;
    group.name = name;
    group.fullName = name;
    group.nodeKind = LuadocTreeNode::KIND_SHADER_GROUP;
    for (const auto& symbol : symbols) {
        if (!(symbol->kind & kind)) continue;
        LuadocTreeNode node;
        node.name = symbol->name;
        node.fullName = symbol->name;
        node.nodeKind = nodeKind;
        node.searchText = symbol->lowerName;
        for (const ShaderSymbol* child : symbol->children) node.searchText += child->lowerName;
        group.searchText += node.searchText;
        group.children.push_back(std::move(node));
    }
    return group;
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

namespace LuadocTree {

void buildLuaNodes(SymbolDatabase& database, LuadocTreeNode& root) {
    SymbolCopies copies;
    std::vector<bool> fromBuiltins;
    {
        // The lock covers the copying only; the grouping below works on private copies. The engine
        // API goes first, which fixes the order of members inside a group.
        std::lock_guard<CriticalSection> guard(database.databaseLock);
        copyChildren(database.engineApiFile.globals, false, copies, fromBuiltins);
        copyChildren(database.builtinsFile.globals, true, copies, fromBuiltins);
    }
    // Byte order of the keys; members in the order they were copied.
    std::map<std::string, std::vector<size_t>> groups;
    std::vector<size_t> plain;
    // Sorts indices, not symbols. A table without functions goes to plain, a function or a table
    // with functions to its category's group, or to one under its own name when the category is
    // empty. A symbol that is neither table nor function gets no node.
    for (size_t i = 0; i < copies.size(); ++i) {
        const LuaSymbol& symbol = *copies[i];
        const bool table = symbol.typeBits & LuaSymbol::TYPE_TABLE;
        if (table && !hasFunctionChild(symbol))
            plain.push_back(i);
        else if (table || (symbol.typeBits & LuaSymbol::TYPE_FUNCTION))
            groups[symbol.category.empty() ? symbol.name : symbol.category].push_back(i);
    }
    root.children.clear();
    root.children.reserve(groups.size() + plain.size());
    for (const auto& [key, members] : groups) {
        LuadocTreeNode group;
        group.name = key;
        group.fullName = key;
        group.nodeKind = LuadocTreeNode::KIND_LUA_GROUP;
        group.lowerName = StringUtil::toLowerCopy(key);
        group.searchText = group.lowerName;
        for (size_t i : members) {
            group.children.push_back(symbolNode(*copies[i], fromBuiltins[i]));
            group.searchText += group.children.back().searchText;
        }
        root.children.push_back(std::move(group));
    }
    for (size_t i : plain) root.children.push_back(symbolNode(*copies[i], fromBuiltins[i]));
}

void buildShaderNodes(SymbolDatabase& database, LuadocTreeNode& root) {
    std::vector<std::unique_ptr<ShaderSymbol>> copies;
    {
        std::lock_guard<CriticalSection> guard(database.databaseLock);
        for (const ShaderSymbol* child : database.shaderExports.children) {
            auto copy = std::make_unique<ShaderSymbol>();
            child->copyTo(*copy);
            copies.push_back(std::move(copy));
        }
    }
    root.children.clear();
    root.children.push_back(
        shaderGroup("Functions", copies, ShaderSymbol::SHADER_FUNCTION, LuadocTreeNode::KIND_SHADER_FUNCTION));
    root.children.push_back(
        shaderGroup("Insert points", copies, ShaderSymbol::SHADER_INSERT_POINT, LuadocTreeNode::KIND_INSERT_POINT));
}

// The name is tested before the wider text because it gives the stronger result. With the filter
// "pos", a node named "getposition" is ShownWithAll, while one with "pos" only in its description
// is Shown.
FilterMatch matchFilter(const LuadocTreeNode& node, std::string_view filter, bool showAll) {
    if (showAll || filter.empty() || contains(node.lowerName, filter)) return FilterMatch::ShownWithAll;
    if (contains(node.searchText, filter)) return FilterMatch::Shown;
    return FilterMatch::Hidden;
}

const LuadocTreeNode* findSymbolNode(const LuadocTreeNode& luaRoot, std::string_view name) {
    const size_t separator = name.find_first_of(".:");
    // "Vehicle:getPosition" splits at index 7 into "Vehicle" and "getPosition". Without a
    // separator, substr takes the whole name and the member part stays empty.
    const std::string_view classPart = name.substr(0, separator);
    const std::string_view memberPart =
        separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
    const LuadocTreeNode* classNode = nullptr;
    for (const LuadocTreeNode& top : luaRoot.children) {
        // A group named after its one class holds that class: the class is meant, not the group.
        for (const LuadocTreeNode& child : top.children)
            if (child.name == classPart) {
                classNode = &child;
                break;
            }
        if (!classNode && top.name == classPart) classNode = &top;
        if (classNode) break;
    }
    if (!classNode) return nullptr;
    if (!memberPart.empty())
        for (const LuadocTreeNode& member : classNode->children)
            if (member.name == memberPart) return &member;
    return classNode;
}

bool findLuaSymbol(SymbolDatabase& database, const LuadocTreeNode& node, LuaSymbol& out) {
    // The node's full name is the only key back into the store, so the symbol may have changed or
    // gone since the tree was built.
    const SymbolPath path(node.fullName, 0);
    if (!node.fromBuiltins) {
        std::string filePath;
        return database.findDefinition(path, out, filePath, true);
    }
    // Go-to-definition looks at the built-ins last, after every project file; the viewer shows
    // the built-in its node was made from.
    std::lock_guard<CriticalSection> guard(database.databaseLock);
    const LuaSymbol* found = database.builtinsFile.resolvePath(path, database.classMap, nullptr);
    if (!found || path.empty()) return false;
    // copyTo expects a target without children, so a reused out is emptied first.
    out.clearChildren();
    found->copyTo(out);
    return true;
}

std::string luaSignature(const LuaSymbol& function, std::string_view fullName) {
    std::string text(fullName);
    text += '(';
    bool first = true;
    for (const LuaSymbol* child : function.children) {
        // The "..." parameter is the variadic tail written below.
        if (!(child->flags & LuaSymbol::SYMBOL_PARAMETER) || (child->flags & LuaSymbol::SYMBOL_VARIADIC)) continue;
        if (!first) text += ", ";
        first = false;
        text += child->getTypeString();
        text += ' ';
        text += child->name;
    }
    // The function's own flag decides the tail: "f(...)" when no parameter was written, "f(integer
    // a, ...)" after one.
    if (function.flags & LuaSymbol::SYMBOL_VARIADIC) text += first ? "..." : ", ...";
    text += ')';
    return text;
}

std::string shaderSignature(const ShaderSymbol& function) {
    std::string text = function.typeText + ' ' + function.name + '(';
    for (size_t i = 0; i < function.children.size(); ++i) {
        if (i) text += ", ";
        text += function.children[i]->typeText + ' ' + function.children[i]->name;
    }
    text += ')';
    return text;
}

const char* shaderParameterMode(uint16_t kind) {
    const bool in = kind & ShaderSymbol::SHADER_INPUT;
    const bool out = kind & ShaderSymbol::SHADER_OUTPUT;
    if (in && out) return "in/out";
    if (in) return "in";
    if (out) return "out";
    return "";
}

}  // namespace LuadocTree
