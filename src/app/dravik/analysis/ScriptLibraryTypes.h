#pragma once
// The engine's own string and table library functions as typed entries of the checker's built-in
// `string` and `table` tables, and the check of string.namedFormat calls against their format
// ("%{count}d apples", the arguments then being pairs of a name and a value).

#include "lang/luau/TypeInfer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Runs inside Luau::registerBuiltinGlobals, after `table` and before `require` (pass it as the
// extension). Binds the test classes SuperClass and TestClass under "@luau"; adds the engine
// functions to `string` and `table` when both are bound, replacing standard entries of the same name.
void registerScriptLibraryTypes(Luau::GlobalTypes& globals);

// The magic function of string.namedFormat: reports the call's faults through the checker and
// returns the pack (string); nothing when the format is not a string constant. Never throws.
std::optional<Luau::TypePackId> checkNamedFormatCall(Luau::TypeChecker& checker, const Luau::ScopePtr& scope,
                                                     const Luau::AstExprCall& call, Luau::TypePackId argPack);

// Reads the specifiers of a named format: one expected type per conversion letter, one name per
// "%{name}".
void scanNamedFormatSpecifiers(const Luau::BuiltinTypes& builtinTypes, const char* format, size_t length,
                               std::vector<Luau::TypeId>& expectedTypes, std::vector<std::string>& names);
