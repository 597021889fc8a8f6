/*
 * Keeps short texts in inline buffers and moves them to an arena or the heap when they outgrow
 * them, and pools unique texts in a hashed table. An ArenaString that grows takes its block from
 * the arena on top of the calling thread's stack, so that arena must be pushed first and must
 * outlive the string. InlineString owns its heap block instead, which lets the table copy and
 * destroy its entries one by one. The arena stack is per thread, while the table is shared by the
 * process and holds no lock of its own.
 */
#include "app/dravik/shadertools/ArenaString.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "base/ThreadLocalUtil.h"

namespace ShaderStrings {

// One xorshift round with the byte mixed in at the last shift. The byte touches only the low 8
// bits here; the next round spreads it.
static uint32_t hashStep(uint32_t h, unsigned char c) {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= (h << 5) ^ c;
    return h;
}

// The first byte seeds the hash and each later byte takes one round. "A" with its NUL (length 2)
// starts at 0x41, becomes 0x82041, then 0x82045, and ends as 0x10C28E5.
uint32_t nameHash(const char* bytes, uint32_t length) {
    if (length == 0) return 0;
    uint32_t h = static_cast<unsigned char>(bytes[0]);
    for (uint32_t i = 1; i < length; ++i) h = hashStep(h, static_cast<unsigned char>(bytes[i]));
    return h;
}

// Gives the same value as the byte version called with the NUL counted: the last round mixes in
// that zero. For empty text both give 0, since a lone NUL is only the seed.
uint32_t nameHash(std::string_view text) {
    uint32_t h = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    for (size_t i = 1; i < text.size(); ++i) h = hashStep(h, static_cast<unsigned char>(text[i]));
    return text.empty() ? 0 : hashStep(h, 0);
}

}  // namespace ShaderStrings

// ---- ArenaAllocator ----

ArenaAllocator::ArenaAllocator(uint32_t blockSizeArg, uint32_t alignmentArg, uint32_t headerSizeArg,
                               int32_t searchDepthArg)
    : blockSize(blockSizeArg),
      alignment(alignmentArg < alignof(BlockHeader) ? alignof(BlockHeader) : alignmentArg),
      headerSize(headerSizeArg < sizeof(BlockHeader) ? sizeof(BlockHeader) : headerSizeArg),
      searchDepth(searchDepthArg) {}

ArenaAllocator::~ArenaAllocator() {
    // Each block sits in exactly one of the two lists, and it must be freed with the alignment it
    // was allocated with.
    for (BlockHeader* list : {blocks, largeBlocks}) {
        while (list != nullptr) {
            BlockHeader* next = list->next;
            ::operator delete(static_cast<void*>(list), std::align_val_t(alignment));
            list = next;
        }
    }
}

ArenaAllocator::BlockHeader* ArenaAllocator::newBlock(uint32_t bytes) {
    void* memory = ::operator new(bytes, std::align_val_t(alignment));
    BlockHeader* block = static_cast<BlockHeader*>(memory);
    block->next = nullptr;
    block->capacity = bytes;
    // Capacity and fill both count the header, so offsets run from the block's start and the first
    // payload byte is at headerSize.
    block->used = headerSize;
    return block;
}

void* ArenaAllocator::allocate(uint32_t n) {
    auto start = [](BlockHeader* block) { return reinterpret_cast<char*>(block); };
    // Quick path: the newest block serves when its fill is already a multiple of 16. The sum is
    // made in 64 bits so that a large n cannot wrap and seem to fit.
    if (blocks != nullptr && blocks->used % 16 == 0 && static_cast<uint64_t>(blocks->used) + n <= blocks->capacity) {
        void* result = start(blocks) + blocks->used;
        blocks->used += n;
        return result;
    }
    BlockHeader* block = blocks;
    // Starts again at the newest block, now rounding the fill up: after 10 bytes behind a 32-byte
    // header the fill is 42, and the next piece starts at 48. At most searchDepth blocks are
    // tried; with 0, that block is passed over and a new one begun.
    for (int32_t depth = 0; block != nullptr && depth < searchDepth; ++depth, block = block->next) {
        uint32_t rounded = (block->used + 15) & ~15u;
        if (static_cast<uint64_t>(rounded) + n <= block->capacity) {
            block->used = rounded + n;
            return start(block) + rounded;
        }
    }
    // The block gets blockSize bytes of payload, so n fits. It goes to the front of the list,
    // where the next call looks first.
    if (n < blockSize) {
        block = newBlock(blockSize + headerSize);
        block->used = headerSize + n;
        block->next = blocks;
        blocks = block;
        return start(block) + headerSize;
    }
    // A request of blockSize or more gets a block of its exact size. It is full from the start, so
    // it goes on a separate list that the search above never walks.
    block = newBlock(n + headerSize);
    block->used = n + headerSize;
    block->next = largeBlocks;
    largeBlocks = block;
    return start(block) + headerSize;
}

