#include "app/dravik/frame/CorvaneDravikFrame.h"

#include "app/dravik/controls/SplitButton.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/frame/CommandIds.h"
#include "app/dravik/frame/EmbeddedImages.h"
#include "app/dravik/frame/PlaceholderPanel.h"
#include "app/dravik/frame/SearchAnimation.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shell/AppVersion.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/NavigationHistory.h"
#include "app/dravik/shell/ShortcutRegistry.h"
#include "base/PathUtil.h"

#include <wx/animate.h>
#include <wx/artprov.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

namespace {
const char* const toolNotebookTitles1[] = {"Globals", "Locals", "Watch", "Script Console"};
const char* const toolNotebookTitles2[] = {"Error List", "Output",    "Find Results", "Breakpoints",
                                           "Callstack",  "Allocations", "Memory"};
const char* const paneOrder[] = {"fileToolbar",     "debugToolbar",     "navigationToolbar", "svnToolbar",
                                 "scriptToolbar",   "Project Browser",  "Pending Changes",   "Open Files",
                                 "Functions",       "genericNotebook1", "genericNotebook2",  "Main",
                                 "findreplace"};
}  // namespace

float CorvaneDravikFrame::GetScaleFactor(const wxWindow* window) { return DipScale::factor(window); }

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
    for (int i = 0; i < 10; ++i) {
        recentFilePool_.push_back(ID_RECENT_FILE_FIRST + i);
        recentProjectPool_.push_back(ID_RECENT_PROJECT_FIRST + i);
    }
    if (session_)
        session_->setFrame(this);
    registerDefaultShortcuts();

    BuildMenus();
    BuildToolImages();
    BuildToolbars();
    BuildStatusBar();
    aui_.SetManagedWindow(this);

    long notebookStyle = wxAUI_NB_TAB_FIXED_WIDTH | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_WINDOWLIST_BUTTON |
                         wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_CLOSE_ON_ALL_TABS;
    wxSize notebookSize = DipScale::fromDip(wxSize(430, 200), this);
    toolNotebook1_ = new wxAuiNotebook(this, ID_TOOL_NOTEBOOK_1, wxDefaultPosition, notebookSize, notebookStyle);
    toolNotebook2_ = new wxAuiNotebook(this, ID_TOOL_NOTEBOOK_2, wxDefaultPosition, notebookSize, notebookStyle);
    CreatePanels();
    SyntaxHighlightConfig::instance().load(profileFolder_, programFolder_);

    SetMenuBar(menuBar_);
    SetIcon(wxIcon(frameDisconnected_xpm));
    AddPanes();

    if (session_)
        session_->loadSettings();
    else
        ResetToolNotebooks();

    for (int i = 0; i < 10; ++i) {
        Bind(wxEVT_MENU, &CorvaneDravikFrame::OnRecentFile, this, ID_RECENT_FILE_FIRST + i);
        Bind(wxEVT_MENU, &CorvaneDravikFrame::OnRecentProject, this, ID_RECENT_PROJECT_FIRST + i);
    }

    UpdateToolNotebookCaption(toolNotebook1_, aui_.GetPane("genericNotebook1"));
    UpdateToolNotebookCaption(toolNotebook2_, aui_.GetPane("genericNotebook2"));
    aui_.Update();

    for (size_t i = 0; i < paneDefaults_.size(); ++i)
        RedockOffscreenPane(paneDefaults_[i].window, paneDefaults_[i]);

    wxPoint corner = GetPosition();
    bool onScreen = false;
    for (unsigned d = 0; d < wxDisplay::GetCount(); ++d)
        if (wxDisplay(d).GetGeometry().Contains(corner))
            onScreen = true;
    if (!onScreen)
        Move(0, 0);

    SetConnectedState(false);
    paused_ = false;

    timer_.SetOwner(this);
    timer_.Start(1, wxTIMER_CONTINUOUS);

    ApplyShortcuts();

    noProjectOpened_ = session_ ? session_->openStartupProject(startupProjectPath_) : true;
    NavigationHistory::instance().target = GetEventHandler();
    UpdateTitle("");
}

