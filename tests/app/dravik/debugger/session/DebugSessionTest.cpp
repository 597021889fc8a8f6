// The session's own work, driven through its listener operations as the link would call them:
// memory tracking, launch arguments, and what reaches the views.
#include <gtest/gtest.h>

#include "SessionFakes.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/DebugSession.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "debugpeer/DebugPeer.h"

namespace {

// Turns each callback into one line of text, so a test can compare order and values with a single
// vector. Addresses come out in decimal: 0x1000 reads as 4096. A record without a file name shows
// "-".
struct RecordingDeltaGrid final : MemTrackerDeltaListener {
    std::vector<std::string> events;
    void onAllocation(const MemoryAllocation& r) override {
        events.push_back("alloc " + std::to_string(r.address) + " " + std::to_string(r.size) + " " +
                         (r.fileName ? *r.fileName : "-") + ":" + std::to_string(r.line));
    }
    // The record holds the state after the change and the two parameters the state before. A block
    // that is really released therefore ends in "-> 0/0", while a move shows its new address and
    // size.
    void onFree(const MemoryAllocation& r, uint64_t oldAddress, uint32_t oldSize) override {
        events.push_back("free " + std::to_string(oldAddress) + "/" + std::to_string(oldSize) + " -> " +
                         std::to_string(r.address) + "/" + std::to_string(r.size));
    }
};

// The manager and the registry are declared before the session because it is constructed from
// references to them, and members are built in declaration order.
class DebugSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.setViews(&views);
        session.setDeltaListener(&grid);
        views.registry = &requests;
    }
    BreakpointManager breakpoints;
    VariableRequestRegistry requests;
    DebugSession session{breakpoints, requests, 0, 0x7F000001};
    RecordingViews views;
    RecordingDeltaGrid grid;
};

}  // namespace

// The two switches are appended to the user's line only with autoConnect. The optimization level
// is left out when the line already sets one, and that search is case-sensitive:
// "-ScriptOptimizationLevel 3" does not count. A non-empty line is followed by two spaces, an
// empty one by a single space.
TEST(DebugSessionLaunch, Arguments) {
    struct Case {
        const char* line;
        bool autoConnect;
        const char* expected;
    };
    const Case cases[] = {
        {"", true, " -autoConnectDebugger -scriptOptimizationLevel 1"},
        {"", false, ""},
        {"-debuggerAddress localhost:61407", true,
         "-debuggerAddress localhost:61407  -autoConnectDebugger -scriptOptimizationLevel 1"},
        {"-scriptOptimizationLevel 3 -x", true, "-scriptOptimizationLevel 3 -x  -autoConnectDebugger"},
        {"-ScriptOptimizationLevel 3", true,
         "-ScriptOptimizationLevel 3  -autoConnectDebugger -scriptOptimizationLevel 1"},
        {"-a \"quoted;text\"", false, "-a \"quoted;text\""},
    };
    for (const Case& c : cases) EXPECT_EQ(DebugSession::launchArguments(c.line, c.autoConnect), c.expected) << c.line;
}

TEST_F(DebugSessionTest, MemoryTableAndNames) {
    // Id 0 stands for "no name" and gives null, whereas an id that was never announced gives a
    // placeholder text.
    EXPECT_EQ(session.getTrackedName(0), nullptr);
    EXPECT_STREQ(session.getTrackedName(9), "<debugger error>");
    session.onMemoryName(1, "a.lua");
    session.onMemoryName(2, "update");
    session.onMemoryAlloc(16, 0x1000, 1, 5, 2);
    session.onMemoryAlloc(99, 0x1000, 9, 6, 0);  // tracked address: old record kept, grid told
    session.onMemoryName(1, "renamed.lua");      // earlier records keep their text
    session.onMemoryAlloc(8, 0x2000, 1, 7, 0);
    ASSERT_EQ(session.getAllocations().size(), 2u);
    // This reference is read only before the frees below, because the move to 0x3000 takes the
    // record at 0x1000 out of the table.
    const MemoryAllocation& first = session.getAllocations().at(0x1000);
    EXPECT_EQ(first.size, 16u);
    EXPECT_EQ(*first.fileName, "a.lua");
    EXPECT_EQ(*first.functionName, "update");
    EXPECT_EQ(*session.getAllocations().at(0x2000).fileName, "renamed.lua");
    // Three allocations count as three events although only two records exist; the repeated
    // address counts as well.
    EXPECT_EQ(session.getMemoryEventCount(), 3u);

    // Arguments are the old address, the new size and the new address. A new address of 0 means
    // the block is gone, the same address means a resize, and another address a move that carries
    // the names along.
    session.onMemoryFree(0x1000, 32, 0x1000);  // resized in place
    EXPECT_EQ(session.getAllocations().at(0x1000).size, 32u);
    EXPECT_EQ(session.getMemoryEventCount(), 3u) << "a resize in place counts no event";
    session.onMemoryFree(0x1000, 48, 0x3000);  // moved (onto a free address)
    session.onMemoryFree(0x2000, 0, 0);        // freed
    session.onMemoryFree(0x9999, 0, 0);        // unknown: nothing
    ASSERT_EQ(session.getAllocations().size(), 1u);
    const MemoryAllocation& moved = session.getAllocations().at(0x3000);
    EXPECT_EQ(moved.address, 0x3000u);
    EXPECT_EQ(moved.size, 48u);
    EXPECT_EQ(*moved.fileName, "a.lua");
    // Three allocations, one move and one free. The free of an unknown address adds nothing.
    EXPECT_EQ(session.getMemoryEventCount(), 5u);
    // Seven calls leave six lines: the resize in place is reported here although it is not
    // counted, and the unknown free is not reported.
    EXPECT_EQ(grid.events, (std::vector<std::string>{"alloc 4096 16 a.lua:5", "alloc 4096 99 <debugger error>:6",
                                                     "alloc 8192 8 renamed.lua:7", "free 4096/16 -> 4096/32",
                                                     "free 4096/32 -> 12288/48", "free 8192/8 -> 0/0"}));
}

