/*
 * Serves as Lua's allocator on top of realloc and free and, while enabled, queues a record of each
 * block that is made, moved or released. New blocks carry the place last given to setLocation,
 * whose names are turned into numbers. takeRecords empties the queue into a message.
 */
#include "gamestub/MemoryTracker.h"

#include <cstdlib>

void* MemoryTracker::allocate(void* ud, void* ptr, size_t oldSize, size_t newSize) {
    auto* self = static_cast<MemoryTracker*>(ud);
    // Kept as a number because the pointer may no longer be used once the block is freed or moved.
    const uintptr_t old = reinterpret_cast<uintptr_t>(ptr);
    if (newSize == 0) {
        std::free(ptr);
        if (old) {
            self->liveBytes_ -= oldSize;
            if (self->enabled_) {
                MemoryRecord r;
                r.tag = MemoryRecord::Free;
                r.address = old;
                self->push(r);
            }
        }
        return nullptr;
    }
    void* block = std::realloc(ptr, newSize);
    if (!block) return nullptr;  // Lua keeps the old block on a failed grow
    // Unsigned wrap-around makes shrinking work: going from 100 to 40 bytes adds 40 - 100 and so
    // lowers the total by 60. The total is kept while recording is off, too.
    self->liveBytes_ += newSize - (old ? oldSize : 0);
    if (self->enabled_) {
        MemoryRecord r;
        if (!old) {
            r.tag = MemoryRecord::Alloc;
            r.size = uint32_t(newSize > UINT32_MAX ? UINT32_MAX : newSize);
            r.address = reinterpret_cast<uintptr_t>(block);
            r.fileNameId = self->fileId_;
            r.line = self->line_;
            r.functionNameId = self->functionId_;
        } else {
            // A resized block is one Free record that also carries the new size and address.
            r.tag = MemoryRecord::Free;
            r.address = old;
            r.newSize = uint32_t(newSize > UINT32_MAX ? UINT32_MAX : newSize);
            r.newAddress = reinterpret_cast<uintptr_t>(block);
        }
        self->push(r);
    }
    return block;
}

void MemoryTracker::push(const MemoryRecord& record) {
    if (records_.size() >= maxPendingRecords) {
        dropped_ = true;
        return;
    }
    records_.push_back(record);
}

uint32_t MemoryTracker::nameId(const char* name) {
    if (!name || !*name) return 0;
    auto found = names_.find(name);
    if (found != names_.end()) return found->second;
    // Numbers start at 1, because 0 stands for no name.
    uint32_t id = uint32_t(names_.size() + 1);
    names_.emplace(name, id);
    MemoryRecord r;
    r.tag = MemoryRecord::Name;
    r.nameId = id;
    r.name = name;
    push(r);
    return id;
}

void MemoryTracker::setLocation(const char* file, uint32_t line, const char* function) {
    if (!enabled_) return;
    fileId_ = nameId(file);
    line_ = line;
    functionId_ = nameId(function);
}

void MemoryTracker::takeRecords(MemoryTrackerStreamMessage& message, bool refresh) {
    message.records = std::move(records_);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    records_.clear();
    if (refresh || dropped_) {
        MemoryRecord r;
        r.tag = MemoryRecord::Refresh;
        message.records.push_back(r);
        dropped_ = false;
    }
}
