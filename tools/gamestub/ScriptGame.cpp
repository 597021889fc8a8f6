#include "gamestub/ScriptGame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "base/HashUtil.h"
#include "base/StringUtil.h"
#include "gamestub/CodeLines.h"

namespace {

char gameRegistryKey;
char threadsRegistryKey;
// The error value that unwinds the scripts when the program stops the game.
const char* const stopMessage = "[gamestub] stopped by the debugger";
constexpr uint32_t maxRemoteScriptBytes = 64u * 1024 * 1024;
constexpr uint32_t fileReadPiece = 1024 * 1024;

uint64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

std::string lowerPath(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    StringUtil::toLower(text);
    return text;
}

ScriptGame* gameOf(lua_State* L) {
    lua_pushlightuserdata(L, &gameRegistryKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* game = static_cast<ScriptGame*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return game;
}

ScriptKey copyKey(const ScriptKey& key) {
    ScriptKey copy = key;
    copy.deepCopy();
    return copy;
}

// Elements of a key taken as a path: a path's elements, or the key itself.
void pathElements(const ScriptKey& key, const ScriptKey*& elements, uint32_t& count) {
    if (key.type == ScriptKeyType::Path) {
        elements = key.path.elements;
        count = key.path.count;
    } else {
        elements = &key;
        count = key.type == ScriptKeyType::Nil ? 0 : 1;
    }
}

// Numbers first (ascending), then strings (byte order), then the rest by id.
bool keyLess(const ScriptKeyValue& a, const ScriptKeyValue& b) {
    auto rank = [](const ScriptKey& k) {
        switch (k.type) {
            case ScriptKeyType::Number: return 0;
            case ScriptKeyType::String: return 1;
            case ScriptKeyType::Boolean: return 2;
            default: return 3;
        }
    };
    int ra = rank(a.key), rb = rank(b.key);
    if (ra != rb) return ra < rb;
    return a.key.compare(b.key, true) < 0;
}

const char* const conditionSource =
    "local op, a, b = ...\n"
    "if op == 1 then return a == b elseif op == 2 then return a ~= b\n"
    "elseif op == 3 then return a > b elseif op == 4 then return a >= b\n"
    "elseif op == 5 then return a < b elseif op == 6 then return a <= b end\n"
    "return false\n";

// Registers every coroutine with a creation number so that a pause can list them.
const char* const coroutineSource =
    "local threads = ...\n"
    "local create, resume, serial = coroutine.create, coroutine.resume, 0\n"
    "coroutine.create = function(f)\n"
    "  local co = create(f)\n"
    "  serial = serial + 1\n"
    "  threads[co] = serial\n"
    "  return co\n"
    "end\n"
    "local function pass(ok, ...)\n"
    "  if not ok then error((...), 0) end\n"
    "  return ...\n"
    "end\n"
    "coroutine.wrap = function(f)\n"
    "  local co = coroutine.create(f)\n"
    "  return function(...) return pass(resume(co, ...)) end\n"
    "end\n"
    "dofile = function(name)\n"
    "  local f = assert(loadfile(name))\n"
    "  return f()\n"
    "end\n";

// print, printWarning and printError: the arguments through tostring, joined by tabs.
int logFunction(lua_State* L) {
    int level = int(lua_tointeger(L, lua_upvalueindex(1)));
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        if (i > 1) lua_pushliteral(L, "\t");
        lua_pushvalue(L, n + 1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
    }
    int pieces = lua_gettop(L) - (n + 1);
    if (pieces == 0) lua_pushliteral(L, "");
    else lua_concat(L, pieces);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (ScriptGame* game = gameOf(L)) game->scriptLog(level, text, length);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- file service source

class RemoteScriptSource : public ScriptSource {
public:
    explicit RemoteScriptSource(ScriptGame& game) : game_(game) {}

    bool read(const std::string& name, std::string& content, std::string& error) override {
        if (!isConfinedScriptName(name)) {
            error = "script name leaves the script folder: " + name;
            return false;
        }
        FileOpenMessage open;
        open.requestId = game_.nextRequestId_++;
        open.handle = game_.nextHandle_++;
        open.name = name;
        if (!game_.send(DebugMessageType::FileOpen, open)) {
            error = "the debugger link is closed";
            return false;
        }
        FileOpenReplyMessage reply;
        auto packet = game_.awaitReply(DebugMessageType::FileOpenReply, open.requestId);
        if (!packet || !reply.read(*packet, game_.wire_)) {
            error = "no answer from the program for " + name;
            return false;
        }
        bool ok = true;
        if (reply.status != FileServiceOk) {
            error = "the program cannot serve " + name + (reply.status == FileServiceOff ? " (serving is off)" : "");
            ok = false;
        } else if (reply.size > maxRemoteScriptBytes) {
            error = name + " is too large for a script";
            ok = false;
        } else {
            content.assign(reply.firstChunk.begin(), reply.firstChunk.end());
            while (ok && content.size() < reply.size) {
                FileReadMessage readMessage;
                readMessage.requestId = game_.nextRequestId_++;
                readMessage.handle = open.handle;
                readMessage.offset = content.size();
                readMessage.length = uint32_t(std::min<uint64_t>(fileReadPiece, reply.size - content.size()));
                FileReadReplyMessage piece;
                std::unique_ptr<BitStream> answer;
                if (game_.send(DebugMessageType::FileRead, readMessage))
                    answer = game_.awaitReply(DebugMessageType::FileReadReply, readMessage.requestId);
                if (!answer || !piece.read(*answer, game_.wire_) || piece.status != FileServiceOk ||
                    piece.data.empty()) {
                    error = "reading " + name + " from the program failed";
                    ok = false;
                } else {
                    content.append(piece.data.begin(), piece.data.end());
                }
            }
        }
        FileCloseMessage close;
        close.handle = open.handle;
        if (reply.status == FileServiceOk) game_.send(DebugMessageType::FileClose, close);
        return ok;
    }

    bool exists(const std::string& name) override {
        if (!isConfinedScriptName(name)) return false;
        FileExistsMessage ask;
        ask.requestId = game_.nextRequestId_++;
        ask.name = name;
        if (!game_.send(DebugMessageType::FileExists, ask)) return false;
        auto packet = game_.awaitReply(DebugMessageType::FileExistsReply, ask.requestId);
        FileExistsReplyMessage reply;
        return packet && reply.read(*packet, game_.wire_) && reply.exists != 0;
    }

    std::vector<std::string> list() override {
        std::vector<std::string> names;
        listFolder("", 0, names);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    void listFolder(const std::string& folder, int depth, std::vector<std::string>& names) {
        if (depth > 16 || names.size() > 10000) return;
        FileListMessage ask;
        ask.requestId = game_.nextRequestId_++;
        ask.folder = folder;
        if (!game_.send(DebugMessageType::FileList, ask)) return;
        auto packet = game_.awaitReply(DebugMessageType::FileListReply, ask.requestId);
        FileListReplyMessage reply;
        if (!packet || !reply.read(*packet, game_.wire_) || reply.status != FileServiceOk) return;
        for (const FileListEntry& entry : reply.entries) {
            if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
                entry.name.find('/') != std::string::npos)
                continue;
            std::string rel = folder.empty() ? entry.name : folder + "/" + entry.name;
            if (entry.kind == 2) listFolder(rel, depth + 1, names);
            else if (rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".lua") == 0) names.push_back(rel);
        }
    }

    ScriptGame& game_;
};

// ---------------------------------------------------------------- set-up

ScriptGame::ScriptGame(GameConfig config, std::unique_ptr<ScriptSource> disk)
    : config_(std::move(config)), disk_(std::move(disk)) {
    wire_.profileRoot = nullptr;
    wire_.protocolVersion = config_.protocolVersion;
}

ScriptGame::~ScriptGame() {
    if (L_) lua_close(L_);
    if (channel_) channel_->close();
}

ScriptSource& ScriptGame::source() {
    if (config_.scriptsFromDebugger && serveFiles_ && connected()) {
        if (!remote_) remote_ = std::make_unique<RemoteScriptSource>(*this);
        return *remote_;
    }
    return *disk_;
}

std::string ScriptGame::gameName(const std::string& relName) const { return config_.gamePrefix + relName; }

std::string ScriptGame::expandProfile(const std::string& path) const {
    static const char marker[] = "$profile$";
    if (lowerPath(path.substr(0, 9)) == marker) return config_.profileFolder + path.substr(9);
    return path;
}

std::string ScriptGame::relativeName(const std::string& name) const {
    std::string normal = expandProfile(name);
    std::replace(normal.begin(), normal.end(), '\\', '/');
    const std::string prefix = lowerPath(config_.gamePrefix);
    if (!prefix.empty() && lowerPath(normal).compare(0, prefix.size(), prefix) == 0)
        return normal.substr(prefix.size());
    return isConfinedScriptName(normal) ? normal : std::string();
}

bool ScriptGame::attach(std::unique_ptr<GameChannel> channel) {
    channel_ = std::move(channel);
    const uint64_t deadline = nowMs() + config_.replyTimeoutMs;
    while (connected()) {
        uint64_t now = nowMs();
        if (now >= deadline) break;
        auto packet = channel_->receive(uint32_t(deadline - now));
        if (!packet) continue;
        uint32_t start = packet->readPos();
        uint8_t type = 0;
        packet->readUInt8(type);
        if (type != uint8_t(DebugMessageType::Hello)) {
            packet->setReadPos(start);
            handlePacket(*packet);
            continue;
        }
        HelloMessage hello;
        if (!hello.read(*packet, wire_)) {
            closeLink("Error: malformed Hello message from the program; disconnecting\n");
            return false;
        }
        applyHello(hello);
        return true;
    }
    closeLink("Error: the program did not answer the greeting; running without debugger\n");
    return false;
}

void ScriptGame::applyHello(HelloMessage& hello) {
    debuggerAttached_ = hello.attachDebugger;
    memory_.setEnabled(hello.attachMemoryTracker);
    serveFiles_ = hello.serveFiles;
    for (const Breakpoint& bp : hello.breakpoints) setBreakpoint(bp);
    TargetPlatformMessage platform;
    platform.platform = config_.platform;
    send(DebugMessageType::TargetPlatform, platform);
    if (config_.scriptsFromDebugger && !serveFiles_)
        sendLog(1, "Warning: the program does not serve files; scripts are read from disk\n");
}

void ScriptGame::createState() {
    L_ = lua_newstate(&MemoryTracker::allocate, &memory_);
    lua_pushlightuserdata(L_, &gameRegistryKey);
    lua_pushlightuserdata(L_, this);
    lua_rawset(L_, LUA_REGISTRYINDEX);
    luaL_openlibs(L_);
    installLibraries();
    lua_newtable(L_);
    objectTableRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    if (debuggerAttached_ || memory_.enabled()) lua_sethook(L_, &ScriptGame::hook, LUA_MASKLINE | LUA_MASKCOUNT, 1000);
}

void ScriptGame::installLibraries() {
    lua_State* L = L_;
    // A game's scripts reach no files, processes or native libraries of the machine.
    lua_pushnil(L);
    lua_setglobal(L, "io");
    lua_getglobal(L, "os");
    for (const char* name : {"execute", "exit", "getenv", "remove", "rename", "setlocale", "tmpname"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
    lua_getglobal(L, "package");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "path");
    lua_getfield(L, -1, "loaders");
    lua_rawgeti(L, -1, 1);  // the preload searcher stays
    lua_newtable(L);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, [](lua_State* L) -> int {
        // require searcher over the game's scripts: "a.b" is "a/b.lua".
        bool failed = false;
        {
            std::string name = luaL_checkstring(L, 1);
            std::replace(name.begin(), name.end(), '.', '/');
            name += ".lua";
            ScriptGame* game = gameOf(L);
            std::string error;
            if (!game || !game->source().exists(name)) {
                lua_pushfstring(L, "\n\tno script '%s'", name.c_str());
                return 1;
            }
            failed = !game->loadScript(name, error, L);
            if (failed) lua_pushstring(L, error.c_str());
        }
        if (failed) return lua_error(L);
        return 1;
    });
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "loaders");
    lua_pop(L, 2);
    lua_pushcfunction(L, [](lua_State* L) -> int {
        // loadfile over the game's scripts: the chunk, or nil and the reason.
        bool ok = false;
        {
            std::string name = luaL_checkstring(L, 1);
            std::string error;
            ScriptGame* game = gameOf(L);
            ok = game && game->loadScript(name, error, L);
            if (!ok) {
                lua_pushnil(L);
                lua_pushstring(L, error.c_str());
            }
        }
        return ok ? 1 : 2;
    });
    lua_setglobal(L, "loadfile");

    static const char* const logNames[] = {"print", "printWarning", "printError"};
    for (int level = 0; level < 3; ++level) {
        lua_pushinteger(L, level);
        lua_pushcclosure(L, logFunction, 1);
        lua_setglobal(L, logNames[level]);
    }

    luaL_loadbuffer(L, conditionSource, std::strlen(conditionSource), "=gamestub");
    compareRef_ = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);  // thread -> creation number, weak keys
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &threadsRegistryKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    if (luaL_loadbuffer(L, coroutineSource, std::strlen(coroutineSource), "=gamestub") == 0) {
        lua_insert(L, -2);
        lua_call(L, 1, 0);
    } else {
        lua_pop(L, 2);
    }
}

