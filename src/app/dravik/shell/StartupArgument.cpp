#include "app/dravik/shell/StartupArgument.h"

#include "app/dravik/project/AppUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

StartupArgument classifyStartupArgument(const std::string& argument) {
    StartupArgument result;
    std::string path = argument;
    PathUtil::normalizeSeparators(path);
    std::string extension;
    PathUtil::getExtension(path, extension);
    StringUtil::toLower(extension);
    if (extension == ".xdb" || extension == ".dvp") {
        result.path = path;
        result.isProject = true;
    } else if (AppUtil::isKnownExtension(extension)) {
        result.path = path;
    }
    return result;
}
