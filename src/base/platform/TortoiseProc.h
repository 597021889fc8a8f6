#pragma once
// The stand-in for TortoiseSVN's dialog program: how its argument vector ("/command:commit",
// "/path:a.lua*b.lua", "/line:12") reads, and the svn run each command becomes.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct TortoiseRequest {
    std::string command;             // update, commit, revert, add, log, blame, diff
    std::vector<std::string> paths;  // the "/path:" group split at '*'
    int32_t line = 0;                // "/line:", blame only
};

// Reads the arguments after the program name; unknown arguments are ignored.
TortoiseRequest parseTortoiseArguments(const std::vector<std::string>& arguments);

// The svn arguments (without the program) of a request: paths after "--", those holding '@'
// with a trailing '@'. commitMessage is used by commit only. Empty for an unknown command.
std::vector<std::string> svnArgumentsFor(const TortoiseRequest& request, const std::string& commitMessage);

// Whether the command changes the working copy (and is confirmed first) or only shows text.
bool tortoiseCommandChanges(const std::string& command);

}  // namespace Platform
