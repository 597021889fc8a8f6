#pragma once
// Starts one child program and lets its owner poll it: whether it has ended, its exit code and
// what it wrote to standard output and standard error.
//
// The child is executed directly with an argument vector; no shell ever sees the arguments, so
// quotes, ';', '$' and the like arrive as literal text. An argument line (as stored in project
// files) is split into that vector by splitArguments.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class ProcessLauncher {
public:
    enum Flags : uint32_t {
        // The child runs in a process group of its own; destroying the launcher (or terminate)
        // ends the child and every process it started.
        EndWithLauncher = 1,
        // Start without a console window. Nothing to do on this platform: children never get one.
        NoWindow = 2,
        // Standard output and standard error go into one pipe that poll drains.
        CaptureOutput = 4,
        // With CaptureOutput: standard error goes into a pipe of its own, collected by poll and
        // read through getErrors, so a program's machine-readable output stays unmixed.
        SeparateErrors = 8,
    };
    // The wait of callers that only want to know whether the child ended in reasonable time.
    static constexpr uint32_t defaultPollLimitMs = 15000;

    ProcessLauncher();
    ~ProcessLauncher();
    ProcessLauncher(const ProcessLauncher&) = delete;
    ProcessLauncher& operator=(const ProcessLauncher&) = delete;

    // program is a path, or a bare name looked up in PATH. arguments (may be null) is split by
    // splitArguments. workingFolder null keeps the current folder. False when the child could
    // not be started (also when the program does not exist or cannot be executed).
    [[nodiscard]] bool start(const char* program, const char* arguments, const char* workingFolder, uint32_t flags);
    [[nodiscard]] bool start(const char* program, const std::vector<std::string>& arguments, const char* workingFolder,
                             uint32_t flags);
    // The same with the child's environment changed from this program's: "NAME=value" sets a
    // variable, a bare "NAME" removes it.
    [[nodiscard]] bool start(const char* program, const std::vector<std::string>& arguments, const char* workingFolder,
                             uint32_t flags, const std::vector<std::string>& environmentChanges);

    // Looks at the child for up to timeLimitMs: true when it could; *exited then tells whether
    // the child has ended and, if so, *exitCode holds its exit code (128 + the signal number for
    // a child ended by a signal, 1 after terminate). With output given and CaptureOutput set,
    // everything waiting in the pipe is appended, also what the child wrote just before it ended.
    // False when no child was started or its state cannot be read.
    bool poll(bool* exited, int32_t* exitCode, std::string* output = nullptr,
              uint32_t timeLimitMs = defaultPollLimitMs);

    // Ends the child (with EndWithLauncher: its whole process group); poll then reports exit
    // code 1. False when there is no running child.
    bool terminate();

    pid_t getProcessId() const { return pid_; }
    // What the child wrote to standard error so far (SeparateErrors only).
    const std::string& getErrors() const { return errors_; }

    // Splits an argument line the way Windows programs split their command line, so that
    // parameter texts written for them keep their meaning: blanks, tabs and line ends separate
    // arguments; double quotes group (an empty pair is an empty argument, "" inside quotes is a
    // literal quote); 2n backslashes before a quote give n backslashes and the quote groups,
    // 2n+1 give n backslashes and a literal quote; other backslashes are literal. Every other
    // character, ';' '\'' '$' '|' included, is plain text.
    static std::vector<std::string> splitArguments(const char* text);
    // The same rule in place: text is rewritten into zero-terminated arguments whose starts go
    // to argv (at most capacity of them; a terminating null pointer is added when room is left).
    // Returns the number of arguments found, also those that did not fit. Allocates nothing and
    // is safe in a signal handler; (strlen(text) + 1) / 2 + 2 entries always suffice.
    static size_t splitArgumentsInPlace(char* text, char** argv, size_t capacity);

private:
    bool drain(std::string* output);
    bool checkExit();

    pid_t pid_ = -1;
    int outputPipe_ = -1;
    int errorPipe_ = -1;
    std::string errors_;
    uint32_t flags_ = 0;
    bool reaped_ = false;
    bool terminated_ = false;
    int status_ = 0;
};
