// POSIX implementation of ProcessLauncher: posix_spawn with an argument vector.

#include "base/ProcessLauncher.h"

#include "base/SystemUtil.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <string_view>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The terminating zero is not a blank, so loops that skip blanks stop at the end of the text.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Owns the spawn attributes and file actions for the duration of one start.
struct SpawnSetup {
    // Both objects may own memory after their init calls; the destructor frees it on every return
    // path of start, including the early ones.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

// Splits by the Windows quoting rules and overwrites text with the zero-terminated arguments; argv
// points into it, so text must outlive argv. The return value counts all arguments, even those
// beyond capacity. argv gets its closing null only when count is less than capacity.
size_t ProcessLauncher::splitArgumentsInPlace(char* text, char** argv, size_t capacity) {
    // The output of each argument is never longer than its input (quotes vanish, backslash runs
    // before quotes halve), so writing trails reading.
    size_t count = 0;
    if (!text) {
        if (capacity) argv[0] = nullptr;
        return 0;
    }
    char* read = text;
    char* write = text;
    while (true) {
        while (isBlank(*read)) ++read;
        if (!*read) break;
        // Catches up with the blanks and quotes skipped so far, so each argument starts at its own
        // input position.
        if (write < read) write = read;
        char* argument = write;
        bool quoted = false;
        while (*read && (quoted || !isBlank(*read))) {
            if (*read == '\\') {
                size_t backslashes = 0;
                while (*read == '\\') {
                    ++backslashes;
                    ++read;
                }
                // Backslashes are special only before a quote. Three and a quote give one
                // backslash and a literal quote; two and a quote give one backslash and a grouping
                // quote; in C:\dir the backslash stays as it is.
                if (*read == '"') {
                    for (size_t i = 0; i < backslashes / 2; ++i) *write++ = '\\';
                    if (backslashes % 2) {
                        *write++ = '"';
                        ++read;
                    }
                    // An even count leaves the quote to the grouping rule below.
                } else {
                    for (size_t i = 0; i < backslashes; ++i) *write++ = '\\';
                }
                continue;
            }
            if (*read == '"') {
                // A doubled quote inside a quoted part is a literal quote and the part stays open:
                // "a""b" yields a"b.
                if (quoted && read[1] == '"') {
                    *write++ = '"';
                    read += 2;
                } else {
                    quoted = !quoted;
                    ++read;
                }
                continue;
            }
            *write++ = *read++;
        }
        // Must be read before the terminator is written: for a plain argument write equals read,
        // and the zero would replace the blank and look like the end of the text.
        bool atEnd = *read == '\0';
        *write++ = '\0';
        if (count < capacity) argv[count] = argument;
        ++count;
        if (atEnd) break;
        ++read;
    }
    if (count < capacity) argv[count] = nullptr;
    return count;
}

std::vector<std::string> ProcessLauncher::splitArguments(const char* text) {
    std::vector<std::string> arguments;
    if (!text) return arguments;
    // The split overwrites its input, so it works on a copy.
    std::string buffer = text;
    // Each argument takes at least one character and all but the last a separator, so this leaves
    // room for the null too: "a b c" has 5 characters, giving 5 / 2 + 2 = 4 slots for 3 arguments
    // and the null.
    std::vector<char*> starts(buffer.size() / 2 + 2);
    size_t count = splitArgumentsInPlace(buffer.data(), starts.data(), starts.size());
    arguments.reserve(count);
    for (size_t i = 0; i < count; ++i) arguments.emplace_back(starts[i]);
    return arguments;
}

ProcessLauncher::ProcessLauncher() = default;

ProcessLauncher::~ProcessLauncher() {
    if (outputPipe_ >= 0) close(outputPipe_);
    if (errorPipe_ >= 0) close(errorPipe_);
    // Nothing was started, so there is no process to end or collect.
    if (pid_ <= 0) return;
    if (flags_ & EndWithLauncher) {
        // The group outlives its leader while a descendant is left; end all of them.
        kill(-pid_, SIGKILL);
        if (!reaped_) waitpid(pid_, nullptr, 0);
        return;
    }
    if (!reaped_) {
        // The child runs on; collect its exit status when it ends so it does not linger as a
        // zombie until this program exits.
        pid_t pid = pid_;
        // The pid is copied because the thread outlives this object.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
}

bool ProcessLauncher::start(const char* program, const char* arguments, const char* workingFolder, uint32_t flags) {
    return start(program, splitArguments(arguments), workingFolder, flags);
}

bool ProcessLauncher::start(const char* program, const std::vector<std::string>& arguments, const char* workingFolder,
                            uint32_t flags) {
    return start(program, arguments, workingFolder, flags, {});
}

bool ProcessLauncher::start(const char* program, const std::vector<std::string>& arguments, const char* workingFolder,
                            uint32_t flags, const std::vector<std::string>& environmentChanges) {
    // pid_ stays set after the child has ended, so one object starts at most one process. A failed
    // start leaves it unchanged and may be repeated.
    if (pid_ > 0 || !program || !*program) return false;

    // The parent's environment without the variables the changes name, then the new values.
    std::vector<char*> environment;
    if (!environmentChanges.empty()) {
        auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
        for (char** entry = environ; entry && *entry; ++entry) {
            std::string_view name = nameOf(*entry);
            bool replaced = false;
            // A change without '=' removes its variable: "LANG=C" replaces LANG, while "LANG" only
            // drops it. The list borrows pointers from environ and environmentChanges, which must
            // stay unchanged until the spawn call returns.
            for (const std::string& change : environmentChanges) replaced = replaced || nameOf(change) == name;
            if (!replaced) environment.push_back(*entry);
        }
        for (const std::string& change : environmentChanges)
            if (change.find('=') != std::string::npos) environment.push_back(const_cast<char*>(change.c_str()));
        environment.push_back(nullptr);
    }
    char** childEnvironment = environmentChanges.empty() ? environ : environment.data();

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    int pipeEnds[2] = {-1, -1};
    int errorEnds[2] = {-1, -1};
    if (flags & CaptureOutput) {
        // Close-on-exec keeps these descriptors out of programs started at the same time by other
        // threads; a stray copy of the write end would hold back the end of file that drain waits
        // for. The copies made by dup2 do not inherit the flag.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
        if ((flags & SeparateErrors) && pipe2(errorEnds, O_CLOEXEC) != 0) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            return false;
        }
        // A child whose output is captured finds its input empty at once instead of reading this
        // program's terminal.
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, pipeEnds[1], STDOUT_FILENO);
        // Without SeparateErrors both streams share one pipe, so their text arrives in the order
        // it was written.
        posix_spawn_file_actions_adddup2(&setup.actions, errorEnds[1] >= 0 ? errorEnds[1] : pipeEnds[1], STDERR_FILENO);
    }
    // Only the standard streams are handed on, never the program's own files and sockets.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    if (workingFolder && *workingFolder) posix_spawn_file_actions_addchdir_np(&setup.actions, workingFolder);

