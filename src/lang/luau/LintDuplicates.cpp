// Duplicates: locals declared twice in one statement, table keys given twice, functions
// defined twice.
#include "lang/luau/LintContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Luau {

namespace {

// Finds names repeated within one local statement or one parameter list. Shadowing across
// statements is legal and common, so a shadowed local counts only when the same node declared it,
// which the owner map tells.
class LintDuplicateLocal : public AstVisitor {
public:
    explicit LintDuplicateLocal(LintContext& contextArg) : context(contextArg) {}

    bool visit(AstStatLocal* node) override {
        // One variable can't clash with itself, so such statements are not recorded. A later
        // lookup of their local finds null, which differs from every node.
        if (node->vars.size < 2) return true;
        for (AstLocal* local : node->vars) owner[local] = node;
        for (AstLocal* local : node->vars) {
            // In `local a, a` the second a shadows the first, whose owner is this statement, so it
            // is reported against column 7. The lookup may insert a null entry for an unrecorded
            // local, which is harmless. The name "_" is exempt as a throwaway.
            if (!local->shadow || owner[local->shadow] != node || local->name == "_") continue;
            if (local->shadow->location.begin.line == local->location.begin.line)
                context.emit(LintWarning::Code_DuplicateLocal, local->location,
                             format("Variable '%s' already defined on column %d", local->name.value,
                                    int(local->shadow->location.begin.column + 1)));
            else
                context.emit(LintWarning::Code_DuplicateLocal, local->location,
                             format("Variable '%s' already defined on line %d", local->name.value,
                                    int(local->shadow->location.begin.line + 1)));
        }
        return true;
    }

    bool visit(AstExprFunction* node) override {
        // The implicit self of a method is recorded like a parameter, so that an explicit
        // parameter named self is seen to shadow it.
        if (node->self) owner[node->self] = node;
        for (AstLocal* local : node->args) owner[local] = node;
        for (AstLocal* local : node->args) {
            if (!local->shadow || owner[local->shadow] != node || local->name == "_") continue;
            // The implicit self is not written in the parameter list, so the message gives no
            // position for it.
            if (local->shadow == node->self)
                context.emit(LintWarning::Code_DuplicateLocal, local->location,
                             "Function parameter 'self' already defined implicitly");
            else if (local->shadow->location.begin.line == local->location.begin.line)
                context.emit(LintWarning::Code_DuplicateLocal, local->location,
                             format("Function parameter '%s' already defined on column %d", local->name.value,
                                    int(local->shadow->location.begin.column + 1)));
            else
                context.emit(LintWarning::Code_DuplicateLocal, local->location,
                             format("Function parameter '%s' already defined on line %d", local->name.value,
                                    int(local->shadow->location.begin.line + 1)));
        }
        return true;
    }

private:
    LintContext& context;
    // The node that declared each recorded local. It is kept for the whole pass and keyed by
    // address, so the syntax tree must outlive the pass.
    std::unordered_map<AstLocal*, AstNode*> owner;
};

// ---- table literals -------------------------------------------------------------------------

class LintTableLiteral : public AstVisitor {
public:
    explicit LintTableLiteral(LintContext& contextArg) : context(contextArg) {}

    bool visit(AstExprTable* node) override {
        // List entries take the indices 1 to count. They are counted before any key is checked
        // because an explicit index clashes with a list entry that comes after it as well.
        int count = 0;
        for (const AstExprTable::Item& item : node->items)
            if (item.kind == AstExprTable::Item::List) ++count;

        // Both maps hold the line of the first definition, counted from one, so the zero of a
        // freshly inserted entry means the key has not been seen.
        std::unordered_map<std::string_view, int> names;
        std::unordered_map<int, int> indices;
        for (const AstExprTable::Item& item : node->items) {
            if (!item.key) continue;
            if (AstExprConstantString* s = item.key->as<AstExprConstantString>()) {
                int& line = names[s->view()];
                if (line)
                    context.emit(LintWarning::Code_TableLiteral, s->location,
                                 format("Table field '%.*s' is a duplicate; previously defined at line %d",
                                        int(std::min<size_t>(s->value.size, 200)), s->value.data, line));
                else
                    line = int(s->location.begin.line + 1);
            } else if (AstExprConstantNumber* n = item.key->as<AstExprConstantNumber>()) {
                double v = n->value;
                // In `{10, 20, [2] = 5}` count is 2, so index 2 is already taken by a list entry.
                // The range is tested before the cast, since converting a double that does not fit
                // an int is undefined; converting back then rejects fractions such as 1.5.
                if (v >= 1 && v <= double(count) && double(int(v)) == v)
                    context.emit(LintWarning::Code_TableLiteral, n->location,
                                 format("Table index %d is a duplicate; previously defined as a list entry", int(v)));
                else if (v >= 0 && v <= double(INT_MAX) && double(int(v)) == v) {
                    // Reached by whole numbers that no list entry covers, zero included. Each
                    // repeat is reported against the first definition, whose line is not
                    // overwritten.
                    int& line = indices[int(v)];
                    if (line)
                        context.emit(
                            LintWarning::Code_TableLiteral, n->location,
                            format("Table index %d is a duplicate; previously defined at line %d", int(v), line));
                    else
                        line = int(n->location.begin.line + 1);
                }
            }
        }
        return true;
    }

