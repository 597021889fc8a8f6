// Debian's Lua libraries, which nobody here wrote: every file analysed without a crash, and its
// unknown globals compared file by file with luacheck's undefined-variable findings (113).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "support/LuaCorpus.h"
#include "support/PumpUntil.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

using Findings = std::map<std::string, std::set<std::pair<int, std::string>>>;  // file -> (line, name)

// Gathers the unknown-global errors of the content analysis by file and counts the events
// received. It binds no handler for symbol updates, so these do not add to the count.
class Collector : public wxEvtHandler {
public:
    Collector() {
        Bind(EVT_CONTENT_ANALYSIS, [this](wxCommandEvent& e) {
            for (const Diagnostic& d : static_cast<ContentAnalysisEvent&>(e).diagnostics) {
                static const std::regex unknown("^Unknown global '(.*)'$");
                std::smatch m;
                // Diagnostics count lines from 0 and luacheck from 1, so 1 is added here to make
                // the pairs comparable.
                if (d.kind == DiagnosticKind::Error && std::regex_match(d.message, m, unknown))
                    found[d.file].insert({d.line + 1, m[1]});
            }
            // Counted for each event, also one without findings; otherwise the wait below would
            // never end for a file that is clean.
            ++done;
        });
    }
    Findings found;
    size_t done = 0;
};

}  // namespace

TEST(LuacheckComparison, UnknownGlobalsOfDebiansLuaLibraries) {
    std::vector<std::string> files;
    for (const auto& path : testsupport::luaCorpusFiles({"/usr/share/lua/5.1"})) files.push_back(path.string());
    if (files.empty()) GTEST_SKIP() << "no Lua libraries under /usr/share/lua/5.1 (packages lua-penlight, lua-check)";
    // A file of our own that both must flag, so a silent luacheck cannot pass for agreement.
    TempDir dir;
    dir.write("probe.lua", "local t = {}\nprint(t, undefinedProbe)\n");
    files.push_back(dir / "probe.lua");

    // The symbol store is shared by the whole test program. Globals left by another test would
    // count as known and hide findings.
    SymbolDatabase::instance().clearProjectSymbols();
    SymbolDatabase::instance().loadScriptBinding("");
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    Collector ours;
    // Queued ahead of the analyses, with no files, so the globals of one library are not
    // registered as known for the others.
    manager.requestSymbolUpdate({}, &ours);
    // One request per file gives one event per file, which is what the count in the wait relies
    // on.
    for (const std::string& file : files) manager.requestContentAnalysis({file}, &ours);
    // The events arrive on this thread only while it pumps, so a plain blocking wait would never
    // see them.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return ours.done == files.size(); }, std::chrono::minutes(5)));

    // The configuration and cache are switched off so that settings on the machine cannot change
    // the result. The "--" ends the options, and the file names follow it.
    std::vector<std::string> arguments = {"luacheck", "--no-cache", "--no-config", "--std", "lua51", "--only", "113",
                                          "--codes", "--formatter", "plain", "--"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    std::string output;
    const int rc = testsupport::runProgram(arguments, output, false);
    // luacheck exits with a positive code when it has findings, which is expected here, so only a
    // negative result counts as a failure to run.
    ASSERT_GE(rc, 0) << "luacheck (Debian package lua-check) did not run";
    Findings theirs;
    std::istringstream lines(output);
    static const std::regex finding(R"(^(.*):(\d+):\d+: \(W113\) accessing undefined variable '?([^']*)'?$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // Keyed by the path as luacheck prints it, which must equal the path passed in for the two
        // maps to meet.
        if (std::regex_match(line, m, finding)) theirs[m[1]].insert({std::stoi(m[2]), m[3]});
    }

    // Every difference, with why. A finding of ours that luacheck lacks must match a row.
    struct Difference {
        // Compared with the end of the path, so a row holds wherever the library folder lies.
        const char* fileSuffix;
        const char* name;  // "" for any name in that file
        const char* why;
    };
    const Difference explained[] = {
        {"luarocks/cmd/init.lua", "arg", "luacheck's lua51 set includes the stand-alone interpreter's arg"},
        {"luarocks/core/cfg.lua", "arg", "the same"},
        {"luarocks/core/sysdetect.lua", "arg", "the same"},
        {"pl/lapp.lua", "arg", "the same"},
        {"pl/utils.lua", "warn", "the lines carry \"-- luacheck: ignore\", which only luacheck reads"},
        {"luacheck/utils.lua", "_ENV", "inside \"-- luacheck: push compat\", luacheck's own option"},
        {"luacheck/vendor/sha1/lua53_ops.lua", "",
         "Lua 5.3 operators: a syntax error for both; luacheck stops there (E011, not 113), our parser "
         "recovers and reads the parameters of the broken functions as globals"},
    };
    auto isExplained = [&](const std::string& file, const std::string& name) {
        for (const Difference& d : explained) {
            const std::string suffix = d.fileSuffix;
            // The length test has to come first: for a path shorter than the suffix the unsigned
            // subtraction would wrap around. An empty name in the row accepts any name in that
            // file.
            if (file.size() >= suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                (!*d.name || name == d.name))
                return true;
        }
        return false;
    };
    size_t same = 0, differences = 0;
    for (const std::string& file : files) {
        // The index operator creates an empty set for a file without findings, so a file clean on
        // both sides compares as equal.
        const auto& a = ours.found[file];
        const auto& b = theirs[file];
        for (const auto& f : a) {
            // A finding is a line and a name. The same name used twice on one line counts once on
            // both sides.
            if (b.count(f)) {
                ++same;
                continue;
            }
            ++differences;
            EXPECT_TRUE(isExplained(file, f.second)) << "ours only: " << file << ":" << f.first << " " << f.second;
        }
        // The other direction has no table of exceptions: whatever luacheck finds, our analysis
        // must find too.
        for (const auto& f : b)
            EXPECT_TRUE(a.count(f)) << "luacheck only: " << file << ":" << f.first << " " << f.second;
    }
    // The probe reads the undefined name on its second line. If the output format no longer
    // matched the expression, this would fail instead of leaving an empty set that agrees with
    // everything.
    EXPECT_TRUE(theirs[dir / "probe.lua"].count({2, "undefinedProbe"}));
    EXPECT_GE(same, 1u);
    std::printf("%zu files: %zu findings in both, %zu explained differences\n", files.size(), same, differences);
}
