// The stand-in game started as the program starts the game, against the real debugger link
// pumped by the test: breakpoint, call stack, a local table two levels deep, set local, step
// over, continue to the end, log lines.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/dravik/debugger/TCPDebugInterface.h"
#include "support/TempDir.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/ProcessLauncher.h"

namespace {

ScriptKey key(std::initializer_list<const char*> names) {
    std::vector<ScriptKey> elements;
    for (const char* name : names) elements.push_back(ScriptKey::makeString(name));
    if (elements.size() == 1) return elements[0];
    return ScriptKey::makePath(elements.data(), uint32_t(elements.size()));
}

ScriptKeyValue keep(const ScriptKeyValue& pair) {
    ScriptKeyValue copy = pair;
    copy.deepCopy();
    return copy;
}

const ScriptKeyValue* entry(const ScriptValue& table, const char* name) {
    if (table.type != ScriptValueType::Table || !table.table.entries) return nullptr;
    for (uint32_t i = 0; i < table.table.count; ++i) {
        const ScriptKeyValue& e = table.table.entries[i];
        if (e.key.type == ScriptKeyType::String && std::string(e.key.string) == name) return &e;
    }
    return nullptr;
}

struct Pause {
    std::string file;
    uint32_t line = 0;
    std::vector<CallstackFrame> stack;
};

// Plays the debug session: what it keeps, and what it asks at each pause.
struct Session : ScriptDebugListener, ILogSink {
    TCPDebugInterface& link;
    std::vector<Pause> pauses;
    uint32_t resumes = 0;
    std::vector<std::pair<uint32_t, ScriptKeyValue>> locals;  // word, pair
    std::vector<std::string> localsKinds;
    std::map<uint32_t, std::vector<ScriptKeyValue>> fullData;
    std::vector<std::string> logLines;
    uint8_t platform = 0xFF;
    std::function<void(Session&)> onPause;

    explicit Session(TCPDebugInterface& l) : link(l) {}
    ~Session() override {
        for (auto& [word, pair] : locals) pair.clear(true);
        for (auto& [id, pairs] : fullData)
            for (auto& pair : pairs) pair.clear(true);
    }

    void write(const char* text, uint32_t length) override { logLines.emplace_back(text, length); }
    void writeWarning(const char* text, uint32_t length) override {
        logLines.emplace_back("[W]" + std::string(text, length));
    }
    void writeError(const char* text, uint32_t length) override {
        logLines.emplace_back("[E]" + std::string(text, length));
    }

