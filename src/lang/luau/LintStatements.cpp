// Statements: layout on lines, unreachable code, numeric for ranges, assignment shapes.
#include "lang/luau/LintContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Luau {

namespace {

// ---- statement layout -----------------------------------------------------------------------

class LintSameLineStatement : public AstVisitor {
public:
    explicit LintSameLineStatement(LintContext& contextArg) : context(contextArg) {}

    // Compares each statement with its predecessor in the same block. Nested blocks are reached
    // through the default walk, which is why it returns true.
    bool visit(AstStatBlock* node) override {
        for (size_t i = 1; i < node->body.size; ++i) {
            AstStat* prev = node->body[i - 1];
            AstStat* cur = node->body[i];
            // Only a statement that starts on the line where the previous one ends is of interest;
            // a previous statement may itself span several lines.
            if (cur->location.begin.line != prev->location.end.line) continue;
            // One warning per line is enough: for `a() b() c()` only b is reported.
            if (cur->location.begin.line == lastLine) continue;
            // locals computed in a do block opened on the same line, and statements ended by ';'
            if (prev->is<AstStatLocal>() && cur->is<AstStatBlock>()) continue;
            if (prev->hasSemicolon) continue;
            context.emit(LintWarning::Code_SameLineStatement, cur->location,
                         "A new statement is on the same line; add semi-colon on previous statement to silence");
            lastLine = cur->location.begin.line;
        }
        return true;
    }

private:
    LintContext& context;
    unsigned lastLine = ~0u;
};

// Reports a statement whose continuation line is not indented further than the statement itself.
// Expressions are measured against the innermost statement around them, which is the top of the
// stack.
class LintMultiLineStatement : public AstVisitor {
public:
    explicit LintMultiLineStatement(LintContext& contextArg) : context(contextArg) {}

    bool visit(AstExpr* node) override {
        if (stack.empty()) return true;
        Statement& top = stack.back();
        // Only the first expression met on each new line is measured, since later ones on that
        // line say nothing about its indentation. For a statement starting at column 4, a
        // continuation at column 8 passes and one at column 4 is reported.
        if (!top.flagged && node->location.begin.line > top.lastLine) {
            top.lastLine = node->location.begin.line;
            if (node->location.begin.column <= top.start.begin.column) {
                context.emit(LintWarning::Code_MultiLineStatement, node->location,
                             "Statement spans multiple lines; use indentation to silence");
                top.flagged = true;
            }
        }
        return true;
    }

    // Table contents are not walked, so their layout is never measured.
    bool visit(AstExprTable*) override { return false; }

    // Only the body is walked; the condition after `until` is left out of the check.
    bool visit(AstStatRepeat* node) override {
        node->body->visit(this);
        return false;
    }

    // Each statement gets its own record, so code inside a nested block or function body is
    // measured from its own start. Once it is popped, the enclosing statement is on top again with
    // its lastLine and flagged intact.
    bool visit(AstStatBlock* node) override {
        for (AstStat* stat : node->body) {
            stack.push_back({stat->location, stat->location.begin.line, false});
            stat->visit(this);
            stack.pop_back();
        }
        return false;
    }

private:
    // flagged limits each statement to one warning, and lastLine is the furthest line on which an
    // expression has started so far.
    struct Statement {
        Location start;
        unsigned lastLine;
        bool flagged;
    };
    LintContext& context;
    std::vector<Statement> stack;
};

// ---- unreachable code -----------------------------------------------------------------------

class LintUnreachableCode : public AstVisitor {
public:
    explicit LintUnreachableCode(LintContext& contextArg) : context(contextArg) {}

    // check follows statements but does not look inside expressions, so function bodies are found
    // by the separate walk, which calls check on each of them.
    void run(AstStat* root) {
        check(root);
        root->visit(this);
    }

private:
    // ordered by how surely control leaves: merging two branches keeps the weaker
    enum Status {
        // Must stay the lowest value, so that a branch which may fall through wins the merge in
        // check.
        Unknown,
        Continue,
        Break,
        Return,
        Error,
    };

