#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Exactly one of these is returned by getFileType; callers test masks of them.
struct FileType {
    enum Value : uint32_t {
        Other = 0x1,
        Lua = 0x2,
        Xml = 0x4,
        Scena = 0x8,
        Image = 0x10,
        DensityMap = 0x20,
        Ies = 0x40,
        Sound = 0x80,
        DpuListing = 0x100,
        Vsl = 0x200,
        Text = 0x400,
    };
};

// Helpers that several windows share: stored paths with path variables, file types, the name
// of the per-user project data file and the game's VERSION file. Stateless apart from the
// special folders, which are looked up on each call (tests may pin them).
namespace AppUtil {

// The folders behind the path variables, each ending in '/' (empty when unknown).
struct Folders {
    std::string gameUserProfile;    // documents folder + "My Games/"    -> "%gameuserprofile%/"
    std::string hiddenUserProfile;  // local application-data folder     -> "%hiddenuserprofile%/"
    std::string programDir;         // folder of the running program      (scriptBindings/, gameSources/)
    std::string gameInstallDir;     // the installed game's folder, empty when none is known
};

// The folders as the system gives them (looked up once; gameInstallDir left empty), or the
// pinned ones (see pinFolders).
Folders getFolders();
// The installed game's folder from our settings (read at each call), or the pinned one.
std::string getGameInstallDir();
// Tests pin the folders to a temporary tree; std::nullopt returns to the system's folders.
void pinFolders(std::optional<Folders> folders);

// True for "X:...", "\\server..." and, on this platform, "/...".
bool isAbsolutePath(const std::string& path);

// path without a leading prefix (compared without regard to case), else path unchanged.
std::string stripPrefixNoCase(const std::string& prefix, const std::string& path);
// Stored form of an absolute path: relative to baseFolder, absolute, or with a path variable.
std::string toPathVariables(const std::string& baseFolder, const std::string& path);
// Absolute form of a stored path.
std::string expandPathVariables(const std::string& baseFolder, const std::string& storedPath);

// Trimmed text of gameFolder's "VERSION" (a trailing "x64/" or "x86/" folder is skipped); empty
// when the file is missing or empty.
std::string readGameVersion(const std::string& gameFolder);

bool isKnownExtension(const std::string& extension);
bool isKnownFile(const std::string& path);
FileType::Value getFileType(const std::string& path);

// Per-user data file of the open project: project file path without extension, computer name,
// user name and "dvpu" joined by dots.
std::string getUserDataPath();
// The same name for a given project file, computer and user (what getUserDataPath builds on).
std::string makeUserDataPath(const std::string& projectFilePath, const std::string& computerName,
                             const std::string& userName);

}  // namespace AppUtil
