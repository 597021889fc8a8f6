/*
 * Turns symbols of the symbol database into Luau types and binds them by name in the frontend's
 * global scope. The constructor fills baseTypes, then registers the built-ins, then the database's
 * globals, because every later conversion looks its simple types up there. Symbols are first
 * copied under the database lock; the copies then go through registerClassTypes and bind, in that
 * order, so that signatures and members find the class types they name. All types live in the
 * frontend's global arena, and the maps hold on to them, so updateFileGlobals extends the same
 * class types instead of making new ones.
 */
#include "app/dravik/analysis/GlobalSymbolBridge.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "app/dravik/analysis/ScriptLibraryTypes.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "lang/luau/BuiltinDefinitions.h"

using namespace Luau;

namespace {

// Passed with each binding made by bind; it is also the first part of the documentation symbols
// built below.
constexpr const char* packageName = "@luau";

bool startsUpper(std::string_view text) { return !text.empty() && text[0] >= 'A' && text[0] <= 'Z'; }

// Gives each member a stable key, for example owner "Foo" and member "bar" give
// "@luau/globals/Foo.bar".
std::string documentationSymbol(const std::string& owner, const std::string& member) {
    return "@luau/globals/" + owner + "." + member;
}

}  // namespace

GlobalSymbolBridge::GlobalSymbolBridge(Frontend& frontendArg)
    : frontend(&frontendArg),
      globals(&frontendArg.globals),
      arena(&frontendArg.globals.globalTypes),
      any(frontendArg.builtinTypes->anyType),
      anyPack(frontendArg.builtinTypes->anyTypePack) {
    // Several symbol types share one Luau type: integers, floats and entity ids are all number,
    // byte lists are string, and the lists are the generic table type. A mismatch between such
    // kinds is therefore not visible to the checker.
    const BuiltinTypes& b = *frontend->builtinTypes;
    struct Base {
        uint16_t bits;
        TypeId type;
    };
    const Base bases[] = {
        {LuaSymbol::TYPE_ANY, b.anyType},          {LuaSymbol::TYPE_TABLE, b.tableType},
        {LuaSymbol::TYPE_STRING, b.stringType},    {LuaSymbol::TYPE_INTEGER, b.numberType},
        {LuaSymbol::TYPE_FLOAT, b.numberType},     {LuaSymbol::TYPE_BOOLEAN, b.booleanType},
        {LuaSymbol::TYPE_FUNCTION, b.functionType}, {LuaSymbol::TYPE_LIST, b.tableType},
        {LuaSymbol::TYPE_ENTITY_ID, b.numberType}, {LuaSymbol::TYPE_BYTE_LIST, b.stringType},
        {LuaSymbol::TYPE_INTEGER_LIST, b.tableType}, {LuaSymbol::TYPE_FLOAT_LIST, b.tableType},
    };
    // Each base goes in twice, plain and with TYPE_OPTIONAL set, so typeFromBits finds both by the
    // exact bits: TYPE_STRING gives string, TYPE_STRING | TYPE_OPTIONAL gives string or nil.
    for (const Base& base : bases) {
        baseTypes[base.bits] = base.type;
        baseTypes[static_cast<uint16_t>(base.bits | LuaSymbol::TYPE_OPTIONAL)] = makeOption(*arena, base.type);
    }
    // The built-ins go first, so a global of the database with the same name is bound over them.
    registerBuiltinGlobals(*frontend, *globals, registerScriptLibraryTypes);
    registerAllGlobals();
}

namespace {

// Copies of symbols of the store, made in short holds of its lock and bound without it: building
// the types of tens of thousands of globals takes longer than the window's thread may wait for
// the lock. list fills the symbols to copy; it runs again when the trees changed meanwhile.
struct SymbolCopies {
    // Each copy sits under a stand-in of its root, so a copy's parent reads as the original's.
    std::map<const LuaSymbol*, std::unique_ptr<LuaSymbol>> roots;
    // Points into the trees under roots, in the order list gave them; valid only as long as this
    // object lives.
    std::vector<LuaSymbol*> symbols;

