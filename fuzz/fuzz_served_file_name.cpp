// libs: dravik_debugger
// Names a game asks the file service for, against a real served folder on disk that holds names
// in mixed letter case and links that lead in and out: whatever the name, the path handed to the
// file layer is empty (refused) or an existing real path (no link left in it) inside the root.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/dravik/debugger/TCPDebugInterface.h"

namespace {
namespace fs = std::filesystem;

struct ServedFolder {
    fs::path base;
    std::string root;  // its real path

    ServedFolder() {
        char pattern[] = "/tmp/dravik-fuzz-served-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        base = pattern;
        const fs::path served = base / "Served";
        fs::create_directories(served / "Scripts/Deep");
        fs::create_directories(base / "outside");
        std::ofstream(served / "Scripts/Main.lua") << "x";
        std::ofstream(served / "Scripts/Deep/b.lua") << "x";
        std::ofstream(base / "secret") << "x";
        std::ofstream(base / "outside/x.lua") << "x";
        fs::create_symlink("../secret", served / "linkfile");
        fs::create_symlink("../outside", served / "LinkDir");
        fs::create_symlink("/", served / "rootlink");
        fs::create_symlink("Scripts", served / "inner");
        fs::create_symlink("../../Served/Scripts/../linkfile", served / "Scripts/Deep/up");
        fs::create_symlink("loop", served / "loop");
        char real[PATH_MAX];
        if (!::realpath(served.c_str(), real)) std::abort();
        root = real;
    }
    ~ServedFolder() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ServedFolder folder;  // made once per process, removed at exit
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string path = TCPDebugInterface::confinedPath(folder.root, name);
    if (path.empty()) return 0;
    if (path != folder.root && path.compare(0, folder.root.size() + 1, folder.root + "/") != 0) std::abort();
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real) || path != real) std::abort();  // exists, and no link is left in it
    return 0;
}
