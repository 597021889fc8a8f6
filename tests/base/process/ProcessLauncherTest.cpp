/*
 * Tests ProcessLauncher with real processes, mostly a helper program that takes a command such as
 * "args", "spew" or "family" and acts it out. A typical test starts the child, lets runToEnd()
 * poll until it has ended, then compares exit code and output. The tests of killing learn the
 * process ids from a file the child writes and watch them with isGone(). Waiting loops are bounded
 * by attempts, so a broken launcher gives a failure instead of a hang.
 */
#include "base/ProcessLauncher.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path comes from the build as a macro.
const char* child = PROCESS_TEST_CHILD;

using TempFolder = TempDir;  // its path ends with '/'

// Polls until the child ends (each poll waits at most the default limit).
void runToEnd(ProcessLauncher& launcher, std::string& output, int32_t& exitCode) {
    // A failed ASSERT leaves only this helper, and the calling test goes on to its own checks.
    bool exited = false;
    for (int attempt = 0; attempt < 8 && !exited; ++attempt) ASSERT_TRUE(launcher.poll(&exited, &exitCode, &output));
    ASSERT_TRUE(exited);
}

struct SplitCase {
    const char* text;
    std::vector<std::string> expected;
};

TEST(ProcessLauncherSplit, FollowsOneFixedQuotingRule) {
    // White space separates arguments except inside quotes, and quotes may open in the middle of
    // one: x"a b"y gives "xa by". A doubled quote inside quotes gives one quote, and \" gives a
    // literal quote. Two backslashes before a quote give one backslash and leave the quote active,
    // so "D:\x y\\" ends in a single backslash. Other backslashes stay as they are, which keeps
    // Windows paths intact.
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"C:\\Games\\Corvane\\ \"D:\\x y\\\\\"", {"C:\\Games\\Corvane\\", "D:\\x y\\"}},
        {"a;b 'c d' $(x) |y", {"a;b", "'c", "d'", "$(x)", "|y"}},
        {"-debuggerAddress localhost:61407 -autoConnectDebugger",
         {"-debuggerAddress", "localhost:61407", "-autoConnectDebugger"}},
        {"one\r\ntwo", {"one", "two"}},
        {"\"unterminated arg", {"unterminated arg"}},
    };
    for (const SplitCase& row : cases) EXPECT_EQ(ProcessLauncher::splitArguments(row.text), row.expected) << row.text;
    EXPECT_TRUE(ProcessLauncher::splitArguments(nullptr).empty());
}

TEST(ProcessLauncherSplit, InPlaceFormCountsArgumentsBeyondCapacity) {
    // A writable array, because the in-place form cuts up the text itself and argv points into it.
    char text[] = "one \"two three\" four";
    char* argv[2] = {};
    // The return value counts all three arguments although only two fit, so a caller can detect
    // that its array was too small.
    EXPECT_EQ(ProcessLauncher::splitArgumentsInPlace(text, argv, 2), 3u);
    EXPECT_STREQ(argv[0], "one");
    EXPECT_STREQ(argv[1], "two three");

    char again[] = "  a  b ";
    char* room[4] = {nullptr, nullptr, nullptr, reinterpret_cast<char*>(1)};
    EXPECT_EQ(ProcessLauncher::splitArgumentsInPlace(again, room, 4), 2u);
    EXPECT_STREQ(room[0], "a");
    EXPECT_STREQ(room[1], "b");
    EXPECT_EQ(room[2], nullptr);
}