    short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigemptyset(&none);
    // A child inherits the signal mask of the starting thread; the empty mask lets it receive
    // signals that are blocked here.
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    // Signals this program ignores (SIGPIPE) are not the child's business.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (flags & EndWithLauncher) {
        spawnFlags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 makes the child the leader of a new group whose id is its own pid, which is what
        // lets kill(-pid_) reach its descendants as well.
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    posix_spawnattr_setflags(&setup.attributes, spawnFlags);

    pid_t pid = -1;
    // A name with a slash is used as a path, and a relative one is resolved after the change to
    // workingFolder; a bare name is searched for along PATH.
    int error = std::strchr(program, '/')
                    ? posix_spawn(&pid, program, &setup.actions, &setup.attributes, argv.data(), childEnvironment)
                    : posix_spawnp(&pid, program, &setup.actions, &setup.attributes, argv.data(), childEnvironment);
    // The parent's copies of the write ends must go, or reading would never reach end of file
    // after the child exits.
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (errorEnds[1] >= 0) close(errorEnds[1]);
    if (error != 0) {
        if (pipeEnds[0] >= 0) close(pipeEnds[0]);
        if (errorEnds[0] >= 0) close(errorEnds[0]);
        return false;
    }
    if (pipeEnds[0] >= 0) {
        // Only the read end becomes non-blocking, as drain needs in order to stop at an empty
        // pipe; the child's writes still block normally.
        fcntl(pipeEnds[0], F_SETFL, fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
        outputPipe_ = pipeEnds[0];
    }
    if (errorEnds[0] >= 0) {
        fcntl(errorEnds[0], F_SETFL, fcntl(errorEnds[0], F_GETFL) | O_NONBLOCK);
        errorPipe_ = errorEnds[0];
    }
    pid_ = pid;
    flags_ = flags;
    return true;
}

// Moves whatever is waiting in the pipes into errors_ and output without blocking. False means a
// read error on the output pipe; an empty or already closed pipe is success. With a null output
// the text stays in the pipe for a later call.
bool ProcessLauncher::drain(std::string* output) {
    // The error pipe is emptied at every look, so a child never blocks on a full one.
    char buffer[1024];
    while (errorPipe_ >= 0) {
        ssize_t got = read(errorPipe_, buffer, sizeof(buffer));
        if (got > 0) {
            errors_.append(buffer, static_cast<size_t>(got));
        } else if (got == 0) {
            close(errorPipe_);
            errorPipe_ = -1;
        } else if (errno != EINTR) {
            break;
        }
    }
    if (!output || outputPipe_ < 0) return true;
    while (true) {
        ssize_t got = read(outputPipe_, buffer, sizeof(buffer));
        if (got > 0) {
            output->append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got == 0) {
            // Every writer has closed its end: nothing more can come.
            close(outputPipe_);
            outputPipe_ = -1;
            return true;
        }
        if (errno == EINTR) continue;
        // An empty pipe whose writers are still open reports one of these; it only means nothing
        // more for now.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// True means the check worked, not that the child has ended; reaped_ tells that. Once waitpid has
// collected the status the pid may be reused, so it is never asked again.
bool ProcessLauncher::checkExit() {
    if (reaped_) return true;
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return false;
    if (result == pid_) {
        reaped_ = true;
        status_ = status;
    }
    return true;
}

// Waits up to timeLimitMs for the child to end and gathers output meanwhile. A limit of 0 looks
// once and returns. After the exit has been seen, further calls report the same exit code again.
bool ProcessLauncher::poll(bool* exited, int32_t* exitCode, std::string* output, uint32_t timeLimitMs) {
    if (pid_ <= 0) return false;
    uint64_t startedAt = SystemUtil::getPerformanceCounter();
    if (!checkExit()) return false;
    while (true) {
        if (!drain(output)) return false;
        if (reaped_) {
            // What the child wrote right before it ended is in the pipe by now.
            if (!drain(output)) return false;
            if (exited) *exited = true;
            // A successful terminate() takes precedence and reports 1. Otherwise a normal exit
            // gives its own code, and death by a signal gives 128 plus its number, so signal 11
            // becomes 139.
            if (exitCode) {
                if (terminated_)
                    *exitCode = 1;
                else if (WIFEXITED(status_))
                    *exitCode = WEXITSTATUS(status_);
                else if (WIFSIGNALED(status_))
                    *exitCode = 128 + WTERMSIG(status_);
                else
                    *exitCode = -1;
            }
            return true;
        }
        // Tested after drain and the exit check, so output that is ready is delivered even when
        // the time is already up.
        if (SystemUtil::ticksToMilliseconds(SystemUtil::getPerformanceCounter() - startedAt) >= timeLimitMs) {
            if (exited) *exited = false;
            return true;
        }
        // Wake early when output arrives; otherwise look again after a millisecond.
        if (output && outputPipe_ >= 0) {
            // Only the output pipe can end the wait early; error text is picked up in the next
            // round, about a millisecond later at most.
            pollfd waiting{outputPipe_, POLLIN, 0};
            ::poll(&waiting, 1, 1);
        } else {
            SystemUtil::sleepMicroseconds(1000);
        }
        if (!checkExit()) return false;
    }
}

bool ProcessLauncher::terminate() {
    // A collected pid may already belong to another process, so it must not be signalled.
    if (pid_ <= 0 || reaped_) return false;
    int result = (flags_ & EndWithLauncher) ? kill(-pid_, SIGKILL) : kill(pid_, SIGKILL);
    if (result != 0) return false;
    // SIGKILL has only been sent here; poll or the destructor still has to collect the exit
    // status.
    terminated_ = true;
    return true;
}
