// Search benchmark: a generated tree of source files (some inside zip archives); prints the cold
// index time, files indexed per second, and find-in-files times for a literal and a regular
// expression, next to ripgrep's times on the same plain files, from one run.
// Usage: bench_search [folder] [file count] [bytes per file]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <minizip/zip.h>

#include "app/dravik/search/SearchEngine.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Turns the engine's finish callback into a value that main can poll. queueFinished stores the
// request id under the mutex, and runSearch sleeps until finished() returns something other than
// it did before the search. This works only while consecutive searches finish with different ids.
class Waiter : public ISearchReplyHandler {
public:
    void queueProgress(float) override {}
    void queueFindFilesFinished(int) override {}
    void queueFinished(int requestId) override {
        std::lock_guard<std::mutex> g(lock);
        lastFinished = requestId;
    }
    int finished() {
        std::lock_guard<std::mutex> g(lock);
        return lastFinished;
    }
    std::mutex lock;
    int lastFinished = -1;
};

std::string makeSource(std::mt19937& rng, size_t bytes, int index) {
    static const char* words[] = {"local", "function", "end",          "return", "if",      "then",  "self",
                                  "value", "count",    "table.insert", "print",  "vehicle", "speed", "=",
                                  "(",     ")",        "nil",          "true"};
    std::string s;
    s.reserve(bytes + 80);
    int line = 0;
    while (s.size() < bytes) {
        for (int w = 0; w < 8; ++w) {
            s += words[rng() % (sizeof(words) / sizeof(words[0]))];
            s += ' ';
        }
        if (++line % 97 == 0) s += "needleLiteral" + std::to_string(index);
        s += '\n';
    }
    return s;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Gives the wall time of a shell command, or -1 when no shell could be started. The exit status is
// not treated as a failure, because ripgrep exits with 1 when it finds nothing, as in the search
// without hits.
double timeCommand(const std::string& cmd) {
    auto t0 = Clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = Clock::now();
    if (rc == -1) return -1;
    return seconds(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "dravik_search_bench";
    int files = argc > 2 ? std::atoi(argv[2]) : 10000;
    size_t bytes = argc > 3 ? size_t(std::atoll(argv[3])) : 20000;
    const int zipEvery = 10;  // every tenth file goes into an archive

    std::string root = dir.string() + "/";
    // The marker is written last, so a tree without it is absent or half built and is generated
    // again from an empty folder. A finished tree is reused as it stands; another file count or
    // size needs a fresh folder.
    if (!fs::exists(dir / "done")) {
        fs::remove_all(dir);
        // The fixed seed makes every build produce the same texts. All files draw from this one
        // generator in turn, so a change to makeSource or to the file order changes the files
        // after it too.
        std::mt19937 rng(42);
        zipFile z = nullptr;
        int archive = -1;
        for (int i = 0; i < files; ++i) {
            std::string text = makeSource(rng, bytes, i);
            if (i % zipEvery == 0) {
                // Starts a new archive every 1000 indexes: file 990 goes into pack0 and file 1000
                // into pack1, which makes 100 members per archive. The initial -1 differs from 0,
                // so file 0 opens the first one.
                if (i / (zipEvery * 100) != archive) {
                    // Closing writes the zip's central directory, without which the archive could
                    // not be read.
                    if (z) zipClose(z, nullptr);
                    archive = i / (zipEvery * 100);
                    fs::create_directories(dir / "archives");
                    z = zipOpen((dir / "archives" / ("pack" + std::to_string(archive) + ".zip")).c_str(),
                                APPEND_STATUS_CREATE);
                }
                std::string name = "scripts/f" + std::to_string(i) + ".lua";
                zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1);
                zipWriteInFileInZip(z, text.data(), unsigned(text.size()));
                zipCloseFileInZip(z);
                continue;
            }
            // Multiples of ten never get here, so d0, d10, d20, d30 and d40 are not created. The
            // other 45 folders share the 9,000 plain files of a default run, 200 in each.
            fs::path p = dir / "plain" / ("d" + std::to_string(i % 50)) / ("f" + std::to_string(i) + ".lua");
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << text;
        }
        // The loop closes an archive only when the next one begins, so the last is still open
        // here; z is null when no file was made.
        if (z) zipClose(z, nullptr);
        std::ofstream(dir / "done") << "1";
    }

    // Cold index: everything (plain folders and archives).
    Waiter window;
    // Declared after its handler, so it is destroyed first and the handler outlives it.
    SearchEngine engine;
    // Writes the new files to disk first, so that their write-back does not run during the timed
    // index.
    std::system("sync");
    auto t0 = Clock::now();
    // The indexing goes on after setRoots returns, so the time runs until the engine reports idle.
    // Polling can add about one sleep interval to the figure.
    engine.setRoots(&window, {root});
    while (!engine.isIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto t1 = Clock::now();
    size_t indexed = engine.getIndexSnapshot().size();
    std::printf("index: %zu files in %.3f s (%.0f files/s)\n", indexed, seconds(t0, t1),
                double(indexed) / seconds(t0, t1));

    Waiter oneWindow;
    SearchEngine one(1);  // the same engine with one search thread
    one.setRoots(&oneWindow, {root});
    while (!one.isIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));

    // Best of three runs of one search; prints the time and the match count.
    auto runSearch = [&](SearchEngine& e, Waiter& w, SearchParameters p, const std::string& label,
                         size_t* count = nullptr) {
        // Larger than any real time, so the first run replaces it.
        double best = 1e9;
        size_t found = 0;
        for (int run = 0; run < 3; ++run) {
            // Has to be read before the search starts. If a quick search finished first, its id
            // would be taken as the old value and the loop below would never end.
            int before = w.finished();
            auto a = Clock::now();
            e.startSearch(p);
            while (w.finished() == before) std::this_thread::sleep_for(std::chrono::microseconds(100));
            auto b = Clock::now();
            SearchParameters out;
            std::vector<SearchMatch> m;
            // The results are fetched after the second clock reading, so copying them out is not
            // part of the time.
            e.takeResults(w.finished(), out, m);
            best = std::min(best, seconds(a, b));
            found = m.size();
        }
        std::printf("  %-44s %8.3f s  %zu matches\n", label.c_str(), best, found);
        if (count) *count = found;
        return best;
    };
    // ripgrep prints every matching line with its number into a file (not /dev/null, which lets it
    // stop at the first match), as the window gets every line.
    auto ripgrep = [&](const std::string& args, const std::string& where, const std::string& label) {
        // -s keeps ripgrep case-sensitive, like matchCase in our searches, and --no-config keeps a
        // user's settings out of the run. The folder and pattern go to a shell, so callers pass
        // them already quoted.
        double best = 1e9;
        for (int run = 0; run < 3; ++run)
            best = std::min(best,
                            timeCommand("rg --no-config -n -s " + args + " " + where + " > /tmp/dravik_bench_rg.out"));
        std::printf("  %-44s %8.3f s\n", label.c_str(), best);
        return best;
    };
    // One line of the final table. Both times are in seconds, and "against" names the command that
    // gave the reference.
    struct Row {
        std::string work;
        double ours, reference;
        std::string against;
        double goal = 0;  // highest ratio that meets the goal; 0: none set
    };
    std::vector<Row> rows;

    // Goals hold for all cores: the search alone (index built when the project opened) next to
    // ripgrep's whole run.
    auto compare = [&](const std::string& title, const std::string& folder, const std::string& literalText,
                       const std::string& regexText, bool goals = false) {
        std::printf("\n%s (%s)\n", title.c_str(), folder.c_str());
        SearchParameters literal;
        literal.scope = CustomPath;
        literal.customPath = folder;
        literal.operation = FindInFiles;
        literal.fileKinds = Lua;
        literal.matchCase = true;
        literal.findText = literalText;
        // Copied after the other fields are set, so the two searches differ only in mode and text.
        SearchParameters regex = literal;
        regex.mode = RegularExpression;
        regex.findText = regexText;
        const std::string where = "'" + folder + "'";
        const std::string rgLiteral = "-F '" + literalText + "'", rgRegex = "'" + regexText + "'";
        // This result is dropped. It brings the files into the system's page cache, so that the
        // first timed search does not pay for reading the disk.
        runSearch(one, oneWindow, literal, "warm-up");
        const double lit1 = runSearch(one, oneWindow, literal, "dravik literal, one thread");
        const double litN = runSearch(engine, window, literal, "dravik literal, all cores");
        const double re1 = runSearch(one, oneWindow, regex, "dravik regex, one thread");
        const double reN = runSearch(engine, window, regex, "dravik regex, all cores");
        const double rgLit1 = ripgrep("-j1 " + rgLiteral, where, "ripgrep literal -j1");
        const double rgLitN = ripgrep(rgLiteral, where, "ripgrep literal (default threads)");
        const double rgRe1 = ripgrep("-j1 " + rgRegex, where, "ripgrep regex -j1");
        const double rgReN = ripgrep(rgRegex, where, "ripgrep regex (default threads)");
        rows.push_back({title + ": literal '" + literalText + "', one thread", lit1, rgLit1, "rg -j1"});
        rows.push_back({title + ": regex '" + regexText + "', one thread", re1, rgRe1, "rg -j1"});
        // Only the rows for all cores can carry a goal: no slower than ripgrep for a literal, at
        // most 1.5 times its time for a regular expression.
        rows.push_back({title + ": literal, all cores", litN, rgLitN, "rg", goals ? 1.0 : 0.0});
        rows.push_back({title + ": regex, all cores", reN, rgReN, "rg", goals ? 1.5 : 0.0});
    };
    // The index build (listing the roots) next to find listing the same tree, best of three.
    auto compareIndex = [&](const std::string& title, const std::string& folder) {
        double best = 1e9;
        size_t count = 0;
        for (int run = 0; run < 3; ++run) {
            // A new engine for each run, so none of them starts with an index left by the one
            // before.
            Waiter w;
            SearchEngine e;
            auto a = Clock::now();
            e.setRoots(&w, {folder});
            while (!e.isIdle()) std::this_thread::sleep_for(std::chrono::microseconds(100));
            best = std::min(best, seconds(a, Clock::now()));
            count = e.getIndexSnapshot().size();
        }
        double findBest = 1e9;
        for (int run = 0; run < 3; ++run)
            findBest = std::min(findBest, timeCommand("find '" + folder + "' > /tmp/dravik_bench_find.out"));
        std::printf("\n%s index build (%s): dravik %.3f s (%zu files), find %.3f s\n", title.c_str(), folder.c_str(),
                    best, count, findBest);
        rows.push_back({title + ": index build", best, findBest, "find", 1.5});
    };

    // Needles end in the file's index, so the literal hits plain files 12, 121 to 129 and 1200 to
    // 1299 without the multiples of ten: 100 files of a default tree, with about four hits each.
    // The expression needs a further digit after the 1 and hits 999 files.
    compare("generated tree, few hits", root + "plain/", "needleLiteral12", "needleLiteral1[0-9]+");
    compare("generated tree, many hits", root + "plain/", "vehicle", "speed [a-z]+");

    // The same files with "\r\n" line ends (projects written on Windows): their regular
    // expressions run on the present engine behind its fixed-start filter.
    const fs::path crlf = fs::temp_directory_path() / "dravik_search_crlf";
    if (!fs::exists(crlf / ".done")) {
        fs::remove_all(crlf);
        for (auto it = fs::recursive_directory_iterator(root + "plain/"); it != fs::recursive_directory_iterator();
             ++it) {
            if (!it->is_regular_file()) continue;
            std::ifstream in(it->path(), std::ios::binary);
            // Reads the raw bytes with no line-end translation. The extra parentheses around the
            // first iterator keep this from being parsed as a function declaration.
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), out;
            // One '\r' is added per line of about 45 bytes, so a fortieth more normally suffices;
            // for 20,000 bytes that is 500 against some 440 lines.
            out.reserve(text.size() + text.size() / 40);
            for (char c : text) {
                if (c == '\n') out += '\r';
                out += c;
            }
            const fs::path target = crlf / fs::relative(it->path(), root + "plain/");
            fs::create_directories(target.parent_path());
            std::ofstream(target, std::ios::binary) << out;
        }
        std::ofstream(crlf / ".done") << "1";
    }
    compare("generated tree, CRLF line ends", crlf.string() + "/", "needleLiteral12", "needleLiteral1[0-9]+");

    // A real tree: /usr/include (about 23,000 files, 300 MB) mirrored as hard links named .lua, so
    // that both tools read the very same files.
    const fs::path realSource =
        std::getenv("DRAVIK_BENCH_REAL_TREE") ? std::getenv("DRAVIK_BENCH_REAL_TREE") : "/usr/include";
    const fs::path real = fs::temp_directory_path() / "dravik_search_real";
    if (fs::exists(realSource) && !fs::exists(real / ".done")) {
        fs::remove_all(real);
        for (auto it = fs::recursive_directory_iterator(realSource, fs::directory_options::skip_permission_denied);
             it != fs::recursive_directory_iterator(); ++it) {
            std::error_code ec;
            // is_regular_file follows links, so symbolic links need their own test. The error code
            // makes an unreadable entry count as not regular instead of throwing.
            if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
            const fs::path target = real / fs::relative(it->path(), realSource);
            fs::create_directories(target.parent_path(), ec);
            // The suffix is appended, not exchanged: stdio.h becomes stdio.h.lua, so names that
            // differ only in their extension stay apart.
            fs::create_hard_link(it->path(), target.string() + ".lua", ec);
            // Hard links cannot cross file systems, for instance when the temporary folder is a
            // separate mount; the file is copied then.
            if (ec) fs::copy_file(it->path(), target.string() + ".lua", ec);
        }
        std::ofstream(real / ".done") << "1";
    }
    // Tested apart from the build above, so a mirror from an earlier run still serves when the
    // source folder is gone.
    if (fs::exists(real / ".done")) {
        const std::string title = "real tree " + realSource.string();
        compareIndex(title, real.string() + "/");
        compare(title + ", no hits", real.string() + "/", "zqxjNoSuchWordAnywhere", "zqxj[a-z]+Anywhere", true);
        compare(title + ", many hits", real.string() + "/", "struct", "struct [a-z_]+ \\{", true);
    }

    // A runaway expression on one 4 MB line: ours is bounded and reports the file as too complex.
    const fs::path runaway = fs::temp_directory_path() / "dravik_search_runaway";
    fs::create_directories(runaway);
    std::ofstream(runaway / "line.lua", std::ios::binary) << std::string(4 * 1024 * 1024, 'a') << "\n";
    std::printf("\nrunaway expression 'needle|(a+)+b' on one 4 MB line\n");
    SearchParameters bomb;
    bomb.scope = CustomPath;
    bomb.customPath = runaway.string() + "/";
    bomb.operation = FindInFiles;
    bomb.fileKinds = Lua;
    bomb.matchCase = true;
    bomb.mode = RegularExpression;
    // The line has no b, so (a+)+b can never match, but a backtracking engine tries each way to
    // split the run of a's: 8 ways for four letters, doubling with each further one.
    bomb.findText = "needle|(a+)+b";
    const double bombOurs = runSearch(engine, window, bomb, "dravik");
    const double bombRg = ripgrep("-j1 'needle|(a+)+b'", "'" + runaway.string() + "'", "ripgrep -j1");
    rows.push_back({"runaway 'needle|(a+)+b', 4 MB line", bombOurs, bombRg, "rg -j1"});

    std::printf("\n| work | dravik | reference | ratio | goal |\n|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        // Above 1 means slower than the reference.
        const double ratio = r.ours / r.reference;
        char goal[64] = "";
        // Rows without a goal keep an empty cell. The unrounded ratio is compared, so 1.504
        // against a goal of 1.5 prints as 1.50x and still counts as missed.
        if (r.goal > 0) std::snprintf(goal, sizeof goal, "<= %.1fx: %s", r.goal, ratio <= r.goal ? "met" : "missed");
        std::printf("| %s | %.3f s | %s %.3f s | %.2fx | %s |\n", r.work.c_str(), r.ours, r.against.c_str(),
                    r.reference, ratio, goal);
    }
    return 0;
}