TEST(ProcessLauncher, ArgumentsArriveLiterallyWithoutAShell) {
    TempFolder folder;
    std::string marker = folder.path() + "injected";
    ProcessLauncher launcher;
    // A shell would run the touch commands and create the marker file; without one they are
    // ordinary words.
    std::string line = "args \"two words\" semi;colon 'single' \"quote\\\"inside\" `touch " + marker + "` $(touch " +
                       marker + ") ; touch " + marker + " && echo hi > out";
    ASSERT_TRUE(launcher.start(child, line.c_str(), nullptr, ProcessLauncher::CaptureOutput));
    std::string output;
    int32_t code = -1;
    runToEnd(launcher, output, code);
    EXPECT_EQ(code, 0);
    // The child prints each argument in brackets on its own line, which makes the boundaries
    // visible: the backquoted command arrives as two arguments, split at its space.
    EXPECT_EQ(output, "[two words]\n[semi;colon]\n['single']\n[quote\"inside]\n[`touch]\n[" + marker +
                          "`]\n"
                          "[$(touch]\n[" +
                          marker + ")]\n[;]\n[touch]\n[" + marker + "]\n[&&]\n[echo]\n[hi]\n[>]\n[out]\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProcessLauncher, VectorArgumentsAreNotSplitAgain) {
    ProcessLauncher launcher;
    // Quotes, spaces and the empty string must survive, so the vector cannot have passed through
    // the splitting rules.
    ASSERT_TRUE(launcher.start(child, std::vector<std::string>{"args", "a \"b\" c", "", "--"}, nullptr,
                               ProcessLauncher::CaptureOutput));
    std::string output;
    int32_t code = -1;
    runToEnd(launcher, output, code);
    EXPECT_EQ(output, "[a \"b\" c]\n[]\n[--]\n");
}

TEST(ProcessLauncher, LargeMixedOutputIsDrainedCompletely) {
    // Far more than a pipe holds: the child blocks unless poll keeps reading.
    const long total = 400 * 1024;
    ProcessLauncher launcher;
    ASSERT_TRUE(launcher.start(child, ("spew " + std::to_string(total)).c_str(), nullptr,
                               ProcessLauncher::CaptureOutput | ProcessLauncher::NoWindow));
    std::string output;
    int32_t code = -1;
    bool exited = false;
    int polls = 0;
    while (!exited) {
        ASSERT_TRUE(launcher.poll(&exited, &code, &output, 10));
        // The count bounds the loop in case the child never ends.
        ASSERT_LT(++polls, 100000);
    }
    EXPECT_EQ(code, 0);
    // The child writes whole lines of 100 bytes, so the total is rounded up: 409600 gives 4096
    // lines and 409600 bytes.
    ASSERT_EQ(static_cast<long>(output.size()), (total + 99) / 100 * 100);
    // Both streams end up in one string, and equal counts show that neither lost data.
    EXPECT_EQ(std::count(output.begin(), output.end(), 'O'), std::count(output.begin(), output.end(), 'E'));
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), (total + 99) / 100);
}

TEST(ProcessLauncher, OutputLeftInThePipeComesWithTheEnd) {
    ProcessLauncher launcher;
    ASSERT_TRUE(launcher.start(child, "spew 5000", nullptr, ProcessLauncher::CaptureOutput));
    // Wait for the end without collecting it, so that one poll sees the ended child and the
    // full pipe together.
    siginfo_t info{};
    // WNOWAIT leaves the ended child to be collected by the launcher. The 5000 bytes fit in the
    // pipe, so the child can end although nobody reads yet.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(launcher.getProcessId()), &info, WEXITED | WNOWAIT), 0);
    bool exited = false;
    int32_t code = -1;
    std::string output;
    // With a limit of 0 there is no second chance: this one call must report the end and deliver
    // all the output.
    ASSERT_TRUE(launcher.poll(&exited, &code, &output, 0));
    EXPECT_TRUE(exited);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output.size(), 5000u);
}

TEST(ProcessLauncher, ExitCodesAndWorkingFolder) {
    // 0 and 255 are the limits of what an exit status can carry.
    for (int expected : {0, 1, 7, 255}) {
        ProcessLauncher launcher;
        ASSERT_TRUE(launcher.start(child, ("exit " + std::to_string(expected)).c_str(), nullptr, 0));
        std::string output;
        int32_t code = -1;
        runToEnd(launcher, output, code);
        EXPECT_EQ(code, expected);
        // An ended child stays ended.
        bool exited = false;
        // The child was already collected by the earlier polls, so the launcher has to remember
        // its exit code.
        ASSERT_TRUE(launcher.poll(&exited, &code, nullptr, 0));
        EXPECT_TRUE(exited);
        EXPECT_EQ(code, expected);
    }
    TempFolder folder;
    ProcessLauncher launcher;
    ASSERT_TRUE(launcher.start(child, "pwd", folder.path().c_str(), ProcessLauncher::CaptureOutput));
    std::string output;
    int32_t code = -1;
    runToEnd(launcher, output, code);
    // The child reports its folder with links resolved, so the expected path is resolved as well.
    EXPECT_EQ(output, std::filesystem::canonical(folder.path()).string());
}

