// Run and connection state, tool windows, navigation, recent lists and the hand-off.
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/PendingChangesCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "app/dravik/project/ui/SymbolTreeCtrl.h"
#include "app/dravik/controls/SplitButton.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"

#include "app/dravik/project/svn/SvnClient.h"
#include "app/dravik/debugger/session/VariableRequests.h"
#include "app/dravik/debugger/session/ui/MemTrackerGrids.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/EmbeddedImages.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/ui/SearchResultCtrl.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shell/AppLinks.h"
#include "app/dravik/shell/AppVersion.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/NavigationHistory.h"
#include "app/dravik/shell/ShortcutRegistry.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

#include <wx/animate.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/srchctrl.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

// Passes the state on to SetCommandRunState and, on a resume, also empties the views that describe
// the halted game. Callers that want those views left readable call SetCommandRunState directly,
// as SetConnectedState does.
void CorvaneDravikFrame::SetRunState(bool paused, bool hasErrorText, bool shaderDocument) {
    SetCommandRunState(paused, hasErrorText, shaderDocument);
    if (paused) return;
    // The last values stay in memory but are not shown while the game runs.
    if (localsPanel_) localsPanel_->GetView()->Blank();
    if (globalsPanel_) globalsPanel_->GetView()->Blank();
    if (callstackGrid_) callstackGrid_->Clear();
    // The member is held as a more general type, so the cast finds the grid's own ClearAll; a null
    // member gives null as well and is skipped.
    if (auto* delta = dynamic_cast<MemDeltaGrid*>(memDeltaGrid_)) delta->ClearAll();
}

// Hands the paused flag to the variable requests and the editor notebook first, then sets each
// debug command on menu and toolbar together so the two cannot drift apart. hasErrorText and
// shaderDocument count only while paused. Paused with error text and no shader document, for
// example, leaves Run as the one command enabled here.
void CorvaneDravikFrame::SetCommandRunState(bool paused, bool hasErrorText, bool shaderDocument) {
    paused_ = paused;
    VariableRequestRegistry::instance().setPaused(paused);
    GetEditorNotebook()->SetPaused(paused);
    auto enable = [&](int id, bool on) {
        debugMenu_->Enable(id, on);
        debugToolbar_->EnableTool(id, on);
    };
    if (paused) {
        enable(ID_RUN, true);
        // With error text the game can only be continued, so the three step commands go off while
        // Run stays on.
        enable(ID_STEP_IN, !hasErrorText);
        enable(ID_STEP_OUT, !hasErrorText);
        enable(ID_STEP_OVER, !hasErrorText);
        enable(ID_THREAD_PREV, shaderDocument);
        enable(ID_THREAD_NEXT, shaderDocument);
        enable(ID_BREAK_ALL, false);
    } else {
        // A running game can only be interrupted: Break All is the exact opposite of the other six
        // commands.
        for (int id : {ID_RUN, ID_STEP_IN, ID_STEP_OUT, ID_STEP_OVER, ID_THREAD_PREV, ID_THREAD_NEXT})
            enable(id, false);
        enable(ID_BREAK_ALL, true);
    }
}

