#include "lang/luau/Linter.h"

#include "lang/luau/LintContext.h"

#include <algorithm>
#include <cstring>

namespace Luau {

namespace {

// Indexed by the value of LintWarning::Code, so the order has to match the enum: entry 4 is
// "LocalShadow" because Code_LocalShadow is 4.
const char* const kWarningNames[] = {"Unknown",
                                     "UnknownGlobal",
                                     "DeprecatedGlobal",
                                     "GlobalUsedAsLocal",
                                     "LocalShadow",
                                     "SameLineStatement",
                                     "MultiLineStatement",
                                     "LocalUnused",
                                     "FunctionUnused",
                                     "ImportUnused",
                                     "BuiltinGlobalWrite",
                                     "PlaceholderRead",
                                     "UnreachableCode",
                                     "UnknownType",
                                     "ForRange",
                                     "UnbalancedAssignment",
                                     "ImplicitReturn",
                                     "DuplicateLocal",
                                     "FormatString",
                                     "TableLiteral",
                                     "UninitializedLocal",
                                     "DuplicateFunction",
                                     "DeprecatedApi",
                                     "TableOperations",
                                     "DuplicateCondition",
                                     "MisleadingAndOr",
                                     "CommentDirective",
                                     "IntegerParsing",
                                     "ComparisonPrecedence",
                                     "RedundantNativeAttribute",
                                     "MisleadingCondition"};

// This compares counts only; two swapped names would still pass and label warnings wrongly.
static_assert(sizeof(kWarningNames) / sizeof(kWarningNames[0]) == LintWarning::Code__Count,
              "a lint code without a name");

}  // namespace

// The range check keeps an integer cast to Code from reading outside the table.
const char* LintWarning::getName(Code code) {
    return code >= 0 && code < Code__Count ? kWarningNames[code] : "Unknown";
}

// The match is exact and case-sensitive. The name "Unknown" also yields Code_Unknown, so the
// result does not tell it from a name that is missing.
LintWarning::Code LintWarning::parseName(const char* name) {
    for (int i = 0; i < Code__Count; ++i)
        if (std::strcmp(kWarningNames[i], name) == 0) return Code(i);
    return Code_Unknown;
}

uint64_t LintWarning::parseMask(const std::vector<HotComment>& hotcomments) {
    uint64_t mask = 0;
    for (const HotComment& hc : hotcomments) {
        // Only comments ahead of the first token count. Content shorter than six characters simply
        // compares unequal.
        if (!hc.header || hc.content.compare(0, 6, "nolint") != 0) continue;
        size_t name = hc.content.find_first_not_of(" \t", 6);
        if (name == std::string::npos) return ~0ull;  // a bare --!nolint switches every lint off
        if (name == 6) continue;                      // "--!nolintX" is no nolint directive
        // The whole rest of the comment is taken as one name, so a second name or trailing text
        // makes it unknown and the comment has no effect.
        Code code = parseName(hc.content.c_str() + name);
        if (code != Code_Unknown) mask |= 1ull << code;
    }
    return mask;
}

// Replaces whatever mask was set before. Bits above the last code stay set too, so a newly added
// lint is on unless it is disabled here.
void LintOptions::setDefaults() {
    // everything but the lints that need type information or are mostly noise
    warningMask = ~0ull;
    disableWarning(LintWarning::Code_UnknownGlobal);
    disableWarning(LintWarning::Code_UnknownType);
    disableWarning(LintWarning::Code_ImplicitReturn);
}

namespace {

// Runs one pass over the tree when its warning is enabled.
void runPass(LintContext& context, AstStat* root, LintWarning::Code code, void (*pass)(LintContext&, AstStat*)) {
    if (context.warningEnabled(code)) pass(context, root);
}

}  // namespace

std::vector<LintWarning> lint(AstStat* root, const AstNameTable& names, const std::vector<HotComment>& hotcomments,
                              const LintOptions& options, const KnownGlobal& knownGlobal) {
    (void)names;
    LintContext context;
    context.options = &options;

    // One walk serves these four codes, so it has to run when at least one of them is on.
    if (context.warningEnabled(LintWarning::Code_LocalShadow) ||
        context.warningEnabled(LintWarning::Code_LocalUnused) ||
        context.warningEnabled(LintWarning::Code_FunctionUnused) ||
        context.warningEnabled(LintWarning::Code_ImportUnused))
        runLocalHygiene(context, root);

    // FunctionUnused needs this second pass as well as the local one above.
    if (context.warningEnabled(LintWarning::Code_FunctionUnused)) runUnusedGlobalFunction(context, root);

    if (context.warningEnabled(LintWarning::Code_GlobalUsedAsLocal) ||
        context.warningEnabled(LintWarning::Code_BuiltinGlobalWrite) ||
        context.warningEnabled(LintWarning::Code_PlaceholderRead))
        runGlobalLocal(context, root);

    runPass(context, root, LintWarning::Code_SameLineStatement, runSameLineStatement);
    runPass(context, root, LintWarning::Code_MultiLineStatement, runMultiLineStatement);
    if (context.warningEnabled(LintWarning::Code_UnreachableCode)) runUnreachableCode(context, root);
    runPass(context, root, LintWarning::Code_ForRange, runForRange);
    runPass(context, root, LintWarning::Code_UnbalancedAssignment, runUnbalancedAssignment);
    runPass(context, root, LintWarning::Code_DuplicateLocal, runDuplicateLocal);
    runPass(context, root, LintWarning::Code_FormatString, runFormatString);
    runPass(context, root, LintWarning::Code_TableLiteral, runTableLiteral);
    if (context.warningEnabled(LintWarning::Code_UninitializedLocal)) runUninitializedLocal(context, root);
    runPass(context, root, LintWarning::Code_DuplicateFunction, runDuplicateFunction);
    runPass(context, root, LintWarning::Code_DuplicateCondition, runDuplicateCondition);
    runPass(context, root, LintWarning::Code_MisleadingAndOr, runMisleadingAndOr);
    runPass(context, root, LintWarning::Code_ComparisonPrecedence, runComparisonPrecedence);
    if (context.warningEnabled(LintWarning::Code_DeprecatedGlobal) ||
        context.warningEnabled(LintWarning::Code_DeprecatedApi) ||
        context.warningEnabled(LintWarning::Code_IntegerParsing) ||
        context.warningEnabled(LintWarning::Code_UnknownType) ||
        context.warningEnabled(LintWarning::Code_TableOperations) ||
        context.warningEnabled(LintWarning::Code_MisleadingCondition))
        runLibraryUses(context, root);
    runPass(context, root, LintWarning::Code_ImplicitReturn, runImplicitReturn);
    // An empty std::function throws when called, so it is tested before the pass gets it.
    if (knownGlobal && context.warningEnabled(LintWarning::Code_UnknownGlobal))
        runUnknownGlobal(context, root, knownGlobal);
    if (context.warningEnabled(LintWarning::Code_CommentDirective)) lintComments(context, hotcomments);

    // Only the start positions are compared; the stable sort keeps warnings that start at the same
    // place in the order the passes above added them.
    std::stable_sort(context.result.begin(), context.result.end(),
                     [](const LintWarning& a, const LintWarning& b) { return a.location.begin < b.location.begin; });
    // A member of a local object is not moved implicitly on return, so without std::move the
    // vector would be copied.
    return std::move(context.result);
}

}  // namespace Luau
