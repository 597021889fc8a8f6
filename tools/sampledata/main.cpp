// sample_userdata <project.dvp> <script> <line> [launch profile]
// Gives a project per-user data for this computer and user (the file dravik reads when it opens
// the project) holding one line breakpoint and the chosen launch profile. An existing file is
// the user's and is left alone. The line counts from 1, as an editor shows it.
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ProjectModel.h"
#include "base/FileUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/xml/DomXMLFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sample_userdata <project.dvp> <script> <line> [launch profile]\n");
        return 2;
    }
    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
    std::error_code error;
    const std::string project = std::filesystem::absolute(argv[1], error).lexically_normal().generic_string();
    const std::string script = std::filesystem::absolute(argv[2], error).lexically_normal().generic_string();
    const long line = std::strtol(argv[3], nullptr, 10);
    if (line < 1 || FileUtil::getPathType(script) != 1) {
        std::fprintf(stderr, "sample_userdata: no script %s or no line %s\n", argv[2], argv[3]);
        return 2;
    }
    ProjectModel& model = ProjectModel::instance();
    if (!model.load(project)) {
        std::fprintf(stderr, "sample_userdata: cannot load %s\n", project.c_str());
        return 1;
    }
    const std::string path = AppUtil::getUserDataPath();
    if (FileUtil::getPathType(path) == 1) return 0;
    DomXMLFile userData;
    userData.create(path.c_str(), "corvaneDebuggerProjectUserData");
    if (argc > 4) userData.setValue("corvaneDebuggerProjectUserData#selectedLaunchProfile", argv[4]);
    BreakpointManager breakpoints;
    breakpoints.addLineBreakpoint(script, uint32_t(line - 1));
    breakpoints.save(userData);
    if (!userData.save()) {
        std::fprintf(stderr, "sample_userdata: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
