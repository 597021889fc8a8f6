/*
 * Runs the game's Lua scripts: it sets up the state, runs the main script, calls update once a
 * frame and serves the program's packets in between. Scripts are read from disk or, when the
 * program offers it, over the same link. attach, poll and awaitReply all receive packets and pass
 * what they are not waiting for to handlePacket, which sets flags that the running loops look at.
 * attach goes before run, because createState decides on the hook from what the hello asked for.
 */
#include "gamestub/ScriptGameInternal.h"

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

using namespace ScriptGameDetail;

// ---------------------------------------------------------------- file service source

class RemoteScriptSource : public ScriptSource {
public:
    // Uses the game's link, wire settings and request counters directly, so it must not outlive
    // the game.
    explicit RemoteScriptSource(ScriptGame& game) : game_(game) {}

    // Opens the file, reads until the announced size is reached, then closes it. After a failure
    // content may hold part of the script, so it counts only when the result is true.
    bool read(const std::string& name, std::string& content, std::string& error) override {
        if (!isConfinedScriptName(name)) {
            error = "script name leaves the script folder: " + name;
            return false;
        }
        FileOpenMessage open;
        // A fresh number for each request is how awaitReply tells this answer from a late one to
        // an earlier request that was given up.
        open.requestId = game_.nextRequestId_++;
        // The game picks the handle itself; the reads and the close below refer to the file by it.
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
            // No return here or in the branches below, so that every path reaches the close at the
            // end.
            ok = false;
        } else if (reply.size > maxRemoteScriptBytes) {
            error = name + " is too large for a script";
            ok = false;
        } else {
            // The reply to the open already carries the start of the file. When that is the whole
            // script, the loop below does not run.
            content.assign(reply.firstChunk.begin(), reply.firstChunk.end());
            while (ok && content.size() < reply.size) {
                FileReadMessage readMessage;
                readMessage.requestId = game_.nextRequestId_++;
                readMessage.handle = open.handle;
                // The offset is what has arrived so far. With a size of 100 and 40 bytes in the
                // first chunk, the next read asks for offset 40 and at most 60 bytes; if 25 come
                // back, the one after starts at 65.
                readMessage.offset = content.size();
                readMessage.length = uint32_t(std::min<uint64_t>(fileReadPiece, reply.size - content.size()));
                FileReadReplyMessage piece;
                std::unique_ptr<BitStream> answer;
                if (game_.send(DebugMessageType::FileRead, readMessage))
                    answer = game_.awaitReply(DebugMessageType::FileReadReply, readMessage.requestId);
                // An empty piece counts as a failure although its status is good, because it would
                // bring the loop no closer to its end.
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
        // Only an open that worked has something to close; this also holds after a failed read or
        // a script that is too large.
        if (reply.status == FileServiceOk) game_.send(DebugMessageType::FileClose, close);
        return ok;
    }

    // A closed link, a missing answer and an unreadable one all count as "not there".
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
        // Sorted so that the result does not depend on the order in which the program lists its
        // folders.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    void listFolder(const std::string& folder, int depth, std::vector<std::string>& names) {
        // Bounds the walk when folders nest without end. The name count is tested on entering a
        // folder, so one large folder can still take the list beyond 10000.
        if (depth > 16 || names.size() > 10000) return;
        FileListMessage ask;
        ask.requestId = game_.nextRequestId_++;
        ask.folder = folder;
        if (!game_.send(DebugMessageType::FileList, ask)) return;
        auto packet = game_.awaitReply(DebugMessageType::FileListReply, ask.requestId);
        FileListReplyMessage reply;
        // A folder that cannot be listed is left out, and the names found so far stay.
        if (!packet || !reply.read(*packet, game_.wire_) || reply.status != FileServiceOk) return;
        for (const FileListEntry& entry : reply.entries) {
            // "." and ".." would lead the walk back into the same or the parent folder, and a name
            // with a slash is not a single entry.
            if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
                entry.name.find('/') != std::string::npos)
                continue;
            std::string rel = folder.empty() ? entry.name : folder + "/" + entry.name;
            // Kind 2 is walked as a folder. Of the rest only names ending in lower-case ".lua"
            // with something before it are kept, so neither ".lua" nor "A.LUA" is listed.
            if (entry.kind == 2)
                listFolder(rel, depth + 1, names);
            else if (rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".lua") == 0)
                names.push_back(rel);
        }
    }

    ScriptGame& game_;
};

