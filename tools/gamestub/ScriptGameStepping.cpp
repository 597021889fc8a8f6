// The stand-in game's breakpoints, debug hooks, pauses and stepping.
#include "gamestub/ScriptGameInternal.h"

#include "base/HashUtil.h"
#include "gamestub/CodeLines.h"

using namespace ScriptGameDetail;

// ---------------------------------------------------------------- breakpoints

void ScriptGame::setBreakpoint(const Breakpoint& bp) {
    // An id that is already known is overwritten in place, and its hit count and data snapshot
    // start afresh.
    BreakpointState& state = breakpoints_[bp.id];
    state.bp = OwnedBreakpoint::copyOf(bp);
    state.fileKey = lowerPath(expandProfile(bp.file));
    state.hits = 0;
    state.snapshotTaken = false;
    if (!bp.isData) {
        for (auto& chunk : chunks_) {
            // The program may name the script by its game name or by its name relative to the
            // script folder; both keys are lower case with forward slashes, like fileKey.
            if (state.fileKey != chunk->gameKey && state.fileKey != chunk->relKey) continue;
            // A checksum of 0 on either side skips the comparison. A mismatch only warns: the
            // breakpoint is still placed, by the lines of the running script.
            uint32_t ours = uint32_t(HashUtil::computeChecksum(chunk->content.data(), int32_t(chunk->content.size())));
            if (bp.checksum != 0 && ours != 0 && bp.checksum != ours)
                sendLog(1, "Warning: [gamestub] the program's copy of " + chunk->gameName +
                               " differs from the script the game runs\n");
            placeBreakpoint(state, *chunk);
        }
    }
    // Recomputed from the whole map, as the replaced breakpoint may have been of the other kind.
    // onLine reads these flags to avoid walking the map on every line.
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
    // Calls the comparing function with the operator number, the variable's value and the
    // constant. Level 0 is the function whose line is about to run, so its locals can be named.
    lua_rawgeti(L, LUA_REGISTRYINDEX, compareRef_);
    lua_pushinteger(L, lua_Integer(bp.conditionComparator));
    const ScriptKey* elements = nullptr;
    uint32_t count = 0;
    pathElements(bp.conditionVariable, elements, count);
    pushPath(L, elements, count, FrameRef{L, 0});
    // The call below takes exactly three arguments, so a value that cannot be pushed is replaced
    // by nil.
    if (!pushScriptValue(L, bp.conditionValue)) lua_pushnil(L);
    // A comparison that Lua refuses (a number against a string) does not hold.
    bool holds = lua_pcall(L, 3, 1, 0) == 0 && lua_toboolean(L, -1);
    lua_settop(L, top);
    return holds;
}

// Only passes on which the value condition holds are counted. With a wanted count of 3, Equal
// stops on the third such pass alone, while GreaterEqual stops on the third and each later one.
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

// The first look only records the value and reports no change. If a global goes from 10 to 11, the
// next look returns true and stores 11, so one change is reported once. Tables and functions
// compare by identity: writing a field of the same table is not a change.
bool ScriptGame::dataChanged(lua_State* L, BreakpointState& state) {
    lua_checkstack(L, 8);
    int top = lua_gettop(L);
    const ScriptKey* elements = nullptr;
    uint32_t count = 0;
    pathElements(state.bp->variable, elements, count);
    // Data breakpoints watch the game's global state: globals and what is reached from them.
    pushPath(L, elements, count, FrameRef{});
    int type = lua_type(L, -1);
    // Booleans share the number slot as 0 or 1; the type check keeps true apart from the number 1.
    double number = type == LUA_TNUMBER ? lua_tonumber(L, -1) : type == LUA_TBOOLEAN ? lua_toboolean(L, -1) : 0;
    std::string text;
    if (type == LUA_TSTRING) {
        size_t length = 0;
        const char* s = lua_tolstring(L, -1, &length);
        text.assign(s, length);
    }
    const void* pointer = lua_topointer(L, -1);
    lua_settop(L, top);
    bool changed = state.snapshotTaken && (type != state.snapshotType || number != state.snapshotNumber ||
                                           text != state.snapshotString || pointer != state.snapshotPointer);
    // Stored whether or not the caller goes on to stop, so a change rejected by the condition or
    // hit count is not reported again.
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
    // Hooks also fire inside coroutines. While one runs, workState() must return that coroutine,
    // because temporary values go on its stack.
    lua_State* outer = self->current_;
    self->current_ = L;
    if (ar->event == LUA_HOOKLINE)
        self->onLine(L, ar);
    else if (ar->event == LUA_HOOKCOUNT)
        self->countHook(L);
    // Restored before the stop check, since lua_error jumps out of this function and nothing after
    // it would run.
    self->current_ = outer;
    if (self->stopRequested_ && !self->inDebugger_) {
        lua_pushstring(L, stopMessage);
        lua_error(L);
    }
}

