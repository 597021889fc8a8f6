/*
 * Drives the whole main window through its public accessors and real wxWidgets events, and checks
 * layout, menus, command routing, navigation history and what is kept in the profile's dravik.xml.
 * A helper class derived from the frame reads its static event table and pairs ids with the
 * handlers they must call. Tests about saved state follow one path: change something, close the
 * frame so the settings are written, then read the file or open a new frame on the same profile.
 * Much of the state, such as shortcuts, history and project, lives in shared singletons, so
 * several tests put it back at the end.
 */
#include "FrameTestSupport.h"

#include "app/dravik/controls/SplitButton.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/search/ui/SearchEvents.h"
#include "app/dravik/shell/AppLinks.h"
#include "app/dravik/symbols/ui/LuadocViewerDialog.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/NavigationHistory.h"
#include "app/dravik/shell/ShortcutRegistry.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/ErrorListCtrl.h"
#include "app/dravik/project/ui/SymbolTreeCtrl.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <wx/animate.h>
#include <wx/aui/auibook.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/srchctrl.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <map>
#include <set>

namespace {
wxMenuItem* findItem(wxFrame* frame, int id) { return frame->GetMenuBar()->FindItem(id); }

std::string label(wxFrame* frame, int id) {
    wxMenuItem* item = findItem(frame, id);
    return item ? item->GetItemLabel().utf8_string() : std::string("<none>");
}

// Descends into submenus and gathers the ids of the items that can be chosen. A submenu's own id
// and the separators are left out, since neither raises a command that needs a handler.
void collectMenuIds(wxMenu* menu, std::set<int>& ids) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu())
            collectMenuIds(item->GetSubMenu(), ids);
        else if (!item->IsSeparator())
            ids.insert(item->GetId());
    }
}

// Reads the frame's static event table and names its handlers: the handlers are protected
// members of the frame, so a class derived from it can point at them.
class FrameTable : public CorvaneDravikFrame {
public:
    // The handler that the first entry matching the type and id calls; null when none matches.
    static wxObjectEventFunction dispatch(wxEventType type, int id) {
        // Walks the frame's own table only, not those of its base classes; the entry without a
        // function marks the end. The first match wins, as in the toolkit's own search, so the
        // order of entries counts.
        for (const wxEventTableEntry* entry = sm_eventTable.entries; entry->m_fn; ++entry) {
            if (entry->m_eventType != type) continue;
            // An entry covers any id, a single id or a range. With wxID_ANY as last id only m_id
            // itself matches; an entry from 6142 to 6151 would match 6145 but not 6152.
            const bool matches =
                entry->m_id == wxID_ANY ||
                (entry->m_lastId == wxID_ANY ? id == entry->m_id : id >= entry->m_id && id <= entry->m_lastId);
            if (matches) return entry->m_fn->GetEvtMethod();
        }
        return nullptr;
    }

    // Handlers by command id, as the command table names them.
    static std::map<int, wxObjectEventFunction> menuHandlers() {
// The handlers must be named through FrameTable: C++ lets a derived class form a pointer to a
// protected base member only by its own name. The cast gives them one common type that can be
// compared with the table's entries.
#define H(name) wxCommandEventHandler(FrameTable::name)
        // Written out with plain numbers, so a changed id constant or a swapped handler makes the
        // comparison fail. A new menu item needs a line here, or the test reports it as having no
        // command.
        std::map<int, wxObjectEventFunction> handlers = {
            {5014, H(OnAbout)},
            {5999, H(OnNewFile)},
            {6000, H(OnOpenFile)},
            {6001, H(OnSave)},
            {6002, H(OnSaveAll)},
            {6004, H(OnUndo)},
            {6005, H(OnRedo)},
            {6006, H(OnFind)},
            {6012, H(OnReplace)},
            {6013, H(OnFindInFiles)},
            {6014, H(OnFindNext)},
            {6015, H(OnFindPrevious)},
            {6016, H(OnGoToLine)},
            {6017, H(OnGoToFile)},
            {6018, H(OnComment)},
            {6019, H(OnUncomment)},
            {6020, H(OnToggleComment)},
            {6021, H(OnMoveLineUp)},
            {6022, H(OnMoveLineDown)},
            {6023, H(OnNavigateBackward)},
            {6024, H(OnNavigateForward)},
            {6025, H(OnRun)},
            {6026, H(OnRunWithoutDebugging)},
            {6027, H(OnStopDebugging)},
            {6028, H(OnBreakAll)},
            {6029, H(OnStepInto)},
            {6030, H(OnStepOver)},
            {6031, H(OnStepOut)},
            {6032, H(OnPreviousThread)},
            {6033, H(OnNextThread)},
            {6034, H(OnToggleBreakpoint)},
            {6035, H(OnCommentDebug)},
            {6036, H(OnUncommentDebug)},
            {6037, H(OnCommentProfile)},
            {6038, H(OnUncommentProfile)},
            {6039, H(OnFold)},
            {6040, H(OnFoldAll)},
            {6041, H(OnToggleFoldLevel1)},
            {6042, H(OnToggleFoldLevel2)},
            {6043, H(OnToggleFoldLevel3)},
            {6044, H(OnToggleFoldLevel4)},
            {6045, H(OnToggleFoldLevel5)},
            {6046, H(OnToggleFoldLevel6)},
            {6047, H(OnUnfold)},
            {6048, H(OnUnfoldAll)},
            {6049, H(OnReopenTab)},
            {6050, H(OnCloseTab)},
            {6051, H(OnCloseAllTabs)},
            {6056, H(OnSvnDiff)},
            {6057, H(OnSvnCommit)},
            {6058, H(OnSvnBlame)},
            {6059, H(OnSvnShowLog)},
            {6060, H(OnSvnRevert)},
            {6061, H(OnSvnUpdate)},
            {6062, H(OnSvnDelete)},
            {6063, H(OnSvnLock)},
            {6064, H(OnSvnAdd)},
            {6065, H(OnReloadScript)},
            {6068, H(OnSaveAs)},
            {6069, H(OnNewProject)},
            {6070, H(OnOpenProject)},
            {6071, H(OnProjectSettings)},
            {6072, H(OnProjectAnalysis)},
            {6073, H(OnPreferences)},
            {6074, H(OnShowFindPane)},
            {6092, H(OnDetach)},
            {6096, H(OnGettingStarted)},
            {6097, H(OnShowChangelog)},
            {6098, H(OnShowLuadocViewer)},
            {6099, H(OnOnlineDocumentation)},
            {6100, H(OnOnlineKeyboardShortcuts)},
            {6101, H(OnVideoTutorials)},
            {6102, H(OnCommunityForums)},
            {6105, H(OnConvertEol)},
            {6106, H(OnConvertEol)},
            {6107, H(OnConvertEncoding)},
            {6108, H(OnConvertEncoding)},
            {6109, H(OnConvertEncoding)},
            {6110, H(OnResetSymbolCache)},
        };
        // These ids share one handler, which has to tell the tool windows apart by the event's id.
        // The list is not a plain range: 6066 stands alone and 6067 to 6074 are no part of it.
        for (int id : {6066, 6075, 6076, 6077, 6078, 6079, 6080, 6081, 6082, 6083, 6084, 6085, 6086, 6087, 6088, 6089,
                       6090, 6091})
            handlers[id] = H(OnShowToolWindow);
        // Ten ids for each history drop-down: 6142 to 6151 step back and 6152 to 6161 step
        // forward. The two blocks touch, so neither can grow without running into the next.
        for (int i = 0; i < 10; ++i) {
            handlers[6142 + i] = H(OnHistoryBackward);
            handlers[6152 + i] = H(OnHistoryForward);
        }
        // Exit sits in the map like the other commands, but the test that raises them has to pass
        // over it, because it ends the frame.
        handlers[6003] = H(OnExit);
        return handlers;
    }