// Resets the run commands first and then corrects them for the connection. The order matters:
// SetCommandRunState(false, ...) turns Run off and Break All on, which suits a connected, running
// game but has to be undone in the disconnected branch.
void CorvaneDravikFrame::SetConnectedState(bool connected) {
    // A lost game leaves its last locals, globals and call stack to read; only a resume empties them.
    SetCommandRunState(false, false, false);
    if (connected) {
        SetIcon(wxIcon(frameConnected_xpm));
        // The same command serves as Continue here and as Start Debugging without a connection. It
        // stays disabled after the reset above until a pause enables it.
        debugMenu_->SetLabel(ID_RUN, "&Continue");
        debugToolbar_->SetToolShortHelp(ID_RUN, "Continue");
        debugMenu_->Enable(ID_RUN_NO_DEBUG, false);
        debugMenu_->Enable(ID_STOP_DEBUG, true);
        debugMenu_->Enable(ID_DETACH, true);
        debugToolbar_->EnableTool(ID_STOP_DEBUG, true);
    } else {
        SetIcon(wxIcon(frameDisconnected_xpm));
        debugMenu_->SetLabel(ID_RUN, "&Start Debugging");
        debugToolbar_->SetToolShortHelp(ID_RUN, "Start Debugging");
        // The last accepted address stays: a device that reconnects is let in without asking.
        debugMenu_->Enable(ID_RUN_NO_DEBUG, true);
        debugMenu_->Enable(ID_STOP_DEBUG, false);
        debugMenu_->Enable(ID_DETACH, false);
        debugToolbar_->EnableTool(ID_STOP_DEBUG, false);
        // Without a game Run is what starts one, so it is switched on again after the reset turned
        // it off. The loop below also takes back the Break All that the reset enabled.
        debugMenu_->Enable(ID_RUN, true);
        debugToolbar_->EnableTool(ID_RUN, true);
        for (int id : {ID_STEP_IN, ID_STEP_OUT, ID_STEP_OVER, ID_THREAD_PREV, ID_THREAD_NEXT, ID_BREAK_ALL}) {
            debugMenu_->Enable(id, false);
            debugToolbar_->EnableTool(id, false);
        }
    }
    // The label and the short help set above carry no shortcut text, so both Run entries go
    // through the registry again after each change. FindById returns a const tool, hence the cast.
    ShortcutRegistry& registry = ShortcutRegistry::instance();
    registry.applyToMenuItem(debugMenu_->FindItem(ID_RUN), shortcutContext_);
    registry.applyToTool(const_cast<wxToolBarToolBase*>(debugToolbar_->FindById(ID_RUN)), shortcutContext_);
    debugToolbar_->Realize();
    UpdateTargetStatus();
}

// Writes status field 1. A platform of 0 leaves the platform name out, so the text is "Remote
// Target: <platform> on <host>" or just "Remote Target: <host>".
void CorvaneDravikFrame::UpdateTargetStatus() {
    std::string text = "Remote Target: ";
    if (session_ && session_->isConnected()) {
        TCPDebugInterface& link = session_->getInterface();
        if (link.platform() != 0) text += std::string(PlatformNames::get(link.platform())) + " on ";
        text += link.peerHostName();
    } else {
        text += "Not connected (Press F10 on target to connect)";
    }
    SetStatusText(wxGetTranslation(wxString::FromUTF8(text)), 1);
}

// Looks for the window in the first notebook, then in the second, and adds it back if neither has
// it. The pane is only marked as shown here; the layout follows with the next aui_.Update(), which
// ShowToolWindow calls at its end, so another caller has to do the same.
void CorvaneDravikFrame::ShowToolPage(wxWindow* window) {
    wxAuiNotebook* notebook = nullptr;
    int page = toolNotebook1_->GetPageIndex(window);
    if (page != wxNOT_FOUND) {
        notebook = toolNotebook1_;
    } else if ((page = toolNotebook2_->GetPageIndex(window)) != wxNOT_FOUND) {
        notebook = toolNotebook2_;
    } else {
        // A page the user closed comes back on the notebook of its default page set.
        for (const char* title : {"Globals", "Locals", "Watch", "Script Console"})
            if (GetToolPanel(title) == window) notebook = toolNotebook1_;
        // A window that is none of the four panels above belongs to the second notebook. Its page
        // label comes from the window name, so that name must be fit to show.
        if (!notebook) notebook = toolNotebook2_;
        notebook->AddPage(window, window->GetName(), false);
        page = notebook->GetPageIndex(window);
    }
    notebook->SetSelection(page);
    aui_.GetPane(notebook == toolNotebook1_ ? "genericNotebook1" : "genericNotebook2").Show();
}

