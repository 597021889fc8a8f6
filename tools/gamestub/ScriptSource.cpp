/*
 * Reads, checks and lists Lua scripts below one root folder. Both reading and the existence test
 * first put the name through the confinement check, and only then append it to the root, which the
 * constructor has ended with a slash. Listing goes the other way and turns found files back into
 * root-relative names in the form that reading takes.
 */
#include "gamestub/ScriptSource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

bool isConfinedScriptName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.find(':') != std::string::npos || name.find('\\') != std::string::npos) return false;
    if (name.find('\0') != std::string::npos) return false;
    // Compares whole segments, so "a/../b.lua" is refused while "a..b.lua" passes. After a
    // trailing '/' start equals the size, and that empty last segment is still checked before the
    // loop ends.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

DiskScriptSource::DiskScriptSource(std::string root) : root_(std::move(root)) {
    // An empty root stays empty, since adding '/' would turn it into the file system's root.
    if (!root_.empty() && root_.back() != '/') root_ += '/';
}

bool DiskScriptSource::read(const std::string& name, std::string& content, std::string& error) {
    if (!isConfinedScriptName(name)) {
        error = "script name leaves the script folder: " + name;
        return false;
    }
    std::ifstream in(root_ + name, std::ios::binary);
    if (!in) {
        error = "cannot open " + root_ + name;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

bool DiskScriptSource::exists(const std::string& name) {
    std::error_code ec;
    return isConfinedScriptName(name) && std::filesystem::is_regular_file(root_ + name, ec);
}

std::vector<std::string> DiskScriptSource::list() {
    std::vector<std::string> names;
    std::error_code ec;
    // The error code overloads report failure without throwing: a missing root yields an empty
    // list.
    std::filesystem::recursive_directory_iterator it(root_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".lua") continue;
        names.push_back(std::filesystem::relative(it->path(), root_, ec).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
