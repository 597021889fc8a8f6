#pragma once
// The one main window: menus, five toolbars, docking panes, two tool notebooks, status bar and
// the 1 ms timer. Every command reaches it through one static event table.

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/session/SessionFrame.h"
#include "app/dravik/layout/AuiLayoutUtil.h"

#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/debugger/session/ui/VariablePanel.h"

#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <deque>
#include <memory>
#include <map>
#include <functional>
#include <set>
#include <string>
#include <vector>

class ProjectExplorerCtrl;
class PendingChangesCtrl;
class FilesTreeCtrl;
class ApplicationUpdateNotification;
class ChangelogDialog;
class GettingStartedDialog;
class PreferencesDialog;
class CorvaneDravik;
class ConnectionRequestDialog;
class OpenFilesListCtrl;
class OpenFileFastDialog;
class SearchResultCtrl;
class FindReplaceDialog;
class TextEditNotebook;
class TextEditNotebookHost;
class TextEditBase;
class SearchEventQueue;
class ProjectAnalysis;
class LuadocViewer;
class LuadocViewerDialog;
class ProgramLuadocViewer;
class ErrorList;
class ErrorListCtrl;
class ProjectErrorListDialog;
class SymbolTreeCtrl;
class ProgramSymbolRequester;
class ProgramPopupProvider;

namespace AuiLayoutUtil {
// The manager's perspective parsed with scale, compare fields from the live panes' best sizes.
void capturePerspective(wxAuiManager& manager, float scale, std::vector<AuiPaneLayout>& out);
}  // namespace AuiLayoutUtil
class ProjectSettingsDialog;
class SplitButton;
class wxAnimationCtrl;
class wxComboBox;
class wxMenu;
class wxToolBar;

class CorvaneDravikFrame : public wxFrame, public SessionFrame {
public:
    CorvaneDravikFrame(const std::string& programFolder, const std::string& profileFolder,
                       const std::string& startupProjectPath, CorvaneDravik* session);
    ~CorvaneDravikFrame() override;

    // SessionFrame
    void LoadLayout(DomXMLFile& settings) override;
    void SaveLayout(DomXMLFile& settings) override;
    bool OpenProject(const std::string& path) override;
    std::string GetProjectFilePath() const override { return rememberedProjectPath_; }
    void SetConnectedState(bool connected) override;
    void UpdateTargetStatus() override;
    wxWindow* GetFrameWindow() override { return this; }
    // DebugSessionViews (FrameDebugViews.cpp)
    void AddTargetOutput(const char* file, uint32_t line, double elapsedMs, const char* errorText,
                         uint8_t flag) override;
    bool ShowConnectionRequest(uint32_t address, uint16_t port, uint8_t platform, bool& attachDebugger,
                               bool& attachMemoryTracker, bool& serveFiles) override;
    void WithdrawConnectionRequest(uint32_t address) override;
    void SetVariables(VariableTree tree, const ScriptKeyValue& pair, int32_t stackDepth) override;
    void BlankVariables() override;
    void SetCallstack(uint32_t count, const CallstackFrame* frames) override;
    void ClearExecutionPoints() override;
    void SetDocumentText(const char* name, const char* text) override;
    void AppendLogText(const char* text, uint32_t length) override;
    void RefreshMemoryGrids() override;

