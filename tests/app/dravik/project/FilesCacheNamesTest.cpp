// Names for new entries and copies in the file tree, against the cache's children and a real
// folder whose entries were made behind the cache's back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dravik/project/FilesCache.h"
#include "support/TempDir.h"

namespace {
// A folder node at path holding the given children ("x/" is a folder).
std::unique_ptr<FilesCacheNode> folderWith(const std::string& path, const std::vector<std::string>& names) {
    const size_t slash = path.rfind('/');
    auto folder = std::make_unique<FilesCacheNode>(path.substr(slash + 1), path.substr(0, slash), true);
    for (const std::string& name : names) {
        const bool isFolder = !name.empty() && name.back() == '/';
        folder->insertChild(
            std::make_unique<FilesCacheNode>(isFolder ? name.substr(0, name.size() - 1) : name, path, isFolder));
    }
    return folder;
}
}  // namespace

TEST(FilesCacheNames, NewNamesCountFromZeroOverFilesAndFolders) {
    const struct {
        std::vector<std::string> children;
        std::string extension;
        std::string expected;
    } cases[] = {
        {{}, ".lua", "newFile.lua"},
        {{"newFile.lua"}, ".lua", "newFile(0).lua"},
        {{"newFile.lua", "newFile(0).lua", "newFile(1).lua/"}, ".lua", "newFile(2).lua"},
        {{"newFile(0).lua"}, ".lua", "newFile.lua"},              // a gap at the front is used
        {{"NEWFILE.lua", "newfile.lua"}, ".lua", "newFile.lua"},  // letter case counts
        {{"newFile.lua"}, ".xml", "newFile.xml"},
        {{"newFile", "newFile(0)/"}, "", "newFile(1)"},  // a folder has no extension
        {{"newFile.scena", "newFile(0).scena", "newFile(1).scena", "newFile(2).scena", "newFile(3).scena",
          "newFile(4).scena", "newFile(5).scena", "newFile(6).scena", "newFile(7).scena", "newFile(8).scena",
          "newFile(9).scena"},
         ".scena",
         "newFile(10).scena"},
    };
    for (const auto& c : cases) {
        auto folder = folderWith("/nonexistent-dravik-folder/src", c.children);
        EXPECT_EQ(FilesCache::makeUniqueNewName("newFile", c.extension, *folder), c.expected) << c.expected;
    }
    // A stem far longer than any fixed buffer would hold stays whole.
    const std::string longStem(300, 's');
    auto crowded = folderWith("/nonexistent-dravik-folder/src", {longStem + ".lua"});
    EXPECT_EQ(FilesCache::makeUniqueNewName(longStem, ".lua", *crowded), longStem + "(0).lua");
}

TEST(FilesCacheNames, CopyNamesCountFromOneAndKeepTheExtension) {
    const struct {
        std::vector<std::string> children;
        std::string name;
        std::string expected;
    } cases[] = {
        {{}, "a.lua", "a.lua"},
        {{"a.lua"}, "a.lua", "a 1.lua"},
        {{"a.lua", "a 1.lua"}, "a.lua", "a 2.lua"},
        {{"a 1.lua", "a.lua"}, "a.lua", "a 2.lua"},  // compared again from the first child
        {{"data/"}, "data", "data 1"},
        {{"data/", "data 1/", "data 2"}, "data", "data 3"},
        {{"x.tar.gz"}, "x.tar.gz", "x.tar 1.gz"},
        {{"A.LUA"}, "a.lua", "a.lua"},
        {{".hidden"}, ".hidden", " 1.hidden"},
    };
    for (const auto& c : cases) {
        auto folder = folderWith("/nonexistent-dravik-folder/src", c.children);
        EXPECT_EQ(FilesCache::makeUniqueCopyName(*folder, c.name), c.expected) << c.name;
    }
}

TEST(FilesCacheNames, EntriesMadeOnDiskSinceTheScanAreTaken) {
    TempDir dir;
    dir.write("src/newFile.lua", "kept");  // made by someone else after the scan
    dir.mkdir("src/newFile(0).lua");
    ASSERT_EQ(symlink("nowhere", (dir / "src/a 1.lua").c_str()), 0);  // a dangling link is an entry too
    dir.write("src/a.lua", "");
    auto folder = folderWith(dir / "src", {"a.lua"});
    EXPECT_EQ(FilesCache::makeUniqueNewName("newFile", ".lua", *folder), "newFile(1).lua");
    EXPECT_EQ(FilesCache::makeUniqueCopyName(*folder, "a.lua"), "a 2.lua");
    // Another letter case is another entry here, as on this file system.
    EXPECT_EQ(FilesCache::makeUniqueNewName("NEWFILE", ".lua", *folder), "NEWFILE.lua");
}

TEST(FilesCacheNames, RenameRewritesTheSubtreeAndArchivesAreMarked) {
    auto top = folderWith("/p/src", {"sub/", "x.lua"});
    FilesCacheNode* sub = top->children[0].get();
    FilesCacheNode* inner = sub->insertChild(std::make_unique<FilesCacheNode>("inner", "/p/src/sub", true));
    FilesCacheNode* deep = inner->insertChild(std::make_unique<FilesCacheNode>("d.lua", "/p/src/sub/inner", false));
    FilesCache::renameNode(*sub, "Renamed", "/p/src/sub", "/p/src/Renamed");
    EXPECT_EQ(sub->name, "Renamed");
    EXPECT_EQ(sub->lowerName, "renamed");
    EXPECT_EQ(sub->parentPath, "/p/src");
    EXPECT_EQ(inner->fullPath(), "/p/src/Renamed/inner");
    EXPECT_EQ(deep->fullPath(), "/p/src/Renamed/inner/d.lua");
    EXPECT_EQ(top->children[1]->fullPath(), "/p/src/x.lua");  // a sibling is untouched

    FilesCacheNode* archive = top->insertChild(std::make_unique<FilesCacheNode>("pack.zip", "/p/src", true));
    archive->isArchive = true;
    FilesCacheNode* entryFolder = archive->insertChild(std::make_unique<FilesCacheNode>("z", "/p/src/pack", true));
    entryFolder->archivePath = "/p/src/pack.zip";
    FilesCacheNode* entry = entryFolder->insertChild(std::make_unique<FilesCacheNode>("e.lua", "/p/src/pack/z", false));
    entry->archivePath = "/p/src/pack.zip";
    EXPECT_TRUE(FilesCache::isInArchive(*archive));
    EXPECT_TRUE(FilesCache::isInArchive(*entryFolder));
    EXPECT_TRUE(FilesCache::isInArchive(*entry));
    EXPECT_FALSE(FilesCache::isInArchive(*deep));
    EXPECT_FALSE(FilesCache::isInArchive(*top));
}
