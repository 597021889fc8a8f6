#pragma once
// A folder that takes long to walk and little room on disk, for tests of listings that must not
// stall a window or must stop on request; and find(1)'s list of files by name, to check listings
// against.

#include "support/RunProgram.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

// Level i holds two links to level i + 1 and `files` links to one file of no searched kind, so a
// walk that follows links lists 2^(levels + 1) - 1 folders of `files` entries each from a few
// hundred entries on disk. Only the top level holds a Lua file, "top.lua". Returns the top level
// (ending in '/'), below folder (ending in '/').
inline std::string writeLinkedLevels(const std::string& folder, int levels, int files) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    std::ofstream(folder + "blob.dat") << "x";
    for (int i = 0; i <= levels; ++i) {
        const std::string level = folder + "d" + std::to_string(i) + "/";
        fs::create_directories(level);
        if (i < levels)
            for (const char* name : {"a", "b"}) fs::create_directory_symlink("../d" + std::to_string(i + 1), level + name);
        for (int k = 0; k < files; ++k) fs::create_symlink("../blob.dat", level + "f" + std::to_string(k) + ".dat");
    }
    std::ofstream(folder + "d0/top.lua") << "function top() end\n";
    return folder + "d0/";
}

// The regular files named by the pattern below the folders, as find(1) lists them (links not
// followed); empty when find fails.
inline std::set<std::string> findFiles(const std::vector<std::string>& folders, const std::string& namePattern) {
    std::vector<std::string> arguments{"find"};
    arguments.insert(arguments.end(), folders.begin(), folders.end());
    for (const std::string& a : {std::string("-type"), std::string("f"), std::string("-name"), namePattern})
        arguments.push_back(a);
    std::string output;
    if (testsupport::runProgram(arguments, output, false) != 0) return {};
    std::set<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) found.insert(line);
    return found;
}

}  // namespace TestSupport