bool ScriptGame::loadScript(const std::string& relName, std::string& error, lua_State* W) {
    std::string content;
    if (!source().read(relName, content, error)) return false;
    ChunkInfo* chunk = nullptr;
    for (auto& existing : chunks_)
        if (existing->relName == relName) chunk = existing.get();
    if (!chunk) {
        chunks_.push_back(std::make_unique<ChunkInfo>());
        chunk = chunks_.back().get();
        chunk->relName = relName;
        chunk->gameName = gameName(relName);
        chunk->chunkName = "@" + chunk->gameName;
        chunk->relKey = lowerPath(relName);
        chunk->gameKey = lowerPath(chunk->gameName);
    }
    chunk->content = std::move(content);
    chunkBySource_.clear();
    chunk->codeLinesKnown = CodeLines::compute(chunk->content, chunk->chunkName, chunk->codeLines);
    for (auto& [id, state] : breakpoints_)
        if (!state.bp->isData && (state.fileKey == chunk->gameKey || state.fileKey == chunk->relKey))
            placeBreakpoint(state, *chunk);
    if (luaL_loadbuffer(W, chunk->content.data(), chunk->content.size(), chunk->chunkName.c_str()) != 0) {
        error = lua_tostring(W, -1) ? lua_tostring(W, -1) : "cannot compile " + relName;
        lua_pop(W, 1);
        return false;
    }
    return true;
}