    // The events the program defines itself, kept as a list of types because they are looked up
    // with id 0 and not by command id. One entry uses the general wxEventHandler cast, as its
    // handler takes a plain wxEvent.
    static std::vector<std::pair<wxEventType, wxObjectEventFunction>> ownEventHandlers() {
        return {
            {EVT_LUA_SYMBOL_UPDATE, H(OnLuaSymbolUpdate)},
            {EVT_CONTENT_ANALYSIS, H(OnContentAnalysis)},
            {EVT_SEARCH_FINISHED, H(OnSearchFinished)},
            {EVT_SEARCH_PROGRESS, H(OnSearchProgress)},
            {EVT_GO_TO_FILE_LOCATION, H(OnGoToFileLocation)},
            {EVT_OPEN_LUADOC_FOR_SYMBOL, H(OnOpenLuadocForSymbol)},
            {EVT_ADD_TO_WATCH, H(OnAddToWatch)},
            {EVT_SET_DEBUG_TYPE, H(OnSetDebugType)},
            {EVT_NAVIGATION_HISTORY_CHANGED, H(OnNavigationHistoryChanged)},
            {EVT_OPEN_FILE, H(OnOpenFileEvent)},
            {EVT_RENAME_FILE, H(OnRenameFile)},
            {EVT_DELETE_FILE, H(OnDeleteFile)},
            {EVT_RUN_CONSOLE_COMMAND, H(OnRunConsoleCommand)},
            {EVT_REPORT_ERROR, H(OnReportError)},
            {EVT_XML_CONTEXT, wxEventHandler(FrameTable::OnNavigationSymbol)},
            {EVT_CHANGE_CALLSTACK_DEPTH, H(OnChangeCallstackDepth)},
            {EVT_SAVE_PROJECT, H(OnSaveProjectEvent)},
            {EVT_SAVE_FILE, H(OnSaveFileEvent)},
            {EVT_STATUS_SEARCH_ANIMATION, H(OnStatusSearchAnimation)},
            {EVT_SVN_PENDING_CHANGES, H(OnSvnPendingChanges)},
            {EVT_SVN_PATHS_VALIDATED, H(OnSvnPathsValidated)},
            {EVT_SVN_UPDATE_DONE, H(OnSvnUpdateDone)},
            {EVT_SVN_COMMIT_DONE, H(OnSvnCommitDone)},
            {EVT_SVN_REVERT_DONE, H(OnSvnRevertDone)},
            {EVT_SVN_RENAME_DONE, H(OnSvnRenameDone)},
            {EVT_SVN_DELETE_DONE, H(OnSvnDeleteDone)},
            {EVT_SVN_ITEM_STATUS, H(OnSvnItemStatus)},
            {EVT_SVN_LOCK_DONE, H(OnSvnLockDone)},
            {EVT_SVN_UNLOCK_DONE, H(OnSvnUnlockDone)},
            {EVT_SVN_ADD_DONE, H(OnSvnAddDone)},
        };
    }

    // The two arrow buttons send button events and not menu events, yet must end in the same
    // handlers as menu commands 6023 and 6024.
    static wxObjectEventFunction buttonHandler(bool forward) {
        return forward ? H(OnNavigateForward) : H(OnNavigateBackward);
    }
#undef H
};

