/*
 * Turns cleaned paths into names the system can find, compares names for sorting, and converts
 * Unix times to Windows ticks. nativePath tries the exact path first and only then walks it from
 * left to right, reading a folder for each component that is missing under its exact name.
 * nameLess decides which of several matching entries wins, so the choice agrees with the order of
 * listings. No state is kept between calls.
 */
#include "base/platform/FileSystem.h"

#include "base/StringUtil.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace Platform {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; empty when none.
std::string findEntryNoCase(const std::string& folder, std::string_view name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::string();
    std::string best;
    while (dirent* e = readdir(dir)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == ".." || !StringUtil::equalsNoCase(entry, name)) continue;
        // readdir returns entries in no fixed order; keeping the smallest makes the result
        // repeatable when "A.txt" and "a.txt" both match.
        if (best.empty() || nameLess(entry, best)) best = entry;
    }
    closedir(dir);
    return best;
}

}  // namespace

bool nameLess(std::string_view a, std::string_view b) {
    const int order = StringUtil::compareNoCase(a, b);
    // The byte comparison separates names that differ only in case: "A" sorts before "a".
    return order != 0 ? order < 0 : a < b;
}

std::string nativePath(std::string_view path, bool* caseChanged) {
    if (caseChanged) *caseChanged = false;
    std::string out(path);
    if (out.size() >= 2 && out[0] == '\\' && out[1] == '\\') {
        out[0] = '/';
        out[1] = '/';
    }
    if (out.empty() || exists(out)) return out;

    // Walk the components; resolve each one that is missing under its exact name.
    std::string resolved;
    size_t pos = 0;
    // Leading slashes are copied as a group, so "//server" keeps both. A relative path leaves
    // resolved empty, which findEntryNoCase reads as ".".
    if (out[0] == '/') {
        while (pos < out.size() && out[pos] == '/') ++pos;
        resolved.assign(out, 0, pos);
    }
    bool changed = false;
    bool searching = true;
    while (pos < out.size()) {
        size_t slash = out.find('/', pos);
        size_t end = slash == std::string::npos ? out.size() : slash;
        std::string component = out.substr(pos, end - pos);
        std::string candidate = resolved + component;
        if (searching && !component.empty() && component != "." && component != ".." && !exists(candidate)) {
            std::string match = findEntryNoCase(resolved, component);
            if (match.empty()) {
                searching = false;  // nothing below a missing folder can exist
            } else {
                changed = changed || match != component;
                component = match;
            }
        }
        resolved += component;
        if (slash != std::string::npos) resolved += '/';
        pos = slash == std::string::npos ? out.size() : slash + 1;
    }
    if (caseChanged) *caseChanged = changed;
    return resolved;
}

uint64_t toWindowsFileTime(int64_t seconds, int64_t nanoseconds) {
    const int64_t epochDifference = 11644473600;  // seconds from 1601-01-01 to 1970-01-01
    int64_t s = seconds + epochDifference;
    // Times before 1601 become 0, since the unsigned result cannot hold them. Otherwise (0, 150)
    // gives 116444736000000000 + 1.
    if (s < 0) return 0;
    return uint64_t(s) * 10000000u + uint64_t(nanoseconds / 100);
}

}  // namespace Platform