ScriptGame::ChunkInfo* ScriptGame::chunkBySource(const char* source) {
    if (!source || source[0] != '@') return nullptr;
    auto found = chunkBySource_.find(source);
    if (found != chunkBySource_.end() && found->second->chunkName == source) return found->second;
    for (auto& chunk : chunks_)
        if (chunk->chunkName == source) {
            chunkBySource_[source] = chunk.get();
            return chunk.get();
        }
    return nullptr;
}

int ScriptGame::runProtected(int nargs, int nresults) {
    lua_State* W = workState();
    int base = lua_gettop(W) - nargs;  // the function
    lua_pushlightuserdata(W, this);
    lua_pushcclosure(W, &ScriptGame::onError, 1);
    lua_insert(W, base);
    int status = lua_pcall(W, nargs, nresults, base);
    lua_remove(W, base);
    if (status != 0) {
        const char* message = lua_tostring(W, -1);
        if (!stopRequested_) {
            std::string text = "Error: ";
            text += message ? message : "(error object is not a string)";
            sendLog(2, text + "\n");
        }
        lua_pop(W, 1);
    }
    return status;
}

int ScriptGame::run() {
    createState();
    std::string error;
    if (!loadScript(config_.mainScript, error, L_)) {
        sendLog(2, "Error: cannot load the main script: " + error + "\n");
        flushMemory(true);
        closeLink(nullptr);
        return 2;
    }
    runningSinceMs_ = nowMs();
    runProtected(0, 0);
    for (int64_t frame = 0; !stopRequested_ && (config_.frames < 0 || frame < config_.frames); ++frame) {
        lua_getglobal(L_, "update");
        if (lua_isfunction(L_, -1)) {
            lua_pushnumber(L_, double(frame));
            runProtected(1, 0);
        } else {
            lua_pop(L_, 1);
            if (config_.frames >= 0 || !connected()) break;  // an idle game waits for the program
        }
        flushMemory(false);
        if (connected()) poll(config_.frameMs);
        else if (config_.frameMs) std::this_thread::sleep_for(std::chrono::milliseconds(config_.frameMs));
    }
    if (stopRequested_) sendLog(0, "[gamestub] stopped by the debugger\n");
    else sendLog(0, "[gamestub] scripts finished\n");
    flushMemory(true);
    closeLink(nullptr);
    return 0;
}

// ---------------------------------------------------------------- link

bool ScriptGame::send(DebugMessageType type, const auto& message) {
    if (!connected()) return false;
    auto packet = TCPDebugUtil::createPacket(type);
    message.write(*packet, wire_);
    return channel_->send(*packet);
}

void ScriptGame::scriptLog(int level, const char* text, size_t length) {
    std::string line = level == 1 ? "Warning: " : level == 2 ? "Error: " : "";
    line.append(text, length);
    line += '\n';
    sendLog(level, line);
}

void ScriptGame::sendLog(int level, const std::string& text) {
    if (config_.echoLog) {
        std::fwrite(text.data(), 1, text.size(), level == 0 ? stdout : stderr);
        std::fflush(level == 0 ? stdout : stderr);
    }
    LogTextMessage message;
    message.text = text;
    send(level == 0 ? DebugMessageType::LogMessage
                    : level == 1 ? DebugMessageType::LogWarning : DebugMessageType::LogError,
         message);
}

void ScriptGame::closeLink(const char* why) {
    if (why) {
        std::fputs(why, stderr);
        LogTextMessage message;
        message.text = why;
        send(DebugMessageType::LogError, message);
    }
    if (channel_) channel_->close();
}

void ScriptGame::poll(uint32_t timeoutMs) {
    if (!connected()) return;
    lastPollMs_ = nowMs();
    auto packet = channel_->receive(timeoutMs);
    while (packet) {
        if (!handlePacket(*packet)) return;
        if (!connected() || (paused_ && resumeRequested_)) return;
        packet = channel_->receive(0);
    }
}

std::unique_ptr<BitStream> ScriptGame::awaitReply(DebugMessageType type, uint32_t requestId) {
    const uint64_t deadline = nowMs() + config_.replyTimeoutMs;
    while (connected()) {
        uint64_t now = nowMs();
        if (now >= deadline) break;
        auto packet = channel_->receive(uint32_t(deadline - now));
        if (!packet) continue;
        uint32_t start = packet->readPos();
        uint8_t got = 0;
        uint32_t id = 0;
        packet->readUInt8(got);
        uint32_t afterType = packet->readPos();
        packet->readUInt32(id);
        if (got == uint8_t(type) && id == requestId) {
            packet->setReadPos(afterType);
            return packet;
        }
        packet->setReadPos(start);
        if (!handlePacket(*packet)) return nullptr;
    }
    return nullptr;
}

void ScriptGame::flushMemory(bool refresh) {
    if (!connected() || !memory_.enabled()) return;
    if (!memory_.hasRecords() && !refresh) return;
    MemoryTrackerStreamMessage message;
    memory_.takeRecords(message, refresh);
    send(DebugMessageType::MemoryTrackerStream, message);
}

