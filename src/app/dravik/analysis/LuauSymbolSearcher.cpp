/*
 * Walks the syntax tree of a Lua file and fills the symbol tree: a first visitor creates symbols
 * for members, locals, parameters and returns, and a second one gives them types from the values
 * assigned to them. In both, scopeStack holds the symbols whose definitions surround the current
 * node, and a value is walked with its target on top so that what it declares is found under that
 * target. The second visitor only looks symbols up, so it needs the tree the first has built. Both
 * find globals through globalNames and add nothing to it here.
 */
#include <cmath>
#include <cstdio>

#include "app/dravik/analysis/LuaSourceFile.h"
#include "app/dravik/analysis/SymbolExtraction.h"
#include "app/dravik/symbols/LuaSymbol.h"

using namespace Luau;

namespace {

bool startsUpper(std::string_view text) { return !text.empty() && text[0] >= 'A' && text[0] <= 'Z'; }

std::string_view nameOf(const AstName& name) { return name.value ? std::string_view(name.value) : std::string_view(); }

// The result is a raw pointer with no owner yet: each caller here hands it to addChild. Position
// -1 marks a symbol with no place in the text.
LuaSymbol* makeSymbol(std::string_view name, uint16_t typeBits, uint16_t flags, int32_t position) {
    auto* symbol = new LuaSymbol(name, typeBits, flags, 0);
    symbol->position = position;
    return symbol;
}

// A table that only was "any" so far becomes a table.
void becomeTable(LuaSymbol* symbol) {
    // The other bits stay, and a symbol without the any bit is left alone, so a function that is
    // given a field remains a function.
    if (symbol->typeBits & LuaSymbol::TYPE_ANY)
        symbol->typeBits = static_cast<uint16_t>((symbol->typeBits & ~LuaSymbol::TYPE_ANY) | LuaSymbol::TYPE_TABLE);
}

}  // namespace

int32_t LuauSymbolSearcher::positionOf(const Position& position) const { return nodePosition(*source, position); }

// Each value is walked with its target as the scope: for Foo.bar = function(a) end, bar is found
// or made under Foo and a then becomes a child of bar. The result is false because the values were
// walked here and must not be walked twice.
bool LuauSymbolSearcher::visit(AstStatAssign* node) {
    const size_t count = std::min(node->vars.size, node->values.size);
    for (size_t i = 0; i < count; ++i) {
        AstExpr* value = node->values[i];
        const bool definesFunction = value->is<AstExprFunction>();
        LuaSymbol* target = resolveTarget(node->vars[i], false, definesFunction);
        if (!target) {
            value->visit(this);
            continue;
        }
        scopeStack.push_back(target);
        if (definesFunction) {
            placeDefinition(target, node->vars[i]);
            markFunction(target, value->location);
            // Set right before the walk: the function visitor compares its node with it and clears
            // it, so a value set earlier would not survive another function walked in between.
            definedFunction = value->as<AstExprFunction>();
        }
        value->visit(this);
        scopeStack.pop_back();
    }
    return false;
}

// declareLocal gives null only for the name _, whose value is then walked in the enclosing scope.
// In local a, b = 1 the pair loop takes a, and b is declared afterwards without a value.
bool LuauSymbolSearcher::visit(AstStatLocal* node) {
    const size_t count = std::min(node->vars.size, node->values.size);
    for (size_t i = 0; i < count; ++i) {
        AstExpr* value = node->values[i];
        LuaSymbol* local = declareLocal(currentScope(), node->vars[i], false, nullptr);
        if (!local) {
            value->visit(this);
            continue;
        }
        scopeStack.push_back(local);
        if (auto* function = value->as<AstExprFunction>()) {
            markFunction(local, value->location);
            definedFunction = function;
        }
        value->visit(this);
        scopeStack.pop_back();
    }
    for (size_t i = count; i < node->vars.size; ++i) declareLocal(currentScope(), node->vars[i], false, nullptr);
    for (size_t i = count; i < node->values.size; ++i) node->values[i]->visit(this);
    return false;
}

