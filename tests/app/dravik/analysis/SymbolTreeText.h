#pragma once
// Symbol trees of the analysis tests as one line of text:
// name:type/FLAGS{description}(children...), flags as letters (R root, L local, G global,
// P parameter, r return, S static, V variadic, D documentable, T token, X generated).

#include <string>

#include "app/dravik/symbols/LuaSymbol.h"

inline std::string symbolFlagsText(uint16_t flags) {
    static const std::pair<uint16_t, char> letters[] = {
        {LuaSymbol::SYMBOL_ROOT, 'R'},        {LuaSymbol::SYMBOL_LOCAL, 'L'},     {LuaSymbol::SYMBOL_GLOBAL, 'G'},
        {LuaSymbol::SYMBOL_PARAMETER, 'P'},   {LuaSymbol::SYMBOL_RETURN, 'r'},    {LuaSymbol::SYMBOL_STATIC, 'S'},
        {LuaSymbol::SYMBOL_VARIADIC, 'V'},    {LuaSymbol::SYMBOL_BINDING, 'B'},   {LuaSymbol::SYMBOL_DOCUMENTABLE, 'D'},
        {LuaSymbol::SYMBOL_TOKEN, 'T'},       {LuaSymbol::SYMBOL_GENERATED, 'X'},
    };
    std::string out;
    for (const auto& [bit, letter] : letters)
        if (flags & bit) out += letter;
    return out;
}

inline std::string symbolText(const LuaSymbol& symbol, bool withTypes = true) {
    std::string out = symbol.name;
    if (withTypes) out += ":" + symbol.getTypeString();
    out += "/" + symbolFlagsText(symbol.flags);
    if (!symbol.description.empty()) out += "{" + symbol.description + "}";
    if (!symbol.children.empty()) {
        out += "(";
        for (size_t i = 0; i < symbol.children.size(); ++i) {
            if (i) out += " ";
            out += symbolText(*symbol.children[i], withTypes);
        }
        out += ")";
    }
    return out;
}

inline std::string childrenText(const LuaSymbol* root, bool withTypes = true) {
    if (!root) return "<none>";
    std::string out;
    for (size_t i = 0; i < root->children.size(); ++i) {
        if (i) out += " ";
        out += symbolText(*root->children[i], withTypes);
    }
    return out;
}
