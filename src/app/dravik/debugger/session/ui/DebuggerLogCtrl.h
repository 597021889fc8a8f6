#pragma once
// The debugger's log window: the tab "Main Log" collects the game's log lines and the frame's
// own messages; further tabs show text log files opened through the last tab "+", each read
// again (100 ms after the last change of a burst) when its file changes on disk. A double-click
// on a line naming "file.lua:line" opens that place.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/fswatcher.h>
#include <wx/timer.h>
#include <wx/window.h>

class wxAuiNotebook;
class wxAuiNotebookEvent;
class wxTextCtrl;

class DebuggerLogCtrl : public wxWindow {
public:
    explicit DebuggerLogCtrl(wxWindow* parent, const wxString& name = "panel");
    ~DebuggerLogCtrl() override;

    // Appends exactly length bytes, decoded as UTF-8 (bytes that are not UTF-8 show as
    // replacement characters); no line break is added.
    void AppendText(const char* text, uint32_t length);

    // Opens a file page as if the file had been chosen in the "+" dialog; false (and no page)
    // when the file cannot be read whole or is empty.
    bool OpenLogFile(const wxString& chosenPath);
    // What the "+" tab asks; by default the "Open Log File" dialog (empty: cancelled).
    void SetFileChooser(std::function<wxString()> chooser) { chooser_ = std::move(chooser); }

    // The line under a text position of a page, handled as a double-click there.
    void GoToSourceOfLine(wxTextCtrl* page, const std::string& lineText);
    // Line index from the text after ".lua:" (never below 0); the file part is everything before.
    static bool ParseSourceLine(const std::string& lineText, std::string& file, int32_t& lineIndex);

    wxAuiNotebook* GetNotebook() const { return notebook_; }
    wxTextCtrl* GetMainLog() const { return mainLog_; }
    wxWindow* GetAddPage() const { return addPage_; }
    const std::map<wxTextCtrl*, std::string>& GetOpenFiles() const { return openFiles_; }
    const std::map<std::string, int>& GetWatchedFolders() const { return watchedFolders_; }
    // Number of reloads done (one per page per timer run).
    int GetReloadCount() const { return reloadCount_; }

private:
    void OnContextMenu(wxContextMenuEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnPageChanging(wxAuiNotebookEvent& event);
    void OnPageClose(wxAuiNotebookEvent& event);
    void OnFileSystemEvent(wxFileSystemWatcherEvent& event);
    void OnReloadTimer(wxTimerEvent& event);
    void OnTextDoubleClick(wxMouseEvent& event);

    wxTextCtrl* NewTextPage();
    void ReleaseFolder(const std::string& path);
    bool EnsureWatcher();
    static bool ReadWholeFile(const std::string& path, std::string& out);

    wxAuiNotebook* notebook_ = nullptr;
    wxTextCtrl* mainLog_ = nullptr;
    wxWindow* addPage_ = nullptr;
    std::unique_ptr<wxFileSystemWatcher> watcher_;
    std::map<wxTextCtrl*, std::string> openFiles_;
    std::map<std::string, int> watchedFolders_;
    wxTimer reloadTimer_;
    std::vector<wxTextCtrl*> pendingReloads_;
    std::function<wxString()> chooser_;
    int reloadCount_ = 0;

    wxDECLARE_EVENT_TABLE();
};

// UTF-8 bytes to a window text; malformed sequences become U+FFFD instead of emptying the text.
wxString utf8ToWindowText(const char* text, size_t length);
