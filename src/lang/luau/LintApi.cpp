// Uses of the standard library: deprecated globals and members, type names compared with
// type(), table.insert and table.remove positions, number literals beyond a double's precision,
// conditions that are always true, and functions that can end without the values they return
// elsewhere.
#include "lang/luau/LintContext.h"

#include <cstring>
#include <set>

namespace Luau {

namespace {


// `lib.member` read from the standard global `lib`.
bool isLibraryMember(AstExpr* e, const char* lib, const char* member) {
    // Groups are stripped from the whole expression but not from the library part, so
    // (table.insert) matches while (table).insert does not. The library must be a global node: a
    // script that declares its own local named table gets no match here.
    AstExprIndexName* index = stripGroups(e)->as<AstExprIndexName>();
    if (!index || index->index != member) return false;
    AstExprGlobal* g = index->expr->as<AstExprGlobal>();
    return g && g->name == lib;
}

// One walk over the tree serves all these checks. Each visit method reports what it finds and
// returns true, so the walk goes on into the children and nested uses, such as a deprecated member
// inside a call argument, are reported too.
class LibraryUses : public AstVisitor {
public:
    explicit LibraryUses(LintContext& contextArg) : context(contextArg) {}

    bool visit(AstExprGlobal* node) override {
        struct Deprecated {
            const char* name;
            const char* replacement;
        };
        // Lua 5.1 keeps these for compatibility only.
        static const Deprecated globals[] = {{"gcinfo", "collectgarbage"}};
        // The names differ from each other, so one node matches at most one entry and gives at
        // most one warning.
        for (const Deprecated& d : globals)
            if (node->name == d.name)
                context.emit(LintWarning::Code_DeprecatedGlobal, node->location,
                             format("Global '%s' is deprecated, use '%s' instead", d.name, d.replacement));
        return true;
    }

    bool visit(AstExprIndexName* node) override {
        struct Deprecated {
            const char* lib;
            const char* member;
            const char* replacement;
        };
        // The members the Lua 5.1 manual lists as deprecated.
        static const Deprecated members[] = {
            {"table", "getn", "#"},          {"table", "setn", nullptr},  {"table", "foreach", "pairs"},
            {"table", "foreachi", "ipairs"}, {"math", "mod", "math.fmod"}, {"string", "gfind", "string.gmatch"},
        };
        // The left side must be the global library itself, so a member of the same name on a local
        // or on a call result is not reported. For table.getn(t) the entry matches on "table" and
        // "getn" and the message suggests '#'. An entry with a null replacement takes the shorter
        // message, because a null pointer must not reach %s.
        if (AstExprGlobal* lib = node->expr->as<AstExprGlobal>())
            for (const Deprecated& d : members)
                if (lib->name == d.lib && node->index == d.member)
                    context.emit(LintWarning::Code_DeprecatedApi, node->location,
                                 d.replacement
                                     ? format("Member '%s.%s' is deprecated, use '%s' instead", d.lib, d.member,
                                              d.replacement)
                                     : format("Member '%s.%s' is deprecated", d.lib, d.member));
        return true;
    }

    bool visit(AstExprConstantNumber* node) override {
        // The precision test was done before this pass and its result is stored in the node; here
        // it is just turned into a warning.
        if (node->parseResult == ConstantNumberParseResult::Imprecise)
            context.emit(LintWarning::Code_IntegerParsing, node->location,
                         "Number literal exceeded available precision and was truncated to closest representable "
                         "number");
        return true;
    }

    bool visit(AstExprBinary* node) override {
        if (node->op == AstExprBinary::CompareEq || node->op == AstExprBinary::CompareNe) {
            // Called with both orders so that type(x) == "nubmer" and "nubmer" == type(x) are both
            // caught. At most one of the two calls can warn, since one side has to be a call and
            // the other a string constant.
            checkTypeName(node->left, node->right);
            checkTypeName(node->right, node->left);
        }
        return true;
    }

    bool visit(AstExprCall* node) override {
        checkTableCall(node);
        return true;
    }

    bool visit(AstStatIf* node) override {
        checkCondition(node->condition);
        return true;
    }

    bool visit(AstStatWhile* node) override {
        checkCondition(node->condition);
        return true;
    }