    void take(SymbolDatabase& database, const std::function<void(std::vector<LuaSymbol*>&)>& list) {
        std::vector<LuaSymbol*> stored;
        for (;;) {
            // A repeated pass starts from nothing, since copies of the earlier pass may come from
            // trees that have changed.
            roots.clear();
            symbols.clear();
            stored.clear();
            uint64_t version = 0;
            {
                // The pointers and the version are read in one hold of the lock, so the version
                // tells later whether the pointers still refer to the same trees.
                std::lock_guard<CriticalSection> guard(database.databaseLock);
                list(stored);
                version = database.luaTreesVersion;
            }
            symbols.reserve(stored.size());
            // Lives outside the callback, so a slice that stops at its deadline is continued at
            // the same symbol and nothing is copied twice.
            size_t next = 0;
            const bool copied = database.inLockSlices(version, [&](std::chrono::steady_clock::time_point until) {
                for (; next < stored.size(); ++next) {
                    // Reads the clock only at symbols 0, 64, 128 and so on, which keeps its cost
                    // out of the copy loop; a slice can overrun its deadline by up to 63 symbols.
                    if ((next & 63) == 0 && std::chrono::steady_clock::now() >= until) return false;
                    const LuaSymbol* parent = stored[next]->parent;
                    std::unique_ptr<LuaSymbol>& standIn = roots[parent];
                    if (!standIn)
                        standIn = parent ? std::make_unique<LuaSymbol>(parent->name, parent->typeBits, parent->flags,
                                                                       parent->fileId)
                                         : std::make_unique<LuaSymbol>();
                    symbols.push_back(stored[next]->cloneTree());
                    standIn->addChild(symbols.back());
                }
                return true;
            });
            // Otherwise the stored pointers can no longer be used, and the loop lists the symbols
            // again.
            if (copied) return;
        }
    }
};

}  // namespace

// The copies must outlive registerSymbols, which works on plain pointers into them. The types made
// from them keep no reference to the symbols.
void GlobalSymbolBridge::registerAllGlobals() {
    SymbolDatabase& database = SymbolDatabase::instance();
    SymbolCopies copies;
    copies.take(database, [&database](std::vector<LuaSymbol*>& out) { database.collectGlobalSymbols(out); });
    registerSymbols(copies.symbols);
}

// Binds only; polymorphicTypes is not rebuilt here. A class that is new in the file gets its type
// on demand through getClassType.
void GlobalSymbolBridge::updateFileGlobals(const std::string& path) {
    SymbolDatabase& database = SymbolDatabase::instance();
    SymbolCopies copies;
    copies.take(database, [&](std::vector<LuaSymbol*>& out) {
        for (LuaSymbol* child : database.getLuaFile(path)->globals->children)
            if (child->flags & LuaSymbol::SYMBOL_GLOBAL) out.push_back(child);
    });
    for (const LuaSymbol* symbol : copies.symbols) bind(*symbol);
}

// The class types must come first. If a symbol naming a derived class were bound before,
// classTypesOf would create that class without its base, and createClassType does not replace a
// type that exists.
void GlobalSymbolBridge::registerSymbols(const std::vector<LuaSymbol*>& symbols) {
    registerClassTypes(symbols);
    for (const LuaSymbol* symbol : symbols) bind(*symbol);
}

// A class table fills the one type shared by everything that names the class, while another symbol
// gets its type from symbolType.
void GlobalSymbolBridge::bind(const LuaSymbol& symbol) {
    const TypeId type = symbol.isClassTable() ? classGlobalType(symbol) : symbolType(symbol);
    addGlobalBinding(*globals, globals->globalScope, symbol.name, type, packageName);
}

// A class without base is a table itself; one with a base is a metatable type whose inner table
// holds the class's own members. Unions and other types give null, and callers then add no
// members.
TableType* GlobalSymbolBridge::tablePart(TypeId type) {
    if (TableType* table = getMutable<TableType>(type)) return table;
    if (const MetatableType* meta = get<MetatableType>(type)) return getMutable<TableType>(meta->table);
    return nullptr;
}

