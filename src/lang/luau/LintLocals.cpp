// Locals and globals: unused and shadowing locals, unused global functions, globals used
// as locals, built-ins overwritten, placeholder reads, locals read before they are set.
#include "lang/luau/LintContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Luau {

namespace {

// ---- locals: unused and shadowing ----------------------------------------------------------

class LintLocalHygiene : public AstVisitor {
public:
    explicit LintLocalHygiene(LintContext& contextArg) : context(contextArg) {}

    // The walk finishes before anything is reported, because a use may come long after the
    // declaration. A used local is tested only for shadowing and an unused one gets only the
    // unused report, so no local gets both. An unread parameter or loop variable never gets a
    // record, so it is not reported.
    void run(AstStat* root) {
        root->visit(this);
        for (AstLocal* local : order) {
            const Local& info = locals[local];
            if (info.used)
                reportUsed(local, info);
            else if (info.defined)
                reportUnused(local, info);
        }
    }

private:
    // Filled in piece by piece during the walk. A parameter or loop variable gets its record from
    // its first read, so used can be true while defined is still null.
    struct Local {
        AstNode* defined = nullptr;  // the local statement or local function; null for parameters and loop variables
        bool function = false;
        bool import = false;
        bool used = false;
    };

    // Kept for the shadowing test in reportUsed, which quotes the line of the first reference.
    struct Global {
        bool builtin = false;
        Location firstRef;
        bool referenced = false;
    };

    // Appends to order only when the record is new, so order holds no duplicates and warnings come
    // out in the order the walk met the locals, not in hash order. The reference stays valid
    // across later insertions, as unordered_map guarantees.
    Local& get(AstLocal* local) {
        auto [it, fresh] = locals.try_emplace(local);
        if (fresh) order.push_back(local);
        return it->second;
    }

    // A local with a shadow link is compared with the local it hides. One without a link is
    // compared by name with the globals seen anywhere in the module, so the global's use may come
    // before or after the local.
    void reportUsed(AstLocal* local, const Local& info) {
        if (AstLocal* shadow = local->shadow) {
            // A hidden parameter or loop variable that is never read has no record, so shadowInfo
            // can be null and is tested before each use.
            auto it = locals.find(shadow);
            const Local* shadowInfo = it == locals.end() ? nullptr : &it->second;
            // DuplicateFunction and DuplicateLocal report these more precisely
            if (context.warningEnabled(LintWarning::Code_DuplicateFunction) && info.function && shadowInfo &&
                shadowInfo->function)
                return;
            // Names from one local statement share the same defined node, as in `local a, a`, and
            // that case is left to the other warning when it is enabled.
            if (context.warningEnabled(LintWarning::Code_DuplicateLocal) && shadowInfo &&
                shadowInfo->defined == info.defined)
                return;
            // shadowing across functions is left alone: it is common and harmless
            if (shadow->functionDepth == local->functionDepth)
                context.emit(LintWarning::Code_LocalShadow, local->location,
                             format("Variable '%s' shadows previous declaration at line %d", local->name.value,
                                    int(shadow->location.begin.line + 1)));
        } else {
            // Assignment targets count as references here too, since the assignment visit walks
            // global targets. Lines are stored from 0, hence the + 1 in the message.
            auto it = globals.find(local->name);
            if (it != globals.end() && it->second.referenced && !isBuiltinGlobal(local->name.value))
                context.emit(LintWarning::Code_LocalShadow, local->location,
                             format("Variable '%s' shadows a global variable used at line %d", local->name.value,
                                    int(it->second.firstRef.begin.line + 1)));
        }
    }

    // Expects a local with a defining statement, which run checks first. A leading underscore opts
    // out of all three warnings.
    void reportUnused(AstLocal* local, const Local& info) {
        if (startsWithUnderscore(local->name)) return;
        const char* name = local->name.value;
        if (info.function)
            context.emit(LintWarning::Code_FunctionUnused, local->location,
                         format("Function '%s' is never used; prefix with '_' to silence", name));
        else if (info.import)
            context.emit(LintWarning::Code_ImportUnused, local->location,
                         format("Import '%s' is never used; prefix with '_' to silence", name));
        else
            context.emit(LintWarning::Code_LocalUnused, local->location,
                         format("Variable '%s' is never used; prefix with '_' to silence", name));
    }

