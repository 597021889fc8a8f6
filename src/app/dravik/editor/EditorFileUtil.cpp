#include "app/dravik/editor/EditorFileUtil.h"

#include "base/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace EditorFileUtil {

namespace {
void setError(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
}
}  // namespace

bool replaceContents(const std::string& path, const void* data, size_t size, std::string* error) {
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (!realpath(path.c_str(), resolved)) {
            setError(error, "cannot follow the link " + path);
            return false;
        }
        target = resolved;
    }
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = EISDIR;
            setError(error, target + " is not a regular file");
            return false;
        }
        if ((st.st_mode & 0222) == 0) {
            errno = EACCES;
            setError(error, target + " is read-only");
            return false;
        }
    }

    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "." + name + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        setError(error, "cannot create a file in " + (folder.empty() ? std::string(".") : folder));
        return false;
    }
    if (stat(target.c_str(), &st) != 0) {
        // A new file gets the usual permissions, not mkstemp's private ones.
        mode_t mask = umask(022);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    auto fail = [&](const std::string& what) {
        setError(error, what);
        int saved = errno;
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        errno = saved;
        return false;
    };
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write " + target);
        }
        if (n == 0) {
            errno = EIO;
            return fail("cannot write " + target);
        }
        done += size_t(n);
    }
    if (fsync(fd) != 0) return fail("cannot flush " + target);
    int closed = close(fd);
    fd = -1;
    if (closed != 0) return fail("cannot close " + target);
    if (!FileUtil::replaceFile(temp, target)) return fail("cannot replace " + target);
    return true;
}

}  // namespace EditorFileUtil