// ---------------------------------------------------------------- set-up

ScriptGame::ScriptGame(GameConfig config, std::unique_ptr<ScriptSource> disk)
    : config_(std::move(config)), disk_(std::move(disk)) {
    wire_.profileRoot = nullptr;
    // Messages are read with this version, so it must be the one the greeting announced.
    wire_.protocolVersion = config_.protocolVersion;
}

ScriptGame::~ScriptGame() {
    // Closing the state frees its blocks through memory_, which is still alive here because
    // members are destroyed after this body.
    if (L_) lua_close(L_);
    if (channel_) channel_->close();
}

// Decided anew on each call, so scripts come from disk again as soon as the link is gone.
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
    // 9 is the length of the marker. With the profile folder "/p", "$profile$/a.lua" becomes
    // "/p/a.lua". A shorter path cannot match, so the second substr never starts beyond the end.
    if (lowerPath(path.substr(0, 9)) == marker) return config_.profileFolder + path.substr(9);
    return path;
}

// Maps a name from the program to one relative to the script folder. With the prefix "C:/game/",
// the name "C:\game\ai\bot.lua" becomes "ai/bot.lua". A name that neither has the prefix nor stays
// in the folder gives an empty string.
std::string ScriptGame::relativeName(const std::string& name) const {
    std::string normal = expandProfile(name);
    std::replace(normal.begin(), normal.end(), '\\', '/');
    const std::string prefix = lowerPath(config_.gamePrefix);
    // An empty prefix would match every name and so skip the test below. Cutting by the prefix's
    // size relies on lowerPath keeping the length of a name.
    if (!prefix.empty() && lowerPath(normal).compare(0, prefix.size(), prefix) == 0)
        return normal.substr(prefix.size());
    return isConfinedScriptName(normal) ? normal : std::string();
}

