/*
 * Checks the string storage of the shader tools: name hashing, capacity growth, the arena
 * allocator, strings that leave an inline buffer for an arena or the heap, and the interned name
 * table. An ArenaString takes its long storage from the arena on top of the calling thread's
 * ArenaStack, so growing one needs a pushed arena, usually through ArenaScope. Lengths count the
 * closing NUL, which is why a new string has length 1 and 32 inline bytes hold 31 characters. The
 * expected offsets and capacities follow from the 16-byte block header and the growth rule.
 */
#include "app/dravik/shadertools/ArenaString.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/ThreadLocalUtil.h"

namespace {

// The optional second argument counts the closing NUL, so a length of 5 for "case" hashes the same
// four characters as the one-argument form.
TEST(ArenaStringTest, NameHash) {
    EXPECT_EQ(0u, ShaderStrings::nameHash(""));
    EXPECT_EQ(0u, ShaderStrings::nameHash("", 1));  // the single NUL
    EXPECT_EQ(0u, ShaderStrings::nameHash(nullptr, 0));
    EXPECT_EQ(0x01882C87u, ShaderStrings::nameHash("a"));
    EXPECT_EQ(0x8D8409B0u, ShaderStrings::nameHash("case"));
    EXPECT_EQ(ShaderStrings::nameHash("case"), ShaderStrings::nameHash("case", 5));
}

TEST(ArenaStringTest, GrowthRule) {
    // Each row is needed size, current capacity, result. The result is needed + current / 16 + 7,
    // rounded down to a multiple of 8: 100 + 10 + 7 = 117 becomes 112, even though the current
    // capacity is larger.
    const uint32_t cases[][3] = {{33, 32, 40}, {32, 32, 40}, {513, 512, 552}, {1, 0, 8}, {100, 160, 112}};
    for (const auto& c : cases) EXPECT_EQ(c[2], ShaderStrings::grownCapacity(c[0], c[1])) << c[0] << " " << c[1];
}

TEST(ArenaStringTest, AllocatorPlacesBlocksAndRoundsToSixteen) {
    ArenaAllocator arena(1024, 16, 16, 4);
    // Data starts after a 16-byte header, so these 20 bytes end at 36. The next request starts at
    // 48, the next multiple of 16, and brings used to 68. Rounding is applied when space is handed
    // out, not when used is stored.
    char* first = static_cast<char*>(arena.allocate(20));
    const char* block = reinterpret_cast<const char*>(arena.newestBlock());
    EXPECT_EQ(16, first - block);
    char* second = static_cast<char*>(arena.allocate(20));
    EXPECT_EQ(48, second - block);
    EXPECT_EQ(68u, arena.newestBlock()->used);
    EXPECT_EQ(1040u, arena.newestBlock()->capacity);
    char* third = static_cast<char*>(arena.allocate(12));  // used 68 -> 80
    EXPECT_EQ(80, third - block);
    // A request of at least the block size gets a dedicated block.
    char* large = static_cast<char*>(arena.allocate(4000));
    ASSERT_NE(nullptr, arena.newestLargeBlock());
    EXPECT_EQ(16, large - reinterpret_cast<const char*>(arena.newestLargeBlock()));
    EXPECT_EQ(4016u, arena.newestLargeBlock()->capacity);
    EXPECT_EQ(reinterpret_cast<const char*>(arena.newestBlock()), block);
    // A request that no longer fits opens a new ordinary block.
    arena.allocate(1000);
    // After the third request used is 92, so 1000 bytes from offset 96 would end at 1096, past the
    // capacity of 1040.
    EXPECT_NE(reinterpret_cast<const char*>(arena.newestBlock()), block);
}

TEST(ArenaStringTest, InlineUntilThirtyTwoBytesThenArena) {
    ArenaAllocator arena(1024, 16, 16, 4);
    ArenaScope scope(arena);
    ArenaString s;
    EXPECT_EQ(1u, s.length());
    EXPECT_EQ(32u, s.capacity());
    const std::string text31(31, 'x');
    // 31 characters and the NUL fill the inline buffer exactly. One more needs 33 bytes, and 33 +
    // 32 / 16 + 7 = 42 rounds down to a capacity of 40.
    s.append(text31.data(), 31);
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(32u, s.length());
    s.append('y');
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(33u, s.length());
    EXPECT_EQ(40u, s.capacity());
    EXPECT_EQ(text31 + "y", s.view());
    EXPECT_EQ(16u + 40u, arena.newestBlock()->used);

    ArenaString viaReserve;
    viaReserve.reserve(33);
    EXPECT_EQ(40u, viaReserve.capacity());

    // Destroying a grown string leaves the arena as it was.
    const uint32_t used = arena.newestBlock()->used;
    {
        ArenaString grown(s);
        EXPECT_EQ(s.view(), grown.view());
    }
    const uint32_t usedAfterCopy = arena.newestBlock()->used;
    EXPECT_GT(usedAfterCopy, used);
    s.reset();
    EXPECT_TRUE(s.isInline());
    EXPECT_EQ(usedAfterCopy, arena.newestBlock()->used);
}

TEST(ArenaStringTest, InsertMoveAndAssign) {
    ArenaAllocator arena(256, 16, 16, 4);
    ArenaScope scope(arena);
    ArenaString s;
    s.assign("helloworld");
    const char comma[] = ", ";
    s.insert(5, comma, comma + 2);
    EXPECT_EQ("hello, world", s.view());
    s.insert(3, comma, comma);  // empty range: nothing
    EXPECT_EQ("hello, world", s.view());
    // The source lies in the bytes that the insertion shifts. The resulting 25 bytes still fit
    // inline, so insert must cope with its source moving in place. The append below needs 37 bytes
    // and must still read its source while the string moves from the inline buffer to the arena.
    s.insert(0, s.c_str(), s.c_str() + 12);  // its own bytes
    EXPECT_EQ("hello, worldhello, world", s.view());
    s.append(s.c_str(), 12);
    EXPECT_EQ("hello, worldhello, worldhello, world", s.view());

    // Taking over a long string moves its block; a short one is copied.
    const char* block = s.c_str();
    ArenaString taken(std::move(s));
    EXPECT_EQ(block, taken.c_str());
    EXPECT_EQ(0u, s.length());
    EXPECT_TRUE(s.isInline());
    ArenaString shortText;
    shortText.assign("abc");
    ArenaString copied(std::move(shortText));
    EXPECT_EQ("abc", copied.view());
    EXPECT_EQ("abc", shortText.view());

    ArenaString target;
    target = taken;
    EXPECT_EQ(taken.view(), target.view());
    EXPECT_NE(taken.c_str(), target.c_str());

    // A byte range is taken as it is.
    const char range[] = "abc";
    // The range has to bring its own NUL: range + 4 takes in the one after abc, so the length is 4
    // while the view shows three characters.
    ArenaString fromRange(range, range + 4);
    EXPECT_EQ(4u, fromRange.length());
    EXPECT_EQ("abc", fromRange.view());
}

TEST(ArenaStringTest, GrowingWithoutAnArenaIsAnError) {
    // An arena left on this thread's stack by another test would let the growth below succeed.
    ASSERT_EQ(nullptr, ArenaStack::current());
    ArenaString s;
    s.assign("fits inline");
    EXPECT_EQ("fits inline", s.view());
    EXPECT_THROW(s.reserve(100), std::logic_error);
    EXPECT_THROW(s.assign(std::string(40, 'z')), std::logic_error);
    EXPECT_EQ(32u, s.capacity());
}

TEST(ArenaStringTest, ArenaStackNestsAndIsFreedWithTheThread) {
    ArenaAllocator outer(128, 16, 16, 1), inner(128, 16, 16, 1);
    std::thread worker([&] {
        ThreadLocalUtil::createThreadExitList();
        EXPECT_EQ(nullptr, ArenaStack::current());
        ArenaStack::push(&outer);
        ArenaStack::push(&inner);
        EXPECT_EQ(&inner, ArenaStack::current());
        ArenaStack::pop();
        EXPECT_EQ(&outer, ArenaStack::current());
        ArenaString s;
        // 51 bytes do not fit inline, so they come from the arena on top of the stack. A block is
        // opened at the first allocation, so inner, popped before that, still has none.
        s.assign(std::string(50, 'q'));
        EXPECT_NE(nullptr, outer.newestBlock());
        EXPECT_EQ(nullptr, inner.newestBlock());
        // The exit list frees the stack with the entry still pushed.
        ThreadLocalUtil::runThreadExitDeleters();
        // The string is destroyed after this point, but its bytes belong to outer, which lives in
        // the enclosing function, not to the freed stack.
        EXPECT_EQ(nullptr, ArenaStack::current());
    });
    worker.join();
    // A thread without an exit list still gets a stack.
    std::thread plain([&] {
        ArenaStack::push(&outer);
        EXPECT_EQ(&outer, ArenaStack::current());
    });
    plain.join();
    EXPECT_EQ(nullptr, ArenaStack::current());
}

TEST(ArenaStringTest, InlineStringGrowsOnTheHeap) {
    InlineString s;
    s.resize(20);
    EXPECT_EQ(32u, s.capacity());
    s.resize(33);
    EXPECT_EQ(40u, s.capacity());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s.c_str()) % 16);
    s.resize(100);
    EXPECT_EQ(104u, s.capacity());  // 100 + 40 / 16 + 7 = 109 -> 104
    InlineString copy(s);
    EXPECT_EQ(100u, copy.length());
    s.release();
    EXPECT_EQ(32u, s.capacity());
}

