// A program that crashes on purpose leaves a minidump that Breakpad's processor reads, and the
// stand-in reporter records exactly how it was started.

#include "CrashTestSupport.h"
#include "base/ProcessLauncher.h"

#include "google_breakpad/processor/basic_source_line_resolver.h"
#include "google_breakpad/processor/call_stack.h"
#include "google_breakpad/processor/code_module.h"
#include "google_breakpad/processor/code_modules.h"
#include "google_breakpad/processor/minidump.h"
#include "google_breakpad/processor/minidump_processor.h"
#include "google_breakpad/processor/process_state.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/ptrace.h>
#include <sys/wait.h>

namespace {

using crashtest::readWholeFile;
namespace fs = std::filesystem;

// No test here creates these files; the paths are passed on as text. The blanks in the folder name
// would split them if quoting failed.
const std::vector<std::string> attachmentPaths = {"/profile/Corvane Dravik 10.0.0/dravik.xml",
                                                  "/profile/Corvane Dravik 10.0.0/dravik_log.txt"};

// Gives a test its own program folder and data home. The crash program is copied there because the
// reporter is looked up beside it, so placing, omitting or spoiling the reporter chooses the
// outcome. environment_ is declared after root_ and so is destroyed first, which restores the
// variable before the folder object goes.
class CrashHandOffTest : public ::testing::Test {
protected:
    enum class Reporter { StandIn, Missing, NotExecutable };

    void SetUp() override {
        bin_ = root_.path() + "program folder/";
        data_ = root_.path() + "data";
        fs::create_directories(bin_);
        fs::create_directories(data_);
        program_ = bin_ + "dravik";
        fs::copy_file(CRASH_TEST_PROGRAM, program_);
        reporter_ = bin_ + "CorvaneCrashReporter";
        dumps_ = data_ + "/Corvane Crash Reporter/dumps";
        // The started program inherits this variable, which puts its dumps under data_, where
        // dumpFiles looks.
        environment_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data_.c_str());
    }

    // Missing places nothing. copy_file throws when the target exists, so a reporter from an
    // earlier round has to be removed first.
    void placeReporter(Reporter kind) {
        if (kind == Reporter::StandIn)
            fs::copy_file(STAND_IN_CRASH_REPORTER, reporter_);
        else if (kind == Reporter::NotExecutable)
            std::ofstream(reporter_) << "#!/bin/sh\n";  // no execute permission
    }

    // Runs the program to its end; returns its exit code and its standard output.
    int32_t run(const std::vector<std::string>& arguments, std::string& output) {
        ProcessLauncher launcher;
        EXPECT_TRUE(launcher.start(program_.c_str(), arguments, nullptr, ProcessLauncher::CaptureOutput));
        bool exited = false;
        // Stays -1 if no poll reports an exit, which matches neither 0 nor the crash code 139.
        int32_t code = -1;
        for (int attempt = 0; attempt < 8 && !exited; ++attempt) EXPECT_TRUE(launcher.poll(&exited, &code, &output));
        EXPECT_TRUE(exited);
        return code;
    }

    // Empty when the folder does not exist. Entries come in directory order, unsorted, so callers
    // check for a single entry before they use the first.
    std::vector<std::string> dumpFiles() const {
        std::vector<std::string> files;
        if (fs::is_directory(dumps_)) {
            for (const auto& entry : fs::directory_iterator(dumps_)) files.push_back(entry.path().string());
        }
        return files;
    }

    // The stand-in reporter runs on after the crashed program has ended.
    std::vector<std::string> waitForReporterArguments() {
        std::string file = reporter_ + ".args";
        // The wait ends after 20000 naps of 1 ms, so a reporter that does not start costs about 20
        // seconds and not a hang.
        for (int attempt = 0; attempt < 20000 && !fs::exists(file); ++attempt) usleep(1000);
        std::string text = readWholeFile(file);
        std::vector<std::string> arguments;
        // A zero byte ends each argument, so blanks and empty arguments survive: a, 0, 0, b, 0
        // gives "a", "" and "b". Text after the last zero is dropped.
        size_t start = 0;
        for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(text.substr(start, end - start));
        return arguments;
    }

    TempDir root_;
    std::string bin_, data_, program_, reporter_, dumps_;
    std::unique_ptr<ScopedEnv> environment_;
};

