/*
 * Edits paths as text: separators, parent steps, file name parts, and conversion between relative
 * and absolute. Most functions expect '/' as separator, so text from outside goes through
 * normalizeSeparators first; a network path keeps its two leading backslashes as its mark. Three
 * functions resolve ".." with different strictness: cleanPath leaves what it cannot resolve,
 * collapseParentDirs reports it, and normalizePath rebuilds the path from its parts. The folder
 * look-ups ask the platform layer for a location and return it with a closing '/'.
 */
#include "base/PathUtil.h"

#include <vector>

#include "base/FileUtil.h"
#include "base/StringUtil.h"
#include "base/platform/Folders.h"
#include "base/platform/SystemSettings.h"

namespace PathUtil {

namespace {

bool isDriveOrNetwork(std::string_view p) {
    // Only the second character is tested for a drive, so "C:a" counts as well as "C:/a".
    return (p.size() >= 2 && p[1] == ':') || (p.size() >= 2 && p[0] == '\\' && p[1] == '\\');
}

// Number of leading "../" groups.
size_t countParentGroups(std::string_view p) {
    // "../../a" gives 2. A match consumes three characters, so the offset cannot pass the end of
    // p.
    size_t n = 0;
    while (p.substr(n * 3, 3) == "../") ++n;
    return n;
}

}  // namespace

bool isAbsolute(std::string_view path) { return (!path.empty() && path[0] == '/') || isDriveOrNetwork(path); }

std::string getNormalizedSeparators(std::string_view path) {
    std::string out(path);
    normalizeSeparators(out);
    return out;
}

void normalizeSeparators(std::string& path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    // The loop above also turned a network prefix into "//"; this restores it, so "\\server\share"
    // becomes "\\server/share".
    if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
        path[0] = '\\';
        path[1] = '\\';
    }
    // "C:a" becomes "C:/a"; a bare "C:" is left as it is.
    if (path.size() >= 3 && path[1] == ':' && path[2] != '/') path.insert(2, 1, '/');
}

void getCleanPath(std::string_view path, std::string& out) {
    out.assign(path);
    cleanPath(out);
}

void cleanPath(std::string& path) {
    normalizeSeparators(path);
    size_t start = 0;
    for (;;) {
        size_t d = path.find("/../", start);
        if (d == std::string::npos) break;
        // Finds the '/' before the part that ".." cancels. With d at 0 nothing precedes it, and d
        // - 1 would wrap around.
        size_t q = d == 0 ? std::string::npos : path.rfind('/', d - 1);
        // Keeps the group when no '/' precedes the part, as in "a/../b", or when the part begins
        // with '.', which covers an earlier ".." that stayed. The search resumes at the group's
        // last '/', since that may open the next group.
        if (q == std::string::npos || path[q + 1] == '.') {
            start = d + 3;
            continue;
        }
        // In "a/b/../c", d is 3 and q is 1, so 5 characters go from index 2 and "a/c" is left.
        // Searching again from q catches a further "/../" that now starts there.
        path.erase(q + 1, d + 3 - q);
        start = q;
    }
}

// Unlike cleanPath, this also removes a first part with no '/' before it: "a/../b" becomes "b". It
// returns false at a "../" with nothing to cancel, and the path keeps the changes made so far:
// "a/../../b" ends as "../b".
bool collapseParentDirs(std::string& path) {
    for (;;) {
        size_t f = path.find("../");
        if (f == std::string::npos) return true;
        if (f <= 1 || path[f - 1] != '/') return false;
        size_t q = path.rfind('/', f - 2);
        if (q != std::string::npos)
            path.erase(q + 1, f + 3 - (q + 1));
        else
            path.erase(0, f + 3);
    }
}

void normalizePath(std::string_view path, std::string& out) {
    // The output is cleared before path is read, so path must not be a view into out.
    out.clear();
    if (path.empty()) return;
    std::string full;
    size_t i = 0;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        full = "\\\\";
        i = 2;
    }
    bool lastWasSeparator = false;
    for (; i < path.size(); ++i) {
        char c = path[i];
        if (c == '/' || c == '\\') {
            // Runs of separators shrink to one, which is why the network prefix was set aside
            // above.
            if (!lastWasSeparator) full += '/';
            lastWasSeparator = true;
        } else {
            full += c;
            lastWasSeparator = false;
        }
    }
    const bool rooted = full[0] == '/';
    const bool driveOrNetwork = isDriveOrNetwork(full);
    std::vector<std::string> parts;
    std::vector<std::string> kept;
    StringUtil::split(full, "/", parts, false, false);
    for (const std::string& part : parts) {
        if (part.empty() || part == ".") continue;
        if (part != "..") {
            kept.push_back(part);
        } else if (kept.empty()) {
            // A relative path keeps a leading "..", so "a/../../b" gives "../b"; below a root
            // there is nothing to climb to, so "/../b" gives "/b".
            if (!rooted && !driveOrNetwork) kept.push_back(part);
        } else if (kept.back() == "..") {
            kept.push_back(part);
        } else if (driveOrNetwork && kept.size() == 1) {
            // The drive or server stays; the ".." goes alone.
        } else {
            kept.pop_back();
        }
    }
    // A relative path that cancels out, such as "a/..", becomes "." rather than an empty string.
    if (kept.empty() && !rooted) {
        out = ".";
        return;
    }
    if (rooted) out = "/";
    for (size_t k = 0; k < kept.size(); ++k) {
        if (k) out += '/';
        out += kept[k];
    }
}

