/*
 * Looks up single settings in the user's system.ini and uses them to find the game's folder.
 * Nothing is kept between calls, so an edit of the file takes effect at the next look-up. The
 * search for the game prefers the configured folder, taken as it stands, and otherwise reads
 * Steam's library list and each library's manifest until an existing folder turns up. A Steam file
 * that cannot be read counts as empty text and yields no values.
 */
#include "base/platform/SystemSettings.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "base/StringUtil.h"
#include "base/platform/Folders.h"

namespace Platform {

namespace {

bool isFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The quoted values that follow a quoted key in a Steam .acf/.vdf text: "key"  "value".
std::vector<std::string> vdfValues(const std::string& text, const std::string& key) {
    std::vector<std::string> values;
    const std::string quotedKey = "\"" + key + "\"";
    for (size_t pos = 0; (pos = text.find(quotedKey, pos)) != std::string::npos;) {
        pos += quotedKey.size();
        size_t open = text.find_first_not_of(" \t", pos);
        // A key followed by anything but a quoted value, such as a block on the next line, is
        // skipped and the search goes on behind it.
        if (open == std::string::npos || text[open] != '"') continue;
        std::string value;
        size_t i = open + 1;
        for (; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
            // The character after a backslash is taken as it is, so "a\\b" yields a\b and an
            // escaped quote does not end the value.
            if (text[i] == '\\' && i + 1 < text.size()) ++i;  // "\\" in library paths
            value += text[i];
        }
        // A value cut off by a line end or the end of the text is dropped.
        if (i < text.size() && text[i] == '"') values.push_back(value);
        pos = i;
    }
    return values;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string systemSettingsPath() {
    std::string config;
    if (!getConfigDir(config)) return std::string();
    return config + "/dravik/system.ini";
}

bool getSystemSetting(const std::string& key, std::string& out) {
    std::string path = systemSettingsPath();
    if (path.empty()) return false;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::string t = StringUtil::trim(line);
        if (t.empty() || t[0] == '#') continue;
        size_t eq = t.find('=');
        // The line is split at its first '=', so "a = b=c" gives key "a" and value "b=c". The
        // first line with the key decides, even if its value is empty.
        if (eq == std::string::npos || StringUtil::trim(t.substr(0, eq)) != key) continue;
        std::string value = StringUtil::trim(t.substr(eq + 1));
        if (value.empty()) return false;
        out = value;
        return true;
    }
    return false;
}

bool findGameInstallLocation(std::string& out) {
    std::string value;
    if (getSystemSetting("game.installLocation", value)) {
        out = value;
        return true;
    }
    std::string appId;
    if (!getSystemSetting("game.steamAppId", appId)) return false;
    uint32_t id = 0;
    const char* end = StringUtil::parseUnsigned(appId.c_str(), id);
    // The whole text must be a number: "12x" stops at the x and is refused, as is 0.
    if (*end != '\0' || id == 0) return false;

    std::string home;
    if (!getHomeDir(home)) return false;
    std::vector<std::string> libraries = {home + "/.local/share/Steam", home + "/.steam/steam"};
    // Only the two standard places are scanned for further libraries; the bound is fixed because
    // the list grows inside the loop.
    for (size_t i = 0; i < 2; ++i)
        for (const std::string& extra : vdfValues(readText(libraries[i] + "/steamapps/libraryfolders.vdf"), "path"))
            libraries.push_back(extra);
    for (const std::string& library : libraries) {
        std::string manifest = readText(library + "/steamapps/appmanifest_" + std::to_string(id) + ".acf");
        std::vector<std::string> dirs = vdfValues(manifest, "installdir");
        // The entry must be a plain folder name, since a slash or ".." would lead out of
        // steamapps/common.
        if (dirs.empty() || dirs[0].empty() || dirs[0].find('/') != std::string::npos || dirs[0] == "..") continue;
        std::string folder = library + "/steamapps/common/" + dirs[0];
        if (isFolder(folder)) {
            out = folder;
            return true;
        }
    }
    return false;
}

}  // namespace Platform