    bool visit(AstStatRepeat* node) override {
        checkCondition(node->condition);
        return true;
    }

private:
    // type(x) == "sting": a name type() never returns in Lua 5.1.
    void checkTypeName(AstExpr* call, AstExpr* text) {
        // Both operands pass through stripGroups, so (type(x)) == ("foo") is checked as well. A
        // comparison with a variable or any other non-literal is left alone, as its value is not
        // known here.
        if (!isGlobalCall(stripGroups(call), "type")) return;
        AstExprConstantString* name = stripGroups(text)->as<AstExprConstantString>();
        if (!name) return;
        static const char* const names[] = {"nil",   "boolean",  "number", "string",
                                            "table", "function", "thread", "userdata"};
        for (const char* known : names)
            if (name->view() == known) return;
        // The view is printed with an explicit length because a string view need not end in a zero
        // byte.
        context.emit(LintWarning::Code_UnknownType, name->location,
                     format("Unknown type '%.*s'", int(name->view().size()), name->view().data()));
    }

    // Looks at the shape of the arguments in steps: first the two-argument insert, then calls with
    // an explicit position. For the position, a literal 0 is tried first, then #t, #t + 1 and #t -
    // 1 on the same table.
    void checkTableCall(AstExprCall* call) {
        const bool insert = isLibraryMember(call->func, "table", "insert");
        const bool remove = isLibraryMember(call->func, "table", "remove");
        if (!insert && !remove) return;
        const char* fn = insert ? "table.insert" : "table.remove";
        // In table.insert(t, f()) a call as last argument passes on all its results. If f returns
        // 2 and "x", Lua sees table.insert(t, 2, "x") and the first result becomes the position.
        // Parentheses cut the call down to one value, so an argument that stripGroups changes is
        // not reported.
        if (insert && call->args.size == 2 && stripGroups(call->args[1]) == call->args[1] &&
            isMultiValue(call->args[1]))
            context.emit(LintWarning::Code_TableOperations, call->args[1]->location,
                         "table.insert may change behavior if the call returns more than one result; consider "
                         "adding parentheses around second argument");
        // From here on args[1] has to be a position. For insert that holds with exactly three
        // arguments; with two, args[1] is the value. For remove, two arguments are enough.
        if (call->args.size < 2 || (insert && call->args.size != 3)) return;
        AstExpr* position = call->args[1];
        if (position->is<AstExprGroup>()) return;  // parentheses: the writer meant it
        if (AstExprConstantNumber* n = position->as<AstExprConstantNumber>(); n && n->value == 0) {
            context.emit(LintWarning::Code_TableOperations, position->location,
                         format("%s uses index 0 but arrays are 1-based; did you mean 1 instead?", fn));
            return;
        }
        AstExpr* table = call->args[0];
        // True for #t where t is the table passed as first argument. Locals are compared by their
        // declaration, so a shadowing local of the same name does not match; globals are compared
        // by name. Other tables, such as a.b, give false and therefore no warning.
        auto isLengthOfTable = [&](AstExpr* e) {
            AstExprUnary* len = e->as<AstExprUnary>();
            if (!len || len->op != AstExprUnary::Len) return false;
            AstExpr* a = stripGroups(len->expr);
            AstExpr* b = stripGroups(table);
            if (AstExprLocal* x = a->as<AstExprLocal>())
                return b->is<AstExprLocal>() && b->as<AstExprLocal>()->local == x->local;
            if (AstExprGlobal* x = a->as<AstExprGlobal>())
                return b->is<AstExprGlobal>() && b->as<AstExprGlobal>()->name == x->name;
            return false;
        };
        // Matches the length on the left and a literal 1 on the right: #t + 1 is recognised, 1 +
        // #t is not.
        auto plusMinusOne = [&](AstExpr* e, AstExprBinary::Op op) {
            AstExprBinary* bin = e->as<AstExprBinary>();
            if (!bin || bin->op != op || !isLengthOfTable(bin->left)) return false;
            AstExprConstantNumber* one = bin->right->as<AstExprConstantNumber>();
            return one && one->value == 1;
        };
        // With three elements in t, table.insert(t, #t, v) writes slot 3 and moves the old third
        // element to 4, so v ends up before the last one. With #t + 1 the position is 4, the same
        // slot the two-argument form uses. table.remove(t, #t - 1) takes out element 2 and leaves
        // the last one in place.
        if (insert && isLengthOfTable(position))
            context.emit(LintWarning::Code_TableOperations, position->location,
                         "table.insert will insert the value before the last element, which is likely a bug; "
                         "consider removing the second argument or wrap it in parentheses to silence");
        else if (insert && plusMinusOne(position, AstExprBinary::Add))
            context.emit(LintWarning::Code_TableOperations, position->location,
                         "table.insert will append the value to the table; consider removing the second argument "
                         "for efficiency");
        else if (remove && plusMinusOne(position, AstExprBinary::Sub))
            context.emit(LintWarning::Code_TableOperations, position->location,
                         "table.remove will remove the value before the last element, which is likely a bug; "
                         "consider removing the second argument or wrap it in parentheses to silence");
    }

