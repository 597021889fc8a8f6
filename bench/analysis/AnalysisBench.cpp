// The Lua analysis on a generated project of about 100,000 lines in 200 files (Class and Enum
// declarations, methods, LuaDoc blocks, "--#debug" lines) over a script binding of about 2,000
// engine functions, measured in one run next to universal-ctags and luacheck on the same files.
// Usage: bench_analysis

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "../support/LuaBenchProject.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The timed steps call this before they read the clock, so a figure runs until the manager reports
// itself idle. The 200 microsecond poll can add about one sleep to each figure, which is small
// beside steps lasting many milliseconds.
void waitIdle(LuaAnalysisManager& manager) {
    while (!manager.isIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Returns the wall-clock seconds of one run, or -1 when the exit code is below 0 or above 2. Codes
// 1 and 2 still count as a measurement, because luacheck ends with them when it has found warnings
// or errors in the files it did check.
double timeProgram(const std::vector<std::string>& arguments) {
    std::string output;
    const auto start = Clock::now();
    const int rc = testsupport::runProgram(arguments, output, false);
    const double took = seconds(start);
    return rc < 0 || rc > 2 ? -1 : took;
}

}  // namespace

int main() {
    TempDir dir;
    const BenchSupport::LuaBenchProject generated;
    std::vector<std::string> files;
    const size_t lines = generated.write(dir, files);
    // The one-file step takes its path from here and its line count from bigFileText(), so the
    // generator has to list the big file last for the two to match.
    const std::string bigPath = files.back();
    const size_t bigLines = BenchSupport::LuaBenchProject::lineCount(generated.bigFileText());

    generated.openAsProject(dir);
    const ProjectModel& project = ProjectModel::instance();
    SymbolDatabase& database = SymbolDatabase::instance();
    dir.mkdir("cache");
    database.cacheFolder = dir / "cache";
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    // Starting the manager and waiting for it here keeps its start-up work out of the first timed
    // update.
    manager.restart();
    waitIdle(manager);

    std::printf("project: %zu files, %zu lines; binding: %d engine functions\n", files.size(), lines,
                generated.engineClasses * generated.engineMethods);

    auto start = Clock::now();
    manager.requestSymbolUpdate(files, nullptr);
    waitIdle(manager);
    const double fullUpdate = seconds(start);

    // The save has to stay before the restart below, and no file is touched in between, so that
    // the reopen step runs on files unchanged since the save.
    start = Clock::now();
    database.saveCache(project.projectName, project.projectFilePath);
    const double cacheSave = seconds(start);

    start = Clock::now();
    // Here the restart belongs to the figure, unlike the first one above, since reopening a
    // project includes it.
    manager.restart();
    manager.requestSymbolUpdate(files, nullptr);
    waitIdle(manager);
    const double reopen = seconds(start);

    // Two unchanged files: a request of several files extracts every other file of the project
    // again, then builds the checker and the bridge again.
    start = Clock::now();
    manager.requestSymbolUpdate({files[0], files[1]}, nullptr);
    waitIdle(manager);
    const double twoFiles = seconds(start);

    // Only the write time changes, not the text, so the file looks edited. This happens before the
    // clock starts.
    fs::last_write_time(bigPath, fs::file_time_type::clock::now());
    start = Clock::now();
    manager.requestSymbolUpdate({bigPath}, nullptr);
    // Both requests are made before the single wait, so the figure covers them together and cannot
    // be split into update and analysis.
    manager.requestContentAnalysis({bigPath}, nullptr);
    waitIdle(manager);
    const double oneFile = seconds(start);

    std::vector<std::string> ctags = {"ctags", "-R", "--languages=Lua", "-f", dir / "tags", dir / "scripts"};
    const double ctagsTime = timeProgram(ctags);
    // Without cache and configuration, neither earlier results nor a user's settings change the
    // time. The closing "--" ends the options, so the paths appended next are read as files.
    std::vector<std::string> luacheck = {"luacheck", "--no-cache", "--no-config", "--std", "lua51", "-q",
                                         "--formatter=plain", "--"};
    luacheck.insert(luacheck.end(), files.begin(), files.end());
    const double luacheckTime = timeProgram(luacheck);

    std::printf("full symbol update (rebuild included): %8.3f s\n", fullUpdate);
    std::printf("two unchanged files (the rest again):  %8.3f s\n", twoFiles);
    std::printf("cache save:                            %8.3f s\n", cacheSave);
    std::printf("reopen with unchanged files:           %8.3f s\n", reopen);
    std::printf("one-file update + content analysis (%zu lines): %8.3f s\n", bigLines, oneFile);
    // A time of -1 must not reach the division. The ratio reads as how many times longer the full
    // update takes: 2.0 s against 0.5 s prints 4.0x.
    if (ctagsTime >= 0)
        std::printf("universal-ctags -R --languages=Lua:    %8.3f s  (full update / ctags = %.1fx)\n", ctagsTime,
                    fullUpdate / ctagsTime);
    else
        std::printf("universal-ctags: not available (Debian package universal-ctags)\n");
    if (luacheckTime >= 0)
        std::printf("luacheck --std lua51 (same files):     %8.3f s\n", luacheckTime);
    else
        std::printf("luacheck: not available (Debian package lua-check)\n");
    return 0;
}