CorvaneDravikFrame::~CorvaneDravikFrame() {
    timer_.Stop();
    if (NavigationHistory::instance().target == GetEventHandler())
        NavigationHistory::instance().target = nullptr;
    if (session_)
        session_->saveSettings();
    SyntaxHighlightConfig::instance().save();
    // A connected game is detached here once the debugger link exists.
    wxAuiPaneInfoArray& panes = aui_.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
        if (panes[i].IsFloating())
            panes[i].Hide();
    aui_.UnInit();
    if (session_)
        session_->setFrame(nullptr);
}

wxBitmap CorvaneDravikFrame::ToolImage(const char* const* xpm) const {
    wxImage image(xpm);
    float scale = DipScale::factor(this);
    if (scale != 1.0f) {
        int size = DipScale::scale(16, scale);
        image.Rescale(size, size, wxIMAGE_QUALITY_NORMAL);
    }
    return wxBitmap(image);
}

void CorvaneDravikFrame::BuildMenus() {
    fileMenu_ = new wxMenu();
    fileMenu_->Append(ID_NEW_FILE, "&New");
    fileMenu_->Append(ID_OPEN_FILE, "&Open...");
    fileMenu_->Append(ID_SAVE, "&Save");
    fileMenu_->Append(ID_SAVE_AS, "&Save &As...");
    fileMenu_->Append(ID_SAVE_ALL, "&Save &All");
    fileMenu_->AppendSeparator();
    fileMenu_->Append(ID_NEW_PROJECT, "New Project");
    fileMenu_->Append(ID_OPEN_PROJECT, "Open Project...");
    fileMenu_->Append(ID_PROJECT_SETTINGS, "Project Settings...");
    fileMenu_->Append(ID_PROJECT_ANALYSIS, "Project Analysis");
    fileMenu_->AppendSeparator();
    recentFilesMenu_ = new wxMenu();
    recentProjectsMenu_ = new wxMenu();
    fileMenu_->AppendSubMenu(recentFilesMenu_, "Recent Files");
    fileMenu_->AppendSubMenu(recentProjectsMenu_, "Recent Projects");
    fileMenu_->AppendSeparator();
    fileMenu_->Append(ID_PREFERENCES, "Preferences...");
    fileMenu_->AppendSeparator();
    fileMenu_->Append(ID_EXIT, "E&xit");

    codeFoldingMenu_ = new wxMenu();
    codeFoldingMenu_->Append(ID_FOLD, "Fold");
    codeFoldingMenu_->Append(ID_UNFOLD, "Unfold");
    codeFoldingMenu_->Append(ID_FOLD_ALL, "Fold All");
    codeFoldingMenu_->Append(ID_UNFOLD_ALL, "Unfold All");
    for (int level = 1; level <= 6; ++level)
        codeFoldingMenu_->Append(ID_FOLD_LEVEL_1 + level - 1, wxString::Format("Fold Level %d", level));

    eolMenu_ = new wxMenu();
    eolMenu_->Append(ID_EOL_CRLF, "Windows (CR LF)");
    eolMenu_->Append(ID_EOL_LF, "Unix (LF)");

    encodingMenu_ = new wxMenu();
    encodingMenu_->Append(ID_ENCODING_LATIN1, "Convert to ISO 8859-1 (Latin 1)");
    encodingMenu_->Append(ID_ENCODING_UTF8, "Convert to UTF-8");
    encodingMenu_->Append(ID_ENCODING_UTF8_BOM, "Convert to UTF-8-BOM");

    editMenu_ = new wxMenu();
    editMenu_->AppendSeparator();
    editMenu_->Append(ID_UNDO, "Undo");
    editMenu_->Append(ID_REDO, "Redo");
    editMenu_->AppendSeparator();
    editMenu_->Append(ID_FIND, "Find");
    editMenu_->Append(ID_REPLACE, "Replace");
    editMenu_->Append(ID_FIND_IN_FILES, "Find in files...");
    editMenu_->Append(ID_FIND_NEXT, "Find next");
    editMenu_->Append(ID_FIND_PREV, "Find prev");
    editMenu_->Append(ID_GOTO_LINE, "Go To Line...");
    editMenu_->Append(ID_GOTO_FILE, "Search File...");
    editMenu_->Append(ID_COMMENT, "Comment");
    editMenu_->Append(ID_UNCOMMENT, "Uncomment");
    editMenu_->Append(ID_TOGGLE_COMMENT, "Toggle Comment");
    editMenu_->AppendSubMenu(codeFoldingMenu_, "Code Folding");
    editMenu_->Append(ID_LINE_UP, "Move line up");
    editMenu_->Append(ID_LINE_DOWN, "Move line down");
    editMenu_->AppendSeparator();
    editMenu_->AppendSubMenu(eolMenu_, "EOL Conversion");
    editMenu_->AppendSubMenu(encodingMenu_, "Encoding");

    viewMenu_ = new wxMenu();
    viewMenu_->Append(ID_VIEW_PROJECT_BROWSER, "Project Browser", "Show Project Browser");
    viewMenu_->Append(ID_VIEW_FUNCTIONS, "Functions", "Show Functions");
    viewMenu_->AppendSeparator();
    viewMenu_->Append(ID_VIEW_GLOBALS, "Globals", "Show Globals");
    viewMenu_->Append(ID_VIEW_LOCALS, "Locals", "Show Locals");
    viewMenu_->Append(ID_VIEW_WATCH, "Watch", "Show Watch");
    viewMenu_->Append(ID_VIEW_CONSOLE, "Script Console", "Show Script Console");
    viewMenu_->AppendSeparator();
    viewMenu_->Append(ID_VIEW_CALLSTACK, "Callstack", "Show Callstack");
    viewMenu_->Append(ID_VIEW_BREAKPOINTS, "Breakpoints", "Show Breakpoints");
    viewMenu_->Append(ID_VIEW_MEMORY, "Memory", "Show Memory");
    viewMenu_->Append(ID_VIEW_ALLOCATIONS, "Allocations", "Show Memory Allocations");
    viewMenu_->Append(ID_VIEW_OUTPUT, "Output", "Show Log Output");
    viewMenu_->Append(ID_VIEW_FIND_RESULTS, "Find Results", "Show Find Results");
    viewMenu_->Append(ID_VIEW_PENDING_CHANGES, "Pending Changes", "Show Pending Changes");
    viewMenu_->Append(ID_VIEW_OPEN_FILES, "Open Files", "Show Open Files");
    viewMenu_->AppendSeparator();
    toolbarsMenu_ = new wxMenu();
    toolbarsMenu_->Append(ID_VIEW_FILE_TOOLBAR, "File", "Show File Toolbar");
    toolbarsMenu_->Append(ID_VIEW_DEBUG_TOOLBAR, "Debug", "Show Debug Toolbar");
    toolbarsMenu_->Append(ID_VIEW_NAVIGATION_TOOLBAR, "Navigation", "Show Navigation Toolbar");
    viewMenu_->AppendSubMenu(toolbarsMenu_, "Toolbars", "Toolbars");
    viewMenu_->AppendSeparator();
    viewMenu_->Append(ID_NAV_BACK, "Navigate Backward");
    viewMenu_->Append(ID_NAV_FORWARD, "Navigate Forward");
    viewMenu_->AppendSeparator();
    viewMenu_->Append(ID_RESET_LAYOUT, _("&Reset Window Layout"));

    debugMenu_ = new wxMenu();
    debugMenu_->Append(ID_RUN, "&Continue\tF5", "Continue");
    debugMenu_->Append(ID_RUN_NO_DEBUG, "&Start Without Debugging", "Start Without Debugging");
    debugMenu_->Append(ID_STOP_DEBUG, "&Stop Debugging", "Stop");
    debugMenu_->Append(ID_BREAK_ALL, "&Break All", "Pause");
    debugMenu_->Append(ID_STEP_IN, "&Step Into");
    debugMenu_->Append(ID_STEP_OVER, "&Step Over");
    debugMenu_->Append(ID_STEP_OUT, "&Step Out");
    debugMenu_->Append(ID_THREAD_PREV, "&Previous Thread");
    debugMenu_->Append(ID_THREAD_NEXT, "&Next Thread");
    debugMenu_->Append(ID_DETACH, "&Detach", "Detach");
    debugMenu_->Append(ID_TOGGLE_BREAKPOINT, "&Toggle Breakpoint", "Toggle Breakpoint");
    debugMenu_->AppendSeparator();
    debugMenu_->Append(ID_RELOAD_SCRIPT, "&Reload Script", "Reload Script");

    windowMenu_ = new wxMenu();
    windowMenu_->Append(ID_REOPEN_TAB, "Reopen Tab");
    windowMenu_->Append(ID_CLOSE_TAB, "Close Tab");
    windowMenu_->Append(ID_CLOSE_ALL_TABS, "Close All Tabs");

    auto* helpMenu = new wxMenu();
    helpMenu->Append(ID_ONLINE_DOCUMENTATION, "&Online Documentation... \tF1");
    helpMenu->Append(ID_ONLINE_KEYBOARD_SHORTCUTS, "&Keyboard Shortcuts...");
    helpMenu->Append(ID_VIDEO_TUTORIALS, "&Online Video tutorials...");
    helpMenu->Append(ID_COMMUNITY_FORUMS, "&Community Forums...");
    helpMenu->Append(ID_GETTING_STARTED, "Getting Started");
    helpMenu->Append(ID_SHOW_CHANGELOG, "Show Change&log");
    helpMenu->Append(ID_SHOW_LUADOC_VIEWER, "Show Lua&doc Viewer");
    helpMenu->AppendSeparator();
    helpMenu->Append(ID_ABOUT, "&About Corvane Dravik");

    menuBar_ = new wxMenuBar();
    menuBar_->Append(fileMenu_, "&File");
    menuBar_->Append(editMenu_, "&Edit");
    menuBar_->Append(viewMenu_, "&View");
    menuBar_->Append(debugMenu_, "&Debug");
    menuBar_->Append(windowMenu_, "&Window");
    menuBar_->Append(helpMenu, "&Help");
}

