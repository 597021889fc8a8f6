/*
 * Drives the Luau frontend over scripts held in memory and checks what it reports, caches and
 * reads again. Tests put sources into a resolver, build a frontend on pointers to that resolver
 * and to a config, then ask for checks, parse graphs or cached results. The resolver and config
 * are declared first, so they outlive the frontend that points at them. The resolver's read
 * counter is what tells a cached answer from a fresh one, and after a source changes markDirty has
 * to come before the next check.
 */
#include "lang/luau/BuiltinDefinitions.h"
#include "lang/luau/Frontend.h"

#include <gtest/gtest.h>

#include "support/LuauMemoryResolver.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace Luau;

namespace {

using MemoryResolver = LuauMemoryResolver;

// Sets every bit of the default warning mask. A test can still adjust defaultConfig afterwards, as
// long as it does so before the check that depends on it.
struct AllLints : NullConfigResolver {
    AllLints() { defaultConfig.enabledLint.warningMask = ~0ull; }
};

// A lint code is a bit index into the 64-bit mask, so this turns on all the bits and then clears
// the one for BuiltinGlobalWrite. The 1ull matters: a 32-bit shift, once inverted and widened,
// could lose the upper half of the mask.
FrontendOptions lintOptions() {
    FrontendOptions o;
    o.runLintChecks = true;
    o.enabledLintWarnings = LintOptions{~0ull & ~(1ull << LintWarning::Code_BuiltinGlobalWrite)};
    return o;
}

}  // namespace

TEST(LuauFrontend, CheckReportsSyntaxErrorsAndLints) {
    MemoryResolver files;
    AllLints config;
    // Only the third line is malformed, which is why exactly one error is expected. The
    // declarations before it give the linter something to report in spite of the error.
    files.files["a.lua"] = "local unused = 1\nlocal function helper() end\nx = = 2\nstring = 1\n";
    Frontend frontend(&files, &config, lintOptions());

    CheckResult r = frontend.check("a.lua");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].moduleName, "a.lua");
    // Lines count from zero, so 2 is the third line of the script.
    EXPECT_EQ(r.errors[0].location.begin.line, 2u);
    EXPECT_NE(r.errors[0].get<SyntaxError>(), nullptr);
    EXPECT_EQ(toString(r.errors[0]), "Expected identifier when parsing expression, got '='");

    std::vector<std::string> names;
    for (const LintWarning& w : r.lintResult.warnings) names.push_back(LintWarning::getName(w.code));
    // ASSERT stops here if there are fewer than two names, which keeps the indexing below in
    // range. Further warnings may follow the first two.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "LocalUnused");
    EXPECT_EQ(names[1], "FunctionUnused");
    EXPECT_TRUE(r.lintResult.errors.empty());

    // A syntax error still leaves a module with a root, and the error is kept on the module as
    // well as in the check result.
    const SourceModule* module = frontend.getSourceModule("a.lua");
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->root, nullptr);
    EXPECT_EQ(module->parseErrors.size(), 1u);
}

TEST(LuauFrontend, LintErrorsFollowTheConfiguration) {
    MemoryResolver files;
    AllLints config;
    // A code set in fatalLint is reported among the errors instead of the warnings. The sizes of
    // one and one below show that LocalUnused moves and is not listed twice.
    config.defaultConfig.fatalLint.enableWarning(LintWarning::Code_LocalUnused);
    files.files["a.lua"] = "local unused = 1\nlocal function f() end";
    Frontend frontend(&files, &config, lintOptions());
    CheckResult r = frontend.check("a.lua");
    ASSERT_EQ(r.lintResult.errors.size(), 1u);
    EXPECT_EQ(r.lintResult.errors[0].code, LintWarning::Code_LocalUnused);
    ASSERT_EQ(r.lintResult.warnings.size(), 1u);
    EXPECT_EQ(r.lintResult.warnings[0].code, LintWarning::Code_FunctionUnused);
}

TEST(LuauFrontend, CachesUntilMarkedDirty) {
    MemoryResolver files;
    AllLints config;
    files.files["main.lua"] = "local u = require('util')\nreturn u";
    files.files["util.lua"] = "return {}";
    Frontend frontend(&files, &config, lintOptions());
    // Done before the first check because main.lua calls the global require, and the error counts
    // below are exact.
    registerBuiltinGlobals(frontend, frontend.globals);

    // Asking for a result before any check gives an empty optional and does not start a check.
    EXPECT_FALSE(frontend.getCheckResult("main.lua", false));
    frontend.check("main.lua");
    // One read for main.lua and one for util.lua, which the check reached through require.
    EXPECT_EQ(files.reads, 2);
    ASSERT_TRUE(frontend.getCheckResult("main.lua", false));
    frontend.check("main.lua");
    EXPECT_EQ(files.reads, 2);  // nothing re-read

    // a changed dependency makes its dependents dirty too
    files.files["util.lua"] = "return {";
    std::vector<ModuleName> marked;
    // The list starts with the module that was named and goes on with those that depend on it.
    frontend.markDirty("util.lua", &marked);
    EXPECT_EQ(marked, (std::vector<ModuleName>{"util.lua", "main.lua"}));
    EXPECT_TRUE(frontend.isDirty("main.lua"));
    EXPECT_FALSE(frontend.getCheckResult("main.lua", false));

    CheckResult r = frontend.check("main.lua");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].moduleName, "util.lua");  // errors of the modules this check built

    // With false the result holds only main.lua's own errors, and it has none. With true it also
    // gathers those of the modules it requires, which adds the unclosed table in util.lua.
    std::optional<CheckResult> own = frontend.getCheckResult("main.lua", false);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->errors.empty());
    std::optional<CheckResult> nested = frontend.getCheckResult("main.lua", true);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->errors.size(), 1u);
}

