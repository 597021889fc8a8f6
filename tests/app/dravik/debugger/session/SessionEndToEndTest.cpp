// The debug session against the stand-in game, started the way the program starts the game:
// breakpoints from the per-user data, pause, call stack, locals and globals into the views,
// full-data requests, set local, step, continue, and the game killed.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "SessionFakes.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/DebugSession.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/xml/DomXMLFile.h"

namespace {

const ScriptKeyValue* entry(const ScriptValue& table, const char* name) {
    if (table.type != ScriptValueType::Table || !table.table.entries) return nullptr;
    for (uint32_t i = 0; i < table.table.count; ++i) {
        const ScriptKeyValue& e = table.table.entries[i];
        if (e.key.type == ScriptKeyType::String && std::string(e.key.string) == name) return &e;
    }
    return nullptr;
}

OwnedScriptKey path(std::initializer_list<const char*> names) {
    std::vector<ScriptKey> elements;
    for (const char* name : names) elements.push_back(ScriptKey::makeString(name));
    if (elements.size() == 1) return OwnedScriptKey::adopt(elements[0]);
    return OwnedScriptKey::adopt(ScriptKey::makePath(elements.data(), uint32_t(elements.size())));
}

std::string sampleFolder() {
    return std::filesystem::canonical(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample").generic_string() + "/";
}

class SessionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        static bool nativeFiles = [] {  // the program registers its file source at start-up
            FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
            return true;
        }();
        (void)nativeFiles;
        session.getInterface().setDiscoveryPort(0);  // no discovery server on a fixed port
        session.setViews(&views);
        views.registry = &requests;
        breakpoints.addListener(&window);
    }
    void TearDown() override {
        if (game > 0) ::kill(game, SIGKILL);
    }
    // Pumps the session as the frame's timer does, until done().
    bool pump(const std::function<bool()>& done) {
        return TestSupport::waitUntil(done, [this] { session.update(); });
    }
    std::string gameCommandLine(const std::string& extra) {
        return "-scripts \"" + sampleFolder() + "\" " + extra +
               " -debuggerAddress localhost:" + std::to_string(session.getInterface().boundConnectionPort());
    }
    size_t indexOf(const std::string& call) const {
        auto it = std::find(views.calls.begin(), views.calls.end(), call);
        return size_t(it - views.calls.begin());
    }

    const std::string gamestub = std::string(DRAVIK_BINARY_DIR) + "/bin/gamestub";
    BreakpointManager breakpoints;
    VariableRequestRegistry requests;
    DebugSession session{breakpoints, requests, 0, 0x7F000001};
    RecordingViews views;
    RecordingBreakpointWindow window;
    pid_t game = 0;
};

}  // namespace

