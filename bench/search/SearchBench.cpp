// Search benchmark: a generated tree of source files (some inside zip archives); prints the cold
// index time, files indexed per second, and find-in-files times for a literal and a regular
// expression, next to ripgrep's times on the same plain files, from one run.
// Usage: bench_search [folder] [file count] [bytes per file]

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <minizip/zip.h>

#include "app/dravik/search/SearchEngine.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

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
    static const char* words[] = {"local", "function", "end", "return", "if", "then", "self", "value", "count",
                                  "table.insert", "print", "vehicle", "speed", "=", "(", ")", "nil", "true"};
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
    if (!fs::exists(dir / "done")) {
        fs::remove_all(dir);
        std::mt19937 rng(42);
        zipFile z = nullptr;
        int archive = -1;
        for (int i = 0; i < files; ++i) {
            std::string text = makeSource(rng, bytes, i);
            if (i % zipEvery == 0) {
                if (i / (zipEvery * 100) != archive) {
                    if (z) zipClose(z, nullptr);
                    archive = i / (zipEvery * 100);
                    fs::create_directories(dir / "archives");
                    z = zipOpen((dir / "archives" / ("pack" + std::to_string(archive) + ".zip")).c_str(), APPEND_STATUS_CREATE);
                }
                std::string name = "scripts/f" + std::to_string(i) + ".lua";
                zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1);
                zipWriteInFileInZip(z, text.data(), unsigned(text.size()));
                zipCloseFileInZip(z);
                continue;
            }
            fs::path p = dir / "plain" / ("d" + std::to_string(i % 50)) / ("f" + std::to_string(i) + ".lua");
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << text;
        }
        if (z) zipClose(z, nullptr);
        std::ofstream(dir / "done") << "1";
    }

    SearchEngine engine;
    Waiter window;
    // Cold index: everything (plain folders and archives).
    std::system("sync");
    auto t0 = Clock::now();
    engine.setRoots(&window, {root});
    while (!engine.isIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    auto t1 = Clock::now();
    size_t indexed = engine.getIndexSnapshot().size();
    std::printf("index: %zu files in %.3f s (%.0f files/s)\n", indexed, seconds(t0, t1), double(indexed) / seconds(t0, t1));

    auto runSearch = [&](SearchParameters p, const std::string& label) {
        int before = window.finished();
        auto a = Clock::now();
        engine.startSearch(p);
        while (window.finished() == before) std::this_thread::sleep_for(std::chrono::microseconds(200));
        auto b = Clock::now();
        SearchParameters out;
        std::vector<SearchMatch> m;
        engine.takeResults(window.finished(), out, m);
        std::printf("%-36s %8.3f s  %zu matches\n", label.c_str(), seconds(a, b), m.size());
        return seconds(a, b);
    };

    SearchParameters literal;
    literal.scope = CustomPath;
    literal.customPath = root + "plain/";
    literal.operation = FindInFiles;
    literal.fileKinds = Lua;
    literal.matchCase = true;
    literal.findText = "needleLiteral12";
    runSearch(literal, "warm-up (plain files)");
    double ours = runSearch(literal, "dravik literal, plain files");
    SearchParameters regex = literal;
    regex.mode = RegularExpression;
    regex.findText = "needleLiteral1[0-9]+";
    double oursRegex = runSearch(regex, "dravik regex, plain files");
    SearchParameters all = literal;
    all.scope = EntireProject;
    runSearch(all, "dravik literal, files + archives");

    std::string plain = "'" + root + "plain/'";
    double rg = timeCommand("rg -c -s -F needleLiteral12 " + plain + " > /dev/null");
    double rg1 = timeCommand("rg -j1 -c -s -F needleLiteral12 " + plain + " > /dev/null");
    double rgRegex = timeCommand("rg -j1 -c -s 'needleLiteral1[0-9]+' " + plain + " > /dev/null");
    std::printf("ripgrep literal (all cores)          %8.3f s\n", rg);
    std::printf("ripgrep literal (one thread)         %8.3f s\n", rg1);
    std::printf("ripgrep regex (one thread)           %8.3f s\n", rgRegex);
    std::printf("ratio literal dravik/ripgrep(all cores): %.2f, dravik/ripgrep(one thread): %.2f\n", ours / rg, ours / rg1);
    std::printf("ratio regex dravik/ripgrep(one thread): %.2f\n", oursRegex / rgRegex);
    return 0;
}
