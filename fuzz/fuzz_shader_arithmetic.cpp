// libs: dravik_shadertools base
// Evaluates arbitrary text as a preprocessor condition. Deep nesting, long operator chains and
// the smallest value divided by -1 must neither overflow the stack nor trap; whatever evaluates
// must evaluate the same way twice.
#include <cstdint>
#include <cstdlib>

#include "app/dravik/shadertools/StringArithmetic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    int32_t first = 0, second = 0;
    bool ok = evaluateStringArithmetic(text, 0, static_cast<uint32_t>(size), first);
    bool again = evaluateStringArithmetic(text, 0, static_cast<uint32_t>(size), second);
    if (ok != again || (ok && first != second)) abort();
    return 0;
}
