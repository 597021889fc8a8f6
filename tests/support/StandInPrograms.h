#pragma once
// Small shell programs that stand in for outside tools (svn, TortoiseProc, the desktop's opener)
// and record how they were called, so a test sees exactly what the program ran.

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/TempDir.h"

namespace TestSupport {

// Writes `text` (a script with its "#!" line) at `path` and makes it executable.
inline void writeProgram(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), 0755);
}

// A program standing in for xdg-open at dir/bin/record, named by dir/config/dravik/system.ini (the
// caller points XDG_CONFIG_HOME at dir/config): it writes its arguments, each ended by a NUL byte,
// to dir/args (which appears whole, by a rename) and exits with `exitCode`.
inline void installOpenRecorder(const TempDir& dir, int exitCode = 0) {
    dir.mkdir("bin");
    writeProgram(dir / "bin/record", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + dir.path() +
                                         "args.tmp\"\nmv \"" + dir.path() + "args.tmp\" \"" + dir.path() +
                                         "args\"\nexit " + std::to_string(exitCode) + "\n");
    dir.write("config/dravik/system.ini", "shell.openProgram = " + dir.path() + "bin/record\n");
}

}  // namespace TestSupport
