// Conditions: duplicate branches of a chain, misleading and/or, comparison precedence.
#include "lang/luau/LintContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Luau {

namespace {

// ---- conditions -----------------------------------------------------------------------------

// Whether two expressions always evaluate alike (calls included: the same call twice in one
// condition chain is almost always a slip).
bool similar(AstExpr* a, AstExpr* b) {
    // Parentheses are dropped at every level of the recursion, so `(a).b` and `a.b` compare equal.
    a = stripGroups(a);
    b = stripGroups(b);
    // Once the kinds agree, a cast that fits a also fits b, so the cases below use the results of
    // as<> without a null test.
    if (a->classIndex != b->classIndex) return false;
    switch (a->classIndex) {
        case AstKind::ExprConstantNil:
        case AstKind::ExprVarargs: return true;
        case AstKind::ExprConstantBool:
            return a->as<AstExprConstantBool>()->value == b->as<AstExprConstantBool>()->value;
        case AstKind::ExprConstantNumber:
            return a->as<AstExprConstantNumber>()->value == b->as<AstExprConstantNumber>()->value;
        case AstKind::ExprConstantString:
            return a->as<AstExprConstantString>()->view() == b->as<AstExprConstantString>()->view();
        // Locals are compared by declaration and not by spelling, so two variables of the same
        // name from different scopes stay distinct.
        case AstKind::ExprLocal: return a->as<AstExprLocal>()->local == b->as<AstExprLocal>()->local;
        case AstKind::ExprGlobal: return a->as<AstExprGlobal>()->name == b->as<AstExprGlobal>()->name;
        case AstKind::ExprIndexName: {
            AstExprIndexName* x = a->as<AstExprIndexName>();
            AstExprIndexName* y = b->as<AstExprIndexName>();
            return x->index == y->index && similar(x->expr, y->expr);
        }
        case AstKind::ExprIndexExpr: {
            AstExprIndexExpr* x = a->as<AstExprIndexExpr>();
            AstExprIndexExpr* y = b->as<AstExprIndexExpr>();
            return similar(x->expr, y->expr) && similar(x->index, y->index);
        }
        case AstKind::ExprUnary: {
            AstExprUnary* x = a->as<AstExprUnary>();
            AstExprUnary* y = b->as<AstExprUnary>();
            return x->op == y->op && similar(x->expr, y->expr);
        }
        case AstKind::ExprBinary: {
            AstExprBinary* x = a->as<AstExprBinary>();
            AstExprBinary* y = b->as<AstExprBinary>();
            return x->op == y->op && similar(x->left, y->left) && similar(x->right, y->right);
        }
        case AstKind::ExprTypeAssertion:
            return a->as<AstExprTypeAssertion>()->expr == b->as<AstExprTypeAssertion>()->expr;
        case AstKind::ExprCall: {
            AstExprCall* x = a->as<AstExprCall>();
            AstExprCall* y = b->as<AstExprCall>();
            // The argument counts must match before the loop, which indexes both lists with one
            // counter. Comparing self keeps a method call apart from a plain call of the same
            // field.
            if (x->args.size != y->args.size || x->self != y->self || !similar(x->func, y->func)) return false;
            for (size_t i = 0; i < x->args.size; ++i)
                if (!similar(x->args[i], y->args[i])) return false;
            return true;
        }
        case AstKind::ExprTable: {
            AstExprTable* x = a->as<AstExprTable>();
            AstExprTable* y = b->as<AstExprTable>();
            if (x->items.size != y->items.size) return false;
            // Items are compared by position, so `{x = 1, y = 2}` and `{y = 2, x = 1}` are not
            // similar.
            for (size_t i = 0; i < x->items.size; ++i) {
                const AstExprTable::Item& li = x->items[i];
                const AstExprTable::Item& ri = y->items[i];
                // Requiring both keys to be present or both absent lets the next line pass ri.key
                // on after testing li.key alone.
                if (li.kind != ri.kind || bool(li.key) != bool(ri.key)) return false;
                if (li.key && !similar(li.key, ri.key)) return false;
                if (!similar(li.value, ri.value)) return false;
            }
            return true;
        }
        case AstKind::ExprIfElse: {
            AstExprIfElse* x = a->as<AstExprIfElse>();
            AstExprIfElse* y = b->as<AstExprIfElse>();
            return similar(x->condition, y->condition) && similar(x->trueExpr, y->trueExpr) &&
                   similar(x->falseExpr, y->falseExpr);
        }
        // Two function expressions with the same text also end up here and count as different.
        default: return false;  // functions, errors, interpolated strings
    }
}

// Gathers the conditions of one chain (if/elseif, if-then-else expressions, or operands joined by
// the same operator) and hands them to detect. The visit methods that collect a chain walk its
// parts themselves and return false, so that the links of the chain are not visited again as
// chains of their own.
class LintDuplicateCondition : public AstVisitor {
public:
    explicit LintDuplicateCondition(LintContext& contextArg) : context(contextArg) {}