TEST_F(DebugSessionTest, HundredThousandEventsMakeOneRefresh) {
    // Tracking has to work without a grid as well, and this keeps the loop from building a string
    // for each event.
    session.setDeltaListener(nullptr);
    // Every address is different, and the loop stops one event short of the threshold, so the
    // update that follows must not refresh.
    for (uint32_t i = 0; i < DebugSession::memoryEventsPerRefresh - 1; ++i)
        session.onMemoryAlloc(8, 0x10000 + i, 0, 0, 0);
    session.update();
    EXPECT_EQ(views.memoryRefreshes, 0u);
    // The address has to be a tracked one, since freeing an unknown address counts no event and
    // the threshold would not be reached.
    session.onMemoryFree(0x10000, 0, 0);  // the 100,000th
    EXPECT_EQ(session.getMemoryEventCount(), 0u) << "the count starts again";
    // The counter resets as the event arrives, but the views hear of it in the next update. The
    // second update shows that the request is used up by the first.
    session.update();
    session.update();
    EXPECT_EQ(views.memoryRefreshes, 1u);
    session.onMemoryRefresh();  // the game's own refresh record
    session.update();
    EXPECT_EQ(views.memoryRefreshes, 2u);
}

TEST_F(DebugSessionTest, ResumedBlanksTheViewsAndMessagesWithoutTargetAreIgnored) {
    session.onResumed();
    EXPECT_EQ(views.calls, (std::vector<std::string>{"variables blank", "callstack 0", "clearExecution",
                                                     "runState running"}));
    views.calls.clear();
    ScriptKeyValue pair;
    pair.value = ScriptValue::makeNumber(1);
    session.onLocalsUpdate(0, &pair);
    session.onLocals(0, &pair);
    session.onGlobalsUpdate(&pair);
    // Whole scopes and updates take the same path: locals fill both the locals tree and the call
    // stack's locals, globals only their own tree.
    EXPECT_EQ(views.calls, (std::vector<std::string>{"locals set", "callstackLocals set", "locals set",
                                                     "callstackLocals set", "globals set"}));

    session.onFullData(12345, 1, &pair);   // nobody asked
    session.onBreakpointMoved(424242, 3);  // no such breakpoint
    session.onConnectionRequestWithdrawn(0x0A000001, 61408);
    EXPECT_EQ(views.withdrawn, std::vector<uint32_t>{0x0A000001});
    session.write("line\n", 5);
    session.writeError("bad\n", 4);
    EXPECT_EQ(views.log, "line\nbad\n");
    bool debuggerFlag = true, memoryFlag = true, filesFlag = true;
    EXPECT_FALSE(session.onConnectionRequest(0x0A000001, 1, 0, debuggerFlag, memoryFlag, filesFlag));
}

