// The stand-in game's TCP channel against a raw program end that sends what no program should.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"
#include "app/dravik/debugger/protocol/TCPDebugUtil.h"
#include "gamestub/GameLink.h"

namespace {

// Reads until the game closes its end (or 5 s pass) and returns the log texts it sent.
std::vector<std::string> logErrorsUntilClosed(int socket) {
    timeval limit{5, 0};
    // The limit applies to each recv: after 5 s of silence it returns -1, which ends the loop just
    // as the 0 of a closed connection does.
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Everything is collected before parsing, because TCP may split a packet over several reads or
    // join several in one.
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    ssize_t got;
    while ((got = ::recv(socket, buffer, sizeof buffer, 0)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::vector<std::string> texts;
    size_t at = 0;
    // Never wraps below zero, because at only advances by a length already checked against the
    // bytes left.
    while (bytes.size() - at >= TCPDebugUtil::headerBytes) {
        // The length word is little-endian: bytes 5, 1, 0, 0 give 5 + 256 = 261.
        const uint32_t length = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                                uint32_t(bytes[at + 3]) << 24;
        // The length counts its own header, so a smaller value cannot be a packet, and a length of
        // 0 would keep the loop on the same spot for ever. A packet cut off at the end is dropped.
        if (length < TCPDebugUtil::headerBytes || bytes.size() - at < length) break;
        BitStream packet(bytes.data() + at, length, false);
        uint32_t skip = 0;
        uint8_t type = 0;
        packet.readUInt32(skip);
        packet.readUInt8(type);
        LogTextMessage message;
        if (type == uint8_t(DebugMessageType::LogError) && message.read(packet, WireContext{nullptr, 4}))
            texts.push_back(message.text);
        at += length;
    }
    return texts;
}

}  // namespace

TEST(TcpGameChannel, APacketWithAnImpossibleLengthIsLoggedBeforeTheLinkCloses) {
    // Two lengths too short for a length word plus a type byte, and one just above the largest
    // allowed.
    for (uint32_t length : {0u, 4u, TCPDebugUtil::maxPacketBytes + 1}) {
        SCOPED_TRACE(length);
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        // The port stays 0, so the kernel picks a free one; getsockname below reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        socklen_t size = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);

        std::string error;
        // Connecting before accept works on one thread, because the kernel completes the
        // connection from the listen queue.
        auto channel = TcpGameChannel::connect({"127.0.0.1", ntohs(address.sin_port)}, 4, 2000, error);
        ASSERT_NE(channel, nullptr) << error;
        int program = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(program, 0);
        uint8_t greeting[8];
        // The greeting has to be taken off here, or logErrorsUntilClosed would read its first
        // bytes as a packet length.
        ASSERT_EQ(::recv(program, greeting, 8, MSG_WAITALL), 8);

        // A length word the protocol cannot have, a type byte and a little more.
        const uint8_t bad[] = {uint8_t(length),
                               uint8_t(length >> 8),
                               uint8_t(length >> 16),
                               uint8_t(length >> 24),
                               uint8_t(DebugMessageType::Continue),
                               0,
                               0,
                               0};
        ASSERT_EQ(::send(program, bad, sizeof bad, MSG_NOSIGNAL), ssize_t(sizeof bad));
        // Capturing covers only the receive, so the text checked below comes from the refusal
        // alone.
        testing::internal::CaptureStderr();
        EXPECT_EQ(channel->receive(5000), nullptr);
        const std::string stderrText = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(channel->isOpen());

        // The same words must reach both stderr and the program, for example "impossible length 4;
        // disconnecting".
        const std::string expected = "impossible length " + std::to_string(length) + "; disconnecting";
        EXPECT_NE(stderrText.find(expected), std::string::npos) << stderrText;
        // The channel object is still alive here, so the read ends promptly only if receive itself
        // closed the socket.
        const std::vector<std::string> logs = logErrorsUntilClosed(program);
        ASSERT_EQ(logs.size(), 1u) << "the program is told before the link goes";
        EXPECT_NE(logs[0].find(expected), std::string::npos) << logs[0];
        ::close(program);
        ::close(listener);
    }
}