// ---- the thread's arena stack ----

template <class T, int Id>
class DynamicVariable {
public:
    struct Entry {
        T value;
        Entry* below;
    };

    DynamicVariable() : top(&bottom) {}
    ~DynamicVariable();
    DynamicVariable(const DynamicVariable&) = delete;
    DynamicVariable& operator=(const DynamicVariable&) = delete;

    Entry* top;
    // The bottom entry lives inside the object and holds a null arena. It keeps top from ever
    // being null and must not be deleted.
    Entry bottom{T(), nullptr};
};

namespace {

using ArenaVariable = DynamicVariable<ArenaAllocator*, 0>;

thread_local ArenaVariable* threadArenas = nullptr;

// A thread without an exit list (not started through Thread) still frees its stack when it ends.
struct FallbackOwner {
    ArenaVariable* variable = nullptr;
    ~FallbackOwner() { delete variable; }
};
thread_local FallbackOwner fallbackOwner;

// Creates the stack on first use and gives it one owner, either the thread's exit list or
// fallbackOwner.
ArenaVariable& arenasOfThisThread() {
    if (threadArenas == nullptr) {
        threadArenas = new ArenaVariable();
        auto* deleter = new ThreadLocalUtil::Deleter<ArenaVariable>(threadArenas);
        if (!ThreadLocalUtil::addToThreadExitList(deleter)) {
            // Cleared before the delete so that the refused deleter no longer refers to the stack,
            // which fallbackOwner takes over.
            deleter->object = nullptr;
            delete deleter;
            fallbackOwner.variable = threadArenas;
        }
    }
    return *threadArenas;
}

}  // namespace

template <class T, int Id>
DynamicVariable<T, Id>::~DynamicVariable() {
    // Frees entries left by pushes without a pop; the arenas they point to are not owned here.
    while (top != &bottom) {
        Entry* below = top->below;
        delete top;
        top = below;
    }
    // Makes a later use on this thread build a new stack instead of reaching the destroyed one.
    if (threadArenas == reinterpret_cast<ArenaVariable*>(this)) threadArenas = nullptr;
}

namespace ArenaStack {

void push(ArenaAllocator* arena) {
    ArenaVariable& variable = arenasOfThisThread();
    variable.top = new ArenaVariable::Entry{arena, variable.top};
}

void pop() {
    // A pop without a matching push is ignored, which also protects the bottom entry.
    if (threadArenas == nullptr || threadArenas->top == &threadArenas->bottom) return;
    ArenaVariable::Entry* top = threadArenas->top;
    threadArenas->top = top->below;
    delete top;
}

// Null both when the thread never pushed and when all pushes were popped, and it does not create a
// stack just to answer.
ArenaAllocator* current() { return threadArenas == nullptr ? nullptr : threadArenas->top->value; }

}  // namespace ArenaStack

// ---- ArenaString ----

char* ArenaString::takeBlock(uint32_t bytes) {
    ArenaAllocator* arena = ArenaStack::current();
    if (arena == nullptr) throw std::logic_error("ArenaString: no arena on this thread's arena stack to grow into");
    return static_cast<char*>(arena->allocate(bytes));
}

ArenaString::ArenaString(const ArenaString& other) {
    reserve(other.length_);
    std::memcpy(data_, other.data_, other.length_);
    length_ = other.length_;
}

ArenaString::ArenaString(const char* begin, const char* end) {
    // A reversed range counts as empty. The length is then 0, not 1, as no NUL is added; append
    // copes with that state.
    uint32_t count = end > begin ? static_cast<uint32_t>(end - begin) : 0;
    reserve(count);
    if (count > 0) std::memcpy(data_, begin, count);
    length_ = count;
}

// The member initialisers have already made this an empty inline string, which the assignment
// needs.
ArenaString::ArenaString(ArenaString&& other) noexcept { *this = std::move(other); }

ArenaString& ArenaString::operator=(const ArenaString& other) {
    if (this == &other) return *this;
    if (capacity_ < other.length_) {
        data_ = inline_;
        capacity_ = INLINE_SIZE;
        reserve(other.length_);
    }
    std::memcpy(data_, other.data_, other.length_);
    length_ = other.length_;
    return *this;
}

