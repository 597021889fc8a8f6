/*
 * Holds the open project, reads and writes its XML file, and translates paths between the local
 * disk and the game. load resolves stored paths to absolute ones and serialize turns most of them
 * back with AppUtil's path variables. The chosen game installation and the source list feed
 * updateSourceMappings, whose prefixes toGamePath and fromGamePath then use. Changes end in
 * publish, which copies the state into an immutable snapshot; snapshotLock guards just that shared
 * pointer, not the model's own fields. Installations must be detected before a project is loaded
 * if the project is to select one of them.
 */
#include "app/dravik/project/ProjectModel.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <tinyxml2.h>

#include "app/dravik/project/AppUtil.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/xml/DomXMLFile.h"

namespace {

const char* const RootName = "corvaneDravikProject";
const char* const OlderRootName = "corvaneDebuggerProject";
const char* const UserProfileFolderName = "Velmora2025";
const char* const DefaultGameFolder = "C:/Program Files(x86)/Velmora 2022/";
const char* const DefaultExecutable = "x64/Velmora2022Game.exe";
const char* const DefaultScriptBinding = "sdk/debugger/scriptBinding.xml";
const char* const DefaultProjectFileName = "NewProject.dvp";

// The numeric attribute rule of the project file: present, non-empty, and parsed up to its end
// or up to a '.'.
bool parseNumber(const char* text, uint32_t& out) {
    // "12" and "12.5" both give 12, while "12a", an empty text and a missing attribute are
    // refused. out is left untouched on refusal, so callers keep their default.
    if (text == nullptr || *text == '\0') return false;
    uint32_t value = 0;
    const char* end = StringUtil::parseUnsigned(text, value);
    if (*end != '\0' && *end != '.') return false;
    out = value;
    return true;
}

std::string escaped(std::string text) {
    StringUtil::escapeXml(text);
    return text;
}

// Counts child elements of whatever name, and gives 0 when the key is missing.
size_t countChildElements(DomXMLFile& document, const char* key) {
    tinyxml2::XMLElement* element = document.resolvePath(key, false, nullptr, nullptr);
    size_t count = 0;
    if (element != nullptr) {
        for (tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            ++count;
    }
    return count;
}

std::string fileNameOf(const std::string& path, bool withExtension) {
    std::string name;
    PathUtil::getFileName(path, name, withExtension);
    return name;
}

std::string parentFolderOf(const std::string& path) {
    std::string parent;
    PathUtil::getParentPath(path, parent, true);
    return parent;
}

std::string currentDirectory() {
    std::string buffer(4096, '\0');
    // getcwd fails when the path does not fit the buffer or cannot be determined. The empty result
    // tells setProjectFilePath to keep the path relative.
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::string();
    buffer.resize(strlen(buffer.c_str()));
    return buffer;
}

std::string gameUserDataDir(bool create) {
    std::string dir = AppUtil::getFolders().gameUserProfile;
    // A folder that cannot be made shows when the game or a project file is written into it.
    if (create && !dir.empty()) static_cast<void>(FileUtil::createDirectory(dir.c_str()));
    return dir;
}

// A failed write never costs the old file (see FileUtil::replaceFile).
bool writeReplacing(const std::string& path, const std::string& text) {
    return FileUtil::replaceFile(path, text.data(), text.size());
}

}  // namespace

std::vector<std::string> ProjectSnapshot::getSourcePaths() const {
    std::vector<std::string> out;
    out.reserve(sources.size());
    for (const ProjectSource& source : sources) out.push_back(source.path);
    return out;
}

ProjectModel& ProjectModel::instance() {
    // Built on first use; the language makes that initialisation thread-safe.
    static ProjectModel model;
    return model;
}

// Leaves projectFilePath and installations alone: load and createDefault set the path themselves,
// and the detected installations do not belong to a project. The ports are set to their defaults
// here, and readPort in load relies on that.
void ProjectModel::reset() {
    projectName = "Untitled Project";
    sources.clear();
    connectionPort = DefaultConnectionPort;
    listeningPort = DefaultListeningPort;
    excludePaths.clear();
    launchWorkingDirectory.clear();
    launchExecutable.clear();
    launchProfiles.clear();
    gameSourceDirectory.clear();
    gameUserProfileAppDirectory.clear();
    scriptBinding.clear();
    selectedInstallation = -1;
    editorProject = false;
    publish();
}

bool ProjectModel::load(const std::string& path, std::string* reason) {
    DomXMLFile document;
    if (!document.load(path.c_str())) {
        if (reason) *reason = document.getLoadError();
        return false;
    }

    // Only a project file may replace the open project.
    tinyxml2::XMLElement* root = document.resolvePath(RootName, false, nullptr, nullptr);
    if (root == nullptr) root = document.resolvePath(OlderRootName, false, nullptr, nullptr);
    if (root == nullptr) {
        LOG_ERROR("Error: '%s' is not a project file.\n", path.c_str());
        if (reason) *reason = "'" + path + "' is not a project file.";
        return false;
    }

    // Opened ahead of reset, because reset, setGameSourceDirectory and updateSourceMappings each
    // call publish, which returns at once while groupDepth is above zero. The returns above come
    // before any change, so a failed load leaves the open project as it was.
    ChangeGroup changes(*this);
    reset();
    // Must come before the first resolvePath call, which resolves relative paths against this
    // file's folder.
    setProjectFilePath(path);

    // Files without a version come from the older layout: the single base folder becomes the
    // first source. Only the parsed document changes. The older root is read under the new name
    // even when a version is given, rather than loading as an empty project.
    if (StringUtil::equalsNoCase(root->Name(), OlderRootName)) root->SetName(RootName);
    uint32_t version = 0;
    const char* versionText = root->Attribute("version");
    // A version that is missing, unreadable or 0 counts as the older layout.
    if (!parseNumber(versionText, version) || version == 0) {
        const char* baseDirectory = document.getValue("corvaneDravikProject.projectBaseDirectory", false);
        if (baseDirectory != nullptr) {
            // Copied first, so that the text handed to setValue does not depend on the document
            // while it is being changed. This also has to precede the counting of sources below,
            // or the added element would be missed.
            const std::string value = baseDirectory;
            document.setValue("corvaneDravikProject.projectSources.source#path", value.c_str());
        }
    }

    // A number that is no port leaves the default, and says so: the link would use its low bits.
    auto readPort = [&](const char* attribute, uint32_t& field) {
        uint32_t port = 0;
        // The key is put together as "root#attribute". A missing or malformed number keeps the
        // default silently, whereas a parsed one outside the range, such as 70000, is logged.
        const char* text = document.getValue((std::string(RootName) + "#" + attribute).c_str(), false);
        if (!parseNumber(text, port)) return;
        if (port >= 1 && port <= 65535) {
            field = port;
            return;
        }
        LOG_WARNING("Warning: The project's %s %u is not a port (1 to 65535); the default %u is used: %s\n", attribute,
                    port, field, path.c_str());
    };
    readPort("connectionPort", connectionPort);
    readPort("listeningPort", listeningPort);

    const char* protection = document.getValue("corvaneDravikProject#builtInTableWriteProtection", false);
    // Protection is on unless the attribute says "false" in any letter case, so a missing or
    // misspelt value leaves it on.
    builtInTableWriteProtection = !(protection != nullptr && StringUtil::equalsNoCase(protection, "false"));
    const char* type = document.getValue("corvaneDravikProject#type", false);
    editorProject = type != nullptr && strcmp(type, "editor") == 0;
    const char* name = document.getValue("corvaneDravikProject.projectName", false);
    projectName = name != nullptr ? name : "Unknown Name";

    const size_t sourceCount = countChildElements(document, "corvaneDravikProject.projectSources");
    sources.resize(sourceCount);
    // Large enough for the longest key below: the launch profile's "#parameters" key takes 82
    // characters with a 20-digit index.
    char key[128];
    for (size_t i = 0; i < sourceCount; ++i) {
        // The index in brackets picks the n-th source element, counted from 0.
        snprintf(key, sizeof(key), "corvaneDravikProject.projectSources.source(%zu)#path", i);
        const char* value = document.getValue(key, false);
        sources[i].path = resolvePath(value != nullptr ? value : "");
    }

    if (const char* value = document.getValue("corvaneDravikProject.excludePaths", false)) excludePaths = value;

    if (const char* value = document.getValue("corvaneDravikProject.gameSourceDirectory", false))
        setGameSourceDirectory(value);

    // Needs setGameSourceDirectory to have run, as that chooses the installation. A selected
    // installation's own binding file takes precedence over the path stored in the project.
    if (const GameInstallation* installation = getSelectedInstallation())
        scriptBinding = installation->scriptBinding;
    else if (const char* value = document.getValue("corvaneDravikProject.scriptBinding", false))
        scriptBinding = resolvePath(value);

    if (const char* value = document.getValue("corvaneDravikProject.gameUserProfileAppDirectory", false)) {
        gameUserProfileAppDirectory = resolvePath(value);
    } else {
        // Without a stored profile folder, the default one is created here before it is resolved,
        // since resolvePath adds a trailing '/' only to folders that exist.
        std::string folder = gameUserDataDir(true);
        if (!folder.empty()) {
            folder += UserProfileFolderName;
            folder += '/';
            static_cast<void>(FileUtil::createDirectory(folder.c_str()));  // as in gameUserDataDir
        }
        gameUserProfileAppDirectory = resolvePath(folder);
    }

    const char* executable = document.getValue("corvaneDravikProject.launchExecutable", false);
    launchExecutable = resolvePath(executable != nullptr ? executable : "");

    launchProfiles.clear();
    const size_t profileCount = countChildElements(document, "corvaneDravikProject.launchProfiles");
    for (size_t i = 0; i < profileCount; ++i) {
        snprintf(key, sizeof(key), "corvaneDravikProject.launchProfiles.launchProfile(%zu)#name", i);
        const char* profileName = document.getValue(key, false);
        // A profile counts only when both name and parameters are present; an empty parameters
        // attribute is not the same as a missing one.
        if (profileName == nullptr) continue;
        LaunchProfile profile;
        profile.name = profileName;
        snprintf(key, sizeof(key), "corvaneDravikProject.launchProfiles.launchProfile(%zu)#parameters", i);
        const char* parameters = document.getValue(key, false);
        if (parameters == nullptr) continue;
        // The reader has decoded the entities once already; older files rely on a second pass.
        profile.parameters = parameters;
        StringUtil::unescapeXml(profile.parameters);
        launchProfiles.push_back(std::move(profile));
    }
    // The list is kept from being empty, here as in setLaunchProfiles and createDefault.
    if (launchProfiles.empty()) launchProfiles.push_back({"default", ""});

    // Read after the executable, because the fallback is the folder that holds it.
    if (const char* value = document.getValue("corvaneDravikProject.launchWorkingDirectory", false))
        launchWorkingDirectory = resolvePath(value);
    else
        launchWorkingDirectory = resolvePath(parentFolderOf(launchExecutable));

    // Runs again although setGameSourceDirectory may have done it: at that point the profile
    // folder was not yet known, and a project without a game source entry has not had its mappings
    // computed at all.
    updateSourceMappings();
    return true;
}

std::string ProjectModel::getProjectFolder() const { return parentFolderOf(projectFilePath); }

std::string ProjectModel::toStoredPath(const std::string& absolutePath) const {
    return AppUtil::toPathVariables(getProjectFolder(), absolutePath);
}

std::string ProjectModel::serialize() const {
    // Every value is escaped, so that names and paths holding XML's reserved characters read
    // back unchanged. (Launch parameters get one decoding more on reading, which older files
    // rely on; plain text survives both.)
    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n";
    text += "<corvaneDravikProject";
    if (editorProject) text += " type=\"editor\"";
    text += " version=\"1\"";
    text += " connectionPort=\"" + std::to_string(connectionPort) + "\"";
    text += " listeningPort=\"" + std::to_string(listeningPort) + "\"";
    text += " builtInTableWriteProtection=\"";
    text += builtInTableWriteProtection ? "true" : "false";
    text += "\">\n";
    text += "    <projectName>" + escaped(projectName) + "</projectName>\n";
    text += "    <projectSources>\n";
    // Source paths are written as they stand in the model, without the conversion to a stored form
    // that the other paths get.
    for (const ProjectSource& source : sources) text += "        <source path=\"" + escaped(source.path) + "\" />\n";
    text += "    </projectSources>\n";
    text += "    <excludePaths>" + escaped(excludePaths) + "</excludePaths>\n";
    text += "    <gameUserProfileAppDirectory>" + escaped(toStoredPath(gameUserProfileAppDirectory)) +
            "</gameUserProfileAppDirectory>\n";
    // The form written here decides what setGameSourceDirectory finds on the next load. With no
    // installation, the folder and the binding file are both stored as paths.
    const GameInstallation* installation = getSelectedInstallation();
    if (installation == nullptr) {
        text += "    <gameSourceDirectory>" + escaped(toStoredPath(gameSourceDirectory)) + "</gameSourceDirectory>\n";
        text += "    <scriptBinding>" + escaped(toStoredPath(scriptBinding)) + "</scriptBinding>\n";
    } else if (!installation->name.empty()) {
        // For a named installation the archive's file name alone is stored. setGameSourceDirectory
        // compares the unresolved text with each archive's file name, so the project still finds
        // it where the profile folder lies elsewhere.
        text += "    <gameSourceDirectory>" + escaped(fileNameOf(installation->gameSourceZip, true)) +
                "</gameSourceDirectory>\n";
    } else if (!installation->gameSourceZip.empty()) {
        // A version beside the program: its archive's stored form selects it again on reading.
        text += "    <gameSourceDirectory>" + escaped(toStoredPath(installation->gameSourceZip)) +
                "</gameSourceDirectory>\n";
    } else {
        // Nothing selects a version without an archive again; keep its binding file instead.
        text += "    <gameSourceDirectory></gameSourceDirectory>\n";
        text += "    <scriptBinding>" + escaped(toStoredPath(installation->scriptBinding)) + "</scriptBinding>\n";
    }
    text +=
        "    <launchWorkingDirectory>" + escaped(toStoredPath(launchWorkingDirectory)) + "</launchWorkingDirectory>\n";
    text += "    <launchExecutable>" + escaped(toStoredPath(launchExecutable)) + "</launchExecutable>\n";
    text += "    <launchProfiles>\n";
    for (const LaunchProfile& profile : launchProfiles) {
        text += "        <launchProfile name=\"" + escaped(profile.name) + "\" parameters=\"" +
                escaped(profile.parameters) + "\" />\n";
    }
    text += "    </launchProfiles>\n";
    text += "</corvaneDravikProject>";
    return text;
}

bool ProjectModel::save() const {
    if (projectFilePath.empty()) {
        LOG_ERROR("Error: The project has no file to be saved to.\n");
        return false;
    }
    const std::string text = serialize();
    // The text is complete before the file is touched, and the write goes through a replacement,
    // so a failure leaves the earlier project file in place.
    if (!writeReplacing(projectFilePath, text)) {
        LOG_ERROR("Error: Failed to save project file '%s'.\n", projectFilePath.c_str());
        return false;
    }
    return true;
}

void ProjectModel::setProjectFilePath(const std::string& path) {
    // Relative paths are resolved against the current directory now, so a later change of
    // directory does not move the project.
    if (AppUtil::isAbsolutePath(path)) {
        projectFilePath = PathUtil::getNormalizedSeparators(path);
        return;
    }
    const std::string current = currentDirectory();
    if (current.empty()) {
        projectFilePath = PathUtil::getNormalizedSeparators(path);
        return;
    }
    std::string base = PathUtil::getNormalizedSeparators(current);
    // The base needs its trailing '/' to be treated as a folder.
    if (base.empty() || base.back() != '/') base += '/';
    std::string out;
    PathUtil::makeAbsolute(base, PathUtil::getNormalizedSeparators(path), out);
    projectFilePath = PathUtil::getNormalizedSeparators(out);
}

// Turns stored text into a clean absolute path whose ending carries meaning: a trailing '/' says
// that the path is an existing folder at this moment. "mods/x/" in a project at "/p/" gives
// "/p/mods/x/" if that folder exists and "/p/mods/x" if not. Code comparing such results has to
// allow for both forms.
std::string ProjectModel::resolvePath(const std::string& storedPath) const {
    std::string result =
        AppUtil::expandPathVariables(getProjectFolder(), PathUtil::getNormalizedSeparators(storedPath));
    if (!result.empty()) {
        // "./" steps name no folder; kept, "<folder>/./" would never match a game path's prefix.
        std::string clean;
        PathUtil::normalizePath(result, clean);
        if (!clean.empty()) result = std::move(clean);
        while (result.size() > 1 && result.back() == '/') result.pop_back();
        if (!result.empty() && FileUtil::getPathType(result.c_str()) == 2) result += '/';
    }
    return result;
}

void ProjectModel::getSourcePaths(std::vector<std::string>& out) const {
    out.clear();
    for (const ProjectSource& source : sources) out.push_back(source.path);
}

// Appends to both lists without clearing them, unlike getSourcePaths. Entries at the same index
// belong together if the lists start with equal length.
void ProjectModel::getLaunchProfiles(std::vector<std::string>& names, std::vector<std::string>& parameters) const {
    for (const LaunchProfile& profile : launchProfiles) {
        names.push_back(profile.name);
        parameters.push_back(profile.parameters);
    }
}

void ProjectModel::setLaunchProfiles(const std::vector<std::string>& names,
                                     const std::vector<std::string>& parameters) {
    launchProfiles.clear();
    // names decides the length: missing parameters become empty and surplus ones are ignored.
    for (size_t i = 0; i < names.size(); ++i)
        launchProfiles.push_back({names[i], i < parameters.size() ? parameters[i] : std::string()});
    if (launchProfiles.empty()) launchProfiles.push_back({"default", ""});
    publish();
}

// Returns null when nothing is selected. The pointer refers to an element of installations, so it
// must not be kept while that vector may grow or be replaced.
const GameInstallation* ProjectModel::getSelectedInstallation() const {
    if (selectedInstallation < 0 || static_cast<size_t>(selectedInstallation) >= installations.size()) return nullptr;
    return &installations[static_cast<size_t>(selectedInstallation)];
}

// Adds to installations without clearing it; selectedInstallation is an index into that list. The
// copy in the user profile comes first and is the one that gets a name, followed by the versions
// beside the program. The name is what serialize and getInstallationNames use to tell the two
// kinds apart.
void ProjectModel::detectInstallations() {
    const AppUtil::Folders folders = AppUtil::getFolders();

    std::string userData = gameUserDataDir(true);
    if (!userData.empty()) {
        const std::string profile = userData + UserProfileFolderName + "/";
        if (FileUtil::createDirectory(profile.c_str())) {
            const std::string versionPath = profile + "VERSION";
            if (FILE* file = fopen(versionPath.c_str(), "rb")) {
                // At most 32 bytes are read, which leaves a terminating zero in the buffer. The
                // version ends at the first zero byte, if there is one.
                char buffer[33] = {};
                const size_t count = fread(buffer, 1, 32, file);
                fclose(file);
                GameInstallation installation;
                installation.version.assign(buffer, strnlen(buffer, count));
                const std::string zip = profile + "debugger/gameSource.zip";
                const std::string binding = profile + "debugger/scriptBinding.xml";
                // Both the archive and the binding file must exist, otherwise this installation is
                // left out altogether.
                if (FileUtil::getPathType(zip.c_str()) == 1 && FileUtil::getPathType(binding.c_str()) == 1) {
                    installation.gameSourceZip = zip;
                    // ".../gameSource.zip" gives ".../gameSource/", a folder that stands for the
                    // archive's contents in paths.
                    installation.gameSourceFolder = zip.substr(0, zip.size() - 4) + "/";
                    installation.scriptBinding = binding;
                    installation.name = UserProfileFolderName;
                    installations.push_back(std::move(installation));
                }
            }
        }
    }

    if (folders.programDir.empty()) return;
    const std::string bindingFolder = folders.programDir + "scriptBindings/";
    std::vector<DirEntry> entries;
    FileUtil::listDirectory(bindingFolder.c_str(), entries);
    // Goes through the listing backwards, so later names are offered first and also win first in
    // setGameSourceDirectory.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const std::string& name = entry->name;
        if (entry->type != 1 || name.size() < 4 || !StringUtil::endsWithNoCase(name, ".xml")) continue;
        const size_t dash = name.rfind('-');
        if (dash == std::string::npos) continue;
        GameInstallation installation;
        // The version is the text between the last '-' and ".xml". For "game-1.2.xml" the dash is
        // at 4 and the size is 12, so 12 - 4 - 5 = 3 characters from position 5 give "1.2".
        installation.version = dash + 1 <= name.size() - 4 ? name.substr(dash + 1, name.size() - 4 - (dash + 1)) : "";
        // Keeps the dot and swaps the letters after it: "game-1.2.xml" looks for "game-1.2.zip". A
        // version without that archive is still listed, with empty archive and folder fields.
        std::string zip = folders.programDir + "gameSources/" + name.substr(0, name.size() - 3) + "zip";
        if (FileUtil::getPathType(zip.c_str()) != 1) zip.clear();
        installation.gameSourceZip = zip;
        if (!zip.empty()) installation.gameSourceFolder = zip.substr(0, zip.size() - 4) + "/";
        installation.scriptBinding = bindingFolder + name;
        installations.push_back(std::move(installation));
    }
}

