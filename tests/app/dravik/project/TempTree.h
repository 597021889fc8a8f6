#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/dravik/project/AppUtil.h"

// A private folder tree under the system's temporary folder, removed again at the end.
class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dravik-project-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            root = pattern + "/";
    }
    ~TempTree() {
        if (!root.empty())
            std::filesystem::remove_all(root);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // Absolute path of a relative one; folders keep their trailing '/'.
    std::string path(const std::string& relative) const { return root + relative; }

    std::string makeDir(const std::string& relative) const {
        std::filesystem::create_directories(path(relative));
        return path(relative);
    }

    std::string write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path file = path(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file.string();
    }

    std::string read(const std::string& absolute) const {
        std::ifstream in(absolute, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string root;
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
