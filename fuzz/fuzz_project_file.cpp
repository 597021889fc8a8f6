// libs: dravik_project base
// Arbitrary project files: loading never crashes, and whatever loads is saved in a form that
// loads back with the same name, exclude paths, sources and launch profiles.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ProjectModel.h"
#include "base/io/FileLoaderRegistry.h"

namespace {

// Holds the temporary folder shared by all inputs of the process. The first input creates it and
// pins the application folders inside it; every input then overwrites one project file there,
// loads it, saves it and loads it again to compare. The exit handler reads this variable to delete
// the folder.
std::string root;

void removeWorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string workFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/dravik-fuzz-project-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        // The slash matters, as the paths below are made by plain concatenation.
        root = std::string(pattern) + "/";
        std::atexit(removeWorkFolder);
        AppUtil::Folders folders;
        folders.gameUserProfile = root + "My Games/";
        folders.hiddenUserProfile = root + "local/";
        folders.programDir = root + "program/";
        AppUtil::pinFolders(folders);
        FileLoaderRegistry::instance().addLoader(new NativeFileLoader(0));
        return root;
    }();
    return folder;
}

void write(const std::string& path, const uint8_t* data, size_t size) {
    // Opening this way truncates, so a shorter input keeps no tail of the previous one.
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && fwrite(data, 1, size, file) != size) std::abort();
    fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = workFolder() + "input.dvp";
    write(path, data, size);
    ProjectModel model;
    // Refusing a file is a valid outcome; the checks below bind only what loaded.
    if (!model.load(path)) return 0;
    if (!model.save()) std::abort();
    ProjectModel again;
    if (!again.load(path)) std::abort();
    if (again.projectName != model.projectName || again.excludePaths != model.excludePaths ||
        again.sources.size() != model.sources.size() || again.launchProfiles.size() != model.launchProfiles.size())
        std::abort();
    // The counts were found equal above, so one index serves both lists.
    for (size_t i = 0; i < model.launchProfiles.size(); ++i) {
        if (again.launchProfiles[i].name != model.launchProfiles[i].name) std::abort();
    }
    return 0;
}
