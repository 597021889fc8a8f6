/*
 * Formats printf-style arguments into a string of the exact length, measuring first and writing
 * second.
 */
#include "lang/luau/StringUtils.h"

#include <cstdio>

namespace Luau {

std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and args stays fresh for writing.
    va_copy(copy, args);
    int size = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (size <= 0) return std::string();
    std::string result(size_t(size), '\0');
    vsnprintf(result.data(), result.size() + 1, fmt, args);
    return result;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string result = vformat(fmt, args);
    va_end(args);
    return result;
}

}  // namespace Luau