// Adds one name per installation in list order, so with an empty out the position of a name is its
// index in installations.
void ProjectModel::getInstallationNames(std::vector<std::string>& out) const {
    for (const GameInstallation& installation : installations) {
        if (!installation.name.empty()) {
            out.push_back("Current Installation - " + installation.name + " " + installation.version);
            continue;
        }
        std::string name = fileNameOf(installation.scriptBinding, false);
        for (char& c : name) {
            if (c == '_' || c == '-') c = ' ';
        }
        out.push_back(name);
    }
}

void ProjectModel::createDefault(const std::string& projectFile) {
    ChangeGroup changes(*this);
    reset();
    projectFilePath = PathUtil::getNormalizedSeparators(projectFile);

    projectName.clear();
    // Drops everything but letters, digits and '_', because the name also becomes a folder name
    // below: "My Mod-2.dvp" gives "MyMod2".
    for (char c : fileNameOf(projectFilePath, false)) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') projectName += c;
    }

    std::string gameFolder = AppUtil::getGameInstallDir();
    if (gameFolder.empty()) gameFolder = DefaultGameFolder;
    launchWorkingDirectory = gameFolder;
    launchExecutable = gameFolder + DefaultExecutable;
    gameSourceDirectory = gameFolder;
    scriptBinding = gameFolder + DefaultScriptBinding;

    gameUserProfileAppDirectory = gameUserDataDir(false) + UserProfileFolderName + "/";
    static_cast<void>(FileUtil::createDirectory(gameUserProfileAppDirectory.c_str()));  // as in gameUserDataDir

    // The prefixes stay empty, the form that updateSourceMappings gives to a folder inside the
    // profile.
    sources.push_back({gameUserProfileAppDirectory + "mods/" + projectName, "", ""});
    launchProfiles.push_back({"default", ""});
}

