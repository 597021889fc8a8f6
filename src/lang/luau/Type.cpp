/*
 * Creates the checker's types and packs, answers simple questions about them and prints them as
 * Luau-like text. Arenas own the objects and hand out plain pointers, which the other functions
 * follow through get. Pack queries and pack printing go through flatten, so they see one head list
 * and at most one tail however the pack was linked together.
 */
#include "lang/luau/Type.h"

#include <set>

namespace Luau {

Property makeProperty(TypeId ty, std::optional<std::string> documentationSymbol) {
    return Property{ty, std::move(documentationSymbol)};
}

// A deque does not move its elements when it grows at the end, so pointers given out earlier stay
// valid. A vector would break them.
TypeId TypeArena::addType(Type::Variant ty) { return &types.emplace_back(std::move(ty)); }

TypePackId TypeArena::addTypePack(TypePackVar::Variant tp) { return &typePacks.emplace_back(std::move(tp)); }

TypePackId TypeArena::addTypePack(std::vector<TypeId> head, std::optional<TypePackId> tail) {
    return addTypePack(TypePack{std::move(head), tail});
}

// The starts are counts taken before the new entries were made; 0, 0 marks the whole arena.
void TypeArena::markPersistentFrom(size_t typeStart, size_t packStart) {
    for (size_t i = typeStart; i < types.size(); ++i) types[i].persistent = true;
    for (size_t i = packStart; i < typePacks.size(); ++i) typePacks[i].persistent = true;
}

// Order matters: anyTypePack needs anyType to exist, and the marking comes last because it reaches
// only what is already in the arena, here eight types and two packs.
BuiltinTypes::BuiltinTypes() {
    nilType = arena.addType(PrimitiveType{PrimitiveType::NilType});
    booleanType = arena.addType(PrimitiveType{PrimitiveType::Boolean});
    numberType = arena.addType(PrimitiveType{PrimitiveType::Number});
    stringType = arena.addType(PrimitiveType{PrimitiveType::String});
    tableType = arena.addType(PrimitiveType{PrimitiveType::Table});
    functionType = arena.addType(PrimitiveType{PrimitiveType::Function});
    anyType = arena.addType(AnyType{});
    unknownType = arena.addType(UnknownType{});
    anyTypePack = arena.addTypePack(VariadicTypePack{anyType});
    emptyTypePack = arena.addTypePack(TypePack{});
    arena.markPersistentFrom(0, 0);
}

const BuiltinTypes& builtinTypes() {
    // Built on the first call and kept for the whole run, so each caller gets the same pointers.
    static const BuiltinTypes instance;
    return instance;
}

// A pack {number} whose tail is {string} with tail ...any gives the head number, string and the
// tail ...any.
std::pair<std::vector<TypeId>, std::optional<TypePackId>> flatten(TypePackId tp) {
    std::vector<TypeId> head;
    // a pack's tail is another pack; the chain is finite but bounded anyway
    for (int guard = 0; tp && guard < 10000; ++guard) {
        if (const TypePack* pack = get<TypePack>(tp)) {
            head.insert(head.end(), pack->head.begin(), pack->head.end());
            if (!pack->tail) return {head, std::nullopt};
            tp = *pack->tail;
        } else
            return {head, tp};
    }
    // Reached with a null pack, or after 10000 links; what was gathered so far is returned without
    // a tail.
    return {head, std::nullopt};
}

std::optional<TypeId> first(TypePackId tp) {
    auto [head, tail] = flatten(tp);
    if (!head.empty()) return head.front();
    if (tail)
        if (const VariadicTypePack* v = get<VariadicTypePack>(*tail)) return v->ty;
    // An empty pack has no first value, which differs from having nil as its first value.
    return std::nullopt;
}

// Looks at a union's direct options only. any, unknown and a null type give false.
bool isOptional(TypeId ty) {
    if (const PrimitiveType* p = get<PrimitiveType>(ty)) return p->type == PrimitiveType::NilType;
    if (const UnionType* u = get<UnionType>(ty)) {
        for (TypeId option : u->options)
            if (const PrimitiveType* p = get<PrimitiveType>(option); p && p->type == PrimitiveType::NilType)
                return true;
    }
    return false;
}

// nil may stand on either side: for nil | string, i is 0 and options[1] is returned. A longer
// union such as number | string | nil comes back whole, as no single type would be left.
TypeId stripNil(TypeId ty) {
    if (const UnionType* u = get<UnionType>(ty); u && u->options.size() == 2) {
        for (size_t i = 0; i < 2; ++i)
            if (const PrimitiveType* p = get<PrimitiveType>(u->options[i]); p && p->type == PrimitiveType::NilType)
                return u->options[1 - i];
    }
    return ty;
}

namespace {

// Prints types; stops at a type already being printed (a cycle) and at a fixed depth.
struct TypePrinter {
    // The types on the path from the root to the one being printed, not all those seen, so a type
    // used by two sibling properties is printed in full twice.
    std::set<const void*> active;
    int depth = 0;
    static constexpr int kMaxDepth = 40;

