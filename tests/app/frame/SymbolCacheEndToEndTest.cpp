// The real program with the sample project, started three times: the symbol cache is written
// after the first update, read at the next start (an unchanged file keeps its cached symbols), and
// a save within the same second as the cached time is extracted again. The cache is read back
// by a reader of our own in Python that shares no code with the program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/DravikProcess.h"
#include "support/FileTimes.h"
#include "support/FreePort.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// One file entry of the cache as the Python reader prints it.
struct CachedFile {
    std::string path;
    int id = 0;
    bool timeIsTheFiles = false;
    std::vector<std::string> names;
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The entries of the one cache file in the profile's cache folder; empty while there is none or
// the reader refuses it.
std::vector<CachedFile> readCache(const std::string& profile) {
    std::vector<CachedFile> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(profile + "symbolCache", error)) {
        if (entry.path().extension() != ".cache") continue;
        std::string output;
        const std::string reader = std::string(DRAVIK_TEST_DATA_DIR) + "/symbol_cache_dump.py";
        if (testsupport::runProgram({"python3", reader, entry.path().string()}, output, false) != 0) return {};
        for (const std::string& line : split(output, '\n')) {
            const std::vector<std::string> fields = split(line, '\t');
            if (fields.size() < 4 || fields[0] != "file") continue;
            CachedFile file{fields[1], std::stoi(fields[2]), fields[3] == "time", {}};
            if (fields.size() > 4) file.names = split(fields[4], ',');
            files.push_back(file);
        }
    }
    return files;
}

const CachedFile* find(const std::vector<CachedFile>& files, const std::string& path) {
    for (const CachedFile& file : files)
        if (file.path == path) return &file;
    return nullptr;
}

bool has(const CachedFile* file, const std::string& name) {
    return file && std::find(file->names.begin(), file->names.end(), name) != file->names.end();
}

// Waits for the program's window on the test's display and lets it draw: a program ended before
// its start-up is done could not close like a user.
bool waitForWindow() {
    const bool shown = TestSupport::waitUntil([] {
        return std::system("xdotool search --onlyvisible --name 'Dravik' >/dev/null 2>&1") == 0;
    }, {}, std::chrono::seconds(60));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return shown;
}

}  // namespace

TEST(SymbolCacheEndToEnd, WrittenAfterTheFirstUpdateAndReadAtTheNextStart) {
    TempDir folder;
    const std::string root = folder.path().substr(0, folder.path().size() - 1);
    const TestSupport::DravikFolders folders = TestSupport::makeDravikFolders(root);
    const std::string profile = folders.profile();

    // The sample project, on free ports (never the ports it names, another program may hold them).
    const std::string sample = root + "/gamestub/sample";
    fs::create_directories(root + "/gamestub");
    fs::copy(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample", sample, fs::copy_options::recursive);
    std::string project = folder.read("gamestub/sample/sample.dvp");
    project = std::regex_replace(project, std::regex("connectionPort=\"[0-9]+\""),
                                 "connectionPort=\"" + std::to_string(TestSupport::freePort(SOCK_STREAM)) + "\"");
    project = std::regex_replace(project, std::regex("listeningPort=\"[0-9]+\""),
                                 "listeningPort=\"" + std::to_string(TestSupport::freePort(SOCK_DGRAM)) + "\"");
    folder.write("gamestub/sample/sample.dvp", project);
    const std::string main = sample + "/main.lua", util = sample + "/util.lua", added = sample + "/added.lua";
    // Times with a fraction of a second, as saves leave them.
    ASSERT_TRUE(TestSupport::setFileTime(main, 1700000000, 123456789));
    ASSERT_TRUE(TestSupport::setFileTime(util, 1700000000, 987654321));

    // First start: every file is extracted and the cache written after the update.
    pid_t first = TestSupport::startDravik(folders, {sample + "/sample.dvp"});
    std::vector<CachedFile> cached;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        cached = readCache(profile);
        return find(cached, main) && find(cached, util);
    }, {}, std::chrono::seconds(120))) << "no cache of both files was written";
    EXPECT_TRUE(waitForWindow());
    EXPECT_EQ(TestSupport::endDravikSession(first), 0);
    cached = readCache(profile);
    ASSERT_EQ(cached.size(), 2u);
    const CachedFile* mainEntry = find(cached, main);
    ASSERT_TRUE(has(mainEntry, "update")) << "main.lua's function update is missing";
    EXPECT_TRUE(mainEntry->timeIsTheFiles) << "the cached time is not main.lua's to the nanosecond";
    EXPECT_TRUE(find(cached, util)->timeIsTheFiles);
    const int mainId = mainEntry->id, utilId = find(cached, util)->id;

    // Between the starts main.lua changes but keeps its time: a program that reads the cache
    // keeps the cached symbols of an unchanged file, one that extracts it finds the new name.
    std::string text = folder.read("gamestub/sample/main.lua");
    const size_t at = text.find("function update(");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 16, "function updateRenamedAfterCache(");
    folder.write("gamestub/sample/main.lua", text);
    ASSERT_TRUE(TestSupport::setFileTime(main, 1700000000, 123456789));
    // A new file makes the second start store symbols, so it writes the cache again.
    folder.write("gamestub/sample/added.lua", "function addedLater() end\n");

    pid_t second = TestSupport::startDravik(folders, {sample + "/sample.dvp"});
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        cached = readCache(profile);
        return find(cached, added) != nullptr;
    }, {}, std::chrono::seconds(120))) << "the second start did not update the cache";
    // The display as the second start shows it, once its window is up (kept in the build folder's
    // "screenshots").
    EXPECT_TRUE(waitForWindow());
    const std::string shot = std::string(DRAVIK_BINARY_DIR) + "/screenshots/symbol-cache-second-start.png";
    fs::create_directories(std::string(DRAVIK_BINARY_DIR) + "/screenshots");
    EXPECT_EQ(std::system(("import -window root '" + shot + "' 2>/dev/null").c_str()), 0);
    EXPECT_EQ(TestSupport::endDravikSession(second), 0);
    cached = readCache(profile);
    mainEntry = find(cached, main);
    ASSERT_NE(mainEntry, nullptr);
    EXPECT_TRUE(has(mainEntry, "update")) << "the cached symbols of main.lua were not kept";
    EXPECT_FALSE(has(mainEntry, "updateRenamedAfterCache")) << "main.lua was extracted again";
    EXPECT_EQ(mainEntry->id, mainId);
    EXPECT_EQ(find(cached, util)->id, utilId);
    EXPECT_TRUE(has(find(cached, added), "addedLater"));

    // Third start: main.lua saved again within the same second as its cached time.
    ASSERT_TRUE(TestSupport::setFileTime(main, 1700000000, 623456789));
    pid_t third = TestSupport::startDravik(folders, {sample + "/sample.dvp"});
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        cached = readCache(profile);
        return has(find(cached, main), "updateRenamedAfterCache");
    }, {}, std::chrono::seconds(120))) << "main.lua saved within the same second was not extracted again";
    EXPECT_TRUE(waitForWindow());
    EXPECT_EQ(TestSupport::endDravikSession(third), 0);
    cached = readCache(profile);
    mainEntry = find(cached, main);
    ASSERT_NE(mainEntry, nullptr);
    EXPECT_TRUE(mainEntry->timeIsTheFiles);
    EXPECT_FALSE(has(mainEntry, "update"));
    EXPECT_EQ(mainEntry->id, mainId);
}
