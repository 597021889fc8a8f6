/*
 * Evaluates integer and string expressions held in text and checks the result, the success flag
 * and the warnings. The evaluator takes the text with a start and an end position, returns false
 * for text it can't evaluate and otherwise stores a 32-bit value. Most tests pass whole strings
 * through one helper. They cover precedence that differs from C, wrapping and division edge cases,
 * and the difference between deep nesting, which is limited, and long flat chains, which are not.
 */
#include "app/dravik/shadertools/StringArithmetic.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "support/LogCapture.h"

namespace {

// The end position is exclusive, so the whole string is the range from 0 to its size.
bool evaluate(const std::string& text, int32_t& value) {
    return evaluateStringArithmetic(text.c_str(), 0, static_cast<uint32_t>(text.size()), value);
}

// Operands that are not numbers are compared as strings, where a prefix is the smaller one: ab <
// abc. length counts the spaces between its brackets, so " a b " is 5. Number prefixes work as in
// C: 0x10 + 010 is 16 + 8. A literal that is too large stops at INT32_MAX, but results wrap: 65536
// * 65536 is 2 to the power of 32 and gives 0.
TEST(StringArithmeticTest, Cases) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"1 + 2 * 3", true, 7},
        {"8 - 3 - 2", true, 3},
        {"(1 + 2) * 3", true, 9},
        {"2 * 3 / 2", true, 2},  // '/' binds tighter than '*'
        {"7 % 4 * 2", true, 6},
        {"-5", true, -5},
        {"+5", false, 0},
        {"2 * -3", false, 0},
        {"abc == abc", true, 1},
        {"abc == abcd", true, 0},
        {"abc < abd", true, 1},
        {"ab < abc", true, 1},
        {"abc != abd", true, 1},
        {"b >= abc", true, 1},
        {"abc > abc", true, 0},
        {"abc <= abc", true, 1},
        {"length(hello)", true, 5},
        {"length()", true, 0},
        {"length( a b )", true, 5},
        {"0x10 + 010", true, 24},
        {"0X1f", true, 31},
        {"08", false, 0},
        {"0x", false, 0},
        {"1 + 2)", false, 0},
        {"(1 + 2", false, 0},
        {"1 || 0", true, 1},
        {"0 || 0", true, 0},
        {"2 && 3", true, 1},
        {"2 && 0", true, 0},
        {"6 | 9", true, 15},
        {"6 ^ 3", true, 5},
        {"6 & 3", true, 2},
        {"~0", true, -1},
        {"!0", true, 1},
        {"!7", true, 0},
        {"3 >= 3", true, 1},
        {"3 > 3", true, 0},
        {"2 <= 1", true, 0},
        {"-1 < 0", true, 1},
        {"  \t\n 42 \n", true, 42},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"99999999999", true, INT32_MAX},
        {"2147483647 + 1", true, INT32_MIN},
        {"65536 * 65536", true, 0},
        {"-2147483647 - 2", true, INT32_MAX},
        {"((((7))))", true, 7},
    };
    for (const Case& c : cases) {
        // An arbitrary start value that shows whether a failed evaluation leaves the caller's
        // variable untouched.
        int32_t value = 12345;
        bool ok = evaluate(c.text, value);
        EXPECT_EQ(c.ok, ok) << c.text;
        if (c.ok && ok) {
            EXPECT_EQ(c.value, value) << c.text;
        }
        if (!c.ok) {
            EXPECT_EQ(12345, value) << c.text;
        }
    }
}

// The evaluation still succeeds, and the quotient or remainder counts as 0. In the third case that
// makes 1 || 0, so the result is 1.
TEST(StringArithmeticTest, DivisionByZeroWarnsAndGivesZero) {
    struct Case {
        const char* text;
        const char* warning;
    };
    const Case cases[] = {
        {"7 / 0", "Warning: Dividing by zero in string arithmetic evaluation.\n"},
        {"7 % 0", "Warning: Modulo with zero in string arithmetic evaluation.\n"},
        {"1 || 5 / 0", "Warning: Dividing by zero in string arithmetic evaluation.\n"},  // right side still evaluated
    };
    for (const Case& c : cases) {
        LogCapture log;
        int32_t value = 99;
        EXPECT_TRUE(evaluate(c.text, value)) << c.text;
        EXPECT_EQ(c.text[0] == '1' ? 1 : 0, value) << c.text;
        EXPECT_EQ(c.warning, log.lines) << c.text;
    }
}