class FrameTest : public FrameFixture {};
}  // namespace

TEST_F(FrameTest, EmptyProfileOpensTheDefaultWindow) {
    openFrame();
    // With no saved layout the frame takes its built-in size and place; another test feeds it
    // saved values and gets some of them corrected.
    EXPECT_EQ(frame->GetSize(), wxSize(1280, 720));
    EXPECT_EQ(frame->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(frame->GetTitle(), "Untitled Project - Corvane Dravik 10.0.0 - ");
    EXPECT_EQ(frame->GetName(), "frame");

    wxAuiManager& aui = frame->GetDockingManager();
    // Panes are found by name, and the saved layout uses the same names, so renaming one also
    // breaks layouts that users have stored.
    for (const char* shown : {"fileToolbar", "debugToolbar", "navigationToolbar", "svnToolbar", "scriptToolbar",
                              "Project Browser", "Functions", "genericNotebook1", "genericNotebook2", "Main"})
        EXPECT_TRUE(aui.GetPane(shown).IsShown()) << shown;
    for (const char* hidden : {"Pending Changes", "Open Files", "findreplace"})
        EXPECT_FALSE(aui.GetPane(hidden).IsShown()) << hidden;
    EXPECT_TRUE(aui.GetPane("findreplace").IsFloating());
    EXPECT_EQ(aui.GetPane("Project Browser").dock_direction, wxAUI_DOCK_LEFT);
    EXPECT_EQ(aui.GetPane("Functions").dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_EQ(aui.GetPane("genericNotebook2").dock_direction, wxAUI_DOCK_BOTTOM);
    EXPECT_EQ(aui.GetPane("Main").dock_direction, wxAUI_DOCK_CENTER);
    EXPECT_FALSE(aui.GetPane("Main").HasCaption());
    EXPECT_TRUE(aui.GetPane("debugToolbar").IsToolbar());
    EXPECT_FALSE(aui.GetPane("fileToolbar").IsRightDockable());
    EXPECT_TRUE(aui.GetPane("svnToolbar").IsRightDockable());
    EXPECT_FALSE(aui.GetPane("svnToolbar").IsLeftDockable());

    // The order matters beyond this test: others select pages by number, such as 3 for
    // "Breakpoints" and 4 for "Callstack" in the second notebook.
    const std::vector<std::string> pages1 = {"Globals", "Locals", "Watch", "Script Console"};
    const std::vector<std::string> pages2 = {"Error List", "Output",      "Find Results", "Breakpoints",
                                             "Callstack",  "Allocations", "Memory"};
    for (int n : {1, 2}) {
        wxAuiNotebook* notebook = frame->GetToolNotebook(n);
        const auto& pages = n == 1 ? pages1 : pages2;
        // The count is a hard stop, since the loop below reads a page for each expected name.
        ASSERT_EQ(notebook->GetPageCount(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(notebook->GetPageText(i).utf8_string(), pages[i]);
        EXPECT_EQ(notebook->GetSelection(), 0);
    }
    // A notebook's pane takes its caption from the selected page, here the first one in each.
    EXPECT_EQ(aui.GetPane("genericNotebook1").caption, "Globals");
    EXPECT_EQ(aui.GetPane("genericNotebook2").caption, "Error List");

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 6u);
    const char* titles[] = {"&File", "&Edit", "&View", "&Debug", "&Window", "&Help"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(bar->GetMenuLabel(i), titles[i]);
    EXPECT_TRUE(bar->GetMenu(1)->FindItemByPosition(0)->IsSeparator());
    // An item's label holds the text, a tab and the shortcut. The shortcut part comes from the
    // registry and changes when a key is bound anew, as the restart test shows for 6030.
    EXPECT_EQ(label(frame, 5999), "&New\tCtrl+N");
    EXPECT_EQ(label(frame, 6003), "E&xit\tAlt+F4");
    EXPECT_EQ(label(frame, 6025), "&Start Debugging\tF5");
    EXPECT_EQ(label(frame, 6030), "&Step Over\tF10");
    EXPECT_EQ(label(frame, 6040), "Fold All\tAlt+Ctrl+[");
    EXPECT_EQ(label(frame, 6099), "&Online Documentation... \tF1");
    EXPECT_EQ(label(frame, 6091), "&Reset Window Layout");
    EXPECT_EQ(findItem(frame, 6080)->GetHelp(), "Show Memory Allocations");
    // Without a debug session stepping and detaching are off, while starting without the debugger
    // is possible.
    EXPECT_FALSE(findItem(frame, 6029)->IsEnabled());
    EXPECT_TRUE(findItem(frame, 6026)->IsEnabled());
    EXPECT_FALSE(findItem(frame, 6092)->IsEnabled());

    wxToolBar* debug = frame->GetDebugToolbar();
    // A tool's label repeats the bound shortcut in brackets, and its short help is a separate
    // text, as "Step Out(Shift+F11)" beside "Step Out (Shift-F11)" shows.
    EXPECT_EQ(debug->FindById(6030)->GetLabel(), "Step Over(F10)");
    EXPECT_EQ(debug->FindById(6031)->GetLabel(), "Step Out(Shift+F11)");
    EXPECT_EQ(debug->FindById(6031)->GetShortHelp(), "Step Out (Shift-F11)");
    EXPECT_EQ(debug->FindById(6025)->GetShortHelp(), "Start Debugging");
    EXPECT_EQ(frame->GetNavigationToolbar()->FindById(6019)->GetLabel(), "uncomment(Ctrl+Shift+K)");
    EXPECT_FALSE(frame->GetSvnToolbar()->IsEnabled());
    EXPECT_EQ(frame->GetLaunchProfileCombo()->GetCount(), 0u);
    EXPECT_EQ(frame->GetLaunchProfileCombo()->GetName(), "comboBox");
    // Nothing has been visited yet, so both the arrow and its drop-down are off in each direction.
    for (bool forward : {false, true}) {
        SplitButton* button = frame->GetNavigationButton(forward);
        EXPECT_FALSE(button->IsButtonPartEnabled());
        EXPECT_FALSE(button->IsMenuPartEnabled());
    }

    wxStatusBar* status = frame->GetStatusBar();
    // The fields are read by number below, so a different count ends the test here.
    ASSERT_EQ(status->GetFieldsCount(), 5);
    EXPECT_EQ(status->GetName(), "status_line");
    EXPECT_EQ(status->GetStatusText(0), "Ready");
    EXPECT_EQ(status->GetStatusText(1), "Remote Target: Not connected (Press F10 on target to connect)");
    // "N/C" until the first refresh, which comes a second after the start (a slow run reaches it
    // first); with nothing connected it shows no traffic.
    const wxString rate = status->GetStatusText(4);
    EXPECT_TRUE(rate == "N/C" || rate == "D: 0.0 KB/s, U: 0.0 KB/s") << rate;
    EXPECT_EQ(status->GetStatusStyle(1), wxSB_FLAT);
    EXPECT_FALSE(frame->GetSearchAnimation()->IsShown());
    EXPECT_EQ(frame->GetSearchAnimation()->GetName(), "animationctrl");
}

TEST_F(FrameTest, EveryCommandReachesItsHandlerThroughTheTable) {
    openFrame();
    // Has to exist before the first command is raised: several commands open modal dialogs, which
    // would wait for a user and hang the test. It also counts them.
    AutoAnswerDialogs dialogs;
    std::vector<std::string> opened;
    // Catches the addresses in a list, so no browser starts. The function refers to a local
    // variable, so it is taken out again before the test returns.
    AppLinks::setOpener([&](const std::string& url) { opened.push_back(url); });
    std::map<int, wxObjectEventFunction> expected = FrameTable::menuHandlers();

    std::set<int> menuIds;
    wxMenuBar* bar = frame->GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) collectMenuIds(bar->GetMenu(i), menuIds);
    // Checks one direction, from menu to map. The loop after it goes from the map to the frame's
    // table, so together they tie each menu item to its handler.
    for (int id : menuIds) EXPECT_TRUE(expected.count(id)) << "menu item " << id << " has no command";

    // The table names the right handler for every command, and the command is handled when raised.
    for (const auto& [id, handler] : expected) {
        EXPECT_TRUE(FrameTable::dispatch(wxEVT_MENU, id) == handler) << "id " << id;
        if (id == 6003) continue;  // Exit closes the window: raised last
        // Raised directly at the frame, so the command runs even where its menu item is disabled.
        // A true result means that some handler took it and didn't skip it.
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(frame);
        EXPECT_TRUE(frame->GetEventHandler()->ProcessEvent(command)) << "id " << id;
    }
    // Preferences, About, the changelog, the two launch commands' "Invalid project settings" box (no
    // executable set), the Open Project file chooser, the Project Settings dialog, Go To Line
    // (New File left an untitled editor open), a file chooser of the file commands and the New
    // Project file chooser (answered without a path: nothing more).
    EXPECT_EQ(dialogs.shown, 10);
    // One address for each of the four help links, 6099 to 6102. The map is walked in rising id
    // order, so index 1 belongs to 6100, the keyboard shortcuts.
    EXPECT_EQ(opened.size(), 4u);
    EXPECT_NE(opened[1].find("https://"), std::string::npos);
    EXPECT_NE(opened[1].find("/debugger.php#debugger_keys"), std::string::npos);
    // "Show Luadoc Viewer" (raised in the loop above) shows the frame's own viewer, modeless.
    ASSERT_NE(frame->GetLuadocViewerDialog(), nullptr);
    EXPECT_TRUE(frame->GetLuadocViewerDialog()->IsShown());
    EXPECT_FALSE(frame->GetLuadocViewerDialog()->IsModal());
    EXPECT_EQ(frame->GetLuadocViewerDialog()->GetParent(), frame);

    for (bool forward : {true, false}) {
        const int id = forward ? 6093 : 6094;
        EXPECT_TRUE(FrameTable::dispatch(wxEVT_BUTTON, id) == FrameTable::buttonHandler(forward)) << id;
        wxCommandEvent click(wxEVT_BUTTON, id);
        EXPECT_TRUE(frame->GetEventHandler()->ProcessEvent(click));
    }

    // Every tool raises a command that the table knows.
    for (wxToolBar* toolbar : {frame->GetFileToolbar(), frame->GetDebugToolbar(), frame->GetSvnToolbar(),
                               frame->GetScriptToolbar(), frame->GetNavigationToolbar()})
        for (size_t i = 0; i < toolbar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
            // Separators and embedded controls such as the combo box are no buttons and raise no
            // menu command, so they are passed over.
            if (tool->IsButton()) {
                EXPECT_TRUE(expected.count(tool->GetId())) << "tool " << tool->GetId();
            }
        }

    // An id no entry covers does nothing.
    EXPECT_TRUE(FrameTable::dispatch(wxEVT_MENU, 6121) == nullptr);
    wxCommandEvent stray(wxEVT_MENU, 6121);
    EXPECT_FALSE(frame->GetEventHandler()->ProcessEvent(stray));

    // The program's own events.
    for (const auto& [type, handler] : FrameTable::ownEventHandlers())
        EXPECT_TRUE(FrameTable::dispatch(type, 0) == handler);
    // The table has been checked for all of these types; here most are raised as well, with no
    // payload, so each handler also has to cope with an event that carries nothing.
    for (const auto& [type, handler] : FrameTable::ownEventHandlers()) {
        if (type == EVT_OPEN_FILE || type == EVT_REPORT_ERROR || type == EVT_STATUS_SEARCH_ANIMATION)
            continue;  // raised with their payload below (the error report would open a message box)
        wxCommandEvent raised(type, 0);
        EXPECT_TRUE(frame->GetEventHandler()->ProcessEvent(raised));
    }
    OpenFileEvent open(EVT_OPEN_FILE, 0);
    open.path = "/tmp/dravik-test/one.lua";
    EXPECT_TRUE(frame->GetEventHandler()->ProcessEvent(open));
    EXPECT_EQ(frame->GetEditorNotebook()->GetPageCount(), 0u);  // no such file
    EXPECT_TRUE(frame->GetRecentFiles().empty());               // a file that was not opened is no recent file

    StatusSearchAnimationEvent animate(EVT_STATUS_SEARCH_ANIMATION, 0);
    // One event object serves twice: with start set the animation appears, and with it cleared the
    // animation hides again.
    animate.start = true;
    frame->GetEventHandler()->ProcessEvent(animate);
    EXPECT_TRUE(frame->GetSearchAnimation()->IsShown());
    animate.start = false;
    frame->GetEventHandler()->ProcessEvent(animate);
    EXPECT_FALSE(frame->GetSearchAnimation()->IsShown());
    // The opener still refers to the local list, so it must go before that list does.
    AppLinks::setOpener(nullptr);

    // Exit closes the window through the close handler.
    wxCommandEvent exit(wxEVT_MENU, 6003);
    frame->GetEventHandler()->ProcessEvent(exit);
    // Closing only queues the window for deletion; the toolkit destroys it when events are next
    // processed. That is why the pointer is dropped before the pump and not used after it.
    EXPECT_TRUE(wxPendingDelete.Member(frame));
    frame = nullptr;  // the toolkit deletes it
    pump();
    // The layout is written on the way out through Exit as well, not only when the fixture closes
    // the frame.
    EXPECT_NE(readFile(profile + "dravik.xml").find("windowLayout"), std::string::npos);
}

TEST_F(FrameTest, HelpLinksWithoutABrowserAreLoggedWithTheirAddresses) {
    openFrame();
    // A fresh machine: no xdg-open on the search path and no handler known to the desktop.
    TempDir bare;
    bare.mkdir("bin");
    bare.mkdir("share");
    // Each of these settings is put back when its object goes out of scope, so other tests see the
    // machine's real environment again.
    ScopedEnv path("PATH", (bare / "bin").c_str());
    ScopedEnv dataDirs("XDG_DATA_DIRS", (bare / "share").c_str());
    ScopedEnv dataHome("XDG_DATA_HOME", (bare / "share").c_str());
    ScopedEnv browser("BROWSER", nullptr);
    const std::pair<int, std::string> links[] = {
        {ID_ONLINE_DOCUMENTATION, AppLinks::documentationUrl("/debugger.php")},
        {ID_ONLINE_KEYBOARD_SHORTCUTS, AppLinks::documentationUrl("/debugger.php#debugger_keys")},
        {ID_VIDEO_TUTORIALS, AppLinks::documentationUrl("/videoTutorials2.php")},
        {ID_COMMUNITY_FORUMS, AppLinks::forumUrl("/")},
    };
    for (const auto& [id, url] : links) {
        // A new capture for each link, so a line logged for an earlier one can't satisfy the
        // check.
        LogCapture log;
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(frame);
        EXPECT_TRUE(frame->GetEventHandler()->ProcessEvent(command)) << id;
        // The text after the address matters: the documentation address is the beginning of the
        // shortcuts address, and only the words that follow tell the two messages apart.
        EXPECT_NE(log.lines.find("Open " + url + " by hand."), std::string::npos) << id << ": " << log.lines;
    }
}

TEST_F(FrameTest, AMovedPaneAndAChangedShortcutSurviveARestart) {
    openFrame();
    wxAuiManager& aui = frame->GetDockingManager();
    aui.GetPane("Functions").Left().Row(1);
    aui.GetPane("Project Browser").Hide();
    // Changes to a pane's description take effect only with this call, so the moves above are made
    // first and applied together.
    aui.Update();
    // Page 3 is "Breakpoints", which is the caption expected after the restart.
    frame->GetToolNotebook(2)->SetSelection(3);
    ShortcutEntry* stepOver = ShortcutRegistry::instance().find("stepOver");
    ASSERT_NE(stepOver, nullptr);
    // The order counts: the binding is parsed, its accelerator flags are worked out from it, and
    // only then does the frame rebuild labels and accelerators from the registry.
    ShortcutEntry::parseBinding(stepOver->binding, "Ctrl+F10");
    stepOver->updateAcceleratorFlags();
    frame->ApplyShortcuts();
    EXPECT_EQ(label(frame, 6030), "&Step Over\tCtrl+F10");
    closeFrame();

    // Read after the close, because that is when the frame writes its settings.
    std::string saved = readFile(profile + "dravik.xml");
    EXPECT_NE(saved.find("id=\"stepOver\" binding=\"Ctrl+F10\""), std::string::npos);

    openFrame();
    wxAuiManager& again = frame->GetDockingManager();
    EXPECT_EQ(again.GetPane("Functions").dock_direction, wxAUI_DOCK_LEFT);
    EXPECT_FALSE(again.GetPane("Project Browser").IsShown());
    EXPECT_EQ(frame->GetToolNotebook(2)->GetSelection(), 3);
    EXPECT_EQ(again.GetPane("genericNotebook2").caption, "Breakpoints");
    EXPECT_EQ(label(frame, 6030), "&Step Over\tCtrl+F10");
    EXPECT_EQ(frame->GetDebugToolbar()->FindById(6030)->GetLabel(), "Step Over(Ctrl+F10)");

    // The new binding works from the keyboard through the accelerator table. The test program has
    // its display to itself, so one press reaches the frame.
    int stepOvers = 0;
    // A handler bound at run time is called before the static table. Skipping the event lets the
    // frame's own step-over handler run too, so the count does not change what the key does.
    frame->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& event) {
            ++stepOvers;
            event.Skip();
        },
        6030);
    // A simulated key goes to the window that has the focus, so the frame is raised, given the
    // focus and the events are run before the key is pressed.
    frame->Raise();
    frame->SetFocus();
    pump();
    wxUIActionSimulator keyboard;
    keyboard.Char(WXK_F10, wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return stepOvers == 1; }));

    // View > Reset Window Layout brings the defaults back.
    wxCommandEvent reset(wxEVT_MENU, 6091);
    // The reset undoes what the restart kept: Functions goes back to the right, the browser shows
    // again and all seven pages are present.
    frame->GetEventHandler()->ProcessEvent(reset);
    EXPECT_EQ(again.GetPane("Functions").dock_direction, wxAUI_DOCK_RIGHT);
    EXPECT_TRUE(again.GetPane("Project Browser").IsShown());
    EXPECT_EQ(frame->GetToolNotebook(2)->GetPageCount(), 7u);
}