// Returns true when the class has a type afterwards, also when it had one before. Returns false,
// changing nothing, when the first base has no type yet; the caller then creates the base first or
// retries without bases. Further bases are ignored.
bool GlobalSymbolBridge::createClassType(const std::string& name, const std::vector<std::string>& bases) {
    if (classTypes.count(name)) return true;
    TypeId classType = nullptr;
    TableType table;
    table.name = name;
    table.syntheticName = name;
    if (bases.empty()) {
        classType = arena->addType(std::move(table));
    } else {
        auto base = classTypes.find(bases.front());
        if (base == classTypes.end()) return false;
        // Lookups that miss in the class's own table go on to the base: "Car" with base "Vehicle"
        // becomes an empty table whose metatable has __index = Vehicle, and so on up the chain.
        TableType metatable;
        metatable.props["__index"] = makeProperty(base->second);
        MetatableType meta;
        meta.table = arena->addType(std::move(table));
        meta.metatable = arena->addType(std::move(metatable));
        meta.syntheticName = name;
        classType = arena->addType(std::move(meta));
    }
    classTypes[name] = classType;
    // The entry classTypesOf picks for a symbol with TYPE_OPTIONAL. It is a union with any, not
    // with nil.
    classTypes[name + "_o"] = arena->addType(UnionType{{classType, any}});
    return true;
}

// Works in two stages: create a type for each class, bases before derived classes, then build for
// each class the union of itself and the classes below it, which makeFunctionType uses for self.
void GlobalSymbolBridge::registerClassTypes(const std::vector<LuaSymbol*>& symbols) {
    // Keyed by name, so of several class tables with one name the last in symbols counts. The
    // sorted order also makes the results independent of the order of the symbols.
    std::map<std::string, const LuaSymbol*> classes;
    for (const LuaSymbol* symbol : symbols)
        if (symbol->isClassTable()) classes[symbol->name] = symbol;
    // Each class after its first base, depth first. A base that is missing or that leads back to
    // a class on the way (bases naming each other) leaves the class without a type here; it gets
    // one without base below.
    std::set<std::string> onPath;
    // A class without bases is done at the first line, since createClassType cannot fail for it;
    // front() is therefore reached only with at least one name. For A and B naming each other,
    // create(A) calls create(B), which calls create(A) again; there the insert into onPath fails
    // and the recursion ends.
    std::function<void(const LuaSymbol*)> create = [&](const LuaSymbol* cls) {
        if (classTypes.count(cls->name) || createClassType(cls->name, cls->classNames)) return;
        auto base = classes.find(cls->classNames.front());
        if (base == classes.end() || !onPath.insert(cls->name).second) return;
        create(base->second);
        onPath.erase(cls->name);
        (void)createClassType(cls->name, cls->classNames);
    };
    for (const auto& [name, cls] : classes) create(cls);

    // The classes by index in name order, each with the index of its first base (-1: none the
    // map knows), so the walks up the bases below compare no names.
    std::vector<std::pair<const std::string*, const LuaSymbol*>> entries;
    entries.reserve(classes.size());
    // The keys view the names held by classes, so that map must not change while indexOf is in
    // use.
    std::map<std::string_view, size_t> indexOf;
    for (const auto& [name, cls] : classes) {
        indexOf.emplace(name, entries.size());
        entries.emplace_back(&name, cls);
    }
    // Signed, because -1 marks a class at the top; the walk below stops there.
    std::vector<std::ptrdiff_t> baseOf(entries.size(), -1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const LuaSymbol* cls = entries[i].second;
        if (cls->classNames.empty()) continue;
        auto base = indexOf.find(cls->classNames.front());
        if (base != indexOf.end()) baseOf[i] = static_cast<std::ptrdiff_t>(base->second);
    }
    // lists[i] receives the type of class i first, then the types of the classes derived from it,
    // directly or through others.
    std::vector<std::vector<TypeId>> lists(entries.size());
    // The walk that last reached each class: a class met twice ends a walk (bases naming each other).
    std::vector<size_t> reachedBy(entries.size(), entries.size());
    // Each class adds its type to the lists of the bases above it. With C derived from B and B
    // from A, the walks give A: {A, B, C}, B: {B, C}, C: {C}. Storing i in reachedBy marks the
    // classes of this walk, so nothing needs clearing between walks; the initial value
    // entries.size() matches no walk.
    for (size_t i = 0; i < entries.size(); ++i) {
        const TypeId type = getClassType(*entries[i].second);
        lists[i].push_back(type);
        reachedBy[i] = i;
        for (std::ptrdiff_t up = baseOf[i]; up >= 0 && reachedBy[size_t(up)] != i; up = baseOf[size_t(up)]) {
            reachedBy[size_t(up)] = i;
            lists[size_t(up)].push_back(type);
        }
    }
    // A class with nothing derived from it uses its own type directly, as a union of one would add
    // nothing. Entries of an earlier registration are overwritten.
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<TypeId>& types = lists[i];
        polymorphicTypes[*entries[i].first] =
            types.size() == 1 ? types.front() : arena->addType(UnionType{std::move(types)});
    }
}