// Takes over the channel and waits for the program's hello. Other packets that come first are
// handled as usual. On false the link has been closed and the game can run without it.
bool ScriptGame::attach(std::unique_ptr<GameChannel> channel) {
    channel_ = std::move(channel);
    const uint64_t deadline = nowMs() + config_.replyTimeoutMs;
    while (connected()) {
        uint64_t now = nowMs();
        if (now >= deadline) break;
        auto packet = channel_->receive(uint32_t(deadline - now));
        // Null means either a timeout or a closed channel; the loop condition and the deadline
        // test tell which.
        if (!packet) continue;
        uint32_t start = packet->readPos();
        uint8_t type = 0;
        packet->readUInt8(type);
        if (type != uint8_t(DebugMessageType::Hello)) {
            // handlePacket reads the type byte itself, so the position goes back to it.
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

// Called for the hello that attach waits for and for any later one that handlePacket gets.
// Breakpoints may come before their script is loaded; loadScript places them then.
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
    // The tracker is the allocator from the first block on, so its total covers the whole state.
    L_ = lua_newstate(&MemoryTracker::allocate, &memory_);
    // The address of a static variable is a registry key that no script or library can pick by
    // chance.
    lua_pushlightuserdata(L_, &gameRegistryKey);
    lua_pushlightuserdata(L_, this);
    lua_rawset(L_, LUA_REGISTRYINDEX);
    luaL_openlibs(L_);
    installLibraries();
    lua_newtable(L_);
    objectTableRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    // The hook is called on each new line and every 1000 instructions, so it is set only when the
    // debugger or the memory views need it. In Lua 5.1 a new coroutine takes the hook over from
    // the thread that creates it.
    if (debuggerAttached_ || memory_.enabled()) lua_sethook(L_, &ScriptGame::hook, LUA_MASKLINE | LUA_MASKCOUNT, 1000);
}

// Runs after luaL_openlibs, because it edits the tables that call creates. Each block leaves the
// Lua stack as it found it.
void ScriptGame::installLibraries() {
    lua_State* L = L_;
    // A game's scripts reach no files, processes or native libraries of the machine.
    lua_pushnil(L);
    lua_setglobal(L, "io");
    lua_getglobal(L, "os");
    // What stays of the standard os table is clock, date, difftime and time.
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
    // A new searcher table with two entries replaces the stock one, so the standard searchers for
    // Lua files and native libraries are gone. The insert puts the table below the preload
    // searcher, which rawseti then pops into slot 1.
    lua_newtable(L);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        // require searcher over the game's scripts: "a.b" is "a/b.lua".
        bool failed = false;
        {
            std::string name = luaL_checkstring(S, 1);
            std::replace(name.begin(), name.end(), '.', '/');
            name += ".lua";
            ScriptGame* game = gameOf(S);
            std::string error;
            if (!game || !game->source().exists(name)) {
                // A returned string tells require that this searcher found nothing; it is added to
                // the final message. A script that exists but does not load raises an error
                // instead, which ends the require.
                lua_pushfstring(S, "\n\tno script '%s'", name.c_str());
                return 1;
            }
            // On success loadScript has left the compiled chunk on this stack, which is what a
            // searcher returns.
            failed = !game->loadScript(name, error, S);
            if (failed) lua_pushstring(S, error.c_str());
        }
        // lua_error leaves by a long jump that can skip C++ destructors, so it is called only
        // after the block holding the strings has ended.
        if (failed) return lua_error(S);
        return 1;
    });
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "loaders");
    lua_pop(L, 2);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        // loadfile over the game's scripts: the chunk, or nil and the reason.
        bool ok = false;
        {
            std::string name = luaL_checkstring(S, 1);
            std::string error;
            ScriptGame* game = gameOf(S);
            // The name is used as given, without the change from dots to slashes that require
            // makes.
            ok = game && game->loadScript(name, error, S);
            if (!ok) {
                lua_pushnil(S);
                lua_pushstring(S, error.c_str());
            }
        }
        return ok ? 1 : 2;
    });
    lua_setglobal(L, "loadfile");

    static const char* const logNames[] = {"print", "printWarning", "printError"};
    for (int level = 0; level < 3; ++level) {
        // One C function serves all three names; the level it logs with is stored as its upvalue,
        // 0 for print up to 2 for printError.
        lua_pushinteger(L, level);
        lua_pushcclosure(L, logFunction, 1);
        lua_setglobal(L, logNames[level]);
    }

    luaL_loadbuffer(L, conditionSource, std::strlen(conditionSource), "=gamestub");
    compareRef_ = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_newtable(L);  // thread -> creation number, weak keys
    lua_newtable(L);
    // With weak keys the table does not keep a finished coroutine from being collected.
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &threadsRegistryKey);
    // rawset uses up the copy; the original stays on the stack as the argument for the chunk
    // below.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    if (luaL_loadbuffer(L, coroutineSource, std::strlen(coroutineSource), "=gamestub") == 0) {
        // Moves the chunk under the table, since lua_call expects the function below its
        // arguments.
        lua_insert(L, -2);
        lua_call(L, 1, 0);
    } else {
        // Removes the compile message and the table.
        lua_pop(L, 2);
    }
}

// Reads a script, updates what is known about it and leaves its compiled function on W without
// running it. On failure W is as before and error says why. The new text and code lines stay
// recorded even when the compile fails.
bool ScriptGame::loadScript(const std::string& relName, std::string& error, lua_State* W) {
    std::string content;
    if (!source().read(relName, content, error)) return false;
    ChunkInfo* chunk = nullptr;
    // A script loaded again keeps its record, so pointers to it stay valid and no name appears
    // twice.
    for (auto& existing : chunks_)
        if (existing->relName == relName) chunk = existing.get();
    if (!chunk) {
        chunks_.push_back(std::make_unique<ChunkInfo>());
        chunk = chunks_.back().get();
        chunk->relName = relName;
        chunk->gameName = gameName(relName);
        // The "@" marks the rest as a file name for Lua, and chunkBySource relies on it: with the
        // prefix "/g/", "ai.lua" runs as "@/g/ai.lua".
        chunk->chunkName = "@" + chunk->gameName;
        chunk->relKey = lowerPath(relName);
        chunk->gameKey = lowerPath(chunk->gameName);
    }
    chunk->content = std::move(content);
    chunkBySource_.clear();
    // Comes before the breakpoints are placed, since they need the lines of the new text, not
    // those of the earlier one.
    chunk->codeLinesKnown = CodeLines::compute(chunk->content, chunk->chunkName, chunk->codeLines);
    // A breakpoint may name its script by game name or by relative name, so either key matches.
    // Breakpoints on data have no place in a file and are left alone.
    for (auto& [id, state] : breakpoints_)
        if (!state.bp->isData && (state.fileKey == chunk->gameKey || state.fileKey == chunk->relKey))
            placeBreakpoint(state, *chunk);
    if (luaL_loadbuffer(W, chunk->content.data(), chunk->content.size(), chunk->chunkName.c_str()) != 0) {
        error = lua_tostring(W, -1) ? lua_tostring(W, -1) : "cannot compile " + relName;
        // The message must be copied before this pop, because the string belongs to Lua.
        lua_pop(W, 1);
        return false;
    }
    return true;
}

