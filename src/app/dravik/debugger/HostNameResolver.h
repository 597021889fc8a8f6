#pragma once
// Reverse lookups of peer addresses on a worker thread, so that a slow name server never holds
// up the UI thread. One request at a time; a newer request replaces an unanswered one.

#include <cstdint>
#include <string>

#include "base/CriticalSection.h"
#include "base/Thread.h"
#include "base/WaitObject.h"

class HostNameResolver {
public:
    static constexpr size_t maxNameLength = 254;

    HostNameResolver() = default;
    ~HostNameResolver();
    HostNameResolver(const HostNameResolver&) = delete;
    HostNameResolver& operator=(const HostNameResolver&) = delete;

    // Asks for the name of a host-order IPv4 address; ticket identifies the answer.
    void request(uint32_t address, uint32_t ticket);
    // The name for ticket once found; false while pending or when the address has no name.
    bool take(uint32_t ticket, std::string& name);

private:
    static void entry(void* self, std::atomic<uint8_t>* stop);
    void run(std::atomic<uint8_t>* stop);

    Thread thread_;
    WaitObject wake_;
    CriticalSection lock_;
    bool pending_ = false;
    uint32_t address_ = 0;
    uint32_t ticket_ = 0;
    bool answered_ = false;
    uint32_t answerTicket_ = 0;
    std::string answer_;
};
