#pragma once
// The Lua corpus of the front-end tests and benchmark: every .lua file that Debian's Lua
// libraries (lua-penlight, luarocks, lua-check) install in the system's Lua folders.

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

inline const std::vector<std::string>& luaCorpusRoots() {
    static const std::vector<std::string> roots = {"/usr/share/lua/5.1", "/usr/share/lua/5.2", "/usr/share/lua/5.3",
                                                   "/usr/share/lua/5.4"};
    return roots;
}

// Canonical paths of the .lua files under the roots, sorted, each file once even when reached
// through links.
inline std::vector<std::filesystem::path> luaCorpusFiles(const std::vector<std::string>& roots = luaCorpusRoots()) {
    namespace fs = std::filesystem;
    std::set<fs::path> files;
    for (const std::string& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec), end;
             it != end; it.increment(ec)) {
            if (ec) break;
            if (it->path().extension() == ".lua" && fs::is_regular_file(it->path(), ec))
                files.insert(fs::canonical(it->path(), ec));
        }
    }
    return std::vector<fs::path>(files.begin(), files.end());
}

}  // namespace testsupport