    void onTargetPlatform(uint8_t p) override { platform = p; }
    void onPaused(const char* file, uint32_t line, double, const char*, uint8_t) override {
        pauses.push_back(Pause{file, line, {}});
    }
    void onResumed() override { ++resumes; }
    void onLocals(uint32_t word, ScriptKeyValue* pair) override {
        locals.emplace_back(word, keep(*pair));
        localsKinds.push_back("locals");
    }
    void onCallstack(uint32_t count, const CallstackFrame* frames) override {
        if (pauses.empty()) return;
        pauses.back().stack.assign(frames, frames + count);
        if (onPause) onPause(*this);
    }
    void onGlobals(ScriptKeyValue*) override {}
    void onFullData(uint32_t requestId, uint32_t count, ScriptKeyValue* pairs) override {
        for (uint32_t i = 0; i < count; ++i) fullData[requestId].push_back(keep(pairs[i]));
    }
    void onLocalsUpdate(uint32_t word, ScriptKeyValue* pair) override {
        locals.emplace_back(word, keep(*pair));
        localsKinds.push_back("update");
    }
    void onGlobalsUpdate(ScriptKeyValue*) override {}
    void onDocumentText(const char*, const char*) override {}
    void onBreakpointMoved(uint32_t, uint32_t) override {}
    void onMemoryName(uint32_t, const char*) override {}
    void onMemoryAlloc(uint32_t, uint64_t, uint32_t, uint32_t, uint32_t) override {}
    void onMemoryFree(uint64_t, uint32_t, uint64_t) override {}
    void onMemoryRefresh() override {}
    void onScriptList(const std::vector<RemoteScript>&) override {}
    std::vector<uint8_t> requests;  // platform of each discovery request
    bool onConnectionRequest(uint32_t, uint16_t, uint8_t p, bool& debugger, bool& memory, bool& files) override {
        requests.push_back(p);
        debugger = true;
        memory = false;
        files = true;
        return true;
    }
    void onConnectionRequestWithdrawn(uint32_t, uint16_t) override {}
};

struct GameRun {
    bool exited = false;
    int32_t exitCode = -1;
    std::string output;
};

// Starts the built game with an argument line split as the program splits it, and pumps the
// link until the game has ended and its last line has been dispatched.
GameRun runGame(TCPDebugInterface& link, Session& session, const std::string& arguments) {
    const std::string program = std::string(DRAVIK_BINARY_DIR) + "/bin/gamestub";
    GameRun run;
    ProcessLauncher game;
    if (!game.start(program.c_str(), arguments.c_str(), nullptr,
                    ProcessLauncher::EndWithLauncher | ProcessLauncher::CaptureOutput)) {
        run.output = "cannot start " + program;
        return run;
    }
    bool sawConnection = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
        link.update();
        sawConnection |= link.isConnected();
        if (!run.exited) game.poll(&run.exited, &run.exitCode, &run.output, 0);
        // The game's last words are its "finished" line; everything before it has been dispatched.
        bool finished = !session.logLines.empty() && session.logLines.back() == "[gamestub] scripts finished\n";
        if (run.exited && (finished || (sawConnection && !link.hasClientSocket()))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    link.update();
    return run;
}

uint16_t freeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(NetUtil::loopbackAddress);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The sample game's folder and an IDE end listening for it on a free port (no discovery).
struct SampleLink {
    const std::string sample =
        std::filesystem::canonical(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample").generic_string() + "/";
    TCPDebugInterface link{0, NetUtil::loopbackAddress};
    Session session{link};
    SampleLink() {
        link.setDiscoveryPort(0);  // no discovery server on a fixed port
        link.setListener(&session);
        link.setLogSink(&session);
    }
    // The game's command line as the program builds it from a launch profile.
    std::string arguments(const std::string& options) const {
        return "-scripts \"" + sample + "\" " + options + "-debuggerAddress localhost:" +
               std::to_string(link.boundConnectionPort()) + " -autoConnectDebugger";
    }
};

}  // namespace

TEST(GameStubEndToEnd, BreakInspectSetStepContinueAndLogs) {
    SampleLink end;
    const std::string& sample = end.sample;
    TCPDebugInterface& link = end.link;
    Session& session = end.session;
    ASSERT_NE(link.boundConnectionPort(), 0);

    // Stored before the game connects, as the breakpoint manager does: it travels in the Hello.
    Breakpoint bp;
    bp.id = 1;
    bp.file = sample + "util.lua";  // the game names its scripts by their path
    bp.line = 3;                    // "local s = a + b"
    link.storeBreakpoint(bp);

    session.onPause = [](Session& s) {
        if (s.pauses.size() == 1) {
            s.link.requestLocals(1, ScriptKey{});  // the main chunk's locals
            ScriptKey player = key({"player"});
            s.link.requestFullData(10, 1, &player, 1, 1);
            ScriptKey stats = key({"player", "stats"});
            s.link.requestFullData(11, 1, &stats, 1, 1);
            ScriptKeyValue set;
            set.key = key({"a"});
            set.value = ScriptValue::makeNumber(100);
            s.link.setLocal(0, set);
            s.link.stepOver();
            player.clear();
            stats.clear();
            set.clear(true);
        } else {
            s.link.requestLocals(0, ScriptKey{});
            s.link.continueExecution();
        }
    };

    GameRun run = runGame(link, session, end.arguments("") + " -scriptOptimizationLevel 1");
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string& output = run.output;
    EXPECT_EQ(session.platform, 0);

    // The breakpoint, with its call stack.
    ASSERT_EQ(session.pauses.size(), 2u) << output;
    const Pause& hit = session.pauses[0];
    EXPECT_EQ(hit.file, sample + "util.lua");
    EXPECT_EQ(hit.line, 3u);
    ASSERT_EQ(hit.stack.size(), 2u);
    EXPECT_EQ(hit.stack[0].source, sample + "util.lua");
    EXPECT_EQ(hit.stack[0].line, 3u);
    EXPECT_EQ(hit.stack[0].functionName, "sum");
    EXPECT_EQ(hit.stack[1].source, sample + "main.lua");
    EXPECT_EQ(hit.stack[1].line, 4u);

    // Locals of the calling frame, then the table one level and two levels deep.
    ASSERT_EQ(session.locals.size(), 3u);
    EXPECT_EQ(session.localsKinds, (std::vector<std::string>{"locals", "update", "locals"}));
    const ScriptKeyValue* player = entry(session.locals[0].second.value, "player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->value.type, ScriptValueType::Table);
    EXPECT_EQ(player->value.table.count, 3u);
    ASSERT_EQ(session.fullData[10].size(), 1u);
    const ScriptValue& level1 = session.fullData[10][0].value;
    ASSERT_NE(entry(level1, "name"), nullptr);
    EXPECT_STREQ(entry(level1, "name")->value.string, "hero");
    ASSERT_NE(entry(level1, "stats"), nullptr);
    EXPECT_EQ(entry(level1, "stats")->value.table.entries, nullptr);  // walked only when asked
    ASSERT_EQ(session.fullData[11].size(), 1u);
    const ScriptValue& level2 = session.fullData[11][0].value;
    ASSERT_NE(entry(level2, "hp"), nullptr);
    EXPECT_EQ(entry(level2, "hp")->value.number, 10.0);
    EXPECT_EQ(entry(level2, "mp")->value.number, 3.0);

    // The local was set, and the step over stopped on the next line with the new sum.
    ASSERT_NE(entry(session.locals[1].second.value, "a"), nullptr);
    EXPECT_EQ(entry(session.locals[1].second.value, "a")->value.number, 100.0);
    EXPECT_EQ(session.pauses[1].file, sample + "util.lua");
    EXPECT_EQ(session.pauses[1].line, 4u);
    ASSERT_NE(entry(session.locals[2].second.value, "s"), nullptr);
    EXPECT_EQ(entry(session.locals[2].second.value, "s")->value.number, 103.0);
    EXPECT_EQ(session.resumes, 2u);

    // Continued to the end: the game's log lines at their levels.
    std::vector<std::string> expected = {"total\t103\n", "[W]Warning: hp is low:\t10\n", "done\t103\n",
                                         "[gamestub] scripts finished\n"};
    EXPECT_EQ(session.logLines, expected);
}

TEST(GameStubEndToEnd, DiscoveryThenScriptsThroughTheFileService) {
    const std::string sample =
        std::filesystem::canonical(std::string(DRAVIK_SOURCE_DIR) + "/tools/gamestub/sample").generic_string();
    static bool nativeFiles = [] {  // the program registers its file source at start-up
        FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
        return true;
    }();
    (void)nativeFiles;
    TempDir empty;  // the game's own script folder holds nothing: the scripts come from the program
    TCPDebugInterface link(0, NetUtil::loopbackAddress);
    const uint16_t port = link.boundConnectionPort();
    const uint16_t discoveryPort = freeUdpPort();
    link.setDiscoveryPort(discoveryPort);
    link.setServedFilesRoot(sample);
    Session session(link);
    link.setListener(&session);
    link.setLogSink(&session);

    GameRun run =
        runGame(link, session,
                "-scripts \"" + empty.path() + "\" -scriptsFromDebugger -platform 5 -discoveryAddress 127.0.0.1:" +
                    std::to_string(discoveryPort) + " -connectionPort " + std::to_string(port));
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_FALSE(session.requests.empty()) << run.output;
    EXPECT_EQ(session.requests[0], 5);
    EXPECT_EQ(session.platform, 5);
    std::vector<std::string> expected = {"total\t13\n", "[W]Warning: hp is low:\t10\n", "done\t13\n",
                                         "[gamestub] scripts finished\n"};
    EXPECT_EQ(session.logLines, expected) << run.output;
}

// The sample's "ticker" coroutine waits in its yield while update runs: the game shows it as a
// second thread when asked to switch, and switches back to the main thread after it.
TEST(GameStubEndToEnd, TheSamplesSuspendedCoroutineIsASecondThread) {
    SampleLink end;
    const std::string& sample = end.sample;
    TCPDebugInterface& link = end.link;
    Session& session = end.session;
    ASSERT_NE(link.boundConnectionPort(), 0);
    Breakpoint bp;
    bp.id = 1;
    bp.file = sample + "main.lua";
    bp.line = 20;  // "score = score + ticks": the ticker has run and yielded
    link.storeBreakpoint(bp);
    session.onPause = [](Session& s) {
        if (s.pauses.size() < 3) {
            s.link.switchThread(1);
        } else {
            s.link.removeBreakpoint(1);
            s.link.continueExecution();
        }
    };
    GameRun run = runGame(link, session, end.arguments("-frames 1 -frameMs 1 "));
    ASSERT_TRUE(run.exited) << run.output;
    ASSERT_EQ(session.pauses.size(), 3u) << run.output;
    EXPECT_EQ(session.pauses[0].file, sample + "main.lua");
    EXPECT_EQ(session.pauses[0].line, 20u);
    // The coroutine: its Lua frame waits on line 12 ("coroutine.yield(ticks)"), under the C yield.
    const Pause& ticker = session.pauses[1];
    EXPECT_EQ(ticker.file, sample + "main.lua");
    EXPECT_EQ(ticker.line, 11u);
    ASSERT_EQ(ticker.stack.size(), 2u);
    EXPECT_EQ(ticker.stack[0].kind, 1u);
    EXPECT_EQ(ticker.stack[1].source, sample + "main.lua");
    EXPECT_EQ(ticker.stack[1].line, 11u);
    // Round again: the main thread, where the game stopped.
    EXPECT_EQ(session.pauses[2].line, 20u);
    ASSERT_FALSE(session.pauses[2].stack.empty());
    EXPECT_EQ(session.pauses[2].stack.front().kind, 0u);
    EXPECT_EQ(session.pauses[2].stack.front().line, 20u);
}
