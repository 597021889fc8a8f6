#pragma once
// The model of the LuaDoc viewer: its two trees ("Lua": the engine API and the Lua built-ins
// grouped by category; "Shader": the shader exports) built from copies taken under the database
// lock, the lower-case texts the search filters on, and the signature texts of the details.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class LuaSymbol;
class ShaderSymbol;
class SymbolDatabase;

struct LuadocTreeNode {
    static constexpr int32_t KIND_LUA_SYMBOL = 0;    // a Lua symbol without the table type
    static constexpr int32_t KIND_LUA_GROUP = 1;     // a category group, or a Lua table
    static constexpr int32_t KIND_SHADER_GROUP = 2;  // "Functions" or "Insert points"
    static constexpr int32_t KIND_SHADER_FUNCTION = 3;
    static constexpr int32_t KIND_INSERT_POINT = 4;

    std::string name;        // shown in the tree and as the details' title
    std::string fullName;    // "Class.member", "Class:member" or the plain name
    std::string lowerName;   // matched first by the search; empty for shader nodes
    std::string searchText;  // matched second: the node's own words and its descendants'
    std::vector<LuadocTreeNode> children;
    void* item = nullptr;  // the tree control's item id; null while the node is not shown
    int32_t nodeKind = KIND_LUA_SYMBOL;
    bool fromBuiltins = false;  // a Lua node of the built-ins rather than the engine API
};

namespace LuadocTree {

// The top-level Lua nodes: one group per category (or name) in byte order holding the engine
// API's and then the built-ins' functions and tables with functions, then the tables without
// functions in list order.
void buildLuaNodes(SymbolDatabase& database, LuadocTreeNode& root);
// The two shader groups, "Functions" and "Insert points".
void buildShaderNodes(SymbolDatabase& database, LuadocTreeNode& root);

enum class FilterMatch { Hidden, Shown, ShownWithAll };
// How a child is listed under a filter: with everything below it (its name matches, or its
// parent was listed so), with only what matches below it (its words match), or not at all.
[[nodiscard]] FilterMatch matchFilter(const LuadocTreeNode& node, std::string_view filter, bool showAll);

// The node "Class.member", "Class:member" or "Name" names: the member when the class node has
// one of that name, else the class node; null when no top-level node or child of one is the class.
[[nodiscard]] const LuadocTreeNode* findSymbolNode(const LuadocTreeNode& luaRoot, std::string_view name);

// A Lua node's symbol copied out of the store (with its parameters and return values); false
// when the store no longer has it.
[[nodiscard]] bool findLuaSymbol(SymbolDatabase& database, const LuadocTreeNode& node, LuaSymbol& out);

// "Vehicle:getPosition(integer index, ...)": the parameters with their types, then the dots of a
// variadic function (its "..." parameter stands for them).
[[nodiscard]] std::string luaSignature(const LuaSymbol& function, std::string_view fullName);
// "float3 blend(float3 a, float t)".
[[nodiscard]] std::string shaderSignature(const ShaderSymbol& function);
// "in/out", "in", "out" or empty, by the parameter's direction bits.
[[nodiscard]] const char* shaderParameterMode(uint16_t kind);

}  // namespace LuadocTree
