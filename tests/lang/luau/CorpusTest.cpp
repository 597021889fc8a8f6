// The front end against the reference tools on real Lua code: every file Debian's Lua libraries
// ship (and the hand-made files in data/syntax) must parse exactly when `luac5.1 -p` accepts it,
// and the unused locals and functions must be those luacheck reports, apart from the listed
// differences.

#include "lang/luau/BuiltinDefinitions.h"
#include "lang/luau/Frontend.h"
#include "lang/luau/Linter.h"
#include "lang/luau/Parser.h"

#include <gtest/gtest.h>

#include "support/LuaCorpus.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

extern char** environ;

using namespace Luau;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool onPath(const std::string& program) {
    const char* path = getenv("PATH");
    std::stringstream ss(path ? path : "");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

// Runs a program without a shell; its standard output goes to `output`. Returns the exit code.
int run(const std::vector<std::string>& args, std::string* output) {
    fs::path outPath = fs::temp_directory_path() / ("luau_corpus_" + std::to_string(getpid()) + ".out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = readFile(outPath);
    fs::remove(outPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<fs::path> corpusFiles() { return testsupport::luaCorpusFiles(); }

std::vector<fs::path> handMadeFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(DRAVIK_TEST_DATA_DIR) / "syntax"))
        if (entry.path().extension() == ".lua") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

struct Unused {
    std::string file;
    unsigned line;  // from 1, as luacheck counts
    unsigned column;
    std::string name;
    bool operator<(const Unused& o) const {
        return std::tie(file, line, column, name) < std::tie(o.file, o.line, o.column, o.name);
    }
};

// Global function definitions: FunctionUnused reports those too, luacheck has no counterpart.
struct GlobalFunctions : AstVisitor {
    std::set<std::pair<unsigned, unsigned>> positions;
    bool visit(AstStatFunction* node) override {
        if (AstExprGlobal* g = node->name->as<AstExprGlobal>())
            positions.insert({g->location.begin.line, g->location.begin.column});
        return true;
    }
};

}  // namespace

TEST(LuauCorpus, ParsesExactlyWhatLuac51Accepts) {
    if (!onPath("luac5.1")) GTEST_SKIP() << "luac5.1 (Debian lua5.1) is not installed";

    std::vector<fs::path> files = corpusFiles();
    ASSERT_GE(files.size(), 100u) << "the Lua corpus (lua-penlight, luarocks, lua-check) is not installed";
    std::vector<fs::path> made = handMadeFiles();
    ASSERT_GE(made.size(), 10u);
    files.insert(files.end(), made.begin(), made.end());

    size_t rejected = 0;
    for (const fs::path& file : files) {
        int rc = run({"luac5.1", "-p", "--", file.string()}, nullptr);
        ASSERT_GE(rc, 0) << "could not run luac5.1";
        bool luacAccepts = rc == 0;
        rejected += luacAccepts ? 0 : 1;

        std::string text = readFile(file);
        Allocator allocator;
        AstNameTable names(allocator);
        ParseResult r = Parser::parse(text.data(), text.size(), names, allocator);
        EXPECT_EQ(r.errors.empty(), luacAccepts)
            << file
            << (r.errors.empty() ? std::string(": parsed, luac5.1 refuses it")
                                 : ": " + std::to_string(r.errors[0].getLocation().begin.line + 1) + ": " +
                                       r.errors[0].getMessage());
    }
    EXPECT_GE(rejected, 10u);  // the corpus exercises both outcomes
}

TEST(LuauCorpus, UnusedLocalsAndFunctionsAgreeWithLuacheck) {
    if (!onPath("luacheck")) GTEST_SKIP() << "luacheck (Debian lua-check) is not installed";

    std::vector<fs::path> files = corpusFiles();
    ASSERT_GE(files.size(), 100u);

    // ours
    std::set<Unused> ours;
    std::vector<std::string> args = {
        "luacheck", "--formatter=plain", "--codes", "--no-color", "--no-config", "--std=max", "--only", "211", "231",
        "--"};
    for (const fs::path& file : files) {
        std::string text = readFile(file);
        Allocator allocator;
        AstNameTable names(allocator);
        ParseResult r = Parser::parse(text.data(), text.size(), names, allocator);
        if (!r.errors.empty()) continue;  // luacheck reports only a syntax error for these
        args.push_back(file.string());

        GlobalFunctions globals;
        r.root->visit(&globals);
        LintOptions options;
        options.enableWarning(LintWarning::Code_LocalUnused);
        options.enableWarning(LintWarning::Code_FunctionUnused);
        options.enableWarning(LintWarning::Code_ImportUnused);
        for (const LintWarning& w : lint(r.root, names, r.hotcomments, options)) {
            if (w.code == LintWarning::Code_FunctionUnused &&
                globals.positions.count({w.location.begin.line, w.location.begin.column}))
                continue;
            size_t a = w.text.find('\'');
            size_t b = w.text.find('\'', a + 1);
            ours.insert({file.string(), w.location.begin.line + 1, w.location.begin.column + 1,
                         w.text.substr(a + 1, b - a - 1)});
        }
    }

    // luacheck's
    std::string output;
    int rc = run(args, &output);
    ASSERT_GE(rc, 0) << "could not run luacheck";
    std::set<Unused> theirs;
    std::regex line(R"(^(.*):(\d+):(\d+): \(W(211|231)\) .*'([^']*)'.*$)");
    std::stringstream ss(output);
    std::string l;
    while (std::getline(ss, l)) {
        std::smatch m;
        if (std::regex_match(l, m, line))
            theirs.insert({m[1], unsigned(std::stoul(m[2])), unsigned(std::stoul(m[3])), m[5]});
    }
    ASSERT_FALSE(theirs.empty()) << output.substr(0, 500);

    // Accepted differences:
    // - names starting with '_' are ours to leave alone ("prefix with '_' to silence"); luacheck
    //   reports them unless they are exactly '_'.
    std::vector<Unused> onlyTheirs, onlyOurs;
    for (const Unused& u : theirs)
        if (!ours.count(u) && u.name[0] != '_') onlyTheirs.push_back(u);
    // - luacheck obeys its own "-- luacheck: ignore" comments; ours does not read them. A
    //   variable named on such a line is left out of the comparison.
    std::map<std::string, std::vector<std::string>> directiveLines;
    for (const Unused& u : ours) {
        if (theirs.count(u)) continue;
        if (!directiveLines.count(u.file)) {
            std::stringstream text(readFile(u.file));
            std::string srcLine;
            std::vector<std::string>& lines = directiveLines[u.file];
            while (std::getline(text, srcLine))
                if (srcLine.find("luacheck:") != std::string::npos) lines.push_back(srcLine);
        }
        bool silenced = false;
        for (const std::string& d : directiveLines[u.file])
            silenced |= std::regex_search(d, std::regex("\\b" + u.name + "\\b"));
        if (!silenced) onlyOurs.push_back(u);
    }

    printf(
        "luau lint vs luacheck: %zu unused reported by ours, %zu by luacheck, %zu only by luacheck, %zu only by ours\n",
        ours.size(), theirs.size(), onlyTheirs.size(), onlyOurs.size());
    for (const Unused& u : onlyTheirs)
        ADD_FAILURE() << "luacheck only: " << u.file << ":" << u.line << ":" << u.column << " " << u.name;
    for (const Unused& u : onlyOurs)
        ADD_FAILURE() << "ours only: " << u.file << ":" << u.line << ":" << u.column << " " << u.name;
    EXPECT_GE(ours.size(), 20u);
}

namespace {

struct GlobalRead {
    std::string file;
    unsigned line;  // from 1, as luacheck counts
    std::string name;
    bool operator<(const GlobalRead& o) const { return std::tie(file, line, name) < std::tie(o.file, o.line, o.name); }
    bool operator==(const GlobalRead& o) const { return file == o.file && line == o.line && name == o.name; }
};

struct DiskResolver : FileResolver {
    std::optional<SourceCode> readSource(const ModuleName& name) override {
        return SourceCode{readFile(name), SourceCode::Script};
    }
};

// Runs our checker and luacheck's undefined-global checks (W112, W113, globals assigned anywhere
// in the file allowed) on the corpus files that parse; fills the findings of both sides.
void compareUnknownGlobals(const std::vector<fs::path>& files, bool withBuiltins, const std::string& luacheckStd,
                           std::set<GlobalRead>& ours, std::set<GlobalRead>& theirs,
                           std::map<std::string, std::string>* otherErrors) {
    DiskResolver resolver;
    NullConfigResolver config;
    Frontend frontend(&resolver, &config);
    if (withBuiltins) registerBuiltinGlobals(frontend, frontend.globals);

    std::vector<std::string> args = {"luacheck",   "--std",       luacheckStd, "--allow-defined", "--only",
                                     "112",        "113",         "--codes",   "--formatter",     "plain",
                                     "--no-color", "--no-config", "--"};
    for (const fs::path& file : files) {
        CheckResult r = frontend.check(file.string());
        bool syntaxError = false;
        for (const TypeError& e : r.errors) syntaxError |= e.get<SyntaxError>() != nullptr;
        if (syntaxError) continue;  // luacheck reports only a syntax error for these
        args.push_back(file.string());
        for (const TypeError& e : r.errors) {
            if (const UnknownSymbol* u = e.get<UnknownSymbol>())
                ours.insert({file.string(), e.location.begin.line + 1, u->name});
            else if (otherErrors)
                (*otherErrors)[file.lexically_relative("/usr/share/lua").string() + ":" +
                               std::to_string(e.location.begin.line + 1) + ": " + toString(e)];
        }
    }

    std::string output;
    int rc = run(args, &output);
    ASSERT_GE(rc, 0) << "could not run luacheck";
    // a read of an undefined global (113), or a write into a field of one (112)
    std::regex line(
        R"(^(.*):(\d+):(\d+): \(W11[23]\) (accessing undefined|mutating undefined|mutating non-standard global) variable '([^']*)'$)");
    std::stringstream ss(output);
    std::string l;
    while (std::getline(ss, l)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) theirs.insert({m[1], unsigned(std::stoul(m[2])), m[5]});
    }
}

// luacheck obeys its own comments ("-- luacheck: ignore", "push compat", "push globals io" ...
// "pop"); ours does not read them. A finding on such a line or inside a push/pop region is
// luacheck's to drop.
bool silencedByDirective(const GlobalRead& g) {
    std::stringstream text(readFile(g.file));
    std::string srcLine;
    int pushed = 0;
    for (unsigned n = 1; std::getline(text, srcLine); ++n) {
        size_t at = srcLine.find("luacheck:");
        if (n == g.line) return pushed > 0 || at != std::string::npos;
        if (at != std::string::npos && srcLine.find("push", at) != std::string::npos) ++pushed;
        if (at != std::string::npos && srcLine.find("pop", at) != std::string::npos && pushed > 0) --pushed;
    }
    return false;
}

}  // namespace

