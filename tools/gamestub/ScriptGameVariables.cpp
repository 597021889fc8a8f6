// The stand-in game's variables: script values from the Lua stack and back, scopes and paths.
#include "gamestub/ScriptGameInternal.h"

#include "base/HashUtil.h"
#include "gamestub/CodeLines.h"

using namespace ScriptGameDetail;

// ---------------------------------------------------------------- variables

ScriptGame::FrameRef ScriptGame::requestFrame(uint32_t depth) const {
    // Only a paused game with a thread under inspection has frames. The empty FrameRef makes the
    // lookups below fall through to globals. The limit on depth also keeps the int conversion and
    // the addition from being fed huge values: depth 2 on base 1 gives level 3.
    if (!paused_ || !inspected_ || depth > 100000) return FrameRef{};
    return FrameRef{inspected_, inspectedBase_ + int(depth)};
}

// Returns the slot of the last active local with this name, or 0 for none, which works because Lua
// numbers slots from 1. The scan must run to its end, since a later slot is the inner declaration:
// with x in slots 1 and 3 the answer is 3.
int ScriptGame::findLocal(lua_State* T, lua_Debug& ar, const char* name) {
    int found = 0;
    for (int i = 1;; ++i) {
        const char* local = lua_getlocal(T, &ar, i);
        if (!local) break;
        // lua_getlocal pushes the value along with returning its name, so every hit has to be
        // popped to keep T balanced.
        lua_pop(T, 1);
        // Names starting with '(' are Lua's internal temporaries and loop slots, which no script
        // can refer to.
        if (local[0] != '(' && std::strcmp(local, name) == 0) found = i;
    }
    return found;
}