void CorvaneDravikFrame::BuildToolImages() {
    lockImages_[0] = ToolImage(lockMine_xpm);
    lockImages_[1] = ToolImage(lockOther_xpm);
    lockImages_[2] = ToolImage(lockNone_xpm);
}

void CorvaneDravikFrame::BuildToolbars() {
    wxSize toolSize = DipScale::fromDip(wxSize(16, 16), this);
    auto art = [&](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_OTHER, toolSize); };
    long style = wxTB_FLAT | wxTB_NODIVIDER;

    navigationToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    wxSize splitSize = DipScale::fromDip(wxSize(28, 16), this);
    navBackButton_ = new SplitButton(navigationToolbar_, ID_NAV_BACK_BUTTON, art(wxART_GO_BACK), "",
                                     wxDefaultPosition, splitSize);
    navForwardButton_ = new SplitButton(navigationToolbar_, ID_NAV_FORWARD_BUTTON, art(wxART_GO_FORWARD), "",
                                        wxDefaultPosition, splitSize);
    navigationToolbar_->AddControl(navBackButton_, "");
    navigationToolbar_->AddControl(navForwardButton_, "");
    navigationToolbar_->AddTool(ID_COMMENT, "Comment", ToolImage(comment_xpm), "Comment block of code");
    navigationToolbar_->AddTool(ID_UNCOMMENT, "uncomment", ToolImage(uncomment_xpm), "Uncomment block of code");
    navBackButton_->EnableButtonPart(false);
    navForwardButton_->EnableButtonPart(false);
    navBackButton_->EnableMenuPart(false);
    navForwardButton_->EnableMenuPart(false);
    navigationToolbar_->Realize();

    fileToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    fileToolbar_->AddTool(ID_NEW_FILE, "New", art(wxART_NEW), "Create New Lua File");
    fileToolbar_->AddTool(ID_OPEN_FILE, "Open", art(wxART_FILE_OPEN), "Open File");
    fileToolbar_->AddTool(ID_SAVE, "Save", ToolImage(save_xpm), "Save File");
    fileToolbar_->AddTool(ID_SAVE_AS, "Save as...", art(wxART_FILE_SAVE_AS), "Save as...");
    fileToolbar_->AddTool(ID_SAVE_ALL, "Save All", ToolImage(saveAll_xpm), "Save All Files");
    fileToolbar_->AddTool(ID_UNDO, "Undo", art(wxART_UNDO), "Undo");
    fileToolbar_->AddTool(ID_REDO, "Redo", art(wxART_REDO), "Redo");
    fileToolbar_->Realize();

    debugToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    debugToolbar_->AddTool(ID_RUN, "Continue", ToolImage(continue_xpm), "Continue");
    launchProfileCombo_ = new wxComboBox(debugToolbar_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0,
                                         nullptr, wxCB_READONLY, wxDefaultValidator, "comboBox");
    debugToolbar_->AddControl(launchProfileCombo_, "");
    std::vector<std::string> profileNames, profileParameters;
    ProjectModel::instance().getLaunchProfiles(profileNames, profileParameters);
    for (size_t i = 0; i < profileNames.size(); ++i)
        launchProfileCombo_->Insert(wxString::FromUTF8(profileNames[i]), static_cast<unsigned>(i));
    if (!profileNames.empty())
        launchProfileCombo_->SetSelection(0);
    debugToolbar_->AddTool(ID_STOP_DEBUG, "Stop Debugging", ToolImage(stop_xpm), "Stop");
    debugToolbar_->AddTool(ID_BREAK_ALL, "Break All", ToolImage(breakAll_xpm), "Break All");
    debugToolbar_->AddTool(ID_STEP_IN, "Step Into", ToolImage(stepInto_xpm), "Step Into");
    debugToolbar_->AddTool(ID_STEP_OVER, "Step Over", ToolImage(stepOver_xpm), "Step Over");
    debugToolbar_->AddTool(ID_STEP_OUT, "Step Out", ToolImage(stepOut_xpm), "Step Out (Shift-F11)");
    debugToolbar_->AddTool(ID_THREAD_PREV, "Previous Thread", ToolImage(threadPrev_xpm), "Previous Thread");
    debugToolbar_->AddTool(ID_THREAD_NEXT, "Next Thread", ToolImage(threadNext_xpm), "Next Thread");
    debugToolbar_->Realize();

    svnToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    svnToolbar_->AddTool(ID_SVN_DIFF, "Diff", ToolImage(diff_xpm), "Diff");
    svnToolbar_->AddTool(ID_SVN_LOG, "Show Log", ToolImage(showLog_xpm), "Show Log");
    svnToolbar_->AddTool(ID_SVN_COMMIT, "Commit", ToolImage(commit_xpm), "Commit");
    svnToolbar_->AddTool(ID_SVN_UPDATE, "Update", ToolImage(update_xpm), "Update");
    svnToolbar_->AddTool(ID_SVN_BLAME, "Blame", ToolImage(blame_xpm), "Blame");
    svnToolbar_->AddTool(ID_SVN_REVERT, "Revert", ToolImage(revert_xpm), "Revert");
    svnToolbar_->AddTool(ID_SVN_DELETE, "Delete", ToolImage(delete_xpm), "Delete");
    svnToolbar_->AddTool(ID_SVN_LOCK, "Lock", lockImages_[0], "Lock");
    svnToolbar_->AddTool(ID_SVN_ADD, "Add", ToolImage(add_xpm), "Add");
    svnToolbar_->Realize();
    svnToolbar_->Enable(false);

    scriptToolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "toolbar");
    scriptToolbar_->AddTool(ID_RESET_SYMBOL_CACHE, "Reset Symbol Cache", ToolImage(resetSymbolCache_xpm),
                            "Reset Symbol Cache");
    scriptToolbar_->Realize();

    struct ToolbarPane {
        wxToolBar* toolbar;
        const char* name;
        const char* caption;
        bool rightDockable;
    };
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
        info.window = pane.toolbar;
        paneDefaults_.push_back(info);
        aui_.AddPane(pane.toolbar, info);
    }
}

