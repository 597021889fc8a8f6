/*
 * Checks the life of one debugger connection: greeting, version choice, time limits, keep-alives,
 * detaching and listening again. Most tests connect a peer, act on the link or move the fake
 * clock, and pump until the other side shows the effect. The link serves one game at a time, so
 * tests that use several peers wait for the slot to be free before the next one. Where absence has
 * to be shown, a test either runs a fixed number of updates or sends a marker command and checks
 * that it comes first.
 */
#include <dirent.h>

#include <netdb.h>

#include <cstring>

#include <fstream>
#include <set>

#include "LinkFixture.h"

using debugpeer::DebugPeer;
using debugpeer::Packet;

// The greeting is 8 bytes, 4 of magic and 4 of version, and may arrive split anywhere.
TEST_F(LinkTest, GreetingInThreePiecesIsAccepted) {
    DebugPeer peer;
    ASSERT_TRUE(peer.connect(port));
    ASSERT_TRUE(pump([&] { return peer.isConnected() && link->hasClientSocket(); }));
    EXPECT_FALSE(link->hasDiscoveryServer()) << "no discovery while a client socket exists";
    uint8_t greeting[8];
    const uint32_t magic = TCPDebugUtil::protocolMagic, version = 4;
    std::memcpy(greeting, &magic, 4);
    std::memcpy(greeting + 4, &version, 4);
    // Bytes 0 to 2 end inside the magic and bytes 3 to 5 end inside the version, so neither cut
    // falls on a field border. Only 6 of 8 bytes have arrived after the loop, and the link must
    // keep waiting without dropping the client.
    for (auto [from, size] : {std::pair{0, 3}, std::pair{3, 3}}) {
        peer.sendRaw(greeting + from, size);
        for (int i = 0; i < 20; ++i) link->update();
        EXPECT_FALSE(link->isConnected());
    }
    peer.sendRaw(greeting + 6, 2);
    ASSERT_TRUE(pump([&] { return link->isConnected(); }));
    Packet hello;
    ASSERT_TRUE(next(peer, hello));
    HelloMessage h;
    ASSERT_TRUE(hello.read(h));
    EXPECT_EQ(hello.messageType(), DebugMessageType::Hello);
    EXPECT_TRUE(h.attachDebugger);
    EXPECT_TRUE(h.attachMemoryTracker);
    EXPECT_FALSE(h.serveFiles) << "a game nobody accepted gets no file serving";
    EXPECT_EQ(link->protocolVersion(), 4u);
}

TEST_F(LinkTest, PeerHostNameIsLookedUpOffTheUiThread) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    EXPECT_EQ(link->peerAddress(), NetUtil::loopbackAddress);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(NetUtil::loopbackAddress);
    char host[NI_MAXHOST];
    // Fallback for a machine where the loopback address has no name. NI_NAMEREQD makes getnameinfo
    // fail in that case, so host is used only when it holds a real name.
    std::string expected = "127.0.0.1";
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0, NI_NAMEREQD) == 0)
        expected = host;
    // The name may arrive some updates after the Hello, hence the pump instead of a single check.
    EXPECT_TRUE(pump([&] { return link->peerHostName() == expected; })) << link->peerHostName();
}

