// The stand-in game's console, script reloads, script list and document texts.
#include "gamestub/ScriptGameInternal.h"

#include "base/HashUtil.h"
#include "gamestub/CodeLines.h"

using namespace ScriptGameDetail;

// Serves the program's requests about whole scripts and free code: run a console chunk, reload a
// script, list the scripts with checksums, hand out a text. Code run here executes with
// inDebugger_ set, which makes the line and count hooks return early, so it neither pauses nor
// polls the link. List and text requests prefer the content kept in chunks_ and turn to the disk
// for scripts that are not loaded.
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
        // Everything above the saved top is a result: with top 3 and two returned values the stack
        // is 5 high, so indexes 4 and 5 are sent under keys 1 and 2.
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
    // Saved rather than simply cleared afterwards, because a reload can arrive during a pause,
    // when the flag is already true and has to stay so.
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
        // The loaded text wins over the disk, so the checksum describes what the game runs even if
        // the file has changed since. A file that cannot be read is left out of the list.
        if (loaded)
            content = loaded->content;
        else if (!disk_->read(rel, content, error))
            continue;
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
    // Sent even when nothing was found, so that the request still gets its reply after the
    // warning.
    send(DebugMessageType::DocumentText, document);
}