    void SetRunState(bool paused, bool hasErrorText, bool shaderDocument) override;
    // The run state of the commands, the editors and the request registry, without the views.
    void SetCommandRunState(bool paused, bool hasErrorText, bool shaderDocument);
    void ResetToolNotebooks();
    void FillToolNotebooks(const std::vector<std::string>& titles, wxAuiNotebook* notebook);
    void RedockOffscreenPane(wxWindow* window, const wxAuiPaneInfo& defaultPane);
    void ApplyShortcuts();
    void ShowToolWindow(int commandId);
    void ShowToolPage(wxWindow* window);
    void UpdateToolNotebookCaption(wxAuiNotebook* notebook, wxAuiPaneInfo& pane);
    void UpdateTitle(const std::string& path);
    // Undo/Redo, line-ending and encoding items, title and status field 2 for the current editor.
    void UpdateEditorState(TextEditBase* editor);
    void AddRecentFile(const std::string& path);
    void AddRecentProject(const std::string& path);
    void OpenFile(const std::string& path, bool selectInProjectTree);
    void OpenStartupProject();
    // Where the game's own project file is converted to: "Velmora.dvp" in a folder named after
    // the project in the documents folder's "Corvane Dravik" folder; empty without a documents folder.
    static std::string ConvertedProjectPath(const std::string& projectName);
    // The project model's content applied to the link, menus and status bar.
    void ApplyProject();
    void SaveProject();
    // Asks for a new project file, sets it up through the project settings dialog and applies it.
    void NewProject();
    // An editor's document to its file: true when saved or when nothing had to be saved; an
    // editor without a file asks for one.
    bool SaveFile(TextEditBase* editor);
    bool SaveFileAs(TextEditBase* editor);
    // A message box naming the file and why its save failed.
    void ReportFailedSave(TextEditBase* editor);
    // Save As once the name is chosen: the document moves to path only when the write succeeded.
    bool SaveFileUnder(TextEditBase* editor, const std::string& path);
    void SaveProjectUserData();
    // True when the launch may go on: equal versions, or the user chose OK in the warning.
    bool CheckGameVersion(wxWindow* parent);
    void LaunchGame(bool debug);
    // The game's arguments: the launch profile's parameters and the debugger address.
    static std::string LaunchCommandLine(const std::string& parameters, uint32_t connectionPort);
    // The script name Reload Script sends: the path without the game-source folder when that
    // folder (any letter case) begins it, else the whole path.
    static std::string ReloadScriptName(const std::string& path, const std::string& gameSourceFolder);
    // Process id of the last launched game (0 when none started).
    long GetLastGamePid() const { return lastGamePid_; }
    // The single-instance hand-off: reads and deletes the hand-off file, opens what it names.
    void HandleOpenFileMessage();

    // Accessors for the windows (tests and the subsystems that replace the placeholders).
    wxAuiManager& GetDockingManager() { return aui_; }
    OpenFileFastDialog* GetOpenFileFastDialog() const { return openFileFast_; }
    SearchResultCtrl* GetSearchResults() const { return searchResults_; }
    FindReplaceDialog* GetFindReplacePane() const { return findReplace_; }
    // Where the search engine queues the events of the searches the frame asks for.
    SearchEventQueue* GetSearchReplies() const { return searchReplies_.get(); }
    // What a finished search was for: select, list or replace its matches.
    void ShowSearchResults(int requestId);
    wxAuiNotebook* GetToolNotebook(int index) { return index == 1 ? toolNotebook1_ : toolNotebook2_; }
    wxToolBar* GetNavigationToolbar() { return navigationToolbar_; }
    wxToolBar* GetFileToolbar() { return fileToolbar_; }
    wxToolBar* GetDebugToolbar() { return debugToolbar_; }
    wxToolBar* GetSvnToolbar() { return svnToolbar_; }
    wxWindow* GetLogView() const { return logView_; }
    // Asks the Subversion status of the current file (the answer sets the SVN toolbar); a file
    // outside every working copy turns the toolbar off.
    void ShowSvnStatusOf(const std::string& path);
    const wxString& GetLockOwner() const { return lockOwner_; }
    wxToolBar* GetScriptToolbar() { return scriptToolbar_; }
    SplitButton* GetNavigationButton(bool forward) { return forward ? navForwardButton_ : navBackButton_; }
    wxComboBox* GetLaunchProfileCombo() { return launchProfileCombo_; }
    wxAnimationCtrl* GetSearchAnimation() { return animationCtrl_; }
    wxWindow* GetToolPanel(const std::string& title);
    TextEditNotebook* GetEditorNotebook() const;
    ProjectExplorerCtrl* GetProjectExplorer() const { return projectExplorer_; }
    PendingChangesCtrl* GetPendingChanges() const { return pendingChanges_; }
    OpenFilesListCtrl* GetOpenFilesList() const;
    const std::vector<AuiPaneLayout>& GetDefaultPaneList() const { return defaultPanes_; }
    const std::vector<std::pair<std::string, int>>& GetRecentFiles() const { return recentFiles_; }
    const std::vector<std::pair<std::string, int>>& GetRecentProjects() const { return recentProjects_; }
    bool GetShowGettingStarted() const { return showGettingStarted_; }
    void SetShowGettingStarted(bool show) { showGettingStarted_ = show; }
    ChangelogDialog* GetChangelogDialog() const { return changelogDialog_; }
    bool IsChangelogChanged() const { return changelogChanged_; }
    ApplicationUpdateNotification* GetUpdateNotification() const { return updateNotification_.get(); }
    PreferencesDialog* GetPreferencesDialog() const { return preferencesDialog_; }
    GettingStartedDialog* GetGettingStartedDialog() const { return gettingStartedDialog_; }
    // Every open text editor applies EnvSettings and the style store.
    void ApplyEditorSettings();
    // The start-up project step shows the changelog first of all when it changed.
    void ShowChangelogIfChanged();
    bool IsPaused() const { return paused_; }
    bool IsConnectionRequestOpen() const { return connectionDialog_ != nullptr; }
    // For tests: the millisecond clock of the connection requests' one-minute pause.
    void SetConnectionRequestClock(std::function<uint64_t()> nowMs) { requestClock_ = std::move(nowMs); }
    int GetShortcutContext() const { return shortcutContext_; }
    const std::string& GetProfileFolder() const { return profileFolder_; }