bool LuauSymbolSearcher::visit(AstStatFunction* node) {
    LuaSymbol* function = resolveTarget(node->name, false, true);
    if (!function) {
        node->func->visit(this);
        return false;
    }
    placeDefinition(function, node->name);
    markFunction(function, node->location);
    scopeStack.push_back(function->parent ? function->parent : globalsRoot);
    scopeStack.push_back(function);
    definedFunction = node->func;
    node->func->visit(this);
    scopeStack.pop_back();
    scopeStack.pop_back();
    return false;
}

bool LuauSymbolSearcher::visit(AstStatLocalFunction* node) {
    LuaSymbol* function = declareLocal(currentScope(), node->name, false, nullptr);
    if (!function) {
        node->func->visit(this);
        return false;
    }
    markFunction(function, node->func->location);
    scopeStack.push_back(function);
    definedFunction = node->func;
    node->func->visit(this);
    scopeStack.pop_back();
    return false;
}

bool LuauSymbolSearcher::visit(AstStatFor* node) {
    LuaSymbol* variable = declareLocal(currentScope(), node->var, false, nullptr);
    // step is null when the loop leaves it out. One number literal as start or step is enough: for
    // i = 1, n gives i the float type, while for i = a, b leaves its type as it was.
    if (variable && ((node->step && node->step->is<AstExprConstantNumber>()) || node->from->is<AstExprConstantNumber>()))
        variable->typeBits = LuaSymbol::TYPE_FLOAT;
    return true;
}

bool LuauSymbolSearcher::visit(AstStatForIn* node) {
    for (AstLocal* variable : node->vars) declareLocal(currentScope(), variable, false, nullptr);
    return true;
}

bool LuauSymbolSearcher::visit(AstStatReturn* node) {
    // A return in a function literal passed to a call is not a result of the enclosing scope; its
    // expressions are still walked.
    if (inFunctionArgument) return true;
    LuaSymbol* scope = currentScope();
    std::vector<LuaSymbol*> returns;
    scope->collectChildren(LuaSymbol::SYMBOL_RETURN, returns);
    auto localName = [](AstExpr* expr) -> std::string_view {
        auto* local = expr->as<AstExprLocal>();
        if (!local || nameOf(local->local->name) == "_") return {};
        return nameOf(local->local->name);
    };
    // Returns are matched by place across the return statements of a function. After return nil,
    // which makes an unnamed slot 0, return obj, err with two locals names slot 0 obj and adds
    // slot 1 err; a slot that has a name keeps it.
    for (size_t j = 0; j < node->list.size; ++j) {
        const std::string_view name = localName(node->list[j]);
        if (j < returns.size()) {
            if (returns[j]->name.empty() && !name.empty()) returns[j]->setName(name);
            continue;
        }
        scope->addChild(makeSymbol(name, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_RETURN, positionOf(node->location.begin)));
    }
    return true;
}

// Only constant string keys become members, as in {a = 1} or {["a"] = 1}; list items and computed
// keys are passed over. Values are not walked, so a nested table adds no members of its own.
bool LuauSymbolSearcher::visit(AstExprTable* node) {
    LuaSymbol* scope = currentScope();
    for (const AstExprTable::Item& item : node->items) {
        auto* key = item.key ? item.key->as<AstExprConstantString>() : nullptr;
        if (!key) continue;
        LuaSymbol* member = makeSymbol(key->view(), LuaSymbol::TYPE_ANY,
                                       LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC,
                                       positionOf(key->location.begin));
        scope->addChild(member);
        applyConstantDefault(member, item.value);
    }
    if (scope->typeBits & LuaSymbol::TYPE_ANY) scope->typeBits = LuaSymbol::TYPE_TABLE;
    return false;
}