    bool visit(AstStatIf* node) override {
        // Without an elseif there is nothing to compare, and the normal traversal goes on into the
        // condition and the bodies.
        if (!node->elsebody || !node->elsebody->is<AstStatIf>()) return true;
        std::vector<AstExpr*> conditions;
        // Walks the elseif links in a loop. Leaving them to the traversal would start a new chain
        // at each link, and a pair near the end would be reported several times.
        for (AstStatIf* head = node; head;) {
            // Conditions and bodies are visited by hand because returning false below stops the
            // traversal, and they may contain chains of their own.
            head->condition->visit(this);
            head->thenbody->visit(this);
            conditions.push_back(head->condition);
            if (head->elsebody && head->elsebody->is<AstStatIf>()) {
                head = head->elsebody->as<AstStatIf>();
                continue;
            }
            // The last else has no condition, so it is visited but adds nothing to the list.
            if (head->elsebody) head->elsebody->visit(this);
            break;
        }
        detect(conditions);
        return false;
    }

    bool visit(AstExprIfElse* node) override {
        // Parentheses are not removed here, so a parenthesized if-then-else in the else position
        // starts a separate chain when it is visited.
        if (!node->falseExpr->is<AstExprIfElse>()) return true;
        std::vector<AstExpr*> conditions;
        for (AstExprIfElse* head = node; head;) {
            head->condition->visit(this);
            head->trueExpr->visit(this);
            conditions.push_back(head->condition);
            if (AstExprIfElse* next = head->falseExpr->as<AstExprIfElse>()) {
                head = next;
                continue;
            }
            head->falseExpr->visit(this);
            break;
        }
        detect(conditions);
        return false;
    }