// Maps a view command to its page or pane. The cases only change pane records or select pages, and
// the single Update at the end lays everything out. An unknown id changes nothing but still
// reaches that Update.
void CorvaneDravikFrame::ShowToolWindow(int commandId) {
    switch (commandId) {
        case ID_VIEW_FIND_RESULTS: ShowToolPage(searchResults_); break;
        case ID_VIEW_PROJECT_BROWSER:
            aui_.GetPane("Project Browser").Show();
            projectExplorer_->SetFocus();
            break;
        case ID_VIEW_FUNCTIONS:
            aui_.GetPane("Functions").Show();
            symbolTree_->GetSearchCtrl()->SetFocus();
            break;
        case ID_VIEW_BREAKPOINTS: ShowToolPage(breakpointGrid_); break;
        case ID_VIEW_CALLSTACK: ShowToolPage(callstackGrid_); break;
        case ID_VIEW_MEMORY: ShowToolPage(memUsageGrid_); break;
        case ID_VIEW_ALLOCATIONS: ShowToolPage(memDeltaGrid_); break;
        case ID_VIEW_GLOBALS: ShowToolPage(globalsPanel_); break;
        case ID_VIEW_LOCALS: ShowToolPage(localsPanel_); break;
        case ID_VIEW_OUTPUT: ShowToolPage(logView_); break;
        case ID_VIEW_DEBUG_TOOLBAR: aui_.GetPane("debugToolbar").Show(); break;
        case ID_VIEW_FILE_TOOLBAR: aui_.GetPane("fileToolbar").Show(); break;
        case ID_VIEW_NAVIGATION_TOOLBAR: aui_.GetPane("navigationToolbar").Show(); break;
        case ID_VIEW_WATCH: ShowToolPage(watchPanel_); break;
        case ID_VIEW_CONSOLE:
            ShowToolPage(console_);
            console_->SetFocus();
            break;
        case ID_VIEW_PENDING_CHANGES:
            aui_.GetPane(pendingChanges_).Show();
            // Showing the pane also asks for a fresh list, as the one on display may be out of
            // date.
            SvnClient::instance().refreshPendingChanges();
            break;
        case ID_VIEW_OPEN_FILES: aui_.GetPane(openFilesList_).Show(); break;
        case ID_RESET_LAYOUT:
            // The notebooks get their default pages back, and then the panes return to
            // defaultPanes_ at this window's scale factor. Pages and panes are separate state, so
            // a reset needs both steps.
            ResetToolNotebooks();
            aui_.LoadPerspective(
                wxString::FromUTF8(AuiLayoutUtil::buildPerspective(defaultPanes_, GetScaleFactor(this), false)), true);
            break;
        default: break;
    }
    aui_.Update();
}

// Gives the pane the label of the notebook's selected page. It does nothing before the second
// notebook exists or for a pane the manager does not know, and an empty notebook keeps its old
// caption. The new caption shows after the next aui_.Update().
void CorvaneDravikFrame::UpdateToolNotebookCaption(wxAuiNotebook* notebook, wxAuiPaneInfo& pane) {
    if (!toolNotebook2_ || !pane.IsOk()) return;
    int selection = notebook->GetSelection();
    if (selection != wxNOT_FOUND) pane.Caption(notebook->GetPageText(selection));
}

// Builds "project - application - path", with "Untitled Project" standing in for an empty project
// name.
void CorvaneDravikFrame::UpdateTitle(const std::string& path) {
    const std::string& name = ProjectModel::instance().projectName;
    wxString projectName = name.empty() ? wxString("Untitled Project") : wxString::FromUTF8(name);
    SetTitle(wxString::Format("%s - %s - %s", projectName, wxString::FromUTF8(getApplicationName()),
                              wxString::FromUTF8(path)));
}

