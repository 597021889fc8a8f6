#pragma once
// Shared by the crash hand-off tests: text helpers; temporary folders and environment from tests/support.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "support/TempDir.h"

namespace crashtest {

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string toUtf8(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) out += static_cast<char>(unit);  // the tests use ASCII texts only
    return out;
}

}  // namespace crashtest
