/*
 * Feeds the link both broken and well-formed packets and checks what reaches the listener. Broken
 * ones are built byte by byte with frame and must end the connection without a listener call,
 * after which the link listens again. Well-formed ones go through the peer's typed send, and the
 * recorded calls are compared in order. One further test drops the game without a detach and looks
 * for discovery to answer again.
 */
#include <csignal>

#include "LinkFixture.h"

using debugpeer::DebugPeer;
using debugpeer::Packet;

namespace {
// Builds a packet as a 4-byte length, lowest byte first, then the type byte and the payload. The
// length counts the whole packet including itself, so an empty payload gives 5 and 4 payload bytes
// give 9. It is passed in, not computed, so that a case can lie about it.
std::vector<uint8_t> frame(uint32_t length, uint8_t type, std::vector<uint8_t> payload = {}) {
    payload.insert(payload.begin(),
                   {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24), type});
    return payload;
}
}  // namespace

TEST_F(LinkTest, MalformedPacketsEndTheConnectionQuietly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Lengths 0 and 3 are below the 5-byte minimum. The packet past the limit sends only its first
    // 5 bytes, so it must be refused on the length alone, without waiting for the rest. The last
    // three have a correct packet length but a false count inside: FullData and Callstack end
    // right after a count of 0xFFFFFFFF, and FileOpen announces a 65535-byte name followed by one
    // byte.
    const std::vector<Case> cases = {
        {"length 0", frame(0, 0)},
        {"length 3", frame(3, 0)},
        {"unknown type", frame(5, 45)},
        {"type past the table", frame(5, 200)},
        {"type the game never sends", frame(5, uint8_t(DebugMessageType::Continue))},
        {"length past the limit", frame(TCPDebugUtil::maxPacketBytes + 1, 7)},
        {"FullData claiming 0xFFFFFFFF pairs", frame(13, 7, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"Callstack claiming 0xFFFFFFFF frames", frame(9, 5, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"FileOpen with a name longer than the packet", frame(16, 11, {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 'a'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugPeer peer;
        ASSERT_TRUE(connect(peer));
        peer.sendRaw(c.bytes);
        EXPECT_TRUE(closedByIde(peer));
        // The next case needs the slot free and the link listening, and the peer may see the close
        // earlier than that.
        ASSERT_TRUE(pump([&] { return !link->hasClientSocket() && link->hasDiscoveryServer(); }));
        EXPECT_FALSE(link->isConnected());
    }
    // Checked once after all cases, since connecting and greeting alone record no call.
    EXPECT_TRUE(listener.calls.empty()) << "nothing of a lying packet reached the session";
    DebugPeer after;
    EXPECT_TRUE(connect(after));
}

TEST_F(LinkTest, KillingTheGameReturnsTheLinkToListeningAndDiscovery) {
    {
        DebugPeer peer;
        ASSERT_TRUE(connect(peer));
    }  // closed like a killed process
    // The receive side ends at once; the send side notices at the next keep-alive.
    ASSERT_TRUE(pump([&] {
        // Runs after every update, so each following update finds a keep-alive due.
        now += TCPDebugInterface::keepAliveIntervalMs + 1;
        return !link->hasClientSocket();
    }));
    // The name belongs to the lost connection and must not linger once the game is gone.
    EXPECT_EQ(link->peerHostName(), "");
    debugpeer::DiscoveryClient game;
    game.sendRequest(discoveryPort, 1);
    std::string reply;
    ASSERT_TRUE(pump([&] { return game.poll(reply); }));
    EXPECT_EQ(reply, "LULZ");
}

TEST_F(LinkTest, GameMessagesReachTheListener) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    peer.send(DebugMessageType::TargetPlatform, TargetPlatformMessage{5});
    PausedMessage paused;
    paused.file = "$profile$a.lua";
    paused.line = 7;
    paused.elapsedMs = 2.5;
    paused.flag = 1;
    peer.send(DebugMessageType::Paused, paused);
    CallstackMessage stack;
    stack.frames = {{0, "$profile$a.lua", 7, "f"}};
    // The listener still gets "$profile$a.lua" as the game sent it, even with a root set, as the
    // expected paused line shows.
    link->setProfileRoot("/home/dev/Game/");
    peer.send(DebugMessageType::Callstack, stack);
    // An empty callstack is a valid message and must replace the earlier one: the listener ends
    // with 0 frames although the first message carried 1.
    peer.send(DebugMessageType::Callstack, CallstackMessage{});
    MemoryTrackerStreamMessage memory;
    MemoryRecord alloc;
    alloc.tag = MemoryRecord::Alloc;
    alloc.size = 32;
    alloc.address = 4096;
    alloc.line = 3;
    MemoryRecord freed;
    freed.tag = MemoryRecord::Free;
    freed.address = 4096;
    MemoryRecord refresh;
    refresh.tag = MemoryRecord::Refresh;
    // One message carries three records, and the listener gets one call for each, in this order.
    memory.records = {alloc, freed, refresh};
    peer.send(DebugMessageType::MemoryTrackerStream, memory);
    FullDataMessage full;
    full.requestId = 12;
    // The first pair keeps its default key and value, so the message also covers a pair that was
    // never filled in.
    full.pairs.resize(2);
    full.pairs[1].key = ScriptKey::makeString("k");
    full.pairs[1].value = ScriptValue::makeString("v");
    peer.send(DebugMessageType::FullData, full);
    LocalsMessage localsUpdate;
    localsUpdate.word = 3;
    peer.send(DebugMessageType::LocalsUpdate, localsUpdate);
    peer.send(DebugMessageType::BreakpointMoved, BreakpointMovedMessage{4, 11});
    peer.send(DebugMessageType::DocumentText, DocumentTextMessage{"DPU:x", "text"});
    ScriptListMessage scripts;
    scripts.scripts = {{"a.lua", 77}};
    peer.send(DebugMessageType::ScriptList, scripts);
    // Goes to the log sink instead of the listener, which is why the expected list has no entry
    // for it. The keep-alive below leaves no entry either.
    peer.send(DebugMessageType::LogWarning, LogTextMessage{"careful\n"});
    peer.sendEmpty(DebugMessageType::KeepAlive);
    // Sent last as a marker: packets are handled in order, so once "resumed" is seen everything
    // before it has been dispatched.
    peer.sendEmpty(DebugMessageType::Resumed);
    ASSERT_TRUE(pump([&] { return listener.saw("resumed"); }));
    const std::vector<std::string> expected = {"platform 5",
                                               "paused $profile$a.lua:7 flag 1",
                                               "callstack 1",
                                               "callstack 0",
                                               "alloc 32 4096 3",
                                               "free 4096 0 0",
                                               "refresh",
                                               "fulldata 12 2",
                                               "localsupdate 3",
                                               "moved 4 11",
                                               "document DPU:x=text",
                                               "scripts 1",
                                               "resumed"};
    // Comparing the whole list also catches calls that are missing, repeated or out of order.
    EXPECT_EQ(listener.calls, expected);
    EXPECT_EQ(link->platform(), 5u);
    EXPECT_EQ(listener.lastElapsed, 2.5);
    EXPECT_EQ(listener.lastError, "(null)") << "an empty error passes null";
    EXPECT_EQ(listener.frames.size(), 0u);
    EXPECT_EQ(listener.scripts.size(), 1u);
    EXPECT_TRUE(gameLog.contains("careful\n"));
}

TEST_F(LinkTest, VersionTwoPausedCarriesNoElapsedTime) {
    DebugPeer peer;
    // Greeting with 2 makes both sides use the older packet layout for the rest of the connection.
    ASSERT_TRUE(connect(peer, nullptr, 2));
    PausedMessage paused;
    paused.file = "a.lua";
    paused.error = "boom";
    peer.send(DebugMessageType::Paused, paused);
    ASSERT_TRUE(pump([&] { return !listener.calls.empty(); }));
    // The listener gets -1 when the message holds no time, so a missing value can be told from a
    // real 0.
    EXPECT_EQ(listener.lastElapsed, -1.0);
    // The error text still arrives whole, so leaving out the time does not shift the fields around
    // it.
    EXPECT_EQ(listener.lastError, "boom");
}