TEST_F(FrameTest, TheErrorListKeepsItsFilterAcrossARestart) {
    openFrame();
    auto* errors = dynamic_cast<ErrorListCtrl*>(frame->GetToolPanel("Error List"));
    ASSERT_NE(errors, nullptr);
    wxAuiNotebook* notebook = frame->GetToolNotebook(2);
    const int page = notebook->GetPageIndex(errors);
    // The index is used at once to read the tab's picture, so a panel that is not in the notebook
    // ends the test here.
    ASSERT_NE(page, wxNOT_FOUND);
    // The tab carries both signs (grey while the list is empty) from the start.
    EXPECT_TRUE(notebook->GetPageBitmap(page).IsOk());
    // One bit for each of the five kinds, all set: 1 + 2 + 4 + 8 + 16 = 31.
    EXPECT_EQ(errors->GetFilterMask(), 31);
    for (int kind : {DiagnosticKind::Warning, DiagnosticKind::Todo}) {
        wxToggleButton* toggle = errors->GetToggle(kind);
        // Setting the value from code sends no event in wxWidgets, so the press is raised by hand;
        // otherwise the mask would stay at 31.
        toggle->SetValue(false);
        wxCommandEvent pressed(wxEVT_TOGGLEBUTTON, toggle->GetId());
        pressed.SetEventObject(toggle);
        toggle->GetEventHandler()->ProcessEvent(pressed);
    }
    EXPECT_EQ(errors->GetFilterMask(), 31 & ~2 & ~4);

    // The frame hands the current document's findings to its own list, and none for another path.
    Diagnostic error;
    error.file = root + "a.lua";
    errors->ShowDiagnostics({error});
    EXPECT_TRUE(errors->HasErrors());
    // The path belongs to no open page, so the list is emptied even though it held an error a
    // moment ago.
    frame->ShowDocumentDiagnostics(root + "not-open.lua");
    EXPECT_EQ(errors->GetRowCount(), 0u);
    EXPECT_FALSE(errors->HasErrors());
    closeFrame();
    EXPECT_NE(readFile(profile + "dravik.xml").find("errorList=\"25\""), std::string::npos);

    openFrame();
    errors = dynamic_cast<ErrorListCtrl*>(frame->GetToolPanel("Error List"));
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(errors->GetFilterMask(), 25);
    // The bits of 25 read from the lowest up: 1, 0, 0, 1, 1. Position k is the button of kind k,
    // so a restored mask must also show on the buttons.
    const bool pressed[5] = {true, false, false, true, true};
    for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(errors->GetToggle(kind)->GetValue(), pressed[kind]) << kind;
    closeFrame();

    // An empty value leaves the list as constructed.
    std::string settings = readFile(profile + "dravik.xml");
    // The frame has to be closed before the file is edited, or its own save would overwrite the
    // edit. The 14 characters replaced are errorList="25" with both quotes.
    const size_t at = settings.find("errorList=\"25\"");
    ASSERT_NE(at, std::string::npos);
    settings.replace(at, 14, "errorList=\"\"");
    writeFile(profile + "dravik.xml", settings);
    openFrame();
    errors = dynamic_cast<ErrorListCtrl*>(frame->GetToolPanel("Error List"));
    ASSERT_NE(errors, nullptr);
    // An empty value is not read as 0, which would hide every kind of finding.
    EXPECT_EQ(errors->GetFilterMask(), 31);
    EXPECT_TRUE(errors->GetToggle(DiagnosticKind::Warning)->GetValue());
}