TEST(LuauFrontend, ParseGraphParsesRequiredModulesInDependencyOrder) {
    MemoryResolver files;
    AllLints config;
    // require(name) has no constant string, so it adds no module to the graph.
    files.files["a.lua"] = "local b = require('b') local c = require(name) function f() return require('c') end";
    files.files["b.lua"] = "return require('c')";
    files.files["c.lua"] = "return require('a')";  // a cycle
    Frontend frontend(&files, &config);

    std::vector<ModuleName> queue;
    bool cyclic = frontend.parseGraph(queue, "a.lua", false);
    EXPECT_TRUE(cyclic);
    // A module is queued after what it requires. From a the walk goes to b, then c, where the
    // require of a closes the cycle, so c finishes first, then b, then a.
    EXPECT_EQ(queue, (std::vector<ModuleName>{"c.lua", "b.lua", "a.lua"}));
    EXPECT_NE(frontend.getSourceModule("b.lua"), nullptr);
    EXPECT_NE(frontend.getSourceModule("c.lua"), nullptr);
    EXPECT_EQ(frontend.getSourceModule("d.lua"), nullptr);
    EXPECT_FALSE(frontend.getCheckResult("a.lua", false));  // parsed, not checked
}

TEST(LuauFrontend, MissingFileIsAnEmptyScript) {
    MemoryResolver files;
    AllLints config;
    Frontend frontend(&files, &config, lintOptions());
    CheckResult r = frontend.check("missing.lua");
    EXPECT_TRUE(r.errors.empty());
    // The module exists with an empty body, so callers get a tree and not a null pointer.
    ASSERT_NE(frontend.getSourceModule("missing.lua"), nullptr);
    EXPECT_EQ(frontend.getSourceModule("missing.lua")->root->body.size, 0u);
}

// Parsing a list at once on several threads leaves the graph as parsing the modules one by one:
// the same trees, requires and dependents; modules already parsed and clean are not read again.
TEST(LuauFrontend, ParseModulesMatchesParsingOneByOne) {
    MemoryResolver files;
    AllLints config;
    files.files["a.lua"] = "local b = require('b')\nfunction fa() return b end\n";
    files.files["b.lua"] = "return {x = 1}\n";
    // The unclosed parenthesis is deliberate: it makes the comparison of parse errors below cover
    // a module that has some.
    files.files["c.lua"] = "local a = require('a')\nlocal broken = (\n";
    // a.lua is listed twice to show that duplicates are dropped: four names, three bodies.
    const std::vector<ModuleName> names = {"a.lua", "b.lua", "c.lua", "a.lua"};
    std::atomic<int> calls{0};
    std::set<size_t> indices;
    std::mutex indicesLock;
    // Runs the bodies on threads of its own, two at a time, as the program's runner may.
    Frontend::ParallelRunner runner = [&](size_t count, const std::function<void(size_t)>& body) {
        ++calls;
        for (size_t i = 0; i < count; i += 2) {
            std::thread second([&, i] {
                // With a count of 3 the pairs are 0 with 1, then 2 alone. The bound keeps index 3
                // from being run.
                if (i + 1 < count) body(i + 1);
            });
            body(i);
            // Joining before the next pair limits the work to two bodies at a time, and no body is
            // still running when the runner returns.
            second.join();
            std::lock_guard<std::mutex> guard(indicesLock);
            indices.insert(i);
            if (i + 1 < count) indices.insert(i + 1);
        }
    };

    Frontend batch(&files, &config);
    batch.parseModules(names, runner);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(indices, (std::set<size_t>{0, 1, 2}));  // each module once
    EXPECT_EQ(files.reads, 3);

    // A second resolver with the same sources keeps these reads out of the first counter, which is
    // compared again further down.
    MemoryResolver files2;
    files2.files = files.files;
    Frontend single(&files2, &config);
    std::vector<ModuleName> queue;
    for (const char* name : {"a.lua", "b.lua", "c.lua"}) single.parseGraph(queue, name, false);

    for (const char* name : {"a.lua", "b.lua", "c.lua"}) {
        SCOPED_TRACE(name);
        const SourceModule* fromBatch = batch.getSourceModule(name);
        const SourceModule* fromSingle = single.getSourceModule(name);
        ASSERT_NE(fromBatch, nullptr);
        ASSERT_NE(fromSingle, nullptr);
        EXPECT_EQ(fromBatch->name, name);
        EXPECT_EQ(fromBatch->root->body.size, fromSingle->root->body.size);
        EXPECT_EQ(fromBatch->parseErrors.size(), fromSingle->parseErrors.size());
        EXPECT_EQ(fromBatch->commentLocations.size(), fromSingle->commentLocations.size());
    }
    EXPECT_FALSE(batch.getSourceModule("c.lua")->parseErrors.empty());
    // The graph knows who requires whom: a changed b makes a and c dirty.
    std::vector<ModuleName> marked;
    batch.markDirty("b.lua", &marked);
    // c requires a and a requires b, so the mark travels along the whole chain.
    EXPECT_EQ(marked, (std::vector<ModuleName>{"b.lua", "a.lua", "c.lua"}));

    // Parsed and clean: nothing is read again; a module marked dirty is.
    const int reads = files.reads;
    // A new frontend has nothing parsed yet, so its first call reads b once and the second call
    // reads nothing.
    Frontend again(&files, &config);
    again.parseModules({"b.lua"}, runner);
    again.parseModules({"b.lua"}, runner);
    EXPECT_EQ(files.reads, reads + 1);
    again.markDirty("b.lua");
    again.parseModules({"b.lua"}, runner);
    EXPECT_EQ(files.reads, reads + 2);
}