bool LuauSymbolSearcher::visit(AstExprFunction* node) {
    LuaSymbol* scope = currentScope();
    // The lookup goes by the symbol's position, so a definition must have been placed before its
    // function is walked.
    const LuaDocFunction* doc =
        (scope->flags & LuaSymbol::SYMBOL_DOCUMENTABLE) ? source->findLuaDocFunction(*scope) : nullptr;
    // Only the function that the scope's definition defines gives it parameters; a closure built
    // in its body, or passed to a call, declares plain locals there.
    const bool defined = node == definedFunction;
    definedFunction = nullptr;
    for (AstLocal* parameter : node->args) declareLocal(scope, parameter, defined && !inFunctionArgument, doc);
    if (defined && node->vararg && !(scope->flags & LuaSymbol::SYMBOL_VARIADIC)) {
        scope->addChild(
            makeSymbol("...", LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_PARAMETER | LuaSymbol::SYMBOL_VARIADIC, -1));
        scope->flags |= LuaSymbol::SYMBOL_VARIADIC;
    }
    // The body comes before the documented returns because its return statements create the
    // children those entries are matched with.
    node->body->visit(this);
    if (!doc) return false;
    scope->description = doc->description;
    // A return of the same name is preferred, then the first unnamed one. For return n + 1
    // documented as count, the unnamed child takes the name count and is no longer free for the
    // next entry. An entry that finds neither is dropped.
    for (const LuaDocParam& entry : doc->returns) {
        LuaSymbol* documented = nullptr;
        for (LuaSymbol* child : scope->children)
            if ((child->flags & LuaSymbol::SYMBOL_RETURN) && child->name == entry.name) {
                documented = child;
                break;
            }
        if (!documented)
            for (LuaSymbol* child : scope->children)
                if ((child->flags & LuaSymbol::SYMBOL_RETURN) && child->name.empty()) {
                    documented = child;
                    documented->setName(entry.name);
                    break;
                }
        if (!documented) continue;
        (void)LuaSymbol::parseTypeString(entry.type, documented->typeBits, documented->classNames);
        documented->description = entry.description;
    }
    return false;
}

bool LuauSymbolSearcher::visit(AstExprCall* node) {
    if (auto* callee = node->func->as<AstExprGlobal>(); callee && node->args.size >= 1) {
        if (nameOf(callee->name) == "Class") {
            if (LuaSymbol* cls = resolveTarget(node->args[0], false)) {
                // For Class(Foo, Bar) the class names of Foo become just Bar. A second argument
                // that is not a global with a capital A to Z in front leaves the list as it was.
                auto* base = node->args.size >= 2 ? node->args[1]->as<AstExprGlobal>() : nullptr;
                if (base && startsUpper(nameOf(base->name))) {
                    cls->classNames.assign(1, std::string(nameOf(base->name)));
                    cls->typeBits = LuaSymbol::TYPE_TABLE;
                }
                // Called after the base is set, because the generated members copy the class
                // names.
                addClassMembers(cls);
            }
        } else if (nameOf(callee->name) == "Enum") {
            if (LuaSymbol* enumeration = resolveTarget(node->args[0], false)) {
                enumeration->typeBits = LuaSymbol::TYPE_TABLE;
                addEnumMembers(enumeration);
            }
        }
    }
    for (AstExpr* argument : node->args) {
        if (argument->is<AstExprFunction>()) inFunctionArgument = true;
        argument->visit(this);
        inFunctionArgument = false;
    }
    return false;
}

bool LuauSymbolSearcher::inThisFile(const LuaSymbol* symbol) const {
    while (symbol->parent) symbol = symbol->parent;
    return symbol == globalsRoot;
}

