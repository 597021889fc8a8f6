#pragma once

#include <cstdarg>
#include <string>

namespace Luau {

// printf-style formatting into a string sized to fit (type texts can be long).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);

}  // namespace Luau
