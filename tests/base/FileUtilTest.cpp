#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/FileUtil.h"
#include "TempDir.h"

namespace {

void setModificationTime(const std::string& path, time_t seconds, long nanoseconds) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> out;
    for (const DirEntry& e : entries) out.push_back(e.name);
    return out;
}

}  // namespace

TEST(FileUtil, CreateDirectorySucceedsOnlyWhenTheFolderExistsAfterwards) {
    TempDir dir;
    dir.write("file", "x");
    EXPECT_TRUE(FileUtil::createDirectory(dir / "new"));
    EXPECT_TRUE(dir.isFolder("new"));
    EXPECT_TRUE(FileUtil::createDirectory(dir / "new"));   // existing folder
    EXPECT_TRUE(FileUtil::createDirectory(dir / "new2/"));  // trailing separator
    EXPECT_FALSE(FileUtil::createDirectory(dir / "missing/child"));
    EXPECT_FALSE(FileUtil::createDirectory(dir / "file"));  // a file is in the way
    chmod((dir / "new").c_str(), 0500);
    if (geteuid() != 0) {
        EXPECT_FALSE(FileUtil::createDirectory(dir / "new/refused"));  // access refused
    }
    chmod((dir / "new").c_str(), 0700);
}

TEST(FileUtil, CreateDirectories) {
    TempDir dir;
    EXPECT_TRUE(FileUtil::createDirectories(dir / "a/b/file.txt", true));
    EXPECT_TRUE(dir.isFolder("a/b"));
    EXPECT_FALSE(dir.exists("a/b/file.txt"));
    EXPECT_TRUE(FileUtil::createDirectories(dir / "c\\d\\e/", false));
    EXPECT_TRUE(dir.isFolder("c/d/e"));
    EXPECT_TRUE(FileUtil::createDirectories("", false));
    {
        CurrentDirectory cd(dir.path());
        EXPECT_TRUE(FileUtil::createDirectories("rel/x", false));
    }
    EXPECT_TRUE(dir.isFolder("rel/x"));
    dir.write("f", "");
    EXPECT_FALSE(FileUtil::createDirectories(dir / "f/g", false));
}

TEST(FileUtil, PathTypes) {
    TempDir dir;
    dir.mkdir("folder");
    dir.write("folder/file.lua", "x");
    mkfifo((dir / "pipe").c_str(), 0600);
    struct Case {
        std::string path;
        int32_t type;
    };
    const Case cases[] = {
        {dir / "folder", 2},
        {dir / "folder/", 2},
        {dir / "folder\\file.lua", 1},
        {dir / "folder/missing", 0},
        {dir / "pipe", 0},
        {"/dev/null", 0},
        {"/", 2},
        {dir / "FOLDER/File.LUA", 1},          // other letter case
        {dir / "folder/x/../file.lua", 1},     // cleaned
        {"/" + dir.path() + "folder", 2},      // a leading "//" stays a root
    };
    for (const Case& c : cases) EXPECT_EQ(FileUtil::getPathType(c.path), c.type) << c.path;
}

TEST(FileUtil, ListDirectorySkipsDotNamesSortsAndReportsWindowsTimes) {
    TempDir dir;
    dir.mkdir(".git");
    dir.write(".hidden", "");
    dir.write("b.lua", "12345");
    dir.write("A.lua", "");
    dir.mkdir("sub");
    dir.write("a.lua", "1");
    setModificationTime(dir / "b.lua", 1700000000, 123456789);

    std::vector<DirEntry> entries{DirEntry{"kept", 1, 0, 0}};
    FileUtil::listDirectory(dir.path(), entries);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"kept", "A.lua", "a.lua", "b.lua", "sub"}));
    const DirEntry& b = entries[3];
    EXPECT_EQ(b.type, DirEntry::typeFile);
    EXPECT_EQ(b.size, 5u);
    EXPECT_EQ(b.lastWriteTime, (1700000000ull + 11644473600ull) * 10000000ull + 1234567ull);
    EXPECT_EQ(entries[4].type, DirEntry::typeFolder);

    std::vector<DirEntry> none;
    FileUtil::listDirectory(dir / "missing", none);
    FileUtil::listDirectory(dir / "b.lua", none);
    EXPECT_TRUE(none.empty());
    // Without the trailing separator, and with the wrong letter case.
    std::vector<DirEntry> again;
    FileUtil::listDirectory(dir / "SUB", again);
    EXPECT_TRUE(again.empty());
    dir.write("sub/x", "");
    FileUtil::listDirectory(dir / "SUB", again);
    EXPECT_EQ(names(again), (std::vector<std::string>{"x"}));
}

