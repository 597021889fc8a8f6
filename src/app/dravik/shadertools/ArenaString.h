#pragma once
// Short-text storage of the shader tooling. Every length counts the terminating NUL byte, and
// growable buffers grow to n + capacity / 16 + 7 rounded down to a multiple of 8.
//
// ArenaAllocator hands out blocks that die with it; the calling thread's arena stack says which
// arena serves ArenaString growth. ArenaString keeps 32 bytes inline and grows into the current
// arena, never freeing piecemeal. InlineString grows on the heap; InternedStringTable is the
// process-wide pool of unique strings with precomputed name hashes.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ShaderStrings {

// The growth rule: room for n units given the current capacity.
constexpr uint32_t grownCapacity(uint32_t n, uint32_t capacity) { return (n + capacity / 16 + 7) & ~7u; }

// Hash of a name over its bytes including the terminating NUL (length counts it). 0 for no bytes.
uint32_t nameHash(const char* bytes, uint32_t length);
// Hash of a text followed by its NUL.
uint32_t nameHash(std::string_view text);

}  // namespace ShaderStrings

class ArenaAllocator {
public:
    struct BlockHeader {
        BlockHeader* next;
        uint32_t capacity;  // bytes of the block, header included
        uint32_t used;      // bytes handed out, header included
    };

    // headerSize must hold a BlockHeader and keep the payload aligned as wanted.
    ArenaAllocator(uint32_t blockSize, uint32_t alignment, uint32_t headerSize, int32_t searchDepth);
    ~ArenaAllocator();
    ArenaAllocator(const ArenaAllocator&) = delete;
    ArenaAllocator& operator=(const ArenaAllocator&) = delete;

    // n bytes that live as long as the arena.
    void* allocate(uint32_t n);

    const BlockHeader* newestBlock() const { return blocks; }
    const BlockHeader* newestLargeBlock() const { return largeBlocks; }
    uint32_t getHeaderSize() const { return headerSize; }

private:
    BlockHeader* newBlock(uint32_t bytes);

    uint32_t blockSize;
    uint32_t alignment;
    uint32_t headerSize;
    int32_t searchDepth;
    BlockHeader* blocks = nullptr;
    BlockHeader* largeBlocks = nullptr;
};

// The calling thread's stack of arenas; the top one serves every ArenaString growth on the thread.
namespace ArenaStack {
void push(ArenaAllocator* arena);
void pop();
// The top arena, or none.
ArenaAllocator* current();
}  // namespace ArenaStack

// Pushes an arena for a scope.
class ArenaScope {
public:
    explicit ArenaScope(ArenaAllocator& arena) { ArenaStack::push(&arena); }
    ~ArenaScope() { ArenaStack::pop(); }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;
};

class ArenaString {
public:
    static constexpr uint32_t INLINE_SIZE = 32;

    ArenaString() { inline_[0] = 0; }
    ArenaString(const ArenaString& other);
    // The bytes of [begin, end) as they are: a range meant as text ends with its NUL.
    ArenaString(const char* begin, const char* end);
    // Takes over the other's arena block when its length is above 32, else copies.
    ArenaString(ArenaString&& other) noexcept;
    ArenaString& operator=(const ArenaString& other);
    ArenaString& operator=(ArenaString&& other) noexcept;
    // The storage stays in its arena.
    ~ArenaString() = default;

    // Growth beyond the inline buffer needs an arena on the thread's arena stack; without one
    // these throw std::logic_error.
    void reserve(uint32_t n);
    void insert(uint32_t position, const char* begin, const char* end);
    void append(char c);
    void append(const char* text, uint32_t count);
    // Replaces the text (a NUL is added).
    void assign(std::string_view text);
    // Back to the inline buffer with the empty text; an arena block stays in its arena.
    void reset();

    const char* c_str() const { return data_; }
    char* data() { return data_; }
    // Bytes in use, counting the NUL.
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    // Text length without the NUL.
    uint32_t size() const { return length_ == 0 ? 0 : length_ - 1; }
    bool empty() const { return size() == 0; }
    bool isInline() const { return data_ == inline_; }
    std::string_view view() const { return std::string_view(data_, size()); }
    bool operator==(std::string_view text) const { return view() == text; }

private:
    char* takeBlock(uint32_t bytes);

    char inline_[INLINE_SIZE];
    uint32_t length_ = 1;
    uint32_t capacity_ = INLINE_SIZE;
    char* data_ = inline_;
};

class InlineString {
public:
    static constexpr uint32_t INLINE_SIZE = 32;

    InlineString() { inline_[0] = 0; }
    InlineString(const InlineString& other);
    InlineString& operator=(const InlineString&) = delete;
    ~InlineString() { release(); }

    // Makes the length n (with the NUL), growing into a 16-byte aligned heap block.
    void resize(uint32_t n);
    // Frees a heap block and returns to the inline buffer.
    void release();

    const char* c_str() const { return data_; }
    char* data() { return data_; }
    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    std::string_view view() const { return std::string_view(data_, length_ == 0 ? 0 : length_ - 1); }

private:
    alignas(16) char inline_[INLINE_SIZE];
    uint32_t length_ = 1;
    uint32_t capacity_ = INLINE_SIZE;
    char* data_ = inline_;
};

class InternedStringTable {
public:
    static constexpr uint32_t INLINE_ENTRIES = 512;

    struct Result {
        const InlineString* entry;  // valid until the table grows
        uint32_t index;
        bool inserted;
    };

    InternedStringTable();
    ~InternedStringTable();
    InternedStringTable(const InternedStringTable&) = delete;
    InternedStringTable& operator=(const InternedStringTable&) = delete;

    // The process-wide pool.
    static InternedStringTable& instance();

    Result intern(std::string_view text);
    // Releases every entry and returns to the inline room.
    void clear();

    uint32_t size() const { return entryCount; }
    uint32_t entryCapacity() const { return entryCapacity_; }
    uint32_t hashCapacity() const { return hashCapacity_; }
    const InlineString& entry(uint32_t index) const { return entries[index]; }
    uint32_t hash(uint32_t index) const { return hashes[index]; }
    // Index of the text, or -1.
    int32_t find(std::string_view text) const;

private:
    void releaseEntries();

    InlineString* entries;
    uint32_t entryCount = 0;
    uint32_t entryCapacity_ = INLINE_ENTRIES;
    uint32_t* hashes;
    uint32_t hashCount = 0;
    uint32_t hashCapacity_ = INLINE_ENTRIES;
    alignas(16) unsigned char inlineEntries[INLINE_ENTRIES * sizeof(InlineString)];
    uint32_t inlineHashes[INLINE_ENTRIES];
};