TEST_F(FrameTest, TheFunctionsPaneIsTheOutlineAndViewFunctionsFocusesItsSearch) {
    openFrame();
    auto* outline = dynamic_cast<SymbolTreeCtrl*>(frame->GetDockingManager().GetPane("Functions").window);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(frame->GetDockingManager().GetPane("Functions").caption, "Functions");
    // Feeds the outline one symbol directly, with no file or analysis behind it, so there is
    // something to lose when the document check at the end empties it.
    NavigationSymbolEvent symbols(EVT_DOCUMENT_SYMBOLS);
    symbols.text = root + "gone.lua";
    symbols.node.children.resize(1);
    symbols.node.children[0].text = "update";
    outline->GetEventHandler()->ProcessEvent(symbols);
    EXPECT_EQ(outline->GetTree()->GetCount(), 1u);

    // The search field can take the focus only in an active window, so the frame is raised before
    // the command.
    frame->Raise();
    wxCommandEvent functions(wxEVT_MENU, 6076);
    frame->GetEventHandler()->ProcessEvent(functions);
    pump();
    EXPECT_TRUE(pumpUntil([&] {
        // Goes from the focused window up through its parents, because the focus may sit on a text
        // field inside the search control and not on the control itself.
        for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
            if (focus == outline->GetSearchCtrl()) return true;
        return false;
    }));

    // A document that is not the current page's empties the outline.
    frame->ShowDocumentDiagnostics(root + "gone.lua");
    EXPECT_EQ(outline->GetTree()->GetCount(), 0u);
    EXPECT_EQ(outline->GetDocumentPath(), "");
}