// Resolves a name in the order Lua itself does: local, then upvalue of the frame's function, then
// global. Exactly one value is left on W whatever the outcome, nil on failure, so callers can pop
// without checking. True means only that the lookup could be made: an unset global gives nil and
// true.
bool ScriptGame::pushVariable(lua_State* W, const ScriptKey& name, FrameRef frame) {
    lua_checkstack(W, 6);
    lua_Debug ar;
    if (frame.thread && name.type == ScriptKeyType::String && name.string &&
        lua_getstack(frame.thread, frame.level, &ar)) {
        // The frame may belong to another thread than W, and each Lua thread has its own stack, so
        // room is reserved on both.
        lua_checkstack(frame.thread, 4);
        if (int index = findLocal(frame.thread, ar, name.string)) {
            lua_getlocal(frame.thread, &ar, index);
            // lua_getlocal pushes onto the thread that owns the frame, while callers expect the
            // result on W. Moving a value between a thread and itself is left out.
            if (frame.thread != W) lua_xmove(frame.thread, W, 1);
            return true;
        }
        // The "f" option pushes the function running at this level, whose upvalues are then read
        // by number.
        lua_getinfo(frame.thread, "f", &ar);
        if (frame.thread != W) lua_xmove(frame.thread, W, 1);
        for (int i = 1;; ++i) {
            const char* up = lua_getupvalue(W, -1, i);
            if (!up) break;
            if (std::strcmp(up, name.string) == 0) {
                // Drops the function from under the upvalue, so that just the value remains.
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
    // Raw access keeps an __index handler on the globals table from running script code during an
    // inspection.
    lua_rawget(W, LUA_GLOBALSINDEX);
    return true;
}

// Pushes one value on success and nothing on failure, unlike pushVariable and pushPath, which
// leave a nil. Callers therefore must not pop after a false result.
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
            // Table and function keys carry an id handed out by objectId. The registry table maps
            // it back to the object, and an id it does not hold comes back as nil and is refused.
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

// Walks a path from its first element, which alone is looked up in the frame, down through raw
// table reads. Like pushVariable it leaves one value on W, nil on failure. A missing last key
// still succeeds with nil, but a missing key in the middle fails at the next step because nil is
// not a table.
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
        // The read replaces the key by its value. Removing the table below it then leaves one slot
        // in use, so the depth of the path does not add to the stack.
        lua_rawget(W, -2);
        lua_remove(W, -2);
    }
    return true;
}

// Nothing is pushed when the type is refused. Int and Float both become Lua numbers.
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

// Assigns to the variable or table field that pushPath would read for the same path. The value and
// lookup results may stay on W after success or failure, so a caller that goes on using W must
// restore its top.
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
    // An absolute index, since the lookups below push more values and a relative one would shift.
    int valueIndex = lua_gettop(W);
    // A single name may be a local or an upvalue, which are not table fields and need their own
    // setters. Longer paths always end in a field.
    if (count == 1) {
        const ScriptKey& name = elements[0];
        lua_Debug ar;
        if (frame.thread && name.type == ScriptKeyType::String && name.string &&
            lua_getstack(frame.thread, frame.level, &ar)) {
            lua_checkstack(frame.thread, 4);
            if (int index = findLocal(frame.thread, ar, name.string)) {
                // lua_setlocal takes its value from the top of the frame's own thread and pops it,
                // so a copy is pushed and moved there first.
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
                // The old value is not needed. The name belongs to the function still on the
                // stack, so it outlives this pop.
                lua_pop(W, 1);
                if (std::strcmp(up, name.string) == 0) {
                    lua_pushvalue(W, valueIndex);
                    // Closures that share this upvalue see the new value too.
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
        // A nil value removes the global, as an assignment in a script would.
        lua_rawset(W, LUA_GLOBALSINDEX);
        return true;
    }
    // For a.b.c this fetches a.b, then pushes the key c and the value, which puts the table at -3
    // for the raw set. No __newindex handler runs.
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

// Gives a table, function or other object a number that keys can carry, the same one each time it
// is met. The object is also stored in the registry table under that number, where pushKey finds
// it again.
uint32_t ScriptGame::objectId(lua_State* W, int index) {
    const void* pointer = lua_topointer(W, index);
    auto found = objectIds_.find(pointer);
    if (found != objectIds_.end()) return found->second;
    // Ids start at 1 and follow the map's size, so with two known objects the next gets 3. Erasing
    // entries would let a later object receive an id already in use.
    uint32_t id = uint32_t(objectIds_.size() + 1);
    objectIds_.emplace(pointer, id);
    lua_checkstack(W, 3);
    // Copied before anything else is pushed, because index may be relative to the top, as in the
    // table walk of toScriptValue.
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
        // lua_tostring is reached for real strings only. On a number it would convert the stack
        // slot in place, and a key changed that way would confuse lua_next.
        case LUA_TSTRING: return ScriptKey::makeString(lua_tostring(W, index));
        case LUA_TFUNCTION: return ScriptKey::makeFunctionKey(objectId(W, index));
        default: return ScriptKey::makeTableKey(objectId(W, index));
    }
}

// Converts one Lua value, listing table entries down to expandLevels. With 1, a table shows its
// entries and a nested table only its entry count, so a table that contains itself cannot recurse
// forever.
ScriptValue ScriptGame::toScriptValue(lua_State* W, int index, int expandLevels) {
    // With five values on the stack, -1 becomes 5 and stays right while the walk pushes keys and
    // values. Pseudo-indices are negative as well and must not be passed in.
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
                // Pops the value but keeps the key, which lua_next needs to find the next entry.
                lua_pop(W, 1);
            }
            // lua_next follows no defined order, so sorting makes the listing steady.
            std::sort(entries.begin(), entries.end(), keyLess);
            return ScriptValue::makeTable(id, entries.data(), uint32_t(entries.size()));
        }
        case LUA_TFUNCTION: {
            lua_Debug ar;
            lua_pushvalue(W, index);
            // The '>' option consumes the function from the stack, hence the copy pushed before.
            lua_getinfo(W, ">S", &ar);
            if (std::strcmp(ar.what, "C") == 0) return ScriptValue::makeFunction(1, 0, "[C function]");
            const uint32_t line = ar.linedefined > 0 ? uint32_t(ar.linedefined - 1) : 0;
            if (ChunkInfo* chunk = chunkBySource(ar.source))
                return ScriptValue::makeFunction(0, line, chunk->gameName.c_str());
            // At most 9 + 40 + 1 + 11 characters and the terminator, 62 in all, fit into text.
            std::snprintf(text, sizeof text, "function %.40s:%d", ar.short_src, ar.linedefined);
            return ScriptValue::makeFunction(1, line, text);
        }
        case LUA_TTHREAD: {
            lua_State* T = lua_tothread(W, index);
            std::snprintf(text, sizeof text, "thread: %p (%s)", static_cast<const void*>(T),
                          lua_status(T) == LUA_YIELD ? "suspended"
                          : threadActive(T)          ? "running"
                                                     : "dead");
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
        // Pushed as an ordinary stack value because toScriptValue would miscalculate the negative
        // pseudo-index.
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
        // A repeated name keeps its place in the list but takes the later slot, matching
        // findLocal.
        if (same != names.end())
            same->second = i;
        else
            names.emplace_back(local, i);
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
            // Index 0 is a mere placeholder: the locals were already read, and the entry now only
            // hides a further upvalue of the same name.
            names.emplace_back(up, 0);
            ScriptKeyValue pair;
            pair.key = ScriptKey::makeString(up);
            pair.value = toScriptValue(W, -1, 0);
            entries.push_back(pair);
        }
        lua_pop(W, 1);
    }
    lua_pop(W, 1);
    // Id 0, as no Lua table stands behind this list. Entries keep slot order, locals before
    // upvalues.
    return ScriptValue::makeTable(0, entries.data(), uint32_t(entries.size()));
}

// Answers with the whole scope for an empty path, otherwise with the value at the path, one level
// expanded. An unknown frame or a failed path still gets an answer, with the value left at its
// default.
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