// Always ends with a type: when the bases cannot be used, the second call passes none and cannot
// fail. For A and B naming each other, with A asked first, A becomes a plain table; B then finds A
// and gets it as its base.
TypeId GlobalSymbolBridge::getClassType(const LuaSymbol& cls) {
    if (!classTypes.count(cls.name) && !createClassType(cls.name, cls.classNames)) createClassType(cls.name, {});
    return classTypes[cls.name];
}

// Returns one type for each class name, in the same order.
std::vector<TypeId> GlobalSymbolBridge::classTypesOf(const LuaSymbol& symbol) {
    std::vector<TypeId> out;
    for (const std::string& name : symbol.classNames) {
        const std::string key = (symbol.typeBits & LuaSymbol::TYPE_OPTIONAL) ? name + "_o" : name;
        auto it = classTypes.find(key);
        if (it != classTypes.end()) {
            out.push_back(it->second);
            continue;
        }
        // A name nobody has registered becomes an empty class without base. It keeps that form,
        // because later calls of createClassType find the name taken.
        createClassType(name, {});
        out.push_back(classTypes[name]);
    }
    return out;
}

// Adds the members in place, so types handed out earlier, such as the self of a method or a
// parameter of another function, see them too. A member bound again replaces the property of the
// same name, while the others stay.
TypeId GlobalSymbolBridge::classGlobalType(const LuaSymbol& cls) {
    const TypeId type = getClassType(cls);
    TableType* table = tablePart(type);
    if (!table) return any;
    for (const LuaSymbol* member : cls.children)
        if (member->flags & LuaSymbol::SYMBOL_GLOBAL)
            table->props[member->name] = makeProperty(symbolType(*member), documentationSymbol(cls.name, member->name));
    return type;
}

TypeId GlobalSymbolBridge::symbolType(const LuaSymbol& symbol) {
    // Tested first, so a symbol that has both the function and the table bit is treated as a
    // function and its children as its signature.
    if (symbol.typeBits & LuaSymbol::TYPE_FUNCTION) return functionType(symbol);
    // A table that names no class gets a new type of its own at each call, nested tables included
    // through the recursion.
    if ((symbol.typeBits & LuaSymbol::TYPE_TABLE) && symbol.classNames.empty()) {
        TableType table;
        for (const LuaSymbol* child : symbol.children)
            if (child->flags & LuaSymbol::SYMBOL_GLOBAL)
                table.props[child->name] = makeProperty(symbolType(*child), documentationSymbol(symbol.name, child->name));
        table.name = symbol.name;
        table.syntheticName = symbol.name;
        return arena->addType(std::move(table));
    }
    if (symbol.typeBits & LuaSymbol::TYPE_TABLE) {
        // Here the children are added to the class's own type, so other users of that class see
        // them as well. For an optional or union type tablePart gives null, and the type is
        // returned as it is.
        const TypeId type = typeFromBits(symbol);
        if (TableType* table = tablePart(type)) {
            for (const LuaSymbol* child : symbol.children)
                if (child->flags & LuaSymbol::SYMBOL_GLOBAL)
                    table->props[child->name] =
                        makeProperty(symbolType(*child), documentationSymbol(symbol.classNames.front(), child->name));
        }
        return type;
    }
    return typeFromBits(symbol);
}