// Accepted differences from luacheck's lua51 set, one reason per row.
const std::map<std::string, std::string> kAcceptedUnknownGlobals = {
    {"arg", "the stand-alone interpreter's command line; game scripts have none, luacheck's lua51 set has it"},
    {"_ENV", "Lua 5.2's environment upvalue, read on a 5.2 code path; luacheck treats it as a keyword-like name"},
};

TEST(LuauCorpus, UnknownGlobalsAgreeWithLuacheck) {
    if (!onPath("luacheck")) GTEST_SKIP() << "luacheck (Debian lua-check) is not installed";
    std::vector<fs::path> files = corpusFiles();
    ASSERT_GE(files.size(), 100u) << "the Lua corpus (lua-penlight, luarocks, lua-check) is not installed";

    struct Run {
        bool withBuiltins;
        const char* luacheckStd;
        size_t minimumFindings;
    };
    // Without any built-in globals on either side every library read is a finding: thousands of
    // reads that test the scoping rules (locals, upvalues, globals assigned anywhere).
    for (const Run& run : {Run{false, "none", 1000}, Run{true, "lua51", 5}}) {
        std::set<GlobalRead> ours, theirs;
        compareUnknownGlobals(files, run.withBuiltins, run.luacheckStd, ours, theirs, nullptr);
        std::vector<GlobalRead> onlyTheirs, onlyOurs;
        for (const GlobalRead& g : theirs)
            if (!ours.count(g) && !kAcceptedUnknownGlobals.count(g.name)) onlyTheirs.push_back(g);
        for (const GlobalRead& g : ours)
            if (!theirs.count(g) && !kAcceptedUnknownGlobals.count(g.name) && !silencedByDirective(g))
                onlyOurs.push_back(g);
        printf("unknown globals (luacheck --std %s): %zu ours, %zu luacheck's, %zu only luacheck's, %zu only ours\n",
               run.luacheckStd, ours.size(), theirs.size(), onlyTheirs.size(), onlyOurs.size());
        for (const GlobalRead& g : onlyTheirs)
            ADD_FAILURE() << "luacheck only (--std " << run.luacheckStd << "): " << g.file << ":" << g.line << " "
                          << g.name;
        for (const GlobalRead& g : onlyOurs)
            ADD_FAILURE() << "ours only (--std " << run.luacheckStd << "): " << g.file << ":" << g.line << " "
                          << g.name;
        EXPECT_GE(ours.size(), run.minimumFindings);
    }
}