std::string ProjectModel::getDefaultProjectPath() const {
    std::string folder = gameUserDataDir(false);
    // Removes the nine characters of "My Games/" and keeps the slash before them. "docs/My Games/"
    // becomes "docs/", to which "My VLM 25 Mods/" is added; the 25 is the end of
    // UserProfileFolderName.
    if (StringUtil::endsWithNoCase(folder, "/My Games/")) folder.resize(folder.size() - 9);
    const std::string suffix(UserProfileFolderName + strlen(UserProfileFolderName) - 2);
    folder += "My VLM " + suffix + " Mods/";
    // Only the default offered by the file dialog; the user may choose another folder.
    static_cast<void>(FileUtil::createDirectory(folder.c_str()));
    return folder + DefaultProjectFileName;
}

void ProjectModel::setGameSourceDirectory(const std::string& folderText) {
    gameSourceDirectory = resolvePath(folderText);
    // Cleared first, so a folder matching no installation counts as a plain game source folder.
    // The first match in list order wins.
    selectedInstallation = -1;
    for (size_t i = 0; i < installations.size(); ++i) {
        const GameInstallation& installation = installations[i];
        // The folder form names no real folder, so it resolves without its '/'.
        if (installation.gameSourceFolder == gameSourceDirectory ||
            (!installation.gameSourceFolder.empty() && installation.gameSourceFolder == gameSourceDirectory + "/") ||
            installation.gameSourceZip == gameSourceDirectory ||
            fileNameOf(installation.gameSourceZip, true) == folderText) {
            selectedInstallation = static_cast<int32_t>(i);
            break;
        }
    }
    updateSourceMappings();
}