void ScriptGame::countHook(lua_State*) {
    if (inDebugger_ || !connected()) return;
    uint64_t now = nowMs();
    // The count hook fires far more often than the link needs attention, so within 10 ms of
    // lastPollMs_ it returns at once.
    if (now - lastPollMs_ < 10) return;
    flushMemory(false);
    poll(0);
}

void ScriptGame::onLine(lua_State* L, lua_Debug* ar) {
    if (inDebugger_ || !connected()) return;
    // The function name is looked up only when allocations are being recorded, because this runs
    // for every line executed.
    lua_getinfo(L, memory_.enabled() ? "nSl" : "Sl", ar);
    ChunkInfo* chunk = chunkBySource(ar->source);
    // Lines count from 0 here while Lua counts from 1: currentline 12 becomes 11. A chunk without
    // line information reports -1, which becomes 0.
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
            // Started at depth 3, Over runs through calls at depth 4 and stops at 3, or at 2 after
            // a return; Out waits for depth 2 or less.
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
            // The loop goes on after a stop is decided, so that every breakpoint on this line has
            // its hit counted.
            if (breakpointHit(L, state)) stop = true;
        }
    }
    if (hasDataBreakpoints_) {
        // dataChanged comes first so that each snapshot is refreshed on every line and hits count
        // changes, not lines.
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

// Status 0 rules out a coroutine that yielded or failed, and the frame check one that has
// finished. A coroutine waiting for another it resumed still counts as active, so stepping over a
// resume does not stop inside the other one.
bool ScriptGame::threadActive(lua_State* T) const {
    lua_Debug ar;
    return lua_status(T) == 0 && lua_getstack(T, 0, &ar);
}

int ScriptGame::onError(lua_State* L) {
    auto* self = static_cast<ScriptGame*>(lua_touserdata(L, lua_upvalueindex(1)));
    // Runs as the message handler, before the stack unwinds, so the failing frames can still be
    // inspected. Errors raised to stop the game or by debugger-run code do not pause.
    if (self && !self->stopRequested_ && self->debuggerAttached_ && self->connected() && !self->inDebugger_) {
        // Show the error where it was raised: the first script frame under this handler.
        lua_Debug ar;
        int level = 1;
        while (lua_getstack(L, level, &ar)) {
            lua_getinfo(L, "S", &ar);
            if (std::strcmp(ar.what, "C") != 0) break;
            ++level;
        }
        // With no script frame on the stack, the pause shows whatever called the handler.
        if (!lua_getstack(L, level, &ar)) level = 1;
        const char* message = lua_tostring(L, 1);
        lua_State* outer = self->current_;
        self->current_ = L;
        self->pause(L, level, message ? message : "(error object is not a string)");
        self->current_ = outer;
    }
    // An error value that is not a string is passed on unchanged, as a traceback can only be
    // appended to text.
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
            // Coroutines that have not started or have finished own no frame and are skipped. The
            // table's value is the creation number, which gives the list a stable order after the
            // main thread's 0.
            if (T && T != L_ && lua_getstack(T, 0, &ar)) found.emplace_back(lua_tonumber(W, -1), T);
            lua_pop(W, 1);
        }
    }
    lua_pop(W, 1);
    std::sort(found.begin(), found.end());
    std::vector<lua_State*> threads;
    for (auto& [serial, T] : found) threads.push_back(T);
    // A coroutine made without the installed coroutine.create is not in the table, yet the thread
    // that stopped must be listed.
    if (pausedIn_ && std::find(threads.begin(), threads.end(), pausedIn_) == threads.end())
        threads.push_back(pausedIn_);
    return threads;
}

void ScriptGame::pause(lua_State* L, int baseLevel, const std::string& error) {
    if (!connected()) return;
    // Set before anything is sent or polled, so that Lua code run for the program during the pause
    // cannot pause again. The old step is dropped here too; the loop below ends when resume() sets
    // a new mode or the link closes.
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
        // Frames above the shown one are not counted. If an error pause has 5 levels and a base
        // level of 2, the step depth is 3, comparable with the depths onLine measures later.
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
        // As the engine names a function its caller does not: the debugger looks it up.
        frame.functionName = ar.name ? ar.name : std::strcmp(ar.what, "main") == 0 ? "main chunk" : "<unknown>";
        // The reported position is that of the innermost frame that is not a C function, which
        // need not be the top of the call stack.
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
    // Only records the request: the loop in pause() sees the flag once the current poll returns,
    // and does the rest on the stopped thread.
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
    // Wraps at both ends; adding n keeps the remainder from going negative. With three threads,
    // going back from index 0 gives (-1 + 3) % 3 = 2.
    index = ((index + (direction < 0 ? -1 : 1)) % n + n) % n;
    inspected_ = threads[size_t(index)];
    // Only the thread that stopped can have handler frames to hide; the others are shown from
    // their top level.
    inspectedBase_ = inspected_ == pausedIn_ ? baseLevel_ : 0;
    sendPauseState(std::string(), 0.0);
}
