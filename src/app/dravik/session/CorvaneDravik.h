#pragma once
// The session controller: it owns the settings document "dravik.xml" and the log file
// "dravik_log.txt" of the profile folder, and the debug session (DebugSession: the debugger
// link, its listener operations, the memory tracker), the one object between the game and the
// windows. The frame reaches the debugger through it.

#include "app/dravik/debugger/session/DebugSession.h"
#include "base/xml/DomXMLFile.h"

#include <memory>
#include <string>

class FileLogSink;
class SessionFrame;

class CorvaneDravik {
public:
    // Both folders are UTF-8 and end with '/'. Registers the log file sink; the debugger link
    // listens on debuggerPort (0: a free port) of every local address, or of bindAddress.
    CorvaneDravik(std::string programFolder, std::string profileFolder,
                  uint16_t debuggerPort = TCPDebugInterface::defaultConnectionPort, uint32_t bindAddress = 0);
    ~CorvaneDravik();
    CorvaneDravik(const CorvaneDravik&) = delete;
    CorvaneDravik& operator=(const CorvaneDravik&) = delete;

    // The frame also receives the debug session's calls; null detaches it (its destructor).
    void setFrame(SessionFrame* frame);
    SessionFrame* getFrame() const { return frame_; }

    // Loads the profile's "dravik.xml" and has the frame restore its layout from it. A file
    // that cannot be loaded is offered to be replaced by the template; the process ends with
    // code 1 when the user declines or the template fails too.
    void loadSettings();
    // Opens the given project, else the one remembered in the settings; true when no project
    // was opened.
    bool openStartupProject(const std::string& path);
    // Writes the frame's settings into a fresh document that replaces the file in one step.
    [[nodiscard]] bool saveSettings();

    // Per-tick work of the frame's timer: pumps the debugger link.
    void update() { debug_->update(); }
    bool isConnected() const { return debug_->isConnected(); }
    TCPDebugInterface& getInterface() { return debug_->getInterface(); }
    void requestScopeLocals(uint32_t stackDepth) { debug_->requestScopeLocals(stackDepth); }
    DebugSession& getDebugSession() { return *debug_; }
    // Starts the game (see DebugSession::launch); the process id, 0 when it did not start.
    pid_t launch(const std::string& executable, const std::string& commandLine, const std::string& workingFolder,
                 bool autoConnect) {
        return debug_->launch(executable, commandLine, workingFolder, autoConnect);
    }
    const char* getTrackedName(uint32_t id) const { return debug_->getTrackedName(id); }
    const std::map<uint64_t, MemoryAllocation>& getAllocations() const { return debug_->getAllocations(); }
    void setDeltaListener(MemTrackerDeltaListener* listener) { debug_->setDeltaListener(listener); }
    IVariableSource& getLocalVariableSource() { return debug_->getLocalVariableSource(); }
    IVariableSource& getGlobalVariableSource() { return debug_->getGlobalVariableSource(); }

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
    std::unique_ptr<Prompts> prompts_;
    std::unique_ptr<DebugSession> debug_;
};