TEST_F(CrashHandOffTest, CrashWritesReadableMinidumpAndStartsReporterWithExactArguments) {
    placeReporter(Reporter::StandIn);
    std::vector<std::string> arguments = {"crash"};
    arguments.insert(arguments.end(), attachmentPaths.begin(), attachmentPaths.end());
    std::string output;
    // A death by signal is reported as 128 plus the signal number, here 128 + 11 = 139.
    EXPECT_EQ(run(arguments, output), 128 + SIGSEGV);

    std::vector<std::string> dumps = dumpFiles();
    ASSERT_EQ(dumps.size(), 1u);
    const std::string& dump = dumps[0];
    EXPECT_EQ(fs::path(dump).extension(), ".dmp");
    EXPECT_EQ(fs::path(dump).stem().string().size(), 36u);  // a GUID

    // The first entry is the reporter's own path as its argument zero. The quotes that the command
    // line puts around values are gone by now.
    std::vector<std::string> expected = {reporter_, "-app", "2",      "-version", "10.0.0", "-revision",
                                         "37260MA", "-exe", program_, "-dump",    dump,     "--"};
    expected.insert(expected.end(), attachmentPaths.begin(), attachmentPaths.end());
    EXPECT_EQ(waitForReporterArguments(), expected);
    // Nothing but the standard streams was handed on.
    EXPECT_EQ(readWholeFile(reporter_ + ".fds"), "0\n1\n2\n");

    // Breakpad's own processor reads the dump.
    google_breakpad::BasicSourceLineResolver resolver;
    // No symbol supplier is given; the checks below need addresses and modules, not function
    // names.
    google_breakpad::MinidumpProcessor processor(nullptr, &resolver);
    google_breakpad::ProcessState state;
    ASSERT_EQ(processor.Process(dump, &state), google_breakpad::PROCESS_OK);
    EXPECT_TRUE(state.crashed());
    // rfind at position 0 tests for a prefix, since Breakpad may append the detail code of the
    // signal.
    EXPECT_EQ(state.crash_reason().rfind("SIGSEGV", 0), 0u) << state.crash_reason();
    // The program's crash mode faults at address zero.
    EXPECT_EQ(state.crash_address(), 0u);
    // Breakpad gives -1 when no thread asked for the dump, so this has to be checked before it
    // serves as an index.
    ASSERT_GE(state.requesting_thread(), 0);
    const google_breakpad::CallStack* stack = state.threads()->at(state.requesting_thread());
    EXPECT_FALSE(stack->frames()->empty());
    ASSERT_NE(state.modules(), nullptr);
    const google_breakpad::CodeModule* main = state.modules()->GetMainModule();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->code_file(), program_);
}

// Program folders and attachments with quotes, backslashes before quotes and other letters: the
// reporter starts, and every argument arrives exactly as it was meant.
TEST_F(CrashHandOffTest, AwkwardProgramFoldersStillHandTheDumpOver) {
    struct Case {
        std::string folder;
        std::string attachment;
    };
    // The second attachment ends in two backslashes, which would run into the closing quote unless
    // they are doubled. The third row joins UTF-8 letters with backslashes before a quote, and its
    // attachment holds an empty pair of quotes.
    const Case cases[] = {
        {"say \"hi\"", "/profile/say \"hi\"/dravik.xml"},
        {"a\\\" b\\", "/profile/a\\\" b\\\\"},
        {"d\xC3\xA9j\xC3\xA0 \\\\\"", "/profile/\xC3\xA9t\xC3\xA9 \"\"/dravik_log.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string bin = root_.path() + c.folder + "/";
        fs::create_directories(bin);
        // Both paths move with the case, so the reporter's .args file is new each time, while the
        // dump folder stays shared.
        program_ = bin + "dravik";
        reporter_ = bin + "CorvaneCrashReporter";
        fs::copy_file(CRASH_TEST_PROGRAM, program_);
        placeReporter(Reporter::StandIn);
        // A dump left by the case before would break the count of one below.
        for (const std::string& dump : dumpFiles()) fs::remove(dump);
        std::string output;
        EXPECT_EQ(run({"crash", c.attachment, attachmentPaths[1]}, output), 128 + SIGSEGV);
        std::vector<std::string> dumps = dumpFiles();
        ASSERT_EQ(dumps.size(), 1u) << "handed over, not deleted";
        std::vector<std::string> expected = {reporter_,   "-app",    "2",          "-version",        "10.0.0",
                                             "-revision", "37260MA", "-exe",       program_,          "-dump",
                                             dumps[0],    "--",      c.attachment, attachmentPaths[1]};
        EXPECT_EQ(waitForReporterArguments(), expected);
    }
}

TEST_F(CrashHandOffTest, ReadOnlyPartsFaultWhenWritten) {
    placeReporter(Reporter::StandIn);
    for (const char* mode : {"write-header", "write-attachments"}) {
        SCOPED_TRACE(mode);
        for (const std::string& dump : dumpFiles()) fs::remove(dump);
        // Both modes use the same reporter path, so a file left from the first would end the
        // second wait at once, with old arguments.
        fs::remove(reporter_ + ".args");
        std::string output;
        EXPECT_EQ(run({mode, attachmentPaths[0]}, output), 128 + SIGSEGV);
        std::vector<std::string> dumps = dumpFiles();
        ASSERT_EQ(dumps.size(), 1u);
        google_breakpad::BasicSourceLineResolver resolver;
        google_breakpad::MinidumpProcessor processor(nullptr, &resolver);
        google_breakpad::ProcessState state;
        ASSERT_EQ(processor.Process(dumps[0], &state), google_breakpad::PROCESS_OK);
        // The program prints the address it writes to in hexadecimal. The dump must name the same
        // one, which shows that this write faulted and not some other access.
        EXPECT_EQ(state.crash_address(), std::stoull(output, nullptr, 16)) << output;
        // The attachments survive the scribbling crash intact.
        std::vector<std::string> arguments = waitForReporterArguments();
        // back() on an empty vector is undefined, so the test has to stop here first.
        ASSERT_FALSE(arguments.empty());
        EXPECT_EQ(arguments.back(), attachmentPaths[0]);
    }
}

TEST_F(CrashHandOffTest, DumpIsDeletedWhenTheReporterCannotStart) {
    for (Reporter kind : {Reporter::Missing, Reporter::NotExecutable}) {
        // Removing a file that does not exist is no error, so this also works in the first round.
        fs::remove(reporter_);
        placeReporter(kind);
        std::string output;
        EXPECT_EQ(run({"crash"}, output), 128 + SIGSEGV);
        // The folder's existence shows that dumps_ names the right place; without it an empty list
        // would prove nothing.
        EXPECT_TRUE(fs::is_directory(dumps_));
        EXPECT_TRUE(dumpFiles().empty());
    }
    // A program folder whose name is not UTF-8 (Breakpad cannot finish the dump), and a dump
    // folder whose name is not UTF-8 (the command line cannot name it): nothing is started and
    // no dump is left behind.
    const std::string latin1 = root_.path() + "latin1 d\xE9j\xE0/";
    fs::create_directories(latin1);
    fs::copy_file(CRASH_TEST_PROGRAM, latin1 + "dravik");
    fs::copy_file(STAND_IN_CRASH_REPORTER, latin1 + "CorvaneCrashReporter");
    // The loop above left its non-executable file here, and copy_file does not overwrite.
    fs::remove(reporter_);
    placeReporter(Reporter::StandIn);
    for (int round = 0; round < 2; ++round) {
        // Round 0 spoils just the program folder and round 1 just the data home, so each result
        // has one cause. In both, an executable reporter stands beside the program.
        if (round == 0) {
            program_ = latin1 + "dravik";
        } else {
            program_ = bin_ + "dravik";
            data_ = root_.path() + "d\xE9ta";
            dumps_ = data_ + "/Corvane Crash Reporter/dumps";
            fs::create_directories(data_);
            environment_.reset();  // restores the old value before the new one is set
            environment_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data_.c_str());
        }
        SCOPED_TRACE(program_ + " " + dumps_);
        std::string output;
        EXPECT_EQ(run({"crash"}, output), 128 + SIGSEGV);
        EXPECT_TRUE(fs::is_directory(dumps_));
        EXPECT_TRUE(dumpFiles().empty());
    }
}

