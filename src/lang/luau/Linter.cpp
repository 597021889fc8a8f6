#include "lang/luau/Linter.h"

#include "lang/luau/Parser.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <climits>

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

bool isMultiValue(AstExpr* e)
{
    return e->is<AstExprCall>() || e->is<AstExprVarargs>();
}

// ---- locals: unused and shadowing ----------------------------------------------------------

class LintLocalHygiene : public AstVisitor
{
public:
    explicit LintLocalHygiene(LintContext& context) : context(context) {}

    void run(AstStat* root)
    {
        root->visit(this);
        for (AstLocal* local : order)
        {
            const Local& info = locals[local];
            if (info.used)
                reportUsed(local, info);
            else if (info.defined)
                reportUnused(local, info);
        }
    }

private:
    struct Local
    {
        AstNode* defined = nullptr;  // the local statement or local function; null for parameters and loop variables
        bool function = false;
        bool import = false;
        bool used = false;
    };

    struct Global
    {
        bool builtin = false;
        Location firstRef;
        bool referenced = false;
    };

    Local& get(AstLocal* local)
    {
        auto [it, fresh] = locals.try_emplace(local);
        if (fresh)
            order.push_back(local);
        return it->second;
    }

    void reportUsed(AstLocal* local, const Local& info)
    {
        if (AstLocal* shadow = local->shadow)
        {
            auto it = locals.find(shadow);
            const Local* shadowInfo = it == locals.end() ? nullptr : &it->second;
            // DuplicateFunction and DuplicateLocal report these more precisely
            if (context.warningEnabled(LintWarning::Code_DuplicateFunction) && info.function && shadowInfo && shadowInfo->function)
                return;
            if (context.warningEnabled(LintWarning::Code_DuplicateLocal) && shadowInfo && shadowInfo->defined == info.defined)
                return;
            // shadowing across functions is left alone: it is common and harmless
            if (shadow->functionDepth == local->functionDepth)
                context.emit(LintWarning::Code_LocalShadow, local->location,
                    format("Variable '%s' shadows previous declaration at line %d", local->name.value, int(shadow->location.begin.line + 1)));
        }
        else
        {
            auto it = globals.find(local->name);
            if (it != globals.end() && it->second.referenced && !isBuiltinGlobal(local->name.value))
                context.emit(LintWarning::Code_LocalShadow, local->location,
                    format("Variable '%s' shadows a global variable used at line %d", local->name.value, int(it->second.firstRef.begin.line + 1)));
        }
    }

    void reportUnused(AstLocal* local, const Local& info)
    {
        if (startsWithUnderscore(local->name))
            return;
        const char* name = local->name.value;
        if (info.function)
            context.emit(LintWarning::Code_FunctionUnused, local->location, format("Function '%s' is never used; prefix with '_' to silence", name));
        else if (info.import)
            context.emit(LintWarning::Code_ImportUnused, local->location, format("Import '%s' is never used; prefix with '_' to silence", name));
        else
            context.emit(LintWarning::Code_LocalUnused, local->location, format("Variable '%s' is never used; prefix with '_' to silence", name));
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

    bool visit(AstStatLocal* node) override
    {
        if (node->vars.size == 1 && node->values.size == 1)
        {
            Local& l = get(node->vars[0]);
            l.defined = node;
            l.import = isGlobalCall(node->values[0], "require");
            if (l.import)
                imports[node->vars[0]->name] = node->vars[0];
        }
        else
        {
            for (AstLocal* local : node->vars)
                get(local).defined = node;
        }
        return true;
    }

    bool visit(AstStatLocalFunction* node) override
    {
        Local& l = get(node->name);
        l.defined = node;
        l.function = true;
        return true;
    }

    bool visit(AstExprLocal* node) override
    {
        get(node->local).used = true;
        return true;
    }

    bool visit(AstExprGlobal* node) override
    {
        Global& g = globals[node->name];
        if (!g.referenced)
        {
            g.referenced = true;
            g.firstRef = node->location;
        }
        return true;
    }

    // a type from a required module (`m.T`) uses the import `m`
    bool visit(AstType*) override { return true; }
    bool visit(AstTypeReference* node) override
    {
        if (node->prefix)
        {
            auto it = imports.find(*node->prefix);
            if (it != imports.end())
                get(it->second).used = true;
        }
        return true;
    }

    LintContext& context;
    std::unordered_map<AstLocal*, Local> locals;
    std::vector<AstLocal*> order;
    std::unordered_map<AstName, AstLocal*, AstNameHash> imports;
    std::unordered_map<AstName, Global, AstNameHash> globals;
};

// ---- global functions never used in the module -----------------------------------------------

class LintUnusedGlobalFunction : public AstVisitor
{
public:
    explicit LintUnusedGlobalFunction(LintContext& context) : context(context) {}

