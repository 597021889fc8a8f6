#pragma once
// Starts the real dravik program for end-to-end tests, with folders of its own under a test
// folder: home, the XDG configuration, data and cache folders and a private runtime folder. The
// display is the test's own (DISPLAY as the test program set it up).

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace TestSupport {

struct DravikFolders {
    std::string home, config, data, cache, runtime;
    // The program's profile folder (settings, log, symbol cache) in the data folder.
    [[nodiscard]] std::string profile() const { return data + "/Corvane Dravik 10.0.0/"; }
};

// Makes the folders under root (no trailing slash); the runtime folder is private, as the program
// requires.
inline DravikFolders makeDravikFolders(const std::string& root) {
    DravikFolders folders{root + "/home", root + "/config", root + "/data", root + "/cache", root + "/run"};
    for (const std::string* folder : {&folders.home, &folders.config, &folders.data, &folders.cache, &folders.runtime})
        std::filesystem::create_directories(*folder);
    chmod(folders.runtime.c_str(), 0700);
    return folders;
}

// Starts a program with the arguments in workingFolder (the test's own when empty), its
// environment pointed at the folders; only the variables given are set (empty: left as they are).
inline pid_t startProgram(const std::string& program, const DravikFolders& folders,
                          const std::vector<std::string>& arguments, const std::string& workingFolder = "") {
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"HOME", folders.home},          {"XDG_CONFIG_HOME", folders.config}, {"XDG_DATA_HOME", folders.data},
        {"XDG_CACHE_HOME", folders.cache}, {"XDG_RUNTIME_DIR", folders.runtime}};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const auto& [name, value] : settings)
            if (!value.empty() && text.rfind(name + "=", 0) == 0) replaced = true;
        if (!replaced) environment.push_back(text);
    }
    for (const auto& [name, value] : settings)
        if (!value.empty()) environment.push_back(name + "=" + value);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

// Starts build/bin/dravik as startProgram does.
inline pid_t startDravik(const DravikFolders& folders, const std::vector<std::string>& arguments,
                         const std::string& workingFolder = "") {
    return startProgram(std::string(DRAVIK_BINARY_DIR) + "/bin/dravik", folders, arguments, workingFolder);
}

// Waits for the program to end: its exit code (128 + the signal when a signal ended it), or -1 when
// it still runs after `seconds`.
inline int waitForDravik(pid_t child, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Ends the program as the end of the desktop session does; its exit code, or -1 when it had to be
// killed.
inline int endDravikSession(pid_t child) {
    kill(child, SIGTERM);
    const int code = waitForDravik(child, 30);
    if (code == -1) {
        kill(child, SIGKILL);
        waitForDravik(child, 10);
    }
    return code;
}

}  // namespace TestSupport
