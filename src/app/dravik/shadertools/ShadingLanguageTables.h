#pragma once
// Tables of a shading-language compiler, built during static initialisation and read by nothing
// in the program yet: rules that simplify operations with constant operands (identity,
// absorbing, same operand on both sides), the translation of built-in calls to another shading
// language, and the interned reserved words and built-in names.

#include <cstdint>
#include <vector>

namespace ShadingLanguageTables {

// Constant kinds.
enum : uint32_t { CONSTANT_NONE = 0, CONSTANT_FLOAT = 5, CONSTANT_INT_A = 7, CONSTANT_INT_B = 8, CONSTANT_BOOL = 11 };

// kind CONSTANT_NONE matches any operand (or, as a result, means the operand itself); bits hold
// the float's bits, the 32-bit integer or the boolean byte.
struct Constant {
    uint32_t kind;
    uint32_t bits;
};

struct RuleRow {
    uint32_t operation;  // 128 .. 180
    Constant left;
    Constant right;
    Constant result;  // absorbing and self tables only
};

// An operation with the constant on the given side yields the other operand.
const std::vector<RuleRow>& identityRules();
// The constant on either side makes the result that constant.
const std::vector<RuleRow>& absorbingRules();
// Both operands are the same expression.
const std::vector<RuleRow>& selfRules();

struct TranslationRow {
    const char* name;  // none in the end row
    uint32_t argumentCount;
    const char* pattern;  // %0, %1, %2 stand for the arguments
};
// The rows, closed by an end row without a name.
const TranslationRow* translationTable();

// The words interned at start-up, in order (some twice).
uint32_t internedWordCount();
const char* internedWord(uint32_t index);

}  // namespace ShadingLanguageTables
