/*
 * Turns TortoiseProc-style switches into a request, and a request into the argument list for the
 * svn command line. Unknown switches are skipped while parsing, and an unknown command gives an
 * empty argument list, which callers must check for.
 */
#include "base/platform/TortoiseProc.h"

#include <cstdlib>

namespace Platform {

TortoiseRequest parseTortoiseArguments(const std::vector<std::string>& arguments) {
    TortoiseRequest request;
    for (const std::string& argument : arguments) {
        // rfind with position 0 tests for a prefix; the 9 is the length of "/command:".
        if (argument.rfind("/command:", 0) == 0) {
            request.command = argument.substr(9);
        } else if (argument.rfind("/path:", 0) == 0) {
            std::string group = argument.substr(6);
            size_t start = 0;
            // "a*b" gives a and b, and empty pieces are dropped. After a trailing star start
            // equals size(), which substr still accepts.
            while (start <= group.size()) {
                size_t star = group.find('*', start);
                std::string path = group.substr(start, star == std::string::npos ? std::string::npos : star - start);
                if (!path.empty()) request.paths.push_back(path);
                if (star == std::string::npos) break;
                start = star + 1;
            }
        } else if (argument.rfind("/line:", 0) == 0) {
            request.line = int32_t(std::strtol(argument.c_str() + 6, nullptr, 10));
        }
    }
    return request;
}

bool tortoiseCommandChanges(const std::string& command) {
    return command == "update" || command == "commit" || command == "revert" || command == "add";
}

std::vector<std::string> svnArgumentsFor(const TortoiseRequest& request, const std::string& commitMessage) {
    std::vector<std::string> arguments;
    const std::string& c = request.command;
    if (c == "update" || c == "add")
        arguments = {c};
    else if (c == "revert")
        arguments = {"revert", "--depth", "infinity"};
    else if (c == "commit")
        arguments = {"commit", "-m", commitMessage};
    else if (c == "log")
        arguments = {"log", "-v", "-l", "100"};
    else if (c == "blame")
        arguments = {"blame"};
    else if (c == "diff")
        arguments = {"diff"};
    else
        return {};
    // Goes right behind the subcommand and keeps svn from waiting at a prompt. The list has at
    // least one entry here.
    arguments.insert(arguments.begin() + 1, "--non-interactive");
    arguments.push_back("--");
    for (const std::string& path : request.paths)
        arguments.push_back(path.find('@') == std::string::npos ? path : path + "@");
    return arguments;
}

}  // namespace Platform
