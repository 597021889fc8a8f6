#pragma once
// One running instance per user and program version, and the channel through which a second
// start hands its argument to the running one. Stands in for a named mutex and a registered
// window message: a lock file held with flock and a Unix-domain socket, both in a folder only
// the user can enter; the running instance answers only after it has handled the message.

#include <string>

namespace SingleInstance {

// The user's private runtime folder for the lock and the socket: $XDG_RUNTIME_DIR when set,
// else /tmp/corvane-dravik-<uid>/ created with mode 0700. Refuses (empty result) a folder that
// another user owns or that others can enter. Ends with '/'.
std::string runtimeFolder();

class Lock {
public:
    Lock() = default;
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // True when this process now holds the lock named name; false when another process holds
    // it or the lock file cannot be made (both count as "another instance runs").
    bool acquire(const std::string& name);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The running instance's end: a listening socket that accepts only peers of the same user.
class Server {
public:
    Server() = default;
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool listen(const std::string& name);
    void close();
    int fd() const { return fd_; }

    // Accepts one pending connection and reads its message (up to timeoutMs for the bytes to
    // arrive). Returns the connection, -1 when none is pending or the peer is another user
    // or sent nothing readable.
    int accept(std::string& message, int timeoutMs = 2000);
    // Tells the sender that its message was handled and closes the connection.
    static void reply(int connection);

private:
    int fd_ = -1;
    std::string path_;
};

// The second instance's end: sends message and waits up to timeoutMs for the running instance
// to have handled it. A running instance that is still starting has no channel yet: connecting
// is retried for up to connectWaitMs. False when no instance listens or it did not answer.
[[nodiscard]] bool send(const std::string& name, const std::string& message, int timeoutMs = 30000,
                        int connectWaitMs = 0);

// Socket path for name in the runtime folder.
std::string socketPath(const std::string& name);

}  // namespace SingleInstance
