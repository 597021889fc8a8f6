/*
 * Builds and tears down the main window of a Lua development environment on wxWidgets. The
 * constructor installs the analysis, symbol and popup providers, then creates menus, toolbars,
 * status bar and tool panels, and hands toolbars and panels to one wxAUI manager. Each pane's
 * built-in description is also kept in paneDefaults_, so a floating pane that ends up off screen
 * can be docked again. Only then are settings loaded, shortcuts applied and the startup project
 * opened, because those steps work on windows that must already exist. The destructor withdraws
 * the pointers that shared services hold to the frame, saves the state and lastly releases the
 * pane manager.
 */
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/frame/StatusLine.h"
#include "app/dravik/search/ui/FindReplaceDialog.h"
#include "app/dravik/search/ui/OpenFileFastDialog.h"
#include "app/dravik/search/ui/SearchResultCtrl.h"
#include "app/dravik/search/ui/SearchEvents.h"

#include "app/dravik/controls/SplitButton.h"
#include "app/dravik/commands/CommandTable.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/OpenFilesListCtrl.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/EmbeddedImages.h"
#include "app/dravik/debugger/session/ui/BreakpointGrid.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/debugger/session/ui/MemTrackerGrids.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/project/ui/ErrorListCtrl.h"
#include "app/dravik/analysis/ui/ProjectErrorListDialog.h"
#include "app/dravik/analysis/xml/XmlSchemaValidator.h"
#include "app/dravik/project/ui/SymbolTreeCtrl.h"
#include "app/dravik/project/ui/PendingChangesCtrl.h"
#include "app/dravik/frame/GettingStartedDialog.h"
#include "app/dravik/frame/SearchAnimation.h"
#include "app/dravik/frame/SecondaryDialogs.h"
#include "app/dravik/frame/LuaProjectAnalysis.h"
#include "app/dravik/frame/XmlProjectValidation.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/frame/EditorPopups.h"
#include "app/dravik/frame/SymbolServices.h"
#include "app/dravik/symbols/ui/LuadocViewerDialog.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shell/AppVersion.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/NavigationHistory.h"
#include "app/dravik/shell/ShortcutRegistry.h"
#include "base/Log.h"
#include "base/PathUtil.h"

#include <algorithm>

#include <wx/animate.h>
#include <wx/artprov.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace {
// Default pages of the two tool notebooks, in tab order. ResetToolNotebooks looks up each title
// with GetToolPanel and uses the result unchecked, so a title added or renamed here needs the same
// spelling in that method's table.
const char* const toolNotebookTitles1[] = {"Globals", "Locals", "Watch", "Script Console"};
const char* const toolNotebookTitles2[] = {"Error List", "Output",      "Find Results", "Breakpoints",
                                           "Callstack",  "Allocations", "Memory"};
// Same names and same order as the panes registered by BuildToolbars (the five toolbars) and then
// AddPanes (the other eight). A pane renamed there has to be renamed here too.
const char* const paneOrder[] = {"fileToolbar",   "debugToolbar",     "navigationToolbar", "svnToolbar",
                                 "scriptToolbar", "Project Browser",  "Pending Changes",   "Open Files",
                                 "Functions",     "genericNotebook1", "genericNotebook2",  "Main",
                                 "findreplace"};
}  // namespace

float CorvaneDravikFrame::GetScaleFactor(const wxWindow* window) { return DipScale::factor(window); }

