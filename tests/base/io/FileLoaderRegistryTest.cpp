/*
 * Tests how a registry of file loaders chooses between several sources, merges their directory
 * listings and passes I/O errors on to listeners. Fake loaders holding files in memory stand
 * beside the real NativeFileLoader working on a temporary folder, so a test can see which source
 * answered and in what order they were asked. Loaders are made with new, handed to addLoader and
 * not deleted by the tests. Listeners are locals passed by address, and the tests check that a
 * removed one hears nothing more.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/MemoryBufferedFile.h"

namespace {

using testsupport::TempDir;
using testsupport::writeBytes;

// A source that knows a few files by name and answers with their text.
struct FakeLoader : IFileLoader {
    std::map<std::string, std::string> files;
    std::vector<std::string> listing;
    // Several fakes can share one vector, so it holds the order across loaders; null turns the
    // recording off.
    std::vector<std::string>* askedLog = nullptr;
    // Identifies the loader in askedLog, and its length serves as the size of listed entries.
    std::string tag;

    FakeLoader(int32_t priority, std::string tagArg) : IFileLoader(priority), tag(std::move(tagArg)) {}
    // Logs before the lookup, so a miss is recorded too. Null tells the registry to go on to the
    // next loader.
    File* open(const char* path, int) override {
        if (askedLog) askedLog->push_back(tag);
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        // The file borrows the string's bytes, so the entry in files must outlive it and stay
        // unchanged.
        return new MemoryBufferedFile(it->second.data(), uint32_t(it->second.size()));
    }
    void listDirectory(const char*, std::vector<DirEntry>& entries) override {
        for (const auto& name : listing) {
            DirEntry e;
            e.name = name;
            e.size = tag.size();
            entries.push_back(e);
        }
    }
    bool exists(const char* path) override { return files.count(path) != 0; }
};

std::string readAll(File* file) {
    std::string s(size_t(file->getSize()), '\0');
    file->read(s.data(), uint32_t(s.size()));
    return s;
}

TEST(FileLoaderRegistry, EmptyRegistryAnswersNothing) {
    FileLoaderRegistry registry;
    // Starts with one entry to show that a listing without loaders leaves the caller's vector as
    // it was.
    std::vector<DirEntry> entries(1);
    EXPECT_EQ(registry.open("a", 0), nullptr);
    EXPECT_FALSE(registry.exists("a"));
    EXPECT_FALSE(registry.exists(nullptr));
    registry.listDirectory("x/", entries);
    EXPECT_EQ(entries.size(), 1u);
}

TEST(FileLoaderRegistry, LowerPriorityIsAskedFirstWhateverTheOrderOfAdding) {
    FileLoaderRegistry registry;
    std::vector<std::string> asked;
    auto* late = new FakeLoader(5, "late");
    auto* early = new FakeLoader(-1, "early");
    auto* middle = new FakeLoader(2, "middle");
    for (FakeLoader* l : {late, early, middle}) l->askedLog = &asked;
    late->files["both"] = "from late";
    early->files["both"] = "from early";
    late->files["only-late"] = "late text";
    registry.addLoader(late);
    registry.addLoader(early);
    registry.addLoader(middle);

    std::unique_ptr<File> f(registry.open("both", 0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f.get()), "from early");
    // The search stops at the first hit: priority -1 answers, so 2 and 5 are not asked.
    EXPECT_EQ(asked, (std::vector<std::string>{"early"}));

    asked.clear();
    f.reset(registry.open("only-late", 0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAll(f.get()), "late text");
    // Two misses fall through in ascending priority -1, 2, 5, although the loaders were added as
    // 5, -1, 2.
    EXPECT_EQ(asked, (std::vector<std::string>{"early", "middle", "late"}));
    EXPECT_TRUE(registry.exists("only-late"));
    EXPECT_FALSE(registry.exists("nowhere"));
}

TEST(FileLoaderRegistry, ListingKeepsNamesOfTheEarlierSourceAndAddsTheRest) {
    TempDir dir;
    writeBytes(dir / "shared.lua", "disk");
    writeBytes(dir / "disk-only.lua", "disk");
    FileLoaderRegistry registry;
    auto* fake = new FakeLoader(-5, "fake");
    fake->listing = {"shared.lua", "virtual.lua"};
    // Added first but with priority -1, so the fake at -5 still comes earlier in the listing.
    registry.addLoader(new NativeFileLoader(-1));
    registry.addLoader(fake);
    std::vector<DirEntry> entries;
    registry.listDirectory(dir.path().c_str(), entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "shared.lua");
    EXPECT_EQ(entries[0].size, 4u) << "the earlier source's entry wins";
    EXPECT_EQ(entries[1].name, "virtual.lua");
    // The disk's own shared.lua was dropped because the name was already listed, which leaves one
    // new name for the third place.
    EXPECT_EQ(entries[2].name, "disk-only.lua");
}

TEST(FileLoaderRegistry, NativeLoaderOpensFilesAndKnowsOnlyRegularFiles) {
    TempDir dir;
    writeBytes(dir / "a.txt", "hello");
    FileLoaderRegistry registry;
    registry.addLoader(new NativeFileLoader(-1));
    EXPECT_TRUE(registry.exists((dir / "a.txt").c_str()));
    // A folder is there on disk, yet exists answers true for regular files only.
    EXPECT_FALSE(registry.exists(dir.path().c_str()));
    EXPECT_FALSE(registry.exists((dir / "missing").c_str()));
    std::unique_ptr<File> f(registry.open((dir / "a.txt").c_str(), 0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getType(), 1);
    EXPECT_EQ(readAll(f.get()), "hello");
    EXPECT_EQ(registry.open((dir / "missing").c_str(), 0), nullptr);

    // Mode 1 creates the missing file and opens it for writing.
    std::unique_ptr<File> w(registry.open((dir / "new.txt").c_str(), 1));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->write("abc", 3), 3);
}

struct RecordingListener : IIOErrorListener {
    FileLoaderRegistry* registry = nullptr;
    std::vector<std::pair<std::string, bool>> calls;
    bool reenter = false;
    void onIOError(const char* path, bool isWrite) override {
        calls.emplace_back(path, isWrite);
        // The lock is re-entrant: a listener may use the registry itself.
        if (reenter) {
            EXPECT_FALSE(registry->exists("nothing"));
        }
    }
};

TEST(FileLoaderRegistry, IOErrorsReachEveryListenerUntilRemoved) {
    FileLoaderRegistry registry;
    RecordingListener a, b;
    a.registry = b.registry = &registry;
    a.reenter = true;
    registry.addIOErrorListener(&a);
    registry.addIOErrorListener(&b);
    // Without the duplicate check each later error would appear twice in a.calls.
    registry.addIOErrorListener(&a);  // once only
    registry.notifyIOError("disk/full.txt", true);
    registry.notifyIOError("bad/sector.lua", false);
    registry.removeIOErrorListener(&a);
    // Sent after a was removed, so b has three calls and a stays at two.
    registry.notifyIOError("later.txt", true);
    using Calls = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(a.calls, (Calls{{"disk/full.txt", true}, {"bad/sector.lua", false}}));
    EXPECT_EQ(b.calls, (Calls{{"disk/full.txt", true}, {"bad/sector.lua", false}, {"later.txt", true}}));

    // The classifiers take errno values: ENOSPC is a full device, EIO a failed low-level transfer.
    EXPECT_TRUE(FileLoaderRegistry::isDiskFullError(ENOSPC));
    EXPECT_TRUE(FileLoaderRegistry::isCorruptError(EIO));
    EXPECT_FALSE(FileLoaderRegistry::isDiskFullError(ENOENT));
    EXPECT_FALSE(FileLoaderRegistry::isCorruptError(EACCES));
}

}  // namespace
