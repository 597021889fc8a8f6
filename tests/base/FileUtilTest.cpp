/*
 * Runs the file helpers against real temporary folders and checks both their results and what is
 * on disk afterwards. Each test fills a folder of its own, calls the helpers with paths into it,
 * then looks at names, contents, modes or times. Paths in another letter case or with backslashes
 * are expected to work too. The tests for replaceFile also use a second folder, on another file
 * system where there is one, to show that the new text is prepared beside the link's target and
 * that no temporary file stays behind. Refused access is tried as an unprivileged user, since root
 * passes permission checks.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/FileUtil.h"
#include "support/FileTimes.h"
#include "support/TempDir.h"
#include "support/RefusedWrites.h"

namespace {

// The assertion returns from this helper alone, so after a failure the calling test still runs on.
// It also needs a void function.
void setModificationTime(const std::string& path, time_t seconds, long nanoseconds) {
    ASSERT_TRUE(TestSupport::setFileTime(path, seconds, nanoseconds));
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
    EXPECT_TRUE(FileUtil::createDirectory(dir / "new"));    // existing folder
    EXPECT_TRUE(FileUtil::createDirectory(dir / "new2/"));  // trailing separator
    // Just the last folder of a path is created; a missing parent makes the call fail.
    EXPECT_FALSE(FileUtil::createDirectory(dir / "missing/child"));
    EXPECT_FALSE(FileUtil::createDirectory(dir / "file"));  // a file is in the way
    // access refused (checked as an unprivileged user, as root may write anywhere)
    chmod(dir.path().c_str(), 0755);
    ASSERT_TRUE(giveToUnprivileged(dir / "new"));
    // 0500 lets the owner list and enter the folder but not add entries to it.
    chmod((dir / "new").c_str(), 0500);
    EXPECT_TRUE(runUnprivileged([&] { return !FileUtil::createDirectory(dir / "new/refused"); }));
    EXPECT_FALSE(dir.exists("new/refused"));
    chmod((dir / "new").c_str(), 0700);
}

TEST(FileUtil, CreateDirectories) {
    TempDir dir;
    // With true the last part is taken as a file name: a and a/b are made, file.txt is not.
    EXPECT_TRUE(FileUtil::createDirectories(dir / "a/b/file.txt", true));
    EXPECT_TRUE(dir.isFolder("a/b"));
    EXPECT_FALSE(dir.exists("a/b/file.txt"));
    EXPECT_TRUE(FileUtil::createDirectories(dir / "c\\d\\e/", false));
    EXPECT_TRUE(dir.isFolder("c/d/e"));
    // An empty path has nothing to create and counts as success.
    EXPECT_TRUE(FileUtil::createDirectories("", false));
    {
        // The relative path is resolved against the current directory, which is the temporary
        // folder inside this block.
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
    // A pipe exists but is neither a regular file nor a folder, so its type is 0, the same as for
    // a missing path.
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
        {dir / "FOLDER/File.LUA", 1},       // other letter case
        {dir / "folder/x/../file.lua", 1},  // cleaned
        {"/" + dir.path() + "folder", 2},   // a leading "//" stays a root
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

    // The entry already in the list must stay in front: results are appended and just the new part
    // is sorted. Sorting everything would put "kept" between "b.lua" and "sub".
    std::vector<DirEntry> entries{DirEntry{"kept", 1, 0, 0}};
    FileUtil::listDirectory(dir.path(), entries);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"kept", "A.lua", "a.lua", "b.lua", "sub"}));
    const DirEntry& b = entries[3];
    EXPECT_EQ(b.type, DirEntry::typeFile);
    EXPECT_EQ(b.size, 5u);
    // Windows times count 100 ns steps from 1601. 11644473600 seconds lie between that and the
    // Unix epoch, and 123456789 ns become 1234567 steps, the last 89 ns being dropped.
    EXPECT_EQ(b.lastWriteTime, (1700000000ull + 11644473600ull) * 10000000ull + 1234567ull);
    EXPECT_EQ(entries[4].type, DirEntry::typeFolder);

    std::vector<DirEntry> none;
    // Neither a missing folder nor a plain file adds entries.
    FileUtil::listDirectory(dir / "missing", none);
    FileUtil::listDirectory(dir / "b.lua", none);
    EXPECT_TRUE(none.empty());
    // Without the trailing separator, and with the wrong letter case.
    std::vector<DirEntry> again;
    // An empty result would also fit a folder that was not found, so the listing is repeated once
    // there is a file to find.
    FileUtil::listDirectory(dir / "SUB", again);
    EXPECT_TRUE(again.empty());
    dir.write("sub/x", "");
    FileUtil::listDirectory(dir / "SUB", again);
    EXPECT_EQ(names(again), (std::vector<std::string>{"x"}));
}

TEST(FileUtil, ListingWithTypesOnlyAgreesWithTheFileSystem) {
    TempDir dir;
    dir.write("b.lua", "12345");
    dir.write("A.lua", "");
    dir.write("sub/x", "");
    dir.write(".hidden", "");
    // One link to a folder, one to a file and one to nothing, to cover each outcome of following a
    // link.
    std::filesystem::create_symlink(dir / "sub", dir / "toSub");
    std::filesystem::create_symlink(dir / "b.lua", dir / "toFile");
    std::filesystem::create_symlink(dir / "missing", dir / "broken");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::vector<DirEntry> entries{DirEntry{"kept", 1, 0, 0}};
    FileUtil::listDirectoryTypes(dir.path(), entries);
    ASSERT_EQ(entries.front().name, "kept");
    std::map<std::string, int32_t> ours;
    // Starts at 1 to pass over "kept". Size and time must be 0 here, because this listing fills in
    // the types alone.
    for (size_t i = 1; i < entries.size(); ++i) {
        ours[entries[i].name] = entries[i].type;
        EXPECT_EQ(entries[i].size, 0u);
        EXPECT_EQ(entries[i].lastWriteTime, 0u);
    }
    // What the standard library sees, links followed, names with a leading '.' left out.
    std::map<std::string, int32_t> theirs;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.') continue;
        std::error_code ec;
        // is_directory follows links and gives false for a broken one, so whatever is not a folder
        // counts as a file. That includes the pipe, for which getPathType returns 0 instead.
        theirs[name] = std::filesystem::is_directory(e.path(), ec) ? DirEntry::typeFolder : DirEntry::typeFile;
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours.at("toSub"), DirEntry::typeFolder);
    EXPECT_EQ(ours.at("broken"), DirEntry::typeFile);
    // And the same names and types as the full listing.
    std::vector<DirEntry> full;
    FileUtil::listDirectory(dir.path(), full);
    std::map<std::string, int32_t> fromFull;
    for (const DirEntry& e : full) fromFull[e.name] = e.type;
    EXPECT_EQ(ours, fromFull);
    std::vector<DirEntry> none;
    FileUtil::listDirectoryTypes(dir / "missing", none);
    FileUtil::listDirectoryTypes(dir / "b.lua", none);
    EXPECT_TRUE(none.empty());
}

TEST(FileUtil, CopyFileKeepsContentAndTimeAndRespectsOverwrite) {
    TempDir dir;
    dir.write("src", "new");
    dir.write("dst", "old");
    // A time well in the past tells a copied time from one set when the copy was made.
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
    // Neither new nor new/deep exists yet, so the copy has to create the whole destination path.
    EXPECT_TRUE(FileUtil::copyDirectory(dir / "src/", dir / "new/deep/"));
    EXPECT_EQ(dir.read("new/deep/sub/b.lua"), "b");
    // A destination that cannot be made is a failure, also when there is nothing to copy.
    dir.write("plain", "a file");
    dir.mkdir("empty");
    EXPECT_FALSE(FileUtil::copyDirectory(dir / "empty/", dir / "plain/inside/"));
}

TEST(FileUtil, MoveFile) {
    TempDir dir;
    dir.write("a", "A");
    dir.write("b", "B");
    // An existing target is refused and kept, whereas a plain POSIX rename would silently replace
    // it.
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
    // If the delete went through this link, it would remove "keep" from the other folder.
    ASSERT_EQ(symlink(outside.path().c_str(), (dir / "t/link").c_str()), 0);
    EXPECT_FALSE(FileUtil::deleteFile(dir / "t"));  // a folder is not a file
    EXPECT_TRUE(FileUtil::deleteFile(dir / "t/a/b/c.txt"));
    EXPECT_FALSE(FileUtil::deleteFile(dir / "t/a/b/c.txt"));
    EXPECT_TRUE(FileUtil::deleteDirectory(dir / "t/"));
    EXPECT_FALSE(dir.exists("t"));
    EXPECT_EQ(outside.read("keep"), "k");  // links are removed, not followed
    // Deleting a folder that is already gone is reported as a failure.
    EXPECT_FALSE(FileUtil::deleteDirectory(dir / "t"));
}

TEST(FileUtil, TimesAndSizes) {
    TempDir dir;
    dir.write("f", "123");
    // The 999 ns must not show: modification times are returned in whole seconds.
    setModificationTime(dir / "f", 1234567890, 999);
    EXPECT_EQ(FileUtil::getModificationTime(dir / "f"), 1234567890);
    EXPECT_EQ(FileUtil::getModificationTime(dir / "missing"), 0);
    EXPECT_GT(FileUtil::getModificationTime(dir.path()), 0);
    EXPECT_EQ(FileUtil::getFileSize(dir / "f"), 3);
    EXPECT_EQ(FileUtil::getFileSize(dir / "F"), 3);
    // A missing file gives -1, which keeps it apart from an empty file of size 0. For times the
    // missing value is 0.
    EXPECT_EQ(FileUtil::getFileSize(dir / "missing"), -1);
}

namespace {

// The mask drops the file type bits and keeps the permission bits. stat follows links, so a link
// gives its target's mode; a path that cannot be read gives 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// lstat looks at the link itself, where stat would report its target.
bool isLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder on another file system than the temporary folder where the system has one (a rename
// from one to the other fails), else a second temporary folder.
struct OtherFolder {
    std::string path;
    OtherFolder() {
        struct stat shm {
        }, tmp{};
        // mkdtemp writes the final name over the X's in place, so pattern holds the real path
        // afterwards. Different st_dev values mean different file systems.
        std::string pattern = "/dev/shm/dravik-test-XXXXXX";
        if (stat("/dev/shm", &shm) == 0 && stat("/tmp", &tmp) == 0 && shm.st_dev != tmp.st_dev &&
            mkdtemp(pattern.data()))
            path = pattern + "/";
        else
            path = std::string(mkdtemp(std::string("/tmp/dravik-test-XXXXXX").data())) + "/";
    }
    ~OtherFolder() {
        // With an error code remove_all reports failure without throwing file system errors out of
        // the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A file that cannot be opened reads as an empty text, so a comparison with the expected text
// fails.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names with a leading dot are counted as well, so a hidden temporary file would show up.
// Subfolders count as one entry each.
size_t countEntries(const std::string& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

}  // namespace

TEST(FileUtil, ReplaceFileFollowsLinksAndKeepsTheMode) {
    TempDir dir;
    OtherFolder other;
    dir.write("plain.txt", "old");
    chmod((dir / "plain.txt").c_str(), 0640);
    std::ofstream(other.path + "target.txt") << "old";
    chmod((other.path + "target.txt").c_str(), 0604);
    ASSERT_EQ(symlink((other.path + "target.txt").c_str(), (dir / "link").c_str()), 0);
    // "link" is resolved from the folder holding the chain, so saving here passes through two
    // links to target.txt.
    ASSERT_EQ(symlink("link", (dir / "chain").c_str()), 0);  // relative, to another link
    // The target's folder exists but the file does not: the save must create made.txt there and
    // leave the link in place.
    ASSERT_EQ(symlink((other.path + "made.txt").c_str(), (dir / "dangling").c_str()), 0);
    dir.write("readonly.txt", "old");
    chmod((dir / "readonly.txt").c_str(), 0444);

    struct Case {
        std::string name;    // as saved
        std::string target;  // the file that must hold the new text
        mode_t mode;         // 0: a new file's mode
    };
    // The umask can be read only by setting it, so it is set to 0 and put straight back. A mask of
    // 022, for instance, gives new files the mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t newFileMode = 0666 & ~mask;
    const Case cases[] = {
        {dir / "plain.txt", dir / "plain.txt", 0640},
        {dir / "link", other.path + "target.txt", 0604},
        {dir / "chain", other.path + "target.txt", 0604},
        {dir / "LINK", other.path + "target.txt", 0604},  // other letter case, then the link
        {dir / "dangling", other.path + "made.txt", 0},
        {dir / "new.txt", dir / "new.txt", 0},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Three cases write to the same target, so each round has its own text; otherwise an
        // earlier save could pass for a later one.
        const std::string text = "new " + std::to_string(++round);
        ASSERT_TRUE(FileUtil::replaceFile(c.name, text.data(), text.size())) << c.name;
        EXPECT_EQ(contents(c.target), text) << c.name;
        EXPECT_EQ(modeOf(c.target), c.mode ? c.mode : newFileMode) << c.name;
    }
    // Renaming a new file over the link's own name would have turned it into a regular file.
    EXPECT_TRUE(isLink(dir / "link"));
    EXPECT_TRUE(isLink(dir / "chain"));
    EXPECT_TRUE(isLink(dir / "dangling"));
    // nothing but the files themselves: no temporary file left behind
    EXPECT_EQ(countEntries(dir.path()), 6u);
    EXPECT_EQ(countEntries(other.path), 2u);

    // root may write a read-only file, as the system lets it; the mode stays
    if (geteuid() == 0) {
        ASSERT_TRUE(FileUtil::replaceFile(dir / "readonly.txt", "root", 4));
        EXPECT_EQ(dir.read("readonly.txt"), "root");
        EXPECT_EQ(modeOf(dir / "readonly.txt"), 0444u);
    }
    EXPECT_FALSE(FileUtil::replaceFile(dir.path(), "x", 1));  // a folder
    EXPECT_FALSE(FileUtil::replaceFile(dir / "missing/x.txt", "x", 1));
}

TEST(FileUtil, ReplaceFileRefusesWhatTheCallerMayNotWriteAndLeavesItUntouched) {
    TempDir dir;
    OtherFolder other;
    chmod(dir.path().c_str(), 0755);
    chmod(other.path.c_str(), 0755);
    dir.write("readonly.txt", "old");
    chmod((dir / "readonly.txt").c_str(), 0444);
    std::ofstream(other.path + "readonly.txt") << "old";
    // The folder around this file stays writable, so a rename over it would succeed. The refusal
    // must therefore come from the file's own mode.
    chmod((other.path + "readonly.txt").c_str(), 0444);
    ASSERT_EQ(symlink((other.path + "readonly.txt").c_str(), (dir / "link").c_str()), 0);
    // a writable file in a folder the caller may not write, reached through a link from one it may
    dir.mkdir("closed");
    dir.write("closed/open.txt", "old");
    chmod((dir / "closed/open.txt").c_str(), 0644);
    // The folder is closed after its file is in place, since 0555 allows no new entries for an
    // ordinary user. The file's own mode permits writing, but no temporary file can be made beside
    // it.
    chmod((dir / "closed").c_str(), 0555);
    dir.mkdir("writable");
    ASSERT_EQ(symlink((dir / "closed/open.txt").c_str(), (dir / "writable/link").c_str()), 0);
    // and the other way round: the link's folder closed, the target's folder open
    std::ofstream(other.path + "open.txt") << "old";
    ASSERT_EQ(symlink((other.path + "open.txt").c_str(), (dir / "closed-link").c_str()), 0);
    for (const std::string& path : {dir.path(), dir / "readonly.txt", other.path, other.path + "readonly.txt",
                                    dir / "link", dir / "closed", dir / "closed/open.txt", dir / "writable",
                                    dir / "writable/link", other.path + "open.txt", dir / "closed-link"})
        ASSERT_TRUE(giveToUnprivileged(path)) << path;
    // Closed last, once every entry exists. From here on the folder holding the links accepts no
    // new files.
    chmod(dir.path().c_str(), 0555);

    EXPECT_TRUE(runUnprivileged([&] {
        errno = 0;
        // The operands run from left to right, so errno is looked at directly after each refused
        // save.
        bool refused = !FileUtil::replaceFile(dir / "readonly.txt", "new", 3) && errno == EACCES &&
                       !FileUtil::replaceFile(dir / "link", "new", 3) && errno == EACCES &&
                       !FileUtil::replaceFile(dir / "writable/link", "new", 3) && errno == EACCES;
        // the temporary file goes beside the target, so a closed folder holding the link is no bar
        bool saved = FileUtil::replaceFile(dir / "closed-link", "new", 3);
        return refused && saved;
    }));
    // Removing entries needs write permission on their folder, so both folders are opened again
    // before the test ends.
    chmod(dir.path().c_str(), 0755);
    chmod((dir / "closed").c_str(), 0755);
    EXPECT_EQ(dir.read("readonly.txt"), "old");
    EXPECT_EQ(dir.read("closed/open.txt"), "old");
    // Read through the link, which shows that the save reached open.txt in the other folder.
    EXPECT_EQ(dir.read("closed-link"), "new");
    EXPECT_TRUE(isLink(dir / "link"));
    EXPECT_TRUE(isLink(dir / "closed-link"));
    EXPECT_EQ(modeOf(dir / "readonly.txt"), 0444u);
    EXPECT_EQ(countEntries(dir.path()), 5u);  // readonly.txt link closed writable closed-link
    EXPECT_EQ(countEntries(dir / "closed"), 1u);
    // Just readonly.txt and open.txt: neither the refused saves nor the successful one left a
    // temporary file here.
    EXPECT_EQ(countEntries(other.path), 2u);
}

TEST(FileUtil, ReplaceFileKeepsTheOldFileWhenTheWriteFails) {
    TempDir dir;
    dir.write("settings.xml", "old");
    {
        ScopedFileSizeLimit limit(16);  // as a full disk: the write fails for any user
        // 64 bytes against a limit of 16 cannot be written in full. The reason must still be in
        // errno when replaceFile returns, so its cleanup may not overwrite it.
        const std::string text(64, 'x');
        errno = 0;
        EXPECT_FALSE(FileUtil::replaceFile(dir / "settings.xml", text.data(), text.size()));
        EXPECT_EQ(errno, EFBIG);
    }
    // The old text survives because the target is not touched until the new text is complete; the
    // single entry shows that the partial file was removed.
    EXPECT_EQ(dir.read("settings.xml"), "old");
    EXPECT_EQ(countEntries(dir.path()), 1u);
}