// The session may be null: the variable panels then get no source, the notebooks get their default
// pages and noProjectOpened_ becomes true. The order of the steps below matters, since later ones
// use windows, panes and settings that earlier ones set up.
CorvaneDravikFrame::CorvaneDravikFrame(const std::string& programFolder, const std::string& profileFolder,
                                       const std::string& startupProjectPath, CorvaneDravik* session)
    : wxFrame(nullptr, wxID_ANY, "Starting...", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      session_(session),
      programFolder_(programFolder),
      profileFolder_(profileFolder),
      startupProjectPath_(startupProjectPath) {
    handOffFilePath_ = PathUtil::join(profileFolder_, "tempOpenFile.txt");
    shortcutContext_ = 1;
    updateCheckEnabled_ = true;
    listenReportPending_ = false;

    ProjectModel::instance().detectInstallations();
    // The analysis, validation, symbol and popup providers are installed on the classes rather
    // than on single editors. This happens before CreatePanels, which creates the editor notebook
    // and the console's Lua input.
    SetProjectAnalysis(&LuaProjectAnalysis::instance());
    TextEditLua::SetAnalysis(&LuaProjectAnalysis::instance());
    TextEditXML::SetValidation(&XmlProjectValidation::instance());
    // The frame owns this requester and the popup provider below; the editor classes get raw
    // pointers. The destructor therefore has to withdraw them before these members are destroyed.
    symbolRequester_ = std::make_unique<ProgramSymbolRequester>(SymbolDatabase::instance());
    TextEditNotebook::SetSymbolRequester(symbolRequester_.get());
    popupProvider_ = std::make_unique<ProgramPopupProvider>(*this);
    TextEditBase::SetPopupProvider(popupProvider_.get());
    // One command id for each slot of the recent lists: slot 3 of the files gets
    // ID_RECENT_FILE_FIRST + 3. The handlers are bound further down over the same range, so both
    // loops must keep the same limit.
    for (int i = 0; i < recentListSize; ++i) {
        recentFilePool_.push_back(ID_RECENT_FILE_FIRST + i);
        recentProjectPool_.push_back(ID_RECENT_PROJECT_FIRST + i);
    }
    // The session learns of the frame before loadSettings runs, while most of the frame's windows
    // do not exist yet. Nothing it does at this point may rely on them.
    if (session_) session_->setFrame(this);
    // The defaults are registered before the settings are loaded, and ApplyShortcuts runs after
    // that, so what gets applied is whatever is registered once loading has finished.
    registerDefaultShortcuts();

    BuildMenus();
    BuildToolImages();
    BuildToolbars();
    BuildStatusBar();
    // The toolbar panes were already added in BuildToolbars. The manager only records panes until
    // Update is called, so they are laid out together with the panels added later.
    aui_.SetManagedWindow(this);

    long notebookStyle = wxAUI_NB_TAB_FIXED_WIDTH | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_WINDOWLIST_BUTTON |
                         wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_CLOSE_ON_ALL_TABS;
    wxSize notebookSize = DipScale::fromDip(wxSize(430, 200), this);
    toolNotebook1_ = new wxAuiNotebook(this, ID_TOOL_NOTEBOOK_1, wxDefaultPosition, notebookSize, notebookStyle);
    toolNotebook2_ = new wxAuiNotebook(this, ID_TOOL_NOTEBOOK_2, wxDefaultPosition, notebookSize, notebookStyle);
    // Needs both notebooks, which are the parents of the tool panels. AddPanes and the settings in
    // turn need the panels created here.
    CreatePanels();
    projectErrorList_ = new ProjectErrorListDialog(this, XmlSchemaValidator::instance(), GetEventHandler());
    projectErrorList_->SetLuaAnalysis(&LuaProjectAnalysis::instance());
    luadocViewerDialog_ = new LuadocViewerDialog(this, SymbolDatabase::instance());
    programLuadocViewer_ = std::make_unique<ProgramLuadocViewer>(*luadocViewerDialog_);
    SetLuadocViewer(programLuadocViewer_.get());
    // Without a profile copy the program folder's styles or the built-in defaults are used.
    static_cast<void>(SyntaxHighlightConfig::instance().load(profileFolder_, programFolder_));
    // The console input was created in CreatePanels, before the highlight configuration was
    // loaded, so its styles have to be applied again. The dynamic_cast yields null, and the step
    // is skipped, if the input is some other kind of control.
    if (auto* input = dynamic_cast<TextEditLua*>(static_cast<ConsoleCtrl*>(console_)->GetInput())) input->ApplyStyles();

    SetMenuBar(menuBar_);
    SetIcon(wxIcon(frameDisconnected_xpm));
    // Runs before the settings are loaded, so paneDefaults_ holds the built-in layout and not a
    // restored one.
    AddPanes();

    // The tool panels are still hidden and belong to no page here. With a session, filling the
    // notebooks is left to loading the settings; without one, the default pages are added
    // directly.
    if (session_)
        session_->loadSettings();
    else
        ResetToolNotebooks();

    // Binds the same ids that were put into the two pools above, one handler for files and one for
    // projects.
    for (int i = 0; i < recentListSize; ++i) {
        Bind(wxEVT_MENU, &CorvaneDravikFrame::OnRecentFile, this, ID_RECENT_FILE_FIRST + i);
        Bind(wxEVT_MENU, &CorvaneDravikFrame::OnRecentProject, this, ID_RECENT_PROJECT_FIRST + i);
    }

    // The captions given in AddPanes are only starting values. They are refreshed once the
    // notebooks have their pages, and before Update so that the new text is drawn with the layout.
    UpdateToolNotebookCaption(toolNotebook1_, aui_.GetPane("genericNotebook1"));
    UpdateToolNotebookCaption(toolNotebook2_, aui_.GetPane("genericNotebook2"));
    aui_.Update();

    // Covers toolbars as well as panels, since both were recorded in paneDefaults_. It comes after
    // loading the settings because a restored floating position may lie on a display that is no
    // longer connected.
    for (size_t i = 0; i < paneDefaults_.size(); ++i) RedockOffscreenPane(paneDefaults_[i].window, paneDefaults_[i]);

    // Only the top left corner is tested. With a single 1920x1080 display at the origin, a frame
    // at (2000, 100) is moved to (0, 0), while one at (1900, 100) stays although most of it is out
    // of view.
    wxPoint corner = GetPosition();
    bool onScreen = false;
    for (unsigned d = 0; d < wxDisplay::GetCount(); ++d)
        if (wxDisplay(d).GetGeometry().Contains(corner)) onScreen = true;
    if (!onScreen) Move(0, 0);
    // A window manager takes no notice of the place asked for the first window of a run (nor of the
    // origin): once shown, the frame goes back to where the settings put it.
    startPlace_ = GetPosition();
    // A maximized frame has no place of its own to go back to, so nothing is left pending for it.
    startPlacePending_ = !IsMaximized();
    Bind(wxEVT_MOVE, &CorvaneDravikFrame::OnFirstPlacement, this);

    SetConnectedState(false);
    paused_ = false;

    // Asks for a tick every millisecond for as long as the frame lives. The destructor stops the
    // timer before anything else, so no tick finds the frame partly taken down.
    timer_.SetOwner(this);
    timer_.Start(1, wxTIMER_CONTINUOUS);

    ApplyShortcuts();
    CreateChangelogDialog();
    CreatePreferencesDialog();
    gettingStartedDialog_ = new GettingStartedDialog(this);
    gettingStartedDialog_->UpdateShowAtStartup();
    // Shown once the frame is shown: a window manager puts the window shown last in front, and
    // keeps the welcome window above the frame only once the frame is on the screen.
    welcomePending_ = showGettingStarted_;
    Bind(wxEVT_SHOW, &CorvaneDravikFrame::OnFirstShow, this);
    // updateCheckEnabled_ was set to true at the start of the constructor and is read only here,
    // after the settings have been loaded.
    updateNotification_ = std::make_unique<ApplicationUpdateNotification>(
        nullptr, "Corvane Dravik", UpdateCheck::checkAddress(UpdateCheck::serverBase(), getApplicationVersion()),
        UpdateCheck::installedVersion, false, updateCheckEnabled_);

    ShowChangelogIfChanged();
    // True stands for "no project": it is the value used when there is no session to open one.
    noProjectOpened_ = session_ ? session_->openStartupProject(startupProjectPath_) : true;
    // Set after the startup project has been opened, so this frame is not yet the target of the
    // history while that project's documents open.
    NavigationHistory::instance().target = GetEventHandler();
    ConnectVersionControl();
    // A restored project may have reopened its documents: the title names the current one.
    const char* current = GetEditorNotebook()->GetCurrentFilePath();
    // The path is null when no document is open; the title is then built from an empty string.
    UpdateTitle(current ? current : "");
}

// Undoes the constructor in stages: first the timer and the pointers held by shared objects, then
// saving, then the pane manager. The shared objects outlive the frame, so a pointer left in one of
// them would dangle.
CorvaneDravikFrame::~CorvaneDravikFrame() {
    timer_.Stop();
    // The provider is cleared only if it is still this frame's own, so one installed by somebody
    // else in the meantime stays in place. The popup provider and the history target are treated
    // the same way.
    if (TextEditNotebook::GetSymbolRequester() == symbolRequester_.get()) TextEditNotebook::SetSymbolRequester(nullptr);
    if (TextEditBase::GetPopupProvider() == popupProvider_.get()) TextEditBase::SetPopupProvider(nullptr);
    LuaAnalysisManager::instance().cancelRequests(GetEventHandler());
    const ProjectModel& project = ProjectModel::instance();
    // The symbol cache is stored under the project's name and path, so there is nothing to save
    // when no project file is open.
    if (!project.projectFilePath.empty())
        SymbolDatabase::instance().saveCache(project.projectName, project.projectFilePath);
    // Replies to searches are delivered through searchReplies_, which is destroyed with the frame.
    // The engine has to let go of its requests while that object still exists.
    SearchEngine::instance().dropRequestsFor(searchReplies_.get());
    DisconnectVersionControl();
    updateNotification_.reset();
    // The source set in CreatePanels is the editor notebook, a child window that is destroyed
    // together with the frame.
    SearchEngine::instance().setDocumentSource(nullptr);
    if (NavigationHistory::instance().target == GetEventHandler()) NavigationHistory::instance().target = nullptr;
    // The close handler saved and told the user about a failure; a frame destroyed without it
    // (the program's own shut-down paths) still saves, and logs a failure.
    if (session_ && !settingsSavedAtClose_ && !session_->saveSettings())
        LOG_ERROR("Error: The settings file could not be written: %s\n", session_->getSettingsPath().c_str());
    static_cast<void>(SyntaxHighlightConfig::instance().save());
    // A connected game is detached here once the debugger link exists.
    wxAuiPaneInfoArray& panes = aui_.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
        if (panes[i].IsFloating()) panes[i].Hide();
    // wxAUI requires this call before the managed window is destroyed. It follows the saving of
    // the settings, so the layout is still available to saveSettings.
    aui_.UnInit();
    // The session is not owned by the frame and gets its pointer back only after it has been used
    // for saving above.
    if (session_) session_->setFrame(nullptr);
}

// Turns an embedded XPM into a bitmap for the display scale of this frame. At a factor of 1.5 it
// becomes 24x24 pixels, that is 16 times 1.5.
wxBitmap CorvaneDravikFrame::ToolImage(const char* const* xpm) const {
    wxImage image(xpm);
    float scale = DipScale::factor(this);
    // At a factor of exactly 1 the image keeps its own size and pixels. At other factors it is
    // forced to a square based on 16 units, whatever its original proportions were.
    if (scale != 1.0f) {
        int size = DipScale::scale(16, scale);
        image.Rescale(size, size, wxIMAGE_QUALITY_NORMAL);
    }
    return wxBitmap(image);
}

// Finds the toolbar image of a command by the image name in the command table. Names starting with
// "wxART_" go to wxWidgets' art provider, other names are looked up among the embedded images, and
// an unknown name gives wxNullBitmap without any message.
wxBitmap CorvaneDravikFrame::CommandImage(CommandId id) const {
    struct Embedded {
        const char* name;
        const char* const* xpm;
    };
    // The keys must match the image names in the command table letter for letter. A new embedded
    // icon needs an entry here, or its command gets an empty bitmap.
    static const Embedded embedded[] = {
        {"comment", comment_xpm},
        {"uncomment", uncomment_xpm},
        {"save", save_xpm},
        {"saveAll", saveAll_xpm},
        {"continue", continue_xpm},
        {"stop", stop_xpm},
        {"breakAll", breakAll_xpm},
        {"stepInto", stepInto_xpm},
        {"stepOut", stepOut_xpm},
        {"stepOver", stepOver_xpm},
        {"threadPrev", threadPrev_xpm},
        {"threadNext", threadNext_xpm},
        {"diff", diff_xpm},
        {"showLog", showLog_xpm},
        {"commit", commit_xpm},
        {"update", update_xpm},
        {"blame", blame_xpm},
        {"revert", revert_xpm},
        {"delete", delete_xpm},
        {"add", add_xpm},
        {"resetSymbolCache", resetSymbolCache_xpm},
        {"lockMine", lockMine_xpm},
    };
    const std::string name = CommandTable::get(id).tool.image;
    if (name.starts_with("wxART_"))
        return wxArtProvider::GetBitmap(name, wxART_OTHER, DipScale::fromDip(wxSize(16, 16), this));
    for (const Embedded& image : embedded)
        if (name == image.name) return ToolImage(image.xpm);
    return wxNullBitmap;
}

// Takes label and help text from the command table, so a menu entry is defined by its id alone.
// Labels not marked for translation are shown exactly as they stand in the table.
void CorvaneDravikFrame::AppendCommand(wxMenu* menu, CommandId id) {
    const CommandInfo& command = CommandTable::get(id);
    menu->Append(id, command.translateLabel ? wxGetTranslation(command.menuLabel) : wxString(command.menuLabel),
                 command.help);
}

// Tools added this way show up properly only after the toolbar's Realize call, which BuildToolbars
// makes after the last tool of each bar.
void CorvaneDravikFrame::AddCommandTool(wxToolBar* toolbar, CommandId id) {
    const CommandTool& tool = CommandTable::get(id).tool;
    toolbar->AddTool(id, tool.label, CommandImage(id), tool.tooltip);
}

// The order of the calls is the order on screen. Submenus are owned by the menu they are appended
// to, and the top menus by the menu bar, so the members kept here are plain references that must
// not be deleted. The bar itself is attached to the frame later, in the constructor.
void CorvaneDravikFrame::BuildMenus() {
    fileMenu_ = new wxMenu();
    AppendCommand(fileMenu_, ID_NEW_FILE);
    AppendCommand(fileMenu_, ID_OPEN_FILE);
    AppendCommand(fileMenu_, ID_SAVE);
    AppendCommand(fileMenu_, ID_SAVE_AS);
    AppendCommand(fileMenu_, ID_SAVE_ALL);
    fileMenu_->AppendSeparator();
    AppendCommand(fileMenu_, ID_NEW_PROJECT);
    AppendCommand(fileMenu_, ID_OPEN_PROJECT);
    AppendCommand(fileMenu_, ID_PROJECT_SETTINGS);
    AppendCommand(fileMenu_, ID_PROJECT_ANALYSIS);
    fileMenu_->AppendSeparator();
    // Both recent lists start empty. Their entries have to use ids from the pools set up in the
    // constructor, since only those are bound to the recent handlers.
    recentFilesMenu_ = new wxMenu();
    recentProjectsMenu_ = new wxMenu();
    fileMenu_->AppendSubMenu(recentFilesMenu_, "Recent Files");
    fileMenu_->AppendSubMenu(recentProjectsMenu_, "Recent Projects");
    fileMenu_->AppendSeparator();
    AppendCommand(fileMenu_, ID_PREFERENCES);
    fileMenu_->AppendSeparator();
    AppendCommand(fileMenu_, ID_EXIT);

    // The folding, line end and encoding menus are created before the Edit menu because it takes
    // them over as submenus.
    codeFoldingMenu_ = new wxMenu();
    AppendCommand(codeFoldingMenu_, ID_FOLD);
    AppendCommand(codeFoldingMenu_, ID_UNFOLD);
    AppendCommand(codeFoldingMenu_, ID_FOLD_ALL);
    AppendCommand(codeFoldingMenu_, ID_UNFOLD_ALL);
    for (CommandId level :
         {ID_FOLD_LEVEL_1, ID_FOLD_LEVEL_2, ID_FOLD_LEVEL_3, ID_FOLD_LEVEL_4, ID_FOLD_LEVEL_5, ID_FOLD_LEVEL_6})
        AppendCommand(codeFoldingMenu_, level);

    eolMenu_ = new wxMenu();
    AppendCommand(eolMenu_, ID_EOL_CRLF);
    AppendCommand(eolMenu_, ID_EOL_LF);

    encodingMenu_ = new wxMenu();
    AppendCommand(encodingMenu_, ID_ENCODING_LATIN1);
    AppendCommand(encodingMenu_, ID_ENCODING_UTF8);
    AppendCommand(encodingMenu_, ID_ENCODING_UTF8_BOM);

    editMenu_ = new wxMenu();
    editMenu_->AppendSeparator();
    AppendCommand(editMenu_, ID_UNDO);
    AppendCommand(editMenu_, ID_REDO);
    editMenu_->AppendSeparator();
    AppendCommand(editMenu_, ID_FIND);
    AppendCommand(editMenu_, ID_REPLACE);
    AppendCommand(editMenu_, ID_FIND_IN_FILES);
    AppendCommand(editMenu_, ID_FIND_NEXT);
    AppendCommand(editMenu_, ID_FIND_PREV);
    AppendCommand(editMenu_, ID_GOTO_LINE);
    AppendCommand(editMenu_, ID_GOTO_FILE);
    AppendCommand(editMenu_, ID_COMMENT);
    AppendCommand(editMenu_, ID_UNCOMMENT);
    AppendCommand(editMenu_, ID_TOGGLE_COMMENT);
    editMenu_->AppendSubMenu(codeFoldingMenu_, "Code Folding");
    AppendCommand(editMenu_, ID_LINE_UP);
    AppendCommand(editMenu_, ID_LINE_DOWN);
    editMenu_->AppendSeparator();
    editMenu_->AppendSubMenu(eolMenu_, "EOL Conversion");
    editMenu_->AppendSubMenu(encodingMenu_, "Encoding");

    viewMenu_ = new wxMenu();
    AppendCommand(viewMenu_, ID_VIEW_PROJECT_BROWSER);
    AppendCommand(viewMenu_, ID_VIEW_FUNCTIONS);
    viewMenu_->AppendSeparator();
    AppendCommand(viewMenu_, ID_VIEW_GLOBALS);
    AppendCommand(viewMenu_, ID_VIEW_LOCALS);
    AppendCommand(viewMenu_, ID_VIEW_WATCH);
    AppendCommand(viewMenu_, ID_VIEW_CONSOLE);
    viewMenu_->AppendSeparator();
    AppendCommand(viewMenu_, ID_VIEW_CALLSTACK);
    AppendCommand(viewMenu_, ID_VIEW_BREAKPOINTS);
    AppendCommand(viewMenu_, ID_VIEW_MEMORY);
    AppendCommand(viewMenu_, ID_VIEW_ALLOCATIONS);
    AppendCommand(viewMenu_, ID_VIEW_OUTPUT);
    AppendCommand(viewMenu_, ID_VIEW_FIND_RESULTS);
    AppendCommand(viewMenu_, ID_VIEW_PENDING_CHANGES);
    AppendCommand(viewMenu_, ID_VIEW_OPEN_FILES);
    viewMenu_->AppendSeparator();
    toolbarsMenu_ = new wxMenu();
    AppendCommand(toolbarsMenu_, ID_VIEW_FILE_TOOLBAR);
    AppendCommand(toolbarsMenu_, ID_VIEW_DEBUG_TOOLBAR);
    AppendCommand(toolbarsMenu_, ID_VIEW_NAVIGATION_TOOLBAR);
    viewMenu_->AppendSubMenu(toolbarsMenu_, "Toolbars", "Toolbars");
    viewMenu_->AppendSeparator();
    AppendCommand(viewMenu_, ID_NAV_BACK);
    AppendCommand(viewMenu_, ID_NAV_FORWARD);
    viewMenu_->AppendSeparator();
    AppendCommand(viewMenu_, ID_RESET_LAYOUT);

    debugMenu_ = new wxMenu();
    AppendCommand(debugMenu_, ID_RUN);
    AppendCommand(debugMenu_, ID_RUN_NO_DEBUG);
    AppendCommand(debugMenu_, ID_STOP_DEBUG);
    AppendCommand(debugMenu_, ID_BREAK_ALL);
    AppendCommand(debugMenu_, ID_STEP_IN);
    AppendCommand(debugMenu_, ID_STEP_OVER);
    AppendCommand(debugMenu_, ID_STEP_OUT);
    AppendCommand(debugMenu_, ID_THREAD_PREV);
    AppendCommand(debugMenu_, ID_THREAD_NEXT);
    AppendCommand(debugMenu_, ID_DETACH);
    AppendCommand(debugMenu_, ID_TOGGLE_BREAKPOINT);
    debugMenu_->AppendSeparator();
    AppendCommand(debugMenu_, ID_RELOAD_SCRIPT);

    windowMenu_ = new wxMenu();
    AppendCommand(windowMenu_, ID_REOPEN_TAB);
    AppendCommand(windowMenu_, ID_CLOSE_TAB);
    AppendCommand(windowMenu_, ID_CLOSE_ALL_TABS);

    auto* helpMenu = new wxMenu();
    AppendCommand(helpMenu, ID_ONLINE_DOCUMENTATION);
    AppendCommand(helpMenu, ID_ONLINE_KEYBOARD_SHORTCUTS);
    AppendCommand(helpMenu, ID_VIDEO_TUTORIALS);
    AppendCommand(helpMenu, ID_COMMUNITY_FORUMS);
    AppendCommand(helpMenu, ID_GETTING_STARTED);
    AppendCommand(helpMenu, ID_SHOW_CHANGELOG);
    AppendCommand(helpMenu, ID_SHOW_LUADOC_VIEWER);
    helpMenu->AppendSeparator();
    AppendCommand(helpMenu, ID_ABOUT);

    menuBar_ = new wxMenuBar();
    menuBar_->Append(fileMenu_, "&File");
    menuBar_->Append(editMenu_, "&Edit");
    menuBar_->Append(viewMenu_, "&View");
    menuBar_->Append(debugMenu_, "&Debug");
    menuBar_->Append(windowMenu_, "&Window");
    menuBar_->Append(helpMenu, "&Help");
}

// The index carries the meaning: 0 is the image for one's own lock, 1 for somebody else's and 2
// for no lock. Code that picks from lockImages_ depends on this order.
void CorvaneDravikFrame::BuildToolImages() {
    lockImages_[0] = ToolImage(lockMine_xpm);
    lockImages_[1] = ToolImage(lockOther_xpm);
    lockImages_[2] = ToolImage(lockNone_xpm);
}

// Each toolbar is filled, then realized, and all five are registered as panes at the end. The
// manager has not been given its window yet, so nothing is laid out here.
void CorvaneDravikFrame::BuildToolbars() {
    long style = wxTB_FLAT | wxTB_NODIVIDER;

    navigationToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    wxSize splitSize = DipScale::fromDip(wxSize(28, 16), this);
    navBackButton_ = new SplitButton(navigationToolbar_, ID_NAV_BACK_BUTTON, CommandImage(ID_NAV_BACK_BUTTON), "",
                                     wxDefaultPosition, splitSize);
    navForwardButton_ = new SplitButton(navigationToolbar_, ID_NAV_FORWARD_BUTTON, CommandImage(ID_NAV_FORWARD_BUTTON),
                                        "", wxDefaultPosition, splitSize);
    navigationToolbar_->AddControl(navBackButton_, "");
    navigationToolbar_->AddControl(navForwardButton_, "");
    AddCommandTool(navigationToolbar_, ID_COMMENT);
    AddCommandTool(navigationToolbar_, ID_UNCOMMENT);
    // Each split button has two parts that are enabled separately, one for the click and one for
    // its menu. All four parts start disabled, as there is no history to move through yet.
    navBackButton_->EnableButtonPart(false);
    navForwardButton_->EnableButtonPart(false);
    navBackButton_->EnableMenuPart(false);
    navForwardButton_->EnableMenuPart(false);
    navigationToolbar_->Realize();

    fileToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    AddCommandTool(fileToolbar_, ID_NEW_FILE);
    AddCommandTool(fileToolbar_, ID_OPEN_FILE);
    AddCommandTool(fileToolbar_, ID_SAVE);
    AddCommandTool(fileToolbar_, ID_SAVE_AS);
    AddCommandTool(fileToolbar_, ID_SAVE_ALL);
    AddCommandTool(fileToolbar_, ID_UNDO);
    AddCommandTool(fileToolbar_, ID_REDO);
    fileToolbar_->Realize();

    debugToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    AddCommandTool(debugToolbar_, ID_RUN);
    launchProfileCombo_ = new wxComboBox(debugToolbar_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                         wxCB_READONLY, wxDefaultValidator, "comboBox");
    debugToolbar_->AddControl(launchProfileCombo_, "");
    // The second list is filled only because the call returns names and parameters together.
    // Profiles are inserted at their own index, so a selection in the box is also the profile's
    // position in the project's list.
    std::vector<std::string> profileNames, profileParameters;
    ProjectModel::instance().getLaunchProfiles(profileNames, profileParameters);
    for (size_t i = 0; i < profileNames.size(); ++i)
        launchProfileCombo_->Insert(wxString::FromUTF8(profileNames[i]), static_cast<unsigned>(i));
    // With no profiles the box stays empty and without a selection, so code that reads it must
    // expect wxNOT_FOUND.
    if (!profileNames.empty()) launchProfileCombo_->SetSelection(0);
    AddCommandTool(debugToolbar_, ID_STOP_DEBUG);
    AddCommandTool(debugToolbar_, ID_BREAK_ALL);
    AddCommandTool(debugToolbar_, ID_STEP_IN);
    AddCommandTool(debugToolbar_, ID_STEP_OVER);
    AddCommandTool(debugToolbar_, ID_STEP_OUT);
    AddCommandTool(debugToolbar_, ID_THREAD_PREV);
    AddCommandTool(debugToolbar_, ID_THREAD_NEXT);
    debugToolbar_->Realize();

    svnToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    AddCommandTool(svnToolbar_, ID_SVN_DIFF);
    AddCommandTool(svnToolbar_, ID_SVN_LOG);
    AddCommandTool(svnToolbar_, ID_SVN_COMMIT);
    AddCommandTool(svnToolbar_, ID_SVN_UPDATE);
    AddCommandTool(svnToolbar_, ID_SVN_BLAME);
    AddCommandTool(svnToolbar_, ID_SVN_REVERT);
    AddCommandTool(svnToolbar_, ID_SVN_DELETE);
    AddCommandTool(svnToolbar_, ID_SVN_LOCK);
    AddCommandTool(svnToolbar_, ID_SVN_ADD);
    svnToolbar_->Realize();
    // The version control tools begin disabled; ConnectVersionControl runs only near the end of
    // the constructor.
    DisableSvnTools();

    scriptToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    AddCommandTool(scriptToolbar_, ID_RESET_SYMBOL_CACHE);
    scriptToolbar_->Realize();

    struct ToolbarPane {
        wxToolBar* toolbar;
        const char* name;
        const char* caption;
        bool rightDockable;
    };
    // The order of the rows gives the places from left to right, positions 0 to 4 on the same
    // toolbar row. None of the bars can be docked on the left, and the file toolbar cannot be
    // docked on the right either.
    const ToolbarPane panes[] = {
        {fileToolbar_, "fileToolbar", "File Toolbar", false},
        {debugToolbar_, "debugToolbar", "Debug Toolbar", true},
        {navigationToolbar_, "navigationToolbar", "Navigation Toolbar", true},
        {svnToolbar_, "svnToolbar", "SVN Toolbar", true},
        {scriptToolbar_, "scriptToolbar", "Script Toolbar", true},
    };
    int position = 0;
    for (const ToolbarPane& pane : panes) {
        wxAuiPaneInfo info = wxAuiPaneInfo()
                                 .Name(pane.name)
                                 .Caption(pane.caption)
                                 .ToolbarPane()
                                 .Top()
                                 .Row(1)
                                 .Position(position++)
                                 .LeftDockable(false)
                                 .RightDockable(pane.rightDockable);
        // Set by hand because the copy kept in paneDefaults_ must know its window: the constructor
        // later passes that window to RedockOffscreenPane.
        info.window = pane.toolbar;
        paneDefaults_.push_back(info);
        aui_.AddPane(pane.toolbar, info);
    }
}

// wxFrame calls this from CreateStatusBar, which is how BuildStatusBar gets a StatusLine instead
// of the standard bar. The field count has to be set here, before the widths and styles are given
// for five fields.
wxStatusBar* CorvaneDravikFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) {
    auto* bar = new StatusLine(this, id, style, name);
    bar->SetFieldsCount(number);
    return bar;
}