ScriptGame::ChunkInfo* ScriptGame::chunkBySource(const char* source) {
    // Code that is no script file, such as the "=gamestub" chunks, has a source without "@".
    if (!source || source[0] != '@') return nullptr;
    auto found = chunkBySource_.find(source);
    // A cached entry is used only when its chunk name still equals the source; otherwise the list
    // is searched again.
    if (found != chunkBySource_.end() && found->second->chunkName == source) return found->second;
    for (auto& chunk : chunks_)
        if (chunk->chunkName == source) {
            chunkBySource_[source] = chunk.get();
            return chunk.get();
        }
    return nullptr;
}

// Calls the function that lies below its nargs arguments on the working thread. On success
// nresults values are left; after an error nothing is left, whatever nresults was. Errors are
// logged here, so callers may ignore the status.
int ScriptGame::runProtected(int nargs, int nresults) {
    lua_State* W = workState();
    // With one argument and 5 values on the stack, the function is at 4. The handler is inserted
    // there and moves the function to 5, so pcall finds the handler at base.
    int base = lua_gettop(W) - nargs;  // the function
    lua_pushlightuserdata(W, this);
    lua_pushcclosure(W, &ScriptGame::onError, 1);
    lua_insert(W, base);
    int status = lua_pcall(W, nargs, nresults, base);
    lua_remove(W, base);
    if (status != 0) {
        const char* message = lua_tostring(W, -1);
        // Once a stop was asked for, an error that ends the script is not reported.
        if (!stopRequested_) {
            std::string text = "Error: ";
            text += message ? message : "(error object is not a string)";
            sendLog(2, text + "\n");
        }
        lua_pop(W, 1);
    }
    return status;
}

// The result is 2 when the main script cannot be loaded and otherwise 0, even if scripts raised
// errors while running.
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
    // An error in the main script does not end the run; the frames follow all the same.
    runProtected(0, 0);
    // A frame count of 3 calls update with 0, 1 and 2, while -1 goes on until a stop is requested.
    for (int64_t frame = 0; !stopRequested_ && (config_.frames < 0 || frame < config_.frames); ++frame) {
        // Looked up again each frame, so an update function that was replaced meanwhile is used
        // from the next frame on.
        lua_getglobal(L_, "update");
        if (lua_isfunction(L_, -1)) {
            lua_pushnumber(L_, double(frame));
            runProtected(1, 0);
        } else {
            lua_pop(L_, 1);
            if (config_.frames >= 0 || !connected()) break;  // an idle game waits for the program
        }
        flushMemory(false);
        // With a link, waiting for packets doubles as the pause between frames. A packet ends the
        // wait, so such a frame can be shorter than frameMs.
        if (connected())
            poll(config_.frameMs);
        else if (config_.frameMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(config_.frameMs));
    }
    if (stopRequested_)
        sendLog(0, "[gamestub] stopped by the debugger\n");
    else
        sendLog(0, "[gamestub] scripts finished\n");
    // The last records must go out before the link is closed.
    flushMemory(true);
    closeLink(nullptr);
    return 0;
}

// ---------------------------------------------------------------- link

void ScriptGame::scriptLog(int level, const char* text, size_t length) {
    std::string line = level == 1 ? "Warning: " : level == 2 ? "Error: " : "";
    // Appended by length, so a text with zero bytes in it is kept whole.
    line.append(text, length);
    line += '\n';
    sendLog(level, line);
}

void ScriptGame::sendLog(int level, const std::string& text) {
    if (config_.echoLog) {
        std::fwrite(text.data(), 1, text.size(), level == 0 ? stdout : stderr);
        // Flushed at once, so the text is visible even if the game ends abruptly.
        std::fflush(level == 0 ? stdout : stderr);
    }
    LogTextMessage message;
    message.text = text;
    send(level == 0   ? DebugMessageType::LogMessage
         : level == 1 ? DebugMessageType::LogWarning
                      : DebugMessageType::LogError,
         message);
}