// The position becomes that of the last part of the name: function a.b.c() is placed at c. This
// has to run before markFunction, which measures the length from here.
void LuauSymbolSearcher::placeDefinition(LuaSymbol* function, AstExpr* name) {
    // A function is where the statement that defines it names it, also a local declared ahead of
    // it or a global first assigned elsewhere; another file's symbol, the root and the table that
    // self stands for keep their places.
    if (!function->parent || !inThisFile(function)) return;
    if (auto* local = name->as<AstExprLocal>(); local && nameOf(local->local->name) == "self") return;
    if (auto* member = name->as<AstExprIndexName>())
        function->position = positionOf(member->indexLocation.begin);
    else if (auto* index = name->as<AstExprIndexExpr>())
        function->position = positionOf(index->index->location.begin);
    else
        function->position = positionOf(name->location.begin);
}

// Finds the symbol an expression names and makes missing parts on the way: for Foo.bar.baz = 1
// with Foo known and bar missing, the inner call makes bar under Foo, then baz is added and bar
// turns from any into a table. Null comes back for _, for an unknown global and for a computed
// key, and then passes up through the outer calls.
LuaSymbol* LuauSymbolSearcher::resolveTarget(AstExpr* expr, bool noCreate, bool definesFunction) {
    if (auto* member = expr->as<AstExprIndexName>()) {
        LuaSymbol* parent = resolveTarget(member->expr, false);
        if (!parent) return nullptr;
        const std::string_view name = nameOf(member->index);
        LuaSymbol* child = parent->findChild(name);
        // A file's own new or copy replaces the generated one.
        if (child && (child->typeBits & LuaSymbol::TYPE_FUNCTION) && (name == "new" || name == "copy")) {
            parent->removeChild(child);
            delete child;
            child = nullptr;
        }
        if (child) {
            if (parent->fileId != fileId) return child;
            // Only a new definition moves a function: self.onclose = nil leaves the method where it is.
            if ((child->typeBits & LuaSymbol::TYPE_FUNCTION) && !definesFunction) return child;
            child->position = positionOf(member->indexLocation.begin);
            // A dot marks the member static and a colon clears the mark, so the last definition
            // decides.
            if (member->op == '.')
                child->flags |= LuaSymbol::SYMBOL_STATIC;
            else
                child->flags &= static_cast<uint16_t>(~LuaSymbol::SYMBOL_STATIC);
            return child;
        }
        if (noCreate) return nullptr;
        const uint16_t flags =
            static_cast<uint16_t>(LuaSymbol::SYMBOL_GLOBAL | (member->op == '.' ? LuaSymbol::SYMBOL_STATIC : 0));
        child = makeSymbol(name, LuaSymbol::TYPE_ANY, flags, positionOf(member->indexLocation.begin));
        parent->addChild(child);
        becomeTable(parent);
        return child;
    }
    if (auto* global = expr->as<AstExprGlobal>()) {
        const std::string_view name = nameOf(global->name);
        if (name == "_") return nullptr;
        auto it = globalNames->find(name);
        return it == globalNames->end() ? nullptr : it->second;
    }
    if (auto* local = expr->as<AstExprLocal>()) {
        const std::string_view name = nameOf(local->local->name);
        if (name == "_") return nullptr;
        if (name == "self") {
            if (scopeStack.empty()) return globalsRoot;
            LuaSymbol* top = scopeStack.back();
            // Inside a method the top of the stack is the function, so self.x = 1 in Foo:load must
            // go one step up to put x on Foo.
            if ((top->typeBits & LuaSymbol::TYPE_FUNCTION) && top->parent &&
                (top->parent->typeBits & LuaSymbol::TYPE_TABLE))
                return top->parent;
            return top;
        }
        LuaSymbol* scope = currentScope();
        if (LuaSymbol* existing = scope->findChild(name)) return existing;
        if (noCreate) return nullptr;
        LuaSymbol* created = makeSymbol(name, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_LOCAL, positionOf(expr->location.begin));
        scope->addChild(created);
        return created;
    }
    if (auto* index = expr->as<AstExprIndexExpr>()) {
        LuaSymbol* parent = resolveTarget(index->expr, noCreate);
        auto* key = index->index->as<AstExprConstantString>();
        if (!parent || !key) return nullptr;
        if (LuaSymbol* existing = parent->findChild(key->view())) return existing;
        if (noCreate) return nullptr;
        LuaSymbol* created = makeSymbol(key->view(), LuaSymbol::TYPE_ANY,
                                        LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC,
                                        positionOf(key->location.begin));
        parent->addChild(created);
        becomeTable(parent);
        return created;
    }
    return nullptr;
}