    static float GetScaleFactor(const wxWindow* window);

    // The analysis and the LuaDoc viewer, held but not owned; null (the default) skips what needs
    // them. The error list is the frame's own pane from construction; tests may put another.
    void SetProjectAnalysis(ProjectAnalysis* analysis) { analysis_ = analysis; }
    void SetLuadocViewer(LuadocViewer* viewer) { luadocViewer_ = viewer; }
    void SetErrorList(ErrorList* errorList) { errorListView_ = errorList; }
    // The "Project Analysis" window, made with the frame and shown on request.
    ProjectErrorListDialog* GetProjectErrorList() const { return projectErrorList_; }
    // The "Luadoc Viewer", made with the frame and installed as its LuaDoc viewer.
    LuadocViewerDialog* GetLuadocViewerDialog() const { return luadocViewerDialog_; }
    // The error list shows the diagnostics of the current editor when it holds path; else the
    // error list and the symbol outline are emptied.
    void ShowDocumentDiagnostics(const std::string& path);

private:
    void BuildMenus();
    void BuildToolImages();
    void BuildToolbars();
    void BuildStatusBar();
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;
    void CreatePanels();
    std::unique_ptr<TextEditNotebookHost> MakeNotebookHost();
    void AddPanes();
    wxAuiPaneInfo DefaultPaneInfo(const std::string& name) const;
    wxBitmap ToolImage(const char* const* xpm) const;
    // Menu items and tools of commands, with the texts and image of their command table rows.
    wxBitmap CommandImage(CommandId id) const;
    void AppendCommand(wxMenu* menu, CommandId id);
    void AddCommandTool(wxToolBar* toolbar, CommandId id);
    void RefreshHistoryMenus();
    void AddRecent(std::vector<std::pair<std::string, int>>& list, std::deque<int>& pool, wxMenu* menu,
                   const std::string& path);
    void OpenUrl(const std::string& path);
    void CreateChangelogDialog();
    void FillLaunchProfiles();
    void ClearConsoleOutput();
    // False when the user declines to launch with unsaved documents.
    bool ConfirmLaunchWithUnsavedChanges();
    void CreatePreferencesDialog();
    // The start-up question "Create new project", when OpenStartupProject left it pending.
    void AskForNewProject();

protected:
    // Command handlers (the event table lists them in search order). Protected, not private, so
    // that tests can check which handler each entry of the static table names.
    void OnAllowNotebookDnD(wxAuiNotebookEvent& event);
    void OnNewFile(wxCommandEvent& event);
    void OnOpenFile(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    void OnSaveAll(wxCommandEvent& event);
    void OnNewProject(wxCommandEvent& event);
    void OnOpenProject(wxCommandEvent& event);
    void OnProjectSettings(wxCommandEvent& event);
    void OnProjectAnalysis(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnComment(wxCommandEvent& event);
    void OnUncomment(wxCommandEvent& event);
    void OnToggleComment(wxCommandEvent& event);
    void OnCommentDebug(wxCommandEvent& event);
    void OnUncommentDebug(wxCommandEvent& event);
    void OnCommentProfile(wxCommandEvent& event);
    void OnUncommentProfile(wxCommandEvent& event);
    void OnMoveLineUp(wxCommandEvent& event);
    void OnMoveLineDown(wxCommandEvent& event);
    void OnGoToLine(wxCommandEvent& event);
    void OnGoToFile(wxCommandEvent& event);
    void OnNavigateForward(wxCommandEvent& event);
    void OnNavigateBackward(wxCommandEvent& event);
    void OnHistoryBackward(wxCommandEvent& event);
    void OnHistoryForward(wxCommandEvent& event);
    void OnFind(wxCommandEvent& event);
    void OnReplace(wxCommandEvent& event);
    void OnFindInFiles(wxCommandEvent& event);
    void OnShowFindPane(wxCommandEvent& event);
    void OnFindNext(wxCommandEvent& event);
    void OnFindPrevious(wxCommandEvent& event);
    void OnStepInto(wxCommandEvent& event);
    void OnStepOut(wxCommandEvent& event);
    void OnStepOver(wxCommandEvent& event);
    void OnPreviousThread(wxCommandEvent& event);
    void OnNextThread(wxCommandEvent& event);
    void OnReloadScript(wxCommandEvent& event);
    void OnBreakAll(wxCommandEvent& event);
    void OnRun(wxCommandEvent& event);
    void OnStopDebugging(wxCommandEvent& event);
    void OnToggleBreakpoint(wxCommandEvent& event);
    void OnDetach(wxCommandEvent& event);
    void OnShowToolWindow(wxCommandEvent& event);
    void OnConvertEol(wxCommandEvent& event);
    void OnConvertEncoding(wxCommandEvent& event);
    void OnRunWithoutDebugging(wxCommandEvent& event);
    void OnFold(wxCommandEvent& event);
    void OnFoldAll(wxCommandEvent& event);
    void OnToggleFoldLevel1(wxCommandEvent& event);
    void OnToggleFoldLevel2(wxCommandEvent& event);
    void OnToggleFoldLevel3(wxCommandEvent& event);
    void OnToggleFoldLevel4(wxCommandEvent& event);
    void OnToggleFoldLevel5(wxCommandEvent& event);
    void OnToggleFoldLevel6(wxCommandEvent& event);
    void ToggleFoldLevel(int level);
    void OnUnfold(wxCommandEvent& event);
    void OnUnfoldAll(wxCommandEvent& event);
    void OnReopenTab(wxCommandEvent& event);
    void OnCloseTab(wxCommandEvent& event);
    void OnCloseAllTabs(wxCommandEvent& event);
    void OnSvnDiff(wxCommandEvent& event);
    void OnSvnCommit(wxCommandEvent& event);
    void OnSvnBlame(wxCommandEvent& event);
    void OnSvnShowLog(wxCommandEvent& event);
    void OnSvnRevert(wxCommandEvent& event);
    void OnSvnUpdate(wxCommandEvent& event);
    void OnSvnDelete(wxCommandEvent& event);
    void OnSvnLock(wxCommandEvent& event);
    void OnSvnAdd(wxCommandEvent& event);
    void OnOnlineDocumentation(wxCommandEvent& event);
    void OnOnlineKeyboardShortcuts(wxCommandEvent& event);
    void OnVideoTutorials(wxCommandEvent& event);
    void OnCommunityForums(wxCommandEvent& event);
    void OnGettingStarted(wxCommandEvent& event);
    void OnShowChangelog(wxCommandEvent& event);
    void OnShowLuadocViewer(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnNotebookPageChanged(wxAuiNotebookEvent& event);
    void OnNotebookPageClose(wxAuiNotebookEvent& event);
    void OnLuaSymbolUpdate(wxCommandEvent& event);
    void OnContentAnalysis(wxCommandEvent& event);
    void OnSearchFinished(wxCommandEvent& event);
    void OnSearchProgress(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void CancelStaleConnectionRequest();
    // A modal loop opened inside a tick gets no ticks from the running timer (the toolkit never
    // enters a timer's callback again while inside it); a restarted timer ticks on in there.
    void KeepTickingInModalLoop();
    void OnGoToFileLocation(wxCommandEvent& event);
    void OnOpenLuadocForSymbol(wxCommandEvent& event);
    void OnAddToWatch(wxCommandEvent& event);
    void OnSetDebugType(wxCommandEvent& event);
    void OnNavigationHistoryChanged(wxCommandEvent& event);
    void OnOpenFileEvent(wxCommandEvent& event);
    void OnRenameFile(wxCommandEvent& event);
    void OnDeleteFile(wxCommandEvent& event);
    void OnResetSymbolCache(wxCommandEvent& event);
    void OnRunConsoleCommand(wxCommandEvent& event);
    void OnReportError(wxCommandEvent& event);
    void OnNavigationSymbol(wxEvent& event);
    void OnChangeCallstackDepth(wxCommandEvent& event);
    void OnSaveProjectEvent(wxCommandEvent& event);
    void OnSaveFileEvent(wxCommandEvent& event);
    void OnStatusSearchAnimation(wxCommandEvent& event);
    void OnSvnPendingChanges(wxCommandEvent& event);
    void OnSvnPathsValidated(wxCommandEvent& event);
    void OnSvnUpdateDone(wxCommandEvent& event);
    void OnSvnCommitDone(wxCommandEvent& event);
    void OnSvnRevertDone(wxCommandEvent& event);
    void OnSvnRenameDone(wxCommandEvent& event);
    void OnSvnDeleteDone(wxCommandEvent& event);
    void OnSvnItemStatus(wxCommandEvent& event);
    void OnSvnLockDone(wxCommandEvent& event);
    void OnSvnUnlockDone(wxCommandEvent& event);
    void OnSvnAddDone(wxCommandEvent& event);
    void ConnectVersionControl();
    void DisconnectVersionControl();
    void AppendToMainLog(const std::string& text);
    // The editor notebook's current file (text or picture page), and that of its text editor.
    std::string CurrentSvnPath();
    std::string CurrentEditorPath();
    void SetLockTool(int image, const wxString& owner, const wxString& help);
    // Turns the Subversion toolbar off, each tool too: GTK draws the tools of a disabled bar as if enabled.
    void DisableSvnTools();
    void RefreshAfterSvnChange(const std::vector<std::string>& paths);
    // Whether the pending-changes pane is shown (it is kept current only then).
    bool PendingChangesShown();
    FilesTreeCtrl* ProjectTree() const;
    void OnRecentFile(wxCommandEvent& event);
    void OnRecentProject(wxCommandEvent& event);
    void OnStatusBarSize(wxSizeEvent& event);
    // The first place a window manager gives the shown frame: moved back to the saved place.
    void OnFirstPlacement(wxMoveEvent& event);
    // The welcome window comes up in front of the frame that has just been shown.
    void OnFirstShow(wxShowEvent& event);
    // Find, Replace, Find in Files: a one-line selection to the find field, the pane on that tab.
    void ShowFindPane(int page);
    // Replace and Replace All write only into an editor that shows the matches' file.
    TextEditBase* OpenEditorFor(const std::string& path);

private:
    // A project file that does not load: the reason in a message box.
    void ReportProjectNotOpened(const std::string& path, const std::string& reason);
    // A per-user data file that does not load: moved aside (or kept from being written) and told.
    void KeepDamagedUserData(const std::string& path, const std::string& reason);
    // Menus.
    wxMenu* fileMenu_ = nullptr;
    wxMenu* debugMenu_ = nullptr;
    wxMenu* editMenu_ = nullptr;
    wxMenu* eolMenu_ = nullptr;
    wxMenu* encodingMenu_ = nullptr;
    wxMenu* viewMenu_ = nullptr;
    wxMenu* windowMenu_ = nullptr;
    wxMenu* toolbarsMenu_ = nullptr;
    wxMenu* recentFilesMenu_ = nullptr;
    wxMenu* recentProjectsMenu_ = nullptr;
    wxMenu* codeFoldingMenu_ = nullptr;
    wxMenuBar* menuBar_ = nullptr;

    // Toolbars and their controls.
    wxToolBar* navigationToolbar_ = nullptr;
    wxToolBar* fileToolbar_ = nullptr;
    wxToolBar* debugToolbar_ = nullptr;
    wxToolBar* svnToolbar_ = nullptr;
    wxToolBar* scriptToolbar_ = nullptr;
    SplitButton* navBackButton_ = nullptr;
    SplitButton* navForwardButton_ = nullptr;
    wxComboBox* launchProfileCombo_ = nullptr;

    wxAuiManager aui_;
    wxAuiNotebook* toolNotebook1_ = nullptr;
    wxAuiNotebook* toolNotebook2_ = nullptr;

    // Panels. Those of subsystems not built yet are placeholders with the right name.
    wxWindow* textEditNotebook_ = nullptr;
    CallstackGrid* callstackGrid_ = nullptr;
    wxWindow* memUsageGrid_ = nullptr;
    wxWindow* memDeltaGrid_ = nullptr;
    VariablePanel* localsPanel_ = nullptr;
    VariablePanel* globalsPanel_ = nullptr;
    VariablePanel* watchPanel_ = nullptr;
    wxWindow* breakpointGrid_ = nullptr;
    SearchResultCtrl* searchResults_ = nullptr;
    wxWindow* logView_ = nullptr;
    ProjectExplorerCtrl* projectExplorer_ = nullptr;
    SymbolTreeCtrl* symbolTree_ = nullptr;
    wxWindow* console_ = nullptr;
    PendingChangesCtrl* pendingChanges_ = nullptr;
    ErrorListCtrl* errorList_ = nullptr;
    wxWindow* openFilesList_ = nullptr;
    FindReplaceDialog* findReplace_ = nullptr;
    wxAnimationCtrl* animationCtrl_ = nullptr;

    OpenFileFastDialog* openFileFast_ = nullptr;          // destroyed with the frame, as its child
    std::unique_ptr<SearchEventQueue> searchReplies_;     // withdrawn from the engine before the frame goes
    std::unique_ptr<TextEditNotebookHost> notebookHost_;  // what the editor notebook asks of the frame
    std::unique_ptr<ProgramSymbolRequester> symbolRequester_;  // installed for every editor notebook
    std::unique_ptr<ProgramPopupProvider> popupProvider_;      // installed for every editor
    std::set<uint32_t> deniedAddresses_;
    // Addresses whose request went unanswered, with the time until which they are not asked again,
    // and the addresses whose dropped requests were logged already (once each until asked again).
    std::map<uint32_t, uint64_t> pausedRequesters_;
    std::set<uint32_t> droppedLogged_;
    std::function<uint64_t()> requestClock_;
    void DropConnectionRequest(uint32_t address, const char* why);
    uint32_t lastAcceptedAddress_ = 0;
    // The open connection request dialog (frame timer: 5-second limit; the session: withdrawal).
    ConnectionRequestDialog* connectionDialog_ = nullptr;
    bool fillingCallstack_ = false;
    wxTimer timer_;
    CorvaneDravik* session_ = nullptr;
    std::string programFolder_;
    std::string profileFolder_;
    std::string startupProjectPath_;
    std::string rememberedProjectPath_;
    // A damaged per-user data file that could not be moved aside: never written over.
    std::string userDataKeptAside_;
    bool paused_ = false;
    // Where the frame opens (the saved place, or the origin); kept until the window manager has
    // placed the shown frame once.
    wxPoint startPlace_;
    bool startPlacePending_ = false;
    bool welcomePending_ = false;
    bool showGettingStarted_ = true;
    bool updateCheckEnabled_ = true;
    bool noProjectOpened_ = true;
    bool changelogPending_ = false;
    bool startupQuestionPending_ = false;
    bool listenReportPending_ = false;
    long lastGamePid_ = 0;
    ProjectSettingsDialog* projectSettingsDialog_ = nullptr;
    int shortcutContext_ = 1;

    // State of other windows kept through a save until their subsystems hold it themselves.
    bool changelogChanged_ = false;
    std::string changelogHash_;
    std::string changelogLineCount_;
    ChangelogDialog* changelogDialog_ = nullptr;
    PreferencesDialog* preferencesDialog_ = nullptr;
    GettingStartedDialog* gettingStartedDialog_ = nullptr;
    std::unique_ptr<ApplicationUpdateNotification> updateNotification_;

    std::string handOffFilePath_;
    ProjectAnalysis* analysis_ = nullptr;
    LuadocViewer* luadocViewer_ = nullptr;
    LuadocViewerDialog* luadocViewerDialog_ = nullptr;  // a child window of the frame
    std::unique_ptr<ProgramLuadocViewer> programLuadocViewer_;
    ErrorList* errorListView_ = nullptr;
    ProjectErrorListDialog* projectErrorList_ = nullptr;
    // Set once the close handler has written the settings, so the destructor does not again.
    bool settingsSavedAtClose_ = false;
    wxBitmap lockImages_[3];
    wxString lockOwner_;
    std::string svnStatusPending_;  // the shown file whose status is asked for and not yet in
    std::vector<AuiPaneLayout> defaultPanes_;
    std::vector<wxAuiPaneInfo> paneDefaults_;
    std::vector<std::pair<std::string, int>> recentFiles_;
    std::vector<std::pair<std::string, int>> recentProjects_;
    std::deque<int> recentFilePool_;
    std::deque<int> recentProjectPool_;

    wxDECLARE_EVENT_TABLE();
};
