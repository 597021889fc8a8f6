/*
 * Sends full-data requests to the game for the variable views and routes each answer to the window
 * that asked. A request first takes an id in the pending list and then goes out over the link with
 * it; deliver looks the id up, removes it and fires the event. Both ways of sending check
 * canRequest first. The list holds plain window pointers, so a window must be removed from it
 * before it dies.
 */
#include "app/dravik/debugger/session/VariableRequests.h"

#include <memory>

#include "app/dravik/debugger/ScriptDebugInterface.h"
#include "app/dravik/debugger/session/DebugEvents.h"

VariableRequestRegistry& VariableRequestRegistry::instance() {
    static VariableRequestRegistry registry;
    return registry;
}

bool VariableRequestRegistry::canRequest() const { return link_ && paused_ && link_->isConnected(); }

uint32_t VariableRequestRegistry::registerRequest(wxEvtHandler* window) {
    uint32_t id = nextId_++;
    pending_.emplace_back(id, window);
    return id;
}

bool VariableRequestRegistry::requestFullData(const ScriptKey& path, wxEvtHandler* window) {
    if (!canRequest()) return false;
    uint32_t id = registerRequest(window);
    link_->requestFullData(id, 1, &path, stackDepth_, 1);
    return true;
}

void VariableRequestRegistry::removeRequester(wxEvtHandler* window) {
    // Walks backwards so that an erase shifts only entries already looked at.
    for (size_t i = pending_.size(); i-- > 0;)
        if (pending_[i].second == window) pending_.erase(pending_.begin() + std::ptrdiff_t(i));
}

bool VariableRequestRegistry::deliver(uint32_t requestId, uint32_t count, const ScriptKeyValue* entries) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->first != requestId) continue;
        wxEvtHandler* window = it->second;
        // Erased before the event goes out, because the handler runs synchronously and may
        // register or remove requests, which would invalidate the iterator.
        pending_.erase(it);
        VariableGetFullDataEvent event(EVT_VARIABLE_GET_FULL_DATA, 0);
        event.SetInt(int(count));
        event.SetClientData(const_cast<ScriptKeyValue*>(entries));
        event.entryCount = int32_t(count);
        event.entries = entries;
        if (window) window->ProcessEvent(event);
        return true;
    }
    return false;
}

// Joins base and path into one key. With base a.b and skipFirst set, the path root.x.y loses root
// and the elements a, b, x, y are sent; a one-element path is kept whole, and a nil path asks for
// the base alone.
void GenericVariableSource::requestValue(const ScriptKey& path, uint32_t stackDepth) {
    ScriptDebugInterface* link = registry_.getInterface();
    if (!link || !registry_.canRequest()) return;
    const ScriptKey& base = basePath_.get();
    if (base.type == ScriptKeyType::Nil) {
        uint32_t id = registry_.registerRequest(receiver_);
        link->requestFullData(id, 1, &path, stackDepth, 1);
        return;
    }
    // A path made for this one request: the elements are borrowed, only the array is ours.
    auto elementsOf = [](const ScriptKey& key, uint32_t skip, const ScriptKey*& first) -> uint32_t {
        if (key.type == ScriptKeyType::Path) {
            uint32_t count = key.path.elements ? key.path.count : 0;
            if (skip >= count) return 0;
            first = key.path.elements + skip;
            return count - skip;
        }
        first = &key;
        return 1;
    };
    const ScriptKey* baseFirst = nullptr;
    const ScriptKey* pathFirst = nullptr;
    uint32_t skip = (skipFirst_ && path.type == ScriptKeyType::Path && path.path.count > 1) ? 1 : 0;
    uint32_t baseCount = elementsOf(base, 0, baseFirst);
    uint32_t pathCount = path.type == ScriptKeyType::Nil ? 0 : elementsOf(path, skip, pathFirst);
    // The array is freed when this method returns, so the link must be done with the key by the
    // end of its call.
    std::unique_ptr<ScriptKey[]> elements(new ScriptKey[baseCount + pathCount]);
    for (uint32_t i = 0; i < baseCount; ++i) elements[i] = baseFirst[i];
    for (uint32_t i = 0; i < pathCount; ++i) elements[baseCount + i] = pathFirst[i];
    ScriptKey key;
    key.type = ScriptKeyType::Path;
    key.path.count = baseCount + pathCount;
    key.path.elements = elements.get();
    uint32_t id = registry_.registerRequest(receiver_);
    link->requestFullData(id, 1, &key, stackDepth, 1);
}