TEST_F(DebugSessionTest, MovedBreakpointOntoAnOccupiedLineIsDroppedEverywhere) {
    TempDir dir;
    dir.write("a.lua", "x = 1\n");
    dir.write("b.lua", "y = 1\n");
    RecordingBreakpointWindow window;
    breakpoints.addListener(&window);
    breakpoints.addLineBreakpoint(dir / "a.lua", 2);
    breakpoints.addLineBreakpoint(dir / "a.lua", 5);
    breakpoints.addLineBreakpoint(dir / "b.lua", 9);
    // Ids are taken while all three entries are present, because positions in the list shift once
    // one is removed.
    const uint32_t a2 = breakpoints.getEntries()[0].id, a5 = breakpoints.getEntries()[1].id;
    EXPECT_EQ(session.getInterface().storedBreakpointCount(), 3u);
    window.events.clear();
    session.onBreakpointMoved(a5, 9);  // another file's breakpoint on 9 does not matter
    EXPECT_EQ(breakpoints.findEntry(a5)->line, 9u);
    session.onBreakpointMoved(a5, 2);
    EXPECT_EQ(breakpoints.findEntry(a5), nullptr);
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"changed " + std::to_string(a5), "removed " + std::to_string(a5)}));
    EXPECT_EQ(session.getInterface().storedBreakpointCount(), 2u) << "forgotten in the link's list too";
    EXPECT_NE(breakpoints.findEntry(a2), nullptr);
}

TEST(DebugSessionLink, BreakpointsEditedAndDeletedBeforeTheGreeting) {
    // Every copy the link keeps owns its keys and value: edits replace them, deletions free
    // them, and the Hello carries only what is left (ASan checks the rest).
    TempDir dir;
    dir.write("a.lua", "x = 1\n");
    BreakpointManager breakpoints;
    VariableRequestRegistry requests;
    // Held by pointer so that the session can be destroyed in the middle of the test while the
    // manager and the registry live on.
    auto session = std::make_unique<DebugSession>(breakpoints, requests, 0, 0x7F000001);
    session->getInterface().setDiscoveryPort(0);
    // Replaces the condition of an existing breakpoint; the id must be known, as the lookup is
    // dereferenced. The deep copy comes before the clears so that they release the copy's own key
    // and value and not those of the manager's entry.
    auto conditioned = [&](uint32_t id, const char* text) {
        Breakpoint edited = *breakpoints.findEntry(id);
        edited.deepCopy();
        edited.conditionVariable.clear();
        edited.conditionValue.clear(true);
        edited.conditionVariable = ScriptKey::makeString("x");
        edited.conditionValue = ScriptValue::makeString(text);
        edited.conditionComparator = BreakpointComparatorEqual;
        breakpoints.updateBreakpoint(edited);
    };
    breakpoints.addLineBreakpoint(dir / "a.lua", 0);
    const uint32_t kept = breakpoints.getEntries().back().id;
    conditioned(kept, "first");
    conditioned(kept, "second");
    breakpoints.addLineBreakpoint(dir / "a.lua", 1);
    const uint32_t deleted = breakpoints.getEntries().back().id;
    conditioned(deleted, "gone");
    breakpoints.removeBreakpoint(deleted);
    ScriptKey elements[2] = {ScriptKey::makeString("player"), ScriptKey::makeString("hp")};
    breakpoints.addDataBreakpoint(ScriptKey::makePath(elements, 2));
    const uint32_t data = breakpoints.getEntries().back().id;
    conditioned(data, "data");
    breakpoints.removeBreakpoint(data);
    // Three breakpoints were added and two removed, all before a game connected, so the link's
    // stored list must have followed each edit.
    EXPECT_EQ(session->getInterface().storedBreakpointCount(), 1u);

    debugpeer::DebugPeer game;
    ASSERT_TRUE(game.connect(session->getInterface().boundConnectionPort()));
    // The session does its link work inside update(), so every wait has to keep calling it or the
    // condition would never come true.
    auto pumpSession = [&] { session->update(); };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return game.isConnected() && session->getInterface().hasClientSocket(); },
                                       pumpSession));
    ASSERT_TRUE(game.sendGreeting(4));
    debugpeer::Packet packet;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return game.poll(packet); }, pumpSession));
    ASSERT_EQ(packet.messageType(), DebugMessageType::Hello);
    HelloMessage hello;
    ASSERT_TRUE(packet.read(hello));
    ASSERT_EQ(hello.breakpoints.size(), 1u);
    EXPECT_EQ(hello.breakpoints[0].id, kept);
    // The text of the second edit proves that the stored copy was replaced and not just kept from
    // the first.
    EXPECT_STREQ(hello.breakpoints[0].conditionValue.string, "second");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isConnected(); }, pumpSession));
    ASSERT_TRUE(breakpoints.isConnected());

    // The session goes first, connected: the manager and the registry are left without a link
    // and without a game, and using them sends nothing anywhere.
    session.reset();
    EXPECT_EQ(breakpoints.getInterface(), nullptr);
    EXPECT_EQ(requests.getInterface(), nullptr);
    EXPECT_FALSE(breakpoints.isConnected());
    breakpoints.addLineBreakpoint(dir / "a.lua", 5);
    breakpoints.removeAll();
    // Being paused is not enough to allow requests; without a link the registry still refuses.
    requests.setPaused(true);
    EXPECT_FALSE(requests.canRequest());

    // A later session's link keeps a breakpoint set before its game connects for the greeting.
    game.close();
    DebugSession next(breakpoints, requests, 0, 0x7F000001);
    next.getInterface().setDiscoveryPort(0);
    breakpoints.addLineBreakpoint(dir / "a.lua", 0);
    // removeAll emptied the manager earlier, so the one stored breakpoint is the one just added.
    EXPECT_EQ(next.getInterface().storedBreakpointCount(), 1u);
}