TEST_F(FrameTest, SavingTheLayoutSavesTheSymbolCacheOfTheOpenProject) {
    openFrame();
    SymbolDatabase& symbols = SymbolDatabase::instance();
    ProjectModel& project = ProjectModel::instance();
    // The project model outlives the frame, so name and path are kept here and put back after the
    // close.
    const std::string savedName = project.projectName, savedPath = project.projectFilePath;
    project.projectName = "Cached";
    project.projectFilePath = root + "cached.dvp";
    {
        std::lock_guard<CriticalSection> lock(symbols.databaseLock);
        // Marked by hand because nothing was indexed in this test; the flag is shared with other
        // threads, so it is set under the database lock.
        symbols.cacheDirty = true;
    }
    const std::string cache = symbols.cacheFilePath("Cached", root + "cached.dvp");
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // cache path begins with the profile's folder.
    EXPECT_EQ(cache.rfind(profile + "symbolCache/", 0), 0u) << cache;
    closeFrame();
    // Put back only after the close, which needs the project's name and path to save the cache
    // under the name computed above.
    project.projectName = savedName;
    project.projectFilePath = savedPath;
    // The format number fills the first four bytes, lowest byte first: hex 26 is 38. The length is
    // given because the text holds zero bytes and would otherwise end after the first.
    EXPECT_EQ(readFile(cache).substr(0, 4), std::string("\x26\0\0\0", 4));  // format version 38
}