bool getExecutableDir(std::string& out) {
    std::string exe;
    if (!Platform::getExecutablePath(exe)) return false;
    for (char& c : exe)
        if (c == '\\') c = '/';
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return false;
    std::string kept = exe.substr(0, slash + 1);
    if (kept.size() > 5) {
        std::string_view last = std::string_view(kept).substr(kept.size() - 5);
        // An executable in a folder named x64 or x86 reports the folder above it: dropping 4
        // characters turns "/app/x64/" into "/app/" with its slash.
        if (last[0] == '/' && (last[1] == 'x' || last[1] == 'X') &&
            (last.substr(2, 3) == "64/" || last.substr(2, 3) == "86/"))
            kept.resize(kept.size() - 4);
    }
    normalizePath(kept, out);
    // normalizePath drops a closing slash except for the bare root, so it is put back here.
    if (out.empty() || out.back() != '/') out += '/';
    return true;
}

bool getUserDataDir(std::string& out, bool useLocalAppData, bool create) {
    std::string folder;
    if (!(useLocalAppData ? Platform::getLocalAppDataDir(folder) : Platform::getDocumentsDir(folder))) return false;
    // The system creates the known folder when it is missing.
    if (FileUtil::getPathType(folder) != 2 && !FileUtil::createDirectories(folder, false)) return false;
    normalizeSeparators(folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    out = folder;
    if (useLocalAppData) return true;

    // An existing folder is matched without regard to letter case and its own spelling is used, so
    // no second folder differing only in case is made.
    std::vector<DirEntry> entries;
    FileUtil::listDirectory(out, entries);
    for (const DirEntry& e : entries) {
        if (StringUtil::equalsNoCase(e.name, "My Games")) {
            out += e.name;
            out += '/';
            return true;
        }
    }
    out += "My Games/";
    // Without create, the result is true even though the folder was not found.
    return create ? FileUtil::createDirectory(out) : true;
}

bool findGameInstallDir(std::string& out) {
    std::string found;
    if (!Platform::findGameInstallLocation(found) || found.empty()) return false;
    normalizeSeparators(found);
    if (found.back() != '/') found += '/';
    out = found;
    return true;
}

void getParentPath(std::string_view path, std::string& out, bool withTrailingSlash) {
    size_t p = path.rfind('/');
    // Without a '/', out stays untouched; getAbsolutePath relies on this to notice a bare file
    // name.
    if (p == std::string_view::npos) return;
    if (p == 0) {
        // Only the root is left.
        out = "/";
        return;
    }
    out.assign(path.substr(0, withTrailingSlash ? p + 1 : p));
}

void getFileName(std::string_view path, std::string& out, bool keepExtension) {
    size_t p = path.rfind('/');
    out.assign(p == std::string_view::npos ? path : path.substr(p + 1));
    if (!keepExtension) {
        // Only the last dot counts: "a/b.tar.gz" gives "b.tar", and ".cfg" gives an empty name.
        size_t dot = out.rfind('.');
        if (dot != std::string::npos) out.resize(dot);
    }
}

void getDirectory(std::string_view path, std::string& out) {
    size_t p = path.rfind('/');
    out.assign(p == std::string_view::npos ? std::string_view() : path.substr(0, p + 1));
}

void getExtension(std::string_view path, std::string& out) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last '/' belongs to a folder, so "a.b/c" has no extension. Otherwise the
    // result includes the dot.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        out.clear();
    else
        out.assign(path.substr(dot));
}

void removeExtension(std::string_view path, std::string& out) {
    size_t dot = path.rfind('.');
    out.assign(dot == std::string_view::npos ? path : path.substr(0, dot));
}