namespace {

// True when path lies in folder (folder given with or without its trailing '/').
bool isInFolder(const std::string& path, const std::string& folder) {
    // The character after the prefix is checked as well, so "/a/mods2" is not taken to lie in
    // "/a/mods". Letter case counts, and an empty folder contains nothing.
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    return folder.back() == '/' || path.size() == folder.size() || path[folder.size()] == '/';
}

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

// Gives each source a pair of prefixes that toGamePath and fromGamePath exchange. The cases are
// tried in order: inside the game's script root, inside the profile, then a folder of matching
// name under the profile's mods/ or pdlc/. If none applies, both prefixes stay empty and paths
// pass through unchanged. Must be rerun whenever the sources, the game folder or the profile
// folder change.
void ProjectModel::updateSourceMappings() {
    const std::string gameRoot = withSlash(gameSourceDirectory);
    const std::string profile = withSlash(gameUserProfileAppDirectory);
    for (ProjectSource& source : sources) {
        source.gamePrefix.clear();
        source.localPrefix.clear();
        const std::string folder = withSlash(source.path);
        // For the root "/g/" and the source "/g/data/scripts/", gamePrefix becomes
        // "data/scripts/". A source that is the root itself gets an empty gamePrefix but a filled
        // localPrefix.
        if (isInFolder(folder, gameRoot)) {
            // Inside the game's script root: the game names it relative to that root.
            source.gamePrefix = folder.substr(gameRoot.size());
            source.localPrefix = folder;
            continue;
        }
        // The game reaches folders inside its own profile by their own paths.
        if (profile.empty() || isInFolder(folder, profile)) continue;

        auto tryModFolders = [&](const std::string& modName) {
            if (modName.empty()) return false;
            for (const char* kind : {"mods/", "pdlc/"}) {
                const std::string candidate = profile + kind + modName + "/";
                // The folder has to exist in the profile at this moment; creating it later has no
                // effect until the mappings are computed again.
                if (FileUtil::getPathType(candidate.c_str()) == 2) {
                    source.gamePrefix = candidate;
                    source.localPrefix = folder;
                    return true;
                }
            }
            return false;
        };

        std::string trimmed = source.path;
        if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
        // Takes the last component and cuts it at its last dot: "/w/FieldPack.dev/" is looked up
        // as "FieldPack".
        std::string modName = trimmed.substr(trimmed.rfind('/') == std::string::npos ? 0 : trimmed.rfind('/') + 1);
        const size_t dot = modName.rfind('.');
        if (dot != std::string::npos) modName.resize(dot);
        if (tryModFolders(modName)) continue;
        // Second attempt for sources deeper in a "dlc" folder: "/w/dlc/barn/src/" yields "barn",
        // the part after the five characters of "/dlc/". Without a further '/' the last component
        // has already been tried above.
        const size_t dlc = source.path.find("/dlc/");
        if (dlc != std::string::npos) {
            const size_t start = dlc + 5;
            const size_t end = source.path.find('/', start);
            if (end != std::string::npos) tryModFolders(source.path.substr(start, end - start));
        }
    }
    publish();
}

// With an installation selected, the sources are not consulted and only the archive's folder
// prefix is removed. Otherwise the first source whose localPrefix fits decides.
std::string ProjectModel::toGamePath(const std::string& localPath) const {
    if (const GameInstallation* installation = getSelectedInstallation())
        return AppUtil::stripPrefixNoCase(installation->gameSourceFolder, localPath);
    for (const ProjectSource& source : sources) {
        if (!source.localPrefix.empty() && localPath.compare(0, source.localPrefix.size(), source.localPrefix) == 0)
            return source.gamePrefix + localPath.substr(source.localPrefix.size());
    }
    return localPath;
}

std::string ProjectModel::fromGamePath(const std::string& gamePath) const {
    if (const GameInstallation* installation = getSelectedInstallation())
        return AppUtil::expandPathVariables(installation->gameSourceFolder,
                                            PathUtil::getNormalizedSeparators(gamePath));
    for (const ProjectSource& source : sources) {
        std::string candidate;
        if (source.localPrefix.empty() && source.gamePrefix.empty()) {
            candidate = gamePath;
        } else {
            // The game may spell its own folders in another case.
            if (source.gamePrefix.size() >= gamePath.size() ||
                !StringUtil::startsWithNoCase(gamePath, source.gamePrefix))
                continue;
            candidate = source.localPrefix + gamePath.substr(source.gamePrefix.size());
        }
        // Several sources can fit the same game path, so the first candidate that is an existing
        // file is taken. If none is, the game path is returned unchanged, and callers cannot
        // assume a local file.
        if (FileUtil::getPathType(candidate.c_str()) == 1) return candidate;
    }
    return gamePath;
}

// Appends in search order: the project's sources come before the game's own archive or folder.
void ProjectModel::getSearchRoots(std::vector<std::string>& out) const {
    for (const ProjectSource& source : sources) out.push_back(source.path);
    if (const GameInstallation* installation = getSelectedInstallation())
        out.push_back(installation->gameSourceZip);
    else if (!gameSourceDirectory.empty())
        out.push_back(gameSourceDirectory);
}

bool ProjectModel::isInSourcePaths(const std::string& path) const {
    for (const ProjectSource& source : sources) {
        if (isInFolder(path, source.path)) return true;
    }
    return false;
}

// Empty paths are not checked. Messages are appended to what the caller already has, and the
// result depends only on those added here.
bool ProjectModel::validate(std::vector<std::string>& messages) const {
    const size_t before = messages.size();
    if (!scriptBinding.empty() && FileUtil::getPathType(scriptBinding.c_str()) != 1)
        messages.push_back("Script binding file does not exists. " + scriptBinding);
    if (!launchExecutable.empty() && FileUtil::getPathType(launchExecutable.c_str()) != 1)
        messages.push_back("Launch executable does not exists. " + launchExecutable);
    return messages.size() == before;
}

void ProjectModel::publish() {
    // Inside a group the intermediate states are held back, so readers do not see a half-loaded
    // project.
    if (groupDepth > 0) return;
    auto next = std::make_shared<ProjectSnapshot>();
    next->projectFilePath = projectFilePath;
    next->projectName = projectName;
    next->sources = sources;
    next->excludePaths = excludePaths;
    getSearchRoots(next->searchRoots);
    next->gameUserProfileAppDirectory = gameUserProfileAppDirectory;
    next->connectionPort = connectionPort;
    next->listeningPort = listeningPort;
    next->builtInTableWriteProtection = builtInTableWriteProtection;
    std::lock_guard<std::mutex> guard(snapshotLock);
    // The copying above happens without the lock; only the revision and the exchange need it.
    // published must not be null here, and the revision grows by one with each exchange.
    next->revision = published->revision + 1;
    published = std::move(next);
}

// The caller shares ownership, so its snapshot stays valid and unchanged after later publishes.
// Comparing revision shows whether a newer one has appeared.
std::shared_ptr<const ProjectSnapshot> ProjectModel::snapshot() const {
    std::lock_guard<std::mutex> guard(snapshotLock);
    return published;
}