LuaSymbol* LuauSymbolSearcher::declareLocal(LuaSymbol* scope, const AstLocal* local, bool parameter,
                                            const LuaDocFunction* doc) {
    const std::string_view name = nameOf(local->name);
    if (name == "_") return nullptr;
    // A name already declared in the scope keeps its symbol, type and flags, so two locals of one
    // name in a function share one symbol.
    if (LuaSymbol* existing = scope->findChild(name)) return existing;
    uint16_t flags = LuaSymbol::SYMBOL_LOCAL;
    if (parameter && (scope->typeBits & LuaSymbol::TYPE_FUNCTION)) flags |= LuaSymbol::SYMBOL_PARAMETER;
    LuaSymbol* symbol = makeSymbol(name, LuaSymbol::TYPE_ANY, flags, positionOf(local->location.begin));
    if (auto* reference = local->annotation ? local->annotation->as<AstTypeReference>() : nullptr)
        (void)LuaSymbol::parseTypeString(nameOf(reference->name), symbol->typeBits, symbol->classNames);
    if (doc)
        for (const LuaDocParam& entry : doc->params)
            if (entry.name == name) {
                (void)LuaSymbol::parseTypeString(entry.type, symbol->typeBits, symbol->classNames);
                symbol->description = entry.description;
                break;
            }
    scope->addChild(symbol);
    return symbol;
}

// The position must be settled before the call, as the length is the distance from it: position 20
// and a range ending at 95 give 75. Earlier type bits are replaced.
void LuauSymbolSearcher::markFunction(LuaSymbol* function, const Location& range) {
    function->typeBits = LuaSymbol::TYPE_FUNCTION;
    // Another file's global (a file that defines it again) keeps the extent it has in its file.
    if (inThisFile(function)) function->length = positionOf(range.end) - function->position;
    function->flags &= static_cast<uint16_t>(~LuaSymbol::SYMBOL_GENERATED);
    // Members of tables and direct children of the root can be documented; a local function inside
    // another function does not get the flag, so the LuaDoc lookup is skipped for it.
    if ((function->flags & LuaSymbol::SYMBOL_GLOBAL) ||
        (function->parent && (function->parent->flags & LuaSymbol::SYMBOL_ROOT)))
        function->flags |= LuaSymbol::SYMBOL_DOCUMENTABLE;
}

// Only names of capital letters and underscores count as constants: MAX_COUNT passes, LEVEL_2
// fails on its digit. Returns false without touching the symbol for another name or for a value
// that is not a string, number or boolean.
bool LuauSymbolSearcher::applyConstantDefault(LuaSymbol* symbol, const AstExpr* value) {
    for (char c : symbol->name)
        if (!((c >= 'A' && c <= 'Z') || c == '_')) return false;
    // snprintf cuts the text to 31 characters and the terminator, so at most 20 characters of a
    // string value follow the 11 of the opening part.
    char text[32];
    if (auto* string = value->as<AstExprConstantString>()) {
        const std::string copy(string->view());
        std::snprintf(text, sizeof(text), "[default = %s]", copy.c_str());
        symbol->typeBits = LuaSymbol::TYPE_STRING;
    } else if (auto* number = value->as<AstExprConstantNumber>()) {
        std::snprintf(text, sizeof(text), "[default = %g]", number->value);
        symbol->typeBits = number->value != std::floor(number->value) ? LuaSymbol::TYPE_FLOAT : LuaSymbol::TYPE_INTEGER;
    } else if (auto* boolean = value->as<AstExprConstantBool>()) {
        std::snprintf(text, sizeof(text), "[default = %s]", boolean->value ? "true" : "false");
        symbol->typeBits = LuaSymbol::TYPE_BOOLEAN;
    } else {
        return false;
    }
    symbol->description = text;
    return true;
}

