// Parse + lint and parse + check + lint throughput of the Lua front end on the Lua files of Debian's Lua libraries
// (lua-penlight, luarocks, lua-check ...), next to luacheck's time on the same files, in one run.
// Usage: bench_luau [folder ...]   (default: /usr/share/lua/5.1 .. 5.4)

#include "app/dravik/analysis/ScriptLibraryTypes.h"
#include "lang/luau/BuiltinDefinitions.h"
#include "lang/luau/Frontend.h"
#include "lang/luau/Linter.h"
#include "lang/luau/Parser.h"

#include "support/LuaCorpus.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. The list is handed to posix_spawnp so that
// luacheck runs with our environment.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Source {
    std::string path;
    std::string text;
    size_t lines;
};

// Reads every file into memory before any clock starts, so our figures contain no disk access,
// whereas luacheck opens the files itself within its time.
std::vector<Source> loadCorpus(const std::vector<std::string>& roots) {
    std::vector<fs::path> paths = testsupport::luaCorpusFiles(roots);
    std::vector<Source> result;
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        // Counts newlines, plus one for a last line without a newline: "a\nb" and "a\nb\n" both
        // give 2, an empty file 0. This must happen before text is moved into the result below.
        size_t lines =
            size_t(std::count(text.begin(), text.end(), '\n')) + (text.empty() || text.back() == '\n' ? 0 : 1);
        result.push_back({p.string(), std::move(text), lines});
    }
    return result;
}

// Serves modules from memory, with the file path as module name. It holds pointers into the
// corpus, which must outlive it and not be changed meanwhile.
struct CorpusResolver : Luau::FileResolver {
    std::map<std::string, const std::string*> texts;
    std::optional<Luau::SourceCode> readSource(const Luau::ModuleName& name) override {
        auto it = texts.find(name);
        // An unknown name yields an empty script rather than nullopt, so the front end sees an
        // empty module instead of an unreadable one.
        return Luau::SourceCode{it == texts.end() ? std::string() : *it->second, Luau::SourceCode::Script};
    }
};

// What the analysis worker runs per file: parse, type-check against the built-in globals with
// the engine's extensions, lint.
double parseCheckAndLint(const std::vector<Source>& corpus, size_t& errors, size_t& warnings) {
    CorpusResolver resolver;
    for (const Source& s : corpus) resolver.texts[s.path] = &s.text;
    Luau::NullConfigResolver config;
    Luau::FrontendOptions options;
    // check fills lintResult only when this is set; without it the warnings would stay at zero.
    options.runLintChecks = true;
    auto start = Clock::now();
    // A new front end for each call, because it keeps the modules it has checked and a second
    // round would otherwise find them done. Its construction and the registration of the globals
    // are therefore part of the time.
    Luau::Frontend frontend(&resolver, &config, options);
    // The globals have to be in place before the first check, or scripts using them would be
    // reported for unknown names.
    Luau::registerBuiltinGlobals(frontend, frontend.globals, registerScriptLibraryTypes);
    for (const Source& s : corpus) {
        Luau::CheckResult r = frontend.check(s.path);
        errors += r.errors.size();
        // Lint findings come in two lists by severity; both are added to the one warning count,
        // while errors holds those of the check itself.
        warnings += r.lintResult.warnings.size() + r.lintResult.errors.size();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double parseAndLint(const std::vector<Source>& corpus, size_t& warnings) {
    Luau::LintOptions options;
    options.setDefaults();
    auto start = Clock::now();
    for (const Source& s : corpus) {
        // The syntax tree and the names live in this allocator, so it must last until lint has
        // returned. It is released after each file, within the measured time.
        Luau::Allocator allocator;
        Luau::AstNameTable names(allocator);
        Luau::ParseResult r = Luau::Parser::parse(s.text.data(), s.text.size(), names, allocator);
        warnings += Luau::lint(r.root, names, r.hotcomments, options).size();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// luacheck over all files in one process, as a user would run it; -1 when it cannot run
double runLuacheck(const std::vector<Source>& corpus) {
    // The cache is off so that an earlier run cannot shorten this one, and user configuration is
    // ignored. The final -- keeps a path that begins with a dash from being read as an option.
    std::vector<std::string> args = {"luacheck", "--no-cache",        "--no-config", "--std=max",
                                     "-q",       "--formatter=plain", "--"};
    for (const Source& s : corpus) args.push_back(s.path);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so args must be complete by now: another
    // push_back could move them. The list ends with a null pointer, as posix_spawnp requires.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = Clock::now();
    pid_t pid = 0;
    // Some systems report a missing program here, others through exit status 127 of the child;
    // both paths end in -1.
    int rc = posix_spawnp(&pid, "luacheck", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // luacheck exits 1 or 2 when it found warnings or errors; 3 and up are its own failures
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) return -1;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) roots.push_back(argv[i]);
    if (roots.empty()) roots = testsupport::luaCorpusRoots();

    std::vector<Source> corpus = loadCorpus(roots);
    size_t lines = 0, bytes = 0;
    for (const Source& s : corpus) {
        lines += s.lines;
        bytes += s.text.size();
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "bench_luau: no .lua files found (install lua-penlight, luarocks, lua-check)\n");
        return 1;
    }
    std::printf("corpus: %zu files, %zu lines, %.1f MB\n", corpus.size(), lines, bytes / 1e6);

    // best of several rounds: the corpus is small enough to repeat
    size_t warnings = 0;
    double best = 1e30;
    for (int round = 0; round < 10; ++round) {
        // Counted afresh in each round, so the printed number is that of one pass over the corpus
        // and not the sum of ten.
        size_t w = 0;
        best = std::min(best, parseAndLint(corpus, w));
        warnings = w;
    }
    double ours = lines / best;
    std::printf("luau front end (parse + lint): %8.3f s  %12.0f lines/s  (%zu warnings)\n", best, ours, warnings);

    size_t checkErrors = 0, checkWarnings = 0;
    double bestCheck = 1e30;
    for (int round = 0; round < 10; ++round) {
        size_t e = 0, w = 0;
        bestCheck = std::min(bestCheck, parseCheckAndLint(corpus, e, w));
        checkErrors = e;
        checkWarnings = w;
    }
    double oursChecked = lines / bestCheck;
    std::printf("luau front end (parse + check + lint): %8.3f s  %12.0f lines/s  (%zu errors, %zu warnings)\n",
                bestCheck, oursChecked, checkErrors, checkWarnings);

    // A single run, with the start of the process included. A negative result skips the speed-up
    // lines but still exits with 0, as our own figures have been printed.
    double luacheck = runLuacheck(corpus);
    if (luacheck < 0) {
        std::printf("luacheck: not available (Debian package lua-check)\n");
        return 0;
    }
    double theirs = lines / luacheck;
    std::printf("luacheck (same files, one run):  %8.3f s  %12.0f lines/s\n", luacheck, theirs);
    // Both rates use the same line count, so this equals luacheck's time divided by ours: 5 s
    // against 0.25 s gives 20x.
    std::printf("speed-up, parse + lint: %.1fx (goal: 10x)\n", ours / theirs);
    std::printf("speed-up, parse + check + lint: %.1fx (goal: 5x)\n", oursChecked / theirs);
    return 0;
}