    // Takes the topmost node of an and/or chain. Other operators are left to the normal traversal,
    // which finds chains inside their operands.
    bool visit(AstExprBinary* node) override {
        if (node->op != AstExprBinary::And && node->op != AstExprBinary::Or) return true;
        // `a and b or c` stands in for a conditional expression; `a and a or b` is deliberate
        if (node->op == AstExprBinary::Or) {
            AstExprBinary* la = node->left->as<AstExprBinary>();
            if (la && la->op == AstExprBinary::And) {
                AstExprBinary* lb = la->left->as<AstExprBinary>();
                AstExprBinary* rb = la->right->as<AstExprBinary>();
                // Limits the exception to a single `and` under the `or`. In `a and a and b or c`
                // the left operand is itself an `and`, so the code falls through; the whole `and`
                // chain becomes one operand of the `or`, is visited from extractChain, and its
                // repeated `a` is found there.
                if (!(lb && lb->op == AstExprBinary::And) && !(rb && rb->op == AstExprBinary::And)) {
                    // The operands are visited one by one, bypassing the `and` node. Visiting that
                    // node would compare its two sides and report `a and a or b`.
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
    // Flattens nested uses of one operator, looking through parentheses: `a and (b and a)` gives
    // a, b, a, in source order, and the last one is then reported.
    void extractChain(std::vector<AstExpr*>& out, AstExpr* e, AstExprBinary::Op op) {
        if (AstExprBinary* b = e->as<AstExprBinary>(); b && b->op == op) {
            extractChain(out, b->left, op);
            extractChain(out, b->right, op);
        } else if (AstExprGroup* g = e->as<AstExprGroup>())
            extractChain(out, g->expr, op);
        else {
            // Whatever is not part of the chain becomes an operand and is visited at once, so a
            // chain of the other operator inside it, as in `a and (b or b)`, gets its own check.
            out.push_back(e);
            e->visit(this);
        }
    }

    // Compares each condition with up to five before it. Conditions must come in source order,
    // because the message calls the one at the lower index the earlier check.
    void detect(const std::vector<AstExpr*>& conditions) {
        // only nearby conditions are compared, keeping long chains linear
        constexpr size_t kMaxDistance = 5;
        // Taking the maximum before subtracting keeps the unsigned start from wrapping below zero:
        // for i = 3 the inner loop covers 0 to 2, for i = 7 it covers 2 to 6.
        for (size_t i = 0; i < conditions.size(); ++i)
            for (size_t j = std::max(i, kMaxDistance) - kMaxDistance; j < i; ++j) {
                if (!similar(conditions[j], conditions[i])) continue;
                // Within one line the line number would tell the reader nothing, so the column is
                // given instead. Positions count from zero, hence the + 1.
                if (conditions[i]->location.begin.line == conditions[j]->location.begin.line)
                    context.emit(LintWarning::Code_DuplicateCondition, conditions[i]->location,
                                 format("Condition has already been checked on column %d",
                                        int(conditions[j]->location.begin.column + 1)));
                else
                    context.emit(LintWarning::Code_DuplicateCondition, conditions[i]->location,
                                 format("Condition has already been checked on line %d",
                                        int(conditions[j]->location.begin.line + 1)));
                // One report per condition is enough; it names the earliest match within the
                // window.
                break;
            }
    }

    LintContext& context;
};

// Finds `a and nil or b` and `a and false or b`. If a is falsy the `and` yields a, otherwise it
// yields nil or false; either way the left side of the `or` is falsy and the result is b.
class LintMisleadingAndOr : public AstVisitor {
public:
    explicit LintMisleadingAndOr(LintContext& contextArg) : context(contextArg) {}

    bool visit(AstExprBinary* node) override {
        if (node->op != AstExprBinary::Or) return true;
        // The `and` has to be the direct left operand; with parentheses around it the cast gives
        // null and nothing is reported.
        AstExprBinary* andExpr = node->left->as<AstExprBinary>();
        if (!andExpr || andExpr->op != AstExprBinary::And) return true;
        const char* what = nullptr;
        if (andExpr->right->is<AstExprConstantNil>())
            what = "nil";
        else if (AstExprConstantBool* b = andExpr->right->as<AstExprConstantBool>(); b && !b->value)
            what = "false";
        if (what)
            context.emit(
                LintWarning::Code_MisleadingAndOr, node->location,
                format(
                    "The and-or expression always evaluates to the second alternative because the first alternative is %s; consider using if-then-else "
                    "expression instead",
                    what));
        // Goes on into the operands, which may hold further and-or expressions.
        return true;
    }

private:
    LintContext& context;
};

// Reports comparisons that group differently from how they read: `not` binds tighter than a
// comparison, and comparisons chain from the left. A parenthesized operand is a group node, which
// fails the casts used here, and that is how adding parentheses silences the warning.
class LintComparisonPrecedence : public AstVisitor {
public:
    explicit LintComparisonPrecedence(LintContext& contextArg) : context(contextArg) {}

    static bool isComparison(AstExprBinary::Op op) {
        return op == AstExprBinary::CompareNe || op == AstExprBinary::CompareEq || op == AstExprBinary::CompareLt ||
               op == AstExprBinary::CompareLe || op == AstExprBinary::CompareGt || op == AstExprBinary::CompareGe;
    }

    static bool isEquality(AstExprBinary::Op op) {
        return op == AstExprBinary::CompareNe || op == AstExprBinary::CompareEq;
    }

    // Looks at the node itself without stripping groups, so `(not x)` does not count.
    static bool isNot(AstExpr* e) {
        AstExprUnary* u = e->as<AstExprUnary>();
        return u && u->op == AstExprUnary::Not;
    }

    bool visit(AstExprBinary* node) override {
        if (!isComparison(node->op)) return true;
        std::string op = toString(node->op);
        // With `not` on both sides, as in `not a == not b`, two booleans are compared on purpose,
        // so that form passes.
        if (isNot(node->left) && !isNot(node->right)) {
            // For an equality the likely intent can be written with the opposite operator: `not a
            // == b` suggests `a ~= b`, and `not a ~= b` suggests `a == b`. The ordering operators
            // get no such suggestion.
            if (isEquality(node->op))
                context.emit(
                    LintWarning::Code_ComparisonPrecedence, node->location,
                    format(
                        "not X %s Y is equivalent to (not X) %s Y; consider using X %s Y, or add parentheses to silence",
                        op.c_str(), op.c_str(), node->op == AstExprBinary::CompareEq ? "~=" : "=="));
            else
                context.emit(LintWarning::Code_ComparisonPrecedence, node->location,
                             format("not X %s Y is equivalent to (not X) %s Y; add parentheses to silence", op.c_str(),
                                    op.c_str()));
        } else if (AstExprBinary* left = node->left->as<AstExprBinary>(); left && isComparison(left->op)) {
            std::string lop = toString(left->op);
            // `1 < x < 10` compares the boolean result of `1 < x` with 10, so the message offers
            // `X < Y and Y < Z`. Once an equality takes part, as in `a < b == c`, comparing with a
            // boolean may be meant, and just the parentheses are suggested.
            if (isEquality(left->op) || isEquality(node->op))
                context.emit(LintWarning::Code_ComparisonPrecedence, node->location,
                             format("X %s Y %s Z is equivalent to (X %s Y) %s Z; add parentheses to silence",
                                    lop.c_str(), op.c_str(), lop.c_str(), op.c_str()));
            else
                context.emit(LintWarning::Code_ComparisonPrecedence, node->location,
                             format("X %s Y %s Z is equivalent to (X %s Y) %s Z; did you mean X %s Y and Y %s Z?",
                                    lop.c_str(), op.c_str(), lop.c_str(), op.c_str(), lop.c_str(), op.c_str()));
        }
        return true;
    }

private:
    LintContext& context;
};

}  // namespace

void runDuplicateCondition(LintContext& context, AstStat* root) {
    LintDuplicateCondition pass(context);
    root->visit(&pass);
}

void runMisleadingAndOr(LintContext& context, AstStat* root) {
    LintMisleadingAndOr pass(context);
    root->visit(&pass);
}

void runComparisonPrecedence(LintContext& context, AstStat* root) {
    LintComparisonPrecedence pass(context);
    root->visit(&pass);
}

}  // namespace Luau