void CorvaneDravikFrame::BuildStatusBar() {
    wxStatusBar* bar = CreateStatusBar(5, wxSTB_DEFAULT_STYLE, 0, "status_line");
    int fixed = DipScale::fromDip(150, this);
    // This platform's status font is wider than the one the widths were chosen for: the fixed
    // fields grow to their longest text. The target status and the editor information share the
    // rest equally; the target status takes the room a shorter editor text leaves, so every
    // text stays whole in a 1280-pixel window.
    auto fit = [&](const char* longest) {
        // The width is never below the fixed one. At a scale of 1, a text of 170 pixels gives 186
        // with its 16 of padding, while a text of 120 would need only 136 and so gets 150.
        return std::max(fixed, bar->GetTextExtent(longest).x + DipScale::fromDip(16, this));
    };
    // Positive widths are pixels. Negative ones are shares of what is left over, so the two fields
    // with -1 get equal parts. The texts given to fit are the widest expected ones, and a longer
    // format needs a new sample here.
    const int widths[5] = {fixed, -1, -1, fit("Listening on port 65535"), fit("D: 9999.9 KB/s, U: 9999.9 KB/s")};
    const int styles[5] = {wxSB_NORMAL, wxSB_FLAT, wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL};
    bar->SetStatusWidths(5, widths);
    bar->SetStatusStyles(5, styles);
    // Field 0 takes texts of any length (menu help, progress, notices): it grows to show them whole.
    if (auto* line = dynamic_cast<StatusLine*>(bar)) {
        line->FitToText(0, fixed);
        line->ShareRest(1, 2);
    }
    bar->SetStatusText(_("Ready"), 0);
    bar->SetStatusText("N/C", 4);
    bar->Bind(wxEVT_SIZE, &CorvaneDravikFrame::OnStatusBarSize, this);

    // A status bar does not arrange child windows in its fields, so the position of this control
    // has to be set by code whenever the bar changes size.
    animationCtrl_ = new wxAnimationCtrl(bar, wxID_ANY, wxNullAnimation, wxDefaultPosition, wxSize(16, 16),
                                         wxAC_DEFAULT_STYLE, "animationctrl");
    wxMemoryInputStream stream(searchAnimationGif, sizeof(searchAnimationGif));
    wxAnimation animation;
    // The animation is read from bytes built into the program. If it cannot be decoded, the
    // control simply keeps its empty animation and the search still works without it.
    if (animation.Load(stream, wxANIMATION_TYPE_ANY)) animationCtrl_->SetAnimation(animation);
    animationCtrl_->Hide();
}

