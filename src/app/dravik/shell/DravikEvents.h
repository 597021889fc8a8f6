#pragma once
// The program's own command events. Event types are allocated once during static
// initialisation; their values never leave the process. Classes with string fields own deep
// copies, so a posted or queued clone never shares text with its sender.

#include <wx/event.h>

#include "app/dravik/analysis/AnalysisEvents.h"  // EVT_LUA_SYMBOL_UPDATE, EVT_CONTENT_ANALYSIS
#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/project/SvnStatus.h"  // SvnChange
#include "app/dravik/symbols/SymbolEvents.h"  // completion, outline and XML-context events

#include <cstdint>
#include <string>

class TextEditBase;

// Go to a place: a line counted from 0 when isLine, else a caret position.
class GoToFileLocationEvent : public wxCommandEvent {
public:
    GoToFileLocationEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new GoToFileLocationEvent(*this); }
    std::string file;
    int32_t value = 0;
    bool isLine = false;
};

class AddToWatchEvent : public wxCommandEvent {
public:
    AddToWatchEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new AddToWatchEvent(*this); }
    std::string expression;
};

class SetDebugTypeEvent : public wxCommandEvent {
public:
    SetDebugTypeEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new SetDebugTypeEvent(*this); }
    uint8_t kind = 0;  // 0 source, 1 disassembly
};

class RunConsoleCommandEvent : public wxCommandEvent {
public:
    RunConsoleCommandEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new RunConsoleCommandEvent(*this); }
    std::string command;
};

class ReportErrorEvent : public wxCommandEvent {
public:
    ReportErrorEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new ReportErrorEvent(*this); }
    std::string message;
};

class OpenFileEvent : public wxCommandEvent {
public:
    OpenFileEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new OpenFileEvent(*this); }
    std::string path;
    bool selectInExplorer = false;
};

class RenameFileEvent : public wxCommandEvent {
public:
    RenameFileEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new RenameFileEvent(*this); }
    std::string oldPath;
    std::string newPath;
};

class DeleteFileEvent : public wxCommandEvent {
public:
    DeleteFileEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new DeleteFileEvent(*this); }
    std::string path;
};

class ChangeCallstackDepthEvent : public wxCommandEvent {
public:
    ChangeCallstackDepthEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new ChangeCallstackDepthEvent(*this); }
    int32_t depth = 0;
};

// One editor to save; processed synchronously, the editor is not owned.
class SaveFileEvent : public wxCommandEvent {
public:
    SaveFileEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new SaveFileEvent(*this); }
    TextEditBase* editor = nullptr;
};

class StatusSearchAnimationEvent : public wxCommandEvent {
public:
    StatusSearchAnimationEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new StatusSearchAnimationEvent(*this); }
    bool start = false;
};

// Always built on the sender's stack and processed at once.
class OpenLuadocForSymbolEvent : public wxCommandEvent {
public:
    OpenLuadocForSymbolEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new OpenLuadocForSymbolEvent(*this); }
    std::string name;
    int32_t kind = 0;  // 0 engine symbol, 1 insert point
};

// Event types. Those carried by classes of other subsystems are declared here with the
// wxCommandEvent base, which their classes derive from; handlers cast to the subsystem's class.
// The search engine's three events are declared with their classes in search/ui/SearchEvents.h.
wxDECLARE_EVENT(EVT_GO_TO_FILE_LOCATION, GoToFileLocationEvent);
wxDECLARE_EVENT(EVT_NAVIGATION_HISTORY_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_OPEN_FILE, OpenFileEvent);
wxDECLARE_EVENT(EVT_RENAME_FILE, RenameFileEvent);
wxDECLARE_EVENT(EVT_DELETE_FILE, DeleteFileEvent);
wxDECLARE_EVENT(EVT_SAVE_PROJECT, wxCommandEvent);
wxDECLARE_EVENT(EVT_SAVE_FILE, SaveFileEvent);
wxDECLARE_EVENT(EVT_REPORT_ERROR, ReportErrorEvent);
wxDECLARE_EVENT(EVT_STATUS_SEARCH_ANIMATION, StatusSearchAnimationEvent);
wxDECLARE_EVENT(EVT_HOVER_CONTROL_CLICKED, wxCommandEvent);
wxDECLARE_EVENT(EVT_ADD_TO_WATCH, AddToWatchEvent);
wxDECLARE_EVENT(EVT_SET_DEBUG_TYPE, SetDebugTypeEvent);
wxDECLARE_EVENT(EVT_RUN_CONSOLE_COMMAND, RunConsoleCommandEvent);
wxDECLARE_EVENT(EVT_CHANGE_CALLSTACK_DEPTH, ChangeCallstackDepthEvent);
wxDECLARE_EVENT(EVT_OPEN_LUADOC_FOR_SYMBOL, OpenLuadocForSymbolEvent);
wxDECLARE_EVENT(EVT_FILES_CACHE_UPDATED, wxCommandEvent);
wxDECLARE_EVENT(EVT_INSERT_SNIPPET, wxCommandEvent);
wxDECLARE_EVENT(EVT_POPUP_CLOSE_REQUEST, wxCommandEvent);
wxDECLARE_EVENT(EVT_NOTEBOOK_STATE_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_EDITOR_STATE_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_USER_DROP_FILES, wxCommandEvent);
wxDECLARE_EVENT(EVT_IMAGE_ZOOM_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_IMAGE_PIXEL_POSITION_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_UPDATE_DONE, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_COMMIT_DONE, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_REVERT_DONE, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_DELETE_DONE, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_RENAME_DONE, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_LOCK_DONE, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_UNLOCK_DONE, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_ADD_DONE, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_PENDING_CHANGES, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_PATHS_VALIDATED, wxCommandEvent);
wxDECLARE_EVENT(EVT_SVN_ITEM_STATUS, wxCommandEvent);

// Subversion results, sent by the Subversion client's worker with the EVT_SVN_* types above.
#include <vector>

// Result of update, commit, revert, delete, rename, lock, unlock and add.
class SvnCommandStatusEvent : public wxCommandEvent {
public:
    SvnCommandStatusEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new SvnCommandStatusEvent(*this); }
    bool success = false;
    std::vector<std::string> paths;  // the command's paths as queued
    std::string output;
};

class SvnPathsValidatedEvent : public wxCommandEvent {
public:
    SvnPathsValidatedEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new SvnPathsValidatedEvent(*this); }
    std::vector<std::string> workingCopyRoots;
};

class SvnItemStatusEvent : public wxCommandEvent {
public:
    SvnItemStatusEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new SvnItemStatusEvent(*this); }
    std::string path;
    std::string lockOwner;
    std::string lockCreated;
    bool locked = false;
    bool lockedByUser = false;
    bool inRepository = true;  // false when unversioned or only added
    bool versioned = true;     // false only when unversioned
    bool modified = false;     // added or modified
    bool outOfDate = false;
};

class SvnPendingChangesEvent : public wxCommandEvent {
public:
    SvnPendingChangesEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new SvnPendingChangesEvent(*this); }
    std::vector<SvnChange> changes;
    // Empty: the list replaces all pending changes; otherwise only those of this path.
    std::string scopePath;
};