    // With `x = 1` the local x stays unused, while `x = x + 1` counts as a use through the value.
    // In `t.x = 1` the target is an index expression, so it is walked and t counts as used.
    // Returning false stops the default walk from visiting the targets again and marking them
    // used.
    bool visit(AstStatAssign* node) override {
        // writing a local is not a use of it
        for (AstExpr* var : node->vars)
            if (!var->is<AstExprLocal>()) var->visit(this);
        for (AstExpr* value : node->values) value->visit(this);
        return false;
    }

    bool visit(AstStatLocal* node) override {
        // Only the form with one name and one value can be an import. In `local a, b = require(x),
        // 1` both names are treated as plain variables.
        if (node->vars.size == 1 && node->values.size == 1) {
            Local& l = get(node->vars[0]);
            l.defined = node;
            l.import = isGlobalCall(node->values[0], "require");
            // Keyed by name because a type prefix carries a name and not a resolved local. A later
            // import of the same name replaces the earlier one.
            if (l.import) imports[node->vars[0]->name] = node->vars[0];
        } else {
            for (AstLocal* local : node->vars) get(local).defined = node;
        }
        // The values still have to be walked, so that the locals they read are marked as used.
        return true;
    }

    // The record is completed before the body is walked, and the name stays on insideOwnBody for
    // exactly as long as that walk lasts. Returning false keeps the body from being walked a
    // second time with the name already popped, which would turn a recursive call into a use.
    bool visit(AstStatLocalFunction* node) override {
        Local& l = get(node->name);
        l.defined = node;
        l.function = true;
        // A call of the function from inside its own body is no use of it.
        insideOwnBody.push_back(node->name);
        node->func->visit(this);
        insideOwnBody.pop_back();
        return false;
    }

    // The whole stack is searched, not just its top: if f contains a local function g, a call of f
    // from inside g is still within f's own body and does not count.
    bool visit(AstExprLocal* node) override {
        Local& l = get(node->local);
        if (std::find(insideOwnBody.begin(), insideOwnBody.end(), node->local) == insideOwnBody.end()) l.used = true;
        return true;
    }

    // Keeps the location of the first reference the walk reaches; later ones change nothing.
    bool visit(AstExprGlobal* node) override {
        Global& g = globals[node->name];
        if (!g.referenced) {
            g.referenced = true;
            g.firstRef = node->location;
        }
        return true;
    }

    // a type from a required module (`m.T`) uses the import `m`
    bool visit(AstType*) override { return true; }
    // Without this, an import needed only for its types would be reported as unused. A prefix that
    // matches no recorded import is ignored.
    bool visit(AstTypeReference* node) override {
        if (node->prefix) {
            auto it = imports.find(*node->prefix);
            if (it != imports.end()) get(it->second).used = true;
        }
        return true;
    }

    LintContext& context;
    std::unordered_map<AstLocal*, Local> locals;
    std::vector<AstLocal*> order;
    std::unordered_map<AstName, AstLocal*, AstNameHash> imports;
    std::unordered_map<AstName, Global, AstNameHash> globals;
    std::vector<AstLocal*> insideOwnBody;  // local functions whose bodies are being visited
};

// ---- global functions never used in the module -----------------------------------------------

class LintUnusedGlobalFunction : public AstVisitor {
public:
    explicit LintUnusedGlobalFunction(LintContext& contextArg) : context(contextArg) {}

    // Reporting waits for the end of the walk because a function may be called from code that
    // stands above its definition.
    void run(AstStat* root) {
        root->visit(this);
        for (const AstName& name : order) {
            const Global& g = globals[name];
            if (g.function && !g.used && !startsWithUnderscore(name))
                context.emit(LintWarning::Code_FunctionUnused, g.location,
                             format("Function '%s' is never used; prefix with '_' to silence", name.value));
        }
    }

private:
    // A name may be both defined and used, in either order, so the two flags are set
    // independently. If a function is defined twice, location is that of the later definition.
    struct Global {
        Location location;
        bool function = false;
        bool used = false;
    };

    Global& get(const AstName& name) {
        auto [it, fresh] = globals.try_emplace(name);
        if (fresh) order.push_back(name);
        return it->second;
    }

    // The name expression is deliberately not walked, since visiting it would mark the function as
    // used by its own definition. The body is walked, so a recursive call does count as a use
    // here. For `function a.b()` the default walk takes over and a counts as used.
    bool visit(AstStatFunction* node) override {
        if (AstExprGlobal* g = node->name->as<AstExprGlobal>()) {
            Global& global = get(g->name);
            global.function = true;
            global.location = g->location;
            node->func->visit(this);
            return false;
        }
        return true;
    }