// Creates the tool panels inside the two notebooks, and the side panels, editor notebook and
// dialogs inside the frame. No panel becomes a page or a pane here; that is left to the notebook
// methods and AddPanes.
void CorvaneDravikFrame::CreatePanels() {
    // Without a session these are null, and so is the tracker further down, so the panels have to
    // work without a source. The watch panel is given none in either case.
    IVariableSource* localsSource = session_ ? &session_->getLocalVariableSource() : nullptr;
    IVariableSource* globalsSource = session_ ? &session_->getGlobalVariableSource() : nullptr;
    VariableRequestRegistry& requests = VariableRequestRegistry::instance();
    // The three variable panels share one request registry and are told apart by their number. The
    // numbers do not follow the page order: Globals is 1 and Locals is 0.
    globalsPanel_ = new VariablePanel(toolNotebook1_, globalsSource, 1, requests, "Globals");
    localsPanel_ = new VariablePanel(toolNotebook1_, localsSource, 0, requests, "Locals");
    watchPanel_ = new VariablePanel(toolNotebook1_, nullptr, 2, requests, "Watch");
    // The input is a Lua editor without a file: coloured, no breakpoints, no analysis.
    console_ = new ConsoleCtrl(toolNotebook1_, std::make_unique<ProgramConsoleCompletion>(SymbolDatabase::instance()),
                               "Script Console",
                               [](wxWindow* parent) { return new TextEditLua("", parent); });
    errorList_ = new ErrorListCtrl(toolNotebook2_);
    errorList_->SetNotebook(toolNotebook2_);
    errorListView_ = errorList_;
    logView_ = new DebuggerLogCtrl(toolNotebook2_, "Output");
    searchResults_ = new SearchResultCtrl(toolNotebook2_);
    breakpointGrid_ = new BreakpointGrid(toolNotebook2_, BreakpointManager::instance(), "Breakpoints");
    callstackGrid_ = new CallstackGrid(
        toolNotebook2_, localsSource, requests,
        std::make_unique<ProgramCallstackSymbols>(LuaAnalysisManager::instance(), SymbolDatabase::instance()),
        "Callstack");
    DebugSession* tracker = session_ ? &session_->getDebugSession() : nullptr;
    memDeltaGrid_ = new MemDeltaGrid(toolNotebook2_, tracker, "Allocations");
    memUsageGrid_ = new MemUsageGrid(toolNotebook2_, tracker, "Memory");
    // A new child window is visible by default and would be drawn over the notebook's tabs until
    // it became a page. Hiding them also keeps out of sight any panel that the settings put in
    // neither notebook.
    for (wxWindow* panel : std::initializer_list<wxWindow*>{globalsPanel_, localsPanel_, watchPanel_, console_,
                                                            errorList_, logView_, searchResults_, breakpointGrid_,
                                                            callstackGrid_, memDeltaGrid_, memUsageGrid_})
        panel->Hide();

    wxSize side = DipScale::fromDip(wxSize(250, 400), this);
    openFilesList_ = new OpenFilesListCtrl(this);
    openFilesList_->SetName("Open Files");
    openFilesList_->SetInitialSize(side);
    projectExplorer_ = new ProjectExplorerCtrl(this);
    // The width comes from the explorer's own minimum, and only the height is shared with the
    // other side panels.
    projectExplorer_->SetInitialSize(wxSize(projectExplorer_->GetMinSize().x, side.y));
    symbolTree_ = new SymbolTreeCtrl(this);
    symbolTree_->SetInitialSize(side);
    pendingChanges_ = new PendingChangesCtrl(this);
    pendingChanges_->SetInitialSize(side);
    // The notebook receives a raw pointer to this host and also the list of open files, so both
    // have to be ready before it is created. The host remains owned by the frame.
    notebookHost_ = MakeNotebookHost();
    textEditNotebook_ = new TextEditNotebook(this, GetOpenFilesList(), notebookHost_.get());
    textEditNotebook_->SetName("Main");
    SearchEngine::instance().setDocumentSource(GetEditorNotebook());
    openFileFast_ = new OpenFileFastDialog(this);
    findReplace_ = new FindReplaceDialog(this, &aui_);
    // The frame answers the searches the pane starts; the project's roots follow when one is applied.
    searchReplies_ = std::make_unique<SearchEventQueue>(this);
    // Starts with an empty set of roots, but already registers where replies go. The same object
    // is handed to dropRequestsFor in the destructor.
    SearchEngine::instance().setRoots(searchReplies_.get(), {});
}

