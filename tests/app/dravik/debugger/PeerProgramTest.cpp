// The command-line peer against the real link: discovery, greeting, its scripted session, and
// the end when the IDE detaches.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <csignal>

#include "LinkFixture.h"

extern char** environ;

TEST_F(LinkTest, CommandLinePeerPlaysItsSession) {
    const std::string program = std::string(DRAVIK_BINARY_DIR) + "/bin/debugpeer";
    const std::string portText = std::to_string(port), discoveryText = std::to_string(discoveryPort);
    std::vector<std::string> args = {program, "--port", portText, "--discover", discoveryText, "--platform", "3"};
    std::vector<char*> argv;
    // argv borrows the character buffers of args, so args must stay unchanged until the spawn has
    // returned. posix_spawn needs the closing nullptr to find the end.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The result is kept and checked at the end, so a stalled session still reaches the detach and
    // the reaping of the child.
    const bool played = pump([&] { return listener.saw("callstack 2") && listener.saw("scripts 1"); });
    EXPECT_TRUE(listener.saw("request 127.0.0.1 Android Device"));
    EXPECT_TRUE(listener.saw("platform 3"));
    EXPECT_TRUE(gameLog.contains("paused in update"));
    ScriptKey nil;
    link->requestLocals(0, nil);
    EXPECT_TRUE(pump([&] { return listener.saw("locals 0"); }));
    link->detach();
    int status = -1;
    // waitpid with WNOHANG gives 0 while the child runs, so a child that does not end is given at
    // least five seconds.
    for (int i = 0; i < 5000 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // If the loop already reaped the child, this call returns -1 and leaves status alone. A child
    // that has to be killed does not count as exited, which fails the last check.
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_TRUE(played);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