namespace {

// The parts of a function's signature that its type is made of, when they depend on nothing but
// the symbols: no self, no class names, no function results. False when the type needs more.
bool plainSignature(const LuaSymbol& function, std::string& key) {
    constexpr uint16_t relevant = LuaSymbol::SYMBOL_RETURN | LuaSymbol::SYMBOL_PARAMETER;
    // The key joins flags, type bits, name length and name of each relevant child. The length
    // keeps neighbouring entries apart, and names belong in the key because the type stores them
    // as argument names.
    key.clear();
    for (const LuaSymbol* child : function.children) {
        if (!(child->flags & relevant)) continue;
        // Class names must stay out of the cache key: what they resolve to depends on classTypes,
        // not on the symbol alone.
        if (!child->classNames.empty()) return false;
        if ((child->flags & LuaSymbol::SYMBOL_RETURN) && (child->typeBits & LuaSymbol::TYPE_FUNCTION)) return false;
        const uint16_t parts[] = {static_cast<uint16_t>(child->flags & (relevant | LuaSymbol::SYMBOL_VARIADIC)),
                                  child->typeBits};
        key.append(reinterpret_cast<const char*>(parts), sizeof parts);
        const uint32_t length = static_cast<uint32_t>(child->name.size());
        key.append(reinterpret_cast<const char*>(&length), sizeof length);
        key += child->name;
    }
    return true;
}

}  // namespace

TypeId GlobalSymbolBridge::functionType(const LuaSymbol& function) {
    const LuaSymbol* parent = function.parent;
    // A file's globals root reads as a table once the file has a table constructor at its top
    // level; the functions right under it are plain globals all the same.
    const bool hasSelf = !(function.flags & LuaSymbol::SYMBOL_STATIC) && parent &&
                         !(parent->flags & LuaSymbol::SYMBOL_ROOT) && (parent->typeBits & LuaSymbol::TYPE_TABLE);
    std::string key;
    // A self parameter depends on the parent, which the key does not contain, so methods get a new
    // type each time.
    if (hasSelf || !plainSignature(function, key)) return makeFunctionType(function, hasSelf);
    // The same signature gives different types for the two: a string parameter is string in a
    // binding, but string or nil in a project function.
    key += (function.flags & LuaSymbol::SYMBOL_BINDING) ? 'b' : 'p';  // required or optional parameters
    auto known = plainFunctionTypes.find(key);
    if (known != plainFunctionTypes.end()) return known->second;
    const TypeId type = makeFunctionType(function, false);
    plainFunctionTypes.emplace(std::move(key), type);
    return type;
}

// With hasSelf the function must have a parent; functionType ensures that.
TypeId GlobalSymbolBridge::makeFunctionType(const LuaSymbol& function, bool hasSelf) {
    std::vector<TypeId> returnTypes;
    scratch.clear();
    function.collectChildren(LuaSymbol::SYMBOL_RETURN, scratch);
    // The loop needs its own list, because functionType on a result that is itself a function can
    // come back here and clear scratch.
    const std::vector<LuaSymbol*> returns = scratch;
    for (const LuaSymbol* result : returns) {
        if (result->typeBits & LuaSymbol::TYPE_FUNCTION) {
            std::vector<LuaSymbol*> saved;
            saved.swap(scratch);
            returnTypes.push_back(functionType(*result));
            scratch.swap(saved);
        } else {
            returnTypes.push_back(typeFromBits(*result));
        }
    }
    scratch.clear();
    function.collectChildren(LuaSymbol::SYMBOL_PARAMETER, scratch);

    std::vector<TypeId> argTypes;
    std::vector<std::optional<FunctionArgument>> argNames;
    const LuaSymbol* parent = function.parent;
    if (hasSelf) {
        TypeId selfType = nullptr;
        // A named global with children and an upper-case first letter counts as a class: self
        // accepts it and the classes derived from it, so a method of Vehicle can also be called on
        // a Car. Other parents are typed from their bits alone.
        if (!(parent->flags & LuaSymbol::SYMBOL_GLOBAL) || parent->children.empty() || parent->name.empty()) {
            selfType = typeFromBits(*parent);
        } else if (startsUpper(parent->name)) {
            auto it = polymorphicTypes.find(parent->name);
            selfType = it != polymorphicTypes.end() ? it->second : getClassType(*parent);
        } else {
            selfType = typeFromBits(*parent);
        }
        argTypes.push_back(selfType);
        argNames.push_back(FunctionArgument{"self", {}});
    }
    // Lua lets a call leave out trailing arguments, and the project's own functions say nothing
    // of which they need: their parameters are optional. The engine's keep the binding's counts.
    const bool projectDefined = !(function.flags & LuaSymbol::SYMBOL_BINDING);
    std::optional<TypePackId> tail;
    // A variadic parameter becomes the pack's tail and adds no argument type, but its name is
    // still listed. A project function (a, ...) with a as a number gets the arguments number or
    // nil, then any number of any.
    for (const LuaSymbol* parameter : scratch) {
        if (parameter->flags & LuaSymbol::SYMBOL_VARIADIC)
            tail = anyPack;
        else
            argTypes.push_back(projectDefined ? optionalType(typeFromBits(*parameter)) : typeFromBits(*parameter));
        argNames.push_back(FunctionArgument{parameter->name, {}});
    }
    scratch.clear();
    FunctionType type;
    type.argTypes = arena->addTypePack(std::move(argTypes), tail);
    type.retTypes = arena->addTypePack(std::move(returnTypes));
    type.argNames = std::move(argNames);
    type.hasSelf = hasSelf;
    return arena->addType(std::move(type));
}

