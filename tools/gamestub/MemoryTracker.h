#pragma once
// The Lua allocator of the game: every allocation, move and release of the script state is
// recorded with the script file, line and function that were running, and the records are sent
// to the program's memory views in batches.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"

class MemoryTracker {
public:
    // Records beyond this many wait for the next flush are dropped (and the views told to
    // refresh), so a script that allocates without pause cannot eat the machine.
    static constexpr size_t maxPendingRecords = 1u << 20;

    // The lua_Alloc of the script state; ud is the tracker.
    static void* allocate(void* ud, void* ptr, size_t oldSize, size_t newSize);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }
    // Where the script is now: allocations are charged to this place until the next call.
    void setLocation(const char* file, uint32_t line, const char* function);

    bool hasRecords() const { return !records_.empty(); }
    // Moves the waiting records into the message (names first) and appends a refresh record
    // when refresh is set or records were dropped.
    void takeRecords(MemoryTrackerStreamMessage& message, bool refresh);

    uint64_t liveBytes() const { return liveBytes_; }

private:
    uint32_t nameId(const char* name);
    void push(const MemoryRecord& record);

    bool enabled_ = false;
    bool dropped_ = false;
    uint32_t fileId_ = 0, line_ = 0, functionId_ = 0;
    std::unordered_map<std::string, uint32_t> names_;
    std::vector<MemoryRecord> records_;
    uint64_t liveBytes_ = 0;
};
