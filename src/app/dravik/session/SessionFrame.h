#pragma once
// What the session controller calls on the main frame: its settings half here, the debug
// session's operations (run and connection state, the debugger windows) in DebugSessionViews.
// The frame implements it; keeping it narrow lets the session be built and tested without the
// frame's windows.

#include <string>

#include "app/dravik/debugger/session/DebugSessionViews.h"

class DomXMLFile;
class wxWindow;

class SessionFrame : public DebugSessionViews {
public:
    virtual void LoadLayout(DomXMLFile& settings) = 0;
    virtual void SaveLayout(DomXMLFile& settings) = 0;
    // Opens a project; true when it is open.
    virtual bool OpenProject(const std::string& path) = 0;
    // Path of the project to remember in the settings (empty when none).
    virtual std::string GetProjectFilePath() const = 0;
    virtual wxWindow* GetFrameWindow() = 0;
};