TEST(FileUtil, CopyFileKeepsContentAndTimeAndRespectsOverwrite) {
    TempDir dir;
    dir.write("src", "new");
    dir.write("dst", "old");
    setModificationTime(dir / "src", 1600000000, 0);
    EXPECT_FALSE(FileUtil::copyFile(dir / "src", dir / "dst", false));
    EXPECT_EQ(dir.read("dst"), "old");
    EXPECT_TRUE(FileUtil::copyFile(dir / "src", dir / "dst", true));
    EXPECT_EQ(dir.read("dst"), "new");
    EXPECT_EQ(FileUtil::getModificationTime(dir / "dst"), 1600000000);
    EXPECT_TRUE(FileUtil::copyFile(dir / "SRC", dir / "fresh", false));
    EXPECT_EQ(dir.read("fresh"), "new");
    EXPECT_FALSE(FileUtil::copyFile(dir / "missing", dir / "x", true));
    EXPECT_FALSE(FileUtil::copyFile(dir.path(), dir / "x", true));  // a folder is no file
}

TEST(FileUtil, CopyDirectorySkipsDotFoldersAndOverwrites) {
    TempDir dir;
    dir.write("src/a.lua", "a2");
    dir.write("src/sub/b.lua", "b");
    dir.write("src/.svn/entries", "x");
    dir.write("src/.config", "dotfile");
    dir.write("dst/a.lua", "a1");
    EXPECT_TRUE(FileUtil::copyDirectory(dir / "src/", dir / "dst/"));
    EXPECT_EQ(dir.read("dst/a.lua"), "a2");
    EXPECT_EQ(dir.read("dst/sub/b.lua"), "b");
    EXPECT_FALSE(dir.exists("dst/.svn"));
    EXPECT_FALSE(dir.exists("dst/.config"));  // listings leave out every dot name
    EXPECT_TRUE(FileUtil::copyDirectory(dir / "src/", dir / "new/deep/"));
    EXPECT_EQ(dir.read("new/deep/sub/b.lua"), "b");
}

TEST(FileUtil, MoveFile) {
    TempDir dir;
    dir.write("a", "A");
    dir.write("b", "B");
    EXPECT_FALSE(FileUtil::moveFile(dir / "a", dir / "b"));
    EXPECT_EQ(dir.read("b"), "B");
    EXPECT_TRUE(FileUtil::moveFile(dir / "a", dir / "c"));
    EXPECT_FALSE(dir.exists("a"));
    EXPECT_EQ(dir.read("c"), "A");
    // A change of letter case only.
    EXPECT_TRUE(FileUtil::moveFile(dir / "c", dir / "C"));
    EXPECT_TRUE(dir.exists("C"));
    EXPECT_FALSE(dir.exists("c"));
    // Folders move with their content.
    dir.write("f/x", "x");
    EXPECT_TRUE(FileUtil::moveFile(dir / "f/", dir / "g/"));
    EXPECT_EQ(dir.read("g/x"), "x");
    EXPECT_FALSE(FileUtil::moveFile(dir / "missing", dir / "z"));
}

TEST(FileUtil, DeleteFileAndDirectory) {
    TempDir outside;
    outside.write("keep", "k");
    TempDir dir;
    dir.write("t/a/b/c.txt", "x");
    ASSERT_EQ(symlink(outside.path().c_str(), (dir / "t/link").c_str()), 0);
    EXPECT_FALSE(FileUtil::deleteFile(dir / "t"));  // a folder is not a file
    EXPECT_TRUE(FileUtil::deleteFile(dir / "t/a/b/c.txt"));
    EXPECT_FALSE(FileUtil::deleteFile(dir / "t/a/b/c.txt"));
    EXPECT_TRUE(FileUtil::deleteDirectory(dir / "t/"));
    EXPECT_FALSE(dir.exists("t"));
    EXPECT_EQ(outside.read("keep"), "k");  // links are removed, not followed
    EXPECT_FALSE(FileUtil::deleteDirectory(dir / "t"));
}

TEST(FileUtil, TimesAndSizes) {
    TempDir dir;
    dir.write("f", "123");
    setModificationTime(dir / "f", 1234567890, 999);
    EXPECT_EQ(FileUtil::getModificationTime(dir / "f"), 1234567890);
    EXPECT_EQ(FileUtil::getModificationTime(dir / "missing"), 0);
    EXPECT_GT(FileUtil::getModificationTime(dir.path()), 0);
    EXPECT_EQ(FileUtil::getFileSize(dir / "f"), 3);
    EXPECT_EQ(FileUtil::getFileSize(dir / "F"), 3);
    EXPECT_EQ(FileUtil::getFileSize(dir / "missing"), -1);
}
