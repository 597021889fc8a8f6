/*
 * Runs a debug link and its fake game together on the test's own thread. SetUp builds the link on
 * a port the system picks, then gives it a discovery port, clock, listener and log sink before a
 * test touches it. Tests act through a DebugPeer and call pump, which alternates link updates with
 * a condition, so connect, next and closedByIde are all pump with a different condition. TearDown
 * destroys the link while the sinks it was given still exist.
 */
#pragma once
// A real TCPDebugInterface on 127.0.0.1 with ports chosen free at run time, a recording
// listener, a fake millisecond clock, and the debugpeer library as the game.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dravik/debugger/TCPDebugInterface.h"
#include "debugpeer/DebugPeer.h"
#include "support/RecordingListener.h"

// Collects what reaches a log sink.
struct CollectingSink : ILogSink {
    // Guards lines, so a sink can be written from one thread while the test reads it from another.
    std::mutex lock;
    std::vector<std::string> lines;
    void write(const char* text, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        lines.emplace_back(text, length);
    }
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> g(lock);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string text() {
        std::lock_guard<std::mutex> g(lock);
        std::string all;
        for (const auto& l : lines) all += l;
        return all;
    }
};

// Binding to port 0 lets the system choose, and getsockname reads the choice back. The socket is
// closed before returning, so the number is free but not reserved.
inline uint16_t freeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(NetUtil::loopbackAddress);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogSinkList::instance().add(&log);
        link = std::make_unique<TCPDebugInterface>(0, NetUtil::loopbackAddress);
        port = link->boundConnectionPort();
        ASSERT_NE(port, 0);
        discoveryPort = freeUdpPort();
        link->setDiscoveryPort(discoveryPort);
        // The link reads the fixture's now, so time passes only when a test adds to it.
        link->setClock([this] { return now; });
        link->setListener(&listener);
        link->setLogSink(&gameLog);
    }
    void TearDown() override {
        link.reset();
        LogSinkList::instance().remove(&log);
    }

    // Pumps the link until done() or about 10 s of polling.
    bool pump(const std::function<bool()>& done, int rounds = 10000) {
        for (int i = 0; i < rounds; ++i) {
            link->update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    // Connects and greets; returns the Hello.
    bool connect(debugpeer::DebugPeer& peer, HelloMessage* hello = nullptr, uint32_t version = 4) {
        if (!peer.connect(port)) return false;
        // Both ends must see the connection before the greeting goes out.
        if (!pump([&] { return peer.isConnected() && link->hasClientSocket(); })) return false;
        peer.sendGreeting(version);
        debugpeer::Packet packet;
        if (!pump([&] { return peer.poll(packet); })) return false;
        if (packet.messageType() != DebugMessageType::Hello) return false;
        if (hello && !packet.read(*hello)) return false;
        return link->isConnected();
    }

    // Next packet from the IDE, pumping meanwhile.
    bool next(debugpeer::DebugPeer& peer, debugpeer::Packet& packet) {
        return pump([&] { return peer.poll(packet); });
    }

    bool closedByIde(debugpeer::DebugPeer& peer) {
        debugpeer::Packet ignored;
        return pump([&] {
            // Packets still arriving ahead of the close are read and thrown away.
            peer.poll(ignored);
            return peer.closedByIde();
        });
    }

    CollectingSink log;
    CollectingSink gameLog;
    RecordingListener listener;
    std::unique_ptr<TCPDebugInterface> link;
    uint16_t port = 0;
    uint16_t discoveryPort = 0;
    uint64_t now = 1000000;
};