namespace {

struct MemberPart {
    const char* name;
    uint16_t typeBits;
    uint16_t flags;
};

LuaSymbol* addGenerated(LuaSymbol* owner, const char* name, uint16_t flags, std::initializer_list<MemberPart> parts) {
    LuaSymbol* function = makeSymbol(name, LuaSymbol::TYPE_FUNCTION, flags, -1);
    for (const MemberPart& part : parts) function->addChild(makeSymbol(part.name, part.typeBits, part.flags, -1));
    owner->addChild(function);
    return function;
}

}  // namespace

// Adds the functions that a Class call gives a table. When the file later defines its own new or
// copy, resolveTarget deletes the generated one; for the other names the generated symbol is
// reused and markFunction clears its generated flag.
void LuauSymbolSearcher::addClassMembers(LuaSymbol* cls) {
    constexpr uint16_t global = LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_GENERATED;
    constexpr uint16_t staticGlobal = global | LuaSymbol::SYMBOL_STATIC;
    constexpr uint16_t parameter = LuaSymbol::SYMBOL_PARAMETER;
    constexpr uint16_t result = LuaSymbol::SYMBOL_RETURN;
    LuaSymbol* made = addGenerated(cls, "new", staticGlobal,
                                   {{"mt", LuaSymbol::TYPE_ANY, parameter}, {"obj", LuaSymbol::TYPE_TABLE, result}});
    // Index 1 is obj, behind mt at index 0; a change in the list above must change the index too.
    made->children[1]->classNames = cls->classNames;
    made = addGenerated(cls, "copy", staticGlobal, {{"obj", LuaSymbol::TYPE_TABLE, result}});
    made->children[0]->classNames = cls->classNames;
    addGenerated(cls, "isa", global, {{"other", LuaSymbol::TYPE_ANY, parameter}});
    made = addGenerated(cls, "class", global, {{"class", LuaSymbol::TYPE_TABLE, result}});
    made->children[0]->setClassType(cls->name);
    made = addGenerated(cls, "superClass", global, {{"superClass", LuaSymbol::TYPE_ANY, result}});
    if (!cls->classNames.empty()) made->children[0]->classNames = cls->classNames;
}

// Parameters stand before returns in each list. Some functions, such as writeStream, have no
// return, so copyType leaves a target assigned from a call to them as it was.
void LuauSymbolSearcher::addEnumMembers(LuaSymbol* enumeration) {
    constexpr uint16_t flags = LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC | LuaSymbol::SYMBOL_GENERATED;
    constexpr uint16_t p = LuaSymbol::SYMBOL_PARAMETER;
    constexpr uint16_t r = LuaSymbol::SYMBOL_RETURN;
    constexpr uint16_t ANY = LuaSymbol::TYPE_ANY, STR = LuaSymbol::TYPE_STRING, INT = LuaSymbol::TYPE_INTEGER,
                       TAB = LuaSymbol::TYPE_TABLE, BOOL = LuaSymbol::TYPE_BOOLEAN, ID = LuaSymbol::TYPE_ENTITY_ID;
    addGenerated(enumeration, "getByName", flags, {{"name", STR, p}, {"value", INT, r}});
    addGenerated(enumeration, "getName", flags, {{"id", INT, p}, {"name", STR, r}});
    addGenerated(enumeration, "getAll", flags, {{"all", TAB, r}});
    addGenerated(enumeration, "getAllOrdered", flags, {{"all", TAB, r}});
    addGenerated(enumeration, "getAllOrderedByName", flags, {{"all", TAB, r}});
    addGenerated(enumeration, "getAllNames", flags, {{"names", STR, r}});
    addGenerated(enumeration, "getNumBits", flags, {{"numBits", INT, r}});
    addGenerated(enumeration, "writeStream", flags, {{"streamId", ID, p}, {"value", INT, p}});
    addGenerated(enumeration, "readStream", flags, {{"streamId", ID, p}, {"value", INT, r}});
    addGenerated(enumeration, "loadFromXMLFile", flags, {{"xmlFile", ANY, p}, {"key", STR, p}, {"value", INT, r}});
    addGenerated(enumeration, "saveToXMLFile", flags,
                 {{"xmlFile", ANY, p}, {"key", STR, p}, {"value", INT, p}});
    addGenerated(enumeration, "registerXMLPath", flags,
                 {{"schema", ANY, p},
                  {"path", STR, p},
                  {"description", STR, p},
                  {"defaultValue", ANY, p},
                  {"isRequired", BOOL, p}});
}