    // The message adds an s to the word, giving for example "always returns".
    static const char* reason(Status s) {
        switch (s) {
            case Continue: return "continue";
            case Break: return "break";
            case Return: return "return";
            case Error: return "error";
            default: return "unknown";
        }
    }

    // nil and false are the only false values in Luau; 0 and the empty string count as true.
    static bool isConstantFalse(AstExpr* e) {
        e = stripGroups(e);
        if (e->is<AstExprConstantNil>()) return true;
        AstExprConstantBool* b = e->as<AstExprConstantBool>();
        return b && !b->value;
    }

    // An assert counts only when its first argument is literally false or nil. Any other condition
    // might hold, so control may continue.
    static bool callErrors(AstExpr* e) {
        if (isGlobalCall(e, "error")) return true;
        if (isGlobalCall(e, "assert")) {
            AstExprCall* call = e->as<AstExprCall>();
            return call->args.size > 0 && isConstantFalse(call->args[0]);
        }
        return false;
    }

    // Returns how control leaves the statement, or Unknown if it may carry on to the next one, and
    // emits warnings on the way.
    Status check(AstStat* node) {
        if (AstStatBlock* block = node->as<AstStatBlock>()) {
            for (size_t i = 0; i < block->body.size; ++i) {
                AstStat* stat = block->body[i];
                Status step = check(stat);
                if (step == Unknown) continue;
                // Nothing follows in this block, so the status passes to the enclosing statement,
                // where it can make later code unreachable.
                if (i + 1 == block->body.size) return step;
                AstStat* next = block->body[i + 1];
                // error(...) followed by a final return is a common way to satisfy callers
                if (step == Error && stat->is<AstStatExpr>() && next->is<AstStatReturn>() && i + 2 == block->body.size)
                    return Error;
                context.emit(LintWarning::Code_UnreachableCode, next->location,
                             format("Unreachable code (previous statement always %ss)", reason(step)));
                // Stops at the first unreachable statement, so a block gets one warning of its own
                // rather than one for each dead line.
                return step;
            }
            return Unknown;
        }
        if (AstStatIf* s = node->as<AstStatIf>()) {
            // Both branches are checked for their own warnings before merging. Return in one and
            // Break in the other gives Break; a missing else counts as Unknown and so makes the
            // whole statement Unknown.
            Status thens = check(s->thenbody);
            Status elses = s->elsebody ? check(s->elsebody) : Unknown;
            return std::min(thens, elses);
        }
        // A loop gives Unknown whatever its body does, because a break or continue inside ends at
        // the loop and the body may not run at all. The other loops below are treated the same
        // way.
        if (AstStatWhile* s = node->as<AstStatWhile>()) {
            check(s->body);
            return Unknown;
        }
        if (AstStatRepeat* s = node->as<AstStatRepeat>()) {
            check(s->body);
            return Unknown;
        }
        if (AstStatFor* s = node->as<AstStatFor>()) {
            check(s->body);
            return Unknown;
        }
        if (AstStatForIn* s = node->as<AstStatForIn>()) {
            check(s->body);
            return Unknown;
        }
        if (node->is<AstStatReturn>()) return Return;
        if (node->is<AstStatBreak>()) return Break;
        if (node->is<AstStatContinue>()) return Continue;
        if (AstStatExpr* s = node->as<AstStatExpr>()) return callErrors(s->expr) ? Error : Unknown;
        return Unknown;
    }

    // Each function starts afresh: a return in its body says nothing about the code around it.
    // Returning true lets functions nested inside be found too.
    bool visit(AstExprFunction* node) override {
        check(node->body);
        return true;
    }

    LintContext& context;
};

// ---- numeric for ranges ---------------------------------------------------------------------

class LintForRange : public AstVisitor {
public:
    explicit LintForRange(LintContext& contextArg) : context(contextArg) {}