TEST(ProcessLauncher, ChildGetsNoInheritedFilesAndEmptyInput) {
    FILE* open = std::tmpfile();  // a descriptor of ours that must not reach the child
    ASSERT_NE(open, nullptr);
    ProcessLauncher launcher;
    ASSERT_TRUE(launcher.start(child, "fds", nullptr, ProcessLauncher::CaptureOutput));
    std::string output;
    int32_t code = -1;
    runToEnd(launcher, output, code);
    // Only the three standard descriptors may be open in the child.
    EXPECT_EQ(output, "0\n1\n2\n");
    std::fclose(open);

    ProcessLauncher reader;
    ASSERT_TRUE(reader.start(child, "stdin", nullptr, ProcessLauncher::CaptureOutput));
    output.clear();
    // The input must end at once; a child left waiting for input would not finish within the
    // polls.
    runToEnd(reader, output, code);
    EXPECT_EQ(output, "0");
}

TEST(ProcessLauncher, StartFailures) {
    TempFolder folder;
    std::string notExecutable = folder.path() + "plain.txt";
    std::ofstream(notExecutable) << "text";
    ProcessLauncher missing, plain, badFolder, empty;
    EXPECT_FALSE(missing.start((folder.path() + "absent").c_str(), nullptr, nullptr, 0));
    EXPECT_FALSE(plain.start(notExecutable.c_str(), nullptr, nullptr, ProcessLauncher::CaptureOutput));
    // The program itself is fine and only the folder is absent, yet start() must report it instead
    // of leaving it to an exit code.
    EXPECT_FALSE(badFolder.start(child, "exit 0", (folder.path() + "absent").c_str(), 0));
    EXPECT_FALSE(empty.start("", nullptr, nullptr, 0));
    bool exited = false;
    int32_t code = 0;
    // After a failed start there is no child to ask about.
    EXPECT_FALSE(missing.poll(&exited, &code, nullptr, 0));

    ProcessLauncher twice;
    ASSERT_TRUE(twice.start(child, "exit 0", nullptr, 0));
    // A launcher serves one child, and a second start is refused whether or not the first has
    // ended.
    EXPECT_FALSE(twice.start(child, "exit 0", nullptr, 0));
}

TEST(ProcessLauncher, BareProgramNameIsSearchedInPath) {
    ProcessLauncher launcher;
    // The name has no '/', so it can be found only through PATH.
    ASSERT_TRUE(launcher.start("true", nullptr, nullptr, 0));
    std::string output;
    int32_t code = -1;
    runToEnd(launcher, output, code);
    EXPECT_EQ(code, 0);
}