TEST_F(FrameTest, SavedWindowPlaceOffEveryDisplayStartsAtTheOrigin) {
    // Written before the frame opens, since the layout is read at the start. The recent list names
    // one file that is absent and one that exists.
    writeFile(profile + "dravik.xml",
              "<dravik><windowLayout x=\"5000\" y=\"5000\" width=\"800\" height=\"900\" "
              "note1Content=\"Locals;Watch;\" note2Content=\"Output;\" note1Sel=\"1\"/>"
              "<recentFiles>" +
                  root + "missing.lua;" + program + "dravik.xml;</recentFiles></dravik>");
    openFrame();
    EXPECT_EQ(frame->GetPosition(), wxPoint(0, 0));
    // The saved width of 800 is raised to 1280, while the height of 900 is kept as it is, being
    // above the default 720.
    EXPECT_EQ(frame->GetSize(), wxSize(1280, 900));
    // Only the pages named in the settings are created, in place of the usual four and seven, and
    // the saved selection 1 is the second of them.
    EXPECT_EQ(frame->GetToolNotebook(1)->GetPageCount(), 2u);
    EXPECT_EQ(frame->GetToolNotebook(1)->GetSelection(), 1);
    EXPECT_EQ(frame->GetToolNotebook(2)->GetPageCount(), 1u);
    ASSERT_EQ(frame->GetRecentFiles().size(), 1u);  // the missing file is dropped
    EXPECT_EQ(frame->GetRecentFiles()[0].first, program + "dravik.xml");
    // Each recent file holds a menu id from a limited pool. The dropped file must not use one up,
    // so the first that is kept gets 6120.
    EXPECT_EQ(frame->GetRecentFiles()[0].second, 6120);  // taken from the back of the pool
}

