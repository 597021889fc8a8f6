#pragma once
// The reporter's command line. Keys are compared exactly; a key's value is the argument after
// its first occurrence (none when it is the last argument). The look-ups run over every
// argument, the program path and the attachments after "--" included. Arguments are UTF-8.

#include <optional>
#include <string>
#include <vector>

struct CrashReportArguments {
    int appId = 0;
    std::optional<std::string> version;
    std::optional<std::string> revision;
    std::optional<std::string> exePath;
    std::optional<std::string> dumpPath;
    std::optional<std::string> gpuCrashList;
    std::optional<std::string> luaFile;
    bool send = false;
    std::vector<std::string> attachments;

    // appId of 1 or more, a version and a revision that can be sent as header values, and a
    // script-error file or both the crashed program and its dump.
    bool isValid() const;
    // The first of "-version" and "-revision" whose value holds a byte below 0x20 or 0x7F (a line
    // break would add header lines to every request); null when neither does.
    const char* unsendableKey() const;
};

// The value after "-app" read as a decimal integer (sign and leading digits; "2x" is 2), 0 when
// absent or not a number.
int appIdArgument(int argc, const char* const* argv);
const char* argumentValue(int argc, const char* const* argv, const char* key);
bool hasSendFlag(int argc, const char* const* argv);
// The arguments after the first "--": their start and count (null and 0 without "--").
const char* const* argumentsAfterSeparator(int argc, const char* const* argv, int& count);

CrashReportArguments parseArguments(int argc, const char* const* argv);
