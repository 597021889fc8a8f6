#pragma once
// Test helpers for writes that fail, in forms that also work when the tests run as root (whom
// no file mode stops): a check run in a forked child that first becomes the unprivileged account
// "nobody", and a file size limit that makes every write past it fail as a full disk would.

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};

// The account the child runs as: "nobody" for root, else the caller itself.
inline UnprivilegedUser unprivilegedUser() {
    if (geteuid() != 0) return {geteuid(), getegid()};
    if (const passwd* pw = getpwnam("nobody")) return {pw->pw_uid, pw->pw_gid};
    return {65534, 65534};
}

// Hands a fixture file or folder to that account (for root; a no-op otherwise), so that only its
// mode decides what the child may do.
inline bool giveToUnprivileged(const std::string& path) {
    if (geteuid() != 0) return true;
    UnprivilegedUser user = unprivilegedUser();
    return lchown(path.c_str(), user.uid, user.gid) == 0;
}

// Runs check in a forked child as the unprivileged account; its result, false when the child
// could not run or died.
inline bool runUnprivileged(const std::function<bool()>& check) {
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        if (geteuid() == 0) {
            UnprivilegedUser user = unprivilegedUser();
            if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(2);
        }
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// While alive, a write that would make a file larger than bytes fails (EFBIG) instead of
// raising SIGXFSZ. For the calling process; tests run their cases one at a time.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, savedSignal_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t savedSignal_ = SIG_DFL;
};
