/*
 * Finds per-user and process folders by asking the environment first and the system second. The
 * data, config and documents lookups all fall back on getHomeDir, and the documents lookup also
 * reads a file below the folder that getConfigDir returns. Each function returns false when its
 * sources fail, and writes out only once it has an answer.
 */
#include "base/platform/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace Platform {

namespace {

bool absoluteEnv(const char* name, std::string& out) {
    const char* v = std::getenv(name);
    // An unset, empty or relative value is refused alike, so the caller goes on to its fallback.
    if (!v || v[0] != '/') return false;
    out = v;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return true;
}

}  // namespace

bool getExecutablePath(std::string& out) {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return false;
        // readlink adds no terminator and cuts a long target silently, so a completely filled
        // buffer may hold a cut path. It is doubled from 4096 bytes and tried again, up to 1 MiB.
        if (size_t(n) < buffer.size()) {
            out.assign(buffer.data(), size_t(n));
            return true;
        }
        if (buffer.size() >= (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool getHomeDir(std::string& out) {
    if (absoluteEnv("HOME", out)) return true;
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* result = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested.
    // pw_dir points into buffer and must be copied before returning.
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir ||
        result->pw_dir[0] != '/')
        return false;
    out = result->pw_dir;
    return true;
}

bool getLocalAppDataDir(std::string& out) {
    if (absoluteEnv("XDG_DATA_HOME", out)) return true;
    std::string home;
    if (!getHomeDir(home)) return false;
    out = home + "/.local/share";
    return true;
}

bool getConfigDir(std::string& out) {
    if (absoluteEnv("XDG_CONFIG_HOME", out)) return true;
    std::string home;
    if (!getHomeDir(home)) return false;
    out = home + "/.config";
    return true;
}

bool getDocumentsDir(std::string& out) {
    std::string home, config;
    if (!getHomeDir(home)) return false;
    if (getConfigDir(config)) {
        // Lines look like XDG_DOCUMENTS_DIR="$HOME/Documents"; only "$HOME/..." and absolute
        // paths are valid there.
        std::ifstream in(config + "/user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            const std::string key = "XDG_DOCUMENTS_DIR=\"";
            if (line.compare(0, key.size(), key) != 0) continue;
            size_t close = line.find('"', key.size());
            if (close == std::string::npos) break;
            std::string value = line.substr(key.size(), close - key.size());
            // With home "/home/u", the value "$HOME/Docs" becomes "/home/u/Docs"; the 5 is the
            // length of "$HOME".
            if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
            // Leaving the loop here selects the default below; later lines are not tried.
            if (value.empty() || value[0] != '/') break;
            while (value.size() > 1 && value.back() == '/') value.pop_back();
            // A documents folder equal to the home folder means "not configured".
            if (value == home) break;
            out = value;
            return true;
        }
    }
    out = home + "/Documents";
    return true;
}

bool getCurrentDirectory(std::string& out) {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        // ERANGE means the buffer was too small; other errors would not go away with a larger one.
        if (errno != ERANGE || buffer.size() >= (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
    out = buffer.data();
    return true;
}

}  // namespace Platform