// ---------------------------------------------------------------------------------------------
// Pass 3: types of assigned values

void LuauTypeAssigner::assignValue(LuaSymbol* target, AstExpr* value, bool onlyUntyped) {
    if (!target) {
        value->visit(this);
        return;
    }
    // A call resolves to the symbol of its function, so x = Foo.new() reaches copyType with new as
    // the source and takes the type of its first return.
    if (LuaSymbol* source = resolveExisting(value)) {
        // A plain assignment keeps a type the symbol already has; a local takes the value's.
        if (!onlyUntyped || target->typeBits == LuaSymbol::TYPE_ANY ||
            (target->typeBits == LuaSymbol::TYPE_TABLE && target->classNames.empty()))
            copyType(target, source);
        return;
    }
    // Values that name no symbol, such as function literals, are walked inside the target, where
    // the first visitor put their locals.
    scopeStack.push_back(target);
    value->visit(this);
    scopeStack.pop_back();
}

bool LuauTypeAssigner::visit(AstStatAssign* node) {
    const size_t count = std::min(node->vars.size, node->values.size);
    for (size_t i = 0; i < count; ++i) {
        AstExpr* value = node->values[i];
        assignValue(resolveExisting(node->vars[i]), value, true);
    }
    for (size_t i = count; i < node->values.size; ++i) node->values[i]->visit(this);
    return false;
}

bool LuauTypeAssigner::visit(AstStatLocal* node) {
    const size_t count = std::min(node->vars.size, node->values.size);
    for (size_t i = 0; i < count; ++i) {
        AstExpr* value = node->values[i];
        assignValue(findLocal(nameOf(node->vars[i]->name)), value, false);
    }
    for (size_t i = count; i < node->values.size; ++i) node->values[i]->visit(this);
    return false;
}

bool LuauTypeAssigner::visit(AstStatFunction* node) {
    LuaSymbol* function = resolveExisting(node->name);
    if (!function) {
        node->func->visit(this);
        return false;
    }
    // The parent goes below the function so that findLocal, going down the stack for self, can
    // reach the class table: in Foo:load that is Foo.
    scopeStack.push_back(function->parent ? function->parent : globalsRoot);
    scopeStack.push_back(function);
    node->func->visit(this);
    scopeStack.pop_back();
    scopeStack.pop_back();
    return false;
}

bool LuauTypeAssigner::visit(AstStatLocalFunction* node) {
    LuaSymbol* function = findLocal(nameOf(node->name->name));
    if (function) scopeStack.push_back(function);
    node->func->visit(this);
    if (function) scopeStack.pop_back();
    return false;
}