    bool visit(AstStatFor* node) override {
        // any explicit step is taken as the author's intent
        if (node->step) return true;
        AstExprConstantNumber* fc = node->from->as<AstExprConstantNumber>();
        AstExprUnary* fu = node->from->as<AstExprUnary>();
        AstExprConstantNumber* tc = node->to->as<AstExprConstantNumber>();
        AstExprUnary* tu = node->to->as<AstExprUnary>();
        // Len is the `#` operator, so these flags mark bounds such as `#t`.
        bool fromLen = fu && fu->op == AstExprUnary::Len;
        bool toLen = tu && tu->op == AstExprUnary::Len;
        Location range(node->from->location, node->to->location);

        // The order of the tests matters, as only the first match is reported. By the time the
        // fractional test runs, from is not above to: for 1 to 8.75 it computes 1 + floor(7.75) =
        // 8, which differs from 8.75, so the loop is said to end at 8.
        if (fromLen && tc && tc->value == 1.0)
            context.emit(LintWarning::Code_ForRange, range,
                         "For loop should iterate backwards; did you forget to specify -1 as step?");
        else if (fc && tc && fc->value > tc->value)
            context.emit(LintWarning::Code_ForRange, range,
                         "For loop should iterate backwards; did you forget to specify -1 as step?");
        else if (fc && tc && fc->value + std::floor(tc->value - fc->value) != tc->value)
            context.emit(LintWarning::Code_ForRange, range,
                         format("For loop ends at %g instead of %g; did you forget to specify step?",
                                fc->value + std::floor(tc->value - fc->value), tc->value));
        else if (fc && toLen && fc->value == 0.0)
            context.emit(LintWarning::Code_ForRange, range, "For loop starts at 0, but arrays start at 1");
        else if (fromLen && tc && tc->value == 0.0)
            context.emit(
                LintWarning::Code_ForRange, range,
                "For loop should iterate backwards; did you forget to specify -1 as step? Also consider changing 0 to 1 since arrays start at 1");
        return true;
    }

private:
    LintContext& context;
};

// ---- assignment shapes ----------------------------------------------------------------------

class LintUnbalancedAssignment : public AstVisitor {
public:
    explicit LintUnbalancedAssignment(LintContext& contextArg) : context(contextArg) {}

    // Equal counts and a bare `local a` are fine. `local a = 1, 2` leaves a value unused, and
    // `local a, b, c = 1, 2` leaves c without one. `local a, b = f()` passes because the call may
    // fill both.
    void assign(size_t vars, const AstArray<AstExpr*>& values, const Location& location) {
        if (vars == values.size || values.size == 0) return;
        AstExpr* last = values[values.size - 1];
        if (vars < values.size)
            context.emit(
                LintWarning::Code_UnbalancedAssignment, location,
                format("Assigning %d values to %d variables leaves some values unused", int(values.size), int(vars)));
        else if (isMultiValue(last) || last->is<AstExprConstantNil>())
            ;  // the last value may give any number of values; a trailing nil says the rest are nil on purpose
        else
            context.emit(
                LintWarning::Code_UnbalancedAssignment, location,
                format(
                    "Assigning %d values to %d variables initializes extra variables with nil; add 'nil' to value list to silence",
                    int(values.size), int(vars)));
    }

    // Returning true keeps the walk going into the values, where function bodies may hold further
    // assignments.
    bool visit(AstStatLocal* node) override {
        assign(node->vars.size, node->values, node->location);
        return true;
    }

    bool visit(AstStatAssign* node) override {
        assign(node->vars.size, node->values, node->location);
        return true;
    }

private:
    LintContext& context;
};

}  // namespace

// The pass lives for one call, so lastLine starts fresh for each module.
void runSameLineStatement(LintContext& context, AstStat* root) {
    LintSameLineStatement pass(context);
    root->visit(&pass);
}

// The stack is empty until the first block is entered; expressions met before that are ignored.
void runMultiLineStatement(LintContext& context, AstStat* root) {
    LintMultiLineStatement pass(context);
    root->visit(&pass);
}

// Goes through run instead of a bare visit, because the statements of the root block are covered
// only by the check call there.
void runUnreachableCode(LintContext& context, AstStat* root) { LintUnreachableCode(context).run(root); }

void runForRange(LintContext& context, AstStat* root) {
    LintForRange pass(context);
    root->visit(&pass);
}

void runUnbalancedAssignment(LintContext& context, AstStat* root) {
    LintUnbalancedAssignment pass(context);
    root->visit(&pass);
}

}  // namespace Luau