TEST(ArenaStringTest, InternedTable) {
    auto table = std::make_unique<InternedStringTable>();
    auto first = table->intern("case");
    EXPECT_TRUE(first.inserted);
    EXPECT_EQ(0u, first.index);
    auto again = table->intern("case");
    EXPECT_FALSE(again.inserted);
    EXPECT_EQ(first.entry, again.entry);
    EXPECT_EQ(0x8D8409B0u, table->hash(0));
    EXPECT_EQ(5u, table->entry(0).length());

    // With "case" at index 0, name i lands at index i, and the last pass adds entry 513 to a table
    // of 512. Both capacities become 513 + 32 + 7 = 552, and the lookups below must still find
    // names added before that growth.
    for (int i = 1; i < 513; ++i) table->intern("name" + std::to_string(i));
    EXPECT_EQ(513u, table->size());
    EXPECT_EQ(552u, table->entryCapacity());
    EXPECT_EQ(552u, table->hashCapacity());
    EXPECT_EQ(0, table->find("case"));
    EXPECT_EQ(512, table->find("name512"));
    EXPECT_EQ("name300", table->entry(300).view());
    EXPECT_FALSE(table->intern("name7").inserted);
    EXPECT_EQ(-1, table->find("name513"));
    table->clear();
    EXPECT_EQ(0u, table->size());
    EXPECT_EQ(512u, table->entryCapacity());
    EXPECT_EQ(-1, table->find("case"));
    EXPECT_TRUE(table->intern("case").inserted);
}

}  // namespace