    void run(AstStat* root)
    {
        root->visit(this);
        for (const AstName& name : order)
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

    Global& get(const AstName& name)
    {
        auto [it, fresh] = globals.try_emplace(name);
        if (fresh)
            order.push_back(name);
        return it->second;
    }

    bool visit(AstStatFunction* node) override
    {
        if (AstExprGlobal* g = node->name->as<AstExprGlobal>())
        {
            Global& global = get(g->name);
            global.function = true;
            global.location = g->location;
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

    LintContext& context;
    std::unordered_map<AstName, Global, AstNameHash> globals;
    std::vector<AstName> order;
};

// ---- globals: used like locals, built-ins overwritten, placeholder reads ---------------------

class LintGlobalLocal : public AstVisitor
{
public:
    explicit LintGlobalLocal(LintContext& context) : context(context) {}

    void run(AstStat* root)
    {
        root->visit(this);
        for (const AstName& name : order)
        {
            const Global& g = globals[name];
            if (g.functionRef.empty() || !g.assigned || name == "_")
                continue;
            // every use of the global is inside this function
            AstExprFunction* top = g.functionRef.back();
            if (top->debugname.value)
                context.emit(LintWarning::Code_GlobalUsedAsLocal, g.firstRef,
                    format("Global '%s' is only used in the enclosing function '%s'; consider changing it to local", name.value, top->debugname.value));
            else
                context.emit(LintWarning::Code_GlobalUsedAsLocal, g.firstRef,
                    format("Global '%s' is only used in the enclosing function defined at line %d; consider changing it to local", name.value,
                        int(top->location.begin.line + 1)));
        }
    }

private:
    struct Global
    {
        bool seen = false;
        bool builtin = false;
        bool assigned = false;
        Location firstRef;
        std::vector<AstExprFunction*> functionRef;  // the functions enclosing every use
    };

    Global& get(const AstName& name)
    {
        auto [it, fresh] = globals.try_emplace(name);
        if (fresh)
        {
            order.push_back(name);
            it->second.builtin = isBuiltinGlobal(name.value);
        }
        return it->second;
    }

    void track(AstExprGlobal* node)
    {
        Global& g = get(node->name);
        if (!g.seen)
        {
            g.seen = true;
            g.firstRef = node->location;
            if (!g.builtin)
                g.functionRef = functions;
        }
        else if (!g.builtin)
        {
            size_t prefix = 0;
            while (prefix < g.functionRef.size() && prefix < functions.size() && g.functionRef[prefix] == functions[prefix])
                ++prefix;
            g.functionRef.resize(prefix);
        }
    }

    void write(AstExprGlobal* gv)
    {
        Global& g = get(gv->name);
        if (g.builtin)
            context.emit(LintWarning::Code_BuiltinGlobalWrite, gv->location,
                format("Built-in global '%s' is overwritten here; consider using a local or changing the name", gv->name.value));
        else
            g.assigned = true;
        track(gv);
    }

    bool visit(AstExprFunction* node) override
    {
        functions.push_back(node);
        node->body->visit(this);
        functions.pop_back();
        return false;
    }

    bool visit(AstExprGlobal* node) override
    {
        track(node);
        if (node->name == "_")
            context.emit(LintWarning::Code_PlaceholderRead, node->location, "Placeholder value '_' is read here; consider using a named variable");
        return true;
    }

    bool visit(AstExprLocal* node) override
    {
        if (node->local->name == "_")
            context.emit(LintWarning::Code_PlaceholderRead, node->location, "Placeholder value '_' is read here; consider using a named variable");
        return true;
    }

    bool visit(AstStatAssign* node) override
    {
        for (AstExpr* var : node->vars)
        {
            if (AstExprGlobal* gv = var->as<AstExprGlobal>())
                write(gv);
            else if (!var->is<AstExprLocal>())
                var->visit(this);
        }
        for (AstExpr* value : node->values)
            value->visit(this);
        return false;
    }

    bool visit(AstStatFunction* node) override
    {
        if (AstExprGlobal* gv = node->name->as<AstExprGlobal>())
        {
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

// ---- statement layout -----------------------------------------------------------------------

class LintSameLineStatement : public AstVisitor
{
public:
    explicit LintSameLineStatement(LintContext& context) : context(context) {}

    bool visit(AstStatBlock* node) override
    {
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
    unsigned lastLine = ~0u;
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
            stack.push_back({stat->location, stat->location.begin.line, false});
            stat->visit(this);
            stack.pop_back();
        }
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
    // ordered by how surely control leaves: merging two branches keeps the weaker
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

    static bool callErrors(AstExpr* e)
    {
        if (isGlobalCall(e, "error"))
            return true;
        if (isGlobalCall(e, "assert"))
        {
            AstExprCall* call = e->as<AstExprCall>();
            return call->args.size > 0 && isConstantFalse(call->args[0]);
        }
        return false;
    }

    Status check(AstStat* node)
    {
        if (AstStatBlock* block = node->as<AstStatBlock>())
        {
            for (size_t i = 0; i < block->body.size; ++i)
            {
                AstStat* stat = block->body[i];
                Status step = check(stat);
                if (step == Unknown)
                    continue;
                if (i + 1 == block->body.size)
                    return step;
                AstStat* next = block->body[i + 1];
                // error(...) followed by a final return is a common way to satisfy callers
                if (step == Error && stat->is<AstStatExpr>() && next->is<AstStatReturn>() && i + 2 == block->body.size)
                    return Error;
                context.emit(LintWarning::Code_UnreachableCode, next->location, format("Unreachable code (previous statement always %ss)", reason(step)));
                return step;
            }
            return Unknown;
        }
        if (AstStatIf* s = node->as<AstStatIf>())
        {
            Status thens = check(s->thenbody);
            Status elses = s->elsebody ? check(s->elsebody) : Unknown;
            return std::min(thens, elses);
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
            return callErrors(s->expr) ? Error : Unknown;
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

    bool visit(AstStatFor* node) override
    {
        // any explicit step is taken as the author's intent
        if (node->step)
            return true;
        AstExprConstantNumber* fc = node->from->as<AstExprConstantNumber>();
        AstExprUnary* fu = node->from->as<AstExprUnary>();
        AstExprConstantNumber* tc = node->to->as<AstExprConstantNumber>();
        AstExprUnary* tu = node->to->as<AstExprUnary>();
        bool fromLen = fu && fu->op == AstExprUnary::Len;
        bool toLen = tu && tu->op == AstExprUnary::Len;
        Location range(node->from->location, node->to->location);

        if (fromLen && tc && tc->value == 1.0)
            context.emit(LintWarning::Code_ForRange, range, "For loop should iterate backwards; did you forget to specify -1 as step?");
        else if (fc && tc && fc->value > tc->value)
            context.emit(LintWarning::Code_ForRange, range, "For loop should iterate backwards; did you forget to specify -1 as step?");
        else if (fc && tc && fc->value + std::floor(tc->value - fc->value) != tc->value)
            context.emit(LintWarning::Code_ForRange, range,
                format("For loop ends at %g instead of %g; did you forget to specify step?", fc->value + std::floor(tc->value - fc->value), tc->value));
        else if (fc && toLen && fc->value == 0.0)
            context.emit(LintWarning::Code_ForRange, range, "For loop starts at 0, but arrays start at 1");
        else if (fromLen && tc && tc->value == 0.0)
            context.emit(LintWarning::Code_ForRange, range,
                "For loop should iterate backwards; did you forget to specify -1 as step? Also consider changing 0 to 1 since arrays start at 1");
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
            context.emit(LintWarning::Code_UnbalancedAssignment, location,
                format("Assigning %d values to %d variables leaves some values unused", int(values.size), int(vars)));
        else if (isMultiValue(last) || last->is<AstExprConstantNil>())
            ;  // the last value may give any number of values; a trailing nil says the rest are nil on purpose
        else
            context.emit(LintWarning::Code_UnbalancedAssignment, location,
                format("Assigning %d values to %d variables initializes extra variables with nil; add 'nil' to value list to silence", int(values.size),
                    int(vars)));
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

    bool visit(AstStatLocal* node) override
    {
        if (node->vars.size < 2)
            return true;
        for (AstLocal* local : node->vars)
            owner[local] = node;
        for (AstLocal* local : node->vars)
        {
            if (!local->shadow || owner[local->shadow] != node || local->name == "_")
                continue;
            if (local->shadow->location.begin.line == local->location.begin.line)
                context.emit(LintWarning::Code_DuplicateLocal, local->location,
                    format("Variable '%s' already defined on column %d", local->name.value, int(local->shadow->location.begin.column + 1)));
            else
                context.emit(LintWarning::Code_DuplicateLocal, local->location,
                    format("Variable '%s' already defined on line %d", local->name.value, int(local->shadow->location.begin.line + 1)));
        }
        return true;
    }

    bool visit(AstExprFunction* node) override
    {
        if (node->self)
            owner[node->self] = node;
        for (AstLocal* local : node->args)
            owner[local] = node;
        for (AstLocal* local : node->args)
        {
            if (!local->shadow || owner[local->shadow] != node || local->name == "_")
                continue;
            if (local->shadow == node->self)
                context.emit(LintWarning::Code_DuplicateLocal, local->location, "Function parameter 'self' already defined implicitly");
            else if (local->shadow->location.begin.line == local->location.begin.line)
                context.emit(LintWarning::Code_DuplicateLocal, local->location,
                    format("Function parameter '%s' already defined on column %d", local->name.value, int(local->shadow->location.begin.column + 1)));
            else
                context.emit(LintWarning::Code_DuplicateLocal, local->location,
                    format("Function parameter '%s' already defined on line %d", local->name.value, int(local->shadow->location.begin.line + 1)));
        }
        return true;
    }

private:
    LintContext& context;
    std::unordered_map<AstLocal*, AstNode*> owner;
};

class LintUninitializedLocal : public AstVisitor
{
public:
    explicit LintUninitializedLocal(LintContext& context) : context(context) {}

    void run(AstStat* root)
    {
        root->visit(this);
        for (AstLocal* local : order)
        {
            const Local& l = locals[local];
            if (l.defined && !l.initialized && !l.assigned && l.firstUse)
                context.emit(LintWarning::Code_UninitializedLocal, *l.firstUse,
                    format("Variable '%s' defined at line %d is never initialized or assigned; initialize with 'nil' to silence", local->name.value,
                        int(local->location.begin.line + 1)));
        }
    }

private:
    struct Local
    {
        bool defined = false;
        bool initialized = false;
        bool assigned = false;
        std::optional<Location> firstUse;
    };

    Local& get(AstLocal* local)
    {
        auto [it, fresh] = locals.try_emplace(local);
        if (fresh)
            order.push_back(local);
        return it->second;
    }

    bool visit(AstStatLocal* node) override
    {
        bool multi = node->values.size > 0 && isMultiValue(node->values[node->values.size - 1]);
        for (size_t i = 0; i < node->vars.size; ++i)
        {
            Local& l = get(node->vars[i]);
            l.defined = true;
            l.initialized = multi || i < node->values.size;
        }
        return true;
    }

    void assign(AstExpr* var)
    {
        if (AstExprLocal* l = var->as<AstExprLocal>())
            get(l->local).assigned = true;
        else
            var->visit(this);
    }

    bool visit(AstStatAssign* node) override
    {
        for (AstExpr* var : node->vars)
            assign(var);
        for (AstExpr* value : node->values)
            value->visit(this);
        return false;
    }

    bool visit(AstStatFunction* node) override
    {
        assign(node->name);
        node->func->visit(this);
        return false;
    }

    bool visit(AstExprLocal* node) override
    {
        Local& l = get(node->local);
        if (!l.firstUse)
            l.firstUse = node->location;
        return false;
    }

    LintContext& context;
    std::unordered_map<AstLocal*, Local> locals;
    std::vector<AstLocal*> order;
};

// ---- format strings and patterns ------------------------------------------------------------

class LintFormatString : public AstVisitor
{
public:
    explicit LintFormatString(LintContext& context) : context(context) {}

    static bool isAlpha(char ch) { return unsigned((ch | ' ') - 'a') < 26; }
    static bool isDigit(char ch) { return unsigned(ch - '0') < 10; }

    static const char* checkStringFormat(std::string_view s)
    {
        for (size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] != '%')
                continue;
            ++i;
            if (i < s.size() && s[i] == '%')
                continue;
            while (i < s.size() && s[i] && std::strchr("-+ #0", s[i]))
                ++i;
            for (int k = 0; k < 2 && i < s.size() && isDigit(s[i]); ++k)
                ++i;
            if (i < s.size() && s[i] == '.')
            {
                ++i;
                for (int k = 0; k < 2 && i < s.size() && isDigit(s[i]); ++k)
                    ++i;
            }
            if (i == s.size())
                return "unfinished format specifier";
            if (!s[i] || !std::strchr("cdiouxXeEfgGqs", s[i]))
                return "invalid format specifier: must be a string format specifier or %";
        }
        return nullptr;
    }

    static const char* checkStringPack(std::string_view s, bool fixed)
    {
        for (size_t i = 0; i < s.size(); ++i)
        {
            char c = s[i];
            if (!c || !std::strchr("<>=!bBhHlLjJTiIfdnczsxX ", c))
                return "unexpected character; must be a pack specifier or space";
            if (c == 'c' && (i + 1 == s.size() || !isDigit(s[i + 1])))
                return "fixed-sized string format must specify the size";
            if (c == 'X' && (i + 1 == s.size() || (s[i + 1] && std::strchr("<>=!zX ", s[i + 1]))))
                return "X must be followed by a size specifier";
            if (fixed && (c == 'z' || c == 's'))
                return "pack specifier must be fixed-size";
            if ((c == '!' || c == 'i' || c == 'I' || c == 'c' || c == 's') && i + 1 < s.size() && isDigit(s[i + 1]))
            {
                unsigned v = 0;
                while (i + 1 < s.size() && isDigit(s[i + 1]) && v <= (INT_MAX - 9) / 10)
                {
                    v = v * 10 + unsigned(s[i + 1] - '0');
                    ++i;
                }
                if (i + 1 < s.size() && isDigit(s[i + 1]))
                    return "size specifier is too large";
                if (c != 'c' && (v == 0 || v > 16))
                    return "integer size must be in range [1,16]";
            }
        }
        return nullptr;
    }

    static constexpr const char* kMagic = "^$()%.[]*+-?)";
    static constexpr const char* kClasses = "acdglpsuwxz";

    static const char* checkMatchSet(std::string_view s)
    {
        for (size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] == '%')
            {
                ++i;
                if (i == s.size())
                    return "unfinished character class";
                if (isDigit(s[i]))
                    return "sets can not contain capture references";
                if (isAlpha(s[i]))
                {
                    if (!std::strchr(kClasses, s[i] | ' '))
                        return "invalid character class, must refer to a defined class or its inverse";
                }
                else if (!s[i] || !std::strchr(kMagic, s[i]))
                    return "expected a magic character after %";
                if (i + 1 < s.size() && s[i + 1] == '-')
                    return "character range can't include character sets";
            }
            else if (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '%')
                return "character range can't include character sets";
        }
        return nullptr;
    }

    static const char* checkStringMatch(std::string_view s, int* outCaptures = nullptr)
    {
        std::vector<int> open;
        int total = 0;
        for (size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] == '%')
            {
                ++i;
                if (i == s.size())
                    return "unfinished character class";
                if (isDigit(s[i]))
                {
                    if (s[i] == '0')
                        return "invalid capture reference, must be 1-9";
                    int index = s[i] - '0';
                    if (index > total)
                        return "invalid capture reference, must refer to a valid capture";
                    for (int o : open)
                        if (o == index)
                            return "invalid capture reference, must refer to a closed capture";
                }
                else if (isAlpha(s[i]))
                {
                    if (s[i] == 'b')
                    {
                        if (i + 2 >= s.size())
                            return "missing brace characters for balanced match";
                        i += 2;
                    }
                    else if (s[i] == 'f')
                    {
                        if (i + 1 >= s.size() || s[i + 1] != '[')
                            return "missing set after a frontier pattern";
                    }
                    else if (!std::strchr(kClasses, s[i] | ' '))
                        return "invalid character class, must refer to a defined class or its inverse";
                }
                else if (!s[i] || !std::strchr(kMagic, s[i]))
                    return "expected a magic character after %";
            }
            else if (s[i] == '[')
            {
                size_t j = i + 1;
                if (j < s.size() && s[j] == '^')
                    ++j;
                if (j < s.size() && s[j] == ']')
                    ++j;
                while (j < s.size() && s[j] != ']')
                {
                    if (j + 1 < s.size() && s[j] == '%')
                        ++j;
                    ++j;
                }
                if (j >= s.size())
                    return "expected ] at the end of the string to close a set";
                if (const char* e = checkMatchSet(s.substr(i + 1, j - i - 1)))
                    return e;
                i = j;
            }
            else if (s[i] == '(')
            {
                ++total;
                open.push_back(total);
            }
            else if (s[i] == ')')
            {
                if (open.empty())
                    return "unexpected ) without a matching (";
                open.pop_back();
            }
        }
        if (!open.empty())
            return "expected ) at the end of the string to close a capture";
        if (outCaptures)
            *outCaptures = total;
        return nullptr;
    }

    static const char* checkStringReplace(std::string_view s, int captures)
    {
        for (size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] != '%')
                continue;
            ++i;
            if (i == s.size())
                return "unfinished replacement";
            if (s[i] != '%' && !isDigit(s[i]))
                return "unexpected replacement character; must be a digit or %";
            if (isDigit(s[i]) && captures >= 0 && s[i] - '0' > captures)
                return "invalid capture index, must refer to pattern capture";
        }
        return nullptr;
    }

    static const char* checkDateFormat(std::string_view s)
    {
        for (size_t i = 0; i < s.size(); ++i)
        {
            if (s[i] == '%')
            {
                ++i;
                if (i == s.size())
                    return "unfinished replacement";
                if (s[i] != '%' && (!s[i] || !std::strchr("aAbBcdHIjmMpSUwWxXyYzZ", s[i])))
                    return "unexpected replacement character; must be a date format specifier or %";
            }
            if (i < s.size() && s[i] == 0)
                return "date format can not contain null characters";
        }
        return nullptr;
    }

    void warn(AstExprConstantString* at, const char* what, const char* error)
    {
        context.emit(LintWarning::Code_FormatString, at->location, format("%s: %s", what, error));
    }

    // `self` is the string operated on; `args` the arguments after it
    void matchStringCall(std::string_view name, AstExpr* self, const std::vector<AstExpr*>& args)
    {
        if (name == "format")
        {
            if (AstExprConstantString* fmt = self->as<AstExprConstantString>())
                if (const char* e = checkStringFormat(fmt->view()))
                    warn(fmt, "Invalid format string", e);
        }
        else if (name == "pack" || name == "packsize" || name == "unpack")
        {
            if (AstExprConstantString* fmt = self->as<AstExprConstantString>())
                if (const char* e = checkStringPack(fmt->view(), name == "packsize"))
                    warn(fmt, "Invalid pack format", e);
        }
        else if ((name == "match" || name == "gmatch") && !args.empty())
        {
            if (AstExprConstantString* pat = args[0]->as<AstExprConstantString>())
                if (const char* e = checkStringMatch(pat->view()))
                    warn(pat, "Invalid match pattern", e);
        }
        else if (name == "find" && args.size() >= 3)
        {
            // find with a plain flag of true searches for the text itself
            AstExprConstantBool* plain = args[2]->as<AstExprConstantBool>();
            if (plain && !plain->value)
                if (AstExprConstantString* pat = args[0]->as<AstExprConstantString>())
                    if (const char* e = checkStringMatch(pat->view()))
                        warn(pat, "Invalid match pattern", e);
        }
        else if (name == "gsub" && args.size() > 1)
        {
            int captures = -1;
            if (AstExprConstantString* pat = args[0]->as<AstExprConstantString>())
                if (const char* e = checkStringMatch(pat->view(), &captures))
                    warn(pat, "Invalid match pattern", e);
            if (AstExprConstantString* rep = args[1]->as<AstExprConstantString>())
                if (const char* e = checkStringReplace(rep->view(), captures))
                    warn(rep, "Invalid match replacement", e);
        }
    }

    bool visit(AstExprCall* node) override
    {
        AstExprIndexName* func = node->func->as<AstExprIndexName>();
        if (!func)
            return true;
        if (node->self)
        {
            AstExpr* self = stripGroups(func->expr);
            if (self->is<AstExprConstantString>())
                matchStringCall(func->index.value, self, std::vector<AstExpr*>(node->args.begin(), node->args.end()));
            return true;
        }
        AstExprGlobal* lib = func->expr->as<AstExprGlobal>();
        if (!lib)
            return true;
        if (lib->name == "string" && node->args.size > 0)
            matchStringCall(func->index.value, node->args[0], std::vector<AstExpr*>(node->args.begin() + 1, node->args.end()));
        else if (lib->name == "os" && func->index == "date" && node->args.size > 0)
            if (AstExprConstantString* fmt = node->args[0]->as<AstExprConstantString>())
                if (const char* e = checkDateFormat(fmt->view()))
                    warn(fmt, "Invalid date format", e);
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
        int count = 0;
        for (const AstExprTable::Item& item : node->items)
            if (item.kind == AstExprTable::Item::List)
                ++count;

        std::unordered_map<std::string_view, int> names;
        std::unordered_map<int, int> indices;
        for (const AstExprTable::Item& item : node->items)
        {
            if (!item.key)
                continue;
            if (AstExprConstantString* s = item.key->as<AstExprConstantString>())
            {
                int& line = names[s->view()];
                if (line)
                    context.emit(LintWarning::Code_TableLiteral, s->location,
                        format("Table field '%.*s' is a duplicate; previously defined at line %d", int(std::min<size_t>(s->value.size, 200)), s->value.data,
                            line));
                else
                    line = int(s->location.begin.line + 1);
            }
            else if (AstExprConstantNumber* n = item.key->as<AstExprConstantNumber>())
            {
                double v = n->value;
                if (v >= 1 && v <= double(count) && double(int(v)) == v)
                    context.emit(LintWarning::Code_TableLiteral, n->location, format("Table index %d is a duplicate; previously defined as a list entry", int(v)));
                else if (v >= 0 && v <= double(INT_MAX) && double(int(v)) == v)
                {
                    int& line = indices[int(v)];
                    if (line)
                        context.emit(LintWarning::Code_TableLiteral, n->location,
                            format("Table index %d is a duplicate; previously defined at line %d", int(v), line));
                    else
                        line = int(n->location.begin.line + 1);
                }
            }
        }
        return true;
    }

    bool visit(AstType*) override { return true; }

    bool visit(AstTypeTable* node) override
    {
        std::unordered_map<AstName, int, AstNameHash> names;
        for (const AstTableProp& prop : node->props)
        {
            int& line = names[prop.name];
            if (line)
                context.emit(LintWarning::Code_TableLiteral, prop.location,
                    format("Table type field '%s' is a duplicate; previously defined at line %d", prop.name.value, line));
            else
                line = int(prop.location.begin.line + 1);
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

    static std::string buildName(AstExpr* e)
    {
        if (AstExprLocal* l = e->as<AstExprLocal>())
            return l->local->name.value;
        if (AstExprGlobal* g = e->as<AstExprGlobal>())
            return g->name.value;
        if (AstExprIndexName* i = e->as<AstExprIndexName>())
        {
            std::string lhs = buildName(i->expr);
            if (lhs.empty())
                return lhs;
            return lhs + '.' + i->index.value;
        }
        return std::string();
    }

    void track(const Location& location, const std::string& name, std::unordered_map<std::string, Location>& defined)
    {
        if (name.empty())
            return;
        auto [it, fresh] = defined.emplace(name, location);
        if (!fresh)
            context.emit(LintWarning::Code_DuplicateFunction, location,
                format("Duplicate function definition: '%s' also defined on line %d", name.c_str(), int(it->second.begin.line + 1)));
    }

    bool visit(AstStatBlock* node) override
    {
        std::unordered_map<std::string, Location> defined;
        for (AstStat* stat : node->body)
        {
            if (AstStatFunction* fn = stat->as<AstStatFunction>())
                track(fn->name->location, buildName(fn->name), defined);
            else if (AstStatLocalFunction* fn = stat->as<AstStatLocalFunction>())
                track(fn->name->location, fn->name->name.value, defined);
        }
        return true;
    }

private:
    LintContext& context;
};

// ---- conditions -----------------------------------------------------------------------------

// Whether two expressions always evaluate alike (calls included: the same call twice in one
// condition chain is almost always a slip).
bool similar(AstExpr* a, AstExpr* b)
{
    a = stripGroups(a);
    b = stripGroups(b);
    if (a->classIndex != b->classIndex)
        return false;
    switch (a->classIndex)
    {
    case AstKind::ExprConstantNil:
    case AstKind::ExprVarargs:
        return true;
    case AstKind::ExprConstantBool:
        return a->as<AstExprConstantBool>()->value == b->as<AstExprConstantBool>()->value;
    case AstKind::ExprConstantNumber:
        return a->as<AstExprConstantNumber>()->value == b->as<AstExprConstantNumber>()->value;
    case AstKind::ExprConstantString:
        return a->as<AstExprConstantString>()->view() == b->as<AstExprConstantString>()->view();
    case AstKind::ExprLocal:
        return a->as<AstExprLocal>()->local == b->as<AstExprLocal>()->local;
    case AstKind::ExprGlobal:
        return a->as<AstExprGlobal>()->name == b->as<AstExprGlobal>()->name;
    case AstKind::ExprIndexName:
    {
        AstExprIndexName* x = a->as<AstExprIndexName>();
        AstExprIndexName* y = b->as<AstExprIndexName>();
        return x->index == y->index && similar(x->expr, y->expr);
    }
    case AstKind::ExprIndexExpr:
    {
        AstExprIndexExpr* x = a->as<AstExprIndexExpr>();
        AstExprIndexExpr* y = b->as<AstExprIndexExpr>();
        return similar(x->expr, y->expr) && similar(x->index, y->index);
    }
    case AstKind::ExprUnary:
    {
        AstExprUnary* x = a->as<AstExprUnary>();
        AstExprUnary* y = b->as<AstExprUnary>();
        return x->op == y->op && similar(x->expr, y->expr);
    }
    case AstKind::ExprBinary:
    {
        AstExprBinary* x = a->as<AstExprBinary>();
        AstExprBinary* y = b->as<AstExprBinary>();
        return x->op == y->op && similar(x->left, y->left) && similar(x->right, y->right);
    }
    case AstKind::ExprTypeAssertion:
        return a->as<AstExprTypeAssertion>()->expr == b->as<AstExprTypeAssertion>()->expr;
    case AstKind::ExprCall:
    {
        AstExprCall* x = a->as<AstExprCall>();
        AstExprCall* y = b->as<AstExprCall>();
        if (x->args.size != y->args.size || x->self != y->self || !similar(x->func, y->func))
            return false;
        for (size_t i = 0; i < x->args.size; ++i)
            if (!similar(x->args[i], y->args[i]))
                return false;
        return true;
    }
    case AstKind::ExprTable:
    {
        AstExprTable* x = a->as<AstExprTable>();
        AstExprTable* y = b->as<AstExprTable>();
        if (x->items.size != y->items.size)
            return false;
        for (size_t i = 0; i < x->items.size; ++i)
        {
            const AstExprTable::Item& li = x->items[i];
            const AstExprTable::Item& ri = y->items[i];
            if (li.kind != ri.kind || bool(li.key) != bool(ri.key))
                return false;
            if (li.key && !similar(li.key, ri.key))
                return false;
            if (!similar(li.value, ri.value))
                return false;
        }
        return true;
    }
    case AstKind::ExprIfElse:
    {
        AstExprIfElse* x = a->as<AstExprIfElse>();
        AstExprIfElse* y = b->as<AstExprIfElse>();
        return similar(x->condition, y->condition) && similar(x->trueExpr, y->trueExpr) && similar(x->falseExpr, y->falseExpr);
    }
    default:
        return false;  // functions, errors, interpolated strings
    }
}

class LintDuplicateCondition : public AstVisitor
{
public:
    explicit LintDuplicateCondition(LintContext& context) : context(context) {}

    bool visit(AstStatIf* node) override
    {
        if (!node->elsebody || !node->elsebody->is<AstStatIf>())
            return true;
        std::vector<AstExpr*> conditions;
        for (AstStatIf* head = node; head;)
        {
            head->condition->visit(this);
            head->thenbody->visit(this);
            conditions.push_back(head->condition);
            if (head->elsebody && head->elsebody->is<AstStatIf>())
            {
                head = head->elsebody->as<AstStatIf>();
                continue;
            }
            if (head->elsebody)
                head->elsebody->visit(this);
            break;
        }
        detect(conditions);
        return false;
    }

    bool visit(AstExprIfElse* node) override
    {
        if (!node->falseExpr->is<AstExprIfElse>())
            return true;
        std::vector<AstExpr*> conditions;
        for (AstExprIfElse* head = node; head;)
        {
            head->condition->visit(this);
            head->trueExpr->visit(this);
            conditions.push_back(head->condition);
            if (AstExprIfElse* next = head->falseExpr->as<AstExprIfElse>())
            {
                head = next;
                continue;
            }
            head->falseExpr->visit(this);
            break;
        }
        detect(conditions);
        return false;
    }

    bool visit(AstExprBinary* node) override
    {
        if (node->op != AstExprBinary::And && node->op != AstExprBinary::Or)
            return true;
        // `a and b or c` stands in for a conditional expression; `a and a or b` is deliberate
        if (node->op == AstExprBinary::Or)
        {
            AstExprBinary* la = node->left->as<AstExprBinary>();
            if (la && la->op == AstExprBinary::And)
            {
                AstExprBinary* lb = la->left->as<AstExprBinary>();
                AstExprBinary* rb = la->right->as<AstExprBinary>();
                if (!(lb && lb->op == AstExprBinary::And) && !(rb && rb->op == AstExprBinary::And))
                {
                    la->left->visit(this);
                    la->right->visit(this);
                    node->right->visit(this);
                    return false;
                }
            }
        }
        std::vector<AstExpr*> conditions;
        extractChain(conditions, node, node->op);
        detect(conditions);
        return false;
    }

private:
    void extractChain(std::vector<AstExpr*>& out, AstExpr* e, AstExprBinary::Op op)
    {
        if (AstExprBinary* b = e->as<AstExprBinary>(); b && b->op == op)
        {
            extractChain(out, b->left, op);
            extractChain(out, b->right, op);
        }
        else if (AstExprGroup* g = e->as<AstExprGroup>())
            extractChain(out, g->expr, op);
        else
        {
            out.push_back(e);
            e->visit(this);
        }
    }

    void detect(const std::vector<AstExpr*>& conditions)
    {
        // only nearby conditions are compared, keeping long chains linear
        constexpr size_t kMaxDistance = 5;
        for (size_t i = 0; i < conditions.size(); ++i)
            for (size_t j = std::max(i, kMaxDistance) - kMaxDistance; j < i; ++j)
            {
                if (!similar(conditions[j], conditions[i]))
                    continue;
                if (conditions[i]->location.begin.line == conditions[j]->location.begin.line)
                    context.emit(LintWarning::Code_DuplicateCondition, conditions[i]->location,
                        format("Condition has already been checked on column %d", int(conditions[j]->location.begin.column + 1)));
                else
                    context.emit(LintWarning::Code_DuplicateCondition, conditions[i]->location,
                        format("Condition has already been checked on line %d", int(conditions[j]->location.begin.line + 1)));
                break;
            }
    }

    LintContext& context;
};

class LintMisleadingAndOr : public AstVisitor
{
public:
    explicit LintMisleadingAndOr(LintContext& context) : context(context) {}

    bool visit(AstExprBinary* node) override
    {
        if (node->op != AstExprBinary::Or)
            return true;
        AstExprBinary* andExpr = node->left->as<AstExprBinary>();
        if (!andExpr || andExpr->op != AstExprBinary::And)
            return true;
        const char* what = nullptr;
        if (andExpr->right->is<AstExprConstantNil>())
            what = "nil";
        else if (AstExprConstantBool* b = andExpr->right->as<AstExprConstantBool>(); b && !b->value)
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

size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
    {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        prev.swap(cur);
    }
    return prev[b.size()];
}

// The closest of the words when it is near enough to be a likely typo.
const char* suggest(std::string_view word, const char* const* words, size_t count)
{
    constexpr size_t kMaxDistance = 4;
    if (word.size() > 64)
        return nullptr;
    size_t best = kMaxDistance;
    const char* match = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        size_t d = editDistance(word, words[i]);
        if (d <= best)
        {
            best = d;
            match = words[i];
        }
    }
    return match;
}

void lintComments(LintContext& context, const std::vector<HotComment>& hotcomments)
{
    static const char* const kDirectives[] = {"nolint", "nocheck", "nonstrict", "strict"};
    bool seenMode = false;
    for (const HotComment& hc : hotcomments)
    {
        // "--! text" (a blank after the mark) is an ordinary remark
        if (hc.content.empty() || hc.content[0] == ' ' || hc.content[0] == '\t')
            continue;
        if (!hc.header)
        {
            context.emit(LintWarning::Code_CommentDirective, hc.location, "Comment directive is ignored because it is placed after the first non-comment token");
            continue;
        }
        size_t space = hc.content.find_first_of(" \t");
        std::string_view first = std::string_view(hc.content).substr(0, space);
        if (first == "nolint")
        {
            size_t notspace = space == std::string::npos ? std::string::npos : hc.content.find_first_not_of(" \t", space);
            if (notspace == std::string::npos)
                continue;  // switches every lint off
            std::string rule = hc.content.substr(notspace);
            if (LintWarning::parseName(rule.c_str()) != LintWarning::Code_Unknown)
                continue;
            if (const char* s = suggest(rule, kWarningNames + 1, LintWarning::Code__Count - 1))
                context.emit(LintWarning::Code_CommentDirective, hc.location,
                    format("nolint directive refers to unknown lint rule '%.200s'; did you mean '%s'?", rule.c_str(), s));
            else
                context.emit(LintWarning::Code_CommentDirective, hc.location, format("nolint directive refers to unknown lint rule '%.200s'", rule.c_str()));
        }
        else if (first == "nocheck" || first == "nonstrict" || first == "strict")
        {
            if (space != std::string::npos)
                context.emit(LintWarning::Code_CommentDirective, hc.location, "Comment directive with the type checking mode has extra symbols at the end of the line");
            else if (seenMode)
                context.emit(LintWarning::Code_CommentDirective, hc.location, "Comment directive with the type checking mode has already been used");
            else
                seenMode = true;
        }
        else if (first == "optimize" || first == "native")
            ;  // compiler directives
        else if (const char* s = suggest(first, kDirectives, std::size(kDirectives)))
            context.emit(LintWarning::Code_CommentDirective, hc.location,
                format("Unknown comment directive '%.*s'; did you mean '%s'?", int(std::min<size_t>(first.size(), 200)), first.data(), s));
        else
            context.emit(LintWarning::Code_CommentDirective, hc.location,
                format("Unknown comment directive '%.*s'", int(std::min<size_t>(first.size(), 200)), first.data()));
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
        if (!hc.header || hc.content.compare(0, 6, "nolint") != 0)
            continue;
        size_t name = hc.content.find_first_not_of(" \t", 6);
        if (name == std::string::npos)
            return ~0ull;  // a bare --!nolint switches every lint off
        if (name == 6)
            continue;  // "--!nolintX" is no nolint directive
        Code code = parseName(hc.content.c_str() + name);
        if (code != Code_Unknown)
            mask |= 1ull << code;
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

// Runs one visitor pass over the tree when its warning is enabled.
template<typename Pass>
void visitPass(LintContext& context, AstStat* root, LintWarning::Code code)
{
    if (!context.warningEnabled(code))
        return;
    Pass pass(context);
    root->visit(&pass);
}

std::vector<LintWarning> lint(AstStat* root, const AstNameTable& names, const std::vector<HotComment>& hotcomments, const LintOptions& options)
{
    (void)names;
    LintContext context;
    context.options = &options;

    if (context.warningEnabled(LintWarning::Code_LocalShadow) || context.warningEnabled(LintWarning::Code_LocalUnused) ||
        context.warningEnabled(LintWarning::Code_FunctionUnused) || context.warningEnabled(LintWarning::Code_ImportUnused))
        LintLocalHygiene(context).run(root);

    if (context.warningEnabled(LintWarning::Code_FunctionUnused))
        LintUnusedGlobalFunction(context).run(root);

    if (context.warningEnabled(LintWarning::Code_GlobalUsedAsLocal) || context.warningEnabled(LintWarning::Code_BuiltinGlobalWrite) ||
        context.warningEnabled(LintWarning::Code_PlaceholderRead))
        LintGlobalLocal(context).run(root);

    visitPass<LintSameLineStatement>(context, root, LintWarning::Code_SameLineStatement);
    visitPass<LintMultiLineStatement>(context, root, LintWarning::Code_MultiLineStatement);
    if (context.warningEnabled(LintWarning::Code_UnreachableCode))
        LintUnreachableCode(context).run(root);
    visitPass<LintForRange>(context, root, LintWarning::Code_ForRange);
    visitPass<LintUnbalancedAssignment>(context, root, LintWarning::Code_UnbalancedAssignment);
    visitPass<LintDuplicateLocal>(context, root, LintWarning::Code_DuplicateLocal);
    visitPass<LintFormatString>(context, root, LintWarning::Code_FormatString);
    visitPass<LintTableLiteral>(context, root, LintWarning::Code_TableLiteral);
    if (context.warningEnabled(LintWarning::Code_UninitializedLocal))
        LintUninitializedLocal(context).run(root);
    visitPass<LintDuplicateFunction>(context, root, LintWarning::Code_DuplicateFunction);
    visitPass<LintDuplicateCondition>(context, root, LintWarning::Code_DuplicateCondition);
    visitPass<LintMisleadingAndOr>(context, root, LintWarning::Code_MisleadingAndOr);
    visitPass<LintComparisonPrecedence>(context, root, LintWarning::Code_ComparisonPrecedence);
    if (context.warningEnabled(LintWarning::Code_CommentDirective))
        lintComments(context, hotcomments);

    std::stable_sort(context.result.begin(), context.result.end(), [](const LintWarning& a, const LintWarning& b) {
        return a.location.begin < b.location.begin;
    });
    return std::move(context.result);
}

} // namespace Luau
