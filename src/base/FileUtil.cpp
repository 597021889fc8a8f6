/*
 * Carries out file and folder operations with POSIX calls and std::filesystem, reporting failure
 * through return values. Path helpers bring a caller's path into its system form, and copyNative,
 * isFolder, followLinks and writeAll then work on paths or descriptors already in that form.
 * Whole-tree work builds on the single-item calls: createDirectories repeats createDirectory,
 * while copyDirectory combines createDirectories, listDirectory and copyFile. replaceFile goes
 * through a temporary file and a rename, so the target name leads to either the old content or the
 * complete new content. FolderWalk keeps state between calls and needs a leave for each successful
 * enter.
 */
#include "base/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/platform/FileSystem.h"

namespace FileUtil {

// Folders are recognised by device and inode, so one folder reached under two names counts as the
// same. inside_ is the stack of folders being walked, entered_ the set of those entered so far.
// After true the caller owes one leave(); after false it owes none.
bool FolderWalk::enter(const std::string& path) {
    struct stat link {};
    struct stat folder {};
    // lstat describes the name itself and stat what it leads to; a dangling link fails the second
    // call and is refused.
    if (::lstat(path.c_str(), &link) != 0 || ::stat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return false;
    const Id id{uint64_t(folder.st_dev), uint64_t(folder.st_ino)};
    // A folder that is already open further up would make the walk endless, as with a link inside
    // a folder pointing back to that folder.
    if (std::find(inside_.begin(), inside_.end(), id) != inside_.end()) return false;
    const bool enteredBefore = !entered_.insert(id).second;
    // A link to a folder walked earlier is skipped, but a real folder is still entered when a link
    // led there first, so its content also appears under its own path.
    if (enteredBefore && S_ISLNK(link.st_mode)) return false;
    inside_.push_back(id);
    return true;
}

// Closes the innermost folder only. Its id stays in entered_, so later links to it are still
// refused.
void FolderWalk::leave() {
    if (!inside_.empty()) inside_.pop_back();
}

namespace {

std::string cleaned(std::string_view path) {
    std::string p(path);
    PathUtil::cleanPath(p);
    return p;
}

// Cleaned path as the system is asked about it.
std::string native(std::string_view path) { return Platform::nativePath(cleaned(path)); }

// A trailing slash makes lstat follow a link instead of describing it, so callers strip it first.
// The root "/" stays as it is.
std::string withoutTrailingSlash(std::string p) {
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool isFolder(const std::string& nativePath) {
    struct stat st;
    return stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat follows links, so a link to a regular file is copied as the file's content. Folders,
// devices and pipes are refused, and without overwrite an existing target makes the copy fail.
bool copyNative(const std::string& from, const std::string& to, bool overwrite) {
    struct stat st;
    if (stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::error_code ec;
    namespace fs = std::filesystem;
    if (!fs::copy_file(from, to, overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, ec) || ec)
        return false;
    // Keep the modification time, as the Windows copy does.
    timespec times[2] = {st.st_atim, st.st_mtim};
    // The result is ignored: a copy whose times cannot be set still counts as made.
    utimensat(AT_FDCWD, to.c_str(), times, 0);
    return true;
}

}  // namespace

// The parent must already exist. A folder that is already there counts as success, which lets
// createDirectories run over existing levels.
bool createDirectory(std::string_view path) {
    std::string p = withoutTrailingSlash(native(path));
    if (p.empty()) return false;
    mkdir(p.c_str(), 0777);
    // Success only when the folder is there now: an existing file or a refused access is no
    // success.
    return isFolder(p);
}

bool createDirectories(std::string_view path, bool lastIsFile) {
    std::vector<std::string> parts;
    StringUtil::split(cleaned(path), "/", parts, false, true);
    // The last part is the file's name, so for the parts "a", "b", "c.txt" only "a" and "a/b" are
    // created.
    if (lastIsFile) parts.pop_back();
    if (parts.empty()) return true;
    const std::string& first = parts[0];
    // An empty first part (absolute path), a drive such as "C:" or a leading double backslash is
    // only the start of the path and is not created itself.
    const bool rootPart = first.empty() || (first.size() >= 2 && first[1] == ':') ||
                          (first.size() >= 2 && first[0] == '\\' && first[1] == '\\');
    std::string running;
    size_t i = 0;
    if (rootPart) {
        running = first;
        i = 1;
    }
    // The parts "", "x", "y" start at index 1 with an empty running path and create "/x", then
    // "/x/y". The relative parts "x", "y" start at index 0, where no slash is put in front.
    for (; i < parts.size(); ++i) {
        if (i > 0) running += '/';
        running += parts[i];
        if (parts[i].empty()) continue;  // a trailing '/'
        if (!createDirectory(running)) return false;
    }
    return true;
}

// A missing path gives false. remove_all does not follow symbolic links, so links in the tree are
// removed while the folders they point to keep their content.
bool deleteDirectory(std::string_view path) {
    std::string p = withoutTrailingSlash(native(path));
    struct stat st;
    if (p.empty() || lstat(p.c_str(), &st) != 0) return false;
    std::error_code ec;
    std::filesystem::remove_all(p, ec);
    return !ec;
}

// Copies depth first and overwrites files of the same name. The first failure ends the copy, and
// what was copied until then stays in place.
bool copyDirectory(std::string_view source, std::string_view destination) {
    std::string from = cleaned(source);
    std::string to = cleaned(destination);
    if (!createDirectories(to, false)) return false;
    std::vector<DirEntry> entries;
    listDirectory(from, entries);
    for (const DirEntry& e : entries) {
        if (e.type == DirEntry::typeFolder) {
            if (e.name[0] == '.') continue;
            if (!copyDirectory(PathUtil::join(from, e.name) + '/', PathUtil::join(to, e.name) + '/')) return false;
        } else if (!copyFile(PathUtil::join(from, e.name), PathUtil::join(to, e.name), true)) {
            return false;
        }
    }
    return true;
}

bool copyFile(std::string_view source, std::string_view destination, bool overwrite) {
    return copyNative(native(source), native(destination), overwrite);
}

// Moves the entry itself, so a symbolic link is moved as a link. A different entry already at the
// destination makes the move fail.
bool moveFile(std::string_view source, std::string_view destination) {
    std::string from = withoutTrailingSlash(native(source));
    std::string asGiven = withoutTrailingSlash(cleaned(destination));
    std::string to = withoutTrailingSlash(Platform::nativePath(asGiven));
    struct stat a, b;
    if (lstat(from.c_str(), &a) != 0) return false;
    if (lstat(to.c_str(), &b) == 0) {
        // Only a change of letter case may land on an existing name: the same entry.
        if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
        // Keep the resolved folder, take the new name as given.
        size_t slash = to.rfind('/');
        size_t givenSlash = asGiven.rfind('/');
        // With the resolved path "/d/foo.txt" and the given path "/D/Foo.txt" the new name becomes
        // "/d/Foo.txt".
        to = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) +
             (givenSlash == std::string::npos ? asGiven : asGiven.substr(givenSlash + 1));
        return std::rename(from.c_str(), to.c_str()) == 0;
    }
    // RENAME_NOREPLACE has the system check and rename in one step, so an entry created since the
    // lstat above is not overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // File systems without RENAME_NOREPLACE.
        if (lstat(to.c_str(), &b) == 0) return false;
        return std::rename(from.c_str(), to.c_str()) == 0;
    }
    if (errno == EXDEV && S_ISREG(a.st_mode)) {
        // Files move across file systems as a copy; folders do not.
        if (!copyNative(from, to, false)) return false;
        // When the source cannot be removed the copy is taken back, so a failed move does not
        // leave two files.
        if (unlink(from.c_str()) != 0) {
            unlink(to.c_str());
            return false;
        }
        return true;
    }
    return false;
}

// lstat keeps links apart from their targets: a link to a folder is deleted as a link, a real
// folder is refused.
bool deleteFile(std::string_view path) {
    std::string p = native(path);
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlink(p.c_str()) == 0;
}

// Gives 2 for a folder, 1 for a regular file and 0 for a missing path or another kind such as a
// device. Links count as what they point to.
int32_t getPathType(std::string_view path) {
    std::string p = withoutTrailingSlash(cleaned(path));
    p = Platform::nativePath(p);
    struct stat st;
    if (p.empty() || stat(p.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 2;
    if (S_ISREG(st.st_mode)) return 1;
    return 0;
}

// Whole seconds since the Unix epoch, 0 when the path cannot be examined.
int64_t getModificationTime(std::string_view path) {
    std::string p = native(path);
    struct stat st;
    if (p.empty() || stat(p.c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec);
}

int64_t getModificationTimeNs(std::string_view path) {
    std::string p = native(path);
    struct stat st;
    if (p.empty() || stat(p.c_str(), &st) != 0) return 0;
    // The cast comes first so that the product is formed in 64 bits; 2 s and 5 ns give 2000000005.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
}

// Appends to entries. Only the newly found ones are sorted, so earlier content keeps its place in
// front. A folder that cannot be opened adds nothing.
void listDirectory(std::string_view path, std::vector<DirEntry>& entries) {
    std::string folder = native(path);
    if (folder.empty()) folder = ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    if (folder.back() != '/') folder += '/';
    std::vector<DirEntry> found;
    while (dirent* e = readdir(dir)) {
        // Leaves out "." and ".." and with them every other name that starts with a dot.
        if (e->d_name[0] == '\0' || e->d_name[0] == '.') continue;
        DirEntry entry;
        entry.name = e->d_name;
        // Relative to the open folder: no walk of the whole path for every entry.
        struct stat st;
        // The first call follows links; the second describes a dangling link itself, which is then
        // listed as a file. An entry that vanished meanwhile fails both and is skipped.
        if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0 &&
            fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entry.type = S_ISDIR(st.st_mode) ? DirEntry::typeFolder : DirEntry::typeFile;
        entry.size = entry.type == DirEntry::typeFolder ? 0 : uint64_t(st.st_size);
        entry.lastWriteTime = Platform::toWindowsFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        found.push_back(std::move(entry));
    }
    closedir(dir);
    // readdir returns names in no particular order, so sorting gives callers a stable one.
    std::sort(found.begin(), found.end(),
              [](const DirEntry& a, const DirEntry& b) { return Platform::nameLess(a.name, b.name); });
    entries.insert(entries.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

// The cheaper listing: it takes the type from the folder entry where it can, sets only name and
// type, and leaves the order as readdir gives it.
void listDirectoryTypes(std::string_view path, std::vector<DirEntry>& entries) {
    std::string folder = native(path);
    if (folder.empty()) folder = ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '\0' || e->d_name[0] == '.') continue;
        int32_t type = DirEntry::typeFile;
        // Some file systems report DT_UNKNOWN, so whatever is neither a plain folder nor a regular
        // file is examined with fstatat.
        if (e->d_type == DT_DIR) {
            type = DirEntry::typeFolder;
        } else if (e->d_type != DT_REG) {
            // As listDirectory: a link counts as what it points to, a broken one as itself.
            struct stat st;
            if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0 &&
                fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) type = DirEntry::typeFolder;
        }
        DirEntry& entry = entries.emplace_back();
        entry.name = e->d_name;
        entry.type = type;
    }
    closedir(dir);
}

// Gives -1 when the path cannot be examined and 0 for a folder, so 0 alone does not tell an empty
// file from a folder.
int64_t getFileSize(std::string_view path) {
    std::string p = Platform::nativePath(path);
    struct stat st;
    if (p.empty() || stat(p.c_str(), &st) != 0) return -1;
    return S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
}

namespace {

// The file a path finally names, its symbolic links followed one by one (a dangling link names
// the file it would create). Empty, with errno set, after too many links.
std::string followLinks(std::string path) {
    // The limit ends a ring of links such as a to b to a.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        // readlink cuts long targets without an error, so the buffer has one spare byte: a 5-byte
        // target gets 6, and a result of 6 shows that the link has grown. Some special links
        // report size 0 and get 256.
        std::string target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || size_t(n) >= target.size()) return path;  // changed under us: judged as is
        target.resize(size_t(n));
        // A relative target counts from the link's own folder: "/a/l" pointing to "b/f" becomes
        // "/a/b/f".
        if (target.empty() || target[0] != '/') {
            size_t slash = path.rfind('/');
            target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
        }
        path = std::move(target);
    }
    errno = ELOOP;
    return {};
}

// write may accept only part of the data, so the loop goes on from where it stopped and repeats an
// interrupted call. A size of 0 succeeds without writing.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A result of 0 sets no errno, yet replaceFile passes errno on to its caller, so one
            // is supplied here.
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

// Order matters: write the temporary file, set its mode, sync it, then rename it over the target.
// A failure before the rename leaves the old file as it was, with errno telling the reason.
bool replaceFile(std::string_view path, const void* data, size_t size) {
    if (!data && size) {
        errno = EINVAL;
        return false;
    }
    // rename would replace a link rather than the file behind it, so the links are resolved first.
    const std::string target = followLinks(native(path));
    if (target.empty()) return false;
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // A file the caller may not write is refused, as writing it in place would be: the
        // system judges the access (mode, owner, access lists, a read-only mount).
        int probe = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) return false;
        ::close(probe);
    } else if (errno != ENOENT) {
        // Only ENOENT means a new file; after another error it is unknown what stands at the
        // target.
        return false;
    }

    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // The same folder keeps the rename within one file system. The process id and counter keep
    // concurrent saves apart: "/d/a.txt" in process 12 first gives "/d/.a.txt.12-0.tmp", and the
    // leading dot hides it from listDirectory.
    const std::string temporary = folder + "." + target.substr(folder.size()) + "." + std::to_string(getpid()) + "-" +
                                  std::to_string(counter++) + ".tmp";
    // O_EXCL refuses a name that already exists. When replacing, 0600 keeps the content private
    // until the old mode is applied; a new file gets 0666 less the umask.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0) return false;
    bool ok = true;
    if (exists) {
        // Another account's file (root saving a user's file) stays theirs where the system
        // allows it; the mode is set after, as a change of owner clears set-id bits.
        if (st.st_uid != geteuid() || st.st_gid != getegid()) (void)fchown(fd, st.st_uid, st.st_gid);
        ok = fchmod(fd, st.st_mode & 07777) == 0;
    }
    ok = ok && writeAll(fd, static_cast<const char*>(data), size);
    ok = ok && fsync(fd) == 0;  // the data is on disk before the name points at it
    // errno is saved at once because the close and unlink below may change it.
    int error = ok ? 0 : errno;
    // close can report a late write error, which must stop the rename; an earlier error takes
    // precedence.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // Syncing the folder puts the rename itself on disk. The new file is already in place, so a
    // failure here does not change the result.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace FileUtil
