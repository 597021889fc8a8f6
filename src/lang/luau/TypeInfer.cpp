/*
 * Infers types for one Luau module by walking its syntax tree and collects the errors found on the
 * way. A first pass over the tree records assigned globals, reassigned locals, written keys and
 * alias names, and the main walk then visits the statements in order and relies on those sets.
 * Statements hand their expressions to the expression walk, which looks up properties, checks
 * calls against known signatures and resolves annotations to types. What can't be determined
 * mostly becomes the any type, which converts both ways and so keeps follow-up errors away.
 * Errors, the nesting counter, local types and aliases are shared state of the checker object.
 */
#include "lang/luau/TypeInfer.h"

#include "lang/luau/StringUtils.h"

#include <exception>

namespace Luau {

namespace {

// Nesting beyond this many expression or statement levels is not checked (the parser accepts
// up to a thousand chained operations; the worker's stack is 1 MiB).
constexpr int kMaxCheckDepth = 150;
// Steps along an __index chain before it counts as a loop.
constexpr int kMaxIndexChain = 64;

}  // namespace

// Walks from this scope outwards, so an inner binding hides an outer one of the same name. The
// result points into the scope's own map and must not be kept once that entry is gone; null means
// that no enclosing scope has the name.
const Binding* Scope::lookup(const Name& name) const {
    for (const Scope* s = this; s; s = s->parent.get()) {
        auto it = s->bindings.find(name);
        if (it != s->bindings.end()) return &it->second;
    }
    return nullptr;
}

// Same outward walk as for values, but over the separate map of type names, so a value and a type
// may share a name.
std::optional<TypeId> Scope::lookupType(const Name& name) const {
    for (const Scope* s = this; s; s = s->parent.get()) {
        auto it = s->typeBindings.find(name);
        if (it != s->typeBindings.end()) return it->second;
    }
    return std::nullopt;
}

// These are the type names an annotation can use without an alias. resolveType falls back to any
// for a name that is neither here nor an alias, so leaving one out silently turns off checks for
// it.
GlobalTypes::GlobalTypes() : globalScope(std::make_shared<Scope>()) {
    const BuiltinTypes& b = builtinTypes();
    globalScope->typeBindings = {{"any", b.anyType},        {"nil", b.nilType},         {"string", b.stringType},
                                 {"number", b.numberType},  {"boolean", b.booleanType}, {"table", b.tableType},
                                 {"unknown", b.unknownType}};
}

// An existing binding of the same name in that scope is replaced. The documentation symbol joins
// package and name: "pkg" and "print" give "pkg/global/print".
void addGlobalBinding(GlobalTypes& globals, const ScopePtr& scope, const std::string& name, TypeId ty,
                      const std::string& packageName) {
    (void)globals;
    Binding binding;
    binding.typeId = ty;
    binding.documentationSymbol = packageName + "/global/" + name;
    scope->bindings[name] = std::move(binding);
}

void addGlobalBinding(GlobalTypes& globals, const std::string& name, TypeId ty, const std::string& packageName) {
    addGlobalBinding(globals, globals.globalScope, name, ty, packageName);
}

// Hands out a copy, so the caller's binding is unaffected by later changes to the scope.
std::optional<Binding> tryGetGlobalBinding(const GlobalTypes& globals, const std::string& name) {
    if (const Binding* b = globals.globalScope->lookup(name)) return *b;
    return std::nullopt;
}

// Raises the nesting counter for the lifetime of one call and lowers it on each way out, early
// returns and exceptions included. It holds a reference, so the counter must outlive it.
struct TypeChecker::DepthGuard {
    explicit DepthGuard(int& counter) : depth(counter) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

TypeChecker::TypeChecker(const GlobalTypes& globalTypes, const ModuleName& moduleName)
    : builtinTypes(Luau::builtinTypes()), globals(globalTypes), globalScope(globalTypes.globalScope) {
    nilType = builtinTypes.nilType;
    numberType = builtinTypes.numberType;
    stringType = builtinTypes.stringType;
    booleanType = builtinTypes.booleanType;
    anyType = builtinTypes.anyType;
    unknownType = builtinTypes.unknownType;
    anyTypePack = builtinTypes.anyTypePack;
    module.name = moduleName;
    // The module gets a child scope of its own: names added to it hide globals during lookup
    // without changing the global scope passed in.
    moduleScope = std::make_shared<Scope>(globalScope);
}

// Binds the name to any in the module scope, so reading it is no unknown symbol and calls through
// it are not checked. It has to be called before check() to have an effect, and it hides a global
// binding of the same name.
void TypeChecker::addKnownGlobal(const std::string& name) {
    Binding binding;
    binding.typeId = anyType;
    moduleScope->bindings[name] = binding;
}

// The result is moved out of the checker, so a checker serves for one run. A null root yields the
// module without walking anything, and after an exception the errors collected up to then are
// still returned.
Module TypeChecker::check(AstStatBlock* root) {
    if (!root) return std::move(module);
    try {
        // Has to come first: checkExpr consults the assigned globals and declareLocal the
        // reassigned locals, and both may be assigned further down than the place being checked.
        prepass(root);
        checkBlock(root);
    } catch (const std::exception& e) {
        // a fault of the checker must not end the analysis of the file
        reportError(root->location, GenericError{std::string("Internal error in the type checker: ") + e.what()});
    }
    return std::move(module);
}

void TypeChecker::reportError(const TypeError& error) {
    TypeError e = error;
    // An error built without a module name is attributed to the module being checked; a name
    // already set is kept.
    if (e.moduleName.empty()) e.moduleName = module.name;
    module.errors.push_back(std::move(e));
}

void TypeChecker::reportError(const Location& location, TypeErrorData data) {
    reportError(TypeError(location, module.name, std::move(data)));
}

// Only tests the limit; the caller must create a DepthGuard after a true result, or the level is
// not counted. At depth 149 the call still passes and the guard makes it 150, so the next level is
// refused. The error is reported once per checker, however many places are too deep.
bool TypeChecker::enter(const Location& location) {
    if (depth < kMaxCheckDepth) return true;
    if (!tooComplexReported) {
        tooComplexReported = true;
        reportError(location, CodeTooComplex{});
    }
    return false;
}

// Finds what the checker needs before it walks the module in order: every global the module
// assigns (in any function) and every local assigned after its declaration.
void TypeChecker::prepass(AstStatBlock* root) {
    // Each visit returns true so that the walk goes on into the children; otherwise assignments
    // inside nested function bodies would be missed.
    struct Collector : AstVisitor {
        TypeChecker* self;
        bool visit(AstStatAssign* node) override {
            for (AstExpr* var : node->vars) note(var);
            return true;
        }
        bool visit(AstStatCompoundAssign* node) override {
            note(node->var);
            return true;
        }
        bool visit(AstStatFunction* node) override {
            note(node->name);
            return true;
        }
        bool visit(AstStatTypeAlias* node) override {
            // The null entry makes a use ahead of the declaration resolve to any, instead of to a
            // global type with the same name. checkStat fills in the real type when it reaches the
            // alias.
            self->typeAliases.emplace(node->name.value ? node->name.value : "", nullptr);
            return true;
        }
        void note(AstExpr* var) {
            // The key is recorded without its table: after `a.size = 1`, a read of `size` on
            // another table that isn't persistent goes unreported too.
            if (AstExprIndexName* index = var->as<AstExprIndexName>())
                self->writtenKeys.insert(index->index.value ? index->index.value : "");
            if (AstExprGlobal* g = var->as<AstExprGlobal>())
                self->assignedGlobals.insert(g->name.value ? g->name.value : "");
            else if (AstExprLocal* l = var->as<AstExprLocal>())
                self->reassignedLocals.insert(l->local);
        }
    } collector;
    collector.self = this;
    root->visit(&collector);
}

// No scope is opened or closed here. Local types are keyed by the AstLocal node and not by name,
// so two locals called x in nested blocks can't be confused.
void TypeChecker::checkBlock(AstStatBlock* block) {
    for (AstStat* stat : block->body) checkStat(stat);
}

// An annotation wins over everything else. Without one, a local that is assigned again gets any,
// because its first value says nothing about later ones: `local n = 1` is a number, but any if `n
// = "a"` follows somewhere. A null valueType means that no value is known for this local.
void TypeChecker::declareLocal(AstLocal* local, TypeId valueType) {
    if (local->annotation)
        localTypes[local] = resolveType(local->annotation);
    else if (reassignedLocals.count(local) || !valueType)
        localTypes[local] = anyType;
    else if (get<PrimitiveType>(valueType) && get<PrimitiveType>(valueType)->type == PrimitiveType::NilType)
        localTypes[local] = anyType;  // `local x = nil` is filled in later
    else
        localTypes[local] = valueType;
}

// A local that was never declared to the checker, for instance because its statement was nested
// too deeply, reads as any.
TypeId TypeChecker::localType(AstLocal* local) const {
    auto it = localTypes.find(local);
    return it == localTypes.end() ? anyType : it->second;
}

// A statement past the depth limit is skipped with all it contains. Kinds that match none of the
// tests below need no check and fall through to the end.
void TypeChecker::checkStat(AstStat* stat) {
    if (!enter(stat->location)) return;
    DepthGuard guard(depth);

    if (AstStatBlock* block = stat->as<AstStatBlock>()) {
        checkBlock(block);
        return;
    }
    if (AstStatIf* s = stat->as<AstStatIf>()) {
        // an elseif chain is walked as a loop, not as nested statements
        for (AstStatIf* cur = s; cur;) {
            checkExpr(cur->condition);
            checkBlock(cur->thenbody);
            // If the else part is another if, the loop carries on with it. A plain else body
            // leaves cur null while next is set, so it is checked once and the loop ends.
            AstStat* next = cur->elsebody;
            cur = next ? next->as<AstStatIf>() : nullptr;
            if (next && !cur) checkStat(next);
        }
        return;
    }
    if (AstStatWhile* s = stat->as<AstStatWhile>()) {
        checkExpr(s->condition);
        checkBlock(s->body);
        return;
    }
    if (AstStatRepeat* s = stat->as<AstStatRepeat>()) {
        // The body goes first because the until condition can see the locals declared in it; the
        // other way round they would not have a type yet and read as any.
        checkBlock(s->body);
        checkExpr(s->condition);
        return;
    }
    if (AstStatReturn* s = stat->as<AstStatReturn>()) {
        // The returned values are checked for errors inside them but not compared with the
        // function's return annotation.
        checkExprList(s->list);
        return;
    }
    if (AstStatExpr* s = stat->as<AstStatExpr>()) {
        checkExprPack(s->expr);
        return;
    }
    if (AstStatLocal* s = stat->as<AstStatLocal>()) {
        TypePackId values = checkExprList(s->values);
        // For `local a, b = 1, ...` the head is {number} and the varargs are the tail, so a
        // becomes number and b any. With `local a, b = 1` there is no tail, valueType stays null
        // for b, and declareLocal turns that into any.
        auto [head, tail] = flatten(values);
        for (size_t i = 0; i < s->vars.size; ++i) {
            TypeId valueType = nullptr;
            if (i < head.size())
                valueType = head[i];
            else if (tail)
                valueType = anyType;
            declareLocal(s->vars.data[i], valueType);
            // Runs after declareLocal, which has just stored the resolved annotation. The test
            // against s->values.size protects the location lookup: in `local a: number, b: number
            // = f()` there is one expression, so the second result is not compared even if its
            // type is known.
            if (s->vars.data[i]->annotation && i < head.size() && i < s->values.size)
                unify(head[i], localTypes[s->vars.data[i]], moduleScope, s->values.data[i]->location);
        }
        return;
    }
    if (AstStatFor* s = stat->as<AstStatFor>()) {
        checkExpr(s->from);
        checkExpr(s->to);
        if (s->step) checkExpr(s->step);
        declareLocal(s->var, numberType);
        checkBlock(s->body);
        return;
    }
    if (AstStatForIn* s = stat->as<AstStatForIn>()) {
        checkExprList(s->values);
        // The iterator's results are not modelled, so loop variables are any unless annotated.
        for (AstLocal* var : s->vars) declareLocal(var, anyType);
        checkBlock(s->body);
        return;
    }
    if (AstStatAssign* s = stat->as<AstStatAssign>()) {
        TypePackId values = checkExprList(s->values);
        auto [head, tail] = flatten(values);
        // A target without a matching value in the head, as b in `a, b = 1`, is passed any.
        for (size_t i = 0; i < s->vars.size; ++i)
            checkAssignTarget(s->vars.data[i], i < head.size() ? head[i] : anyType);
        return;
    }
    if (AstStatCompoundAssign* s = stat->as<AstStatCompoundAssign>()) {
        // The target is read before it is written, so it is checked as an ordinary expression. The
        // first pass has noted its name, which keeps `n += 1` on an otherwise unknown global from
        // being reported.
        checkExpr(s->var);
        checkExpr(s->value);
        return;
    }
    if (AstStatFunction* s = stat->as<AstStatFunction>()) {
        checkFunctionName(s->name);
        checkFunction(s->func);
        return;
    }
    if (AstStatLocalFunction* s = stat->as<AstStatLocalFunction>()) {
        // the local is in scope inside its own body
        localTypes[s->name] = builtinTypes.functionType;
        TypeId fn = checkFunction(s->func);
        declareLocal(s->name, fn);
        return;
    }
    if (AstStatTypeAlias* s = stat->as<AstStatTypeAlias>()) {
        std::string name = s->name.value ? s->name.value : "";
        // Type parameters are not substituted, so a generic alias stands for any wherever it is
        // used.
        if (s->generics.size || s->genericPacks.size)
            typeAliases[name] = anyType;
        else {
            typeAliases[name] = anyType;  // a self-reference resolves to any
            typeAliases[name] = resolveType(s->type);
        }
        return;
    }
    if (AstStatError* s = stat->as<AstStatError>()) {
        // The parts the parser could still recover from a broken statement are checked like
        // others, which also declares the locals in them.
        for (AstExpr* e : s->expressions) checkExpr(e);
        for (AstStat* st : s->statements) checkStat(st);
    }
}

// A plain name needs no check. `function t.f() end` counts as writing the key f to t and follows
// the same rule as an assignment.
void TypeChecker::checkFunctionName(AstExpr* name) {
    if (name->is<AstExprGlobal>() || name->is<AstExprLocal>()) return;
    checkAssignTarget(name, builtinTypes.functionType);
}

// Assigning to a plain name is always allowed, since the first pass has already recorded it. A
// write through an index is reported only if the table is sealed and persistent, lacks the key and
// has no indexer.
void TypeChecker::checkAssignTarget(AstExpr* target, TypeId valueType) {
    (void)valueType;
    if (target->is<AstExprGlobal>() || target->is<AstExprLocal>()) return;
    if (AstExprIndexName* index = target->as<AstExprIndexName>()) {
        TypeId object = checkExpr(index->expr);
        std::string key = index->index.value ? index->index.value : "";
        TypeId table = object;
        // A write lands in the table itself, so only its own keys count here and not those
        // reachable through __index. The error still names the object as the code sees it.
        if (const MetatableType* m = get<MetatableType>(object)) table = m->table;
        if (const TableType* t = get<TableType>(table); t && t->state == TableState::Sealed && table->persistent) {
            if (!t->props.count(key) && !t->indexer)
                reportError(target->location, CannotExtendTable{object, CannotExtendTable::Property, key});
        }
        return;
    }
    if (AstExprIndexExpr* index = target->as<AstExprIndexExpr>()) {
        TypeId object = checkExpr(index->expr);
        checkExpr(index->index);
        // t["k"] = v writes the key k like t.k = v.
        const AstExprConstantString* key = index->index->as<AstExprConstantString>();
        TypeId table = object;
        if (const MetatableType* m = get<MetatableType>(object)) table = m->table;
        // key is null unless the index is a string literal, so a computed index such as `t[k]` is
        // never reported.
        if (const TableType* t = get<TableType>(table); key && t && t->state == TableState::Sealed && table->persistent) {
            const std::string name(key->view());
            if (!t->props.count(name) && !t->indexer)
                reportError(target->location, CannotExtendTable{object, CannotExtendTable::Property, name});
        }
        return;
    }
    checkExpr(target);
}

// Parameters are declared before the body is walked, because the body reads their types. The
// resulting type takes its returns from the annotation or else leaves them open; they are not
// inferred from the return statements.
TypeId TypeChecker::checkFunction(AstExprFunction* func) {
    std::vector<TypeId> argTypes;
    std::vector<std::optional<FunctionArgument>> argNames;
    // self takes the first position in both lists, which matches checkCall, where the object of a
    // colon call becomes the first argument. argTypes and argNames must stay index for index
    // parallel.
    if (func->self) {
        declareLocal(func->self, anyType);
        argTypes.push_back(anyType);
        argNames.push_back(FunctionArgument{"self", func->self->location});
    }
    for (AstLocal* arg : func->args) {
        declareLocal(arg, anyType);
        argTypes.push_back(localType(arg));
        argNames.push_back(FunctionArgument{arg->name.value ? arg->name.value : "", arg->location});
    }
    std::optional<TypePackId> tail;
    if (func->vararg) tail = anyTypePack;

    TypePackId retTypes = func->returnAnnotation ? resolveTypeList(*func->returnAnnotation) : anyTypePack;

    if (func->body) checkBlock(func->body);

    FunctionType fn;
    fn.argTypes = arena().addTypePack(std::move(argTypes), tail);
    fn.retTypes = retTypes;
    fn.argNames = std::move(argNames);
    fn.hasSelf = func->self != nullptr;
    // Marks a function written in the module, for which checkCall skips the argument check: such a
    // function may be called with more or fewer arguments than it names.
    fn.definition = true;
    return arena().addType(std::move(fn));
}

// In Luau only the last expression of a list can expand to several values. In `f(), g()` the first
// call is cut to one type by checkExpr, and the second contributes its whole pack. A parenthesised
// `(g())` is a group node and therefore also gives one type.
TypePackId TypeChecker::checkExprList(const AstArray<AstExpr*>& exprs) {
    std::vector<TypeId> head;
    std::optional<TypePackId> tail;
    for (size_t i = 0; i < exprs.size; ++i) {
        AstExpr* e = exprs.data[i];
        if (i + 1 == exprs.size && (e->is<AstExprCall>() || e->is<AstExprVarargs>()))
            tail = checkExprPack(e);
        else
            head.push_back(checkExpr(e));
    }
    if (!tail) return arena().addTypePack(std::move(head));
    if (head.empty()) return *tail;
    return arena().addTypePack(std::move(head), tail);
}

TypePackId TypeChecker::checkExprPack(AstExpr* expr) {
    if (AstExprCall* call = expr->as<AstExprCall>()) {
        // A call reaches checkCall from here without passing through checkExpr, so this path has
        // to count its own level. Other expressions are counted by checkExpr.
        if (!enter(expr->location)) return anyTypePack;
        DepthGuard guard(depth);
        return checkCall(call);
    }
    if (expr->is<AstExprVarargs>()) return anyTypePack;
    return arena().addTypePack({checkExpr(expr)});
}

// Gives the one type an expression has where a single value is wanted. Subexpressions are walked
// even if the result doesn't depend on them, since their errors must still be found.
TypeId TypeChecker::checkExpr(AstExpr* expr) {
    if (!enter(expr->location)) return anyType;
    DepthGuard guard(depth);

    if (AstExprGroup* e = expr->as<AstExprGroup>()) return checkExpr(e->expr);
    if (expr->is<AstExprConstantNil>()) return nilType;
    if (expr->is<AstExprConstantBool>()) return booleanType;
    if (expr->is<AstExprConstantNumber>()) return numberType;
    if (expr->is<AstExprConstantString>() || expr->is<AstExprInterpString>()) {
        if (AstExprInterpString* s = expr->as<AstExprInterpString>())
            for (AstExpr* e : s->expressions) checkExpr(e);
        return stringType;
    }
    if (AstExprLocal* e = expr->as<AstExprLocal>()) return localType(e->local);
    if (AstExprGlobal* e = expr->as<AstExprGlobal>()) {
        std::string name = e->name.value ? e->name.value : "";
        // The lookup runs from the module scope out to the globals. An unbound name is an error
        // only if the module assigns it nowhere; an assignment in a later function is enough to
        // make it any here.
        if (const Binding* b = moduleScope->lookup(name)) return b->typeId ? b->typeId : anyType;
        if (!assignedGlobals.count(name)) reportError(expr->location, UnknownSymbol{name, UnknownSymbol::Binding});
        return anyType;
    }
    if (expr->is<AstExprVarargs>()) return anyType;
    if (AstExprCall* call = expr->as<AstExprCall>()) {
        TypePackId result = checkCall(call);
        // Cuts the results to the first one: (number, string) gives number, a pure variadic
        // ...string gives string, and an empty pack gives nil, as a call without results does when
        // used as a value.
        auto [head, tail] = flatten(result);
        if (!head.empty()) return head.front();
        if (tail)
            if (const VariadicTypePack* v = get<VariadicTypePack>(*tail)) return v->ty;
        return nilType;
    }
    if (AstExprIndexName* e = expr->as<AstExprIndexName>()) {
        TypeId object = checkExpr(e->expr);
        return indexType(object, e->index.value ? e->index.value : "", expr->location);
    }
    if (AstExprIndexExpr* e = expr->as<AstExprIndexExpr>()) {
        TypeId object = checkExpr(e->expr);
        checkExpr(e->index);
        // The index expression's own type isn't compared with the indexer's key type. Without an
        // indexer the result is any.
        if (const TableType* t = get<TableType>(object); t && t->indexer) return t->indexer->indexResultType;
        return anyType;
    }
    if (AstExprFunction* e = expr->as<AstExprFunction>()) return checkFunction(e);
    if (AstExprTable* e = expr->as<AstExprTable>()) {
        // Keys and values are checked for their own errors, but their types are dropped: the
        // constructor yields the shared general table type.
        for (const AstExprTable::Item& item : e->items) {
            if (item.key) checkExpr(item.key);
            if (item.value) checkExpr(item.value);
        }
        return builtinTypes.tableType;
    }
    if (AstExprUnary* e = expr->as<AstExprUnary>()) {
        TypeId operand = checkExpr(e->expr);
        switch (e->op) {
            case AstExprUnary::Not: return booleanType;
            case AstExprUnary::Len: return numberType;
            // Negating something other than a plain number may run a metamethod, so its result is
            // left open.
            case AstExprUnary::Minus: return operand == numberType ? numberType : anyType;
        }
        return anyType;
    }
    if (AstExprBinary* e = expr->as<AstExprBinary>()) {
        // a left-leaning chain of operators is walked as a loop
        std::vector<AstExprBinary*> chain{e};
        while (AstExprBinary* left = chain.back()->left->as<AstExprBinary>()) {
            chain.push_back(left);
            if (chain.size() > 100000) break;
        }
        TypeId leftType = checkExpr(chain.back()->left);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            AstExprBinary* b = *it;
            TypeId rightType = checkExpr(b->right);
            switch (b->op) {
                case AstExprBinary::Concat: leftType = stringType; break;
                case AstExprBinary::CompareEq:
                case AstExprBinary::CompareNe:
                case AstExprBinary::CompareLt:
                case AstExprBinary::CompareLe:
                case AstExprBinary::CompareGt:
                case AstExprBinary::CompareGe: leftType = booleanType; break;
                case AstExprBinary::And:
                // Either operand can be the result of `and` and `or`, so no single type is
                // claimed.
                case AstExprBinary::Or: leftType = anyType; break;
                default: leftType = (leftType == numberType && rightType == numberType) ? numberType : anyType; break;
            }
        }
        return leftType;
    }
    if (AstExprTypeAssertion* e = expr->as<AstExprTypeAssertion>()) {
        // The operand is checked only for errors inside it; the asserted type is taken without
        // asking whether the operand converts to it.
        checkExpr(e->expr);
        return resolveType(e->annotation);
    }
    if (AstExprIfElse* e = expr->as<AstExprIfElse>()) {
        checkExpr(e->condition);
        TypeId a = e->trueExpr ? checkExpr(e->trueExpr) : anyType;
        TypeId b = e->falseExpr ? checkExpr(e->falseExpr) : anyType;
        // Compares type handles and not structure: two branches with separately created types give
        // any even if the types look alike.
        return a == b ? a : anyType;
    }
    if (AstExprError* e = expr->as<AstExprError>()) {
        for (AstExpr* sub : e->expressions) checkExpr(sub);
        return anyType;
    }
    return anyType;
}

// sealed is an output the caller must set to true beforehand; the search can only clear it. No
// result with sealed still true means that the key is absent from every table searched, while a
// cleared flag means something on the way could still supply it. Own properties come first, then
// the indexer, then the metatable's __index.
std::optional<TypeId> TypeChecker::findProperty(TypeId table, const std::string& name, bool& sealed, int level) {
    if (level > kMaxIndexChain) return std::nullopt;  // a looping __index chain ends as not found
    if (const TableType* t = get<TableType>(table)) {
        auto it = t->props.find(name);
        if (it != t->props.end()) return it->second.type;
        if (t->indexer) {
            // The key is a string here, so an indexer for numbers, say, can't answer it.
            if (get<AnyType>(t->indexer->indexType) || t->indexer->indexType == stringType)
                return t->indexer->indexResultType;
        }
        if (t->state != TableState::Sealed) sealed = false;
        return std::nullopt;
    }
    if (const MetatableType* m = get<MetatableType>(table)) {
        if (std::optional<TypeId> own = findProperty(m->table, name, sealed, level + 1)) return own;
        const TableType* mt = get<TableType>(m->metatable);
        if (!mt) {
            sealed = false;
            return std::nullopt;
        }
        auto it = mt->props.find("__index");
        if (it == mt->props.end()) return std::nullopt;
        // __index may itself lead to a table with a metatable, which is how inheritance chains are
        // followed; level grows at each hop so that a cycle ends.
        TypeId index = it->second.type;
        if (get<TableType>(index) || get<MetatableType>(index)) return findProperty(index, name, sealed, level + 1);
        sealed = false;  // a function or anything else may answer any key
        return std::nullopt;
    }
    sealed = false;
    return std::nullopt;
}

TypeId TypeChecker::indexType(TypeId object, const std::string& name, const Location& location) {
    if (object == stringType) {
        // Methods on string values live in the global string table, so `s:upper()` looks up upper
        // there. The global scope is asked directly, so a module-level binding called string
        // doesn't interfere.
        if (const Binding* b = globalScope->lookup("string"); b && b->typeId)
            object = b->typeId;
        else
            return anyType;
    }
    if (get<TableType>(object) || get<MetatableType>(object)) {
        bool sealed = true;
        if (std::optional<TypeId> found = findProperty(object, name, sealed, 0)) return *found;
        // a bound (not built-in) table grows by assignment: a key this module writes anywhere
        // is readable, as a global the module assigns is
        if (sealed && !(writtenKeys.count(name) && !object->persistent))
            reportError(location, UnknownProperty{object, name});
        return anyType;
    }
    // The first option that has the key decides the type. A key missing from all options is not
    // reported, and options other than tables, such as nil, are passed over.
    if (const UnionType* u = get<UnionType>(object)) {
        for (TypeId option : u->options) {
            if (get<TableType>(option) || get<MetatableType>(option)) {
                bool sealed = true;
                if (std::optional<TypeId> found = findProperty(option, name, sealed, 0)) return *found;
            }
        }
        return anyType;
    }
    return anyType;
}

// Collects the argument types, lets the function's magic handler decide the result if it has one,
// and otherwise checks the arguments against the signature before returning the declared results.
// Arguments are walked before the callee is known to be a function, so errors in them are found
// either way.
TypePackId TypeChecker::checkCall(AstExprCall* call) {
    TypeId fnType = anyType;
    std::vector<TypeId> argHead;
    std::vector<Location> argLocations;
    AstExprIndexName* method = call->self ? call->func->as<AstExprIndexName>() : nullptr;
    if (method) {
        TypeId object = checkExpr(method->expr);
        fnType = indexType(object, method->index.value ? method->index.value : "", method->location);
        // `obj:f(1)` is checked as f(obj, 1). argHead and argLocations must grow together, because
        // checkArguments uses one index for both.
        argHead.push_back(object);
        argLocations.push_back(method->expr->location);
    } else
        fnType = checkExpr(call->func);

    std::optional<TypePackId> tail;
    for (size_t i = 0; i < call->args.size; ++i) {
        AstExpr* arg = call->args.data[i];
        if (i + 1 == call->args.size && (arg->is<AstExprCall>() || arg->is<AstExprVarargs>())) {
            TypePackId pack = checkExprPack(arg);
            auto [head, packTail] = flatten(pack);
            if (packTail) {
                // only the variadic tail stays open; the fixed part counts as arguments
                argHead.insert(argHead.end(), head.begin(), head.end());
                // All values from the last call share its location: if g returns (string, number),
                // `f(1, g())` has three arguments and errors in the last two both point at g().
                for (size_t k = 0; k < head.size(); ++k) argLocations.push_back(arg->location);
                tail = packTail;
            } else {
                argHead.insert(argHead.end(), head.begin(), head.end());
                for (size_t k = 0; k < head.size(); ++k) argLocations.push_back(arg->location);
            }
        } else {
            argHead.push_back(checkExpr(arg));
            argLocations.push_back(arg->location);
        }
    }
    TypePackId argPack = arena().addTypePack(std::move(argHead), tail);

    const FunctionType* fn = get<FunctionType>(fnType);
    // An any value or a callable table has no signature to check, so the results stay open.
    if (!fn) return anyTypePack;

    if (fn->magicFunction) {
        std::optional<TypePackId> result;
        try {
            // An answer from the handler replaces the argument check and the declared results. An
            // empty answer or an exception leads on to the ordinary path.
            result = fn->magicFunction(*this, moduleScope, *call, argPack);
        } catch (...) {
            result.reset();
        }
        if (result) return *result;
    }

    if (!fn->definition) {
        // Errors are held back here because a wrong dot or colon shifts every argument by one. For
        // a method taking (self, number), `obj.f(1)` has one argument instead of two; the single
        // hint about self then replaces the count error and any type mismatches.
        std::vector<TypeError> errors;
        checkArguments(call, *fn, argPack, argLocations, errors);
        bool countMismatch = false;
        for (const TypeError& e : errors) countMismatch = countMismatch || e.get<CountMismatch>();
        if (countMismatch && fn->hasSelf && !call->self)
            reportError(call->location, FunctionRequiresSelf{});
        else if (countMismatch && !fn->hasSelf && call->self)
            reportError(call->location, FunctionDoesNotTakeSelf{});
        else
            for (TypeError& e : errors) reportError(e);
    }
    return fn->retTypes ? fn->retTypes : anyTypePack;
}

void TypeChecker::checkArguments(const AstExprCall* call, const FunctionType& fn, TypePackId argPack,
                                 const std::vector<Location>& argLocations, std::vector<TypeError>& errors) {
    auto [params, paramTail] = flatten(fn.argTypes);
    auto [args, argTail] = flatten(argPack);

    // Drops optional parameters from the end only. (number, string?) requires 1 of 2, so a call
    // without arguments reports expected 1, maximum 2, actual 0. In (string?, number) the optional
    // one comes first and both stay required.
    size_t required = params.size();
    while (required > 0 && (isOptional(params[required - 1]) || get<UnknownType>(params[required - 1]))) --required;
    const bool variadic = paramTail.has_value();

    // An open argument tail may supply the missing values, so too few arguments can't be proved in
    // that case. Too many can, as the head alone already exceeds the parameters.
    if (args.size() < required && !argTail) {
        CountMismatch m;
        m.expected = required;
        if (required != params.size() && !variadic) m.maximum = params.size();
        m.actual = args.size();
        m.isVariadic = variadic;
        errors.emplace_back(call->location, module.name, m);
    } else if (args.size() > params.size() && !variadic) {
        CountMismatch m;
        m.expected = required;
        if (required != params.size()) m.maximum = params.size();
        m.actual = args.size();
        errors.emplace_back(call->location, module.name, m);
    }

    TypeId tailType = nullptr;
    if (paramTail)
        if (const VariadicTypePack* v = get<VariadicTypePack>(*paramTail)) tailType = v->ty;

    for (size_t i = 0; i < args.size(); ++i) {
        // Arguments past the named parameters are compared with the variadic type: for (string,
        // ...number) called with (string, number, boolean) the third is a mismatch. With no such
        // type the loop stops, so surplus arguments get no second error beside the count.
        TypeId param = i < params.size() ? params[i] : tailType;
        if (!param) break;
        if (!canConvert(args[i], param))
            errors.emplace_back(i < argLocations.size() ? argLocations[i] : call->location, module.name,
                                TypeMismatch{param, args[i]});
    }
}

bool TypeChecker::canConvert(TypeId subTy, TypeId superTy) { return convert(subTy, superTy, 0); }

// Only tests and reports; neither type is changed by it. The error takes the wanted type first and
// the given one second.
bool TypeChecker::unify(TypeId subTy, TypeId superTy, const ScopePtr& scope, const Location& location) {
    (void)scope;
    if (canConvert(subTy, superTy)) return true;
    reportError(location, TypeMismatch{superTy, subTy});
    return false;
}

bool TypeChecker::convert(TypeId subTy, TypeId superTy, int level) {
    // Running past the level limit counts as convertible, so a recursive type ends the search
    // without producing a false error.
    if (!subTy || !superTy || subTy == superTy || level > kMaxIndexChain) return true;
    if (get<AnyType>(subTy) || get<AnyType>(superTy) || get<UnknownType>(superTy) || get<UnknownType>(subTy))
        return true;

    // The target union is taken apart before the source union. For number | string into string?,
    // the whole source is tried against string, and its own string option then fits.
    if (const UnionType* u = get<UnionType>(superTy)) {
        for (TypeId option : u->options)
            if (convert(subTy, option, level + 1)) return true;
        return false;
    }
    // nonstrict: a union value is accepted where one of its options is
    if (const UnionType* u = get<UnionType>(subTy)) {
        for (TypeId option : u->options) {
            const PrimitiveType* p = get<PrimitiveType>(option);
            // Ignores nil beside other options. Without this, string? would pass as number? merely
            // because both contain nil; a source that is nothing but nil is still compared.
            if (p && p->type == PrimitiveType::NilType && u->options.size() > 1) continue;
            if (convert(option, superTy, level + 1)) return true;
        }
        return false;
    }

    const PrimitiveType* superPrim = get<PrimitiveType>(superTy);
    const PrimitiveType* subPrim = get<PrimitiveType>(subTy);
    // Compares the kind and not the handle, so separately created primitives of one kind match.
    if (superPrim && subPrim) return superPrim->type == subPrim->type;
    if (superPrim) {
        if (superPrim->type == PrimitiveType::Table) return get<TableType>(subTy) || get<MetatableType>(subTy);
        if (superPrim->type == PrimitiveType::Function) return get<FunctionType>(subTy) != nullptr;
        return false;
    }
    if (get<FunctionType>(superTy))
        return get<FunctionType>(subTy) || (subPrim && subPrim->type == PrimitiveType::Function);

    if (get<TableType>(superTy) || get<MetatableType>(superTy)) {
        if (subPrim) return subPrim->type == PrimitiveType::Table;
        // a class value converts into its base classes
        TypeId cur = subTy;
        // Climbs the class chain: each round compares the type and the table under its metatable
        // with the target, then moves on to __index. The target may thus be given with its
        // metatable or as the bare table. The step limit ends a cyclic chain.
        for (int step = 0; cur && step < kMaxIndexChain; ++step) {
            if (cur == superTy) return true;
            const MetatableType* m = get<MetatableType>(cur);
            if (!m) break;
            if (m->table == superTy) return true;
            const TableType* mt = get<TableType>(m->metatable);
            // Without a metatable table, `it` is only a placeholder; the next test checks mt first
            // and so never compares it.
            auto it = mt ? mt->props.find("__index") : decltype(mt->props.end()){};
            if (!mt || it == mt->props.end()) break;
            cur = it->second.type;
        }
        // A target that has a name, or that carries a metatable itself, accepts only what the
        // chain above has reached.
        const TableType* superTable = get<TableType>(superTy);
        // an unnamed table type is a shape: accept any table
        if (superTable && !superTable->name && !superTable->syntheticName)
            return get<TableType>(subTy) || get<MetatableType>(subTy);
        return false;
    }
    return false;
}

// Does not fail: a missing, too deep or unknown annotation becomes any, and no unknown-type error
// is raised.
TypeId TypeChecker::resolveType(AstType* annotation) {
    if (!annotation) return anyType;
    if (!enter(annotation->location)) return anyType;
    DepthGuard guard(depth);

    if (AstTypeReference* ref = annotation->as<AstTypeReference>()) {
        if (ref->prefix) return anyType;
        std::string name = ref->name.value ? ref->name.value : "";
        // Module aliases go before the global type names, so an alias called `table` hides the
        // built-in one. A null entry is an alias whose declaration hasn't been reached yet.
        auto alias = typeAliases.find(name);
        if (alias != typeAliases.end()) return alias->second ? alias->second : anyType;
        if (std::optional<TypeId> t = globalScope->lookupType(name)) return *t;
        return anyType;
    }
    if (AstTypeGroup* g = annotation->as<AstTypeGroup>()) return resolveType(g->type);
    if (AstTypeOptional* o = annotation->as<AstTypeOptional>())
        return arena().addType(UnionType{{resolveType(o->type), nilType}});
    if (AstTypeUnion* u = annotation->as<AstTypeUnion>()) {
        UnionType ut;
        for (AstType* t : u->types) ut.options.push_back(t->is<AstTypeOptional>() ? nilType : resolveType(t));
        return arena().addType(std::move(ut));
    }
    if (annotation->is<AstTypeSingletonBool>()) return booleanType;
    // Literal types are widened, so "a" | "b" accepts any string.
    if (annotation->is<AstTypeSingletonString>()) return stringType;
    if (AstTypeTable* t = annotation->as<AstTypeTable>()) {
        TableType tt;
        // Being unsealed, an annotated table raises no error for a key it doesn't list, since
        // findProperty clears the sealed flag. It also has no name set, so convert treats it as a
        // shape.
        tt.state = TableState::Unsealed;
        for (const AstTableProp& p : t->props)
            tt.props[p.name.value ? p.name.value : ""] = makeProperty(resolveType(p.type));
        if (t->indexer)
            tt.indexer = TableIndexer{resolveType(t->indexer->indexType), resolveType(t->indexer->resultType)};
        return arena().addType(std::move(tt));
    }
    if (AstTypeFunction* f = annotation->as<AstTypeFunction>()) {
        FunctionType fn;
        fn.argTypes = resolveTypeList(f->argTypes);
        fn.retTypes = resolveTypeList(f->returnTypes);
        return arena().addType(std::move(fn));
    }
    return anyType;
}

// Serves parameter and return lists alike. (string, ...number) becomes the head {string} with a
// variadic number tail; another kind of tail, such as a generic pack, is left open as any.
TypePackId TypeChecker::resolveTypeList(const AstTypeList& list) {
    std::vector<TypeId> head;
    for (AstType* t : list.types) head.push_back(resolveType(t));
    std::optional<TypePackId> tail;
    if (list.tailType) {
        if (AstTypePackVariadic* v = list.tailType->as<AstTypePackVariadic>())
            tail = arena().addTypePack(VariadicTypePack{resolveType(v->variadicType)});
        else
            tail = anyTypePack;
    }
    return arena().addTypePack(std::move(head), tail);
}

}  // namespace Luau
