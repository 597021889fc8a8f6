#include "app/dravik/editor/EditorFileUtil.h"

#include "base/FileUtil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace EditorFileUtil {

bool replaceContents(const std::string& path, const void* data, size_t size, std::string* error) {
    // A file nobody may write is the read-only attribute of other systems: refused even for an
    // account the system would let write it (root).
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
        if (error) *error = path + " is read-only";
        return false;
    }
    if (!FileUtil::replaceFile(path, data, size)) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace EditorFileUtil