ArenaString& ArenaString::operator=(ArenaString&& other) noexcept {
    if (this == &other) return *this;
    // The length decides, not where the bytes are: 40 bytes are taken over with their block, while
    // 20 bytes are copied even from an arena block. The copy needs no arena, so the move cannot
    // throw.
    if (other.length_ > INLINE_SIZE) {
        data_ = other.data_;
        capacity_ = other.capacity_;
        length_ = other.length_;
        other.reset();
        // Marks the source as taken over; its length is 0 until append or an assignment gives it
        // text again.
        other.length_ = 0;
    } else {
        // Fits the inline buffer: no arena needed.
        if (capacity_ < other.length_) {
            data_ = inline_;
            capacity_ = INLINE_SIZE;
        }
        std::memcpy(data_, other.data_, other.length_);
        length_ = other.length_;
    }
    return *this;
}

void ArenaString::reserve(uint32_t n) {
    if (capacity_ >= n) return;
    // With 32 bytes inline, a request for 33 gives 33 + 2 + 7 = 42, rounded down to 40. The old
    // block is not freed but stays with its arena.
    uint32_t newCapacity = ShaderStrings::grownCapacity(n, capacity_);
    char* block = takeBlock(newCapacity);
    std::memcpy(block, data_, length_);
    data_ = block;
    capacity_ = newCapacity;
}

void ArenaString::insert(uint32_t position, const char* begin, const char* end) {
    if (end <= begin) return;
    uint32_t count = static_cast<uint32_t>(end - begin);
    // Positions count the NUL, so inserting at length_ lands behind it; append uses length_ - 1.
    if (position > length_) position = length_;
    std::string aliased;
    // The move below would shift or overwrite a source inside this buffer, so it is copied out
    // first.
    if (begin < data_ + capacity_ && end > data_) {  // inserting part of itself
        aliased.assign(begin, count);
        begin = aliased.data();
    }
    if (length_ + count > capacity_) {
        // Same growth rule, applied to the combined length: 30 bytes plus 10 at capacity 32 give
        // 49, rounded down to 48.
        uint32_t newCapacity = (length_ + capacity_ / 16 + count + 7) & ~7u;
        char* block = takeBlock(newCapacity);
        std::memcpy(block, data_, position);
        std::memcpy(block + position, begin, count);
        std::memcpy(block + position + count, data_ + position, length_ - position);
        data_ = block;
        capacity_ = newCapacity;
    } else {
        // The tail moves before the new bytes overwrite its place, and memmove is needed because
        // the two ranges can overlap.
        std::memmove(data_ + position + count, data_ + position, length_ - position);
        std::memcpy(data_ + position, begin, count);
    }
    length_ += count;
}

void ArenaString::append(char c) { append(&c, 1); }

void ArenaString::append(const char* text, uint32_t count) {
    if (length_ == 0) {  // taken over: give it its NUL back
        data_[0] = 0;
        length_ = 1;
    }
    // Writes before the last counted byte, which is taken to be the NUL. A string built from the
    // bare range "ab" would become "acb" after appending "c".
    insert(length_ - 1, text, text + count);
}

void ArenaString::assign(std::string_view text) {
    uint32_t n = static_cast<uint32_t>(text.size()) + 1;
    if (capacity_ < n) {
        data_ = inline_;
        capacity_ = INLINE_SIZE;
        // With length 0, reserve has no old text to carry over.
        length_ = 0;
        reserve(n);
    }
    // memmove because the text may be a view into this same buffer.
    if (!text.empty()) std::memmove(data_, text.data(), text.size());
    data_[n - 1] = 0;
    length_ = n;
}

void ArenaString::reset() {
    data_ = inline_;
    capacity_ = INLINE_SIZE;
    inline_[0] = 0;
    length_ = 1;
}

// ---- InlineString ----

namespace {
char* heapBlock(uint32_t bytes) { return static_cast<char*>(::operator new(bytes, std::align_val_t(16))); }
void freeHeapBlock(void* block) { ::operator delete(block, std::align_val_t(16)); }
}  // namespace

InlineString::InlineString(const InlineString& other) {
    // resize copies the current length, one byte here, when it grows, so that byte must be set
    // first.
    inline_[0] = 0;
    resize(other.length_);
    std::memcpy(data_, other.data_, other.length_);
}

// Sets the length without writing a NUL or clearing added bytes; the caller fills them. A capacity
// above INLINE_SIZE is the sign that data_ is a heap block to free.
void InlineString::resize(uint32_t n) {
    if (capacity_ < n) {
        uint32_t newCapacity = ShaderStrings::grownCapacity(n, capacity_);
        char* block = heapBlock(newCapacity);
        std::memcpy(block, data_, length_);
        if (capacity_ > INLINE_SIZE) freeHeapBlock(data_);
        data_ = block;
        capacity_ = newCapacity;
    }
    length_ = n;
}

