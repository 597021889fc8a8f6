#pragma once
// Small symbol trees built by hand for the symbol database tests.

#include <memory>
#include <string>

#include "app/dravik/symbols/LuaSymbol.h"

namespace symtest {

inline LuaSymbol* root(const std::string& path) {
    return new LuaSymbol(path, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, 0);
}

inline LuaSymbol* child(LuaSymbol* parent, const std::string& name, uint16_t type, uint16_t flags) {
    auto* symbol = new LuaSymbol(name, type, flags, 0);
    parent->addChild(symbol);
    return symbol;
}

// A class table "name" with one method "load" (position pos) and a static field "speed".
inline LuaSymbol* classTable(LuaSymbol* parent, const std::string& name, int32_t pos = -1) {
    LuaSymbol* table = child(parent, name, LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_GLOBAL);
    LuaSymbol* load = child(table, "load", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL);
    load->position = pos;
    load->length = 20;
    child(table, "speed", LuaSymbol::TYPE_FLOAT, LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC);
    return table;
}

}  // namespace symtest
