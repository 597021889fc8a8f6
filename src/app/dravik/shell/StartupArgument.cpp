/*
 * Turns the command-line argument into a path with normalised separators and sorts it by extension
 * into project, known document or nothing.
 */
#include "app/dravik/shell/StartupArgument.h"

#include "app/dravik/project/AppUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

#include <unistd.h>

#include <climits>

StartupArgument classifyStartupArgument(const std::string& argument) {
    StartupArgument result;
    std::string path = argument;
    PathUtil::normalizeSeparators(path);
    // A running instance that is handed the file has another working folder.
    char folder[PATH_MAX];
    if (!path.empty() && !PathUtil::isAbsolute(path) && getcwd(folder, sizeof folder)) {
        std::string absolute;
        PathUtil::makeAbsolute(std::string(folder) + "/", path, absolute);
        PathUtil::cleanPath(absolute);
        path = absolute;
    }
    std::string extension;
    PathUtil::getExtension(path, extension);
    // Lower case comes first, so "LEVEL.DVP" is taken as a project too.
    StringUtil::toLower(extension);
    // The extension alone decides; whether the file exists is not asked here.
    if (extension == ".xdb" || extension == ".dvp") {
        result.path = path;
        result.isProject = true;
    } else if (AppUtil::isKnownExtension(extension)) {
        result.path = path;
    }
    return result;
}