    std::string pack(TypePackId tp) {
        auto [head, tail] = flatten(tp);
        std::string s;
        for (size_t i = 0; i < head.size(); ++i) {
            if (i) s += ", ";
            s += type(head[i]);
        }
        if (tail) {
            if (!head.empty()) s += ", ";
            if (const VariadicTypePack* v = get<VariadicTypePack>(*tail))
                s += "..." + type(v->ty);
            else
                s += "...";
        }
        return s;
    }

    // Only a single value goes without parentheses: `string`, but `()` and `(number, string)`. A
    // returned function keeps them, so its arrow is not read as part of the outer type.
    std::string returns(TypePackId tp) {
        auto [head, tail] = flatten(tp);
        if (head.size() == 1 && !tail) {
            std::string s = type(head[0]);
            return get<FunctionType>(head[0]) ? "(" + s + ")" : s;
        }
        return "(" + pack(tp) + ")";
    }

    std::string type(TypeId ty) {
        if (!ty) return "<null>";
        // An unnamed table whose property next is the table itself prints as `{ next: * }`: the
        // inner visit finds it active.
        if (depth >= kMaxDepth || active.count(ty)) return "*";
        ++depth;
        active.insert(ty);
        std::string s = print(ty);
        // Must be undone on the way out, or a later sibling of the same type would print as a
        // cycle.
        active.erase(ty);
        --depth;
        return s;
    }

    std::string print(TypeId ty) {
        if (const PrimitiveType* p = get<PrimitiveType>(ty)) {
            switch (p->type) {
                case PrimitiveType::NilType: return "nil";
                case PrimitiveType::Boolean: return "boolean";
                case PrimitiveType::Number: return "number";
                case PrimitiveType::String: return "string";
                case PrimitiveType::Table: return "table";
                case PrimitiveType::Function: return "function";
            }
        }
        if (get<AnyType>(ty)) return "any";
        if (get<UnknownType>(ty)) return "unknown";
        if (const TableType* t = get<TableType>(ty)) {
            // A name ends the descent, so a named recursive table prints as its name and never
            // reaches the cycle mark.
            if (t->name) return *t->name;
            if (t->syntheticName) return *t->syntheticName;
            // The short array form `{string}` needs number keys and no properties; string keys
            // fall through to `{ [string]: number }`.
            if (t->props.empty() && t->indexer) {
                const PrimitiveType* key = get<PrimitiveType>(t->indexer->indexType);
                if (key && key->type == PrimitiveType::Number) return "{" + type(t->indexer->indexResultType) + "}";
            }
            std::string s;
            if (t->indexer) s += "[" + type(t->indexer->indexType) + "]: " + type(t->indexer->indexResultType);
            // props is a sorted map, so the text does not depend on the order in which properties
            // were added.
            for (const auto& [name, prop] : t->props) {
                if (!s.empty()) s += ", ";
                s += name + ": " + type(prop.type);
            }
            return s.empty() ? "{}" : "{ " + s + " }";
        }
        if (const MetatableType* m = get<MetatableType>(ty)) {
            if (m->syntheticName) return *m->syntheticName;
            return "{ @metatable " + type(m->metatable) + ", " + type(m->table) + " }";
        }
        if (const UnionType* u = get<UnionType>(ty)) {
            std::vector<std::string> parts;
            // nil is held back from the parts and shown as a closing `?`, wherever it stood in the
            // union.
            bool hasNil = false;
            for (TypeId option : u->options) {
                if (const PrimitiveType* p = get<PrimitiveType>(option); p && p->type == PrimitiveType::NilType)
                    hasNil = true;
                else
                    parts.push_back(type(option));
            }
            std::string s;
            for (size_t i = 0; i < parts.size(); ++i) s += (i ? " | " : "") + parts[i];
            if (!hasNil) return s;
            if (parts.empty()) return "nil";
            // Without parentheses the `?` would bind to the last option or to a function's return
            // type, hence `(number | string)?` and `(() -> ())?`.
            bool wrap = parts.size() > 1 || (u->options.size() == 2 && get<FunctionType>(stripNil(ty)));
            return (wrap ? "(" + s + ")" : s) + "?";
        }
        if (const FunctionType* f = get<FunctionType>(ty))
            return "(" + pack(f->argTypes) + ") -> " + returns(f->retTypes);
        // Each form in Type::Variant has a branch above; a new one needs its own or it prints as
        // this.
        return "<unknown form>";
    }
};

}  // namespace

// A fresh printer per call starts with no active types and depth 0.
std::string toString(TypeId ty) {
    TypePrinter printer;
    return printer.type(ty);
}

std::string toString(TypePackId tp) {
    TypePrinter printer;
    return printer.pack(tp);
}

}  // namespace Luau