bool ScriptGame::handlePacket(BitStream& packet) {
    using T = DebugMessageType;
    uint8_t type = 0;
    packet.readUInt8(type);
    bool ok = true;
    switch (T(type)) {
        case T::KeepAlive:
        case T::Message31:
            break;
        case T::Hello: {
            HelloMessage hello;
            if ((ok = hello.read(packet, wire_))) applyHello(hello);
            break;
        }
        case T::SetBreakpoint: {
            SetBreakpointMessage m;
            if ((ok = m.read(packet, wire_))) setBreakpoint(m.breakpoint);
            break;
        }
        case T::RemoveBreakpoint: {
            RemoveBreakpointMessage m;
            if ((ok = m.read(packet, wire_))) removeBreakpoint(m.id);
            break;
        }
        case T::Continue: resume(StepMode::None); break;
        case T::StepInto: resume(StepMode::Into); break;
        case T::StepOver: resume(StepMode::Over); break;
        case T::StepOut: resume(StepMode::Out); break;
        case T::BreakAll:
            if (!paused_) breakRequested_ = true;
            break;
        case T::Detach:
            sendLog(0, "[gamestub] debugger detached\n");
            closeLink(nullptr);
            break;
        case T::StopDebugging:
            stopRequested_ = true;
            closeLink(nullptr);
            break;
        case T::SwitchThread: {
            SwitchThreadMessage m;
            if ((ok = m.read(packet, wire_))) switchThread(m.direction);
            break;
        }
        case T::SetDebugType: {
            SetDebugTypeMessage m;
            if ((ok = m.read(packet, wire_))) debugType_ = m.viewKind;
            break;
        }
        case T::RequestLocals: {
            RequestLocalsMessage m;
            if ((ok = m.read(packet, wire_))) answerScope(T::Locals, Scope::Locals, m.stackDepth, m.path);
            break;
        }
        case T::RequestGlobals: {
            RequestGlobalsMessage m;
            if ((ok = m.read(packet, wire_))) answerScope(T::Globals, Scope::Globals, 0, m.path);
            break;
        }
        case T::SetLocal: {
            SetLocalMessage m;
            if ((ok = m.read(packet, wire_))) {
                std::string error;
                lua_State* W = workState();
                int top = lua_gettop(W);
                // Locals exist only in a paused frame; never let the request reach a global.
                FrameRef frame = requestFrame(m.stackDepth);
                if (!frame.thread) error = "the game is not paused at that stack depth";
                if (!frame.thread || !setPath(W, m.pair.key, frame, m.pair.value, error))
                    sendLog(1, "Warning: cannot set local: " + error + "\n");
                lua_settop(W, top);
                answerScope(T::LocalsUpdate, Scope::Locals, m.stackDepth, ScriptKey{});
            }
            break;
        }
        case T::SetGlobal: {
            SetGlobalMessage m;
            if ((ok = m.read(packet, wire_))) {
                std::string error;
                lua_State* W = workState();
                int top = lua_gettop(W);
                if (!setPath(W, m.pair.key, FrameRef{}, m.pair.value, error))
                    sendLog(1, "Warning: cannot set global: " + error + "\n");
                lua_settop(W, top);
                answerScope(T::GlobalsUpdate, Scope::Globals, 0, ScriptKey{});
            }
            break;
        }
        case T::ReloadScript: {
            ReloadScriptMessage m;
            if ((ok = m.read(packet, wire_))) reloadScript(m.path);
            break;
        }
        case T::RequestFullData: {
            RequestFullDataMessage m;
            if ((ok = m.read(packet, wire_))) {
                lua_State* W = workState();
                int top = lua_gettop(W);
                FullDataMessage answer;
                answer.requestId = m.requestId;
                for (const ScriptKey& path : m.paths) {
                    const ScriptKey* elements = nullptr;
                    uint32_t count = 0;
                    pathElements(path, elements, count);
                    lua_checkstack(W, 8);
                    ScriptKeyValue pair;
                    pair.key = copyKey(path);
                    if (pushPath(W, elements, count, requestFrame(m.stackDepth)))
                        pair.value = toScriptValue(W, -1, (m.flags & 1) ? 1 : 0);
                    lua_settop(W, top);
                    answer.pairs.push_back(pair);
                }
                send(T::FullData, answer);
            }
            break;
        }
        case T::RunConsoleCommand: {
            RunConsoleCommandMessage m;
            if ((ok = m.read(packet, wire_))) runConsole(m.requestId, m.command);
            break;
        }
        case T::RequestScriptList: sendScriptList(); break;
        case T::RequestDocumentText: {
            RequestDocumentTextMessage m;
            if ((ok = m.read(packet, wire_))) sendDocumentText(m.name);
            break;
        }
        case T::FileOpenReply:
        case T::FileReadReply:
        case T::FileListReply:
        case T::FileExistsReply:
            break;  // an answer nobody waits for any more
        default:
            sendLog(1, "Warning: [gamestub] ignored unknown message " + std::to_string(type) + " from the program\n");
            break;
    }
    if (!ok) {
        std::string why = std::string("Error: [gamestub] malformed ") + debugMessageTypeName(type, false) +
                          " message from the program; disconnecting\n";
        closeLink(why.c_str());
        debuggerAttached_ = false;
        if (paused_) resumeRequested_ = true;
    }
    return ok;
}

// ---------------------------------------------------------------- breakpoints

void ScriptGame::setBreakpoint(const Breakpoint& bp) {
    BreakpointState& state = breakpoints_[bp.id];
    state.bp = OwnedBreakpoint::copyOf(bp);
    state.fileKey = lowerPath(expandProfile(bp.file));
    state.hits = 0;
    state.snapshotTaken = false;
    if (!bp.isData) {
        for (auto& chunk : chunks_) {
            if (state.fileKey != chunk->gameKey && state.fileKey != chunk->relKey) continue;
            uint32_t ours = uint32_t(HashUtil::computeChecksum(chunk->content.data(), int32_t(chunk->content.size())));
            if (bp.checksum != 0 && ours != 0 && bp.checksum != ours)
                sendLog(1, "Warning: [gamestub] the program's copy of " + chunk->gameName +
                               " differs from the script the game runs\n");
            placeBreakpoint(state, *chunk);
        }
    }
    hasLineBreakpoints_ = hasDataBreakpoints_ = false;
    for (auto& [id, s] : breakpoints_) (s.bp->isData ? hasDataBreakpoints_ : hasLineBreakpoints_) = true;
}

void ScriptGame::removeBreakpoint(uint32_t id) {
    auto found = breakpoints_.find(id);
    if (found == breakpoints_.end()) return;
    breakpoints_.erase(found);
    hasLineBreakpoints_ = hasDataBreakpoints_ = false;
    for (auto& [i, s] : breakpoints_) (s.bp->isData ? hasDataBreakpoints_ : hasLineBreakpoints_) = true;
}

void ScriptGame::placeBreakpoint(BreakpointState& state, ChunkInfo& chunk) {
    if (!chunk.codeLinesKnown || chunk.codeLines.empty() || chunk.codeLines.count(state.bp->line)) return;
    auto next = chunk.codeLines.lower_bound(state.bp->line);
    if (next == chunk.codeLines.end()) return;  // past the last code: it stays where it was put
    state.bp->line = *next;
    BreakpointMovedMessage moved;
    moved.id = state.bp->id;
    moved.line = *next;
    send(DebugMessageType::BreakpointMoved, moved);
}

