#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One source folder of the project and how the game names it.
struct ProjectSource {
    std::string path;         // absolute folder, ending in '/' when it exists
    std::string gamePrefix;   // the game's name for the folder; empty when it needs no mapping
    std::string localPrefix;  // the local folder that gamePrefix stands for
};

// A named parameter set for the game's command line.
struct LaunchProfile {
    std::string name;
    std::string parameters;
};

// A game version found on this computer.
struct GameInstallation {
    std::string version;           // text of the game's VERSION file
    std::string gameSourceZip;     // archive of the game's scripts, or empty
    std::string gameSourceFolder;  // the archive path without ".zip" and with '/', or empty
    std::string scriptBinding;     // that version's script-binding file
    std::string name;              // "Velmora2025" for the installed game, empty beside the program
};

// What other threads may read of the open project: an immutable copy, replaced as a whole each
// time the UI thread publishes a change.
struct ProjectSnapshot {
    std::string projectFilePath;
    std::string projectName;
    std::vector<ProjectSource> sources;
    std::string excludePaths;  // ';'-separated, as typed
    std::vector<std::string> searchRoots;
    std::string gameUserProfileAppDirectory;
    uint32_t connectionPort = 61407;
    uint32_t listeningPort = 61408;
    bool builtInTableWriteProtection = true;
    uint64_t revision = 0;  // grows with every publish

    std::vector<std::string> getSourcePaths() const;
};

// The open project. Its fields are read and written on the UI thread only; other threads take
// snapshot(), which the UI thread refreshes with publish() after every change (the operations
// below publish by themselves; code that writes fields directly calls publish() when done).
class ProjectModel {
public:
    static constexpr uint32_t DefaultConnectionPort = 61407;
    static constexpr uint32_t DefaultListeningPort = 61408;

    std::string projectName;
    std::vector<ProjectSource> sources;
    std::string projectFilePath;
    uint32_t connectionPort = DefaultConnectionPort;
    uint32_t listeningPort = DefaultListeningPort;
    std::string excludePaths;
    std::string launchWorkingDirectory;
    std::string launchExecutable;
    std::vector<LaunchProfile> launchProfiles;
    std::string gameSourceDirectory;
    std::string gameUserProfileAppDirectory;
    std::string scriptBinding;
    std::vector<GameInstallation> installations;
    int32_t selectedInstallation = -1;
    bool editorProject = false;
    bool builtInTableWriteProtection = true;

    static ProjectModel& instance();

    // Project file.
    void reset();
    // On failure the project stays as it was; reason (when given) receives why, as logged.
    [[nodiscard]] bool load(const std::string& path, std::string* reason = nullptr);
    [[nodiscard]] bool save() const;  // false (and logged) when the file could not be replaced
    void setProjectFilePath(const std::string& path);
    std::string resolvePath(const std::string& storedPath) const;
    void getSourcePaths(std::vector<std::string>& out) const;
    void getLaunchProfiles(std::vector<std::string>& names, std::vector<std::string>& parameters) const;
    void setLaunchProfiles(const std::vector<std::string>& names, const std::vector<std::string>& parameters);

    // Game installations and path mapping.
    void detectInstallations();
    void getInstallationNames(std::vector<std::string>& out) const;
    void createDefault(const std::string& projectFile);
    std::string getDefaultProjectPath() const;
    void setGameSourceDirectory(const std::string& folderText);
    void updateSourceMappings();
    std::string toGamePath(const std::string& localPath) const;
    std::string fromGamePath(const std::string& gamePath) const;
    void getSearchRoots(std::vector<std::string>& out) const;
    bool isInSourcePaths(const std::string& path) const;
    bool validate(std::vector<std::string>& messages) const;

    // The installation selected by selectedInstallation, or null.
    const GameInstallation* getSelectedInstallation() const;
    // The stored form of an absolute path (relative to the project file's folder or with a
    // path variable), as the project file holds it.
    std::string toStoredPath(const std::string& absolutePath) const;
    // The text of the project file as save() writes it.
    std::string serialize() const;

    // Thread-safe publication of what other threads read.
    void publish();
    std::shared_ptr<const ProjectSnapshot> snapshot() const;

    // Holds back publishing while a group of changes is made and publishes once at its end, so
    // other threads never see a half-changed project.
    class ChangeGroup {
    public:
        explicit ChangeGroup(ProjectModel& modelArg) : model(modelArg) { ++modelArg.groupDepth; }
        ~ChangeGroup() {
            if (--model.groupDepth == 0) model.publish();
        }
        ChangeGroup(const ChangeGroup&) = delete;
        ChangeGroup& operator=(const ChangeGroup&) = delete;

    private:
        ProjectModel& model;
    };

    ProjectModel() = default;
    ProjectModel(const ProjectModel&) = delete;
    ProjectModel& operator=(const ProjectModel&) = delete;

private:
    std::string getProjectFolder() const;

    int groupDepth = 0;
    mutable std::mutex snapshotLock;
    std::shared_ptr<const ProjectSnapshot> published = std::make_shared<ProjectSnapshot>();
};