// With a reason, it is printed and sent to the program first, as nothing can be sent after the
// close. Null closes without a message.
void ScriptGame::closeLink(const char* why) {
    if (why) {
        std::fputs(why, stderr);
        LogTextMessage message;
        message.text = why;
        send(DebugMessageType::LogError, message);
    }
    if (channel_) channel_->close();
}

// Waits up to timeoutMs for the first packet, then takes those already there without waiting.
void ScriptGame::poll(uint32_t timeoutMs) {
    if (!connected()) return;
    lastPollMs_ = nowMs();
    auto packet = channel_->receive(timeoutMs);
    while (packet) {
        if (!handlePacket(*packet)) return;
        // Once a paused game has been told to resume, the packets behind that one stay for a later
        // poll. A BreakAll right after a Continue is thus not taken while the game still counts as
        // paused, when it would be ignored.
        if (!connected() || (paused_ && resumeRequested_)) return;
        packet = channel_->receive(0);
    }
}

// Waits for one reply and handles everything else that arrives meanwhile. Null when the time is
// up, the link closes or another packet is malformed. State that handlePacket changes can
// therefore differ after this call.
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
            // Goes back to just after the type byte, because the message's own read expects the
            // request number again.
            packet->setReadPos(afterType);
            return packet;
        }
        packet->setReadPos(start);
        // A late file reply with an old number ends up here too and is dropped there.
        if (!handlePacket(*packet)) return nullptr;
    }
    return nullptr;
}

void ScriptGame::flushMemory(bool refresh) {
    if (!connected() || !memory_.enabled()) return;
    // With refresh set a message goes out even when no records wait.
    if (!memory_.hasRecords() && !refresh) return;
    MemoryTrackerStreamMessage message;
    memory_.takeRecords(message, refresh);
    send(DebugMessageType::MemoryTrackerStream, message);
}

// Expects the read position at the type byte. False means only that the packet was malformed and
// the link was closed for it. A detach or stop also closes the link but returns true, so callers
// test connected() as well.
bool ScriptGame::handlePacket(BitStream& packet) {
    using T = DebugMessageType;
    uint8_t type = 0;
    packet.readUInt8(type);
    bool ok = true;
    switch (T(type)) {
        case T::KeepAlive:
        case T::Message31: break;
        case T::Hello: {
            HelloMessage hello;
            // The result of the read decides both whether the handler runs and, after the switch,
            // whether the link is kept. The other messages with a body follow the same pattern.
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
            // Only notes the wish; a game that is already paused ignores it.
            if (!paused_) breakRequested_ = true;
            break;
        case T::Detach:
            // Logged before the close so that the program still gets it. The scripts go on running
            // without a debugger.
            sendLog(0, "[gamestub] debugger detached\n");
            closeLink(nullptr);
            break;
        case T::StopDebugging:
            // This flag sets a stop apart from a detach: it ends the frame loop in run.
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
                // A frame without a thread means there is nothing to write to, and the test below
                // then skips setPath.
                if (!frame.thread) error = "the game is not paused at that stack depth";
                if (!frame.thread || !setPath(W, m.pair.key, frame, m.pair.value, error))
                    sendLog(1, "Warning: cannot set local: " + error + "\n");
                lua_settop(W, top);
                // Sent after a failed write too, so that the program shows the values the script
                // really has.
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
                // The empty frame makes the path refer to globals.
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
                    // Space is asked for again for each path, since pushPath and toScriptValue
                    // work on the same stack.
                    lua_checkstack(W, 8);
                    ScriptKeyValue pair;
                    pair.key = copyKey(path);
                    // A path that leads nowhere still gets its pair, with a default value, so the
                    // answer has one pair for each path in the order asked. Bit 0 of the flags
                    // picks the last argument: flags of 3 give 1, flags of 2 give 0.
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
        case T::FileExistsReply: break;  // an answer nobody waits for any more
        default:
            // An unknown type is no reason to drop the link: ok stays true and the next packet is
            // read as usual.
            sendLog(1, "Warning: [gamestub] ignored unknown message " + std::to_string(type) + " from the program\n");
            break;
    }
    if (!ok) {
        std::string why = std::string("Error: [gamestub] malformed ") + debugMessageTypeName(type, false) +
                          " message from the program; disconnecting\n";
        closeLink(why.c_str());
        debuggerAttached_ = false;
        // With the link closed no Continue can arrive any more, so a paused script is released
        // here instead of waiting for one.
        if (paused_) resumeRequested_ = true;
    }
    return ok;
}