bool ScriptGame::conditionHolds(lua_State* L, BreakpointState& state) {
    const Breakpoint& bp = state.bp.get();
    if (bp.conditionComparator == BreakpointComparatorNone) return true;
    lua_checkstack(L, 8);
    int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, compareRef_);
    lua_pushinteger(L, lua_Integer(bp.conditionComparator));
    const ScriptKey* elements = nullptr;
    uint32_t count = 0;
    pathElements(bp.conditionVariable, elements, count);
    pushPath(L, elements, count, FrameRef{L, 0});
    if (!pushScriptValue(L, bp.conditionValue)) lua_pushnil(L);
    // A comparison that Lua refuses (a number against a string) does not hold.
    bool holds = lua_pcall(L, 3, 1, 0) == 0 && lua_toboolean(L, -1);
    lua_settop(L, top);
    return holds;
}

bool ScriptGame::breakpointHit(lua_State* L, BreakpointState& state) {
    if (!conditionHolds(L, state)) return false;
    ++state.hits;
    const Breakpoint& bp = state.bp.get();
    const int64_t hits = state.hits, wanted = bp.hitCount;
    switch (bp.hitComparator) {
        case BreakpointComparatorEqual: return hits == wanted;
        case BreakpointComparatorNotEqual: return hits != wanted;
        case BreakpointComparatorGreater: return hits > wanted;
        case BreakpointComparatorGreaterEqual: return hits >= wanted;
        case BreakpointComparatorLess: return hits < wanted;
        case BreakpointComparatorLessEqual: return hits <= wanted;
        default: return true;
    }
}

bool ScriptGame::dataChanged(lua_State* L, BreakpointState& state) {
    lua_checkstack(L, 8);
    int top = lua_gettop(L);
    const ScriptKey* elements = nullptr;
    uint32_t count = 0;
    pathElements(state.bp->variable, elements, count);
    // Data breakpoints watch the game's global state: globals and what is reached from them.
    pushPath(L, elements, count, FrameRef{});
    int type = lua_type(L, -1);
    double number = type == LUA_TNUMBER ? lua_tonumber(L, -1) : type == LUA_TBOOLEAN ? lua_toboolean(L, -1) : 0;
    std::string text;
    if (type == LUA_TSTRING) {
        size_t length = 0;
        const char* s = lua_tolstring(L, -1, &length);
        text.assign(s, length);
    }
    const void* pointer = lua_topointer(L, -1);
    lua_settop(L, top);
    bool changed = state.snapshotTaken &&
                   (type != state.snapshotType || number != state.snapshotNumber || text != state.snapshotString ||
                    pointer != state.snapshotPointer);
    state.snapshotTaken = true;
    state.snapshotType = type;
    state.snapshotNumber = number;
    state.snapshotString = std::move(text);
    state.snapshotPointer = pointer;
    return changed;
}

// ---------------------------------------------------------------- hooks and pausing

void ScriptGame::hook(lua_State* L, lua_Debug* ar) {
    ScriptGame* self = gameOf(L);
    if (!self) return;
    lua_State* outer = self->current_;
    self->current_ = L;
    if (ar->event == LUA_HOOKLINE) self->onLine(L, ar);
    else if (ar->event == LUA_HOOKCOUNT) self->countHook(L);
    self->current_ = outer;
    if (self->stopRequested_ && !self->inDebugger_) {
        lua_pushstring(L, stopMessage);
        lua_error(L);
    }
}

void ScriptGame::countHook(lua_State*) {
    if (inDebugger_ || !connected()) return;
    uint64_t now = nowMs();
    if (now - lastPollMs_ < 10) return;
    flushMemory(false);
    poll(0);
}

void ScriptGame::onLine(lua_State* L, lua_Debug* ar) {
    if (inDebugger_ || !connected()) return;
    lua_getinfo(L, memory_.enabled() ? "nSl" : "Sl", ar);
    ChunkInfo* chunk = chunkBySource(ar->source);
    const uint32_t line = ar->currentline > 0 ? uint32_t(ar->currentline - 1) : 0;
    if (memory_.enabled())  // the memory views show lines as the editor numbers them
        memory_.setLocation(chunk ? chunk->gameName.c_str() : ar->short_src, line + 1, ar->name);
    if (!debuggerAttached_) return;

    bool stop = breakRequested_;
    if (!stop && stepMode_ != StepMode::None) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, stepThreadRef_);
        lua_State* stepThread = lua_tothread(L, -1);
        lua_pop(L, 1);
        if (stepMode_ == StepMode::Into) {
            stop = true;
        } else if (L == stepThread) {
            int depth = stackDepth(L);
            stop = stepMode_ == StepMode::Over ? depth <= stepDepth_ : depth < stepDepth_;
        } else {
            // The stepping coroutine yielded or ended: stop wherever the game goes on.
            stop = !stepThread || !threadActive(stepThread);
        }
    }
    if (hasLineBreakpoints_ && chunk) {
        for (auto& [id, state] : breakpoints_) {
            if (state.bp->isData || state.bp->line != line) continue;
            if (state.fileKey != chunk->gameKey && state.fileKey != chunk->relKey) continue;
            if (breakpointHit(L, state)) stop = true;
        }
    }
    if (hasDataBreakpoints_) {
        for (auto& [id, state] : breakpoints_)
            if (state.bp->isData && dataChanged(L, state) && breakpointHit(L, state)) stop = true;
    }
    if (stop) pause(L, 0, std::string());
}

int ScriptGame::stackDepth(lua_State* L) const {
    lua_Debug ar;
    int depth = 0;
    while (lua_getstack(L, depth, &ar)) ++depth;
    return depth;
}

bool ScriptGame::threadActive(lua_State* T) const {
    lua_Debug ar;
    return lua_status(T) == 0 && lua_getstack(T, 0, &ar);
}