    // Assignments have no visit of their own in this class, so a global that is assigned to also
    // lands here and counts as used.
    bool visit(AstExprGlobal* node) override {
        get(node->name).used = true;
        return true;
    }

    LintContext& context;
    std::unordered_map<AstName, Global, AstNameHash> globals;
    std::vector<AstName> order;
};

// ---- globals: used like locals, built-ins overwritten, placeholder reads ---------------------

class LintGlobalLocal : public AstVisitor {
public:
    explicit LintGlobalLocal(LintContext& contextArg) : context(contextArg) {}

    // Built-in writes and placeholder reads are emitted during the walk. The advice to make a
    // global local has to wait, because one later use outside the function would make it wrong.
    void run(AstStat* root) {
        root->visit(this);
        for (const AstName& name : order) {
            const Global& g = globals[name];
            // An empty functionRef means a built-in, a use at the top level, or uses that share no
            // enclosing function. A global that is read but never assigned in this module cannot
            // simply become a local, so it is skipped as well.
            if (g.functionRef.empty() || !g.assigned || name == "_") continue;
            // every use of the global is inside this function
            AstExprFunction* top = g.functionRef.back();
            if (top->debugname.value)
                context.emit(
                    LintWarning::Code_GlobalUsedAsLocal, g.firstRef,
                    format("Global '%s' is only used in the enclosing function '%s'; consider changing it to local",
                           name.value, top->debugname.value));
            else
                context.emit(
                    LintWarning::Code_GlobalUsedAsLocal, g.firstRef,
                    format(
                        "Global '%s' is only used in the enclosing function defined at line %d; consider changing it to local",
                        name.value, int(top->location.begin.line + 1)));
        }
    }

private:
    // functionRef runs from the outermost function to the innermost, and it can only shrink after
    // the first use.
    struct Global {
        bool seen = false;
        bool builtin = false;
        bool assigned = false;
        Location firstRef;
        std::vector<AstExprFunction*> functionRef;  // the functions enclosing every use
    };

    // Whether the name is a built-in is settled once, when the record is created; write and track
    // rely on that flag.
    Global& get(const AstName& name) {
        auto [it, fresh] = globals.try_emplace(name);
        if (fresh) {
            order.push_back(name);
            it->second.builtin = isBuiltinGlobal(name.value);
        }
        return it->second;
    }

    // The first use copies the current stack of functions, and each later use cuts it down to the
    // common prefix. With uses under f > g and then f > h, the list goes from [f, g] to [f], so f
    // is the function named in the warning. A further use at the top level empties it for good.
    void track(AstExprGlobal* node) {
        Global& g = get(node->name);
        if (!g.seen) {
            g.seen = true;
            g.firstRef = node->location;
            if (!g.builtin) g.functionRef = functions;
        } else if (!g.builtin) {
            size_t prefix = 0;
            while (prefix < g.functionRef.size() && prefix < functions.size() &&
                   g.functionRef[prefix] == functions[prefix])
                ++prefix;
            g.functionRef.resize(prefix);
        }
    }

    // Writes are tracked as uses but do not pass through the visit for global reads, so `_ = f()`
    // gives no placeholder warning.
    void write(AstExprGlobal* gv) {
        Global& g = get(gv->name);
        if (g.builtin)
            context.emit(LintWarning::Code_BuiltinGlobalWrite, gv->location,
                         format("Built-in global '%s' is overwritten here; consider using a local or changing the name",
                                gv->name.value));
        else
            g.assigned = true;
        track(gv);
    }

    // The function is on the stack only while its body is walked, which is what makes the stack
    // describe the functions enclosing each use.
    bool visit(AstExprFunction* node) override {
        functions.push_back(node);
        node->body->visit(this);
        functions.pop_back();
        return false;
    }

    bool visit(AstExprGlobal* node) override {
        track(node);
        if (node->name == "_")
            context.emit(LintWarning::Code_PlaceholderRead, node->location,
                         "Placeholder value '_' is read here; consider using a named variable");
        return true;
    }

    bool visit(AstExprLocal* node) override {
        if (node->local->name == "_")
            context.emit(LintWarning::Code_PlaceholderRead, node->location,
                         "Placeholder value '_' is read here; consider using a named variable");
        return true;
    }