void CorvaneDravikFrame::BuildStatusBar() {
    wxStatusBar* bar = CreateStatusBar(5, wxSTB_DEFAULT_STYLE, 0, "status_line");
    int fixed = DipScale::fromDip(150, this);
    const int widths[5] = {fixed, -1, -1, fixed, fixed};
    const int styles[5] = {wxSB_NORMAL, wxSB_FLAT, wxSB_NORMAL, wxSB_NORMAL, wxSB_NORMAL};
    bar->SetStatusWidths(5, widths);
    bar->SetStatusStyles(5, styles);
    bar->SetStatusText(_("Ready"), 0);
    bar->SetStatusText("N/C", 4);
    bar->Bind(wxEVT_SIZE, &CorvaneDravikFrame::OnStatusBarSize, this);

    animationCtrl_ = new wxAnimationCtrl(bar, wxID_ANY, wxNullAnimation, wxDefaultPosition, wxSize(16, 16),
                                         wxAC_DEFAULT_STYLE, "animationctrl");
    wxMemoryInputStream stream(searchAnimationGif, sizeof(searchAnimationGif));
    wxAnimation animation;
    if (animation.Load(stream, wxANIMATION_TYPE_ANY))
        animationCtrl_->SetAnimation(animation);
    animationCtrl_->Hide();
}