// Keeps list newest first, each path paired with the id of its menu item, while pool holds the ids
// not in use. Each removal returns its id to the pool, so the ids in list and pool together stay
// the same set. With a limit of 3 and A, B, C listed, adding B gives B, A, C and evicts nothing;
// adding D to A, B, C drops C and gives D, A, B. path must not refer to a string inside list,
// since the erase would move or free it before its last use.
void CorvaneDravikFrame::AddRecent(std::vector<std::pair<std::string, int>>& list, std::deque<int>& pool, wxMenu* menu,
                                   const std::string& path) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].first == path) {
            pool.push_back(list[i].second);
            menu->Destroy(list[i].second);
            list.erase(list.begin() + static_cast<long>(i));
            break;
        }
    }
    // Trims to one below the limit, which makes room for the insertion below. This relies on
    // recentListSize being at least 1.
    while (list.size() >= static_cast<size_t>(recentListSize)) {
        pool.push_back(list.back().second);
        menu->Destroy(list.back().second);
        list.pop_back();
    }
    // The pool must have been filled with at least recentListSize ids: back() on an empty deque is
    // undefined. An id just freed above is the first to be used again.
    int id = pool.back();
    pool.pop_back();
    // The menu item goes in at position 0 and the list entry at the front, so both keep the same
    // order.
    menu->Insert(0, id, wxString::FromUTF8(path), "");
    list.insert(list.begin(), {path, id});
}

// Files and projects each have their own list, id pool and menu, so an id freed by one is not
// handed to the other.
void CorvaneDravikFrame::AddRecentFile(const std::string& path) {
    AddRecent(recentFiles_, recentFilePool_, recentFilesMenu_, path);
}

void CorvaneDravikFrame::AddRecentProject(const std::string& path) {
    AddRecent(recentProjects_, recentProjectPool_, recentProjectsMenu_, path);
}

void CorvaneDravikFrame::OpenFile(const std::string& path, bool selectInProjectTree) {
    // A file joins the recent files only once it is open.
    if (GetEditorNotebook()->OpenFile(path, 0)) AddRecentFile(path);
    // The selection does not depend on the result of the open above.
    if (selectInProjectTree) projectExplorer_->GetTree()->SelectFile(path);
}

// Runs its steps only while no project has been opened. It first tries to convert the project in
// the working folder; if there is none, the target file already exists, or saving or opening
// fails, it ends by scheduling the question about a new project.
void CorvaneDravikFrame::OpenStartupProject() {
    if (!noProjectOpened_) return;
    // The game's own debugger project in the working folder becomes a project of ours, written
    // once below the documents folder.
    ProjectModel& project = ProjectModel::instance();
    if (FileUtil::getPathType("Velmora.xdb") == 1 && project.load("Velmora.xdb")) {
        const std::string path = ConvertedProjectPath(project.projectName);
        if (!path.empty() && FileUtil::getPathType(path) != 1) {
            // A failure here is only logged; the save below then decides whether the conversion
            // worked.
            if (!FileUtil::createDirectories(path, true))
                LOG_ERROR("Error: The folder of the converted project could not be created: %s\n", path.c_str());
            // The path is switched before the save, so that the save goes to the new file and not
            // back to the game's own.
            project.setProjectFilePath(path);
            if (project.save() && OpenProject(path)) {
                noProjectOpened_ = false;
                return;
            }
        }
        // The reset keeps the file path: cleared too, or a later save would overwrite the game's file.
        ProjectModel::ChangeGroup changes(project);
        project.reset();
        project.projectFilePath.clear();
    }
    // No project brings documents back, so the navigation history records from here on.
    NavigationHistory::instance().suspended = false;
    // Asked from the event loop once the frame is up, after the changelog when that is shown.
    startupQuestionPending_ = true;
    if (!changelogPending_) CallAfter([this] { AskForNewProject(); });
}

// Asks at most once for each time startupQuestionPending_ is set. The flag drops before the dialog
// opens, so a second call, even from inside the modal loop, returns at once.
void CorvaneDravikFrame::AskForNewProject() {
    if (!startupQuestionPending_) return;
    startupQuestionPending_ = false;
    // Nothing to ask of a window on its way out, or once a project came in meanwhile (a hand-off).
    if (wxTheApp->IsScheduledForDestruction(this) || !ProjectModel::instance().projectFilePath.empty()) return;
    // The toolkit's own dialog class, not the native box: the end of a desktop session can then
    // answer it like any modal window and close the frame behind it.
    wxGenericMessageDialog question(this, "No existing project to open. Would you like to create a new project now?",
                                    "Create new project", wxYES_NO | wxICON_QUESTION);
    // The check is repeated because the frame may have been scheduled for destruction while the
    // dialog was open.
    if (question.ShowModal() == wxID_YES && !wxTheApp->IsScheduledForDestruction(this)) NewProject();
}