    // Plain names on the left are writes, so they must not reach the read visits below. An index
    // target such as `t[_]` is walked, because it does read `_`.
    bool visit(AstStatAssign* node) override {
        for (AstExpr* var : node->vars) {
            if (AstExprGlobal* gv = var->as<AstExprGlobal>())
                write(gv);
            else if (!var->is<AstExprLocal>())
                var->visit(this);
        }
        for (AstExpr* value : node->values) value->visit(this);
        return false;
    }

    // Defining a global function is a write to that global. It is recorded before the body is
    // entered, so it belongs to the enclosing function and not to the one being defined.
    bool visit(AstStatFunction* node) override {
        if (AstExprGlobal* gv = node->name->as<AstExprGlobal>()) {
            write(gv);
            node->func->visit(this);
            return false;
        }
        return true;
    }

    LintContext& context;
    std::vector<AstExprFunction*> functions;
    std::unordered_map<AstName, Global, AstNameHash> globals;
    std::vector<AstName> order;
};

// Finds locals that are read although no value is ever given to them. The test ignores order and
// flow: a single assignment anywhere in the module, even after the read, silences the warning.
class LintUninitializedLocal : public AstVisitor {
public:
    explicit LintUninitializedLocal(LintContext& contextArg) : context(contextArg) {}

    void run(AstStat* root) {
        root->visit(this);
        for (AstLocal* local : order) {
            const Local& l = locals[local];
            if (l.defined && !l.initialized && !l.assigned && l.firstUse)
                context.emit(
                    LintWarning::Code_UninitializedLocal, *l.firstUse,
                    format(
                        "Variable '%s' defined at line %d is never initialized or assigned; initialize with 'nil' to silence",
                        local->name.value, int(local->location.begin.line + 1)));
        }
    }

private:
    // defined is set only by a local statement, which keeps parameters and loop variables out of
    // the report. An empty firstUse means the local is never read, and that is not reported here.
    struct Local {
        bool defined = false;
        bool initialized = false;
        bool assigned = false;
        std::optional<Location> firstUse;
    };

    Local& get(AstLocal* local) {
        auto [it, fresh] = locals.try_emplace(local);
        if (fresh) order.push_back(local);
        return it->second;
    }

    // A last value that can yield several results may fill all remaining names, so `local a, b =
    // f()` initializes both. In `local a, b, c = 1, 2` the indexes 0 and 1 are covered and c, at
    // index 2, is not.
    bool visit(AstStatLocal* node) override {
        bool multi = node->values.size > 0 && isMultiValue(node->values[node->values.size - 1]);
        for (size_t i = 0; i < node->vars.size; ++i) {
            Local& l = get(node->vars[i]);
            l.defined = true;
            l.initialized = multi || i < node->values.size;
        }
        return true;
    }

    // Only a plain local target counts as assigned. In `t.x = 1` the local t is read to reach the
    // field, so `local t` followed by that line is reported.
    void assign(AstExpr* var) {
        if (AstExprLocal* l = var->as<AstExprLocal>())
            get(l->local).assigned = true;
        else
            var->visit(this);
    }

    bool visit(AstStatAssign* node) override {
        for (AstExpr* var : node->vars) assign(var);
        for (AstExpr* value : node->values) value->visit(this);
        return false;
    }

    // Covers a forward declaration: after `local f`, the statement `function f() end` gives f its
    // value.
    bool visit(AstStatFunction* node) override {
        assign(node->name);
        node->func->visit(this);
        return false;
    }

    bool visit(AstExprLocal* node) override {
        Local& l = get(node->local);
        if (!l.firstUse) l.firstUse = node->location;
        return false;
    }

    LintContext& context;
    std::unordered_map<AstLocal*, Local> locals;
    std::vector<AstLocal*> order;
};

}  // namespace

// Each of these entry points builds a new pass object, so no records carry over from one call to
// the next.
void runLocalHygiene(LintContext& context, AstStat* root) { LintLocalHygiene(context).run(root); }

void runUnusedGlobalFunction(LintContext& context, AstStat* root) { LintUnusedGlobalFunction(context).run(root); }

void runGlobalLocal(LintContext& context, AstStat* root) { LintGlobalLocal(context).run(root); }

void runUninitializedLocal(LintContext& context, AstStat* root) { LintUninitializedLocal(context).run(root); }

}  // namespace Luau
