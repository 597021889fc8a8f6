#pragma once
// The session controller: it owns the settings document "dravik.xml" and the log file
// "dravik_log.txt" of the profile folder, and is the one object between the debugger link and
// the windows. The debugger-facing half (link, listener operations, memory tracker) belongs to
// the debug session and is not built yet: until then the controller is never connected.

#include "base/xml/DomXMLFile.h"

#include <memory>
#include <string>

class FileLogSink;
class SessionFrame;

class CorvaneDravik {
public:
    // Both folders are UTF-8 and end with '/'. Registers the log file sink.
    CorvaneDravik(std::string programFolder, std::string profileFolder);
    ~CorvaneDravik();
    CorvaneDravik(const CorvaneDravik&) = delete;
    CorvaneDravik& operator=(const CorvaneDravik&) = delete;

    void setFrame(SessionFrame* frame) { frame_ = frame; }
    SessionFrame* getFrame() const { return frame_; }

    // Loads the profile's "dravik.xml" and has the frame restore its layout from it. A file
    // that cannot be loaded is offered to be replaced by the template; the process ends with
    // code 1 when the user declines or the template fails too.
    void loadSettings();
    // Opens the given project, else the one remembered in the settings; true when no project
    // was opened.
    bool openStartupProject(const std::string& path);
    // Writes the frame's settings into a fresh document that replaces the file in one step.
    bool saveSettings();

    // Per-tick work of the frame's timer.
    void update();
    bool isConnected() const { return connected_; }

    DomXMLFile& getSettings() { return settings_; }
    const std::string& getSettingsPath() const { return settingsPath_; }
    const std::string& getProgramFolder() const { return programFolder_; }
    const std::string& getProfileFolder() const { return profileFolder_; }

    // How the load failure questions are answered; the default shows message boxes.
    struct Prompts {
        virtual ~Prompts() = default;
        virtual bool askReplaceBrokenSettings(const std::string& message) = 0;
        virtual void reportBrokenSettings(const std::string& message) = 0;
        virtual void exitProcess(int code) = 0;
    };
    void setPrompts(std::unique_ptr<Prompts> prompts);

private:
    DomXMLFile settings_;
    std::string settingsPath_;
    std::string programFolder_;
    std::string profileFolder_;
    std::unique_ptr<FileLogSink> logSink_;
    SessionFrame* frame_ = nullptr;
    bool connected_ = false;
    std::unique_ptr<Prompts> prompts_;
};
