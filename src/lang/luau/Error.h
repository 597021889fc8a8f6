/*
 * Defines the findings of a type check as plain values: a location, a module name and a variant
 * holding the data of one kind. Code that reads an error asks for a kind with get and receives
 * null if the error is of another kind. Comparing errors relies on the equality of each kind, so a
 * kind added to the variant needs its own operator==.
 */
#pragma once

// What a check reports: one TypeError per finding, with the kind's own data.

#include "lang/luau/Location.h"
#include "lang/luau/Type.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Luau {

using ModuleName = std::string;
// A declaration is enough, as only a pointer to it is used below.
struct FileResolver;

struct SyntaxError {
    std::string message;
    bool operator==(const SyntaxError& rhs) const { return message == rhs.message; }
};

struct ModuleHasCyclicDependency {
    std::vector<ModuleName> cycle;
    // Order counts: the cycle {A, B} is not equal to {B, A}.
    bool operator==(const ModuleHasCyclicDependency& rhs) const { return cycle == rhs.cycle; }
};

struct TypeMismatch {
    TypeId wantedType = nullptr;
    TypeId givenType = nullptr;
    bool operator==(const TypeMismatch& rhs) const {
        // Compares the ids, not the structure of the types, so two separately created but
        // identical unions differ.
        return wantedType == rhs.wantedType && givenType == rhs.givenType;
    }
};

struct UnknownSymbol {
    enum Context {
        Binding,
        Type,
    };
    Name name;
    Context context = Binding;
    bool operator==(const UnknownSymbol& rhs) const { return name == rhs.name && context == rhs.context; }
};

struct UnknownProperty {
    TypeId table = nullptr;
    Name key;
    bool operator==(const UnknownProperty& rhs) const { return table == rhs.table && key == rhs.key; }
};

struct CannotExtendTable {
    enum Context {
        Property,
        Indexer,
        Metatable,
    };
    TypeId tableType = nullptr;
    Context context = Property;
    Name prop;
    bool operator==(const CannotExtendTable& rhs) const {
        return tableType == rhs.tableType && context == rhs.context && prop == rhs.prop;
    }
};

// maximum is empty unless set, and an empty value differs from any number: expected 1, actual 3
// with maximum 2 is not equal to the same counts without one.
struct CountMismatch {
    enum Context {
        Arg,
        FunctionResult,
        ExprListResult,
        Return,
    };
    size_t expected = 0;
    std::optional<size_t> maximum;
    size_t actual = 0;
    Context context = Arg;
    bool isVariadic = false;
    bool operator==(const CountMismatch& rhs) const {
        return expected == rhs.expected && maximum == rhs.maximum && actual == rhs.actual && context == rhs.context &&
               isVariadic == rhs.isVariadic;
    }
};

struct FunctionDoesNotTakeSelf {
    // There is no data to compare, so two of these are always equal; TypeError still tells them
    // apart by location and module.
    bool operator==(const FunctionDoesNotTakeSelf&) const { return true; }
};

struct FunctionRequiresSelf {
    bool operator==(const FunctionRequiresSelf&) const { return true; }
};

struct GenericError {
    std::string message;
    bool operator==(const GenericError& rhs) const { return message == rhs.message; }
};

struct CodeTooComplex {
    bool operator==(const CodeTooComplex&) const { return true; }
};

using TypeErrorData = std::variant<SyntaxError, ModuleHasCyclicDependency, TypeMismatch, UnknownSymbol, UnknownProperty,
                                   CannotExtendTable, CountMismatch, FunctionDoesNotTakeSelf, FunctionRequiresSelf,
                                   GenericError, CodeTooComplex>;

struct TypeError {
    Location location;
    ModuleName moduleName;
    TypeErrorData data;

    // Holds the variant's first alternative, a SyntaxError with an empty message.
    TypeError() = default;
    TypeError(const Location& locationArg, const ModuleName& moduleNameArg, const TypeErrorData& dataArg)
        : location(locationArg), moduleName(moduleNameArg), data(dataArg) {}
    // Leaves moduleName empty. Since equality includes it, the same finding compares unequal once
    // a name is filled in.
    TypeError(const Location& locationArg, const TypeErrorData& dataArg) : location(locationArg), data(dataArg) {}

    template <typename T>
    const T* get() const {
        // The pointer leads into this error, so it is valid only while the error lives and data is
        // not reassigned.
        return std::get_if<T>(&data);
    }

    bool operator==(const TypeError& rhs) const {
        return location == rhs.location && moduleName == rhs.moduleName && data == rhs.data;
    }
};

std::string toString(const TypeError& error);
std::string toString(const TypeError& error, FileResolver* fileResolver);

}  // namespace Luau
