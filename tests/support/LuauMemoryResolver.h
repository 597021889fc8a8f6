/*
 * Feeds the Luau front end from a map: resolveModule turns a required string into a key,
 * readSource looks that key up.
 */
#pragma once
// Lua modules held in memory for front-end tests; `require "x"` names module "x.lua".

#include "lang/luau/Frontend.h"

#include <map>
#include <string>

struct LuauMemoryResolver : Luau::FileResolver {
    std::map<std::string, std::string> files;
    int reads = 0;

    std::optional<Luau::SourceCode> readSource(const Luau::ModuleName& name) override {
        // Counts failed lookups too.
        ++reads;
        auto it = files.find(name);
        // An unknown name gives an empty script, not nullopt, so it reads as an existing module.
        return Luau::SourceCode{it == files.end() ? std::string() : it->second, Luau::SourceCode::Script};
    }

    std::optional<Luau::ModuleInfo> resolveModule(const Luau::ModuleInfo*, Luau::AstExpr* expr) override {
        if (Luau::AstExprConstantString* s = expr->as<Luau::AstExprConstantString>())
            return Luau::ModuleInfo{std::string(s->view()) + ".lua", false};
        return std::nullopt;
    }
};
