#pragma once
// The stand-in game: a Lua 5.1 state that runs a folder of scripts, and the game's script
// debugger on the other end of the link. It pauses on line, data and error breakpoints, steps,
// switches between coroutines, reports the call stack, locals and globals as script keys and
// values (tables one level at a time, as the program asks), sets variables, runs console
// chunks, forwards print and errors as log lines, records allocations and serves the program's
// questions about its scripts.
//
// Single-threaded: the link is polled from the Lua count hook while scripts run and waited on
// while paused.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/dravik/debugger/protocol/Breakpoint.h"
#include "app/dravik/debugger/protocol/DebugMessages.h"
#include "app/dravik/debugger/protocol/ScriptOwned.h"
#include "gamestub/GameChannel.h"
#include "gamestub/MemoryTracker.h"
#include "gamestub/ScriptSource.h"

struct lua_State;
struct lua_Debug;

struct GameConfig {
    // Prepended to a script's name relative to the script folder to give the name under which
    // the game reports it (and the program sends breakpoints for it).
    std::string gamePrefix;
    std::string mainScript = "main.lua";
    // The game's user-profile folder: what "$profile$" at the start of a path from the program
    // stands for (the program writes it for paths inside that folder, and for every path while
    // its project names no profile folder).
    std::string profileFolder;
    // After the main script: calls of the global function "update" (with the frame number);
    // -1 runs frames until the program stops the game.
    int64_t frames = 0;
    uint32_t frameMs = 0;
    uint8_t platform = 0;
    // Load the scripts through the program's file service when the program offers it.
    bool scriptsFromDebugger = false;
    uint32_t protocolVersion = 4;
    // Waits for answers of the program (hello, file service).
    uint32_t replyTimeoutMs = 10000;
    // Echo log lines to standard output / standard error.
    bool echoLog = true;
};

class ScriptGame {
public:
    ScriptGame(GameConfig config, std::unique_ptr<ScriptSource> disk);
    ~ScriptGame();
    ScriptGame(const ScriptGame&) = delete;
    ScriptGame& operator=(const ScriptGame&) = delete;

    // Takes the link: waits for the program's Hello and applies it. False when none came (the
    // link is then closed and the game runs without debugger).
    bool attach(std::unique_ptr<GameChannel> channel);
    // Runs the main script and the frames. Returns the process exit code: 0 when the scripts
    // ran (script errors are logged, as a game would), 2 when the main script cannot be loaded.
    int run();

    bool connected() const { return channel_ && channel_->isOpen(); }
    // A line of the scripts' print (level 0), printWarning (1) or printError (2).
    void scriptLog(int level, const char* text, size_t length);
    bool debuggerAttached() const { return debuggerAttached_; }
    // For tests.
    lua_State* state() const { return L_; }
    const MemoryTracker& memoryTracker() const { return memory_; }

private:
    struct BreakpointState {
        OwnedBreakpoint bp;
        std::string fileKey;  // lower-case, '/' separators
        uint32_t hits = 0;
        bool snapshotTaken = false;  // data breakpoints
        int snapshotType = 0;
        double snapshotNumber = 0;
        std::string snapshotString;
        const void* snapshotPointer = nullptr;
    };
    struct ChunkInfo {
        std::string relName;  // relative to the script root
        std::string gameName;
        std::string chunkName;        // "@" + gameName
        std::string relKey, gameKey;  // lower case, for breakpoint files
        std::string content;
        std::set<uint32_t> codeLines;  // from 0
        bool codeLinesKnown = false;
    };
    enum class StepMode { None, Into, Over, Out };
    enum class Scope { Locals, Globals };

    // --- Lua state and scripts
    void createState();
    void installLibraries();
    // Compiles a script onto W's stack (the function), or false with the reason.
    bool loadScript(const std::string& relName, std::string& error, lua_State* W);
    int runProtected(int nargs, int nresults);
    std::string gameName(const std::string& relName) const;
    // A path from the program with "$profile$" expanded.
    std::string expandProfile(const std::string& path) const;
    // Relative name of a game name, or empty when it is none of ours.
    std::string relativeName(const std::string& gameName) const;
    ChunkInfo* chunkBySource(const char* source);
    ScriptSource& source();

    // --- link
    bool send(DebugMessageType type, const auto& message);
    void sendLog(int level, const std::string& text);
    void closeLink(const char* why);
    // Handles every packet that is waiting (or waits up to timeoutMs for one).
    void poll(uint32_t timeoutMs);
    // False for a malformed message: the link has then been closed.
    bool handlePacket(BitStream& packet);
    void applyHello(HelloMessage& hello);
    void setBreakpoint(const Breakpoint& bp);
    void removeBreakpoint(uint32_t id);
    void placeBreakpoint(BreakpointState& state, ChunkInfo& chunk);
    void flushMemory(bool refresh);
    // Waits for a file-service reply of this type and request id; other messages are handled.
    std::unique_ptr<BitStream> awaitReply(DebugMessageType type, uint32_t requestId);

