/*
 * Tests the search engine end to end on real files, folders, links and zip archives made in
 * temporary folders. A request goes to a SearchEngine, which queues progress values and finished
 * ids on a RecordingHandler, possibly from another thread; the test then fetches the matches for
 * an id with takeResults. Fake sources supply the open documents and the exclude setting. Because
 * answers can arrive late, the helpers poll for idleness or for a new event before results are
 * read. Several tests check order and content against a second engine without pool threads, or
 * against a folder walk written separately.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/zip.h>

#include "support/WaitUntil.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "base/Log.h"
#include "base/io/FileLoaderRegistry.h"
#include "support/HighRatioZip.h"
#include "support/LinkedLevels.h"

namespace fs = std::filesystem;

namespace {

// Records what the engine announces.
class RecordingHandler : public ISearchReplyHandler {
public:
    void queueProgress(float value) override {
        std::lock_guard<std::mutex> g(lock);
        progress.push_back(value);
    }
    void queueFinished(int id) override {
        std::lock_guard<std::mutex> g(lock);
        finishedIds.push_back(id);
    }
    void queueFindFilesFinished(int id) override {
        std::lock_guard<std::mutex> g(lock);
        findFilesIds.push_back(id);
    }
    // The getters return copies taken under the lock, so a test can go through the list while the
    // engine still adds to the original.
    std::vector<int> finished() {
        std::lock_guard<std::mutex> g(lock);
        return finishedIds;
    }
    std::vector<int> findFiles() {
        std::lock_guard<std::mutex> g(lock);
        return findFilesIds;
    }
    std::vector<float> progressValues() {
        std::lock_guard<std::mutex> g(lock);
        return progress;
    }
    std::mutex lock;
    std::vector<int> finishedIds, findFilesIds;
    std::vector<float> progress;
};

// There is no lock here, so a test fills docs before it starts the search that should see them.
struct FakeDocuments : ISearchDocumentSource {
    std::vector<OpenDocumentInfo> docs;
    void getLoadedDocuments(std::vector<OpenDocumentInfo>& out) override { out = docs; }
};

// The excludes are one string with semicolons between the paths, handed over as it stands, empty
// parts included.
struct FakeProject : ISearchProjectSource {
    std::vector<std::string> sources;
    std::string excludes;
    void getSourcePaths(std::vector<std::string>& out) override { out = sources; }
    std::string getExcludePaths() override { return excludes; }
};

// Log lines delivered while alive (from any thread).
struct LogLines : ILogSink {
    // Registration lasts exactly as long as the object, so lines logged before its construction
    // are not counted. Tests create it after their setup for that reason.
    LogLines() { LogSinkList::instance().add(this); }
    ~LogLines() override { LogSinkList::instance().remove(this); }
    void write(const char* text, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(text, length);
    }
    // Compares whole lines, so the expected text must include the level prefix and the closing
    // newline.
    size_t count(const std::string& line) {
        std::lock_guard<std::mutex> g(lock);
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

// The stream is a temporary that closes at the end of its statement, so the bytes are on disk when
// the function returns. Binary mode keeps "\r\n" and NUL bytes as given.
void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Writes the entries deflated and in the given order. An entry with empty data is still created,
// which is how a folder entry such as "a/" gets into an archive. A failed ASSERT leaves only this
// helper; the calling test goes on with the failure recorded.
void writeZip(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(p.parent_path());
    zipFile z = zipOpen(p.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (auto& [name, data] : entries) {
        ASSERT_EQ(zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6),
                  ZIP_OK);
        if (!data.empty()) zipWriteInFileInZip(z, data.data(), unsigned(data.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

bool waitFor(const std::function<bool()>& done) { return TestSupport::waitUntil(done); }

// Gives each test its own engine, handler, sources and folder. The engine receives plain pointers
// to the other members, so these must stay alive as long as it does.
class SearchEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test programs that run side by side out of each
        // other's folders. The removal clears what an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("dravik_search_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // Ends with a slash, so tests append relative names directly. The folder itself is not
        // created here; it appears with the first file written into it.
        mod = root.string() + "/mod/";
        engine = std::make_unique<SearchEngine>();
        engine->setDocumentSource(&documents);
        engine->setProjectSource(&project);
    }
    void TearDown() override {
        // The engine has to go first: it reads the files under root and holds pointers to the
        // handler and the sources.
        engine.reset();
        fs::remove_all(root);
    }
    // Returns once the engine is idle, so the index snapshot is complete for the new roots when a
    // test reads it.
    void setRoots(std::vector<std::string> roots) {
        engine->setRoots(&window, roots);
        ASSERT_TRUE(waitFor([&] { return engine->isIdle(); }));
    }
    std::vector<SearchMatch> search(SearchParameters p) {
        // Counted before the start, because a search can finish inside startSearch. Comparing with
        // the old count, not with zero, lets one test run several searches on the same window.
        size_t before = window.finished().size();
        engine->startSearch(p);
        EXPECT_TRUE(waitFor([&] { return window.finished().size() > before; }));
        SearchParameters out;
        std::vector<SearchMatch> matches;
        // Takes the newest id, so no other search of this window may be pending when the helper is
        // called.
        engine->takeResults(window.finished().back(), out, matches);
        return matches;
    }
    fs::path root;
    std::string mod;
    RecordingHandler window;
    FakeDocuments documents;
    FakeProject project;
    std::unique_ptr<SearchEngine> engine;
};

// Everything not set here keeps its default, which the tests use as a plain text search that
// ignores case.
SearchParameters inFiles(const std::string& text, int kinds = Lua | Xml | Scena) {
    SearchParameters p;
    p.scope = EntireProject;
    p.operation = FindInFiles;
    p.fileKinds = kinds;
    p.findText = text;
    return p;
}

}  // namespace

// Covers what the index leaves out and what it keeps: one file reached through two roots is listed
// once, excluded folders and files of other kinds are dropped, and archive entries get paths as if
// the archive were a folder.
TEST_F(SearchEngineTest, IndexListsFoldersAndArchivesOnceWithVirtualPaths) {
    writeFile(mod + "main.lua", "x");
    writeFile(mod + "scripts/a.lua", "x");
    writeFile(mod + "scripts/readme.txt", "x");
    writeFile(mod + "old/skip.lua", "x");
    // The archive name without its extension acts as the folder, so "a/b.lua" is listed as
    // data/a/b.lua. The folder entry and n.txt are dropped, while the inner archive is listed but
    // its contents are not.
    writeZip(mod + "data.zip", {{"a/b.lua", "y"}, {"a/", ""}, {"c/inner.zip", "not opened"}, {"n.txt", ""}});
    // An empty part between two semicolons and a folder that does not exist must both be harmless.
    project.excludes = mod + "old;;" + mod + "nothing/";
    std::vector<SearchFileEntry> files;
    engine->setRoots(&window, {mod, mod + "scripts/"});
    engine->listProjectFiles(inFiles("x", Lua), files);  // reads the exclude setting
    // Indexes again after the excludes were read, so the snapshot checked below comes from a run
    // that knew them.
    engine->requestReindex();
    ASSERT_TRUE(waitFor([&] { return engine->isIdle(); }));
    // The scripts folder lies inside mod, so it is dropped as a root of its own.
    EXPECT_EQ(engine->getRoots(), std::vector<std::string>{mod});

    std::vector<std::string> paths;
    for (auto& f : engine->getIndexSnapshot()) paths.push_back(f.path);
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected = {mod + "data/a/b.lua", mod + "data/c/inner.zip", mod + "main.lua",
                                         mod + "scripts/a.lua"};
    EXPECT_EQ(paths, expected);
    for (auto& f : engine->getIndexSnapshot())
        if (f.path == mod + "data/a/b.lua") {
            EXPECT_EQ(f.archivePath, mod + "data.zip");
            EXPECT_EQ(f.entryName, "a/b.lua");
        }
}

// For a file search the column of a match carries its rank: the offset of the text in the file
// name, or 100 plus its offset in the path when the name does not contain it.
TEST_F(SearchEngineTest, FindFilesRanksNameMatchesBeforePathMatches) {
    writeFile(mod + "main.lua", "");
    writeFile(mod + "scripts/gamemain.lua", "");
    std::string other = root.string() + "/main/x.lua";
    writeFile(other, "");
    setRoots({mod, root.string() + "/main/"});
    SearchParameters q;
    q.findText = "MAIN";
    int id = engine->requestFindFiles(q, &window);
    ASSERT_TRUE(waitFor([&] { return !window.findFiles().empty(); }));
    EXPECT_EQ(window.findFiles().back(), id);
    SearchParameters out;
    std::vector<SearchMatch> m;
    ASSERT_TRUE(engine->takeResults(id, out, m));
    std::map<std::string, int> ranks;
    for (auto& x : m) ranks[x.path] = x.column;
    EXPECT_EQ(ranks[mod + "main.lua"], 0);
    // In "gamemain.lua" the text starts after the four letters of "game".
    EXPECT_EQ(ranks[mod + "scripts/gamemain.lua"], 4);
    // The name "x.lua" has no match, so the folder "main" counts. Adding 100 puts it behind every
    // name match at an offset below 100.
    EXPECT_EQ(ranks[other], 100 + int(other.find("main")));
}

TEST_F(SearchEngineTest, TextSearchCoversFilesArchivesAndOpenDocuments) {
    writeFile(mod + "a.lua", "local needle = 1\nprint(needle)\n");
    writeFile(mod + "open.lua", "on disk: needle\n");
    writeFile(mod + "b.txt", "needle in a file of no kind\n");
    writeZip(mod + "pack.zip",
             {{"s/c.lua", "\xEF\xBB\xBFneedle first\n"}, {"s/nul.lua", std::string("ab\0needle", 9)}});
    // The open document has the path of a file on disk but other text, which shows which of the
    // two is searched. The last value says that it is not the current document.
    documents.docs = {{mod + "open.lua", "edited\nstill a needle here", false}};
    setRoots({mod});

    auto matches = search(inFiles("NEEDLE"));
    std::map<std::string, std::vector<std::pair<int, int>>> byFile;
    for (auto& m : matches) byFile[m.path].push_back({m.line, m.column});
    EXPECT_EQ(byFile[mod + "a.lua"], (std::vector<std::pair<int, int>>{{1, 6}, {2, 6}}));
    EXPECT_EQ(byFile[mod + "open.lua"], (std::vector<std::pair<int, int>>{{2, 8}}));      // the edited text
    EXPECT_EQ(byFile[mod + "pack/s/c.lua"], (std::vector<std::pair<int, int>>{{1, 0}}));  // mark removed
    EXPECT_EQ(byFile.count(mod + "pack/s/nul.lua"), 0u);                                  // cut at the NUL byte
    EXPECT_EQ(byFile.count(mod + "b.txt"), 0u);
    auto progress = window.progressValues();
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
}

TEST_F(SearchEngineTest, AnArchiveBombIsSkippedWithALogLine) {
    // an honest entry of 65 MiB in a small archive: searched, it would be copied whole twice
    const uint64_t filler = 65u << 20;
    fs::create_directories(mod);
    ASSERT_TRUE(writeHighRatioZip(mod + "pack.zip", {{"bomb.lua", "needle\n", filler}, {"small.lua", "needle", 0}}));
    // Checks the helper's output: the archive must be over 500 times smaller than the filler, here
    // under about 136 kB, so its size on disk gives no hint of the entry's real size.
    ASSERT_LT(fs::file_size(mod + "pack.zip") * 500, filler);
    setRoots({mod});
    LogLines log;
    auto matches = search(inFiles("needle"));
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].path, mod + "pack/small.lua");
    // The 65 MiB of filler are 68157440 bytes, and "needle" with its newline adds 7, which makes
    // 68157447 against the 64 MiB limit of 67108864.
    const std::string line = "Error: Zip entry 'bomb.lua' in '" + mod + "pack.zip' is too large (" +
                             std::to_string(filler + 7) + " bytes, limit 67108864); skipped.\n";
    EXPECT_EQ(log.count(line), 1u);
    SearchFileEntry e;
    // Reading the entry directly meets the same limit as searching it, and logs the line a second
    // time.
    EXPECT_FALSE(engine->readFile(mod + "pack/bomb.lua", e));
    EXPECT_EQ(log.count(line), 2u);
}

// The first search has nothing to look for and the second no document to look in. Both are settled
// inside startSearch, so the checks follow without a wait.
TEST_F(SearchEngineTest, EmptyFindTextAndCurrentDocumentSearches) {
    setRoots({mod});
    engine->startSearch(inFiles(""));
    SearchParameters current;
    current.findText = "x";
    current.scope = CurrentDocument;
    current.operation = FindNext;
    engine->startSearch(current);  // no current document: only a finished event
    // One event for two searches: the empty find text does not announce an end.
    ASSERT_EQ(window.finished().size(), 1u);
    EXPECT_TRUE(window.progressValues().empty());

    documents.docs = {{mod + "c.lua", "axbx", true}};
    // The text "axbx" has an x at 1 and at 3. FindNext starts from the end of the selection, 2, so
    // it must return 3.
    current.selectionEnd = 2;
    auto m = search(current);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].position, 3);
}

TEST_F(SearchEngineTest, CancelledSearchNeverDeliversResults) {
    // About 8 MB in 400 files, so that the first search is unlikely to be through when the cancel
    // arrives. Each file holds exactly one hit.
    for (int i = 0; i < 400; ++i) writeFile(mod + "f" + std::to_string(i) + ".lua", std::string(20000, 'a') + " hit\n");
    setRoots({mod});
    engine->startSearch(inFiles("hit"));
    int firstId = -1;
    // The frame cancels before every new search.
    engine->cancel();
    auto second = inFiles("hit");
    second.fileKinds = Lua;
    engine->startSearch(second);
    // Idleness is awaited as well as an event, because the first event might still belong to the
    // cancelled search.
    ASSERT_TRUE(waitFor([&] { return engine->isIdle() && !window.finished().empty(); }));
    auto ids = window.finished();
    SearchParameters out;
    std::vector<SearchMatch> m;
    for (int id : ids) {
        if (firstId < 0) firstId = id;
        // The first search may have announced its end before the cancel, but its results must be
        // gone by now. Only the newest id still delivers.
        bool got = engine->takeResults(id, out, m);
        EXPECT_EQ(got, id == ids.back()) << id;
    }
    EXPECT_EQ(m.size(), 400u);
}

TEST_F(SearchEngineTest, DroppedHandlerGetsNothingMore) {
    for (int i = 0; i < 200; ++i) writeFile(mod + "f" + std::to_string(i) + ".lua", std::string(50000, 'a') + " hit\n");
    setRoots({mod});
    auto quick = std::make_unique<RecordingHandler>();
    SearchParameters q;
    q.findText = "f1";
    static_cast<void>(engine->requestFindFiles(q, quick.get()));  // dropped below: its id is never asked for
    engine->startSearch(inFiles("hit"));
    engine->dropRequestsFor(&window);
    engine->dropRequestsFor(quick.get());
    // Taken after the drop, since events up to that moment are allowed. From here on the counts
    // must stand still.
    size_t progressBefore = window.progressValues().size();
    size_t finishedBefore = window.finished().size();
    // Destroys the handler while its request may just have been running; a later call to it would
    // touch freed memory.
    quick.reset();
    // Nothing is expected, so there is no event to wait for. The pause gives a stray one time to
    // show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(engine->isIdle());
    EXPECT_EQ(window.progressValues().size(), progressBefore);
    EXPECT_EQ(window.finished().size(), finishedBefore);
}

TEST_F(SearchEngineTest, HasFileAndReadFile) {
    writeFile(mod + "textures/a.png", "png");
    writeFile(mod + "empty.lua", "");
    writeFile(mod + "bom.lua", "\xEF\xBB\xBFkeep");
    writeZip(mod + "arc.zip", {{"in/x.lua", "\xEF\xBB\xBFzipped"}});
    setRoots({mod});
    // A file need not be of a searched kind to be found: the png is known here although text
    // searches pass over it.
    EXPECT_TRUE(engine->hasFile(mod + "textures/a.png"));
    EXPECT_TRUE(engine->hasFile(mod + "arc/in/x.lua"));
    EXPECT_FALSE(engine->hasFile(mod + "arc/in/y.lua"));
    EXPECT_FALSE(engine->hasFile("/elsewhere/x.lua"));

    SearchFileEntry e;
    // An empty file is a successful read with empty text, not a failure.
    EXPECT_TRUE(engine->readFile(mod + "empty.lua", e));
    EXPECT_TRUE(e.text.empty());
    ASSERT_TRUE(engine->readFile(mod + "bom.lua", e));
    // A plain file keeps its byte order mark when read, while the archive entry below comes back
    // without it.
    EXPECT_EQ(e.text, "\xEF\xBB\xBFkeep");
    EXPECT_EQ(e.source, PlainFile);
    SearchFileEntry z;
    ASSERT_TRUE(engine->readFile(mod + "arc/in/x.lua", z));
    EXPECT_EQ(z.text, "zipped");
    EXPECT_EQ(z.source, ArchiveEntry);
    SearchFileEntry none;
    EXPECT_FALSE(engine->readFile(mod + "arc/in/nothing.lua", none));
}

TEST(SearchEngineInstance, ReadsTheOpenProjectsSourcesAndExcludes) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("dravik_search_project_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string mod = dir.string() + "/mod/";
    writeFile(mod + "keep.lua", "x");
    writeFile(mod + "old/skip.lua", "x");
    ProjectModel& project = ProjectModel::instance();
    {
        // The group closes with its block, so both project changes are complete before the engine
        // is asked for anything.
        ProjectModel::ChangeGroup group(project);
        project.sources = {ProjectSource{mod, "", ""}};
        project.excludePaths = mod + "old";
    }
    SearchEngine& engine = SearchEngine::instance();
    RecordingHandler window;
    engine.setRoots(&window, {mod});
    SearchParameters p = inFiles("x", Lua);
    std::vector<SearchFileEntry> files;
    engine.listProjectFiles(p, files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, mod + "keep.lua");
    p.scope = CurrentMod;
    // The list is emptied so that the count below comes from collectFiles alone. One file again
    // means that the excludes hold for this scope too.
    files.clear();
    engine.collectFiles(p, {}, {}, files);
    EXPECT_EQ(files.size(), 1u);  // the project's own source folders
    // The engine is a shared instance that outlives the local window, so it must let go of the
    // handler before this test returns.
    engine.dropRequestsFor(&window);
    fs::remove_all(dir);
}

namespace {

// Everything a window receives for one search: the progress values in order and the matches.
struct Received {
    std::vector<float> progress;
    std::vector<SearchMatch> matches;
};

// Does for any engine what the fixture's search does for its own, and also returns the progress.
// The window must be the handler passed to that engine's setRoots, or the wait never sees an
// event.
Received searchWith(SearchEngine& engine, RecordingHandler& window, const SearchParameters& p) {
    Received r;
    const size_t before = window.finished().size();
    const size_t progressBefore = window.progressValues().size();
    engine.startSearch(p);
    EXPECT_TRUE(waitFor([&] { return window.finished().size() > before; }));
    SearchParameters out;
    engine.takeResults(window.finished().back(), out, r.matches);
    const auto all = window.progressValues();
    // The window keeps the values of every earlier search, so only those after the old count
    // belong to this one.
    r.progress.assign(all.begin() + std::ptrdiff_t(progressBefore), all.end());
    return r;
}

bool sameMatch(const SearchMatch& a, const SearchMatch& b) {
    return a.path == b.path && a.matchedText == b.matchedText && a.lineText == b.lineText &&
           a.replacement == b.replacement && a.position == b.position && a.length == b.length && a.line == b.line &&
           a.column == b.column && a.fileKind == b.fileKind;
}

struct ErrorListener : IIOErrorListener {
    ErrorListener() { FileLoaderRegistry::instance().addIOErrorListener(this); }
    ~ErrorListener() override { FileLoaderRegistry::instance().removeIOErrorListener(this); }
    void onIOError(const char* path, bool isWrite) override {
        std::lock_guard<std::mutex> g(lock);
        // Writes are marked with a prefix, so counting a bare path counts failed reads only.
        reads.push_back(isWrite ? std::string("write ") + path : std::string(path));
    }
    std::vector<std::string> paths() {
        std::lock_guard<std::mutex> g(lock);
        return reads;
    }
    std::mutex lock;
    std::vector<std::string> reads;
};

}  // namespace

// A search spread over the pool delivers, byte for byte, what the worker alone delivers: the same
// matches in the same order with the same lines, columns and replacements, and the same progress.
TEST_F(SearchEngineTest, AllCoresDeliverWhatOneThreadDelivers) {
    // The files mix line endings, kinds and folders. Lines with a needle come at every seventh
    // position, shifted by the file number: file 0 has them at 0, 7, 14, 21, 28 and 35. "Needle"
    // and "needle(" differ in case, so matchCase changes the result.
    for (int i = 0; i < 240; ++i) {
        std::string text;
        for (int line = 0; line < 40; ++line) {
            if ((i + line) % 7 == 0)
                text += "local Needle" + std::to_string(line) + " = needle(" + std::to_string(i) + ")";
            else
                text += "print(value)";
            text += (i % 5 == 0) ? "\r\n" : "\n";
        }
        writeFile(mod + "d" + std::to_string(i % 9) + "/f" + std::to_string(i) + (i % 11 == 0 ? ".xml" : ".lua"), text);
    }
    // Both entries are of searched kinds; together with the 240 files they make the 242 progress
    // values expected below.
    writeZip(mod + "pack.zip", {{"a/x.lua", "needle in an archive\nNEEDLE again\n"}, {"b/y.xml", "<needle/>\n"}});
    // File 1 goes to d1 and is a Lua file, so this unsaved text takes the place of an existing
    // file in both engines.
    documents.docs = {{mod + "d1/f1.lua", "needle, unsaved\nneedle\n", false}};
    setRoots({mod});

    RecordingHandler aloneWindow;
    // Zero leaves the engine no pool threads, so its worker does everything itself. It is declared
    // after its window, so it is destroyed before it.
    SearchEngine alone(0);
    alone.setDocumentSource(&documents);
    alone.setProjectSource(&project);
    alone.setRoots(&aloneWindow, {mod});
    ASSERT_TRUE(waitFor([&] { return alone.isIdle(); }));

    std::vector<SearchParameters> table;
    table.push_back(inFiles("needle"));
    SearchParameters p = inFiles("Needle");
    p.matchCase = true;
    table.push_back(p);
    // The second alternative is tied to line starts, so each engine must find them in the middle
    // of a file too.
    p = inFiles("needle\\(([0-9]+)\\)|^print");
    p.mode = RegularExpression;
    table.push_back(p);
    // Keeps the expression from the row above. "needle(12)" gets the replacement "[12]", which
    // travels in the match and is compared by sameMatch.
    p.operation = ReplaceAll;
    p.replaceText = "[$1]";
    table.push_back(p);
    // A backslash and an n, which the extended mode reads as a line break, so the matches lie on
    // line ends.
    p = inFiles("\\n");
    p.mode = Extended;
    table.push_back(p);
    // Starts with a letter but ends with a parenthesis, so the whole-word test meets both kinds of
    // edge.
    p = inFiles("print(value)");
    p.wholeWord = true;
    table.push_back(p);
    for (const SearchParameters& params : table) {
        const Received many = searchWith(*engine, window, params);
        const Received one = searchWith(alone, aloneWindow, params);
        // Without this, two empty results would count as equal. The size check after it keeps the
        // loop within both lists.
        ASSERT_GT(one.matches.size(), 10u) << params.findText;
        ASSERT_EQ(many.matches.size(), one.matches.size()) << params.findText;
        for (size_t i = 0; i < one.matches.size(); ++i)
            ASSERT_TRUE(sameMatch(many.matches[i], one.matches[i])) << params.findText << " match " << i;
        EXPECT_EQ(many.progress, one.progress) << params.findText;
        EXPECT_EQ(one.progress.size(), 242u) << params.findText;  // one per file (and archive entry)
    }
}

// A runaway expression on long lines is bounded: the search ends, what other files hold is found,
// "too complex" is logged once for the request, and a quick-open request queued behind it is
// answered. A cancel while such files are being searched lets the next request through too.
TEST_F(SearchEngineTest, RunawayExpressionIsBoundedAndCancelGoesThrough) {
    // Four million letters without a "b" make the expressions below retry a huge number of ways to
    // split the line before they can fail.
    const std::string line(4 * 1024 * 1024, 'a');
    for (int i = 0; i < 3; ++i) writeFile(mod + "long" + std::to_string(i) + ".lua", line + "\n");
    writeFile(mod + "short.lua", "a needle here\n");
    setRoots({mod});
    LogLines log;
    auto tooComplexLines = [&] {
        std::lock_guard<std::mutex> g(log.lock);
        return std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) {
            return l.find("expression too complex") != std::string::npos;
        });
    };
    // The first pattern nests one repetition in another, the second repeats two equal
    // alternatives. Both can also match "needle", so short.lua has a result in either case.
    for (const char* pattern : {"needle|(a+)+b", "needle|(a|a)+b"}) {
        // Lines of the first pattern are still in the log, so each round counts from its own
        // start: the message comes once per request, not once per engine.
        const auto logged = tooComplexLines();
        SearchParameters p = inFiles(pattern);
        p.mode = RegularExpression;
        p.matchCase = true;
        const auto matches = search(p);
        ASSERT_EQ(matches.size(), 1u) << pattern;
        EXPECT_EQ(matches[0].path, mod + "short.lua");
        // Three files reach the bound; the request logs it once.
        EXPECT_EQ(tooComplexLines(), logged + 1) << pattern;
    }

    SearchParameters p = inFiles("needle|(a|a)+b");
    p.mode = RegularExpression;
    engine->startSearch(p);
    engine->cancel();
    RecordingHandler quickOpen;
    SearchParameters query;
    query.findText = "short";
    // Asked right behind the cancelled search, with a handler of its own, so the answer cannot be
    // mistaken for another request's.
    const int id = engine->requestFindFiles(query, &quickOpen);
    ASSERT_TRUE(waitFor([&] { return !quickOpen.findFiles().empty(); }));
    EXPECT_EQ(quickOpen.findFiles()[0], id);
    std::vector<SearchMatch> found;
    SearchParameters out;
    ASSERT_TRUE(engine->takeResults(id, out, found));
    ASSERT_EQ(found.size(), 1u);
}

// A damaged archive, and an archive entry whose data is damaged, are told to the I/O-error
// listeners when a search or an editor reads them.
TEST_F(SearchEngineTest, DamagedArchiveReadsReachTheIOErrorListeners) {
    const std::string entry(4000, 'x');
    writeZip(mod + "good.zip", {{"a.lua", entry + " needle\n"}});
    // Stored deflated: flip bytes in the middle of the compressed data.
    std::string bytes;
    {
        std::ifstream in(mod + "good.zip", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t dataStart = 30 + 5;  // local header and the name "a.lua"
    // Changes the six bytes from 37 to 42. The directory at the end of the archive stays intact,
    // so the archive still opens and lists its entry, and the damage shows only when the data is
    // read.
    for (size_t i = dataStart + 2; i < dataStart + 8; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
    writeFile(mod + "bad.zip", bytes);
    setRoots({mod});
    // Registered after the indexing, so only what the search and the read report is counted.
    ErrorListener listener;
    const auto matches = search(inFiles("needle"));
    EXPECT_EQ(matches.size(), 1u);  // the good archive's entry
    auto paths = listener.paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), mod + "bad.zip"), 1) << ::testing::PrintToString(paths);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), mod + "good.zip"), 0);

    SearchFileEntry read;
    // The direct read fails and is reported again, which raises the count from one to two.
    EXPECT_FALSE(engine->readFile(mod + "bad/a.lua", read));
    paths = listener.paths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), mod + "bad.zip"), 2);
}

namespace {

// The listing order, written independently of the engine: each folder's entries sorted by name
// without regard to ASCII case, then by bytes; a subfolder's files where the subfolder sorts.
bool nameBefore(const std::string& a, const std::string& b) {
    auto lower = [](std::string s) {
        // The cast matters: std::tolower is undefined for negative values, which bytes above 127
        // can be as plain char.
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string la = lower(a), lb = lower(b);
    // "Alpha" and "alpha" are equal once lowered, so the bytes decide and the capital comes first.
    // "_x" sorts before all the letters, because an underscore is below the lowercase ones.
    return la != lb ? la < lb : a < b;
}

void walkInOrder(const fs::path& folder, std::vector<std::string>& out) {
    std::vector<fs::directory_entry> entries;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string()[0] != '.') entries.push_back(e);
    // Names are compared, not whole paths. The folder "alpha" comes before "alpha.lua", whereas
    // comparing paths would put "alpha.lua" first, since a dot is below a slash.
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return nameBefore(a.path().filename().string(), b.path().filename().string());
    });
    for (const auto& e : entries) {
        if (e.is_directory())
            walkInOrder(e.path(), out);
        else if (e.path().extension() == ".lua")
            out.push_back(e.path().string());
    }
}

// Enough folders that several walk threads share them, with names that sort differently by case
// and by bytes; every Lua file holds `text` once.
void writeCaseTree(const std::string& mod, const std::string& text) {
    // Eight by eight names give 64 folders with one Lua file each and 64 Lua files beside them,
    // 128 in all. The text files and the hidden folders must not be listed.
    const char* names[] = {"Alpha", "alpha", "beta", "Gamma", "_x", "z", "Zed", "m"};
    int n = 0;
    for (const char* a : names)
        for (const char* b : names) {
            writeFile(mod + a + "/" + b + "/f" + std::to_string(n % 7) + ".lua", text);
            writeFile(mod + a + "/" + b + ".lua", text);
            writeFile(mod + a + "/" + b + "/notes.txt", text);
            writeFile(mod + a + "/.hidden/h.lua", text);
            ++n;
        }
}

}  // namespace

TEST_F(SearchEngineTest, IndexKeepsTheOrderOfAWalkOnOneThread) {
    writeCaseTree(mod, "x");
    std::vector<std::string> expected;
    walkInOrder(mod, expected);
    ASSERT_GT(expected.size(), 100u);
    // Thread timing differs from run to run, so the order is checked several times.
    for (int round = 0; round < 3; ++round) {
        // Clears the roots in between, so each round lists the tree anew. The paths below are
        // deliberately not sorted before the comparison.
        setRoots({});
        setRoots({mod});
        std::vector<std::string> paths;
        for (auto& f : engine->getIndexSnapshot()) paths.push_back(f.path);
        EXPECT_EQ(paths, expected);
    }
}

// Each file has one match, so the paths of the matches are the order in which files were
// delivered. It must equal the separate walk, with the pool and without it.
TEST_F(SearchEngineTest, ATextSearchKeepsTheOrderOfAWalkOnOneThreadWhileItsFilesAreSearchedAsListed) {
    writeCaseTree(mod, "local needle = 1\n");
    std::vector<std::string> expected;
    walkInOrder(mod, expected);
    ASSERT_GT(expected.size(), 100u);
    setRoots({mod});
    RecordingHandler aloneWindow;
    SearchEngine alone(0);
    alone.setProjectSource(&project);
    alone.setRoots(&aloneWindow, {mod});
    ASSERT_TRUE(waitFor([&] { return alone.isIdle(); }));
    for (int round = 0; round < 3; ++round) {
        for (SearchEngine* searching : {engine.get(), &alone}) {
            // Each engine announces to the window it was given with its roots, so the two must be
            // paired correctly.
            const Received r = searchWith(*searching, searching == &alone ? aloneWindow : window, inFiles("needle", Lua));
            std::vector<std::string> paths;
            for (const SearchMatch& m : r.matches) paths.push_back(m.path);
            ASSERT_EQ(paths, expected) << (searching == &alone ? "one thread" : "all cores");
            ASSERT_EQ(r.progress.size(), expected.size());
            EXPECT_EQ(r.progress.back(), 1.0f);
            // Files may finish out of order on several threads, yet the progress must never go
            // back.
            EXPECT_TRUE(std::is_sorted(r.progress.begin(), r.progress.end()));
        }
    }
}

TEST_F(SearchEngineTest, LinksBackUpTheWalkAreNotFollowed) {
    writeFile(mod + "a.lua", "needle");
    writeFile(mod + "sub/x.lua", "needle");
    // A relative target counts from the folder that holds the link, so "." makes "a" lead back to
    // mod itself, and ".." in sub does the same.
    fs::create_directory_symlink(".", mod + "a");
    fs::create_directory_symlink(".", mod + "b");
    fs::create_directory_symlink("..", mod + "sub/up");
    fs::create_directory_symlink("sub", mod + "other");  // not a loop: listed under both names
    setRoots({mod});
    std::vector<std::string> paths;
    for (auto& f : engine->getIndexSnapshot()) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{mod + "a.lua", mod + "other/x.lua", mod + "sub/x.lua"}));
    // One match in a.lua and one for each of the two names of x.lua.
    EXPECT_EQ(search(inFiles("needle")).size(), 3u);
}

TEST_F(SearchEngineTest, LookupsAndTheListingOfATextSearchDoNotLoopThroughLinks) {
    writeFile(mod + "main.lua", "x");
    writeFile(mod + "sub/x.lua", "x");
    fs::create_directory_symlink(".", mod + "a");
    fs::create_directory_symlink(".", mod + "b");
    fs::create_directory_symlink("..", mod + "sub/up");
    setRoots({mod});
    EXPECT_TRUE(engine->hasFile(mod + "sub/x.lua"));
    // Through the links this path leads back to mod, which has no such file. The lookup has to end
    // with a plain no.
    EXPECT_FALSE(engine->hasFile(mod + "a/b/a/missing.lua"));
    std::vector<SearchFileEntry> files;
    engine->listProjectFiles(inFiles("x", Lua), files);
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(SearchEngineTest, NewRootsStopTheIndexingOfTheOldOnes) {
    writeFile(mod + "main.lua", "x");
    // The whole machine, with the system's own looping links: long, and not the project any more.
    engine->setRoots(&window, {"/"});
    // Gives the walk of the whole machine time to get going, so that the new roots interrupt it
    // and do not simply replace a waiting request.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    engine->setRoots(&window, {mod});
    ASSERT_TRUE(waitFor([&] { return engine->isIdle(); }));
    // The bound is generous for a single file but meant to be far too short for finishing the old
    // walk.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::vector<std::string> paths;
    for (auto& f : engine->getIndexSnapshot()) paths.push_back(f.path);
    EXPECT_EQ(paths, std::vector<std::string>{mod + "main.lua"});
}

// Lists folders passed by the caller, which need not be the engine's roots. The exclude setting of
// the project still applies.
TEST_F(SearchEngineTest, AListingUnderGivenRootsKeepsKindsExcludesAndOrderAndStopsWhenCancelled) {
    writeFile(mod + "main.lua", "x");
    writeFile(mod + "data/items.xml", "x");
    writeFile(mod + "old/skip.lua", "x");
    writeFile(mod + "sub/b.lua", "x");
    writeFile(mod + "sub/notes.txt", "x");
    const std::string other = root.string() + "/other/";
    writeFile(other + "o.lua", "x");
    project.excludes = mod + "old";
    setRoots({other});  // the engine's own roots are not what it is asked to list

    std::vector<std::string> lua, luaAndXml;
    ASSERT_TRUE(engine->listFilePaths({mod}, Lua, lua));
    EXPECT_EQ(lua, (std::vector<std::string>{mod + "main.lua", mod + "sub/b.lua"}));
    ASSERT_TRUE(engine->listFilePaths({mod}, Lua | Xml, luaAndXml));
    // The folder "data" sorts before "main.lua", so its file comes first although it lies deeper.
    EXPECT_EQ(luaAndXml, (std::vector<std::string>{mod + "data/items.xml", mod + "main.lua", mod + "sub/b.lua"}));

    // Asked before each folder: a cancel after the first leaves the listing unfinished.
    std::atomic<int> asked{0};
    std::vector<std::string> stopped;
    // The first question is answered with no and the second with yes. A stopped listing returns
    // false, so a caller can tell it from a complete one.
    EXPECT_FALSE(engine->listFilePaths({mod}, Lua, stopped, [&] { return ++asked > 1; }));
    EXPECT_GT(asked.load(), 1);
}

TEST_F(SearchEngineTest, ACancelStopsTheWalkOfARunningTextSearch) {
    writeFile(mod + "main.lua", "x");
    const std::string levels = TestSupport::writeLinkedLevels(root.string() + "/levels/", 15, 60);
    setRoots({mod});
    // How long the whole walk takes here.
    const auto walkStart = std::chrono::steady_clock::now();
    std::vector<IndexedFile> all;
    // Times the uninterrupted walk on this machine, since a fixed limit would not suit both slow
    // and fast ones.
    ASSERT_TRUE(engine->indexRoots({levels}, all));
    const auto walk = std::chrono::steady_clock::now() - walkStart;
    ASSERT_EQ(all.size(), 1u);  // top.lua; the rest is of no searched kind
    // With 400 ms or more, the walk is still running after the pause of 100 ms. Waiting for its
    // end would then take at least 300 ms more, beyond the limit of half the walk, 200 ms.
    ASSERT_GT(walk, std::chrono::milliseconds(400)) << "the linked levels are walked too fast to tell";

    SearchParameters p = inFiles("needle", Lua);
    p.scope = CustomPath;
    p.customPath = levels;
    engine->startSearch(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    engine->cancel();
    // The next request is answered without waiting for the rest of the walk.
    SearchParameters quick;
    quick.findText = "main";
    const int id = engine->requestFindFiles(quick, &window);
    // Looks for this very id among the answers.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<int> answered = window.findFiles();
        return std::find(answered.begin(), answered.end(), id) != answered.end();
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, walk / 2)
        << "the whole walk takes " << std::chrono::duration_cast<std::chrono::milliseconds>(walk).count() << " ms";
}

namespace {
// A tmpfs mounted on a folder while alive (only root may mount); mounted() says whether it is.
struct ScopedTmpfs {
    explicit ScopedTmpfs(const std::string& at) : folder(at) {
        fs::create_directories(folder);
        // Without root rights the mount is not tried and ok stays false, so the test must ask
        // mounted() before it relies on it.
        ok = ::geteuid() == 0 && ::mount("dravik-test", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~ScopedTmpfs() {
        // Detaching works even if something still has a file open there, so the fixture can delete
        // the folder afterwards.
        if (ok) ::umount2(folder.c_str(), MNT_DETACH);
    }
    bool mounted() const { return ok; }
    std::string folder;
    bool ok = false;
};

// Follows links, as stat does, and gives -1 for a path that cannot be read. Two unreadable paths
// therefore count as the same device.
dev_t deviceOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : dev_t(-1);
}
}  // namespace

// "/" holds /proc, /sys, /dev and every mounted disk: a walk stays on the file system of its root,
// for a mount below it as for a link that leads to another file system, as find -L -xdev does.
TEST_F(SearchEngineTest, AListingStaysOnTheFileSystemOfItsRoot) {
    writeFile(mod + "main.lua", "x");
    writeFile(mod + "sub/b.lua", "x");
    fs::create_directory_symlink("sub", mod + "same");  // a link on the same file system is walked
    const ScopedTmpfs mounted(mod + "mnt");
    // Written only onto a real mount. Otherwise the file would lie on the root's own file system
    // and be listed rightly, which would break the expected list.
    if (mounted.mounted()) writeFile(mod + "mnt/mounted.lua", "x");
    // /dev/shm is a file system of its own (tmpfs) on every Linux.
    const std::string shared = "/dev/shm/dravik_search_" + std::to_string(::getpid()) + "/";
    writeFile(shared + "shared.lua", "x");
    fs::create_directory_symlink(shared, mod + "shm");
    const bool linkLeaves = deviceOf(shared) != deviceOf(mod);
    // Without a mount and with the temporary folder on the same device as /dev/shm, there would be
    // no border to test.
    ASSERT_TRUE(mounted.mounted() || linkLeaves) << "no second file system to leave the root for";

    std::vector<std::string> listed;
    ASSERT_TRUE(engine->listFilePaths({mod}, Lua, listed));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{mod + "main.lua", mod + "same/b.lua", mod + "sub/b.lua"}));
    // find -L -xdev walks the same files.
    std::string output;
    ASSERT_EQ(testsupport::runProgram({"find", "-L", mod, "-xdev", "-type", "f", "-name", "*.lua"}, output, false), 0);
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) found.push_back(line);
    std::sort(found.begin(), found.end());
    // Brings the paths that find prints into one form, with doubled slashes collapsed, so they
    // compare equal to the engine's.
    for (std::string& path : found) path = fs::path(path).lexically_normal().string();
    EXPECT_EQ(listed, found);
    // Set as the engine's roots, the index holds the same.
    setRoots({mod});
    std::vector<std::string> indexed;
    for (auto& f : engine->getIndexSnapshot()) indexed.push_back(f.path);
    std::sort(indexed.begin(), indexed.end());
    EXPECT_EQ(indexed, listed);
    // This folder lies outside root, so TearDown would not remove it.
    fs::remove_all(shared);
}

// A listing takes at most the limit's entries (files and folders), keeps what it listed by then,
// and says so in one log line however often the same roots are listed.
TEST_F(SearchEngineTest, AListingStopsAtItsEntryLimitWithOneLogLine) {
    // Ten folders with ten files each make 110 entries, more than twice the limit set below.
    for (int folder = 0; folder < 10; ++folder)
        for (int file = 0; file < 10; ++file)
            writeFile(mod + "d" + std::to_string(folder) + "/f" + std::to_string(file) + ".lua", "x");
    // The limit is static and so shared by all engines. The destructor puts the old value back
    // even when an ASSERT leaves the test early.
    struct Limit {
        size_t saved = SearchEngine::listingEntryLimit.exchange(50);
        ~Limit() { SearchEngine::listingEntryLimit = saved; }
    } limit;
    LogLines log;
    std::vector<std::string> listed, again;
    ASSERT_TRUE(engine->listFilePaths({mod}, Lua, listed));
    ASSERT_TRUE(engine->listFilePaths({mod}, Lua, again));
    // The third listing of the same roots, this time for the index; it must not log the line
    // again.
    setRoots({mod});
    EXPECT_GT(listed.size(), 0u);
    EXPECT_LT(listed.size(), 50u);  // some of the 50 entries are the folders
    EXPECT_LE(engine->getIndexSnapshot().size(), 50u);
    const std::string line = "Warning: The search roots are too large to index: only their first 50 files and "
                             "folders are listed (" + mod + ")\n";
    EXPECT_EQ(log.count(line), 1u);
    EXPECT_EQ(log.lines.size(), 1u);
    // Within the limit everything is listed, and nothing is said.
    SearchEngine::listingEntryLimit = 110;
    std::vector<std::string> all;
    ASSERT_TRUE(engine->listFilePaths({mod + "d3/"}, Lua, all));
    EXPECT_EQ(all.size(), 10u);
    EXPECT_EQ(log.lines.size(), 1u);
}