void CorvaneDravikFrame::CreatePanels() {
    globalsPanel_ = new PlaceholderPanel(toolNotebook1_, "Globals", "Globals");
    localsPanel_ = new PlaceholderPanel(toolNotebook1_, "Locals", "Locals");
    watchPanel_ = new PlaceholderPanel(toolNotebook1_, "Watch", "Watch");
    console_ = new PlaceholderPanel(toolNotebook1_, "Script Console", "Script Console");
    errorList_ = new PlaceholderPanel(toolNotebook2_, "Error List", "Error List");
    logView_ = new PlaceholderPanel(toolNotebook2_, "Output", "Output");
    searchResults_ = new PlaceholderPanel(toolNotebook2_, "Find Results", "Find Results");
    breakpointGrid_ = new PlaceholderPanel(toolNotebook2_, "Breakpoints", "Breakpoints");
    callstackGrid_ = new PlaceholderPanel(toolNotebook2_, "Callstack", "Callstack");
    memDeltaGrid_ = new PlaceholderPanel(toolNotebook2_, "Allocations", "Allocations");
    memUsageGrid_ = new PlaceholderPanel(toolNotebook2_, "Memory", "Memory");
    for (wxWindow* panel : {globalsPanel_, localsPanel_, watchPanel_, console_, errorList_, logView_, searchResults_,
                            breakpointGrid_, callstackGrid_, memDeltaGrid_, memUsageGrid_})
        panel->Hide();

    wxSize side = DipScale::fromDip(wxSize(250, 400), this);
    openFilesList_ = new PlaceholderPanel(this, "Open Files", "Open Files", side);
    projectExplorer_ = new PlaceholderPanel(this, "Project Browser", "Project Browser", side);
    symbolTree_ = new PlaceholderPanel(this, "Functions", "Functions", side);
    pendingChanges_ = new PlaceholderPanel(this, "Pending Changes", "Pending Changes", side);
    textEditNotebook_ = new PlaceholderPanel(this, "Main", "Editors");
    findReplace_ = new PlaceholderPanel(this, "findreplace", "Find Replace");
}

