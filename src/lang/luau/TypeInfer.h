#pragma once

// The nonstrict type checker: unannotated parameters and results are any, locals take the type
// of a literal or of a call with a known result, and calls of built-in and bound functions are
// checked for argument count, argument types and the use of ':' against `hasSelf`.

#include "lang/luau/Ast.h"
#include "lang/luau/Error.h"
#include "lang/luau/Type.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Luau {

struct Binding {
    TypeId typeId = nullptr;
    Location location;
    bool deprecated = false;
    std::string documentationSymbol;
};

struct Scope {
    explicit Scope(ScopePtr parentScope = nullptr) : parent(std::move(parentScope)) {}

    ScopePtr parent;
    std::map<Name, Binding> bindings;
    // Named types an annotation may use.
    std::map<Name, TypeId> typeBindings;

    const Binding* lookup(const Name& name) const;
    std::optional<TypeId> lookupType(const Name& name) const;
};

// The global scope every check starts from, and the arena of the types bound there.
struct GlobalTypes {
    GlobalTypes();

    TypeArena globalTypes;
    ScopePtr globalScope;
};

// Binds `name` in `scope` with the documentation symbol packageName + "/global/" + name.
void addGlobalBinding(GlobalTypes& globals, const ScopePtr& scope, const std::string& name, TypeId ty,
                      const std::string& packageName);
void addGlobalBinding(GlobalTypes& globals, const std::string& name, TypeId ty, const std::string& packageName);
std::optional<Binding> tryGetGlobalBinding(const GlobalTypes& globals, const std::string& name);

struct Module {
    ModuleName name;
    std::shared_ptr<TypeArena> internalTypes = std::make_shared<TypeArena>();
    std::vector<TypeError> errors;
};

class TypeChecker {
public:
    TypeChecker(const GlobalTypes& globals, const ModuleName& moduleName);

    // A global every read of which is accepted (the configuration's `globals`), typed any.
    void addKnownGlobal(const std::string& name);

    // Checks a parsed module; never throws.
    Module check(AstStatBlock* root);

    // For magic functions and other extensions.
    void reportError(const TypeError& error);
    void reportError(const Location& location, TypeErrorData data);
    // Reports a mismatch at `location` unless `subTy` converts into `superTy`; true when it does.
    bool unify(TypeId subTy, TypeId superTy, const ScopePtr& scope, const Location& location);
    // The same test without reporting.
    bool canConvert(TypeId subTy, TypeId superTy);

    TypeArena& arena() { return *module.internalTypes; }

    const BuiltinTypes& builtinTypes;
    const GlobalTypes& globals;
    ScopePtr globalScope;

    TypeId nilType;
    TypeId numberType;
    TypeId stringType;
    TypeId booleanType;
    TypeId anyType;
    TypeId unknownType;
    TypePackId anyTypePack;

private:
    struct DepthGuard;

    Module module;
    ScopePtr moduleScope;
    std::unordered_map<const AstLocal*, TypeId> localTypes;
    std::set<const AstLocal*> reassignedLocals;
    std::set<std::string> assignedGlobals;
    // keys the module writes into some table (`a.key = v`, `function a.key()`, `function a:key()`)
    std::set<std::string> writtenKeys;
    std::map<std::string, TypeId> typeAliases;
    int depth = 0;
    bool tooComplexReported = false;

    bool enter(const Location& location);

    void prepass(AstStatBlock* root);
    void checkBlock(AstStatBlock* block);
    void checkStat(AstStat* stat);
    void checkAssignTarget(AstExpr* target, TypeId valueType);
    void checkFunctionName(AstExpr* name);

    TypeId checkExpr(AstExpr* expr);
    TypePackId checkExprPack(AstExpr* expr);
    TypePackId checkExprList(const AstArray<AstExpr*>& exprs);
    TypePackId checkCall(AstExprCall* call);
    TypeId checkFunction(AstExprFunction* func);

    // The type of key `name` read from `object` (string values index the string library);
    // reports a missing key of a sealed table at `location`.
    TypeId indexType(TypeId object, const std::string& name, const Location& location);
    std::optional<TypeId> findProperty(TypeId table, const std::string& name, bool& sealed, int level);

    TypeId resolveType(AstType* annotation);
    TypePackId resolveTypeList(const AstTypeList& list);

    void declareLocal(AstLocal* local, TypeId valueType);
    TypeId localType(AstLocal* local) const;

    void checkArguments(const AstExprCall* call, const FunctionType& fn, TypePackId argPack,
                        const std::vector<Location>& argLocations, std::vector<TypeError>& errors);
    bool convert(TypeId subTy, TypeId superTy, int level);
};

}  // namespace Luau
