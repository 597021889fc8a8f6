#pragma once

// The checker's types: a type is one of a few forms held in a TypeArena that owns it; types and
// type packs are referred to by pointer (TypeId, TypePackId) and never freed before their arena.

#include "lang/luau/Location.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Luau {

struct Type;
struct TypePackVar;
using TypeId = const Type*;
using TypePackId = const TypePackVar*;
using Name = std::string;

struct PrimitiveType {
    enum Kind {
        NilType,
        Boolean,
        Number,
        String,
        Table,     // any table
        Function,  // any function
    };
    Kind type;
};

struct AnyType {};

struct UnknownType {};

struct Property {
    TypeId type = nullptr;
    std::optional<std::string> documentationSymbol;
};

Property makeProperty(TypeId ty, std::optional<std::string> documentationSymbol = std::nullopt);

struct TableIndexer {
    TypeId indexType;
    TypeId indexResultType;
};

enum class TableState {
    Sealed,    // reads and writes of missing keys are errors
    Unsealed,  // grows by assignment
    Free,
    Generic,
};

struct TypeLevel {
    int level = 0;
    int subLevel = 0;
};

struct TableType {
    std::map<Name, Property> props;
    std::optional<TableIndexer> indexer;
    std::optional<std::string> name;
    std::optional<std::string> syntheticName;
    TableState state = TableState::Unsealed;
    TypeLevel level;
};

struct MetatableType {
    TypeId table = nullptr;
    TypeId metatable = nullptr;
    std::optional<std::string> syntheticName;
};

struct UnionType {
    std::vector<TypeId> options;
};

struct FunctionArgument {
    Name name;
    Location location;
};

class TypeChecker;
struct Scope;
class AstExprCall;
using ScopePtr = std::shared_ptr<Scope>;

// Called for a call of the function in place of the ordinary argument checks; returns the
// call's result pack, or nothing to let the ordinary rules apply. It must not throw.
using MagicFunction = std::function<std::optional<TypePackId>(TypeChecker& checker, const ScopePtr& scope,
                                                              const AstExprCall& call, TypePackId argPack)>;

struct FunctionType {
    TypePackId argTypes = nullptr;
    TypePackId retTypes = nullptr;
    std::vector<std::optional<FunctionArgument>> argNames;
    bool hasSelf = false;
    // A function of the checked source: calls of it are not count-checked.
    bool definition = false;
    MagicFunction magicFunction;
};

struct Type {
    using Variant =
        std::variant<PrimitiveType, AnyType, UnknownType, TableType, MetatableType, UnionType, FunctionType>;
    Variant ty;
    // Made by the built-in globals set-up: shared by every check of the frontend.
    bool persistent = false;

    explicit Type(Variant value) : ty(std::move(value)) {}
};

struct TypePack {
    std::vector<TypeId> head;
    std::optional<TypePackId> tail;
};

struct VariadicTypePack {
    TypeId ty;
};

struct TypePackVar {
    using Variant = std::variant<TypePack, VariadicTypePack>;
    Variant ty;
    bool persistent = false;

    explicit TypePackVar(Variant value) : ty(std::move(value)) {}
};

template <typename T>
const T* get(TypeId ty) {
    return ty ? std::get_if<T>(&ty->ty) : nullptr;
}

template <typename T>
T* getMutable(TypeId ty) {
    return ty ? std::get_if<T>(&const_cast<Type*>(ty)->ty) : nullptr;
}

template <typename T>
const T* get(TypePackId tp) {
    return tp ? std::get_if<T>(&tp->ty) : nullptr;
}

template <typename T>
T* getMutable(TypePackId tp) {
    return tp ? std::get_if<T>(&const_cast<TypePackVar*>(tp)->ty) : nullptr;
}

class TypeArena {
public:
    TypeArena() = default;
    // types point at each other: an arena is never copied
    TypeArena(const TypeArena&) = delete;
    TypeArena& operator=(const TypeArena&) = delete;

    TypeId addType(Type::Variant ty);
    TypePackId addTypePack(TypePackVar::Variant tp);
    TypePackId addTypePack(std::vector<TypeId> head, std::optional<TypePackId> tail = std::nullopt);

    size_t typeCount() const { return types.size(); }
    size_t typePackCount() const { return typePacks.size(); }
    // Marks every type and pack made since the given counts as persistent.
    void markPersistentFrom(size_t typeStart, size_t packStart);

private:
    std::deque<Type> types;
    std::deque<TypePackVar> typePacks;
};

// The types every check shares; immutable after construction.
struct BuiltinTypes {
    BuiltinTypes();
    BuiltinTypes(const BuiltinTypes&) = delete;
    BuiltinTypes& operator=(const BuiltinTypes&) = delete;

    TypeId nilType;
    TypeId booleanType;
    TypeId numberType;
    TypeId stringType;
    TypeId tableType;
    TypeId functionType;
    TypeId anyType;
    TypeId unknownType;
    TypePackId anyTypePack;    // ...any
    TypePackId emptyTypePack;  // ()

private:
    TypeArena arena;
};

const BuiltinTypes& builtinTypes();

// The head of a pack with the tails of nested packs flattened in, and its final tail (a variadic
// pack) when it has one.
std::pair<std::vector<TypeId>, std::optional<TypePackId>> flatten(TypePackId tp);
// The first value of a pack: its first head type, the type of its variadic tail, or nothing.
std::optional<TypeId> first(TypePackId tp);

// nil, or a union that holds nil
bool isOptional(TypeId ty);
// The type behind one level of `T?`, or the type itself.
TypeId stripNil(TypeId ty);

std::string toString(TypeId ty);
std::string toString(TypePackId tp);

}  // namespace Luau
