#pragma once
// What the lint passes share: the context that collects warnings, a few syntax-tree helpers, and
// one entry point per lint pass (each family of lints has its file: LintLocals, LintStatements,
// LintDuplicates, LintFormatString, LintConditions, LintApi, LintComments). Internal to the linter.

#include "lang/luau/Linter.h"
#include "lang/luau/Parser.h"
#include "lang/luau/StringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace Luau {

struct LintContext {
    std::vector<LintWarning> result;
    const LintOptions* options;

    bool warningEnabled(LintWarning::Code code) const { return options->isEnabled(code); }

    void emit(LintWarning::Code code, const Location& location, std::string text) {
        if (warningEnabled(code)) result.push_back(LintWarning{code, location, std::move(text)});
    }
};

inline bool startsWithUnderscore(const AstName& name) { return name.value && name.value[0] == '_'; }

inline AstExpr* stripGroups(AstExpr* e) {
    while (AstExprGroup* g = e->as<AstExprGroup>()) e = g->expr;
    return e;
}

inline bool isGlobalCall(AstExpr* e, const char* name) {
    AstExprCall* call = e->as<AstExprCall>();
    if (!call) return false;
    AstExprGlobal* g = call->func->as<AstExprGlobal>();
    return g && g->name == name;
}

inline bool isMultiValue(AstExpr* e) { return e->is<AstExprCall>() || e->is<AstExprVarargs>(); }

// The passes, in the order lint() runs them.
void runLocalHygiene(LintContext& context, AstStat* root);
void runUnusedGlobalFunction(LintContext& context, AstStat* root);
void runGlobalLocal(LintContext& context, AstStat* root);
void runUninitializedLocal(LintContext& context, AstStat* root);
void runSameLineStatement(LintContext& context, AstStat* root);
void runMultiLineStatement(LintContext& context, AstStat* root);
void runUnreachableCode(LintContext& context, AstStat* root);
void runForRange(LintContext& context, AstStat* root);
void runUnbalancedAssignment(LintContext& context, AstStat* root);
void runDuplicateLocal(LintContext& context, AstStat* root);
void runTableLiteral(LintContext& context, AstStat* root);
void runDuplicateFunction(LintContext& context, AstStat* root);
void runFormatString(LintContext& context, AstStat* root);
void runDuplicateCondition(LintContext& context, AstStat* root);
void runMisleadingAndOr(LintContext& context, AstStat* root);
void runComparisonPrecedence(LintContext& context, AstStat* root);
void runLibraryUses(LintContext& context, AstStat* root);
void runImplicitReturn(LintContext& context, AstStat* root);
void runUnknownGlobal(LintContext& context, AstStat* root, const KnownGlobal& knownGlobal);
void lintComments(LintContext& context, const std::vector<HotComment>& hotcomments);

}  // namespace Luau