int ScriptGame::onError(lua_State* L) {
    auto* self = static_cast<ScriptGame*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (self && !self->stopRequested_ && self->debuggerAttached_ && self->connected() && !self->inDebugger_) {
        // Show the error where it was raised: the first script frame under this handler.
        lua_Debug ar;
        int level = 1;
        while (lua_getstack(L, level, &ar)) {
            lua_getinfo(L, "S", &ar);
            if (std::strcmp(ar.what, "C") != 0) break;
            ++level;
        }
        if (!lua_getstack(L, level, &ar)) level = 1;
        const char* message = lua_tostring(L, 1);
        lua_State* outer = self->current_;
        self->current_ = L;
        self->pause(L, level, message ? message : "(error object is not a string)");
        self->current_ = outer;
    }
    if (!lua_isstring(L, 1)) return 1;
    lua_getglobal(L, "debug");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_getfield(L, -1, "traceback");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

std::vector<lua_State*> ScriptGame::pausedThreads() {
    lua_State* W = workState();
    std::vector<std::pair<double, lua_State*>> found;
    found.emplace_back(0.0, L_);
    lua_checkstack(W, 4);
    lua_pushlightuserdata(W, &threadsRegistryKey);
    lua_rawget(W, LUA_REGISTRYINDEX);
    if (lua_istable(W, -1)) {
        lua_pushnil(W);
        while (lua_next(W, -2)) {
            lua_State* T = lua_tothread(W, -2);
            lua_Debug ar;
            if (T && T != L_ && lua_getstack(T, 0, &ar)) found.emplace_back(lua_tonumber(W, -1), T);
            lua_pop(W, 1);
        }
    }
    lua_pop(W, 1);
    std::sort(found.begin(), found.end());
    std::vector<lua_State*> threads;
    for (auto& [serial, T] : found) threads.push_back(T);
    if (pausedIn_ && std::find(threads.begin(), threads.end(), pausedIn_) == threads.end()) threads.push_back(pausedIn_);
    return threads;
}

void ScriptGame::pause(lua_State* L, int baseLevel, const std::string& error) {
    if (!connected()) return;
    inDebugger_ = true;
    paused_ = true;
    resumeRequested_ = false;
    breakRequested_ = false;
    stepMode_ = StepMode::None;
    luaL_unref(L, LUA_REGISTRYINDEX, stepThreadRef_);
    stepThreadRef_ = LUA_NOREF;
    pausedIn_ = inspected_ = L;
    baseLevel_ = inspectedBase_ = baseLevel;
    const double elapsed = double(nowMs() - runningSinceMs_);
    flushMemory(true);
    sendPauseState(error, elapsed);
    while (connected() && !resumeRequested_) poll(100);

    paused_ = false;
    if (stepMode_ != StepMode::None) {
        lua_pushthread(L);
        stepThreadRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
        stepDepth_ = stackDepth(L) - baseLevel;
    }
    send(DebugMessageType::Resumed, EmptyMessage{});
    // Keys handed out during the pause name nothing any more.
    objectIds_.clear();
    luaL_unref(L, LUA_REGISTRYINDEX, objectTableRef_);
    lua_newtable(L);
    objectTableRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
    pausedIn_ = inspected_ = nullptr;
    runningSinceMs_ = nowMs();
    inDebugger_ = false;
}

void ScriptGame::sendPauseState(const std::string& error, double elapsedMs) {
    lua_State* T = inspected_;
    CallstackMessage stack;
    PausedMessage paused;
    paused.elapsedMs = elapsedMs;
    paused.error = error;
    bool located = false;
    lua_Debug ar;
    for (int level = inspectedBase_; lua_getstack(T, level, &ar); ++level) {
        lua_getinfo(T, "Snl", &ar);
        CallstackFrame frame;
        ChunkInfo* chunk = chunkBySource(ar.source);
        bool isC = std::strcmp(ar.what, "C") == 0;
        frame.kind = chunk ? 0 : isC ? 1 : 3;
        frame.source = chunk ? chunk->gameName : isC ? "[C]" : ar.short_src;
        frame.line = ar.currentline > 0 ? uint32_t(ar.currentline - 1) : 0;
        frame.functionName = ar.name ? ar.name : std::strcmp(ar.what, "main") == 0 ? "main chunk" : "?";
        if (!located && !isC) {
            paused.file = frame.source;
            paused.line = frame.line;
            located = true;
        }
        stack.frames.push_back(std::move(frame));
    }
    send(DebugMessageType::Paused, paused);
    send(DebugMessageType::Callstack, stack);
}

void ScriptGame::resume(StepMode mode) {
    if (!paused_) return;
    stepMode_ = mode;
    resumeRequested_ = true;
}

void ScriptGame::switchThread(int32_t direction) {
    if (!paused_) return;
    std::vector<lua_State*> threads = pausedThreads();
    auto at = std::find(threads.begin(), threads.end(), inspected_);
    int64_t index = at == threads.end() ? 0 : at - threads.begin();
    int64_t n = int64_t(threads.size());
    index = ((index + (direction < 0 ? -1 : 1)) % n + n) % n;
    inspected_ = threads[size_t(index)];
    inspectedBase_ = inspected_ == pausedIn_ ? baseLevel_ : 0;
    sendPauseState(std::string(), 0.0);
}

// ---------------------------------------------------------------- variables

ScriptGame::FrameRef ScriptGame::requestFrame(uint32_t depth) const {
    if (!paused_ || !inspected_ || depth > 100000) return FrameRef{};
    return FrameRef{inspected_, inspectedBase_ + int(depth)};
}

int ScriptGame::findLocal(lua_State* T, lua_Debug& ar, const char* name) {
    int found = 0;
    for (int i = 1;; ++i) {
        const char* local = lua_getlocal(T, &ar, i);
        if (!local) break;
        lua_pop(T, 1);
        if (local[0] != '(' && std::strcmp(local, name) == 0) found = i;
    }
    return found;
}

bool ScriptGame::pushVariable(lua_State* W, const ScriptKey& name, FrameRef frame) {
    lua_checkstack(W, 6);
    lua_Debug ar;
    if (frame.thread && name.type == ScriptKeyType::String && name.string &&
        lua_getstack(frame.thread, frame.level, &ar)) {
        lua_checkstack(frame.thread, 4);
        if (int index = findLocal(frame.thread, ar, name.string)) {
            lua_getlocal(frame.thread, &ar, index);
            if (frame.thread != W) lua_xmove(frame.thread, W, 1);
            return true;
        }
        lua_getinfo(frame.thread, "f", &ar);
        if (frame.thread != W) lua_xmove(frame.thread, W, 1);
        for (int i = 1;; ++i) {
            const char* up = lua_getupvalue(W, -1, i);
            if (!up) break;
            if (std::strcmp(up, name.string) == 0) {
                lua_remove(W, -2);
                return true;
            }
            lua_pop(W, 1);
        }
        lua_pop(W, 1);
    }
    if (!pushKey(W, name)) {
        lua_pushnil(W);
        return false;
    }
    lua_rawget(W, LUA_GLOBALSINDEX);
    return true;
}

bool ScriptGame::pushKey(lua_State* W, const ScriptKey& key) {
    switch (key.type) {
        case ScriptKeyType::Number:
            // NaN is no table index: raw sets would raise a Lua error through our C++ frames.
            if (key.number != key.number) return false;
            lua_pushnumber(W, key.number);
            return true;
        case ScriptKeyType::Boolean: lua_pushboolean(W, key.boolean & 1); return true;
        case ScriptKeyType::String: lua_pushstring(W, key.string ? key.string : ""); return true;
        case ScriptKeyType::TableKey:
        case ScriptKeyType::FunctionKey:
            lua_rawgeti(W, LUA_REGISTRYINDEX, objectTableRef_);
            lua_rawgeti(W, -1, int(key.id));
            lua_remove(W, -2);
            if (lua_isnil(W, -1)) {
                lua_pop(W, 1);
                return false;
            }
            return true;
        default: return false;
    }
}

bool ScriptGame::pushPath(lua_State* W, const ScriptKey* elements, uint32_t count, FrameRef frame) {
    if (count == 0 || !pushVariable(W, elements[0], frame)) {
        if (count == 0) lua_pushnil(W);
        return false;
    }
    for (uint32_t i = 1; i < count; ++i) {
        lua_checkstack(W, 4);
        if (!lua_istable(W, -1) || !pushKey(W, elements[i])) {
            lua_pop(W, 1);
            lua_pushnil(W);
            return false;
        }
        lua_rawget(W, -2);
        lua_remove(W, -2);
    }
    return true;
}

bool ScriptGame::pushScriptValue(lua_State* W, const ScriptValue& value) {
    switch (value.type) {
        case ScriptValueType::Nil: lua_pushnil(W); return true;
        case ScriptValueType::Number: lua_pushnumber(W, value.number); return true;
        case ScriptValueType::Boolean: lua_pushboolean(W, value.boolean & 1); return true;
        case ScriptValueType::String: lua_pushstring(W, value.string ? value.string : ""); return true;
        case ScriptValueType::Int: lua_pushnumber(W, value.intValue); return true;
        case ScriptValueType::Float: lua_pushnumber(W, value.floatValue); return true;
        default: return false;
    }
}

bool ScriptGame::setPath(lua_State* W, const ScriptKey& path, FrameRef frame, const ScriptValue& value,
                         std::string& error) {
    const ScriptKey* elements = nullptr;
    uint32_t count = 0;
    pathElements(path, elements, count);
    if (count == 0) {
        error = "no variable named";
        return false;
    }
    lua_checkstack(W, 8);
    if (!pushScriptValue(W, value)) {
        error = "only nil, numbers, booleans and strings can be assigned";
        return false;
    }
    int valueIndex = lua_gettop(W);
    if (count == 1) {
        const ScriptKey& name = elements[0];
        lua_Debug ar;
        if (frame.thread && name.type == ScriptKeyType::String && name.string &&
            lua_getstack(frame.thread, frame.level, &ar)) {
            lua_checkstack(frame.thread, 4);
            if (int index = findLocal(frame.thread, ar, name.string)) {
                lua_pushvalue(W, valueIndex);
                if (frame.thread != W) lua_xmove(W, frame.thread, 1);
                lua_setlocal(frame.thread, &ar, index);
                return true;
            }
            lua_getinfo(frame.thread, "f", &ar);
            if (frame.thread != W) lua_xmove(frame.thread, W, 1);
            for (int i = 1;; ++i) {
                const char* up = lua_getupvalue(W, -1, i);
                if (!up) break;
                lua_pop(W, 1);
                if (std::strcmp(up, name.string) == 0) {
                    lua_pushvalue(W, valueIndex);
                    lua_setupvalue(W, -2, i);
                    return true;
                }
            }
            lua_pop(W, 1);
        }
        if (!pushKey(W, name)) {
            error = "the variable name is not a plain key";
            return false;
        }
        lua_pushvalue(W, valueIndex);
        lua_rawset(W, LUA_GLOBALSINDEX);
        return true;
    }
    if (!pushPath(W, elements, count - 1, frame) || !lua_istable(W, -1)) {
        error = "the path does not lead to a table";
        return false;
    }
    if (!pushKey(W, elements[count - 1])) {
        error = "the last key of the path names nothing";
        return false;
    }
    lua_pushvalue(W, valueIndex);
    lua_rawset(W, -3);
    return true;
}

uint32_t ScriptGame::objectId(lua_State* W, int index) {
    const void* pointer = lua_topointer(W, index);
    auto found = objectIds_.find(pointer);
    if (found != objectIds_.end()) return found->second;
    uint32_t id = uint32_t(objectIds_.size() + 1);
    objectIds_.emplace(pointer, id);
    lua_checkstack(W, 3);
    lua_pushvalue(W, index);
    lua_rawgeti(W, LUA_REGISTRYINDEX, objectTableRef_);
    lua_insert(W, -2);
    lua_rawseti(W, -2, int(id));
    lua_pop(W, 1);
    return id;
}

ScriptKey ScriptGame::toScriptKey(lua_State* W, int index) {
    switch (lua_type(W, index)) {
        case LUA_TNUMBER: return ScriptKey::makeNumber(lua_tonumber(W, index));
        case LUA_TBOOLEAN: return ScriptKey::makeBoolean(lua_toboolean(W, index) != 0);
        case LUA_TSTRING: return ScriptKey::makeString(lua_tostring(W, index));
        case LUA_TFUNCTION: return ScriptKey::makeFunctionKey(objectId(W, index));
        default: return ScriptKey::makeTableKey(objectId(W, index));
    }
}

ScriptValue ScriptGame::toScriptValue(lua_State* W, int index, int expandLevels) {
    if (index < 0) index = lua_gettop(W) + index + 1;
    lua_checkstack(W, 8);
    char text[64];
    switch (lua_type(W, index)) {
        case LUA_TNIL: return ScriptValue{};
        case LUA_TNUMBER: return ScriptValue::makeNumber(lua_tonumber(W, index));
        case LUA_TBOOLEAN: return ScriptValue::makeBoolean(lua_toboolean(W, index) != 0);
        case LUA_TSTRING: return ScriptValue::makeString(lua_tostring(W, index));
        case LUA_TLIGHTUSERDATA:
            return ScriptValue::makePointer(uint64_t(reinterpret_cast<uintptr_t>(lua_touserdata(W, index))));
        case LUA_TTABLE: {
            uint32_t count = 0;
            lua_pushnil(W);
            while (lua_next(W, index)) {
                ++count;
                lua_pop(W, 1);
            }
            const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(lua_topointer(W, index)));
            if (expandLevels <= 0 || count == 0) return ScriptValue::makeTable(id, count);
            std::vector<ScriptKeyValue> entries;
            entries.reserve(count);
            lua_pushnil(W);
            while (lua_next(W, index)) {
                ScriptKeyValue pair;
                pair.key = toScriptKey(W, -2);
                pair.value = toScriptValue(W, -1, expandLevels - 1);
                entries.push_back(pair);
                lua_pop(W, 1);
            }
            std::sort(entries.begin(), entries.end(), keyLess);
            return ScriptValue::makeTable(id, entries.data(), uint32_t(entries.size()));
        }
        case LUA_TFUNCTION: {
            lua_Debug ar;
            lua_pushvalue(W, index);
            lua_getinfo(W, ">S", &ar);
            if (std::strcmp(ar.what, "C") == 0) return ScriptValue::makeFunction(1, 0, "[C function]");
            const uint32_t line = ar.linedefined > 0 ? uint32_t(ar.linedefined - 1) : 0;
            if (ChunkInfo* chunk = chunkBySource(ar.source))
                return ScriptValue::makeFunction(0, line, chunk->gameName.c_str());
            std::snprintf(text, sizeof text, "function %.40s:%d", ar.short_src, ar.linedefined);
            return ScriptValue::makeFunction(1, line, text);
        }
        case LUA_TTHREAD: {
            lua_State* T = lua_tothread(W, index);
            std::snprintf(text, sizeof text, "thread: %p (%s)", static_cast<const void*>(T),
                          lua_status(T) == LUA_YIELD ? "suspended" : threadActive(T) ? "running" : "dead");
            return ScriptValue::makeCustom("thread", text);
        }
        default:
            std::snprintf(text, sizeof text, "%s: %p", luaL_typename(W, index), lua_topointer(W, index));
            return ScriptValue::makeCustom(luaL_typename(W, index), text);
    }
}