// Returns an empty string when the user data folder cannot be had, which the caller takes as no
// conversion. A project named "A/B:C" gets the folder "A_B_C". The "../" is appended directly, so
// the data folder has to end in a separator.
std::string CorvaneDravikFrame::ConvertedProjectPath(const std::string& projectName) {
    std::string documents;
    if (!PathUtil::getUserDataDir(documents, false, false)) return std::string();
    // The name comes from a file in the working folder: it names one folder, never a way out.
    std::string folder = projectName;
    for (char& c : folder)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    // Replacing separators still lets an empty name, "." and ".." through, and these would name a
    // parent folder instead of a folder of their own.
    if (folder.empty() || folder == "." || folder == "..") folder = "Velmora";
    std::string path;
    PathUtil::getCleanPath(documents + "../Corvane Dravik/" + folder + "/Velmora.dvp", path);
    return path;
}

// Reads a path left in the hand-off file and opens it as a project or a document. The whole
// content is taken as the path, so a trailing line break would become part of it. A missing or
// unreadable file ends the call quietly, and an empty one is left in place.
void CorvaneDravikFrame::HandleOpenFileMessage() {
    char* data = nullptr;
    uint32_t size = 0;
    if (!FileUtil::readFile(handOffFilePath_.c_str(), &data, &size)) return;
    // The buffer is copied by its size, with no need for a terminator, and has to be released here
    // with delete[].
    std::string path(data, size);
    delete[] data;
    if (path.empty()) return;
    // The file goes before anything is opened, so a further message cannot open the same path
    // again.
    FileUtil::deleteFile(handOffFilePath_.c_str());
    std::string extension;
    PathUtil::getExtension(path, extension);
    StringUtil::toLower(extension);
    // The extension includes its dot and is in lower case by now, so "X.DVP" counts as a project
    // too.
    if (extension == ".xdb" || extension == ".dvp")
        OpenProject(path);
    else
        OpenFile(path, false);
}

// Collects the labels on both sides of the current history entry, nearest first and at most
// historyMenuSize each, and fits them into the two button menus. An empty history leaves both
// lists empty, which disables both buttons.
void CorvaneDravikFrame::RefreshHistoryMenus() {
    NavigationHistory& history = NavigationHistory::instance();
    std::vector<std::string> backward, forward;
    if (!history.empty()) {
        constexpr uint32_t N = NavigationHistory::capacity;
        constexpr size_t shown = historyMenuSize;
        // The entries form a ring, so the index wraps at N. With writeIndex 5 and currentIndex 2
        // this lists 3 and 4; writeIndex itself is not listed.
        for (uint32_t i = (history.currentIndex + 1) % N; i != history.writeIndex && forward.size() < shown;
             i = (i + 1) % N)
            forward.push_back(history.entries[i].label);
        // Adding N - 1 steps back by one without taking the unsigned index below zero. With N as
        // 8, currentIndex 2 and oldestIndex 7 it lists 1 and 0, then reaches (0 + 7) % 8 = 7 and
        // stops; oldestIndex itself is not listed.
        for (uint32_t i = (history.currentIndex + N - 1) % N; i != history.oldestIndex && backward.size() < shown;
             i = (i + N - 1) % N)
            backward.push_back(history.entries[i].label);
    }
    // Reuses the items already in the menu and changes only the difference. Item i must have the
    // id firstId + i with no gaps, and the menu must hold nothing else, because the item count is
    // taken as the next free offset.
    auto rebuild = [](SplitButton* button, const std::vector<std::string>& labels, int firstId) {
        button->EnableButtonPart(!labels.empty());
        button->EnableMenuPart(!labels.empty());
        wxMenu* menu = button->GetMenu();
        size_t count = menu->GetMenuItemCount();
        for (size_t i = 0; i < count && i < labels.size(); ++i)
            menu->SetLabel(firstId + static_cast<int>(i), wxString::FromUTF8(labels[i]));
        // Surplus items go from the end, so the remaining ids stay contiguous. Five items and
        // three labels remove firstId + 4 and then firstId + 3.
        for (size_t i = count; i > labels.size(); --i) menu->Destroy(firstId + static_cast<int>(i) - 1);
        for (size_t i = count; i < labels.size(); ++i)
            menu->Append(firstId + static_cast<int>(i), wxString::FromUTF8(labels[i]), "");
    };
    rebuild(navBackButton_, backward, ID_HISTORY_BACK_FIRST);
    rebuild(navForwardButton_, forward, ID_HISTORY_FORWARD_FIRST);
}

