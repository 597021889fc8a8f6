// libs: base
// Path texts from project files and the game through the pure path functions: every loop ends,
// no read goes past the text, and the normal forms are normal: applied again they change nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/PathUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t cut = all.find('\n');
    std::string a = all.substr(0, cut);
    std::string b = cut == std::string::npos ? std::string() : all.substr(cut + 1);

    std::string out;
    // (The clean form is not one: a "//" it leaves at the start after removing a "folder/../"
    // becomes two backslashes on a second pass, as specified.)
    PathUtil::getCleanPath(a, out);
    std::string again;
    std::string collapsed = a;
    if (PathUtil::collapseParentDirs(collapsed)) {
        std::string twice = collapsed;
        if (!PathUtil::collapseParentDirs(twice) || twice != collapsed) std::abort();
    }
    PathUtil::normalizePath(a, out);
    PathUtil::normalizePath(out, again);
    if (again != out) std::abort();
    PathUtil::getParentPath(a, out, true);
    PathUtil::getFileName(a, out, false);
    PathUtil::getExtension(a, out);
    PathUtil::removeExtension(a, out);
    PathUtil::makeAbsolute(a, b, out);
    PathUtil::makeRelative(a, b, b, out);
    PathUtil::join(a, b);
    return 0;
}
