#pragma once
// Integer evaluation of already macro-expanded text, without a tokeniser: the text is split at
// the operator of lowest precedence outside parentheses (scanning from the right, so every level
// is left-associative), both sides evaluate recursively, and comparisons whose sides are not
// numbers compare them as strings. Arithmetic is signed 32-bit and wraps.

#include <cstdint>

// Evaluates text[start, end). On true value holds the result. Division or remainder by zero logs
// a warning and gives 0. Parentheses nested deeper than MAX_STRING_ARITHMETIC_DEPTH fail the
// whole evaluation; other sub-expressions nested that deep (signs, right operands) fail where the
// bound is reached. A flat chain of one level ("1 + 1 + ...") is no nesting, whatever its length.
[[nodiscard]] bool evaluateStringArithmetic(const char* text, uint32_t start, uint32_t end, int32_t& value);

inline constexpr uint32_t MAX_STRING_ARITHMETIC_DEPTH = 256;
