#pragma once
// Makes the checker know the engine API and the project's globals: every global symbol the
// symbol database lists becomes a Luau type bound in the frontend's global scope under "@luau".
// Classes become class types whose metatable's __index is their base class.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "lang/luau/Frontend.h"

class LuaSymbol;

class GlobalSymbolBridge {
public:
    // Registers the built-in globals (with the engine's library extensions), then every global of
    // the symbol database.
    explicit GlobalSymbolBridge(Luau::Frontend& frontend);
    GlobalSymbolBridge(const GlobalSymbolBridge&) = delete;
    GlobalSymbolBridge& operator=(const GlobalSymbolBridge&) = delete;

    // Takes the database lock to copy the globals, and binds the copies without it.
    void registerAllGlobals();
    // Binds the globals of one file again (after a one-file symbol update). Takes the database
    // lock to copy them, and binds the copies without it.
    void updateFileGlobals(const std::string& path);

    // Binds the given symbols as registerAllGlobals does with the database's (caller holds the
    // database lock when they are the database's).
    void registerSymbols(const std::vector<LuaSymbol*>& symbols);

    std::map<uint16_t, Luau::TypeId> baseTypes;
    std::map<std::string, Luau::TypeId> classTypes;
    std::map<std::string, Luau::TypeId> polymorphicTypes;

    void registerClassTypes(const std::vector<LuaSymbol*>& symbols);
    bool createClassType(const std::string& name, const std::vector<std::string>& bases);
    Luau::TypeId getClassType(const LuaSymbol& cls);
    std::vector<Luau::TypeId> classTypesOf(const LuaSymbol& symbol);
    Luau::TypeId classGlobalType(const LuaSymbol& cls);
    Luau::TypeId symbolType(const LuaSymbol& symbol);
    Luau::TypeId functionType(const LuaSymbol& function);
    Luau::TypeId typeFromBits(const LuaSymbol& symbol);

private:
    void bind(const LuaSymbol& symbol);
    Luau::TypeId makeFunctionType(const LuaSymbol& function, bool hasSelf);
    Luau::TableType* tablePart(Luau::TypeId type);
    // The type or nil; one union per type.
    Luau::TypeId optionalType(Luau::TypeId type);

    std::vector<LuaSymbol*> scratch;
    // Function types without self whose parameters and results name no class, by signature:
    // every Enum's generated functions are the same few.
    std::unordered_map<std::string, Luau::TypeId> plainFunctionTypes;
    std::unordered_map<Luau::TypeId, Luau::TypeId> optionalTypes;
    Luau::Frontend* frontend;
    Luau::GlobalTypes* globals;
    Luau::TypeArena* arena;
    Luau::TypeId any;
    Luau::TypePackId anyPack;
};
