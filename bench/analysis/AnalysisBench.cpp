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
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int fileCount = 200;
constexpr int classesPerFile = 5;
constexpr int methodsPerClass = 7;
constexpr int engineClasses = 100;
constexpr int engineMethods = 20;

std::string bindingText() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<scriptBinding>\n";
    for (int c = 0; c < engineClasses; ++c)
        for (int m = 0; m < engineMethods; ++m)
            xml += "  <function name=\"Engine" + std::to_string(c) + ":call" + std::to_string(m) +
                   "\" desc=\"An engine function\"><input><param name=\"value\" type=\"integer\"/></input>"
                   "<output><param name=\"result\" type=\"float\"/></output></function>\n";
    return xml + "</scriptBinding>\n";
}

// About 500 lines in the engine's idioms.
std::string fileText(int f) {
    std::string text;
    for (int c = 0; c < classesPerFile; ++c) {
        const std::string cls = "Class" + std::to_string(f) + "_" + std::to_string(c);
        const std::string base = c == 0 ? (f == 0 ? "" : "Class" + std::to_string(f - 1) + "_0") : "Class" +
                                                                                                    std::to_string(f) + "_0";
        text += "---A class of the project\n" + cls + " = {}\nlocal " + cls + "_mt = Class(" + cls +
                (base.empty() ? "" : ", " + base) + ")\n\n";
        text += cls + ".STATE = {IDLE = 1, RUNNING = 2, MAX_SPEED = 120}\n";
        text += "Enum(" + cls + ".STATE)\n\n";
        for (int m = 0; m < methodsPerClass; ++m) {
            text += "---Does step " + std::to_string(m) + "\n-- @param integer amount how much\n"
                    "-- @return boolean done when finished\n";
            text += "function " + cls + ":step" + std::to_string(m) + "(amount)\n";
            text += "    local total = amount * 2\n";
            text += "    --#debug print(\"step\", total)\n";
            text += "    self.counter = (self.counter or 0) + total\n";
            text += "    if total > 10 then\n        Engine" + std::to_string((f + m) % engineClasses) + ".call" +
                    std::to_string(m % engineMethods) + "(total)\n    end\n";
            text += "    return total > 100\nend\n\n";
        }
    }
    text += "g_instance" + std::to_string(f) + " = Class" + std::to_string(f) + "_0.new()\n";
    return text;
}

void waitIdle(LuaAnalysisManager& manager) {
    while (!manager.isIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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
    dir.write("binding.xml", bindingText());
    std::vector<std::string> files;
    size_t lines = 0;
    for (int f = 0; f < fileCount; ++f) {
        const std::string name = "scripts/file" + std::to_string(f) + ".lua";
        const std::string text = fileText(f);
        lines += size_t(std::count(text.begin(), text.end(), '\n'));
        dir.write(name, text);
        files.push_back(dir / name);
    }
    std::string big;
    while (std::count(big.begin(), big.end(), '\n') < 2000) big += fileText(fileCount);
    dir.write("scripts/big.lua", big);
    const std::string bigPath = dir / "scripts/big.lua";
    files.push_back(bigPath);
    lines += size_t(std::count(big.begin(), big.end(), '\n'));
    // Every file older than now, so a later touch is a change.
    for (const std::string& f : files)
        fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::seconds(60));

    ProjectModel& project = ProjectModel::instance();
    project.projectName = "Bench";
    project.projectFilePath = dir / "bench.dvp";
    project.scriptBinding = dir / "binding.xml";
    SymbolDatabase& database = SymbolDatabase::instance();
    dir.mkdir("cache");
    database.cacheFolder = dir / "cache";
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    manager.restart();
    waitIdle(manager);

    std::printf("project: %zu files, %zu lines; binding: %d engine functions\n", files.size(), lines,
                engineClasses * engineMethods);

    auto start = Clock::now();
    manager.requestSymbolUpdate(files, nullptr);
    waitIdle(manager);
    const double fullUpdate = seconds(start);

    start = Clock::now();
    database.saveCache(project.projectName, project.projectFilePath);
    const double cacheSave = seconds(start);

    start = Clock::now();
    manager.restart();
    manager.requestSymbolUpdate(files, nullptr);
    waitIdle(manager);
    const double reopen = seconds(start);

    // Two unchanged files: nothing to extract, only the checker and the bridge are built again.
    start = Clock::now();
    manager.requestSymbolUpdate({files[0], files[1]}, nullptr);
    waitIdle(manager);
    const double rebuild = seconds(start);

    fs::last_write_time(bigPath, fs::file_time_type::clock::now());
    start = Clock::now();
    manager.requestSymbolUpdate({bigPath}, nullptr);
    manager.requestContentAnalysis({bigPath}, nullptr);
    waitIdle(manager);
    const double oneFile = seconds(start);

    std::vector<std::string> ctags = {"ctags", "-R", "--languages=Lua", "-f", dir / "tags", dir / "scripts"};
    const double ctagsTime = timeProgram(ctags);
    std::vector<std::string> luacheck = {"luacheck", "--no-cache", "--no-config", "--std", "lua51", "-q",
                                         "--formatter=plain", "--"};
    luacheck.insert(luacheck.end(), files.begin(), files.end());
    const double luacheckTime = timeProgram(luacheck);

    std::printf("full symbol update (rebuild included): %8.3f s\n", fullUpdate);
    std::printf("  of which checker and bridge rebuild: %8.3f s\n", rebuild);
    std::printf("cache save:                            %8.3f s\n", cacheSave);
    std::printf("reopen with unchanged files:           %8.3f s\n", reopen);
    std::printf("one-file update + content analysis (%zu lines): %8.3f s\n",
                size_t(std::count(big.begin(), big.end(), '\n')), oneFile);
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