    // A table, a function or a string is never false: such a condition decides nothing.
    void checkCondition(AstExpr* condition) {
        // The constant true is not in this list, so the usual `while true do` gives no warning.
        AstExpr* e = stripGroups(condition);
        const char* what = e->is<AstExprTable>()            ? "a table"
                           : e->is<AstExprFunction>()       ? "a function"
                           : e->is<AstExprConstantString>() ? "a string"
                                                            : nullptr;
        if (what)
            context.emit(LintWarning::Code_MisleadingCondition, condition->location,
                         format("Condition is %s, which is always true", what));
    }

    LintContext& context;
};

// Whether control can leave the block at its end (no return, error() or break on every path).
bool canFallThrough(AstStat* stat);

// A break that leaves this loop (not one of an inner loop or function).
bool hasBreak(AstStatBlock* body) {
    // Inner loops and functions return false to keep the walk out of their bodies, because a break
    // there ends something else. An if or a do block is still entered, so `while true do if x then
    // break end end` counts as having a break.
    struct Finder : AstVisitor {
        bool found = false;
        bool visit(AstExprFunction*) override { return false; }
        bool visit(AstStatWhile*) override { return false; }
        bool visit(AstStatRepeat*) override { return false; }
        bool visit(AstStatFor*) override { return false; }
        bool visit(AstStatForIn*) override { return false; }
        bool visit(AstStatBreak*) override {
            found = true;
            return false;
        }
    } finder;
    for (AstStat* s : body->body) s->visit(&finder);
    return finder.found;
}

// One statement that cannot be passed settles the block, since whatever follows it is not reached.
// An empty block falls through.
bool blockFallsThrough(AstStatBlock* block) {
    for (AstStat* s : block->body)
        if (!canFallThrough(s)) return false;
    return true;
}

bool canFallThrough(AstStat* stat) {
    // A break or continue leaves the block sideways, so the statement after it is not reached.
    // Whether a break lets control get past the loop is decided at the loop itself, through
    // hasBreak.
    if (stat->is<AstStatReturn>() || stat->is<AstStatBreak>() || stat->is<AstStatContinue>()) return false;
    if (AstStatExpr* e = stat->as<AstStatExpr>()) return !isGlobalCall(e->expr, "error");
    if (AstStatBlock* b = stat->as<AstStatBlock>()) return blockFallsThrough(b);
    // Without an else the condition may be false and the if is simply passed. With one, either
    // branch reaching its end is enough: `if a then return 1 else error("x") end` gives false for
    // both, so the if does not fall through. The else part goes through canFallThrough because it
    // can be another if (an elseif) and not just a block.
    if (AstStatIf* i = stat->as<AstStatIf>())
        return !i->elsebody || blockFallsThrough(i->thenbody) || canFallThrough(i->elsebody);
    // A while loop blocks the way when its condition is the literal true and no break leaves it.
    // Any other condition might be false at some point, so the code after the loop counts as
    // reachable.
    if (AstStatWhile* w = stat->as<AstStatWhile>()) {
        AstExprConstantBool* always = stripGroups(w->condition)->as<AstExprConstantBool>();
        return !(always && always->value) || hasBreak(w->body);
    }
    // For loops end up here as well: they may run zero times, so a return in their body proves
    // nothing about the code after them.
    return true;
}

// Warns about a function when two things hold together: some return in it gives values, and
// control can also reach its closing end. In `function f(x) if x then return 1 end end` the return
// has a value and the if has no else, so it is reported. A bare return at the end stops the
// warning, because canFallThrough treats it like any other return.
class ImplicitReturns : public AstVisitor {
public:
    explicit ImplicitReturns(LintContext& contextArg) : context(contextArg) {}

