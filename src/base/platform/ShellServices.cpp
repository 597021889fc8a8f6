/*
 * Starts desktop programs that open a file or show it in its folder, and turns an opening
 * program's exit code into a shell error with a log text. Both entry points start the child on the
 * caller's thread, then leave the waiting to a detached thread, which calls done when the child
 * has ended. When the file manager cannot be asked or refuses, showInFolder falls back to opening
 * the folder through openWithDefaultProgram. If the child cannot even be started, done runs on the
 * caller's thread before the function returns.
 */
#include "base/platform/ShellServices.h"

#include "base/Log.h"
#include "base/ProcessLauncher.h"
#include "base/platform/SystemSettings.h"

#include <memory>
#include <thread>

namespace Shell {

int32_t shellErrorForExitCode(int32_t exitCode) {
    switch (exitCode) {
        case 0: return ShellOk;
        case 2: return ShellFileNotFound;
        case 5: return ShellAccessDenied;
        case 3:
        case 4: return ShellNoAssociation;
        default: return ShellOk;  // other failures have no code in the shell's table
    }
}

const char* shellErrorText(int32_t code) {
    switch (code) {
        case 2: return "The specified file was not found.";
        case 3: return "The specified path was not found.";
        case 5: return "The operating system denied access to the specified file.";
        case 8: return "There was not enough memory to complete the operation.";
        case 26: return "A sharing violation occurred.";
        case 27: return "The file name association is incomplete or invalid.";
        case 28: return "The DDE transaction could not be completed because the request timed out.";
        case 29: return "The DDE transaction failed.";
        case 30:
            return "The DDE transaction could not be completed because other DDE transactions were being processed.";
        case 31:
            return "There is no application associated with the given file name extension.This error will also be "
                   "returned if you attempt to print a file that is not printable.";
        case 32: return "The specified DLL was not found.";
        default: return "";
    }
}

namespace {
// Codes without a text, ShellOk among them, reach done without a log line.
void report(int32_t code, const std::function<void(int32_t)>& done) {
    const char* text = shellErrorText(code);
    if (*text) LOG_ERROR("%s\n", text);
    if (done) done(code);
}
}  // namespace

bool openWithDefaultProgram(const std::string& path, std::function<void(int32_t)> done) {
    std::string program;
    // A key with no value counts as missing, so an empty "shell.openProgram" line also leads to
    // xdg-open.
    if (!Platform::getSystemSetting("shell.openProgram", program)) program = "xdg-open";
    // Shared so that the launcher outlives this function: the thread's copy of the pointer keeps
    // it until polling has ended.
    auto launcher = std::make_shared<ProcessLauncher>();
    if (!launcher->start(program.c_str(), std::vector<std::string>{path}, nullptr, ProcessLauncher::NoWindow)) {
        report(ShellNoAssociation, done);
        return false;
    }
    // The opening program may wait for a slow desktop; nobody on the UI thread waits for it.
    std::thread([launcher, done = std::move(done)] {
        bool exited = false;
        int32_t exitCode = 0;
        // Ends either with exited set or because poll itself returned false. In the second case
        // exitCode holds no result, so it is not translated and ShellOk is reported.
        while (launcher->poll(&exited, &exitCode, nullptr, 1000) && !exited) {
        }
        report(exited ? shellErrorForExitCode(exitCode) : ShellOk, done);
    }).detach();
    return true;
}

std::string fileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // The unsigned type matters: with a signed char, bytes above 127 would make c >> 4 a negative
    // index. Byte 0xC3 gives 12 and 3, hence "%C3"; a blank (0x20) gives "%20".
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

void showInFolder(const std::string& path, std::function<void(bool)> done) {
    const size_t slash = path.find_last_of('/');
    // The slash is kept, so "/a/b.txt" gives "/a/" and "/x" gives "/" instead of nothing. A bare
    // file name means the current folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    // The address is percent-encoded, so it cannot end the quoted text of the call's argument.
    const std::vector<std::string> arguments = {"call",
                                                "--session",
                                                "--dest",
                                                "org.freedesktop.FileManager1",
                                                "--object-path",
                                                "/org/freedesktop/FileManager1",
                                                "--method",
                                                "org.freedesktop.FileManager1.ShowItems",
                                                "['" + fileUri(path) + "']",
                                                ""};
    auto launcher = std::make_shared<ProcessLauncher>();
    if (!launcher->start("gdbus", arguments, nullptr, ProcessLauncher::NoWindow | ProcessLauncher::CaptureOutput)) {
        static_cast<void>(openWithDefaultProgram(folder));
        if (done) done(false);
        return;
    }
    std::thread([launcher, folder, done = std::move(done)] {
        bool exited = false;
        int32_t exitCode = 0;
        std::string output;
        while (launcher->poll(&exited, &exitCode, &output, 1000) && !exited) {
        }
        // done tells only whether the file manager took the request; it gets false even if the
        // fallback then opens the folder.
        const bool shown = exited && exitCode == 0;
        if (!shown) static_cast<void>(openWithDefaultProgram(folder));
        if (done) done(shown);
    }).detach();
}

}  // namespace Shell