TEST_F(LinkTest, OnlyVersionsTwoAndFourAreSpoken) {
    struct Case {
        uint32_t magic, version;
        bool accepted;
    };
    // Every version from 0 to 6 is tried with the right magic, and only 2 and 4 pass. The last
    // case pairs a good version with a wrong magic, which shows the magic is checked too.
    const Case cases[] = {{TCPDebugUtil::protocolMagic, 2, true},  {TCPDebugUtil::protocolMagic, 4, true},
                          {TCPDebugUtil::protocolMagic, 0, false}, {TCPDebugUtil::protocolMagic, 1, false},
                          {TCPDebugUtil::protocolMagic, 3, false}, {TCPDebugUtil::protocolMagic, 5, false},
                          {TCPDebugUtil::protocolMagic, 6, false}, {0x12345678, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        DebugPeer peer;
        ASSERT_TRUE(peer.connect(port));
        ASSERT_TRUE(pump([&] { return peer.isConnected() && link->hasClientSocket(); }));
        peer.sendGreeting(c.version, c.magic);
        if (c.accepted) {
            Packet hello;
            ASSERT_TRUE(next(peer, hello));
            EXPECT_TRUE(link->isConnected());
            EXPECT_EQ(link->protocolVersion(), c.version);
            // All cases share one link, so an accepted game must be detached or the next peer
            // would wait in the backlog.
            link->detach();
            EXPECT_FALSE(link->hasClientSocket());
        } else {
            EXPECT_TRUE(closedByIde(peer));
            EXPECT_FALSE(link->isConnected());
        }
        EXPECT_TRUE(pump([&] { return !link->hasClientSocket() && link->hasDiscoveryServer(); })) << "listening again";
    }
}

TEST_F(LinkTest, ASilentClientIsDroppedAfterTheTimeLimit) {
    DebugPeer peer;
    ASSERT_TRUE(peer.connect(port));
    ASSERT_TRUE(pump([&] { return link->hasClientSocket(); }));
    // One millisecond short of the limit keeps the client. The later step of 2 puts the clock at
    // limit + 1, just past it.
    now += TCPDebugInterface::defaultGreetingTimeoutMs - 1;
    for (int i = 0; i < 10; ++i) link->update();
    EXPECT_TRUE(link->hasClientSocket()) << "still within the limit";
    now += 2;
    EXPECT_TRUE(closedByIde(peer));
    EXPECT_FALSE(link->hasClientSocket());
    EXPECT_TRUE(log.contains("sent no greeting"));
    DebugPeer next;
    EXPECT_TRUE(connect(next)) << "the link listens again";
}

TEST_F(LinkTest, ASecondGameWaitsWhileOneIsConnected) {
    DebugPeer first, second;
    ASSERT_TRUE(connect(first));
    ASSERT_TRUE(second.connect(port));
    ASSERT_TRUE(second.sendGreeting(4));  // held by the system until the link takes it
    Packet p;
    // 200 rounds with 500 microseconds of sleep give the link at least 100 ms to answer the second
    // game by mistake.
    for (int i = 0; i < 200; ++i) {
        link->update();
        EXPECT_FALSE(second.poll(p));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_FALSE(second.closedByIde()) << "the newcomer waits in the backlog, it is not dropped";
    EXPECT_TRUE(link->isConnected());
    // A command still reaching the first game shows that its connection survived the newcomer.
    link->continueExecution();
    ASSERT_TRUE(next(first, p));
    EXPECT_EQ(p.messageType(), DebugMessageType::Continue) << "the first game is unaffected";
}

// The clock stands still here, so no keep-alive is sent: only the end of the receive side (or
// the greeting's time limit) can free the slot for the game that waits.
TEST_F(LinkTest, AWaitingGameIsServedAsSoonAsTheSlotIsFree) {
    struct Case {
        const char* name;
        bool greets;
        std::function<void(DebugPeer&)> leave;
    };
    const Case cases[] = {
        {"orderly close", true, [](DebugPeer& p) { p.close(); }},
        {"reset", true, [](DebugPeer& p) { p.reset(); }},
        {"half close", true, [](DebugPeer& p) { p.shutdownSending(); }},
        {"silent client", false, [this](DebugPeer&) { now += TCPDebugInterface::defaultGreetingTimeoutMs + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugPeer first, second;
        if (c.greets) {
            ASSERT_TRUE(connect(first));
            // Sent just before leaving, so the test can tell whether the link delivers what was
            // received before the connection ended.
            first.send(DebugMessageType::Resumed, EmptyMessage{});
        } else {
            ASSERT_TRUE(first.connect(port));
            ASSERT_TRUE(pump([&] { return link->hasClientSocket(); }));
        }
        // The listener is shared by all cases. Without clearing it, a "resumed" from an earlier
        // case would satisfy the check below.
        listener.calls.clear();
        ASSERT_TRUE(second.connect(port));
        ASSERT_TRUE(second.sendGreeting(4));
        for (int i = 0; i < 20; ++i) link->update();
        c.leave(first);
        Packet p;
        ASSERT_TRUE(pump([&] { return second.poll(p); })) << "the waiting game gets its Hello";
        EXPECT_EQ(p.messageType(), DebugMessageType::Hello);
        EXPECT_TRUE(link->isConnected());
        if (c.greets) {
            EXPECT_TRUE(listener.saw("resumed")) << "what the first game sent last is still dispatched";
        }
        // Frees the slot for the next case, which starts by connecting its own first game.
        second.close();
        ASSERT_TRUE(pump([&] { return !link->hasClientSocket(); }));
    }
    EXPECT_FALSE(log.contains("refused"));
}

TEST_F(LinkTest, NetworkThreadsAreNamed) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    const auto* thread = link->serviceThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->receiveThread().name, "LuaDebuggerNetworkRecv");
    EXPECT_EQ(thread->sendThread().name, "LuaDebuggerNetworkSend");
    std::set<std::string> systemNames;
    // Linux lists each thread of the process as a directory here, and comm holds its name as the
    // kernel knows it.
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name)) systemNames.insert(name);
        }
        closedir(dir);
    }
    EXPECT_TRUE(systemNames.count(Thread::systemName("LuaDebuggerNetworkRecv")));
    EXPECT_TRUE(systemNames.count(Thread::systemName("LuaDebuggerNetworkSend")));
    // Linux keeps at most 15 characters of a thread name, and the first 15 of both names are
    // "LuaDebuggerNetw". Plain cutting would make them equal, so systemName has to shorten them in
    // a way that keeps them apart.
    EXPECT_NE(Thread::systemName("LuaDebuggerNetworkRecv"), Thread::systemName("LuaDebuggerNetworkSend"));
}

