#pragma once
// What the stand-in game's files share: registry keys, the Lua snippets it installs, key and path
// helpers, and the message sender. Internal to ScriptGame*.cpp.

#include "gamestub/ScriptGame.h"

#include <algorithm>
#include <cstring>
#include <ctime>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "base/StringUtil.h"

namespace ScriptGameDetail {

inline char gameRegistryKey;
inline char threadsRegistryKey;
// The error value that unwinds the scripts when the program stops the game.
inline const char* const stopMessage = "[gamestub] stopped by the debugger";
inline constexpr uint32_t maxRemoteScriptBytes = 64u * 1024 * 1024;
inline constexpr uint32_t fileReadPiece = 1024 * 1024;

inline uint64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

inline std::string lowerPath(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    StringUtil::toLower(text);
    return text;
}

inline ScriptGame* gameOf(lua_State* L) {
    lua_pushlightuserdata(L, &gameRegistryKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* game = static_cast<ScriptGame*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return game;
}

inline ScriptKey copyKey(const ScriptKey& key) {
    ScriptKey copy = key;
    copy.deepCopy();
    return copy;
}

// Elements of a key taken as a path: a path's elements, or the key itself.
inline void pathElements(const ScriptKey& key, const ScriptKey*& elements, uint32_t& count) {
    if (key.type == ScriptKeyType::Path) {
        elements = key.path.elements;
        count = key.path.count;
    } else {
        elements = &key;
        count = key.type == ScriptKeyType::Nil ? 0 : 1;
    }
}

// Numbers first (ascending), then strings (byte order), then the rest by id.
inline bool keyLess(const ScriptKeyValue& a, const ScriptKeyValue& b) {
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

inline const char* const conditionSource =
    "local op, a, b = ...\n"
    "if op == 1 then return a == b elseif op == 2 then return a ~= b\n"
    "elseif op == 3 then return a > b elseif op == 4 then return a >= b\n"
    "elseif op == 5 then return a < b elseif op == 6 then return a <= b end\n"
    "return false\n";

// Registers every coroutine with a creation number so that a pause can list them.
inline const char* const coroutineSource =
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
inline int logFunction(lua_State* L) {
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
    if (pieces == 0)
        lua_pushliteral(L, "");
    else
        lua_concat(L, pieces);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (ScriptGame* game = gameOf(L)) game->scriptLog(level, text, length);
    return 0;
}

}  // namespace ScriptGameDetail

bool ScriptGame::send(DebugMessageType type, const auto& message) {
    if (!connected()) return false;
    auto packet = TCPDebugUtil::createPacket(type);
    message.write(*packet, wire_);
    return channel_->send(*packet);
}
