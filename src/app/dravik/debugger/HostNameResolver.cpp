/*
 * Looks up host names on a thread of its own, so the caller does not wait for the network. request
 * leaves one address in a slot and wakes the thread, run resolves it, and take collects the answer
 * by ticket. There is one slot each way: a newer request replaces one not yet picked up.
 */
#include "app/dravik/debugger/HostNameResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

HostNameResolver::~HostNameResolver() {
    if (!thread_.isRunning()) return;
    // Set before the signal, so the woken loop finds it; join then waits out a lookup in progress.
    thread_.stopFlag.store(1);
    wake_.signal();
    thread_.join();
}

void HostNameResolver::request(uint32_t address, uint32_t ticket) {
    {
        std::lock_guard<CriticalSection> guard(lock_);
        pending_ = true;
        address_ = address;
        ticket_ = ticket;
    }
    if (!thread_.isRunning())
        thread_.start(&HostNameResolver::entry, this, "LuaDebuggerResolver", Thread::priorityUnchanged, 0);
    wake_.signal();
}

bool HostNameResolver::take(uint32_t ticket, std::string& name) {
    std::lock_guard<CriticalSection> guard(lock_);
    if (!answered_ || answerTicket_ != ticket) return false;
    answered_ = false;
    name = answer_;
    return true;
}

void HostNameResolver::entry(void* self, std::atomic<uint8_t>* stop) {
    static_cast<HostNameResolver*>(self)->run(stop);
}

void HostNameResolver::run(std::atomic<uint8_t>* stop) {
    while (!stop->load()) {
        wake_.wait();
        uint32_t address = 0, ticket = 0;
        {
            std::lock_guard<CriticalSection> guard(lock_);
            // A wake-up without a request, as at shutdown, goes back to the stop test.
            if (!pending_) continue;
            pending_ = false;
            address = address_;
            ticket = ticket_;
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        char host[NI_MAXHOST];
        if (::getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
            continue;  // the dotted form stays
        std::string name = host;
        if (name.size() > maxNameLength) name.resize(maxNameLength);
        std::lock_guard<CriticalSection> guard(lock_);
        answered_ = true;
        answerTicket_ = ticket;
        answer_ = name;
    }
}