TEST_F(LinkTest, KeepAliveEveryTwoSeconds) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    now += TCPDebugInterface::keepAliveIntervalMs;  // not yet: more than 2000 ms must pass
    for (int i = 0; i < 50; ++i) link->update();
    link->breakAll();  // a marker that arrives after anything the updates sent
    Packet p;
    ASSERT_TRUE(next(peer, p));
    EXPECT_EQ(p.messageType(), DebugMessageType::BreakAll);
    EXPECT_EQ(peer.keepAlivesSeen(), 0u);
    for (uint32_t expected = 1; expected <= 3; ++expected) {
        // The clock stands exactly one interval after the last keep-alive, so this 1 ms makes the
        // next one due and update sends it. Adding a full interval afterwards stops at the border
        // again, so the updates inside next send no extra one. The count therefore rises by
        // exactly one per round: 1, 2, 3.
        now += 1;
        link->update();
        now += TCPDebugInterface::keepAliveIntervalMs;
        link->breakAll();
        ASSERT_TRUE(next(peer, p));
        EXPECT_EQ(peer.keepAlivesSeen(), expected);
    }
}

TEST_F(LinkTest, CommandsWithoutAGameAreDropped) {
    // These calls come before any game has connected and must neither fail nor be kept for later.
    link->continueExecution();
    ScriptKey nil;
    link->requestLocals(0, nil);
    link->detach();
    EXPECT_FALSE(link->isConnected());
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    link->stepOver();
    Packet p;
    // The first packet after the Hello must be StepOver. A Continue here would mean the earlier
    // command had been queued.
    ASSERT_TRUE(next(peer, p));
    EXPECT_EQ(p.messageType(), DebugMessageType::StepOver) << "nothing queued from before the game came";
}

TEST_F(LinkTest, AGameThatStopsReadingNeverHangsDetach) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    peer.setReading(false);
    const std::string name(60000, 'n');
    // 600 names of 60000 bytes are about 36 MB, so data is still unsent when detach is called.
    for (int i = 0; i < 600; ++i) link->requestDocumentText(name);  // far more than the socket buffers hold
    link->detach();                                                 // returns after the bounded drain
    EXPECT_FALSE(link->hasClientSocket());
    DebugPeer next;
    EXPECT_TRUE(connect(next)) << "and the link listens again";
    next.setReading(false);
    for (int i = 0; i < 600; ++i) link->requestDocumentText(name);
    // Destroying the link with a stuck game must finish as well. TearDown resets the pointer
    // again, which does nothing on an empty unique_ptr.
    link.reset();  // so does shutting down
}

TEST_F(LinkTest, AGameThatStopsReadingIsGivenUpWhenTheQueueStaysFull) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    peer.setReading(false);
    const std::string name(60000, 'n');
    // Some packets leave the queue for the socket buffers while the loop runs. The 200 extra ones
    // make up for those, so the limit is still passed.
    for (size_t i = 0; i < TCPDebugUtil::NetworkServiceThread::maxQueuedPackets + 200; ++i)
        link->requestDocumentText(name);  // over the limit the connection is given up at once
    EXPECT_TRUE(log.contains("the debugger connection is given up (its send queue is full)"));
    ASSERT_TRUE(pump([&] { return !link->hasClientSocket(); }));
    DebugPeer next;
    EXPECT_TRUE(connect(next));
}

TEST_F(LinkTest, APortInUseShowsAsAFailedListen) {
    TCPDebugInterface second(port, NetUtil::loopbackAddress);  // the first link holds the port
    second.setDiscoveryPort(freeUdpPort());
    second.update();
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(log.contains("cannot be used"));
    // A failed listen is not an error the caller has to handle: later updates may still be called
    // and the state stays the same.
    second.update();  // stays off without touching anything
    EXPECT_FALSE(second.isListening());
}

TEST_F(LinkTest, ListenOnPortDetachesAndMoves) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    // Port 0 asks the system for a new port, so the number has to be read back afterwards.
    link->listenOnPort(0);
    EXPECT_FALSE(link->hasClientSocket());
    Packet p;
    // The old game is told about the detach before its connection ends, although the link has
    // already let go of the socket.
    ASSERT_TRUE(next(peer, p));
    EXPECT_EQ(p.messageType(), DebugMessageType::Detach);
    const uint16_t moved = link->boundConnectionPort();
    ASSERT_NE(moved, 0);
    ASSERT_NE(moved, port);
    // The fixture's connect uses this field, so it has to follow the link to its new port.
    port = moved;
    DebugPeer again;
    EXPECT_TRUE(connect(again));
}