TEST_F(CrashHandOffTest, NoDumpWhileADebuggerIsAttached) {
    placeReporter(Reporter::StandIn);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Makes the parent the tracer before exec, so a debugger is already attached when the
        // crash comes.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        char* arguments[] = {const_cast<char*>(program_.c_str()), const_cast<char*>("crash"), nullptr};
        execv(program_.c_str(), arguments);
        // Reached if exec fails. _exit skips the exit handlers and the buffered output that fork
        // copied from the test process.
        _exit(127);
    }
    // A minimal debugger: pass every signal on to the program.
    int status = 0;
    while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
        int sig = WSTOPSIG(status);
        // The SIGTRAP raised by exec is meant for the tracer and is dropped, since delivering it
        // would end the program. SIGSEGV is passed on, or the faulting instruction would repeat
        // without end.
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(sig == SIGTRAP ? 0 : sig)));
    }
    // waitpid sees the raw end of the process, so this is a death by signal and not the code 139
    // that run returns.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(fs::is_directory(dumps_));
    EXPECT_TRUE(dumpFiles().empty());
    EXPECT_FALSE(fs::exists(reporter_ + ".args"));
}

TEST_F(CrashHandOffTest, ProgramRunsWithoutHandlerWhenTheReporterPathIsTooLong) {
    std::string output;
    EXPECT_EQ(run({"probe"}, output), 0);
    EXPECT_EQ(output, "installed");

    // A program folder deep enough that the reporter's path reaches 260 bytes.
    std::string deep = bin_;
    while (deep.size() + std::string("CorvaneCrashReporter").size() < 260) deep += "deeper/";
    // The reporter's name adds 20 bytes, so the loop stops at the first folder of 240 bytes or
    // more.
    fs::create_directories(deep);
    program_ = deep + "dravik";
    fs::copy_file(CRASH_TEST_PROGRAM, program_);
    output.clear();
    // Exit code 0 shows that the program carries on when the handler is not installed.
    EXPECT_EQ(run({"probe", attachmentPaths[0]}, output), 0);
    EXPECT_EQ(output, "none");
}

}  // namespace