    // --- hooks and pausing
    static void hook(lua_State* L, lua_Debug* ar);
    void onLine(lua_State* L, lua_Debug* ar);
    // Counts a hit of the breakpoint when its value condition holds; true when it should stop.
    bool breakpointHit(lua_State* L, BreakpointState& state);
    bool conditionHolds(lua_State* L, BreakpointState& state);
    // Data breakpoints: true when the watched value differs from the last one seen.
    bool dataChanged(lua_State* L, BreakpointState& state);
    void pause(lua_State* L, int baseLevel, const std::string& error);
    void sendPauseState(const std::string& error, double elapsedMs);
    std::vector<lua_State*> pausedThreads();
    int stackDepth(lua_State* L) const;
    bool threadActive(lua_State* T) const;
    void resume(StepMode mode);
    static int onError(lua_State* L);
    void countHook(lua_State* L);

    // --- variables
    void pushThread(lua_State* T);
    // A stack frame whose locals and upvalues a path may name; thread null: globals only.
    struct FrameRef {
        lua_State* thread = nullptr;
        int level = 0;
    };
    FrameRef requestFrame(uint32_t depth) const;
    // Pushes the value at the path of count elements onto W: the first element names a local of
    // the frame, else an upvalue of its function, else a global; the others index tables. False
    // (nil pushed) when some step is missing.
    bool pushPath(lua_State* W, const ScriptKey* elements, uint32_t count, FrameRef frame);
    bool pushVariable(lua_State* W, const ScriptKey& name, FrameRef frame);
    // Index of the innermost active local called name, 0 when none.
    int findLocal(lua_State* T, lua_Debug& ar, const char* name);
    bool pushKey(lua_State* W, const ScriptKey& key);
    bool setPath(lua_State* W, const ScriptKey& path, FrameRef frame, const ScriptValue& value, std::string& error);
    bool pushScriptValue(lua_State* W, const ScriptValue& value);
    ScriptValue toScriptValue(lua_State* W, int index, int expandLevels);
    ScriptKey toScriptKey(lua_State* W, int index);
    uint32_t objectId(lua_State* W, int index);
    ScriptValue scopeValue(lua_State* W, Scope scope, uint32_t depth);
    void answerScope(DebugMessageType type, Scope scope, uint32_t depth, const ScriptKey& path);
    void runConsole(uint32_t requestId, const std::string& command);
    void reloadScript(const std::string& path);
    void sendScriptList();
    void sendDocumentText(const std::string& name);
    void switchThread(int32_t direction);
    // The thread Lua is running now (the one whose stack temporary values go on).
    lua_State* workState() const { return current_ ? current_ : L_; }

    GameConfig config_;
    std::unique_ptr<ScriptSource> disk_;
    std::unique_ptr<ScriptSource> remote_;
    std::unique_ptr<GameChannel> channel_;
    MemoryTracker memory_;
    lua_State* L_ = nullptr;
    lua_State* current_ = nullptr;
    WireContext wire_;
    int compareRef_ = -2;  // the Lua function that evaluates conditions

    bool debuggerAttached_ = false;
    bool serveFiles_ = false;
    bool stopRequested_ = false;
    bool breakRequested_ = false;
    bool inDebugger_ = false;
    bool paused_ = false;
    bool resumeRequested_ = false;
    uint32_t debugType_ = 0;

    StepMode stepMode_ = StepMode::None;
    int stepThreadRef_ = -2;  // LUA_NOREF
    int stepDepth_ = 0;

    // While paused: the thread that stopped, the thread shown, the level of depth 0 in each.
    lua_State* pausedIn_ = nullptr;
    lua_State* inspected_ = nullptr;
    int baseLevel_ = 0;
    int inspectedBase_ = 0;
    uint64_t runningSinceMs_ = 0;
    // Keys that name tables and functions while paused: id -> registry slot.
    std::unordered_map<const void*, uint32_t> objectIds_;
    int objectTableRef_ = -2;

    std::map<uint32_t, BreakpointState> breakpoints_;
    bool hasLineBreakpoints_ = false, hasDataBreakpoints_ = false;
    std::vector<std::unique_ptr<ChunkInfo>> chunks_;
    std::unordered_map<const char*, ChunkInfo*> chunkBySource_;

    uint32_t nextRequestId_ = 1;
    uint32_t nextHandle_ = 1;
    uint64_t lastPollMs_ = 0;
    friend class RemoteScriptSource;
};
