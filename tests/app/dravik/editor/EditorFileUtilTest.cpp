/*
 * Replaces file contents on a real temporary folder and looks at the result on disk. Success must
 * keep links and permission bits, failure must leave the old bytes, and neither may leave an extra
 * file, which is checked by counting folder entries.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "app/dravik/editor/EditorFileUtil.h"
#include "support/RefusedWrites.h"
#include "support/TempDir.h"

namespace {
// Hidden files are counted too, so a leftover temporary file shows up whatever its name.
size_t entriesIn(const std::string& folder) {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) n += e.path().filename() != "" ? 1 : 0;
    return n;
}
}  // namespace

TEST(EditorFileUtil, ReplacesThroughLinksAndKeepsTheMode) {
    TempDir dir;
    dir.write("real.txt", "old");
    chmod((dir / "real.txt").c_str(), 0640);
    ASSERT_EQ(symlink((dir / "real.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_TRUE(EditorFileUtil::replaceContents(dir / "link.txt", "new text", 8));
    EXPECT_EQ(dir.read("real.txt"), "new text");
    struct stat st;
    // lstat looks at the link itself, while stat below follows it to the real file.
    ASSERT_EQ(lstat((dir / "link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat((dir / "real.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entriesIn(dir.path()), 2u);  // no temporary file left

    ASSERT_TRUE(EditorFileUtil::replaceContents(dir / "fresh.txt", "", 0));
    EXPECT_TRUE(dir.exists("fresh.txt"));
}

TEST(EditorFileUtil, FailuresLeaveTheOldBytes) {
    TempDir dir;
    dir.write("ro.txt", "keep");
    chmod((dir / "ro.txt").c_str(), 0444);
    std::string error;
    EXPECT_FALSE(EditorFileUtil::replaceContents(dir / "ro.txt", "x", 1, &error));
    EXPECT_NE(error.find("read-only"), std::string::npos);
    EXPECT_EQ(dir.read("ro.txt"), "keep");

    EXPECT_FALSE(EditorFileUtil::replaceContents(dir / "missing/f.txt", "x", 1, &error));
    dir.mkdir("folder");
    EXPECT_FALSE(EditorFileUtil::replaceContents(dir / "folder", "x", 1, &error));

    // A short write (the file-size limit, which also binds root) is seen and cleaned up.
    dir.write("big.txt", "old bytes");
    std::string large(100000, 'x');
    bool written;
    {
        // The limit must end with this block, before the test writes its next files.
        ScopedFileSizeLimit limit(4096);
        written = EditorFileUtil::replaceContents(dir / "big.txt", large.data(), large.size(), &error);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(dir.read("big.txt"), "old bytes");
    // ro.txt, big.txt and folder; the failed write to missing/f.txt created no folder.
    EXPECT_EQ(entriesIn(dir.path()), 3u);

    // A read-only folder, checked as an unprivileged account (root writes anywhere).
    dir.write("locked/f.txt", "locked");
    // The file itself is writable by everyone, so the refusal can only come from its folder.
    chmod((dir / "locked/f.txt").c_str(), 0666);
    chmod((dir / "locked").c_str(), 0555);
    ASSERT_TRUE(giveToUnprivileged(dir / "locked") && giveToUnprivileged(dir / "locked/f.txt"));
    // The other account must be able to pass through the temporary folder to reach the file.
    chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(runUnprivileged([&] {
        return !EditorFileUtil::replaceContents(dir / "locked/f.txt", "new", 3) && entriesIn(dir / "locked") == 1;
    }));
    EXPECT_EQ(dir.read("locked/f.txt"), "locked");
    // Write permission is restored so that the folder's contents can be deleted.
    chmod((dir / "locked").c_str(), 0755);
}