TEST_F(SessionEndToEnd, BreakInspectStepContinueAndKill) {
    const std::string sample = sampleFolder();
    // The per-user data of a project: one line breakpoint in the sample's util.lua, on
    // "local s = a + b" (line 3 counted from 0).
    TempDir profile;
    profile.write("project.dvp.user",
                  "<corvaneDebuggerProjectUserData><breakpoints><breakpoint filename=\"" + sample +
                      "util.lua\" line=\"3\" enabled=\"true\"/></breakpoints></corvaneDebuggerProjectUserData>\n");
    DomXMLFile userData;
    ASSERT_TRUE(userData.load((profile / "project.dvp.user").c_str()));
    breakpoints.load(userData);
    ASSERT_EQ(breakpoints.getEntries().size(), 1u);
    const BreakpointManager::Entry& bp = breakpoints.getEntries()[0];
    EXPECT_EQ(session.getInterface().storedBreakpointCount(), 1u);

    game = session.launch(gamestub, gameCommandLine("-frames -1 -frameMs 5"), "", true);
    ASSERT_GT(game, 0);
    ASSERT_TRUE(pump([&] { return views.pauses == 1 && views.count("globals set") == 1; })) << views.log;
    EXPECT_EQ(views.pausedFile, sample + "util.lua");
    EXPECT_EQ(views.pausedLine, 3u);
    // The connection is seen at the start of the tick after the greeting (the platform message of
    // that same tick may come first), and before the pause.
    EXPECT_LT(indexOf("connected"), indexOf("paused " + sample + "util.lua:3"));
    // The call stack first, then the locals and the globals it asked for.
    ASSERT_EQ(views.frames.size(), 2u);
    EXPECT_EQ(views.frames[0].functionName, "sum");
    EXPECT_LT(indexOf("callstack 2"), indexOf("locals set"));
    EXPECT_LT(indexOf("locals set"), indexOf("globals set"));
    EXPECT_EQ(indexOf("callstackLocals set"), indexOf("locals set") + 1);
    VariableNode& locals = views.tree(DebugSessionViews::VariableTree::Locals);
    OwnedScriptKey a = path({"a"});
    ASSERT_NE(locals.findChild(a.get()), nullptr);
    EXPECT_EQ(locals.findChild(a.get())->value->number, 10.0);
    EXPECT_GT(views.tree(DebugSessionViews::VariableTree::Globals).children.size(), 0u);
    // The game's script list gave the breakpoint's file its remote checksum: the same file.
    ASSERT_TRUE(pump([&] { return bp.remoteChecksum != 0; }));
    EXPECT_EQ(bp.remoteChecksum, bp.checksum);

    // Two windows, two requests into the calling frame's table: each answer reaches its asker.
    RecordingRequester deep, shallow, bystander;
    requests.setStackDepth(1);
    ASSERT_TRUE(requests.requestFullData(path({"player", "stats"}).get(), &deep));
    ASSERT_TRUE(requests.requestFullData(path({"player"}).get(), &shallow));
    ASSERT_TRUE(pump([&] { return !deep.answers.empty() && !shallow.answers.empty(); }));
    ASSERT_EQ(deep.answers.size(), 1u);
    ASSERT_NE(entry(deep.answers[0]->value, "hp"), nullptr);
    EXPECT_EQ(entry(deep.answers[0]->value, "hp")->value.number, 10.0);
    EXPECT_EQ(entry(deep.answers[0]->value, "name"), nullptr);
    ASSERT_EQ(shallow.answers.size(), 1u);
    EXPECT_STREQ(entry(shallow.answers[0]->value, "name")->value.string, "hero");
    EXPECT_TRUE(bystander.answers.empty());
    EXPECT_EQ(requests.pendingCount(), 0u);

    // Set a local: the game answers with the whole scope again; only the real change is marked.
    const size_t localsBefore = views.count("locals set");
    ScriptKeyValue set;
    set.key = ScriptKey::makeString("a");
    set.value = ScriptValue::makeNumber(100);
    session.getInterface().setLocal(0, set);
    set.clear(true);
    ASSERT_TRUE(pump([&] { return views.count("locals set") == localsBefore + 1; }));
    EXPECT_EQ(views.changedNames(DebugSessionViews::VariableTree::Locals), std::vector<std::string>{"a"});
    EXPECT_EQ(locals.findChild(a.get())->value->number, 100.0);

    // Step over: resumed (views blanked) and paused on the next line.
    session.getInterface().stepOver();
    ASSERT_TRUE(pump([&] { return views.pauses == 2; }));
    EXPECT_EQ(views.pausedLine, 4u);
    EXPECT_EQ(views.count("variables blank"), 1u);
    EXPECT_EQ(views.count("clearExecution"), 1u);

    // Continue, let the callstack and locals of the second pause arrive first.
    ASSERT_TRUE(pump([&] { return views.count("globals set") == 2; }));
    session.getInterface().continueExecution();
    ASSERT_TRUE(pump([&] { return views.count("runState running") == 2; }));

    // Kill the game: the views keep their contents, the remote checksums go back to 0 and the
    // breakpoint is stored for the next game.
    const size_t callsBefore = views.calls.size();
    const std::string logBefore = views.log;
    ASSERT_EQ(::kill(game, SIGKILL), 0);
    game = 0;
    ASSERT_TRUE(pump([&] { return !session.isConnected(); }));
    EXPECT_EQ(std::vector<std::string>(views.calls.begin() + std::ptrdiff_t(callsBefore), views.calls.end()),
              std::vector<std::string>{"disconnected"});
    EXPECT_EQ(views.log.compare(0, logBefore.size(), logBefore), 0);
    EXPECT_EQ(breakpoints.getEntries()[0].remoteChecksum, 0u);
    EXPECT_EQ(session.getInterface().storedBreakpointCount(), 1u);
    EXPECT_GT(session.getBytesReceived(), 0u);
    EXPECT_GT(session.getBytesSent(), 0u);
}

TEST_F(SessionEndToEnd, BreakpointOfADeletedFileNeverReachesTheGame) {
    // The game names its scripts under a folder of ours (-gamePrefix); util.lua there is deleted
    // after its breakpoint was set, main.lua stays.
    TempDir local;
    local.write("util.lua", "deleted soon\n");
    local.write("main.lua", "present\n");
    breakpoints.addLineBreakpoint(local / "util.lua", 3);
    breakpoints.addLineBreakpoint(local / "main.lua", 4);  // "local total = util.sum(...)"
    const uint32_t gone = breakpoints.getEntries()[0].id;
    std::filesystem::remove(local / "util.lua");
    window.events.clear();

    game = session.launch(gamestub, gameCommandLine("-gamePrefix \"" + local.path() + "\""), "", true);
    ASSERT_GT(game, 0);
    ASSERT_TRUE(pump([&] { return views.pauses == 1; })) << views.log;
    EXPECT_EQ(views.pausedFile, local.path() + "main.lua") << "the kept breakpoint is hit";
    EXPECT_EQ(window.events.at(0), "removed " + std::to_string(gone)) << "at once, before the game was told";
    session.getInterface().continueExecution();
    ASSERT_TRUE(pump([&] { return views.log.find("[gamestub] scripts finished") != std::string::npos; })) << views.log;
    EXPECT_EQ(views.pauses, 1u) << "never stopped in the deleted file";
    EXPECT_EQ(breakpoints.getEntries().size(), 1u);
    EXPECT_EQ(window.count("removed"), 1u);
}