// Bytes are divided by 1024 and by the seconds, then shown with one decimal: 4096 / 1024 / 2.0 =
// 2.0. The largest count gives about 2796202.67, yet ".8" is expected: that matches a float
// result, whose steps at this size are 0.25, so it becomes 2796202.75 before rounding.
TEST(DebugSessionTransfer, RateText) {
    struct Case {
        uint32_t received, sent;
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {4096, 0, 2.0, "D: 2.0 KB/s, U: 0.0 KB/s"},  // two seconds without ticks (a modal dialog)
        {1024, 512, 1.0, "D: 1.0 KB/s, U: 0.5 KB/s"},
        {0xFFFFFFFFu, 0, 1.5, "D: 2796202.8 KB/s, U: 0.0 KB/s"},
        {0, 0, 1.001, "D: 0.0 KB/s, U: 0.0 KB/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebugSession::formatTransferRate(c.received, c.sent, c.seconds), c.expected) << c.received;
}

TEST(DebugSessionLink, HundredThousandMemoryEventsThroughTheLinkMakeOneRefresh) {
    // The game's memory stream over the real link: 100,000 allocations in ten messages, then one
    // more free; the grids refresh exactly once.
    BreakpointManager breakpoints;
    VariableRequestRegistry requests;
    DebugSession session(breakpoints, requests, 0, 0x7F000001);
    session.getInterface().setDiscoveryPort(0);
    RecordingViews views;
    session.setViews(&views);
    auto pumpSession = [&] { session.update(); };
    debugpeer::DebugPeer game;
    ASSERT_TRUE(game.connect(session.getInterface().boundConnectionPort()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return game.isConnected() && session.getInterface().hasClientSocket(); },
                                       pumpSession));
    ASSERT_TRUE(game.sendGreeting(4));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.isConnected(); }, pumpSession));

    MemoryTrackerStreamMessage names;
    MemoryRecord name;
    name.tag = MemoryRecord::Name;
    name.nameId = 1;
    name.name = "main.lua";
    names.records.push_back(name);
    // The name goes out ahead of the allocations because a record takes its text when the
    // allocation arrives.
    ASSERT_TRUE(game.send(DebugMessageType::MemoryTrackerStream, names));
    for (uint32_t batch = 0; batch < 10; ++batch) {
        MemoryTrackerStreamMessage stream;
        for (uint32_t i = 0; i < 10000; ++i) {
            MemoryRecord alloc;
            alloc.tag = MemoryRecord::Alloc;
            alloc.size = 16;
            // Addresses run on across batches in steps of 16, the block size, so batch 1 starts at
            // 0x100000 + 160000. A repeated address would add no record, and the wait for 100,000
            // records would time out.
            alloc.address = 0x100000 + uint64_t(batch * 10000 + i) * 16;
            alloc.fileNameId = 1;
            alloc.line = i;
            stream.records.push_back(alloc);
        }
        ASSERT_TRUE(game.send(DebugMessageType::MemoryTrackerStream, stream));
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.getAllocations().size() == 100000; }, pumpSession));
    // One more update delivers a refresh that the last batch may have requested too late for the
    // update that received it.
    session.update();
    EXPECT_EQ(views.memoryRefreshes, 1u);
    // Exactly zero also shows that the name record was not counted as an event.
    EXPECT_EQ(session.getMemoryEventCount(), 0u);
    EXPECT_EQ(*session.getAllocations().begin()->second.fileName, "main.lua");

    MemoryTrackerStreamMessage free;
    MemoryRecord release;
    release.tag = MemoryRecord::Free;
    release.address = 0x100000;
    free.records.push_back(release);
    ASSERT_TRUE(game.send(DebugMessageType::MemoryTrackerStream, free));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.getAllocations().size() == 99999; }, pumpSession));
    session.update();
    EXPECT_EQ(views.memoryRefreshes, 1u);
    // The free starts the next round at 1, far from the threshold, which is why the refresh count
    // above stays the same.
    EXPECT_EQ(session.getMemoryEventCount(), 1u);
}
