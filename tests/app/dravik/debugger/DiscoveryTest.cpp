/*
 * Checks how the link meets games over UDP and hands over to the debugger connection. A request
 * datagram reaches the listener, whose decision leads to a reply at the sender's port or to
 * silence; an accepted game then connects and gets the chosen flags in its Hello. The discovery
 * server is absent while a game is connected, so tests wait for it before they send. Two tests
 * call update() again from inside a listener call, and the last one drives the retry timing
 * through the fixture's clock.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "LinkFixture.h"

using debugpeer::DebugPeer;
using debugpeer::DiscoveryClient;
using debugpeer::Packet;

TEST_F(LinkTest, AcceptedRequestIsAnsweredToTheSendersPort) {
    ASSERT_TRUE(pump([&] { return link->hasDiscoveryServer(); }));
    DiscoveryClient game;
    // With two different ports, a reply that reaches this client shows that it went to the port
    // the request came from.
    ASSERT_NE(game.localPort(), discoveryPort);
    game.sendRequest(discoveryPort, 4);
    std::string reply;
    ASSERT_TRUE(pump([&] { return game.poll(reply); }));
    EXPECT_EQ(reply, "LULZ");
    EXPECT_TRUE(listener.saw("request 127.0.0.1 iOS Device"));
    EXPECT_TRUE(log.contains("OHAI 127.0.0.1 4"));

    // The game that connects from there gets the flags chosen then.
    DebugPeer peer;
    HelloMessage hello;
    ASSERT_TRUE(connect(peer, &hello));
    EXPECT_TRUE(hello.attachDebugger);
    EXPECT_FALSE(hello.attachMemoryTracker);
    EXPECT_TRUE(hello.serveFiles);
}

TEST_F(LinkTest, PlatformIndexPastTheTableShowsAsUnknown) {
    ASSERT_TRUE(pump([&] { return link->hasDiscoveryServer(); }));
    DiscoveryClient game;
    game.sendRequest(discoveryPort, 200);
    ASSERT_TRUE(pump([&] { return !listener.calls.empty(); }));
    EXPECT_EQ(listener.lastRequestPlatform, 200u);
    EXPECT_EQ(listener.calls[0], "request 127.0.0.1 Unknown machine");
    // Index 7 still has a name while 8 falls back, as 200 does above; the listener is nonetheless
    // given the raw 200.
    EXPECT_STREQ(PlatformNames::get(8), "Unknown machine");
    EXPECT_STREQ(PlatformNames::get(7), "Sony PlayStation 5");
}

TEST_F(LinkTest, RefusedRequestGetsNoReplyAndGoodbyeIsPassedOn) {
    ASSERT_TRUE(pump([&] { return link->hasDiscoveryServer(); }));
    listener.acceptRequests = false;
    DiscoveryClient game;
    game.sendRequest(discoveryPort, 1);
    ASSERT_TRUE(pump([&] { return !listener.calls.empty(); }));
    game.sendGoodbye(discoveryPort);
    ASSERT_TRUE(pump([&] { return listener.saw("withdrawn 127.0.0.1"); }));
    // The goodbye was sent after the request and has been handled, so an answer to the request
    // would have been sent by now.
    std::string reply;
    EXPECT_FALSE(game.poll(reply));
}

TEST_F(LinkTest, OtherDatagramsAreIgnored) {
    ASSERT_TRUE(pump([&] { return link->hasDiscoveryServer(); }));
    DiscoveryClient game;
    // The length is given by hand: four letters and two control bytes make 6, without the
    // literal's closing null.
    game.sendRaw(discoveryPort, "OHAI\1\2", 6);
    game.sendRaw(discoveryPort, "KTHXBAI!", 8);
    const std::string twenty(20, 'x');
    game.sendRaw(discoveryPort, twenty.data(), twenty.size());
    game.sendRaw(discoveryPort, "LULZ", 4);
    ASSERT_TRUE(pump([&] { return log.contains("UDP recv failed"); }));
    // One log line does not show that all four datagrams were read, so further updates give the
    // rest their turn before silence is checked.
    for (int i = 0; i < 20; ++i) link->update();
    EXPECT_TRUE(listener.calls.empty());
    std::string reply;
    EXPECT_FALSE(game.poll(reply));
}

TEST_F(LinkTest, NoDiscoveryWhileAGameIsConnected) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    EXPECT_FALSE(link->hasDiscoveryServer());
    DiscoveryClient game;
    game.sendRequest(discoveryPort, 1);
    for (int i = 0; i < 50; ++i) link->update();
    EXPECT_TRUE(listener.calls.empty());
    link->detach();
    ASSERT_TRUE(pump([&] { return link->hasDiscoveryServer(); }));
}

TEST_F(LinkTest, ANestedUpdateDuringARequestDialogIsSafe) {
    // The dialog's own event loop keeps pumping the link; meanwhile a game connects, which
    // removes the discovery server whose poll is still running further up the stack.
    ASSERT_TRUE(pump([&] { return link->hasDiscoveryServer(); }));
    DebugPeer peer;
    // Runs inside the link's own update(), which is waiting for the listener to return, so the
    // updates made here are nested.
    listener.onRequestHook = [&] {
        ASSERT_TRUE(peer.connect(port));
        bool greeted = false;
        for (int i = 0; i < 4000 && !link->isConnected(); ++i) {
            link->update();
            // The greeting goes out once, and only after the link has taken the socket. The loop
            // is bounded by 4000 turns of 0.5 ms, about two seconds.
            if (link->hasClientSocket() && !greeted) {
                peer.sendGreeting(4);
                greeted = true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_FALSE(link->hasDiscoveryServer());
    };
    DiscoveryClient game;
    game.sendRequest(discoveryPort, 1);
    ASSERT_TRUE(pump([&] { return !listener.calls.empty(); }));
    EXPECT_TRUE(link->isConnected());
}

TEST_F(LinkTest, ANestedUpdateOrDetachDuringAListenerCallIsSafe) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    listener.onPausedHook = [&] {
        // Nested updates dispatch the messages behind this one, once the receive thread has them
        // (a loaded machine may deliver them a little later).
        for (int i = 0; i < 2000 && !listener.saw("resumed"); ++i) {
            link->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        link->detach();  // and ends the connection under the caller
        for (int i = 0; i < 5; ++i) link->update();
    };
    PausedMessage paused;
    paused.file = "a.lua";
    peer.send(DebugMessageType::Paused, paused);
    peer.sendEmpty(DebugMessageType::Resumed);
    // Stands behind Resumed. If a nested update dispatches this one too, the hook enters itself;
    // its loop is then skipped because "resumed" has been seen, and detach() is called twice.
    peer.send(DebugMessageType::Paused, paused);
    ASSERT_TRUE(pump([&] { return listener.saw("resumed"); }));
    EXPECT_FALSE(link->hasClientSocket());
    ASSERT_TRUE(pump([&] { return link->hasDiscoveryServer(); }));
    DebugPeer again;
    EXPECT_TRUE(connect(again));
}

TEST(LinkAdmission, RemoteGamesNeedAnAcceptedRequest) {
    const uint32_t remote = 0xC0A80105;  // 192.168.1.5
    EXPECT_TRUE(TCPDebugInterface::admits(NetUtil::loopbackAddress, 0));
    // A second loopback address, so the one in NetUtil is not the only one let in without a
    // request.
    EXPECT_TRUE(TCPDebugInterface::admits(0x7F000002, 0));
    EXPECT_FALSE(TCPDebugInterface::admits(remote, 0));
    EXPECT_FALSE(TCPDebugInterface::admits(remote, 0xC0A80106));
    EXPECT_TRUE(TCPDebugInterface::admits(remote, remote));
    EXPECT_FALSE(TCPDebugInterface::admits(0, 0)) << "no request accepted is no match";
}

TEST_F(LinkTest, ABusyDiscoveryPortIsLoggedOnceAndRetried) {
    // Something else holds the port.
    int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(NetUtil::loopbackAddress);
    a.sin_port = htons(discoveryPort);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    auto failures = [&] {
        std::lock_guard<std::mutex> g(log.lock);
        return std::count_if(log.lines.begin(), log.lines.end(),
                             [](const std::string& l) { return l.find("UDP listen failed") != std::string::npos; });
    };
    for (int i = 0; i < 300; ++i) {
        // The 300 ticks advance only the test's clock, by 3000 ms, and must still leave a single
        // failure line in the log.
        now += 10;  // three seconds of 10 ms ticks
        link->update();
    }
    EXPECT_EQ(failures(), 1);
    EXPECT_FALSE(link->hasDiscoveryServer());
    ::close(holder);
    // Adding a full retry interval makes the next attempt due, whenever in the loop above the last
    // one was made.
    now += TCPDebugInterface::discoveryRetryMs;
    link->update();
    EXPECT_TRUE(link->hasDiscoveryServer()) << "taken once the port is free";
}