// A type that already accepts nil comes back unchanged. Sharing one union per type matters because
// nearly each project parameter asks for one.
TypeId GlobalSymbolBridge::optionalType(TypeId type) {
    if (isOptional(type)) return type;
    auto [it, added] = optionalTypes.emplace(type, nullptr);
    if (added) it->second = makeOption(*arena, type);
    return it->second;
}

TypeId GlobalSymbolBridge::typeFromBits(const LuaSymbol& symbol) {
    const uint16_t bits = symbol.typeBits;
    const uint16_t optional = bits & LuaSymbol::TYPE_OPTIONAL;
    // Carries the symbol's optional bit over to each part, so an optional union is built from
    // optional parts. Bits without an entry count as any.
    auto entry = [&](uint16_t bit) {
        auto it = baseTypes.find(static_cast<uint16_t>(bit | optional));
        return it != baseTypes.end() ? it->second : any;
    };
    if (bits & LuaSymbol::TYPE_UNION) {
        std::vector<TypeId> options;
        if (bits & LuaSymbol::TYPE_TABLE) {
            if (symbol.classNames.empty())
                options.push_back(entry(LuaSymbol::TYPE_TABLE));
            else
                for (TypeId t : classTypesOf(symbol)) options.push_back(t);
        }
        // Bits that share a Luau type are tested together, so each adds one option at most:
        // integer, float and string in one union give only string and number.
        if (bits & (LuaSymbol::TYPE_LIST | LuaSymbol::TYPE_INTEGER_LIST | LuaSymbol::TYPE_FLOAT_LIST))
            options.push_back(entry(LuaSymbol::TYPE_TABLE));
        if (bits & (LuaSymbol::TYPE_STRING | LuaSymbol::TYPE_BYTE_LIST)) options.push_back(entry(LuaSymbol::TYPE_STRING));
        if (bits & (LuaSymbol::TYPE_INTEGER | LuaSymbol::TYPE_FLOAT | LuaSymbol::TYPE_ENTITY_ID))
            options.push_back(entry(LuaSymbol::TYPE_INTEGER));
        if (bits & LuaSymbol::TYPE_BOOLEAN) options.push_back(entry(LuaSymbol::TYPE_BOOLEAN));
        if (bits & LuaSymbol::TYPE_FUNCTION) options.push_back(entry(LuaSymbol::TYPE_FUNCTION));
        if (bits & LuaSymbol::TYPE_ANY) options.push_back(any);
        if (options.empty()) return any;
        return arena->addType(UnionType{std::move(options)});
    }
    if (symbol.classNames.empty()) {
        // Bits must match an entry exactly. A combination that has none, such as two base types
        // without TYPE_UNION, is any, and is stored so that the next lookup finds it.
        auto it = baseTypes.find(bits);
        if (it != baseTypes.end()) return it->second;
        baseTypes[bits] = any;
        return any;
    }
    std::vector<TypeId> types = classTypesOf(symbol);
    // Without TYPE_UNION only the first class name decides.
    return types.empty() ? any : types.front();
}