// The quotient 2147483648 doesn't fit in 32 bits, and the plain C++ division would be undefined
// and trap on some processors. It has to wrap to INT32_MIN, with remainder 0. The other cases show
// rounding toward zero: -7 / 2 is -3 and leaves -1.
TEST(StringArithmeticTest, SmallestValueByMinusOneDoesNotTrap) {
    int32_t value = 0;
    EXPECT_FALSE(evaluate("(-2147483647 - 1) / -1", value));  // "/ -1" splits at the minus
    EXPECT_TRUE(evaluate("(-2147483647 - 1) / (0 - 1)", value));
    EXPECT_EQ(INT32_MIN, value);
    EXPECT_TRUE(evaluate("(-2147483647 - 1) % (0 - 1)", value));
    EXPECT_EQ(0, value);
    EXPECT_TRUE(evaluate("-7 / 2", value));
    EXPECT_EQ(-3, value);
    EXPECT_TRUE(evaluate("-7 % 2", value));
    EXPECT_EQ(-1, value);
}

TEST(StringArithmeticTest, RangeAndDeepNesting) {
    const char text[] = "xx(3 + 4)yy";
    int32_t value = 0;
    // Positions 2 to 8 hold "(3 + 4)"; the letters around it would make the evaluation fail if
    // they were read.
    EXPECT_TRUE(evaluateStringArithmetic(text, 2, 9, value));
    EXPECT_EQ(7, value);
    // An empty range is a failure, like an empty string.
    EXPECT_FALSE(evaluateStringArithmetic(text, 5, 5, value));

    // Nesting deeper than the bound fails instead of exhausting the stack.
    std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_FALSE(evaluate(deep, value));
    std::string shallow = std::string(200, '(') + "1" + std::string(200, ')');
    EXPECT_TRUE(evaluate(shallow, value));
    EXPECT_EQ(1, value);
    std::string chain = "1";
    for (int i = 0; i < 100; ++i) chain += " + 1";
    EXPECT_TRUE(evaluate(chain, value));
    EXPECT_EQ(101, value);
}

TEST(StringArithmeticTest, LongFlatChainsAreNotNesting) {
    int32_t value = 0;
    // Checked against python3: sum of 300 ones, and mixed levels that keep their precedence.
    std::string ones = "1";
    for (int i = 1; i < 300; ++i) ones += " + 1";
    ASSERT_TRUE(evaluate(ones, value));
    EXPECT_EQ(300, value);
    std::string down = "100000";
    // Grouping from the right would turn every second subtraction into an addition, so the sum
    // below would not match.
    for (int i = 0; i < 1000; ++i) down += " - " + std::to_string(i % 7);  // left-associative
    ASSERT_TRUE(evaluate(down, value));
    int32_t expected = 100000;
    for (int i = 0; i < 1000; ++i) expected -= i % 7;
    EXPECT_EQ(expected, value);
    std::string mixed = "0";
    // For i = 3 this is 3 * (2 / (2 % 1000)), which is 3 * (2 / 2) or 3. The sum of 1 to 500 is
    // 500 * 501 / 2, or 125250.
    for (int i = 1; i <= 500; ++i) mixed += " + " + std::to_string(i) + " * 2 / 2 % 1000";
    ASSERT_TRUE(evaluate(mixed, value));
    EXPECT_EQ(125250, value);  // "%" binds tightest, then "/": i * (2 / (2 % 1000)) is i
    std::string comparisons = "1";
    for (int i = 0; i < 400; ++i) comparisons += " == 1";
    ASSERT_TRUE(evaluate(comparisons, value));
    EXPECT_EQ(1, value);
    std::string words = "a";
    for (int i = 0; i < 400; ++i) words += " == a";  // ((a == a) == a) ...: 1 == a compares strings
    ASSERT_TRUE(evaluate(words, value));
    EXPECT_EQ(0, value);
    std::string ors = "0";
    // As many operators as the failing test above has brackets, but side by side, so the depth
    // must not grow with the length of a chain. The closing 1 decides the result, which proves
    // that the last operand is reached.
    for (int i = 0; i < 100000; ++i) ors += " || 0";
    ASSERT_TRUE(evaluate(ors + " || 1", value));
    EXPECT_EQ(1, value);
    // A failing operand anywhere in a long chain still fails it.
    ASSERT_FALSE(evaluate(ones + " + x", value));
    ASSERT_FALSE(evaluate("x + " + ones, value));
    // Nesting is still bounded: 300 signs or parentheses in a row.
    EXPECT_FALSE(evaluate(std::string(300, '~') + "0", value));
    // 200 complements cancel out in pairs and leave 5.
    EXPECT_TRUE(evaluate(std::string(200, '~') + "5", value));
    EXPECT_EQ(5, value);
}

}  // namespace