    // Lets the traversal descend through type nodes, so that table types nested in other types
    // reach the overload below.
    bool visit(AstType*) override { return true; }

    bool visit(AstTypeTable* node) override {
        std::unordered_map<AstName, int, AstNameHash> names;
        for (const AstTableProp& prop : node->props) {
            int& line = names[prop.name];
            if (line)
                context.emit(LintWarning::Code_TableLiteral, prop.location,
                             format("Table type field '%s' is a duplicate; previously defined at line %d",
                                    prop.name.value, line));
            else
                line = int(prop.location.begin.line + 1);
        }
        return true;
    }

private:
    LintContext& context;
};

// ---- duplicate function definitions ---------------------------------------------------------

class LintDuplicateFunction : public AstVisitor {
public:
    explicit LintDuplicateFunction(LintContext& contextArg) : context(contextArg) {}

    // Spells out the target of a function statement as a dotted path, such as "a.b.c". Any other
    // expression in the path, for instance the index in `t[1].f`, gives an empty string, which is
    // passed up through the recursion and makes track skip the function.
    static std::string buildName(AstExpr* e) {
        if (AstExprLocal* l = e->as<AstExprLocal>()) return l->local->name.value;
        if (AstExprGlobal* g = e->as<AstExprGlobal>()) return g->name.value;
        if (AstExprIndexName* i = e->as<AstExprIndexName>()) {
            std::string lhs = buildName(i->expr);
            if (lhs.empty()) return lhs;
            return lhs + '.' + i->index.value;
        }
        return std::string();
    }

    void track(const Location& location, const std::string& name, std::unordered_map<std::string, Location>& defined) {
        if (name.empty()) return;
        // emplace leaves an existing entry alone, so a third definition is also reported against
        // the first one.
        auto [it, fresh] = defined.emplace(name, location);
        if (!fresh)
            context.emit(LintWarning::Code_DuplicateFunction, location,
                         format("Duplicate function definition: '%s' also defined on line %d", name.c_str(),
                                int(it->second.begin.line + 1)));
    }

    bool visit(AstStatBlock* node) override {
        // A fresh map for each block, so the same name in the two branches of an if does not
        // clash. Local and other functions share it and are compared by spelling alone.
        std::unordered_map<std::string, Location> defined;
        for (AstStat* stat : node->body) {
            if (AstStatFunction* fn = stat->as<AstStatFunction>())
                track(fn->name->location, buildName(fn->name), defined);
            else if (AstStatLocalFunction* local = stat->as<AstStatLocalFunction>())
                track(local->name->location, local->name->name.value, defined);
        }
        // Nested blocks, function bodies among them, are reached by the traversal and checked
        // separately.
        return true;
    }

private:
    LintContext& context;
};

}  // namespace

void runDuplicateLocal(LintContext& context, AstStat* root) {
    LintDuplicateLocal pass(context);
    root->visit(&pass);
}

void runTableLiteral(LintContext& context, AstStat* root) {
    LintTableLiteral pass(context);
    root->visit(&pass);
}

void runDuplicateFunction(LintContext& context, AstStat* root) {
    LintDuplicateFunction pass(context);
    root->visit(&pass);
}

}  // namespace Luau
