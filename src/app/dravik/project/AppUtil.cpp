/*
 * Turns absolute paths into the text a project stores and back again, sorts files by extension,
 * and composes the name of the per-user data file. toPathVariables and expandPathVariables are the
 * two directions of one mapping and share the variables table and the folders from getFolders.
 * Those folders come from the system once per process unless pinFolders has set a replacement,
 * which sits behind pinnedLock and is consulted first on each lookup. isKnownFile and getFileType
 * lower-case the extension and then search two separate tables.
 */
#include "app/dravik/project/AppUtil.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unistd.h>

#include "app/dravik/project/ProjectModel.h"
#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/SystemUtil.h"

namespace AppUtil {

namespace {

std::mutex pinnedLock;
std::optional<Folders> pinnedFolders;

struct Variable {
    const char* name;
    std::string Folders::*folder;
    const char* below;  // folder below the base folder, or empty
};

// The order matters: toPathVariables picks rows 0 and 1 as whole user folders and rows 2 and 3 as
// folders below programDir, by index. Each name ends in '/', as the folders do, so one can replace
// the other without adding or losing a separator.
const Variable variables[] = {
    {"%gameuserprofile%/", &Folders::gameUserProfile, ""},
    {"%hiddenuserprofile%/", &Folders::hiddenUserProfile, ""},
    {"%debuggerscriptbindings%/", &Folders::programDir, "scriptBindings/"},
    {"%debuggergamesources%/", &Folders::programDir, "gameSources/"},
};

struct TypeRow {
    const char* extension;
    FileType::Value type;
};

const TypeRow typeTable[] = {
    {".lua", FileType::Lua},         {".xml", FileType::Xml},         {".xsd", FileType::Xml},
    {".scena", FileType::Scena},     {".png", FileType::Image},       {".jpg", FileType::Image},
    {".dds", FileType::Image},       {".ast", FileType::Image},       {".dxt", FileType::Image},
    {".dmap", FileType::DensityMap}, {".rlei", FileType::DensityMap}, {".ies", FileType::Ies},
    {".wav", FileType::Sound},       {".ogg", FileType::Sound},       {".vsl", FileType::Vsl},
    {".txt", FileType::Text},
};

const char* const knownExtensions[] = {".lua", ".xml", ".scena", ".png", ".jpg", ".dds", ".dmap", ".rlei",
                                       ".ast", ".ies", ".dxt",   ".wav", ".ogg", ".txt", ".vsl"};

}  // namespace

// The lock is released before the static is initialised. The lambda runs once per process, so a
// folder that could not be found on the first call stays empty from then on. The result is a copy,
// so a later pinFolders does not change what a caller already holds.
Folders getFolders() {
    {
        std::lock_guard<std::mutex> guard(pinnedLock);
        if (pinnedFolders) return *pinnedFolders;
    }
    static const Folders system = [] {
        Folders folders;
        std::string dir;
        if (PathUtil::getUserDataDir(dir, false, false)) folders.gameUserProfile = dir;
        dir.clear();
        if (PathUtil::getUserDataDir(dir, true, false)) folders.hiddenUserProfile = dir;
        dir.clear();
        if (PathUtil::getExecutableDir(dir)) {
            // "a/../" pairs would defeat the prefix tests below.
            PathUtil::cleanPath(dir);
            folders.programDir = dir;
        }
        return folders;
    }();
    return system;
}

std::string getGameInstallDir() {
    {
        std::lock_guard<std::mutex> guard(pinnedLock);
        if (pinnedFolders) return pinnedFolders->gameInstallDir;
    }
    std::string dir;
    if (!PathUtil::findGameInstallDir(dir)) dir.clear();
    return dir;
}

void pinFolders(std::optional<Folders> folders) {
    std::lock_guard<std::mutex> guard(pinnedLock);
    pinnedFolders = std::move(folders);
}

bool isAbsolutePath(const std::string& path) { return PathUtil::isAbsolute(path); }

std::string stripPrefixNoCase(const std::string& prefix, const std::string& path) {
    if (StringUtil::startsWithNoCase(path, prefix)) return path.substr(prefix.size());
    return path;
}

std::string toPathVariables(const std::string& baseFolder, const std::string& path) {
    const Folders folders = getFolders();
    std::string result;
    // The comparison runs on lower-cased copies, with the original spelling passed beside them. A
    // result four or more steps up is dropped and the path kept absolute.
    if (!PathUtil::makeRelative(StringUtil::toLowerCopy(baseFolder), StringUtil::toLowerCopy(path), path, result) ||
        result.starts_with("../../../../"))
        result = path;

    // One step up, such as "../other/x.lua", stays relative; an absolute result, or one two or
    // three steps up, is tried against the two user folders. With gameUserProfile "/d/My Games/",
    // the path "/d/My Games/a/b.xml" becomes "%gameuserprofile%/a/b.xml".
    if (isAbsolutePath(result) || result.starts_with("../../")) {
        for (int i = 0; i < 2; ++i) {
            const std::string& folder = folders.*variables[i].folder;
            if (!folder.empty() && StringUtil::startsWithNoCase(path, folder)) {
                result = variables[i].name + path.substr(folder.size());
                break;
            }
        }
    }

    // This step also replaces short relative results, so a file below scriptBindings/ or
    // gameSources/ gets its variable wherever the project lies. A leading '%' means the step above
    // has already chosen one.
    if (!result.empty() && result[0] != '%' && !folders.programDir.empty()) {
        for (int i = 2; i < 4; ++i) {
            const std::string folder = folders.programDir + variables[i].below;
            if (StringUtil::startsWithNoCase(path, folder)) {
                result = variables[i].name + path.substr(folder.size());
                break;
            }
        }
    }
    return result;
}

// A variable counts only at the very start of the text, in either letter case. Its folder, the
// sub-folder from the table and the remaining text are then simply strung together.
std::string expandPathVariables(const std::string& baseFolder, const std::string& storedPath) {
    if (isAbsolutePath(storedPath)) return storedPath;
    for (const Variable& variable : variables) {
        const std::string name = variable.name;
        if (StringUtil::startsWithNoCase(storedPath, name)) {
            const Folders folders = getFolders();
            return folders.*variable.folder + variable.below + storedPath.substr(name.size());
        }
    }
    std::string out;
    PathUtil::makeAbsolute(baseFolder, storedPath, out);
    return out;
}

std::string readGameVersion(const std::string& gameFolder) {
    std::string folder = gameFolder;
    // Only four characters go: "game/x64/" becomes "game/". The remaining slash is needed because
    // "VERSION" is appended without a separator.
    if (folder.size() > 4 &&
        (StringUtil::endsWithNoCase(folder, "/x64/") || StringUtil::endsWithNoCase(folder, "/x86/")))
        folder.resize(folder.size() - 4);
    const std::string path = folder + "VERSION";
    char* data = nullptr;
    uint32_t size = 0;
    if (!FileUtil::readFile(path.c_str(), &data, &size, 0)) return std::string();
    const std::string text(data, size);
    delete[] data;
    return StringUtil::trim(text);
}

// Compares exactly, so the extension must come lower-cased and with its dot, as isKnownFile passes
// it.
bool isKnownExtension(const std::string& extension) {
    return std::any_of(std::begin(knownExtensions), std::end(knownExtensions),
                       [&](const char* known) { return extension == known; });
}

bool isKnownFile(const std::string& path) {
    std::string extension;
    PathUtil::getExtension(path, extension);
    return isKnownExtension(StringUtil::toLowerCopy(extension));
}

// Names beginning with "DPU:" are settled before the extension is looked at, and that prefix is
// case-sensitive: "DPU:S1" gives Vsl, "DPU:" alone gives DpuListing.
FileType::Value getFileType(const std::string& path) {
    if (path.compare(0, 4, "DPU:") == 0)
        return path.size() > 4 && path[4] == 'S' ? FileType::Vsl : FileType::DpuListing;
    std::string extension;
    PathUtil::getExtension(path, extension);
    extension = StringUtil::toLowerCopy(extension);
    for (const TypeRow& row : typeTable) {
        if (extension == row.extension) return row.type;
    }
    return FileType::Other;
}

std::string makeUserDataPath(const std::string& projectFilePath, const std::string& computerName,
                             const std::string& userName) {
    std::string base;
    PathUtil::removeExtension(projectFilePath, base);
    return base + "." + computerName + "." + userName + ".dvpu";
}

std::string getUserDataPath() {
    // The computer name stands in for the Windows NetBIOS name; the host name is its nearest kin.
    char host[256] = {};
    std::string computerName = "UNKNOWN";
    // One byte less than the buffer is offered, so the zeroed last byte ends the text even if the
    // host name is cut short.
    if (gethostname(host, sizeof(host) - 1) == 0 && host[0] != '\0') computerName = host;
    std::string userName;
    if (!SystemUtil::getUserName(userName) || userName.empty()) userName = "unknown";
    return makeUserDataPath(ProjectModel::instance().projectFilePath, computerName, userName);
}

}  // namespace AppUtil