bool isGone(pid_t pid) {
    // Gone, or a zombie waiting for a parent that is no longer ours to collect it.
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain ')' or spaces, so the last ')'
    // is the fixed point. In "12 (a) b) Z 1" the state letter is two characters after it. An empty
    // read means the process vanished in between.
    size_t close = text.rfind(')');
    return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

// A killed process can take a moment to be collected by its new parent; bounded so a process
// that was never killed fails the test instead of hanging it.
void waitUntilGone(pid_t pid) {
    // 20000 waits of at least 1 ms allow some 20 seconds; a process already gone costs no wait.
    for (int attempt = 0; attempt < 20000 && !isGone(pid); ++attempt) usleep(1000);
    EXPECT_TRUE(isGone(pid)) << pid;
}

void readFamily(const std::string& file, pid_t& parent, pid_t& grandchild) {
    // The child writes the file once its grandchild runs.
    for (int attempt = 0; attempt < 20000; ++attempt) {
        // A missing or empty file fails the extraction, and the file is opened afresh on the next
        // attempt.
        std::ifstream in(file);
        if (in >> parent >> grandchild) return;
        usleep(1000);
    }
    ADD_FAILURE() << "the child never reported its family";
}

TEST(ProcessLauncher, EndWithLauncherEndsChildAndDescendants) {
    TempFolder folder;
    std::string file = folder.path() + "family";
    pid_t parent = 0, grandchild = 0;
    {
        ProcessLauncher launcher;
        ASSERT_TRUE(
            launcher.start(child, std::vector<std::string>{"family", file}, nullptr, ProcessLauncher::EndWithLauncher));
        readFamily(file, parent, grandchild);
        // The id the child reports for itself must be the one the launcher holds, so no process
        // stands between them.
        EXPECT_EQ(parent, launcher.getProcessId());
        EXPECT_FALSE(isGone(grandchild));
    }
    // Checked without waiting: the destructor must have ended the child before it returned.
    EXPECT_TRUE(isGone(parent));
    // The grandchild was killed with the group; it may still await its new parent's wait.
    waitUntilGone(grandchild);
}

TEST(ProcessLauncher, TerminateReportsExitCodeOne) {
    TempFolder folder;
    std::string file = folder.path() + "family";
    ProcessLauncher launcher;
    ASSERT_TRUE(launcher.start(child, std::vector<std::string>{"family", file}, nullptr,
                               ProcessLauncher::EndWithLauncher | ProcessLauncher::NoWindow));
    pid_t parent = 0, grandchild = 0;
    // Waits for the grandchild to run, so that terminate() has a whole family to end.
    readFamily(file, parent, grandchild);
    // Starts as true so that the poll has to clear it for a running child.
    bool exited = true;
    int32_t code = 0;
    ASSERT_TRUE(launcher.poll(&exited, &code, nullptr, 0));
    EXPECT_FALSE(exited);
    ASSERT_TRUE(launcher.terminate());
    std::string output;
    runToEnd(launcher, output, code);
    // A child ended by terminate() reports 1, a plain exit code instead of a signal number.
    EXPECT_EQ(code, 1);
    waitUntilGone(grandchild);
    // The child has ended and been collected, so there is nothing left to terminate.
    EXPECT_FALSE(launcher.terminate());
}

TEST(ProcessLauncher, ChildWithoutFlagOutlivesTheLauncher) {
    pid_t pid = 0;
    {
        ProcessLauncher launcher;
        ASSERT_TRUE(launcher.start(child, "linger", nullptr, 0));
        pid = launcher.getProcessId();
    }
    EXPECT_FALSE(isGone(pid));
    // Nothing else would end this child, so the test has to do it.
    kill(pid, SIGKILL);
}

}  // namespace

// An entry with '=' sets a variable, a bare name removes it, and variables not listed are
// inherited. ${LANG-unset} prints "unset" only if the variable does not exist; an empty LANG would
// print nothing.
TEST(ProcessLauncher, EnvironmentChangesAndSeparateErrors) {
    ScopedEnv lang("LANG", "xx_YY.UTF-8");
    ScopedEnv kept("DRAVIK_KEPT", "kept");
    ProcessLauncher launcher;
    // Far more error text than a pipe holds, so the error pipe must be drained while running.
    ASSERT_TRUE(launcher.start("/bin/sh",
                               {"-c",
                                "printf 'out|%s|%s|%s' \"$LC_MESSAGES\" \"${LANG-unset}\" \"$DRAVIK_KEPT\"; "
                                "head -c 300000 /dev/zero | tr '\\0' e >&2"},
                               nullptr, ProcessLauncher::CaptureOutput | ProcessLauncher::SeparateErrors,
                               {"LC_MESSAGES=C", "LANG"}));
    std::string output;
    int32_t code = -1;
    runToEnd(launcher, output, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "out|C|unset|kept");
    // The error text is kept apart from the output, complete to the last of its 300000 bytes.
    EXPECT_EQ(launcher.getErrors(), std::string(300000, 'e'));
}