LuaSymbol* LuauTypeAssigner::resolveExisting(AstExpr* expr) {
    if (auto* member = expr->as<AstExprIndexName>()) {
        LuaSymbol* base = resolveExisting(member->expr);
        if (!base) return nullptr;
        if (LuaSymbol* child = base->findChild(nameOf(member->index))) return child;
        // Reached only when missionClass has no new of its own; the global named by
        // missionBaseClass is used instead, so a value from missionClass.new() is typed from that
        // symbol.
        if (base->name == "missionClass" && nameOf(member->index) == "new") {
            auto it = globalNames->find(missionBaseClass);
            return it == globalNames->end() ? nullptr : it->second;
        }
        return nullptr;
    }
    if (auto* global = expr->as<AstExprGlobal>()) {
        if (nameOf(global->name) == "_") return nullptr;
        auto it = globalNames->find(nameOf(global->name));
        return it == globalNames->end() ? nullptr : it->second;
    }
    if (auto* local = expr->as<AstExprLocal>()) return findLocal(nameOf(local->local->name));
    if (auto* index = expr->as<AstExprIndexExpr>()) {
        auto* key = index->index->as<AstExprConstantString>();
        if (!key) return nullptr;
        LuaSymbol* base = resolveExisting(index->expr);
        return base ? base->findChild(key->view()) : nullptr;
    }
    if (auto* call = expr->as<AstExprCall>()) return resolveExisting(call->func);
    return nullptr;
}

// self is the innermost class table on the stack; without one it is looked up like an ordinary
// name. Other names are sought only among the children of the top scope, or of the root when the
// stack is empty.
LuaSymbol* LuauTypeAssigner::findLocal(std::string_view name) {
    if (name == "_") return nullptr;
    if (name == "self")
        for (auto it = scopeStack.rbegin(); it != scopeStack.rend(); ++it)
            if ((*it)->isClassTable()) return *it;
    LuaSymbol* scope = scopeStack.empty() ? globalsRoot : scopeStack.back();
    return scope->findChild(name);
}

void LuauTypeAssigner::copyType(LuaSymbol* target, const LuaSymbol* source) {
    if (target->isClassTable() || target == source) return;
    auto addClass = [&](const std::string& name) {
        if (std::find(target->classNames.begin(), target->classNames.end(), name) == target->classNames.end())
            target->classNames.push_back(name);
    };
    // A function as source stands for the result of calling it, so its first return decides, and a
    // function without one leaves the target unchanged.
    if (source->typeBits & LuaSymbol::TYPE_FUNCTION) {
        const LuaSymbol* result = nullptr;
        for (const LuaSymbol* child : source->children)
            if (child->flags & LuaSymbol::SYMBOL_RETURN) {
                result = child;
                break;
            }
        if (!result) return;
        // A return named self without a class takes the nearest class table above the function:
        // after a = b:setX(), where setX of Foo returns self, a is a table of class Foo. If no
        // such table is found, a still becomes a table but gains no class name.
        if (result->name == "self" && result->classNames.empty()) {
            target->typeBits = LuaSymbol::TYPE_TABLE;
            for (const LuaSymbol* up = source->parent; up && !(up->flags & LuaSymbol::SYMBOL_ROOT); up = up->parent)
                if (up->isClassTable()) {
                    addClass(up->name);
                    break;
                }
            return;
        }
        target->typeBits = result->typeBits;
        target->classNames = result->classNames;
        return;
    }
    // The class itself used as a value: local c = Foo makes c a table of class Foo.
    if (source->isClassTable()) {
        target->typeBits = LuaSymbol::TYPE_TABLE;
        addClass(source->name);
        return;
    }
    // A typed target gives way only to a source with more class names: a number keeps its type
    // against a string, but is overwritten by a table with one class name. A target of type any
    // takes the source's type and names as they are.
    if (!(target->typeBits & LuaSymbol::TYPE_ANY) && target->classNames.size() >= source->classNames.size()) return;
    target->typeBits = source->typeBits;
    target->classNames = source->classNames;
}