void makeAbsolute(std::string_view baseDir, std::string_view relativePath, std::string& out) {
    if (isAbsolute(relativePath) || baseDir.empty()) {
        out.assign(relativePath);
        return;
    }
    if (relativePath == ".") {
        out.assign(baseDir);
        return;
    }
    // Only leading "../" groups are resolved against baseDir; later ones are copied unchanged.
    const size_t n = countParentGroups(relativePath);
    const std::string_view rest = relativePath.substr(n * 3);
    size_t end = baseDir.size() - (baseDir.back() == '/' ? 1 : 0);
    size_t steps = 0;
    bool failed = false;
    for (; steps < n; ++steps) {
        // Each step cuts one folder: for "/a/b/" and "../c", end goes from 4 to 2, and the result
        // is "/a" + "/" + "c".
        size_t q = end == 0 ? std::string_view::npos : baseDir.rfind('/', end - 1);
        if (q != std::string_view::npos && q > 0) {
            end = q;
        } else if (q == 0 && baseDir[0] == '/') {
            end = 0;  // climbed to the root of a rooted path
        } else {
            failed = true;
            break;
        }
    }
    if (!failed) {
        out.assign(baseDir.substr(0, end));
        out += '/';
        out.append(rest);
        return;
    }
    // There are more groups than folders. An absolute base is joined with the whole relative path,
    // its groups unresolved.
    if (isAbsolute(baseDir)) {
        out.assign(baseDir.substr(0, baseDir.size() - (baseDir.back() == '/' ? 1 : 0)));
        out += '/';
        out.append(relativePath);
    } else {
        // A relative base is used up, together with one group for each of its folders: "a/b" with
        // "../../../c" fails at steps 1, drops 6 characters and leaves "../c".
        out.assign(relativePath.substr(std::min(relativePath.size(), (steps + 1) * 3)));
    }
}

// comparePath decides the match, but the result is cut from path at the same offsets, so both must
// correspond byte for byte, for instance differing only in letter case. baseDir should end with
// '/', because the slashes after the shared part give the number of folders to climb.
bool makeRelative(std::string_view baseDir, std::string_view comparePath, std::string_view path, std::string& out) {
    if (comparePath.substr(0, baseDir.size()) == baseDir) {
        out.assign(path.substr(std::min(path.size(), baseDir.size())));
        return true;
    }
    size_t i = 0;
    while (i < baseDir.size() && i < comparePath.size() && baseDir[i] == comparePath[i]) ++i;
    if (i == 0) return false;
    // Goes back to the last shared '/', so names that merely begin alike do not count as shared.
    // For "/a/b/" and "/a/c/d", p is 2, one slash follows in baseDir, and the result is "../c/d".
    size_t p = comparePath.rfind('/', i - 1);
    // Position 0 is a separator only between two rooted paths, where it is the shared root.
    if (p == std::string_view::npos || (p == 0 && comparePath[0] != '/')) return false;
    size_t m = 0;
    for (size_t k = p + 1; k < baseDir.size(); ++k)
        if (baseDir[k] == '/') ++m;
    out.clear();
    for (size_t k = 0; k < m; ++k) out += "../";
    out.append(path.substr(std::min(path.size(), p + 1)));
    return true;
}

// Yields the absolute folder that holds path, without the file name: with "/w" as current
// directory, "a/b.txt" gives "/w/a/" and "b.txt" gives "/w/".
bool getAbsolutePath(std::string_view path, std::string& out) {
    std::string copy = getNormalizedSeparators(path);
    std::string folder;
    getParentPath(copy, folder, true);
    if (folder.empty()) folder = ".";
    if (isAbsolute(folder)) {
        out = folder;
        return true;
    }
    std::string cwd;
    if (!Platform::getCurrentDirectory(cwd)) return false;
    cwd += '/';
    normalizeSeparators(cwd);
    for (size_t d; (d = cwd.find("/../")) != std::string::npos;) {
        size_t q = d == 0 ? std::string::npos : cwd.rfind('/', d - 1);
        if (q == std::string::npos) break;
        // Removes the part and its ".." but keeps the '/' after them, so "/a/b/../c/" becomes
        // "/a/c/".
        cwd.erase(q, d + 3 - q);
    }
    makeAbsolute(cwd, folder, out);
    return true;
}

std::string join(std::string_view first, std::string_view second) {
    std::string out(first);
    // With nothing in front, second keeps its leading separator and so stays absolute.
    if (first.empty()) {
        out.assign(second);
        return out;
    }
    if (!second.empty() && first.back() != '/' && first.back() != '\\') out += '/';
    // Drops one leading separator, so "a/" and "/b" join as "a/b".
    if (!second.empty() && (second[0] == '/' || second[0] == '\\')) second.remove_prefix(1);
    out.append(second);
    return out;
}

}  // namespace PathUtil