ScriptValue ScriptGame::scopeValue(lua_State* W, Scope scope, uint32_t depth) {
    std::vector<ScriptKeyValue> entries;
    lua_checkstack(W, 8);
    if (scope == Scope::Globals) {
        lua_pushvalue(W, LUA_GLOBALSINDEX);
        ScriptValue all = toScriptValue(W, -1, 1);
        lua_pop(W, 1);
        return all;
    }
    FrameRef frame = requestFrame(depth);
    lua_Debug ar;
    if (!frame.thread || !lua_getstack(frame.thread, frame.level, &ar)) return ScriptValue{};
    lua_checkstack(frame.thread, 4);
    std::vector<std::pair<std::string, int>> names;  // innermost of each name wins
    for (int i = 1;; ++i) {
        const char* local = lua_getlocal(frame.thread, &ar, i);
        if (!local) break;
        lua_pop(frame.thread, 1);
        if (local[0] == '(') continue;
        auto same = std::find_if(names.begin(), names.end(), [&](auto& n) { return n.first == local; });
        if (same != names.end()) same->second = i;
        else names.emplace_back(local, i);
    }
    for (auto& [name, index] : names) {
        lua_getlocal(frame.thread, &ar, index);
        if (frame.thread != W) lua_xmove(frame.thread, W, 1);
        ScriptKeyValue pair;
        pair.key = ScriptKey::makeString(name.c_str());
        pair.value = toScriptValue(W, -1, 0);
        lua_pop(W, 1);
        entries.push_back(pair);
    }
    // Then the upvalues the function sees under names no local hides, as paths resolve them.
    lua_getinfo(frame.thread, "f", &ar);
    if (frame.thread != W) lua_xmove(frame.thread, W, 1);
    for (int i = 1;; ++i) {
        const char* up = lua_getupvalue(W, -1, i);
        if (!up) break;
        bool hidden = !*up || std::any_of(names.begin(), names.end(), [&](auto& n) { return n.first == up; });
        if (!hidden) {
            names.emplace_back(up, 0);
            ScriptKeyValue pair;
            pair.key = ScriptKey::makeString(up);
            pair.value = toScriptValue(W, -1, 0);
            entries.push_back(pair);
        }
        lua_pop(W, 1);
    }
    lua_pop(W, 1);
    return ScriptValue::makeTable(0, entries.data(), uint32_t(entries.size()));
}

