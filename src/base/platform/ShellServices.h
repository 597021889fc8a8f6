#pragma once
// What the Windows shell gives the editors: opening a file in its default program. The program
// that opens files is the setting "shell.openProgram" of system.ini (default "xdg-open"); it
// gets the path as its one argument, never through a shell.

#include <cstdint>
#include <functional>
#include <string>

namespace Shell {

// The shell's error codes that the editors log (ShellExecute's numbering), 0 for none.
enum ShellError : int32_t {
    ShellOk = 0,
    ShellFileNotFound = 2,
    ShellAccessDenied = 5,
    ShellNoAssociation = 31,
};

// The shell error for an exit code of the opening program (xdg-open's numbering: 2 missing
// file, 3 no tool, 4 the action failed, 5 no permission).
int32_t shellErrorForExitCode(int32_t exitCode);
// The logged text of a shell error; empty for codes that log nothing.
const char* shellErrorText(int32_t code);

// Starts the opening program with the path and returns at once; the program is waited for on a
// thread of its own, which logs the error text of a failure ("%s\n"). done (may be empty) is
// called on that thread with the shell error. False when the program could not be started (that
// is logged as "no program for the type").
bool openWithDefaultProgram(const std::string& path, std::function<void(int32_t)> done = {});

// The file: address of an absolute path; every byte but letters, digits, "-._~" and '/' is
// percent-encoded, so the address holds no quote, blank or bracket.
std::string fileUri(const std::string& path);

// Shows a file selected in its folder: the desktop's file manager is asked over the session bus
// (org.freedesktop.FileManager1.ShowItems, through gdbus); when that fails the folder is opened
// with the opening program, the folder's path as its one argument. done (may be empty) is called
// on a thread of its own: true when the file manager took the request.
void showInFolder(const std::string& path, std::function<void(bool)> done = {});

}  // namespace Shell