// Keeps the animation in status field 3, since a child control does not follow the fields when the
// bar is resized. Skip leaves the size event to the bar's own handling.
void CorvaneDravikFrame::OnStatusBarSize(wxSizeEvent& event) {
    wxStatusBar* bar = wxDynamicCast(event.GetEventObject(), wxStatusBar);
    wxRect field;
    if (bar && animationCtrl_ && bar->GetFieldRect(3, field)) animationCtrl_->Move(field.GetTopLeft());
    event.Skip();
}

void CorvaneDravikFrame::OpenUrl(const std::string& path) { AppLinks::open(path); }

// Called from inside a tick just before a modal box opens. On GTK a timeout source is not
// dispatched again while its own handler still runs, so the timer is started afresh to give the
// nested loop one that can fire.
void CorvaneDravikFrame::KeepTickingInModalLoop() {
    timer_.Stop();
    timer_.Start(1, wxTIMER_CONTINUOUS);
}

// Drives the session from the UI thread. The update comes first, so the connection state and
// counters read below are those of this tick.
void CorvaneDravikFrame::OnTimer(wxTimerEvent&) {
    if (!session_) return;
    session_->update();
    CancelStaleConnectionRequest();
    // A failed listen is told once per applied project; the flag drops before the box opens,
    // as ticks keep coming inside its modal loop.
    if (listenReportPending_) {
        TCPDebugInterface& link = session_->getInterface();
        if (!link.isConnected() && !link.hasDiscoveryServer() && link.discoveryFailed()) {
            listenReportPending_ = false;
            KeepTickingInModalLoop();
            wxMessageBox(
                wxString::Format("Unable to listen on port %u. Please change the Listening Port in project settings.",
                                 unsigned(ProjectModel::instance().listeningPort & 0xFFFF)),
                "Bad listening port", wxOK | wxICON_WARNING, this);
        }
    }
    // The transfer rate, at most once a second; the counters then cover the next interval.
    DebugSession& debug = session_->getDebugSession();
    const double seconds = debug.getTransferElapsedSeconds();
    // The rate is computed over the time that really passed, not over a nominal second. The window
    // restarts only after the counters have been read, or the figures just shown would be lost.
    if (seconds > 1.0) {
        const std::string rate =
            DebugSession::formatTransferRate(debug.getBytesReceived(), debug.getBytesSent(), seconds);
        debug.restartTransferWindow();
        SetStatusText(rate, 4);
    }
}

void CorvaneDravikFrame::OnReportError(wxCommandEvent& event) {
    // The cast is unchecked, so this handler may only be bound to events that are ReportErrorEvent
    // objects.
    auto& report = static_cast<ReportErrorEvent&>(event);
    wxMessageBox(wxString::FromUTF8(report.message), "Error", wxICON_EXCLAMATION | wxOK, nullptr);
}

// The XML caret context of the current editor: "a.b.c" shows as "a . b . c" in status field 2.
void CorvaneDravikFrame::OnNavigationSymbol(wxEvent& event) {
    auto* context = dynamic_cast<NavigationSymbolEvent*>(&event);
    // Any other event or node kind empties the field, which would otherwise go on showing the path
    // of the last XML node.
    if (!context || context->node.kind != DocumentOutlineNode::KIND_XML_NODE) {
        SetStatusText("", 2);
        return;
    }
    wxString text = wxString::FromUTF8(context->text);
    text.Replace(".", " . ");  // scans on after each inserted text
    SetStatusText(text, 2);
}
