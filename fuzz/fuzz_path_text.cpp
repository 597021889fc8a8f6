// libs: base
// Path texts from project files and the game through the pure path functions: every loop ends
// and no read goes past the text.
#include <cstdint>
#include <string>

#include "base/PathUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t cut = all.find('\n');
    std::string a = all.substr(0, cut);
    std::string b = cut == std::string::npos ? std::string() : all.substr(cut + 1);

    std::string out;
    PathUtil::getCleanPath(a, out);
    std::string collapsed = a;
    PathUtil::collapseParentDirs(collapsed);
    PathUtil::normalizePath(a, out);
    PathUtil::getParentPath(a, out, true);
    PathUtil::getFileName(a, out, false);
    PathUtil::getExtension(a, out);
    PathUtil::removeExtension(a, out);
    PathUtil::makeAbsolute(a, b, out);
    PathUtil::makeRelative(a, b, b, out);
    PathUtil::join(a, b);
    return 0;
}