void InlineString::release() {
    if (capacity_ > INLINE_SIZE) freeHeapBlock(data_);
    data_ = inline_;
    capacity_ = INLINE_SIZE;
    inline_[0] = 0;
    length_ = 1;
}

// ---- InternedStringTable ----

InternedStringTable::InternedStringTable()
    : entries(reinterpret_cast<InlineString*>(inlineEntries)), hashes(inlineHashes) {}

InternedStringTable::~InternedStringTable() { clear(); }

InternedStringTable& InternedStringTable::instance() {
    static InternedStringTable table;
    return table;
}

int32_t InternedStringTable::find(std::string_view text) const {
    // The copy supplies a NUL, and the search stops at the first one: "ab", NUL, "cd" is looked up
    // as "ab".
    std::string withNul(text);
    uint32_t h = ShaderStrings::nameHash(withNul.c_str(), static_cast<uint32_t>(std::strlen(withNul.c_str())) + 1);
    for (uint32_t i = 0; i < hashCount; ++i) {
        // Comparing hashes first skips most texts cheaply; the strcmp is still needed because
        // different texts can share a hash. Entry i and hash i belong together.
        if (hashes[i] == h && std::strcmp(entries[i].c_str(), withNul.c_str()) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

InternedStringTable::Result InternedStringTable::intern(std::string_view text) {
    // Texts compare up to their NUL.
    std::string withNul(text);
    const uint32_t length = static_cast<uint32_t>(std::strlen(withNul.c_str())) + 1;
    int32_t existing = find(withNul);
    if (existing >= 0) return {&entries[existing], static_cast<uint32_t>(existing), false};

    if (entryCount == entryCapacity_) {
        // Counted in entries, not bytes: the 513th text raises 512 to 513 + 32 + 7 = 552.
        uint32_t newCapacity = ShaderStrings::grownCapacity(entryCount + 1, entryCapacity_);
        auto* grown =
            reinterpret_cast<InlineString*>(::operator new(sizeof(InlineString) * newCapacity, std::align_val_t(16)));
        // Entries are copy-constructed, not moved as bytes: the data pointer of an inline text
        // points into the entry itself and would still refer to the old storage.
        for (uint32_t i = 0; i < entryCount; ++i) new (&grown[i]) InlineString(entries[i]);
        // releaseEntries sets the count to zero, so it is kept here and restored. The hashes are
        // left alone and still match the copied entries.
        uint32_t count = entryCount;
        releaseEntries();
        entries = grown;
        entryCount = count;
        entryCapacity_ = newCapacity;
    }
    if (hashCount == hashCapacity_) {
        uint32_t newCapacity = ShaderStrings::grownCapacity(hashCount + 1, hashCapacity_);
        auto* grown = static_cast<uint32_t*>(::operator new(sizeof(uint32_t) * newCapacity, std::align_val_t(16)));
        std::memcpy(grown, hashes, sizeof(uint32_t) * hashCount);
        if (hashCapacity_ > INLINE_ENTRIES) ::operator delete(hashes, std::align_val_t(16));
        hashes = grown;
        hashCapacity_ = newCapacity;
    }
    // Room past entryCount is raw memory, so the entry has to be constructed before it is used.
    InlineString* entry = new (&entries[entryCount]) InlineString();
    entry->resize(length);
    std::memcpy(entry->data(), withNul.c_str(), length);
    // Both counters advance in the same call, which keeps hash and entry indexes equal.
    hashes[hashCount++] = ShaderStrings::nameHash(withNul.c_str(), length);
    return {entry, entryCount++, true};
}

void InternedStringTable::clear() {
    releaseEntries();
    // The hashes go with their entries.
    if (hashCapacity_ > INLINE_ENTRIES) {
        ::operator delete(hashes, std::align_val_t(16));
        hashes = inlineHashes;
        hashCapacity_ = INLINE_ENTRIES;
    }
    hashCount = 0;
}

void InternedStringTable::releaseEntries() {
    // The storage is raw bytes, so destructors are called by hand; each frees its text's heap
    // block, if it has one.
    for (uint32_t i = 0; i < entryCount; ++i) entries[i].~InlineString();
    if (entryCapacity_ > INLINE_ENTRIES) {
        ::operator delete(static_cast<void*>(entries), std::align_val_t(16));
        entries = reinterpret_cast<InlineString*>(inlineEntries);
        entryCapacity_ = INLINE_ENTRIES;
    }
    entryCount = 0;
}
