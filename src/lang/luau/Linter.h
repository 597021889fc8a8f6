#pragma once

#include "lang/luau/Ast.h"
#include "lang/luau/Location.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Luau {

struct HotComment;

struct LintWarning {
    // The numbers are stable: masks of enabled lints are stored by bit number.
    enum Code {
        Code_Unknown = 0,

        Code_UnknownGlobal = 1,
        Code_DeprecatedGlobal = 2,
        Code_GlobalUsedAsLocal = 3,
        Code_LocalShadow = 4,
        Code_SameLineStatement = 5,
        Code_MultiLineStatement = 6,
        Code_LocalUnused = 7,
        Code_FunctionUnused = 8,
        Code_ImportUnused = 9,
        Code_BuiltinGlobalWrite = 10,
        Code_PlaceholderRead = 11,
        Code_UnreachableCode = 12,
        Code_UnknownType = 13,
        Code_ForRange = 14,
        Code_UnbalancedAssignment = 15,
        Code_ImplicitReturn = 16,
        Code_DuplicateLocal = 17,
        Code_FormatString = 18,
        Code_TableLiteral = 19,
        Code_UninitializedLocal = 20,
        Code_DuplicateFunction = 21,
        Code_DeprecatedApi = 22,
        Code_TableOperations = 23,
        Code_DuplicateCondition = 24,
        Code_MisleadingAndOr = 25,
        Code_CommentDirective = 26,
        Code_IntegerParsing = 27,
        Code_ComparisonPrecedence = 28,
        Code_RedundantNativeAttribute = 29,
        Code_MisleadingCondition = 30,

        Code__Count
    };

    Code code = Code_Unknown;
    Location location;
    std::string text;

    static const char* getName(Code code);
    // Code_Unknown for a name that is not in the table.
    static Code parseName(const char* name);
    // The lints a module's "--!nolint" comments switch off (all of them for a bare --!nolint).
    static uint64_t parseMask(const std::vector<HotComment>& hotcomments);
};

struct LintOptions {
    uint64_t warningMask = 0;

    void enableWarning(LintWarning::Code code) { warningMask |= 1ull << code; }
    void disableWarning(LintWarning::Code code) { warningMask &= ~(1ull << code); }
    bool isEnabled(LintWarning::Code code) const { return 0 != (warningMask & (1ull << code)); }
    void setDefaults();
};

struct LintResult {
    std::vector<LintWarning> errors;
    std::vector<LintWarning> warnings;
};

// Whether a global name is bound where the module runs (its built-ins and known globals).
using KnownGlobal = std::function<bool(const char* name)>;

// Runs the enabled lints over a parsed module; the result is sorted by position. UnknownGlobal
// needs knownGlobal (without it that lint stays silent).
std::vector<LintWarning> lint(AstStat* root, const AstNameTable& names, const std::vector<HotComment>& hotcomments,
                              const LintOptions& options, const KnownGlobal& knownGlobal = {});

// Names of the standard globals: those registerBuiltinGlobals binds (BuiltinDefinitions.cpp).
bool isBuiltinGlobal(const char* name);

}  // namespace Luau