// Every file of the corpus is checked with the built-in globals; the type errors other than unknown
// globals are those of the reviewed baseline (data/check_baseline.txt: "file:line: text | reason").
TEST(LuauCorpus, CheckErrorsMatchTheReviewedBaseline) {
    std::vector<fs::path> files = corpusFiles();
    ASSERT_GE(files.size(), 100u) << "the Lua corpus (lua-penlight, luarocks, lua-check) is not installed";

    DiskResolver resolver;
    NullConfigResolver config;
    Frontend frontend(&resolver, &config);
    registerBuiltinGlobals(frontend, frontend.globals);
    std::set<std::string> found;
    for (const fs::path& file : files) {
        CheckResult r = frontend.check(file.string());
        for (const TypeError& e : r.errors)
            if (!e.get<UnknownSymbol>() && !e.get<SyntaxError>())
                found.insert(file.lexically_relative("/usr/share/lua").string() + ":" +
                             std::to_string(e.location.begin.line + 1) + ": " + toString(e));
    }

    std::set<std::string> baseline;
    std::stringstream text(readFile(fs::path(DRAVIK_TEST_DATA_DIR) / "check_baseline.txt"));
    std::string l;
    while (std::getline(text, l)) {
        if (l.empty() || l[0] == '#') continue;
        size_t bar = l.rfind(" | ");
        ASSERT_NE(bar, std::string::npos) << "baseline entry without a reason: " << l;
        baseline.insert(l.substr(0, bar));
    }
    for (const std::string& f : found)
        if (!baseline.count(f)) ADD_FAILURE() << "new: " << f;
    for (const std::string& b : baseline)
        if (!found.count(b)) ADD_FAILURE() << "gone: " << b;
}