void ScriptGame::answerScope(DebugMessageType type, Scope scope, uint32_t depth, const ScriptKey& path) {
    lua_State* W = workState();
    int top = lua_gettop(W);
    ScriptKeyValue pair;
    pair.key = copyKey(path);
    const ScriptKey* elements = nullptr;
    uint32_t count = 0;
    pathElements(path, elements, count);
    const bool noFrame = scope == Scope::Locals && !requestFrame(depth).thread;
    if (count == 0 || noFrame) {
        if (!noFrame) pair.value = scopeValue(W, scope, depth);
    } else if (pushPath(W, elements, count, scope == Scope::Globals ? FrameRef{} : requestFrame(depth))) {
        pair.value = toScriptValue(W, -1, 1);
    }
    lua_settop(W, top);
    if (type == DebugMessageType::Locals || type == DebugMessageType::LocalsUpdate) {
        LocalsMessage message;
        message.word = depth;
        message.pair = pair;
        send(type, message);
    } else {
        GlobalsMessage message;
        message.pair = pair;
        send(type, message);
    }
}

void ScriptGame::runConsole(uint32_t requestId, const std::string& command) {
    lua_State* W = workState();
    int top = lua_gettop(W);
    FullDataMessage answer;
    answer.requestId = requestId;
    bool wasInDebugger = inDebugger_;
    inDebugger_ = true;  // console code does not stop on breakpoints
    lua_checkstack(W, 8);
    int status = luaL_loadbuffer(W, command.data(), command.size(), "=console");
    if (status == 0) status = lua_pcall(W, 0, LUA_MULTRET, 0);
    inDebugger_ = wasInDebugger;
    if (status != 0) {
        ScriptKeyValue pair;
        pair.key = ScriptKey::makeNumber(1);
        const char* message = lua_tostring(W, -1);
        pair.value = ScriptValue::makeString((std::string("Error: ") + (message ? message : "?")).c_str());
        answer.pairs.push_back(pair);
    } else {
        int results = lua_gettop(W) - top;
        for (int i = 1; i <= results; ++i) {
            ScriptKeyValue pair;
            pair.key = ScriptKey::makeNumber(i);
            pair.value = toScriptValue(W, top + i, 2);
            answer.pairs.push_back(pair);
        }
    }
    lua_settop(W, top);
    send(DebugMessageType::FullData, answer);
}

void ScriptGame::reloadScript(const std::string& path) {
    std::string rel = relativeName(path);
    std::string error;
    if (rel.empty()) {
        sendLog(1, "Warning: [gamestub] cannot reload " + path + ": not a script of this game\n");
        return;
    }
    if (!loadScript(rel, error, workState())) {
        sendLog(2, "Error: [gamestub] reloading " + rel + " failed: " + error + "\n");
        return;
    }
    bool wasInDebugger = inDebugger_;
    inDebugger_ = true;
    runProtected(0, 0);
    inDebugger_ = wasInDebugger;
    sendLog(0, "[gamestub] reloaded " + gameName(rel) + "\n");
}

void ScriptGame::sendScriptList() {
    ScriptListMessage list;
    std::vector<std::string> names;
    if (&source() == disk_.get()) {
        names = disk_->list();
    } else {
        for (auto& chunk : chunks_) names.push_back(chunk->relName);
    }
    for (const std::string& rel : names) {
        std::string content, error;
        ChunkInfo* loaded = nullptr;
        for (auto& chunk : chunks_)
            if (chunk->relName == rel) loaded = chunk.get();
        if (loaded) content = loaded->content;
        else if (!disk_->read(rel, content, error)) continue;
        RemoteScript script;
        script.name = gameName(rel);
        script.checksum = uint32_t(HashUtil::computeChecksum(content.data(), int32_t(content.size())));
        list.scripts.push_back(script);
    }
    send(DebugMessageType::ScriptList, list);
}

void ScriptGame::sendDocumentText(const std::string& name) {
    DocumentTextMessage document;
    document.name = name;
    std::string rel = relativeName(name);
    bool found = false;
    for (auto& chunk : chunks_)
        if (!rel.empty() && chunk->relName == rel) {
            document.content = chunk->content;
            found = true;
        }
    std::string error;
    if (!found && !rel.empty()) found = disk_->read(rel, document.content, error);
    if (!found) sendLog(1, "Warning: [gamestub] no document named " + name + "\n");
    send(DebugMessageType::DocumentText, document);
}
