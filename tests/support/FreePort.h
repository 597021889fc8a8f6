#pragma once
// A loopback port nobody listens on now, for tests that make the program listen.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <random>

namespace TestSupport {

// A port free now for the socket type (SOCK_STREAM or SOCK_DGRAM). Taken below the system's range
// for automatic ports, so that another test binding port 0 cannot be handed it before we bind it.
inline uint16_t freePort(int type) {
    static std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const uint16_t port = uint16_t(20000 + random() % 10000);
        int fd = ::socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        if (free) return port;
    }
    return 0;
}

}  // namespace TestSupport