// Registers the windows made by CreatePanels as panes. The names are the keys used to find a pane,
// as with GetPane("genericNotebook1") in the constructor, whereas the captions are only display
// text and may change.
void CorvaneDravikFrame::AddPanes() {
    // The description is taken by value so the window can be filled in before it is stored.
    // paneDefaults_ keeps one copy and the manager another, so later layout changes do not touch
    // the defaults.
    auto add = [&](wxWindow* window, wxAuiPaneInfo info) {
        info.window = window;
        paneDefaults_.push_back(info);
        aui_.AddPane(window, info);
    };
    add(projectExplorer_, wxAuiPaneInfo().Name("Project Browser").Caption("Project Browser").Left());
    add(pendingChanges_, wxAuiPaneInfo().Name("Pending Changes").Caption("Pending Changes").Left().Hide());
    add(openFilesList_, wxAuiPaneInfo().Name("Open Files").Caption("Open Files").Left().Hide());
    add(symbolTree_, wxAuiPaneInfo().Name("Functions").Caption("Functions").Right());
    // Both notebooks share the bottom dock, where positions 0 and 1 place them side by side.
    add(toolNotebook1_, wxAuiPaneInfo().Name("genericNotebook1").Caption("Locals").Bottom().Position(0));
    add(toolNotebook2_, wxAuiPaneInfo().Name("genericNotebook2").Caption("Breakpoints").Bottom().Position(1));
    add(textEditNotebook_, wxAuiPaneInfo().Name("Main").CaptionVisible(false).Center());
    // The only pane that floats by default, and it starts hidden. Its description holds no
    // floating position, so one comes only from the settings or from the manager.
    add(findReplace_, wxAuiPaneInfo()
                          .Name("findreplace")
                          .Caption("Find Replace")
                          .Float()
                          .Hide()
                          .BestSize(DipScale::fromDip(wxSize(500, 250), this)));
}

