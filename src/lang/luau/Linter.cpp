#include "lang/luau/Linter.h"

#include "lang/luau/Parser.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Luau
{

namespace
{

const char* const kWarningNames[] = {"Unknown", "UnknownGlobal", "DeprecatedGlobal", "GlobalUsedAsLocal", "LocalShadow", "SameLineStatement",
    "MultiLineStatement", "LocalUnused", "FunctionUnused", "ImportUnused", "BuiltinGlobalWrite", "PlaceholderRead", "UnreachableCode", "UnknownType",
    "ForRange", "UnbalancedAssignment", "ImplicitReturn", "DuplicateLocal", "FormatString", "TableLiteral", "UninitializedLocal", "DuplicateFunction",
    "DeprecatedApi", "TableOperations", "DuplicateCondition", "MisleadingAndOr", "CommentDirective", "IntegerParsing", "ComparisonPrecedence",
    "RedundantNativeAttribute", "MisleadingCondition"};

static_assert(sizeof(kWarningNames) / sizeof(kWarningNames[0]) == LintWarning::Code__Count, "a lint code without a name");

const char* const kBuiltinGlobals[] = {"_G", "_VERSION", "assert", "collectgarbage", "dofile", "error", "gcinfo", "getfenv", "getmetatable", "ipairs",
    "load", "loadfile", "loadstring", "module", "newproxy", "next", "pairs", "pcall", "print", "rawequal", "rawget", "rawset", "require", "select",
    "setfenv", "setmetatable", "tonumber", "tostring", "type", "unpack", "xpcall", "coroutine", "debug", "io", "math", "os", "package", "string",
    "table", "bit32", "utf8", "buffer", "typeof"};

std::string format(const char* fmt, ...)
{
    char buf[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    return buf;
}

struct LintContext
{
    std::vector<LintWarning> result;
    const LintOptions* options;

    bool warningEnabled(LintWarning::Code code) const { return options->isEnabled(code); }

    void emit(LintWarning::Code code, const Location& location, std::string text)
    {
        if (warningEnabled(code))
            result.push_back(LintWarning{code, location, std::move(text)});
    }
};

bool startsWithUnderscore(const AstName& name)
{
    return name.value && name.value[0] == '_';
}

AstExpr* stripGroups(AstExpr* e)
{
    while (AstExprGroup* g = e->as<AstExprGroup>())
        e = g->expr;
    return e;
}

bool isGlobalCall(AstExpr* e, const char* name)
{
    AstExprCall* call = e->as<AstExprCall>();
    if (!call)
        return false;
    AstExprGlobal* g = call->func->as<AstExprGlobal>();
    return g && g->name == name;
}

// `lib.name` where lib is a global
bool isLibraryFunction(AstExpr* e, const char* lib, const char* name)
{
    AstExprIndexName* index = e->as<AstExprIndexName>();
    if (!index || index->index != name)
        return false;
    AstExprGlobal* g = index->expr->as<AstExprGlobal>();
    return g && g->name == lib;
}

bool isMultiValue(AstExpr* e)
{
    return e->is<AstExprCall>() || e->is<AstExprVarargs>();
}

// ---- locals: unused, shadowing, placeholder reads -------------------------------------------

class LintLocalHygiene : public AstVisitor
{
public:
    explicit LintLocalHygiene(LintContext& context) : context(context) {}

    void run(AstStat* root)
    {
        GlobalCollector collector;
        root->visit(&collector);
        globals = std::move(collector.firstRef);
        root->visit(this);
        for (const Entry& e : declared)
            report(e);
    }

private:
    enum Kind
    {
        Variable,
        Function,
        Import,
        Other,  // parameters, loop variables, self: never reported as unused
    };

    struct Entry
    {
        AstLocal* local;
        Kind kind;
        const void* owner;  // the statement or function that declared it
    };

    struct GlobalCollector : AstVisitor
    {
        std::unordered_map<AstName, Location, AstNameHash> firstRef;
        bool visit(AstExprGlobal* node) override
        {
            firstRef.emplace(node->name, node->location);
            return true;
        }
    };

    void declare(AstLocal* local, Kind kind, const void* owner)
    {
        used.emplace(local, false);
        owners[local] = owner;
        declared.push_back({local, kind, owner});
        checkShadow(local, owner);
    }

    void checkShadow(AstLocal* local, const void* owner)
    {
        if (startsWithUnderscore(local->name) || local->name == "self")
            return;
        if (AstLocal* shadow = local->shadow)
        {
            auto it = owners.find(shadow);
            if (it != owners.end() && it->second == owner)
                return;  // the same declaration: DuplicateLocal reports it
            context.emit(LintWarning::Code_LocalShadow, local->location,
                format("Variable '%s' shadows previous declaration at line %d", local->name.value, int(shadow->location.begin.line + 1)));
        }
        else
        {
            auto it = globals.find(local->name);
            if (it != globals.end() && !isBuiltinGlobal(local->name.value))
                context.emit(LintWarning::Code_LocalShadow, local->location,
                    format("Variable '%s' shadows a global variable used at line %d", local->name.value, int(it->second.begin.line + 1)));
        }
    }

    void report(const Entry& e)
    {
        if (e.kind == Other || used[e.local] || startsWithUnderscore(e.local->name))
            return;
        const char* name = e.local->name.value;
        if (e.kind == Function)
            context.emit(LintWarning::Code_FunctionUnused, e.local->location, format("Function '%s' is never used; prefix with '_' to silence", name));
        else if (e.kind == Import)
            context.emit(LintWarning::Code_ImportUnused, e.local->location, format("Import '%s' is never used; prefix with '_' to silence", name));
        else
            context.emit(LintWarning::Code_LocalUnused, e.local->location, format("Variable '%s' is never used; prefix with '_' to silence", name));
    }

    bool visit(AstStatLocal* node) override
    {
        bool import = node->values.size == 1 && isGlobalCall(node->values[0], "require");
        for (AstExpr* value : node->values)
            value->visit(this);
        for (AstLocal* local : node->vars)
            declare(local, import ? Import : Variable, node);
        return false;
    }

    bool visit(AstStatLocalFunction* node) override
    {
        declare(node->name, Function, node);
        node->func->visit(this);
        return false;
    }

    bool visit(AstExprFunction* node) override
    {
        if (node->self)
            declare(node->self, Other, node);
        for (AstLocal* arg : node->args)
            declare(arg, Other, node);
        node->body->visit(this);
        return false;
    }

    bool visit(AstStatFor* node) override
    {
        node->from->visit(this);
        node->to->visit(this);
        if (node->step)
            node->step->visit(this);
        declare(node->var, Other, node);
        node->body->visit(this);
        return false;
    }

    bool visit(AstStatForIn* node) override
    {
        for (AstExpr* value : node->values)
            value->visit(this);
        for (AstLocal* var : node->vars)
            declare(var, Other, node);
        node->body->visit(this);
        return false;
    }

    bool visit(AstStatAssign* node) override
    {
        // writing a local is not a use of it
        for (AstExpr* var : node->vars)
            if (!var->is<AstExprLocal>())
                var->visit(this);
        for (AstExpr* value : node->values)
            value->visit(this);
        return false;
    }

    bool visit(AstExprLocal* node) override
    {
        used[node->local] = true;
        if (node->local->name == "_")
            context.emit(LintWarning::Code_PlaceholderRead, node->location, "Placeholder value '_' is read here; consider using a named variable");
        return true;
    }

    LintContext& context;
    std::unordered_map<AstName, Location, AstNameHash> globals;
    std::unordered_map<AstLocal*, bool> used;
    std::unordered_map<AstLocal*, const void*> owners;
    std::vector<Entry> declared;
};

// ---- global functions never used in the module -----------------------------------------------

class LintUnusedGlobalFunction : public AstVisitor
{
public:
    explicit LintUnusedGlobalFunction(LintContext& context) : context(context) {}

    void run(AstStat* root)
    {
        root->visit(this);
        for (const auto& [name, info] : order)
        {
            const Global& g = globals[name];
            if (g.function && !g.used && !startsWithUnderscore(name))
                context.emit(LintWarning::Code_FunctionUnused, g.location, format("Function '%s' is never used; prefix with '_' to silence", name.value));
        }
    }

private:
    struct Global
    {
        Location location;
        bool function = false;
        bool used = false;
    };

    bool visit(AstStatFunction* node) override
    {
        if (AstExprGlobal* g = node->name->as<AstExprGlobal>())
        {
            Global& global = get(g->name);
            if (!global.function)
            {
                global.function = true;
                global.location = g->location;
            }
            node->func->visit(this);
            return false;
        }
        return true;
    }

    bool visit(AstExprGlobal* node) override
    {
        get(node->name).used = true;
        return true;
    }

    Global& get(const AstName& name)
    {
        auto it = globals.find(name);
        if (it == globals.end())
        {
            order.push_back({name, 0});
            it = globals.emplace(name, Global()).first;
        }
        return it->second;
    }

    LintContext& context;
    std::unordered_map<AstName, Global, AstNameHash> globals;
    std::vector<std::pair<AstName, int>> order;
};

// ---- globals used like locals, built-in globals overwritten ---------------------------------

class LintGlobals : public AstVisitor
{
public:
    explicit LintGlobals(LintContext& context) : context(context) {}

    void run(AstStat* root)
    {
        root->visit(this);
        for (const AstName& name : order)
        {
            const Global& g = globals[name];
            if (g.functions.size() != 1 || !g.functions[0] || !g.firstIsWrite || g.definedAsFunction || isBuiltinGlobal(name.value))
                continue;
            AstExprFunction* fn = g.functions[0];
            if (fn->debugname.value)
                context.emit(LintWarning::Code_GlobalUsedAsLocal, g.firstWrite,
                    format("Global '%s' is only used in the enclosing function '%s'; consider changing it to local", name.value, fn->debugname.value));
            else
                context.emit(LintWarning::Code_GlobalUsedAsLocal, g.firstWrite,
                    format("Global '%s' is only used in the enclosing function defined at line %d; consider changing it to local", name.value,
                        int(fn->location.begin.line + 1)));
        }
    }

private:
    struct Global
    {
        std::vector<AstExprFunction*> functions;  // distinct functions using it (null: the main chunk)
        bool firstIsWrite = false;
        bool seen = false;
        bool definedAsFunction = false;
        Location firstWrite;
    };

    Global& get(const AstName& name)
    {
        auto it = globals.find(name);
        if (it == globals.end())
        {
            order.push_back(name);
            it = globals.emplace(name, Global()).first;
        }
        return it->second;
    }

    void use(const AstName& name, const Location& location, bool write)
    {
        Global& g = get(name);
        AstExprFunction* fn = functions.empty() ? nullptr : functions.back();
        if (std::find(g.functions.begin(), g.functions.end(), fn) == g.functions.end())
            g.functions.push_back(fn);
        if (!g.seen)
        {
            g.seen = true;
            g.firstIsWrite = write;
            if (write)
                g.firstWrite = location;
        }
    }

    void writeBuiltin(const AstName& name, const Location& location)
    {
        if (isBuiltinGlobal(name.value))
            context.emit(LintWarning::Code_BuiltinGlobalWrite, location,
                format("Built-in global '%s' is overwritten here; consider using a local or changing the name", name.value));
    }

    bool visit(AstExprFunction* node) override
    {
        functions.push_back(node);
        node->body->visit(this);
        functions.pop_back();
        return false;
    }

    bool visit(AstStatAssign* node) override
    {
        for (AstExpr* value : node->values)
            value->visit(this);
        for (AstExpr* var : node->vars)
        {
            if (AstExprGlobal* g = var->as<AstExprGlobal>())
            {
                use(g->name, g->location, true);
                writeBuiltin(g->name, g->location);
            }
            else
                var->visit(this);
        }
        return false;
    }

    bool visit(AstStatFunction* node) override
    {
        if (AstExprGlobal* g = node->name->as<AstExprGlobal>())
        {
            use(g->name, g->location, true);
            get(g->name).definedAsFunction = true;
            writeBuiltin(g->name, g->location);
        }
        else
            node->name->visit(this);
        node->func->visit(this);
        return false;
    }

    bool visit(AstExprGlobal* node) override
    {
        use(node->name, node->location, false);
        return true;
    }

    LintContext& context;
    std::vector<AstExprFunction*> functions;
    std::unordered_map<AstName, Global, AstNameHash> globals;
    std::vector<AstName> order;
};

// ---- statement layout -----------------------------------------------------------------------

class LintSameLineStatement : public AstVisitor
{
public:
    explicit LintSameLineStatement(LintContext& context) : context(context) {}

    bool visit(AstStatBlock* node) override
    {
        unsigned lastLine = ~0u;
        for (size_t i = 1; i < node->body.size; ++i)
        {
            AstStat* prev = node->body[i - 1];
            AstStat* cur = node->body[i];
            if (cur->location.begin.line != prev->location.end.line)
                continue;
            if (cur->location.begin.line == lastLine)
                continue;
            // locals computed in a do block opened on the same line, and statements ended by ';'
            if (prev->is<AstStatLocal>() && cur->is<AstStatBlock>())
                continue;
            if (prev->hasSemicolon)
                continue;
            context.emit(LintWarning::Code_SameLineStatement, cur->location, "A new statement is on the same line; add semi-colon on previous statement to silence");
            lastLine = cur->location.begin.line;
        }
        return true;
    }

private:
    LintContext& context;
};

class LintMultiLineStatement : public AstVisitor
{
public:
    explicit LintMultiLineStatement(LintContext& context) : context(context) {}

    bool visit(AstExpr* node) override
    {
        if (stack.empty())
            return true;
        Statement& top = stack.back();
        if (!top.flagged && node->location.begin.line > top.lastLine)
        {
            top.lastLine = node->location.begin.line;
            if (node->location.begin.column <= top.start.begin.column)
            {
                context.emit(LintWarning::Code_MultiLineStatement, node->location, "Statement spans multiple lines; use indentation to silence");
                top.flagged = true;
            }
        }
        return true;
    }

    bool visit(AstExprTable*) override { return false; }

    bool visit(AstStatRepeat* node) override
    {
        node->body->visit(this);
        return false;
    }

    bool visit(AstStatBlock* node) override
    {
        for (AstStat* stat : node->body)
        {
            if (stat->location.begin.line == stat->location.end.line)
                continue;
            stack.push_back({stat->location, stat->location.begin.line, false});
            stat->visit(this);
            stack.pop_back();
        }
        return false;
    }

    bool visit(AstExprFunction* node) override
    {
        // a function body starts statements of its own
        std::vector<Statement> saved;
        saved.swap(stack);
        node->body->visit(this);
        stack.swap(saved);
        return false;
    }

private:
    struct Statement
    {
        Location start;
        unsigned lastLine;
        bool flagged;
    };
    LintContext& context;
    std::vector<Statement> stack;
};

// ---- unreachable code -----------------------------------------------------------------------

class LintUnreachableCode : public AstVisitor
{
public:
    explicit LintUnreachableCode(LintContext& context) : context(context) {}

    void run(AstStat* root)
    {
        check(root);
        root->visit(this);
    }

private:
    enum Status
    {
        Unknown,
        Continue,
        Break,
        Return,
        Error,
    };

    static const char* reason(Status s)
    {
        switch (s)
        {
        case Continue: return "continue";
        case Break: return "break";
        case Return: return "return";
        case Error: return "error";
        default: return "unknown";
        }
    }

    static bool isConstantFalse(AstExpr* e)
    {
        e = stripGroups(e);
        if (e->is<AstExprConstantNil>())
            return true;
        AstExprConstantBool* b = e->as<AstExprConstantBool>();
        return b && !b->value;
    }

    Status check(AstStat* node)
    {
        if (AstStatBlock* block = node->as<AstStatBlock>())
        {
            for (size_t i = 0; i < block->body.size; ++i)
            {
                Status step = check(block->body[i]);
                if (step != Unknown)
                {
                    if (i + 1 < block->body.size)
                        context.emit(LintWarning::Code_UnreachableCode, block->body[i + 1]->location,
                            format("Unreachable code (previous statement always %ss)", reason(step)));
                    return step;
                }
            }
            return Unknown;
        }
        if (AstStatIf* s = node->as<AstStatIf>())
        {
            Status thens = check(s->thenbody);
            Status elses = s->elsebody ? check(s->elsebody) : Unknown;
            return thens == Unknown || elses == Unknown ? Unknown : std::min(thens, elses);
        }
        if (AstStatWhile* s = node->as<AstStatWhile>())
        {
            check(s->body);
            return Unknown;
        }
        if (AstStatRepeat* s = node->as<AstStatRepeat>())
        {
            check(s->body);
            return Unknown;
        }
        if (AstStatFor* s = node->as<AstStatFor>())
        {
            check(s->body);
            return Unknown;
        }
        if (AstStatForIn* s = node->as<AstStatForIn>())
        {
            check(s->body);
            return Unknown;
        }
        if (node->is<AstStatReturn>())
            return Return;
        if (node->is<AstStatBreak>())
            return Break;
        if (node->is<AstStatContinue>())
            return Continue;
        if (AstStatExpr* s = node->as<AstStatExpr>())
        {
            if (isGlobalCall(s->expr, "error"))
                return Error;
            if (isGlobalCall(s->expr, "assert"))
            {
                AstExprCall* call = s->expr->as<AstExprCall>();
                if (call->args.size > 0 && isConstantFalse(call->args[0]))
                    return Error;
            }
        }
        return Unknown;
    }

    bool visit(AstExprFunction* node) override
    {
        check(node->body);
        return true;
    }

    LintContext& context;
};

// ---- numeric for ranges ---------------------------------------------------------------------

class LintForRange : public AstVisitor
{
public:
    explicit LintForRange(LintContext& context) : context(context) {}

    static std::optional<double> constant(AstExpr* e)
    {
        e = stripGroups(e);
        if (AstExprConstantNumber* n = e->as<AstExprConstantNumber>())
            return n->value;
        if (AstExprUnary* u = e->as<AstExprUnary>(); u && u->op == AstExprUnary::Minus)
            if (AstExprConstantNumber* n = stripGroups(u->expr)->as<AstExprConstantNumber>())
                return -n->value;
        return std::nullopt;
    }

    bool visit(AstStatFor* node) override
    {
        std::optional<double> from = constant(node->from);
        std::optional<double> to = constant(node->to);
        std::optional<double> step = node->step ? constant(node->step) : std::optional<double>(1.0);

        if (from && to && step)
        {
            if (*step > 0 && *from > *to)
                context.emit(LintWarning::Code_ForRange, node->location, "For loop should iterate backwards; did you forget to specify -1 as step?");
            else if (*step < 0 && *from < *to)
                context.emit(LintWarning::Code_ForRange, node->location, "For loop should iterate forward; did you forget to remove -1 as step?");
            else if (*step == 0)
                context.emit(LintWarning::Code_ForRange, node->location, "For loop step is zero; the loop runs forever or never");
        }
        if (from && *from == 0 && !node->step)
        {
            AstExprUnary* u = stripGroups(node->to)->as<AstExprUnary>();
            if (u && u->op == AstExprUnary::Len)
                context.emit(LintWarning::Code_ForRange, node->location, "For loop starts at 0, but arrays start at 1");
        }
        return true;
    }

private:
    LintContext& context;
};

// ---- assignment shapes ----------------------------------------------------------------------

class LintUnbalancedAssignment : public AstVisitor
{
public:
    explicit LintUnbalancedAssignment(LintContext& context) : context(context) {}

    void assign(size_t vars, const AstArray<AstExpr*>& values, const Location& location)
    {
        if (vars == values.size || values.size == 0)
            return;
        AstExpr* last = values[values.size - 1];
        if (vars < values.size)
            context.emit(LintWarning::Code_UnbalancedAssignment, location, format("Assigned %d values to %d variables", int(values.size), int(vars)));
        else if (isMultiValue(last))
            ;  // the last value may give any number of values
        else if (values.size == 1 && last->is<AstExprConstantNil>())
            ;  // `local a, b = nil` is a common idiom
        else
            context.emit(LintWarning::Code_UnbalancedAssignment, location, format("Assigned %d values to %d variables", int(values.size), int(vars)));
    }

    bool visit(AstStatLocal* node) override
    {
        assign(node->vars.size, node->values, node->location);
        return true;
    }

    bool visit(AstStatAssign* node) override
    {
        assign(node->vars.size, node->values, node->location);
        return true;
    }

private:
    LintContext& context;
};

class LintDuplicateLocal : public AstVisitor
{
public:
    explicit LintDuplicateLocal(LintContext& context) : context(context) {}

    void checkList(const AstArray<AstLocal*>& locals, bool parameters, AstLocal* self)
    {
        for (size_t i = 0; i < locals.size; ++i)
        {
            AstLocal* l = locals[i];
            if (l->name == "_")
                continue;
            if (self && l->name == "self")
            {
                context.emit(LintWarning::Code_DuplicateLocal, l->location, "Function parameter 'self' already defined implicitly");
                continue;
            }
            for (size_t j = 0; j < i; ++j)
            {
                AstLocal* prev = locals[j];
                if (prev->name != l->name)
                    continue;
                const char* what = parameters ? "Function parameter" : "Variable";
                if (prev->location.begin.line == l->location.begin.line)
                    context.emit(LintWarning::Code_DuplicateLocal, l->location,
                        format("%s '%s' already defined on column %d", what, l->name.value, int(prev->location.begin.column + 1)));
                else
                    context.emit(LintWarning::Code_DuplicateLocal, l->location,
                        format("%s '%s' already defined on line %d", what, l->name.value, int(prev->location.begin.line + 1)));
                break;
            }
        }
    }

    bool visit(AstStatLocal* node) override
    {
        checkList(node->vars, false, nullptr);
        return true;
    }

    bool visit(AstStatForIn* node) override
    {
        checkList(node->vars, false, nullptr);
        return true;
    }

    bool visit(AstExprFunction* node) override
    {
        checkList(node->args, true, node->self);
        return true;
    }

private:
    LintContext& context;
};

class LintUninitializedLocal : public AstVisitor
{
public:
    explicit LintUninitializedLocal(LintContext& context) : context(context) {}

    void run(AstStat* root)
    {
        root->visit(this);
        for (const auto& [local, read] : firstRead)
            if (!assigned.count(local) && !startsWithUnderscore(local->name))
                context.emit(LintWarning::Code_UninitializedLocal, read,
                    format("Variable '%s' defined at line %d is never initialized or assigned; initialize with 'nil' to silence", local->name.value,
                        int(local->location.begin.line + 1)));
    }

private:
    bool visit(AstStatLocal* node) override
    {
        bool multi = node->values.size > 0 && isMultiValue(node->values[node->values.size - 1]);
        for (size_t i = 0; i < node->vars.size; ++i)
            if (i >= node->values.size && !multi)
                candidates.insert(node->vars[i]);
        return true;
    }

    void markAssigned(AstExpr* var)
    {
        if (AstExprLocal* l = var->as<AstExprLocal>())
            assigned.insert(l->local);
        else
            var->visit(this);
    }

    bool visit(AstStatAssign* node) override
    {
        for (AstExpr* var : node->vars)
            markAssigned(var);
        for (AstExpr* value : node->values)
            value->visit(this);
        return false;
    }

    bool visit(AstStatCompoundAssign* node) override
    {
        if (AstExprLocal* l = node->var->as<AstExprLocal>())
            assigned.insert(l->local);
        return true;
    }

    bool visit(AstStatFunction* node) override
    {
        if (AstExprLocal* l = node->name->as<AstExprLocal>())
            assigned.insert(l->local);
        return true;
    }

    bool visit(AstExprLocal* node) override
    {
        if (candidates.count(node->local) && read.insert(node->local).second)
            firstRead.push_back({node->local, node->location});
        return true;
    }

    LintContext& context;
    std::unordered_set<AstLocal*> candidates;
    std::unordered_set<AstLocal*> assigned;
    std::unordered_set<AstLocal*> read;
    std::vector<std::pair<AstLocal*, Location>> firstRead;
};

// ---- format strings and patterns ------------------------------------------------------------

class LintFormatString : public AstVisitor
{
public:
    explicit LintFormatString(LintContext& context) : context(context) {}

    static const char* checkStringFormat(std::string_view fmt)
    {
        size_t i = 0;
        while (i < fmt.size())
        {
            if (fmt[i++] != '%')
                continue;
            if (i < fmt.size() && fmt[i] == '%')
            {
                ++i;
                continue;
            }
            size_t flags = 0;
            while (i < fmt.size() && std::strchr("-+ #0", fmt[i]))
            {
                ++i;
                if (++flags > 5)
                    return "repeated flags";
            }
            for (int w = 0; w < 2 && i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++w)
                ++i;
            if (i < fmt.size() && fmt[i] == '.')
            {
                ++i;
                for (int w = 0; w < 2 && i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++w)
                    ++i;
            }
            if (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
                return "width or precision too long (at most 2 digits)";
            if (i >= fmt.size())
                return "unfinished format specifier";
            if (!std::strchr("cdiouxXeEfgGqsaA", fmt[i]) || fmt[i] == 0)
                return "invalid format specifier: must be a string format specifier or a number format specifier";
            ++i;
        }
        return nullptr;
    }

    static const char* checkClassEnd(std::string_view p, size_t& i)
    {
        // at the character after '['
        if (i < p.size() && p[i] == '^')
            ++i;
        do
        {
            if (i >= p.size())
                return "expected ']' at the end of the string to close a set";
            char c = p[i++];
            if (c == '%')
            {
                if (i >= p.size())
                    return "malformed pattern (ends with '%')";
                ++i;
            }
        } while (i >= p.size() || p[i] != ']');
        ++i;
        return nullptr;
    }

    static const char* checkPattern(std::string_view p)
    {
        int depth = 0;
        int captures = 0;
        size_t i = 0;
        if (i < p.size() && p[i] == '^')
            ++i;
        while (i < p.size())
        {
            char c = p[i++];
            if (c == '%')
            {
                if (i >= p.size())
                    return "malformed pattern (ends with '%')";
                char n = p[i++];
                if (n == 'b')
                {
                    if (i + 2 > p.size())
                        return "missing arguments to '%b'";
                    i += 2;
                }
                else if (n == 'f')
                {
                    if (i >= p.size() || p[i] != '[')
                        return "missing '[' after '%f' in pattern";
                    ++i;
                    if (const char* e = checkClassEnd(p, i))
                        return e;
                }
                else if (n >= '1' && n <= '9')
                {
                    if (n - '0' > captures)
                        return "invalid capture reference, must refer to a closed capture";
                }
            }
            else if (c == '[')
            {
                if (const char* e = checkClassEnd(p, i))
                    return e;
            }
            else if (c == '(')
            {
                ++depth;
                if (depth > 32)
                    return "too many captures";
            }
            else if (c == ')')
            {
                if (depth == 0)
                    return "invalid pattern capture";
                --depth;
                ++captures;
            }
        }
        if (depth > 0)
            return "unfinished capture";
        return nullptr;
    }

    bool visit(AstExprCall* node) override
    {
        AstExprIndexName* index = node->func->as<AstExprIndexName>();
        if (!index)
            return true;
        // s:method(...) on a string constant, or string.method(s, ...)
        bool method = node->self;
        AstExprConstantString* subject = nullptr;
        if (method)
            subject = stripGroups(index->expr)->as<AstExprConstantString>();
        else if (!isLibraryFunction(node->func, "string", index->index.value))
            return true;
        std::string_view name = index->index.value;
        auto arg = [&](size_t i) -> AstExpr* {
            // the i-th argument after the string itself
            size_t at = method ? i : i + 1;
            return at < node->args.size ? node->args[at] : nullptr;
        };

        if (name == "format")
        {
            AstExprConstantString* fmt = method ? subject : (node->args.size > 0 ? node->args[0]->as<AstExprConstantString>() : nullptr);
            if (fmt)
                if (const char* e = checkStringFormat(fmt->view()))
                    context.emit(LintWarning::Code_FormatString, fmt->location, format("Invalid format string: %s", e));
        }
        else if (name == "find" || name == "match" || name == "gmatch" || name == "gsub")
        {
            AstExpr* p = arg(0);
            AstExprConstantString* pattern = p ? p->as<AstExprConstantString>() : nullptr;
            bool plain = false;
            if (name == "find")
                if (AstExpr* plainArg = arg(2))
                    if (AstExprConstantBool* b = plainArg->as<AstExprConstantBool>())
                        plain = b->value;
            if (pattern && !plain)
                if (const char* e = checkPattern(pattern->view()))
                    context.emit(LintWarning::Code_FormatString, pattern->location, format("Invalid match pattern: %s", e));
        }
        return true;
    }

private:
    LintContext& context;
};

// ---- table literals -------------------------------------------------------------------------

class LintTableLiteral : public AstVisitor
{
public:
    explicit LintTableLiteral(LintContext& context) : context(context) {}

    bool visit(AstExprTable* node) override
    {
        std::unordered_map<std::string_view, Location> keys;
        std::unordered_map<double, Location> indices;
        int listIndex = 0;
        for (const AstExprTable::Item& item : node->items)
        {
            if (item.kind == AstExprTable::Item::List)
            {
                ++listIndex;
                continue;
            }
            if (AstExprConstantString* s = item.key->as<AstExprConstantString>())
            {
                auto [it, fresh] = keys.emplace(s->view(), s->location);
                if (!fresh)
                    context.emit(LintWarning::Code_TableLiteral, s->location,
                        format("Table field '%.*s' is a duplicate; previously defined at line %d", int(std::min<size_t>(s->value.size, 100)), s->value.data,
                            int(it->second.begin.line + 1)));
            }
            else if (AstExprConstantNumber* n = item.key->as<AstExprConstantNumber>())
            {
                if (n->value >= 1 && n->value <= listIndex && n->value == std::floor(n->value))
                {
                    context.emit(LintWarning::Code_TableLiteral, n->location,
                        format("Table index %d is a duplicate; previously defined as a list entry", int(n->value)));
                    continue;
                }
                auto [it, fresh] = indices.emplace(n->value, n->location);
                if (!fresh)
                    context.emit(LintWarning::Code_TableLiteral, n->location,
                        format("Table index %g is a duplicate; previously defined at line %d", n->value, int(it->second.begin.line + 1)));
            }
        }
        return true;
    }

private:
    LintContext& context;
};

// ---- duplicate function definitions ---------------------------------------------------------

class LintDuplicateFunction : public AstVisitor
{
public:
    explicit LintDuplicateFunction(LintContext& context) : context(context) {}

    static bool nameOf(AstExpr* e, std::string& out)
    {
        if (AstExprGlobal* g = e->as<AstExprGlobal>())
        {
            out = g->name.value;
            return true;
        }
        if (AstExprLocal* l = e->as<AstExprLocal>())
        {
            out = l->local->name.value;
            return true;
        }
        if (AstExprIndexName* i = e->as<AstExprIndexName>())
        {
            if (!nameOf(i->expr, out))
                return false;
            out += i->op;
            out += i->index.value;
            return true;
        }
        return false;
    }

    bool visit(AstStatBlock* node) override
    {
        std::unordered_map<std::string, Location> defined;
        for (AstStat* stat : node->body)
        {
            AstStatFunction* fn = stat->as<AstStatFunction>();
            if (!fn)
                continue;
            std::string name;
            if (!nameOf(fn->name, name))
                continue;
            auto [it, fresh] = defined.emplace(name, fn->name->location);
            if (!fresh)
                context.emit(LintWarning::Code_DuplicateFunction, fn->name->location,
                    format("Duplicate function definition: '%s' also defined on line %d", name.c_str(), int(it->second.begin.line + 1)));
        }
        return true;
    }

private:
    LintContext& context;
};

// ---- conditions -----------------------------------------------------------------------------

bool similar(AstExpr* a, AstExpr* b)
{
    a = stripGroups(a);
    b = stripGroups(b);
    if (a->classIndex != b->classIndex)
        return false;
    if (AstExprLocal* la = a->as<AstExprLocal>())
        return la->local == b->as<AstExprLocal>()->local;
    if (AstExprGlobal* ga = a->as<AstExprGlobal>())
        return ga->name == b->as<AstExprGlobal>()->name;
    if (a->is<AstExprConstantNil>())
        return true;
    if (AstExprConstantBool* ba = a->as<AstExprConstantBool>())
        return ba->value == b->as<AstExprConstantBool>()->value;
    if (AstExprConstantNumber* na = a->as<AstExprConstantNumber>())
        return na->value == b->as<AstExprConstantNumber>()->value;
    if (AstExprConstantString* sa = a->as<AstExprConstantString>())
        return sa->view() == b->as<AstExprConstantString>()->view();
    if (AstExprIndexName* ia = a->as<AstExprIndexName>())
    {
        AstExprIndexName* ib = b->as<AstExprIndexName>();
        return ia->index == ib->index && ia->op == ib->op && similar(ia->expr, ib->expr);
    }
    if (AstExprIndexExpr* ia = a->as<AstExprIndexExpr>())
    {
        AstExprIndexExpr* ib = b->as<AstExprIndexExpr>();
        return similar(ia->expr, ib->expr) && similar(ia->index, ib->index);
    }
    if (AstExprUnary* ua = a->as<AstExprUnary>())
    {
        AstExprUnary* ub = b->as<AstExprUnary>();
        return ua->op == ub->op && similar(ua->expr, ub->expr);
    }
    if (AstExprBinary* xa = a->as<AstExprBinary>())
    {
        AstExprBinary* xb = b->as<AstExprBinary>();
        return xa->op == xb->op && similar(xa->left, xb->left) && similar(xa->right, xb->right);
    }
    // calls and everything else may differ between evaluations
    return false;
}

class LintDuplicateCondition : public AstVisitor
{
public:
    explicit LintDuplicateCondition(LintContext& context) : context(context) {}

    void report(AstExpr* duplicate, AstExpr* original)
    {
        if (original->location.begin.line == duplicate->location.begin.line)
            context.emit(LintWarning::Code_DuplicateCondition, duplicate->location,
                format("Condition has already been checked on column %d", int(original->location.begin.column + 1)));
        else
            context.emit(LintWarning::Code_DuplicateCondition, duplicate->location,
                format("Condition has already been checked on line %d", int(original->location.begin.line + 1)));
    }

    bool visit(AstStatIf* node) override
    {
        if (elseifs.count(node))
            return true;
        std::vector<AstExpr*> conditions;
        for (AstStatIf* s = node; s;)
        {
            conditions.push_back(s->condition);
            AstStatIf* next = s->elsebody ? s->elsebody->as<AstStatIf>() : nullptr;
            if (next)
                elseifs.insert(next);
            s = next;
        }
        check(conditions);
        return true;
    }

    void check(const std::vector<AstExpr*>& conditions)
    {
        for (size_t i = 1; i < conditions.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (similar(conditions[i], conditions[j]))
                {
                    report(conditions[i], conditions[j]);
                    break;
                }
    }

    void flatten(AstExpr* e, AstExprBinary::Op op, std::vector<AstExpr*>& out)
    {
        AstExprBinary* b = stripGroups(e)->as<AstExprBinary>();
        if (b && b->op == op)
        {
            flatten(b->left, op, out);
            flatten(b->right, op, out);
        }
        else
            out.push_back(e);
    }

    bool visit(AstExprBinary* node) override
    {
        if (node->op != AstExprBinary::And && node->op != AstExprBinary::Or)
            return true;
        if (inChain.count(node))
            return true;
        std::vector<AstExpr*> operands;
        flatten(node, node->op, operands);
        markChain(node, node->op);
        check(operands);
        return true;
    }

    void markChain(AstExpr* e, AstExprBinary::Op op)
    {
        AstExprBinary* b = stripGroups(e)->as<AstExprBinary>();
        if (b && b->op == op)
        {
            inChain.insert(b);
            markChain(b->left, op);
            markChain(b->right, op);
        }
    }

private:
    LintContext& context;
    std::unordered_set<AstStatIf*> elseifs;
    std::unordered_set<AstExprBinary*> inChain;
};

class LintMisleadingAndOr : public AstVisitor
{
public:
    explicit LintMisleadingAndOr(LintContext& context) : context(context) {}

    bool visit(AstExprBinary* node) override
    {
        if (node->op != AstExprBinary::Or)
            return true;
        AstExprBinary* andExpr = stripGroups(node->left)->as<AstExprBinary>();
        if (!andExpr || andExpr->op != AstExprBinary::And)
            return true;
        AstExpr* alt = stripGroups(andExpr->right);
        const char* what = nullptr;
        if (alt->is<AstExprConstantNil>())
            what = "nil";
        else if (AstExprConstantBool* b = alt->as<AstExprConstantBool>(); b && !b->value)
            what = "false";
        if (what)
            context.emit(LintWarning::Code_MisleadingAndOr, node->location,
                format("The and-or expression always evaluates to the second alternative because the first alternative is %s; consider using if-then-else "
                       "expression instead",
                    what));
        return true;
    }

private:
    LintContext& context;
};

class LintComparisonPrecedence : public AstVisitor
{
public:
    explicit LintComparisonPrecedence(LintContext& context) : context(context) {}

    static bool isComparison(AstExprBinary::Op op)
    {
        return op == AstExprBinary::CompareNe || op == AstExprBinary::CompareEq || op == AstExprBinary::CompareLt || op == AstExprBinary::CompareLe ||
               op == AstExprBinary::CompareGt || op == AstExprBinary::CompareGe;
    }

    static bool isEquality(AstExprBinary::Op op) { return op == AstExprBinary::CompareNe || op == AstExprBinary::CompareEq; }

    static bool isNot(AstExpr* e)
    {
        AstExprUnary* u = e->as<AstExprUnary>();
        return u && u->op == AstExprUnary::Not;
    }

    bool visit(AstExprBinary* node) override
    {
        if (!isComparison(node->op))
            return true;
        std::string op = toString(node->op);
        if (isNot(node->left) && !isNot(node->right))
        {
            if (isEquality(node->op))
                context.emit(LintWarning::Code_ComparisonPrecedence, node->location,
                    format("not X %s Y is equivalent to (not X) %s Y; consider using X %s Y, or add parentheses to silence", op.c_str(), op.c_str(),
                        node->op == AstExprBinary::CompareEq ? "~=" : "=="));
            else
                context.emit(LintWarning::Code_ComparisonPrecedence, node->location,
                    format("not X %s Y is equivalent to (not X) %s Y; add parentheses to silence", op.c_str(), op.c_str()));
        }
        else if (AstExprBinary* left = node->left->as<AstExprBinary>(); left && isComparison(left->op))
        {
            std::string lop = toString(left->op);
            if (isEquality(left->op) || isEquality(node->op))
                context.emit(LintWarning::Code_ComparisonPrecedence, node->location,
                    format("X %s Y %s Z is equivalent to (X %s Y) %s Z; add parentheses to silence", lop.c_str(), op.c_str(), lop.c_str(), op.c_str()));
            else
                context.emit(LintWarning::Code_ComparisonPrecedence, node->location,
                    format("X %s Y %s Z is equivalent to (X %s Y) %s Z; did you mean X %s Y and Y %s Z?", lop.c_str(), op.c_str(), lop.c_str(), op.c_str(),
                        lop.c_str(), op.c_str()));
        }
        return true;
    }

private:
    LintContext& context;
};

// ---- comment directives ---------------------------------------------------------------------

void lintComments(LintContext& context, const std::vector<HotComment>& hotcomments)
{
    static const char* const kDirectives[] = {"strict", "nonstrict", "nocheck", "nolint", "optimize", "native"};
    for (const HotComment& hc : hotcomments)
    {
        std::string_view content(hc.content);
        size_t space = content.find_first_of(" \t");
        std::string_view first = content.substr(0, space);
        if (first.empty())
            continue;
        bool known = false;
        for (const char* d : kDirectives)
            if (first == d)
                known = true;
        if (!known)
        {
            context.emit(LintWarning::Code_CommentDirective, hc.location, format("Unknown comment directive '%.*s'", int(std::min<size_t>(first.size(), 100)), first.data()));
            continue;
        }
        if (first == "nolint" && space != std::string_view::npos)
        {
            std::string rest(content.substr(space));
            size_t p = 0;
            while (p < rest.size())
            {
                size_t b = rest.find_first_not_of(" \t", p);
                if (b == std::string::npos)
                    break;
                size_t e = rest.find_first_of(" \t", b);
                std::string word = rest.substr(b, e == std::string::npos ? std::string::npos : e - b);
                if (LintWarning::parseName(word.c_str()) == LintWarning::Code_Unknown)
                    context.emit(LintWarning::Code_CommentDirective, hc.location, format("nolint directive refers to unknown lint rule '%s'", word.substr(0, 100).c_str()));
                p = e == std::string::npos ? rest.size() : e;
            }
        }
        if (!hc.header && (first == "strict" || first == "nonstrict" || first == "nocheck"))
            context.emit(LintWarning::Code_CommentDirective, hc.location,
                format("Comment directive is ignored because it is placed after the first non-comment token"));
    }
}

} // namespace

const char* LintWarning::getName(Code code)
{
    return code >= 0 && code < Code__Count ? kWarningNames[code] : "Unknown";
}

LintWarning::Code LintWarning::parseName(const char* name)
{
    for (int i = 0; i < Code__Count; ++i)
        if (std::strcmp(kWarningNames[i], name) == 0)
            return Code(i);
    return Code_Unknown;
}

uint64_t LintWarning::parseMask(const std::vector<HotComment>& hotcomments)
{
    uint64_t mask = 0;
    for (const HotComment& hc : hotcomments)
    {
        std::string_view content(hc.content);
        if (content.substr(0, 6) != "nolint")
            continue;
        std::string_view rest = content.substr(6);
        if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t')
            continue;
        size_t b = rest.find_first_not_of(" \t");
        if (b == std::string_view::npos)
        {
            mask |= ~0ull;
            continue;
        }
        while (b != std::string_view::npos)
        {
            size_t e = rest.find_first_of(" \t", b);
            std::string word(rest.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
            Code code = parseName(word.c_str());
            if (code != Code_Unknown)
                mask |= 1ull << code;
            b = e == std::string_view::npos ? e : rest.find_first_not_of(" \t", e);
        }
    }
    return mask;
}

void LintOptions::setDefaults()
{
    // everything but the lints that need type information or are mostly noise
    warningMask = ~0ull;
    disableWarning(LintWarning::Code_UnknownGlobal);
    disableWarning(LintWarning::Code_UnknownType);
    disableWarning(LintWarning::Code_ImplicitReturn);
}

bool isBuiltinGlobal(const char* name)
{
    if (!name)
        return false;
    for (const char* b : kBuiltinGlobals)
        if (std::strcmp(b, name) == 0)
            return true;
    return false;
}

std::vector<LintWarning> lint(AstStat* root, const AstNameTable& names, const std::vector<HotComment>& hotcomments, const LintOptions& options)
{
    (void)names;
    LintContext context;
    context.options = &options;

    if (context.warningEnabled(LintWarning::Code_LocalShadow) || context.warningEnabled(LintWarning::Code_LocalUnused) ||
        context.warningEnabled(LintWarning::Code_FunctionUnused) || context.warningEnabled(LintWarning::Code_ImportUnused) ||
        context.warningEnabled(LintWarning::Code_PlaceholderRead))
        LintLocalHygiene(context).run(root);

    if (context.warningEnabled(LintWarning::Code_FunctionUnused))
        LintUnusedGlobalFunction(context).run(root);

    if (context.warningEnabled(LintWarning::Code_GlobalUsedAsLocal) || context.warningEnabled(LintWarning::Code_BuiltinGlobalWrite))
        LintGlobals(context).run(root);

    if (context.warningEnabled(LintWarning::Code_SameLineStatement))
    {
        LintSameLineStatement pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_MultiLineStatement))
    {
        LintMultiLineStatement pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_UnreachableCode))
        LintUnreachableCode(context).run(root);
    if (context.warningEnabled(LintWarning::Code_ForRange))
    {
        LintForRange pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_UnbalancedAssignment))
    {
        LintUnbalancedAssignment pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_DuplicateLocal))
    {
        LintDuplicateLocal pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_FormatString))
    {
        LintFormatString pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_TableLiteral))
    {
        LintTableLiteral pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_UninitializedLocal))
        LintUninitializedLocal(context).run(root);
    if (context.warningEnabled(LintWarning::Code_DuplicateFunction))
    {
        LintDuplicateFunction pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_DuplicateCondition))
    {
        LintDuplicateCondition pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_MisleadingAndOr))
    {
        LintMisleadingAndOr pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_ComparisonPrecedence))
    {
        LintComparisonPrecedence pass(context);
        root->visit(&pass);
    }
    if (context.warningEnabled(LintWarning::Code_CommentDirective))
        lintComments(context, hotcomments);

    std::stable_sort(context.result.begin(), context.result.end(), [](const LintWarning& a, const LintWarning& b) {
        return a.location.begin < b.location.begin;
    });
    return std::move(context.result);
}

} // namespace Luau
