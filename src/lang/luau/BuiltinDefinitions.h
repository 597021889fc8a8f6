#pragma once

// The built-in globals: Lua 5.1's base functions and libraries with the reference manual's
// signatures, plus the Luau additions game scripts may use.

#include "lang/luau/TypeInfer.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace Luau {

class Frontend;

// Runs between the `table` library and `require`: extensions of the standard libraries.
using BuiltinGlobalsExtension = std::function<void(GlobalTypes& globals)>;

// Binds every built-in global in `globals`; every type made here (the extension's too) is marked
// persistent. Library tables are sealed.
void registerBuiltinGlobals(Frontend& frontend, GlobalTypes& globals, const BuiltinGlobalsExtension& extension = {});
void registerBuiltinGlobals(GlobalTypes& globals, const BuiltinGlobalsExtension& extension = {});

// T?
TypeId makeOption(TypeArena& arena, TypeId ty);
// A function type; a self type makes it a method whose first argument is the receiver.
TypeId makeFunction(TypeArena& arena, std::optional<TypeId> selfType, std::initializer_list<TypeId> paramTypes,
                    std::initializer_list<std::string> paramNames, std::initializer_list<TypeId> retTypes,
                    std::optional<TypePackId> varargTail = std::nullopt);
void attachMagicFunction(TypeId ty, MagicFunction fn);

}  // namespace Luau