// Finds a tool panel by its page title, compared exactly and with case. Returns null for an
// unknown title, which FillToolNotebooks relies on to skip it.
wxWindow* CorvaneDravikFrame::GetToolPanel(const std::string& title) {
    struct Page {
        const char* title;
        wxWindow* panel;
    };
    // Built anew on every call because it reads the panel members. A static table would keep the
    // pointers from the first call, which would be null if that came before CreatePanels.
    const Page pages[] = {
        {"Globals", globalsPanel_},       {"Locals", localsPanel_},         {"Watch", watchPanel_},
        {"Script Console", console_},     {"Error List", errorList_},       {"Output", logView_},
        {"Find Results", searchResults_}, {"Breakpoints", breakpointGrid_}, {"Callstack", callstackGrid_},
        {"Allocations", memDeltaGrid_},   {"Memory", memUsageGrid_}};
    for (const Page& page : pages)
        if (title == page.title) return page.panel;
    return nullptr;
}

// Puts a floating pane back to its default place when no display contains its top left corner.
// Docked panes and windows unknown to the manager are left alone.
void CorvaneDravikFrame::RedockOffscreenPane(wxWindow* window, const wxAuiPaneInfo& defaultPane) {
    wxAuiPaneInfo& pane = aui_.GetPane(window);
    // For a window it does not manage, GetPane returns a shared empty pane, which IsOk detects.
    if (!pane.IsOk() || !pane.IsFloating()) return;
    for (unsigned d = 0; d < wxDisplay::GetCount(); ++d)
        if (wxDisplay(d).GetGeometry().Contains(pane.floating_pos)) return;
    // The manager does not accept a window it already manages, so the pane has to be detached
    // first. That removes its entry, after which the reference held in pane must not be used. The
    // default description lives in paneDefaults_ and is not affected.
    aui_.DetachPane(window);
    aui_.AddPane(window, defaultPane);
    aui_.Update();
}

