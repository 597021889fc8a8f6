#pragma once
// Owning holders of the plain script records (ScriptKey, ScriptValue, ScriptKeyValue,
// Breakpoint). A holder frees its record exactly once, copies deeply and moves without
// touching the payload; holders keep records outside the decoder's hot path (stored
// breakpoints, the session's copies, variable trees) so no caller frees by hand.

#include <utility>

#include "app/dravik/debugger/protocol/Breakpoint.h"
#include "app/dravik/debugger/protocol/ScriptValue.h"

namespace ScriptOwnership {
inline void release(ScriptKey& key) { key.clear(); }
inline void release(ScriptValue& value) { value.clear(true); }
inline void release(ScriptKeyValue& pair) { pair.clear(true); }
inline void release(Breakpoint& breakpoint) { breakpoint.clear(); }
}  // namespace ScriptOwnership

template <class Record>
class ScriptOwned {
public:
    ScriptOwned() = default;
    // Takes over a record and what it points to; the source is left empty (nothing to free).
    static ScriptOwned adopt(Record& record) {
        ScriptOwned owned;
        owned.record_ = std::move(record);
        record = Record{};
        return owned;
    }
    static ScriptOwned adopt(Record&& record) { return adopt(record); }
    // A deep copy of a record that stays with its owner.
    static ScriptOwned copyOf(const Record& record) {
        ScriptOwned owned;
        owned.record_ = record;
        owned.record_.deepCopy();
        return owned;
    }

    ScriptOwned(const ScriptOwned& other) : record_(other.record_) { record_.deepCopy(); }
    ScriptOwned(ScriptOwned&& other) noexcept : record_(std::move(other.record_)) { other.record_ = Record{}; }
    ScriptOwned& operator=(const ScriptOwned& other) {
        if (this != &other) *this = copyOf(other.record_);
        return *this;
    }
    ScriptOwned& operator=(ScriptOwned&& other) noexcept {
        if (this != &other) {
            ScriptOwnership::release(record_);
            record_ = std::move(other.record_);
            other.record_ = Record{};
        }
        return *this;
    }
    ~ScriptOwned() { ScriptOwnership::release(record_); }

    Record& get() { return record_; }
    const Record& get() const { return record_; }
    Record* operator->() { return &record_; }
    const Record* operator->() const { return &record_; }
    Record& operator*() { return record_; }
    const Record& operator*() const { return record_; }

    // Frees the held record; the holder is empty again.
    void reset() {
        ScriptOwnership::release(record_);
        record_ = Record{};
    }
    // Gives the record (and the duty to free it) to the caller.
    [[nodiscard]] Record release() {
        Record out = std::move(record_);
        record_ = Record{};
        return out;
    }

private:
    Record record_{};
};

using OwnedScriptKey = ScriptOwned<ScriptKey>;
using OwnedScriptValue = ScriptOwned<ScriptValue>;
using OwnedScriptKeyValue = ScriptOwned<ScriptKeyValue>;
using OwnedBreakpoint = ScriptOwned<Breakpoint>;