TEST_F(FrameTest, HistoryDropDownsListTheNearestTenPlaces) {
    openFrame();
    NavigationHistory& history = NavigationHistory::instance();
    // The history is shared by the whole program, so it starts empty here, and the end of the test
    // clears it and suspends it again.
    history.clear();
    history.suspended = false;
    // Leaves file15 as the current place, with fifteen places behind it and none ahead; the second
    // argument is the number shown after the colon.
    for (int i = 0; i < 16; ++i) history.push("/src/file" + std::to_string(i) + ".lua", i, i * 10);
    SplitButton* back = frame->GetNavigationButton(false);
    SplitButton* forward = frame->GetNavigationButton(true);
    EXPECT_TRUE(back->IsButtonPartEnabled());
    EXPECT_TRUE(back->IsMenuPartEnabled());
    EXPECT_FALSE(forward->IsButtonPartEnabled());
    // Fifteen places lie behind but a drop-down shows ten, the nearest first: id 6142 + n stands
    // for file 14 - n, so 6151 is file5.
    ASSERT_EQ(back->GetMenu()->GetMenuItemCount(), 10u);
    EXPECT_EQ(back->GetMenu()->FindItem(6142)->GetItemLabel(), "file14.lua: 14");
    EXPECT_EQ(back->GetMenu()->FindItem(6151)->GetItemLabel(), "file5.lua: 5");

    wxCommandEvent last(wxEVT_MENU, 6151);  // the drop-down's last item: ten steps back
    back->GetMenu()->SetInvokingWindow(nullptr);
    frame->GetEventHandler()->ProcessEvent(last);
    // Ten steps back from index 15 lead to 5. That leaves 6 to 15 ahead, ten entries, and 0 to 4
    // behind, five entries.
    EXPECT_EQ(history.entries[history.currentIndex].file, "/src/file5.lua");
    ASSERT_EQ(forward->GetMenu()->GetMenuItemCount(), 10u);
    EXPECT_EQ(back->GetMenu()->GetMenuItemCount(), 5u);
    EXPECT_TRUE(forward->IsMenuPartEnabled());

    wxCommandEvent first(wxEVT_MENU, 6152);
    // The first forward item is one step ahead, so the place moves from file5 to file6.
    frame->GetEventHandler()->ProcessEvent(first);
    EXPECT_EQ(history.entries[history.currentIndex].file, "/src/file6.lua");
    history.clear();
    history.suspended = true;
}

TEST_F(FrameTest, ClosingAToolPageKeepsThePanelForTheViewMenu) {
    openFrame();
    wxAuiNotebook* notebook = frame->GetToolNotebook(2);
    // The pointer is kept across the close, to show further down that the same panel returns and
    // not a new one.
    wxWindow* breakpoints = frame->GetToolPanel("Breakpoints");
    int page = notebook->GetPageIndex(breakpoints);
    // Imitates a click on the tab's close button: the event carries the page's index and its
    // notebook, which the frame needs to know what was closed.
    wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, notebook->GetId());
    close.SetSelection(page);
    close.SetEventObject(notebook);
    notebook->GetEventHandler()->ProcessEvent(close);
    pump();
    EXPECT_EQ(notebook->GetPageIndex(breakpoints), wxNOT_FOUND);
    // Six of the seven pages are left; the panel is out of the notebook but still exists.
    EXPECT_EQ(notebook->GetPageCount(), 6u);

    // The View command has to put the panel back as a page and select it, as just making the old
    // window visible would leave it without a tab.
    wxCommandEvent show(wxEVT_MENU, 6077);
    frame->GetEventHandler()->ProcessEvent(show);
    EXPECT_NE(notebook->GetPageIndex(breakpoints), wxNOT_FOUND);
    EXPECT_EQ(notebook->GetPage(notebook->GetSelection()), breakpoints);
}

TEST_F(FrameTest, SelectingAToolPageRenamesItsPane) {
    openFrame();
    // Index 4 is "Callstack". The other notebook's caption is checked too, so a handler that
    // renamed the wrong pane, or both, would be noticed.
    frame->GetToolNotebook(2)->SetSelection(4);
    pump();
    EXPECT_EQ(frame->GetDockingManager().GetPane("genericNotebook2").caption, "Callstack");
    EXPECT_EQ(frame->GetDockingManager().GetPane("genericNotebook1").caption, "Globals");
}

TEST_F(FrameTest, TheHandOffFileIsReadAndDeleted) {
    openFrame();
    // The file holds the path of a script to open. The handler is called directly here, so no
    // second program has to send the message.
    writeFile(profile + "tempOpenFile.txt", "/work/scripts/main.lua");
    frame->HandleOpenFileMessage();
    // The file is deleted although the script it names does not exist, so a bad path is not tried
    // again with the next message.
    EXPECT_NE(access((profile + "tempOpenFile.txt").c_str(), F_OK), 0);
    EXPECT_EQ(frame->GetEditorNotebook()->GetPageCount(), 0u);  // no such file
    EXPECT_TRUE(frame->GetRecentFiles().empty());

    writeFile(profile + "tempOpenFile.txt", "");
    frame->HandleOpenFileMessage();  // an empty file opens nothing and stays
    // Here the check is the other way round: access returns 0 because the empty file is still
    // there.
    EXPECT_EQ(access((profile + "tempOpenFile.txt").c_str(), F_OK), 0);
}

TEST_F(FrameTest, AFloatingPaneSavedOffEveryDisplayReturnsToItsDefaultPlace) {
    openFrame();
    wxAuiManager& aui = frame->GetDockingManager();
    // The position lies far outside any display of the test machine, as if the pane had been left
    // on a monitor that is no longer connected.
    aui.GetPane("Functions").Float().FloatingPosition(9000, 9000);
    aui.Update();
    closeFrame();
    // Shows that the pane really went into the saved layout, so its return below comes from the
    // check at loading and not from an absent entry.
    EXPECT_NE(readFile(profile + "dravik.xml").find("name=Functions"), std::string::npos);

    openFrame();
    wxAuiPaneInfo& functions = frame->GetDockingManager().GetPane("Functions");
    // The pane is docked again on its default side. Merely moving the floating window back into
    // view would not pass, as it must no longer float.
    EXPECT_FALSE(functions.IsFloating());
    EXPECT_EQ(functions.dock_direction, wxAUI_DOCK_RIGHT);
}