// Gives both notebooks their default pages, whatever they held before. The panels themselves are
// kept and only change their place, so their contents survive the reset.
void CorvaneDravikFrame::ResetToolNotebooks() {
    toolNotebook1_->Freeze();
    toolNotebook2_->Freeze();
    // Both notebooks are emptied before either is filled, because a panel may currently be a page
    // of the other one. RemovePage, unlike DeletePage, does not destroy the window. Removing from
    // the end avoids shifting the remaining pages.
    for (wxAuiNotebook* notebook : {toolNotebook1_, toolNotebook2_})
        while (notebook->GetPageCount() > 0) notebook->RemovePage(notebook->GetPageCount() - 1);
    for (const char* title : toolNotebookTitles1) toolNotebook1_->AddPage(GetToolPanel(title), title, false);
    for (const char* title : toolNotebookTitles2) toolNotebook2_->AddPage(GetToolPanel(title), title, false);
    toolNotebook1_->Thaw();
    toolNotebook2_->Thaw();
    // A tab's bitmap belongs to the page and was lost when the page was removed, so the error list
    // has to set it again.
    errorList_->UpdatePageBitmap();
}

// Adds pages in the order of the titles and does not remove existing ones, so a full restore needs
// empty notebooks. If the lists of both notebooks name the same panel, the one filled first gets
// it.
void CorvaneDravikFrame::FillToolNotebooks(const std::vector<std::string>& titles, wxAuiNotebook* notebook) {
    notebook->Freeze();
    for (const std::string& title : titles) {
        // Unknown titles are passed over. With empty notebooks, the list "Watch", "Foo", "Watch"
        // adds a single page: "Foo" has no panel, and at the second "Watch" the panel already has
        // a page index.
        wxWindow* panel = GetToolPanel(title);
        // A panel is a page of one notebook only; a title listed twice is taken once.
        if (!panel || toolNotebook1_->GetPageIndex(panel) != wxNOT_FOUND ||
            toolNotebook2_->GetPageIndex(panel) != wxNOT_FOUND)
            continue;
        notebook->AddPage(panel, wxString::FromUTF8(title), false);
    }
    notebook->Thaw();
}