void CorvaneDravikFrame::AddPanes() {
    auto add = [&](wxWindow* window, wxAuiPaneInfo info) {
        info.window = window;
        paneDefaults_.push_back(info);
        aui_.AddPane(window, info);
    };
    add(projectExplorer_, wxAuiPaneInfo().Name("Project Browser").Caption("Project Browser").Left());
    add(pendingChanges_, wxAuiPaneInfo().Name("Pending Changes").Caption("Pending Changes").Left().Hide());
    add(openFilesList_, wxAuiPaneInfo().Name("Open Files").Caption("Open Files").Left().Hide());
    add(symbolTree_, wxAuiPaneInfo().Name("Functions").Caption("Functions").Right());
    add(toolNotebook1_, wxAuiPaneInfo().Name("genericNotebook1").Caption("Locals").Bottom().Position(0));
    add(toolNotebook2_, wxAuiPaneInfo().Name("genericNotebook2").Caption("Breakpoints").Bottom().Position(1));
    add(textEditNotebook_, wxAuiPaneInfo().Name("Main").CaptionVisible(false).Center());
    add(findReplace_, wxAuiPaneInfo()
                          .Name("findreplace")
                          .Caption("Find Replace")
                          .Float()
                          .Hide()
                          .BestSize(DipScale::fromDip(wxSize(500, 250), this)));
}

