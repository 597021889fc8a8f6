// libs: dravik_shadertools base
// Evaluates arbitrary text as a preprocessor condition. The smallest value divided by -1 must not
// trap; whatever evaluates must evaluate the same way twice. Inputs stay short (4 KB) so the
// fuzzer spends its time on many of them; the long inputs (100,000 nested parentheses, chains of
// 20,000 operators) are one fixed case run once at start-up with the results they must give.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dravik/shadertools/StringArithmetic.h"

namespace {

constexpr size_t inputLimit = 4096;

bool evaluate(const std::string& text, int32_t& value) {
    return evaluateStringArithmetic(text.c_str(), 0, static_cast<uint32_t>(text.size()), value);
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "long case failed: %s\n", what);
    std::abort();
}

void longCases() {
    const uint32_t deep = 100000;
    int32_t value = 0;
    // Nesting beyond the bound fails without exhausting the stack; at the bound it evaluates.
    require(!evaluate(std::string(deep, '(') + "1" + std::string(deep, ')'), value), "deep parentheses refused");
    const uint32_t atBound = MAX_STRING_ARITHMETIC_DEPTH - 1;
    require(evaluate(std::string(atBound, '(') + "7" + std::string(atBound, ')'), value) && value == 7,
            "parentheses at the bound");
    // A flat chain is no nesting: "1 - 1 - ... - 1" with 20,000 terms is 1 - 19,999.
    std::string chain = "1";
    for (int i = 1; i < 20000; ++i) chain += " - 1";
    require(evaluate(chain, value) && value == 1 - 19999, "long subtraction chain");
    std::string sums = "2";
    for (int i = 1; i < 20000; ++i) sums += "*1+0";
    require(evaluate(sums, value) && value == 2, "long mixed chain");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    longCases();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > inputLimit) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    int32_t first = 0, second = 0;
    bool ok = evaluateStringArithmetic(text, 0, static_cast<uint32_t>(size), first);
    bool again = evaluateStringArithmetic(text, 0, static_cast<uint32_t>(size), second);
    if (ok != again || (ok && first != second)) abort();
    return 0;
}
