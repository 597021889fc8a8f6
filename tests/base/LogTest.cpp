/*
 * Checks how a log line is formatted once into a buffer, handed to the registered sinks in order,
 * or held back by a capture on the current thread. Two fake sinks record what arrives and through
 * which operation. Most tests use a LogSinkList of their own; the capture test uses the LOG_
 * macros, which go through the shared list.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "support/LogCapture.h"

namespace {

// Overrides only write, so warnings and errors reach it through the base class fallback and are
// recorded as "message". The stored pointers serve for comparing addresses; the text itself is
// copied, since the buffer need not outlive the call.
struct RecordingSink : ILogSink {
    std::vector<std::string> lines;
    std::vector<const char*> pointers;
    std::vector<std::string> levels;
    void write(const char* text, uint32_t length) override {
        lines.emplace_back(text, length);
        pointers.push_back(text);
        levels.push_back("message");
        EXPECT_EQ(text[length], '\0');
    }
};

// Takes warnings and errors through their own operations but inherits write, so plain messages
// still land there.
struct LevelSink : RecordingSink {
    void writeWarning(const char* text, uint32_t length) override {
        lines.emplace_back(text, length);
        levels.push_back("warning");
    }
    void writeError(const char* text, uint32_t length) override {
        lines.emplace_back(text, length);
        levels.push_back("error");
    }
};

}  // namespace

TEST(FormatBuffer, InlineUpTo255BytesThenOneAlignedHeapBlock) {
    FormatBuffer b;
    std::string s255(255, 'a');
    b.format("%s", s255.c_str());
    EXPECT_FALSE(b.onHeap());
    // The length includes the terminator: 255 characters make 256, the largest text that stays
    // inline.
    EXPECT_EQ(b.length(), 256u);

    FormatBuffer h;
    std::string s256(256, 'b');
    h.format("%s", s256.c_str());
    EXPECT_TRUE(h.onHeap());
    EXPECT_EQ(h.capacity(), 280u);  // (257 + 256/16 + 7) rounded down to 8
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h.data()) % 16, 0u);
    EXPECT_EQ(std::string(h.data()), s256);
}

TEST(Log, LongLineReachesEverySinkWholeInOrder) {
    LogSinkList list;
    RecordingSink a, b;
    ASSERT_TRUE(list.add(&a));
    ASSERT_TRUE(list.add(&b));
    std::string body(300, 'x');
    Log::print(list, "Warning: %s %d\n", body.c_str(), 7);
    std::string expected = "Warning: " + body + " 7\n";
    ASSERT_EQ(a.lines.size(), 1u);
    ASSERT_EQ(b.lines.size(), 1u);
    EXPECT_EQ(a.lines[0], expected);
    EXPECT_EQ(b.lines[0], expected);
    // Equal addresses show that the line was formatted once and the same buffer went to both
    // sinks.
    EXPECT_EQ(a.pointers[0], b.pointers[0]);
}

TEST(Log, LevelsRouteToTheirOperationOrFallBackToWrite) {
    LogSinkList list;
    RecordingSink plain;
    LevelSink levels;
    list.add(&plain);
    list.add(&levels);
    Log::printWarning(list, "w\n");
    Log::printError(list, "e\n");
    Log::print(list, "m\n");
    EXPECT_EQ(plain.levels, (std::vector<std::string>{"message", "message", "message"}));
    EXPECT_EQ(levels.levels, (std::vector<std::string>{"warning", "error", "message"}));
}

TEST(LogSinkList, AtMostSixAndRemovalKeepsOrder) {
    LogSinkList list;
    RecordingSink s[7];
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(list.add(&s[i]));
    EXPECT_FALSE(list.add(&s[6]));
    EXPECT_EQ(list.count(), 6);
    list.remove(&s[0]);
    EXPECT_EQ(list.count(), 5);
    // Later sinks move up to close the gap, so s[1] now comes first.
    EXPECT_EQ(list.sink(0), &s[1]);
    EXPECT_EQ(list.sink(1), &s[2]);
    list.remove(&s[6]);  // not registered
    EXPECT_EQ(list.count(), 5);
    Log::print(list, "hi\n");
    EXPECT_TRUE(s[0].lines.empty());
    EXPECT_EQ(s[5].lines.size(), 1u);
}

TEST(Log, EncodingErrorDeliversAnEmptyText) {
    LogSinkList list;
    RecordingSink a, b;
    list.add(&a);
    list.add(&b);
    // A wide character the C locale cannot encode makes the formatting fail.
    Log::print(list, "%ls", L"\u00e9\u4e2d");
    ASSERT_EQ(a.lines.size(), 1u);
    EXPECT_EQ(a.lines[0], "");
    EXPECT_EQ(b.lines, a.lines);
}

// A thread's capture keeps its lines from the sinks until it replays them; another thread's lines
// pass; the innermost of nested captures collects.
TEST(LogThreadCapture, KeepsThisThreadsLinesUntilReplayed) {
    LogCapture sink;
    {
        Log::ThreadCapture outer;
        LOG_MESSAGE("one\n");
        {
            Log::ThreadCapture inner;
            LOG_ERROR("Error: two\n");
            // Stops the test here if nothing was captured, because the next checks index the first
            // line.
            ASSERT_EQ(inner.lines().size(), 1u);
            EXPECT_EQ(inner.lines()[0].level, 2);
            EXPECT_EQ(inner.lines()[0].text, "Error: two\n");
            // The "Error: " prefix and the line break are stripped from the reported text.
            EXPECT_EQ(inner.firstErrorText(), "two");
        }
        std::thread other([] { LOG_WARNING("Warning: elsewhere\n"); });
        // Joining first makes the other thread's line visible before sink.lines is read.
        other.join();
        EXPECT_EQ(sink.lines, "Warning: elsewhere\n");
        ASSERT_EQ(outer.lines().size(), 1u);
        EXPECT_EQ(outer.firstErrorText(), "");
        // Replaying works while the capture is still active: the lines go to the sinks of the
        // given list and are not collected again.
        outer.replay(LogSinkList::instance());
    }
    // "Error: two" is missing because the inner capture ended without a replay, which discards its
    // lines.
    EXPECT_EQ(sink.lines, "Warning: elsewhere\none\n");
    LOG_MESSAGE("three\n");
    EXPECT_EQ(sink.lines, "Warning: elsewhere\none\nthree\n");
}
