/*
 * Pins down the file that lives in memory: its read position, its end-of-file state and where
 * written bytes go. A file can borrow the caller's buffer, start empty and grow, or be closed from
 * the start. A borrowed buffer is written in place while the data fits, and is given up for an
 * owned copy once a write goes past its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/io/MemoryBufferedFile.h"

namespace {

TEST(MemoryBufferedFile, ReadsBorrowedBufferWithoutOwningIt) {
    char bytes[] = "abcdef";
    MemoryBufferedFile file(bytes, 6);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.getType(), 0);
    EXPECT_TRUE(file.isMemoryBacked());
    EXPECT_FALSE(file.ownsData());
    EXPECT_EQ(file.getModificationTime(), 0);
    char out[8] = {};
    EXPECT_EQ(file.read(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_FALSE(file.isEOF());
    EXPECT_EQ(file.read(out, 8), 2);  // cut to what remains
    EXPECT_EQ(std::string(out, 2), "ef");
    EXPECT_TRUE(file.isEOF());
    // At the end a read gives 0; -1 is kept for a closed file.
    EXPECT_EQ(file.read(out, 8), 0);
    EXPECT_TRUE(file.seek(0));
    EXPECT_FALSE(file.isEOF());
    EXPECT_TRUE(file.seek(100));  // lands on the size
    EXPECT_EQ(file.tell(), 6);
}

TEST(MemoryBufferedFile, WritePastTheBorrowedBufferGrowsToExactlyTheNeededSize) {
    char bytes[4] = {'a', 'b', 'c', 'd'};
    MemoryBufferedFile file(bytes, 4);
    ASSERT_TRUE(file.seek(2));
    EXPECT_EQ(file.write("123456", 6), 6);
    EXPECT_EQ(file.getSize(), 8);
    // Six bytes written from position 2 end at 8, and the capacity is not rounded up beyond that.
    EXPECT_EQ(file.getCapacity(), 8u);
    EXPECT_TRUE(file.ownsData());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.getData()), 8), "ab123456");
    EXPECT_EQ(std::string(bytes, 4), "abcd") << "the borrowed buffer is left alone once outgrown";
}

TEST(MemoryBufferedFile, WriteInsideCapacityGoesIntoTheBorrowedBuffer) {
    char bytes[4] = {'a', 'b', 'c', 'd'};
    MemoryBufferedFile file(bytes, 4);
    ASSERT_TRUE(file.seek(1));
    EXPECT_EQ(file.write("XY", 2), 2);
    // Bytes 1 and 2 lie within the four borrowed ones, so the caller's array itself changes.
    EXPECT_EQ(std::string(bytes, 4), "aXYd");
    EXPECT_EQ(file.getSize(), 4);
    EXPECT_FALSE(file.ownsData());
}

TEST(MemoryBufferedFile, GrowableFileStartsEmptyAndGrowsPerWrite) {
    MemoryBufferedFile file(1u);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.getSize(), 0);
    EXPECT_EQ(file.write("abc", 3), 3);
    EXPECT_EQ(file.getCapacity(), 3u);
    EXPECT_EQ(file.write("de", 2), 2);
    // 3 + 2 = 5: each write adds just what it lacks, with no spare room.
    EXPECT_EQ(file.getCapacity(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.getData()), 5), "abcde");
    EXPECT_EQ(file.tell(), 5);
}

TEST(MemoryBufferedFile, ClosedFileRefusesEverything) {
    MemoryBufferedFile file;
    char out[4];
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.read(out, 4), -1);
    EXPECT_EQ(file.write("x", 1), -1);
    // Position and size are 0 here, where a closed NativeFile answers -1.
    EXPECT_EQ(file.tell(), 0);
    EXPECT_EQ(file.getSize(), 0);
}

}  // namespace
