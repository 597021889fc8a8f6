#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/dravik/project/AppUtil.h"
#include "support/TempDir.h"

// tests/support's temporary folder, with the project tests' way of naming paths in it.
class TempTree {
public:
    TempTree() : root(dir_.path()) {}

    // Absolute path of a relative one; folders keep their trailing '/'.
    std::string path(const std::string& relative) const { return root + relative; }

    std::string makeDir(const std::string& relative) const {
        dir_.mkdir(relative);
        return path(relative);
    }

    std::string write(const std::string& relative, const std::string& content) const {
        dir_.write(relative, content);
        return path(relative);
    }

    std::string read(const std::string& absolute) const {
        std::ifstream in(absolute, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    TempDir dir_;

public:
    const std::string root;  // ends with '/'
};

// Pins the special folders to a tree for the lifetime of the object.
class PinnedFolders {
public:
    explicit PinnedFolders(const TempTree& tree) {
        folders.gameUserProfile = tree.makeDir("home/Documents/My Games/");
        folders.hiddenUserProfile = tree.makeDir("home/.local/share/");
        folders.programDir = tree.makeDir("program/");
        AppUtil::pinFolders(folders);
    }
    ~PinnedFolders() { AppUtil::pinFolders(std::nullopt); }
    void pin() const { AppUtil::pinFolders(folders); }

    AppUtil::Folders folders;
};