wxWindow* CorvaneDravikFrame::GetToolPanel(const std::string& title) {
    struct Page {
        const char* title;
        wxWindow* panel;
    };
    const Page pages[] = {{"Globals", globalsPanel_},         {"Locals", localsPanel_},
                          {"Watch", watchPanel_},             {"Script Console", console_},
                          {"Error List", errorList_},         {"Output", logView_},
                          {"Find Results", searchResults_},   {"Breakpoints", breakpointGrid_},
                          {"Callstack", callstackGrid_},      {"Allocations", memDeltaGrid_},
                          {"Memory", memUsageGrid_}};
    for (const Page& page : pages)
        if (title == page.title)
            return page.panel;
    return nullptr;
}

void CorvaneDravikFrame::RedockOffscreenPane(wxWindow* window, const wxAuiPaneInfo& defaultPane) {
    wxAuiPaneInfo& pane = aui_.GetPane(window);
    if (!pane.IsOk() || !pane.IsFloating())
        return;
    for (unsigned d = 0; d < wxDisplay::GetCount(); ++d)
        if (wxDisplay(d).GetGeometry().Contains(pane.floating_pos))
            return;
    aui_.DetachPane(window);
    aui_.AddPane(window, defaultPane);
    aui_.Update();
}

void CorvaneDravikFrame::ResetToolNotebooks() {
    toolNotebook1_->Freeze();
    toolNotebook2_->Freeze();
    for (wxAuiNotebook* notebook : {toolNotebook1_, toolNotebook2_})
        while (notebook->GetPageCount() > 0)
            notebook->RemovePage(notebook->GetPageCount() - 1);
    for (const char* title : toolNotebookTitles1)
        toolNotebook1_->AddPage(GetToolPanel(title), title, false);
    for (const char* title : toolNotebookTitles2)
        toolNotebook2_->AddPage(GetToolPanel(title), title, false);
    toolNotebook1_->Thaw();
    toolNotebook2_->Thaw();
    // The error list redraws its tab icon here once it exists.
}

void CorvaneDravikFrame::FillToolNotebooks(const std::vector<std::string>& titles, wxAuiNotebook* notebook) {
    notebook->Freeze();
    for (const std::string& title : titles) {
        wxWindow* panel = GetToolPanel(title);
        // A panel is a page of one notebook only; a title listed twice is taken once.
        if (!panel || toolNotebook1_->GetPageIndex(panel) != wxNOT_FOUND ||
            toolNotebook2_->GetPageIndex(panel) != wxNOT_FOUND)
            continue;
        notebook->AddPage(panel, wxString::FromUTF8(title), false);
    }
    notebook->Thaw();
}

void CorvaneDravikFrame::Trace(const char* handler, int id) {
    lastHandler_ = handler;
    lastCommandId_ = id;
}

void CorvaneDravikFrame::Unavailable(const char* handler, int id, const char* what) {
    Trace(handler, id);
    SetStatusText(wxString::Format("%s: not available yet", what), 0);
}