    bool visit(AstExprFunction* node) override {
        const AstStatReturn* valued = findValuedReturn(node->body);
        if (valued && blockFallsThrough(node->body)) {
            const std::string name = node->debugname.value ? node->debugname.value : "";
            // At the function's closing "end".
            const Position close = node->location.end;
            // The function's location ends just past "end", which is three characters long: a
            // closing column of 7 gives the range 4 to 7. The test against 3 keeps the unsigned
            // subtraction from wrapping around.
            const Position endWord(close.line, close.column >= 3 ? close.column - 3 : 0);
            const Location end(endWord, close);
            context.emit(LintWarning::Code_ImplicitReturn, end,
                         name.empty() ? format("Function can implicitly return no values even though there's an "
                                               "explicit return at line %d; add explicit return to silence",
                                               int(valued->location.begin.line + 1))
                                      : format("Function '%s' can implicitly return no values even though there's an "
                                               "explicit return at line %d; add explicit return to silence",
                                               name.c_str(), int(valued->location.begin.line + 1)));
        }
        // Nested functions are visited in turn and judged by their own returns.
        return true;
    }

private:
    // The first return with values in this function's own body (not in nested functions).
    static const AstStatReturn* findValuedReturn(AstStatBlock* body) {
        // The walk starts at the body, not at the function node, so refusing AstExprFunction shuts
        // out nested functions without shutting out this one. A bare return has an empty list and
        // is passed over.
        struct Finder : AstVisitor {
            const AstStatReturn* found = nullptr;
            bool visit(AstExprFunction*) override { return false; }
            bool visit(AstStatReturn* node) override {
                if (!found && node->list.size > 0) found = node;
                return true;
            }
        } finder;
        body->visit(&finder);
        return finder.found;
    }

    LintContext& context;
};

}  // namespace

void runLibraryUses(LintContext& context, AstStat* root) {
    LibraryUses pass(context);
    root->visit(&pass);
}

// Works in two walks. The first collects the globals the module assigns or declares as functions,
// the second reports reads of names that are neither in that set nor accepted by knownGlobal. One
// walk would not do: a function may read a global that is assigned further down in the text.
void runUnknownGlobal(LintContext& context, AstStat* root, const KnownGlobal& knownGlobal) {
    // Globals the module defines anywhere count as known, wherever they are read.
    struct Defined : AstVisitor {
        std::set<std::string> names;
        bool visit(AstStatAssign* node) override {
            // In `a, t.x = 1, 2` the name a is recorded, but t is not: writing a field does not
            // define the table that holds it. A missing name is stored as an empty string, since
            // std::string cannot be built from a null pointer.
            for (AstExpr* target : node->vars)
                if (AstExprGlobal* g = target->as<AstExprGlobal>()) names.insert(g->name.value ? g->name.value : "");
            return true;
        }
        bool visit(AstStatFunction* node) override {
            if (AstExprGlobal* g = node->name->as<AstExprGlobal>()) names.insert(g->name.value ? g->name.value : "");
            return true;
        }
    } defined;
    root->visit(&defined);
    struct Reads : AstVisitor {
        LintContext* context;
        const KnownGlobal* known;
        const std::set<std::string>* defined;
        // The children are visited by hand and false is returned. With the default walk a plain
        // global target would reach visit(AstExprGlobal*) and be treated as a read.
        bool visit(AstStatAssign* node) override {
            // Targets are writes; only their sub-expressions (a.b = 1 reads a) are reads.
            for (AstExpr* target : node->vars)
                if (!target->is<AstExprGlobal>()) target->visit(this);
            for (AstExpr* value : node->values) value->visit(this);
            return false;
        }
        // `function foo() end` writes foo, while `function foo.bar() end` reads foo to reach the
        // field, so the name is visited in the second case. The body has to be visited here
        // explicitly because false stops the default walk.
        bool visit(AstStatFunction* node) override {
            if (!node->name->is<AstExprGlobal>()) node->name->visit(this);
            node->func->visit(this);
            return false;
        }
        bool visit(AstExprGlobal* node) override {
            const char* name = node->name.value ? node->name.value : "";
            if (!defined->count(name) && !(*known)(name))
                context->emit(LintWarning::Code_UnknownGlobal, node->location, format("Unknown global '%s'", name));
            return true;
        }
    } reads;
    // These pointers have no initial value and must all be set before the walk starts. They refer
    // to objects that outlive it, including the set filled by the first walk.
    reads.context = &context;
    reads.known = &knownGlobal;
    reads.defined = &defined.names;
    root->visit(&reads);
}

// The check runs on function expressions found under root, so statements outside any function are
// not judged for a missing return.
void runImplicitReturn(LintContext& context, AstStat* root) {
    ImplicitReturns pass(context);
    root->visit(&pass);
}

}  // namespace Luau
