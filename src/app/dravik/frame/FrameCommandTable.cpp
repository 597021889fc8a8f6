// The frame's event table in search order, and the handlers of commands whose subsystem is not
// built yet. The first matching entry wins; entries listed twice for a type and id name the same handler.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/search/ui/SearchEvents.h"
#include "app/dravik/shell/DravikEvents.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CorvaneDravikFrame, wxFrame)
    EVT_AUINOTEBOOK_ALLOW_DND(wxID_ANY, CorvaneDravikFrame::OnAllowNotebookDnD)
    EVT_MENU(5999, CorvaneDravikFrame::OnNewFile)
    EVT_MENU(6000, CorvaneDravikFrame::OnOpenFile)
    EVT_MENU(6001, CorvaneDravikFrame::OnSave)
    EVT_MENU(6068, CorvaneDravikFrame::OnSaveAs)
    EVT_MENU(6002, CorvaneDravikFrame::OnSaveAll)
    EVT_MENU(6069, CorvaneDravikFrame::OnNewProject)
    EVT_MENU(6070, CorvaneDravikFrame::OnOpenProject)
    EVT_MENU(6071, CorvaneDravikFrame::OnProjectSettings)
    EVT_MENU(6072, CorvaneDravikFrame::OnProjectAnalysis)
    EVT_MENU(6073, CorvaneDravikFrame::OnPreferences)
    EVT_MENU(6004, CorvaneDravikFrame::OnUndo)
    EVT_MENU(6005, CorvaneDravikFrame::OnRedo)
    EVT_MENU(6018, CorvaneDravikFrame::OnComment)
    EVT_MENU(6019, CorvaneDravikFrame::OnUncomment)
    EVT_MENU(6020, CorvaneDravikFrame::OnToggleComment)
    EVT_MENU(6035, CorvaneDravikFrame::OnCommentDebug)
    EVT_MENU(6036, CorvaneDravikFrame::OnUncommentDebug)
    EVT_MENU(6037, CorvaneDravikFrame::OnCommentProfile)
    EVT_MENU(6038, CorvaneDravikFrame::OnUncommentProfile)
    EVT_MENU(6021, CorvaneDravikFrame::OnMoveLineUp)
    EVT_MENU(6022, CorvaneDravikFrame::OnMoveLineDown)
    EVT_MENU(6016, CorvaneDravikFrame::OnGoToLine)
    EVT_MENU(6017, CorvaneDravikFrame::OnGoToFile)
    EVT_BUTTON(6093, CorvaneDravikFrame::OnNavigateForward)
    EVT_BUTTON(6094, CorvaneDravikFrame::OnNavigateBackward)
    EVT_MENU(6024, CorvaneDravikFrame::OnNavigateForward)
    EVT_MENU(6023, CorvaneDravikFrame::OnNavigateBackward)
    EVT_MENU_RANGE(6142, 6151, CorvaneDravikFrame::OnHistoryBackward)
    EVT_MENU_RANGE(6152, 6161, CorvaneDravikFrame::OnHistoryForward)
    EVT_MENU(6006, CorvaneDravikFrame::OnFind)
    EVT_MENU(6012, CorvaneDravikFrame::OnReplace)
    EVT_MENU(6013, CorvaneDravikFrame::OnFindInFiles)
    EVT_MENU(6074, CorvaneDravikFrame::OnShowFindPane)
    EVT_MENU(6014, CorvaneDravikFrame::OnFindNext)
    EVT_MENU(6015, CorvaneDravikFrame::OnFindPrevious)
    EVT_MENU(6029, CorvaneDravikFrame::OnStepInto)
    EVT_MENU(6031, CorvaneDravikFrame::OnStepOut)
    EVT_MENU(6030, CorvaneDravikFrame::OnStepOver)
    EVT_MENU(6032, CorvaneDravikFrame::OnPreviousThread)
    EVT_MENU(6033, CorvaneDravikFrame::OnNextThread)
    EVT_MENU(6065, CorvaneDravikFrame::OnReloadScript)
    EVT_MENU(6028, CorvaneDravikFrame::OnBreakAll)
    EVT_MENU(6025, CorvaneDravikFrame::OnRun)
    EVT_MENU(6027, CorvaneDravikFrame::OnStopDebugging)
    EVT_MENU(6034, CorvaneDravikFrame::OnToggleBreakpoint)
    EVT_MENU(6092, CorvaneDravikFrame::OnDetach)
    EVT_MENU(6075, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6076, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6077, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6078, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6079, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6080, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6087, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6066, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6089, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6090, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6081, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6088, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6082, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6083, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6084, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6085, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6086, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6091, CorvaneDravikFrame::OnShowToolWindow)
    EVT_MENU(6105, CorvaneDravikFrame::OnConvertEol)
    EVT_MENU(6106, CorvaneDravikFrame::OnConvertEol)
    EVT_MENU(6107, CorvaneDravikFrame::OnConvertEncoding)
    EVT_MENU(6108, CorvaneDravikFrame::OnConvertEncoding)
    EVT_MENU(6109, CorvaneDravikFrame::OnConvertEncoding)
    EVT_MENU(5999, CorvaneDravikFrame::OnNewFile)
    EVT_MENU(6000, CorvaneDravikFrame::OnOpenFile)
    EVT_MENU(6001, CorvaneDravikFrame::OnSave)
    EVT_MENU(6025, CorvaneDravikFrame::OnRun)
    EVT_MENU(6026, CorvaneDravikFrame::OnRunWithoutDebugging)
    EVT_MENU(6028, CorvaneDravikFrame::OnBreakAll)
    EVT_MENU(6027, CorvaneDravikFrame::OnStopDebugging)
    EVT_MENU(6039, CorvaneDravikFrame::OnFold)
    EVT_MENU(6040, CorvaneDravikFrame::OnFoldAll)
    EVT_MENU(6041, CorvaneDravikFrame::OnToggleFoldLevel1)
    EVT_MENU(6042, CorvaneDravikFrame::OnToggleFoldLevel2)
    EVT_MENU(6043, CorvaneDravikFrame::OnToggleFoldLevel3)
    EVT_MENU(6044, CorvaneDravikFrame::OnToggleFoldLevel4)
    EVT_MENU(6045, CorvaneDravikFrame::OnToggleFoldLevel5)
    EVT_MENU(6046, CorvaneDravikFrame::OnToggleFoldLevel6)
    EVT_MENU(6047, CorvaneDravikFrame::OnUnfold)
    EVT_MENU(6048, CorvaneDravikFrame::OnUnfoldAll)
    EVT_MENU(6049, CorvaneDravikFrame::OnReopenTab)
    EVT_MENU(6050, CorvaneDravikFrame::OnCloseTab)
    EVT_MENU(6051, CorvaneDravikFrame::OnCloseAllTabs)
    EVT_MENU(6056, CorvaneDravikFrame::OnSvnDiff)
    EVT_MENU(6057, CorvaneDravikFrame::OnSvnCommit)
    EVT_MENU(6058, CorvaneDravikFrame::OnSvnBlame)
    EVT_MENU(6059, CorvaneDravikFrame::OnSvnShowLog)
    EVT_MENU(6060, CorvaneDravikFrame::OnSvnRevert)
    EVT_MENU(6061, CorvaneDravikFrame::OnSvnUpdate)
    EVT_MENU(6062, CorvaneDravikFrame::OnSvnDelete)
    EVT_MENU(6063, CorvaneDravikFrame::OnSvnLock)
    EVT_MENU(6064, CorvaneDravikFrame::OnSvnAdd)
    EVT_MENU(6092, CorvaneDravikFrame::OnDetach)
    EVT_MENU(6099, CorvaneDravikFrame::OnOnlineDocumentation)
    EVT_MENU(6100, CorvaneDravikFrame::OnOnlineKeyboardShortcuts)
    EVT_MENU(6101, CorvaneDravikFrame::OnVideoTutorials)
    EVT_MENU(6102, CorvaneDravikFrame::OnCommunityForums)
    EVT_MENU(6096, CorvaneDravikFrame::OnGettingStarted)
    EVT_MENU(6097, CorvaneDravikFrame::OnShowChangelog)
    EVT_MENU(6098, CorvaneDravikFrame::OnShowLuadocViewer)
    EVT_MENU(5014, CorvaneDravikFrame::OnAbout)
    EVT_MENU(6003, CorvaneDravikFrame::OnExit)
    EVT_CLOSE(CorvaneDravikFrame::OnClose)
    EVT_AUINOTEBOOK_PAGE_CHANGED(6103, CorvaneDravikFrame::OnNotebookPageChanged)
    EVT_AUINOTEBOOK_PAGE_CHANGED(6104, CorvaneDravikFrame::OnNotebookPageChanged)
    wx__DECLARE_EVT1(EVT_LUA_SYMBOL_UPDATE, wxID_ANY, &CorvaneDravikFrame::OnLuaSymbolUpdate)
    wx__DECLARE_EVT1(EVT_CONTENT_ANALYSIS, wxID_ANY, &CorvaneDravikFrame::OnContentAnalysis)
    wx__DECLARE_EVT1(EVT_SEARCH_FINISHED, wxID_ANY, &CorvaneDravikFrame::OnSearchFinished)
    wx__DECLARE_EVT1(EVT_SEARCH_PROGRESS, wxID_ANY, &CorvaneDravikFrame::OnSearchProgress)
    EVT_TIMER(wxID_ANY, CorvaneDravikFrame::OnTimer)
    wx__DECLARE_EVT1(EVT_GO_TO_FILE_LOCATION, wxID_ANY, &CorvaneDravikFrame::OnGoToFileLocation)
    wx__DECLARE_EVT1(EVT_OPEN_LUADOC_FOR_SYMBOL, wxID_ANY, &CorvaneDravikFrame::OnOpenLuadocForSymbol)
    wx__DECLARE_EVT1(EVT_ADD_TO_WATCH, wxID_ANY, &CorvaneDravikFrame::OnAddToWatch)
    wx__DECLARE_EVT1(EVT_SET_DEBUG_TYPE, wxID_ANY, &CorvaneDravikFrame::OnSetDebugType)
    wx__DECLARE_EVT1(EVT_NAVIGATION_HISTORY_CHANGED, wxID_ANY, &CorvaneDravikFrame::OnNavigationHistoryChanged)
    wx__DECLARE_EVT1(EVT_OPEN_FILE, wxID_ANY, &CorvaneDravikFrame::OnOpenFileEvent)
    wx__DECLARE_EVT1(EVT_RENAME_FILE, wxID_ANY, &CorvaneDravikFrame::OnRenameFile)
    wx__DECLARE_EVT1(EVT_DELETE_FILE, wxID_ANY, &CorvaneDravikFrame::OnDeleteFile)
    EVT_MENU(6110, CorvaneDravikFrame::OnResetSymbolCache)
    wx__DECLARE_EVT1(EVT_RUN_CONSOLE_COMMAND, wxID_ANY, &CorvaneDravikFrame::OnRunConsoleCommand)
    wx__DECLARE_EVT1(EVT_REPORT_ERROR, wxID_ANY, &CorvaneDravikFrame::OnReportError)
    wx__DECLARE_EVT1(EVT_XML_CONTEXT, wxID_ANY, &CorvaneDravikFrame::OnNavigationSymbol)
    wx__DECLARE_EVT1(EVT_CHANGE_CALLSTACK_DEPTH, wxID_ANY, &CorvaneDravikFrame::OnChangeCallstackDepth)
    wx__DECLARE_EVT1(EVT_SAVE_PROJECT, wxID_ANY, &CorvaneDravikFrame::OnSaveProjectEvent)
    wx__DECLARE_EVT1(EVT_SAVE_FILE, wxID_ANY, &CorvaneDravikFrame::OnSaveFileEvent)
    wx__DECLARE_EVT1(EVT_STATUS_SEARCH_ANIMATION, wxID_ANY, &CorvaneDravikFrame::OnStatusSearchAnimation)
    wx__DECLARE_EVT1(EVT_SVN_PENDING_CHANGES, wxID_ANY, &CorvaneDravikFrame::OnSvnPendingChanges)
    wx__DECLARE_EVT1(EVT_SVN_PATHS_VALIDATED, wxID_ANY, &CorvaneDravikFrame::OnSvnPathsValidated)
    wx__DECLARE_EVT1(EVT_SVN_UPDATE_DONE, wxID_ANY, &CorvaneDravikFrame::OnSvnUpdateDone)
    wx__DECLARE_EVT1(EVT_SVN_COMMIT_DONE, wxID_ANY, &CorvaneDravikFrame::OnSvnCommitDone)
    wx__DECLARE_EVT1(EVT_SVN_REVERT_DONE, wxID_ANY, &CorvaneDravikFrame::OnSvnRevertDone)
    wx__DECLARE_EVT1(EVT_SVN_RENAME_DONE, wxID_ANY, &CorvaneDravikFrame::OnSvnRenameDone)
    wx__DECLARE_EVT1(EVT_SVN_DELETE_DONE, wxID_ANY, &CorvaneDravikFrame::OnSvnDeleteDone)
    wx__DECLARE_EVT1(EVT_SVN_ITEM_STATUS, wxID_ANY, &CorvaneDravikFrame::OnSvnItemStatus)
    wx__DECLARE_EVT1(EVT_SVN_LOCK_DONE, wxID_ANY, &CorvaneDravikFrame::OnSvnLockDone)
    wx__DECLARE_EVT1(EVT_SVN_UNLOCK_DONE, wxID_ANY, &CorvaneDravikFrame::OnSvnUnlockDone)
    wx__DECLARE_EVT1(EVT_SVN_ADD_DONE, wxID_ANY, &CorvaneDravikFrame::OnSvnAddDone)
    EVT_AUINOTEBOOK_PAGE_CLOSE(6103, CorvaneDravikFrame::OnNotebookPageClose)
    EVT_AUINOTEBOOK_PAGE_CLOSE(6104, CorvaneDravikFrame::OnNotebookPageClose)
wxEND_EVENT_TABLE()
// clang-format on

// Commands of the subsystems that are not built yet: they say so in the status bar and do
// nothing else.
void CorvaneDravikFrame::OnNewFile(wxCommandEvent& event) { Unavailable("OnNewFile", event.GetId(), "New file"); }
// These handlers do not call event.Skip(), so wxWidgets takes the event as handled and ends its
// search at the first matching table entry. Unavailable() is given the handler's name, the id that
// came with the event and a caption, but not the event itself, so it cannot let the event pass on
// either.
void CorvaneDravikFrame::OnOpenFile(wxCommandEvent& event) { Unavailable("OnOpenFile", event.GetId(), "Open file"); }
void CorvaneDravikFrame::OnSave(wxCommandEvent& event) { Unavailable("OnSave", event.GetId(), "Save"); }
// Ids do not follow the order of the handlers. Save as is 6068, while 5999 to 6002 are new, open,
// save and save all, and 6003 is exit. Look through the whole table before giving a new command a
// number.
void CorvaneDravikFrame::OnSaveAs(wxCommandEvent& event) { Unavailable("OnSaveAs", event.GetId(), "Save as"); }
void CorvaneDravikFrame::OnSaveAll(wxCommandEvent& event) { Unavailable("OnSaveAll", event.GetId(), "Save all"); }
// The project commands and the preferences form one run from 6069 to 6073, in the order of the
// handlers here.
void CorvaneDravikFrame::OnNewProject(wxCommandEvent& event) { Unavailable("OnNewProject", event.GetId(), "New project"); }
void CorvaneDravikFrame::OnOpenProject(wxCommandEvent& event) { Unavailable("OnOpenProject", event.GetId(), "Open project"); }
void CorvaneDravikFrame::OnProjectSettings(wxCommandEvent& event) { Unavailable("OnProjectSettings", event.GetId(), "Project settings"); }
void CorvaneDravikFrame::OnProjectAnalysis(wxCommandEvent& event) { Unavailable("OnProjectAnalysis", event.GetId(), "Project analysis"); }
void CorvaneDravikFrame::OnPreferences(wxCommandEvent& event) { Unavailable("OnPreferences", event.GetId(), "Preferences"); }
// A menu item, a tool bar button and an accelerator key all send the same kind of event in
// wxWidgets, so the one entry for 6004 serves each of them and the handler cannot tell which was
// used. The same holds for the other EVT_MENU commands.
void CorvaneDravikFrame::OnUndo(wxCommandEvent& event) { Unavailable("OnUndo", event.GetId(), "Undo"); }
void CorvaneDravikFrame::OnRedo(wxCommandEvent& event) { Unavailable("OnRedo", event.GetId(), "Redo"); }
// The plain comment commands are 6018 to 6020. The debug and profile variants below are a separate
// run, 6035 to 6038, after the debugger commands.
void CorvaneDravikFrame::OnComment(wxCommandEvent& event) { Unavailable("OnComment", event.GetId(), "Comment"); }
void CorvaneDravikFrame::OnUncomment(wxCommandEvent& event) { Unavailable("OnUncomment", event.GetId(), "Uncomment"); }
void CorvaneDravikFrame::OnToggleComment(wxCommandEvent& event) { Unavailable("OnToggleComment", event.GetId(), "Toggle comment"); }
void CorvaneDravikFrame::OnCommentDebug(wxCommandEvent& event) { Unavailable("OnCommentDebug", event.GetId(), "Comment debug"); }
void CorvaneDravikFrame::OnUncommentDebug(wxCommandEvent& event) { Unavailable("OnUncommentDebug", event.GetId(), "Uncomment debug"); }
void CorvaneDravikFrame::OnCommentProfile(wxCommandEvent& event) { Unavailable("OnCommentProfile", event.GetId(), "Comment profile"); }
void CorvaneDravikFrame::OnUncommentProfile(wxCommandEvent& event) { Unavailable("OnUncommentProfile", event.GetId(), "Uncomment profile"); }
// 6021 and 6022 are followed directly by the navigation commands 6023 and 6024, so a further line
// command needs an id from elsewhere.
void CorvaneDravikFrame::OnMoveLineUp(wxCommandEvent& event) { Unavailable("OnMoveLineUp", event.GetId(), "Move line up"); }
void CorvaneDravikFrame::OnMoveLineDown(wxCommandEvent& event) { Unavailable("OnMoveLineDown", event.GetId(), "Move line down"); }
void CorvaneDravikFrame::OnGoToLine(wxCommandEvent& event) { Unavailable("OnGoToLine", event.GetId(), "Go to line"); }
// The caption differs from the handler's name: the user is told "Search file", while the name
// passed as the first argument is that of the method. Search for the method name, not the caption,
// to find the table entry.
void CorvaneDravikFrame::OnGoToFile(wxCommandEvent& event) { Unavailable("OnGoToFile", event.GetId(), "Search file"); }
// The search commands are not one unbroken run: find is 6006, and replace, find in files, find
// next and find previous are 6012 to 6015.
void CorvaneDravikFrame::OnFind(wxCommandEvent& event) { Unavailable("OnFind", event.GetId(), "Find"); }
void CorvaneDravikFrame::OnReplace(wxCommandEvent& event) { Unavailable("OnReplace", event.GetId(), "Replace"); }
void CorvaneDravikFrame::OnFindInFiles(wxCommandEvent& event) { Unavailable("OnFindInFiles", event.GetId(), "Find in files"); }
// Has the same caption as OnFind(), so only the handler name and the id, 6074 against 6006, tell
// the two apart.
void CorvaneDravikFrame::OnShowFindPane(wxCommandEvent& event) { Unavailable("OnShowFindPane", event.GetId(), "Find"); }
void CorvaneDravikFrame::OnFindNext(wxCommandEvent& event) { Unavailable("OnFindNext", event.GetId(), "Find next"); }
void CorvaneDravikFrame::OnFindPrevious(wxCommandEvent& event) { Unavailable("OnFindPrevious", event.GetId(), "Find previous"); }
// The step commands are numbered in another order than they are listed: into is 6029, over is 6030
// and out is 6031. Exchanging the last two would compile and give each key the other's action.
void CorvaneDravikFrame::OnStepInto(wxCommandEvent& event) { Unavailable("OnStepInto", event.GetId(), "Step into"); }
void CorvaneDravikFrame::OnStepOut(wxCommandEvent& event) { Unavailable("OnStepOut", event.GetId(), "Step out"); }
void CorvaneDravikFrame::OnStepOver(wxCommandEvent& event) { Unavailable("OnStepOver", event.GetId(), "Step over"); }
// Choosing a thread uses 6032 and 6033, directly after the step commands and before the breakpoint
// command 6034.
void CorvaneDravikFrame::OnPreviousThread(wxCommandEvent& event) { Unavailable("OnPreviousThread", event.GetId(), "Previous thread"); }
void CorvaneDravikFrame::OnNextThread(wxCommandEvent& event) { Unavailable("OnNextThread", event.GetId(), "Next thread"); }
// Numbered 6065, apart from the other debugger commands, although its table entry stands among
// them.
void CorvaneDravikFrame::OnReloadScript(wxCommandEvent& event) { Unavailable("OnReloadScript", event.GetId(), "Reload script"); }
// 6028 is listed twice in the table. The first entry wins, so a new handler named only in the
// second would never be called; change both together.
void CorvaneDravikFrame::OnBreakAll(wxCommandEvent& event) { Unavailable("OnBreakAll", event.GetId(), "Break all"); }
// 6025 has two entries, while its counterpart without debugging, 6026, has one and stands only in
// the second group. The two are separate handlers, so neither has to look at the id to know how to
// start.
void CorvaneDravikFrame::OnRun(wxCommandEvent& event) { Unavailable("OnRun", event.GetId(), "Start debugging"); }
void CorvaneDravikFrame::OnStopDebugging(wxCommandEvent& event) { Unavailable("OnStopDebugging", event.GetId(), "Stop debugging"); }
void CorvaneDravikFrame::OnToggleBreakpoint(wxCommandEvent& event) { Unavailable("OnToggleBreakpoint", event.GetId(), "Toggle breakpoint"); }
// 6092 also has two entries, far apart: one after the breakpoint command and one after the SVN
// commands.
void CorvaneDravikFrame::OnDetach(wxCommandEvent& event) { Unavailable("OnDetach", event.GetId(), "Detach"); }
// Two menu ids, 6105 and 6106, come here. A single method can serve both because the id in the
// event says which conversion was chosen; it is passed on here unchanged.
void CorvaneDravikFrame::OnConvertEol(wxCommandEvent& event) { Unavailable("OnConvertEol", event.GetId(), "Line-ending conversion"); }
// Shared in the same way by three ids, 6107 to 6109. The next id, 6110, is the symbol cache
// command, so a fourth encoding cannot simply continue the run.
void CorvaneDravikFrame::OnConvertEncoding(wxCommandEvent& event) { Unavailable("OnConvertEncoding", event.GetId(), "Encoding conversion"); }
void CorvaneDravikFrame::OnRunWithoutDebugging(wxCommandEvent& event) { Unavailable("OnRunWithoutDebugging", event.GetId(), "Start without debugging"); }
// Folding takes 6039 to 6048 without a gap: fold, fold all, the six levels, unfold and unfold all.
void CorvaneDravikFrame::OnFold(wxCommandEvent& event) { Unavailable("OnFold", event.GetId(), "Fold"); }
void CorvaneDravikFrame::OnFoldAll(wxCommandEvent& event) { Unavailable("OnFoldAll", event.GetId(), "Fold all"); }
// Each level has its own id and its own method, unlike the conversions above. The level is the id
// less 6040: 6041 is level 1 and 6046 is level 6.
void CorvaneDravikFrame::OnToggleFoldLevel1(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel1", event.GetId(), "Fold level 1"); }
void CorvaneDravikFrame::OnToggleFoldLevel2(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel2", event.GetId(), "Fold level 2"); }
void CorvaneDravikFrame::OnToggleFoldLevel3(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel3", event.GetId(), "Fold level 3"); }
void CorvaneDravikFrame::OnToggleFoldLevel4(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel4", event.GetId(), "Fold level 4"); }
void CorvaneDravikFrame::OnToggleFoldLevel5(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel5", event.GetId(), "Fold level 5"); }
// The last level: 6047 is already unfold, so a seventh would break the rule that the level is the
// id less 6040.
void CorvaneDravikFrame::OnToggleFoldLevel6(wxCommandEvent& event) { Unavailable("OnToggleFoldLevel6", event.GetId(), "Fold level 6"); }
void CorvaneDravikFrame::OnUnfold(wxCommandEvent& event) { Unavailable("OnUnfold", event.GetId(), "Unfold"); }
void CorvaneDravikFrame::OnUnfoldAll(wxCommandEvent& event) { Unavailable("OnUnfoldAll", event.GetId(), "Unfold all"); }
// The tab commands are 6049 to 6051. Closing a page by its own button does not come through them:
// the notebooks 6103 and 6104 send a page close event, which the table gives to
// OnNotebookPageClose().
void CorvaneDravikFrame::OnReopenTab(wxCommandEvent& event) { Unavailable("OnReopenTab", event.GetId(), "Reopen tab"); }
void CorvaneDravikFrame::OnCloseTab(wxCommandEvent& event) { Unavailable("OnCloseTab", event.GetId(), "Close tab"); }
void CorvaneDravikFrame::OnCloseAllTabs(wxCommandEvent& event) { Unavailable("OnCloseAllTabs", event.GetId(), "Close all tabs"); }
// The SVN commands run from 6056 to 6064 in the order of these handlers, from diff to add. They
// are the requests; results come back as separate event types, handled further down.
void CorvaneDravikFrame::OnSvnDiff(wxCommandEvent& event) { Unavailable("OnSvnDiff", event.GetId(), "SVN diff"); }
void CorvaneDravikFrame::OnSvnCommit(wxCommandEvent& event) { Unavailable("OnSvnCommit", event.GetId(), "SVN commit"); }
void CorvaneDravikFrame::OnSvnBlame(wxCommandEvent& event) { Unavailable("OnSvnBlame", event.GetId(), "SVN blame"); }
void CorvaneDravikFrame::OnSvnShowLog(wxCommandEvent& event) { Unavailable("OnSvnShowLog", event.GetId(), "SVN log"); }
void CorvaneDravikFrame::OnSvnRevert(wxCommandEvent& event) { Unavailable("OnSvnRevert", event.GetId(), "SVN revert"); }
// Shares its caption with OnSvnUpdateDone(), so the status text alone does not show whether the
// command or its result arrived. Commit, revert, delete, lock and add are paired in the same way.
void CorvaneDravikFrame::OnSvnUpdate(wxCommandEvent& event) { Unavailable("OnSvnUpdate", event.GetId(), "SVN update"); }
void CorvaneDravikFrame::OnSvnDelete(wxCommandEvent& event) { Unavailable("OnSvnDelete", event.GetId(), "SVN delete"); }
// There is one menu command for locking, 6063, but two result events, one for lock and one for
// unlock.
void CorvaneDravikFrame::OnSvnLock(wxCommandEvent& event) { Unavailable("OnSvnLock", event.GetId(), "SVN lock"); }
void CorvaneDravikFrame::OnSvnAdd(wxCommandEvent& event) { Unavailable("OnSvnAdd", event.GetId(), "SVN add"); }
// Getting started, the changelog and the LuaDoc viewer are 6096 to 6098. The online help pages
// follow as 6099 to 6102 with handlers of their own.
void CorvaneDravikFrame::OnGettingStarted(wxCommandEvent& event) { Unavailable("OnGettingStarted", event.GetId(), "Getting started"); }
void CorvaneDravikFrame::OnShowChangelog(wxCommandEvent& event) { Unavailable("OnShowChangelog", event.GetId(), "Changelog"); }
void CorvaneDravikFrame::OnShowLuadocViewer(wxCommandEvent& event) { Unavailable("OnShowLuadocViewer", event.GetId(), "LuaDoc viewer"); }
void CorvaneDravikFrame::OnResetSymbolCache(wxCommandEvent& event) { Unavailable("OnResetSymbolCache", event.GetId(), "Reset symbol cache"); }
// From here on, most handlers answer the program's own event types instead of menu ids. Their
// entries use wxID_ANY, so the type alone selects the handler, and the id passed on is whatever
// the sender put into the event.
void CorvaneDravikFrame::OnLuaSymbolUpdate(wxCommandEvent& event) { Unavailable("OnLuaSymbolUpdate", event.GetId(), "Symbol update"); }
void CorvaneDravikFrame::OnContentAnalysis(wxCommandEvent& event) { Unavailable("OnContentAnalysis", event.GetId(), "Content analysis"); }
void CorvaneDravikFrame::OnSearchFinished(wxCommandEvent& event) { Unavailable("OnSearchFinished", event.GetId(), "Search results"); }
// Progress and the end of a search are two event types, so neither handler has to test which stage
// was reached. Each progress event that arrives is reported anew.
void CorvaneDravikFrame::OnSearchProgress(wxCommandEvent& event) { Unavailable("OnSearchProgress", event.GetId(), "Search progress"); }
// The parameter is the base class wxCommandEvent. A handler that needs the data of a derived event
// has to cast it first, as OnOpenFileEvent() and OnRenameFile() do.
void CorvaneDravikFrame::OnGoToFileLocation(wxCommandEvent& event) { Unavailable("OnGoToFileLocation", event.GetId(), "Go to file location"); }
// Uses the caption of OnShowLuadocViewer(), but comes from an event that names a symbol rather
// than from menu id 6098.
void CorvaneDravikFrame::OnOpenLuadocForSymbol(wxCommandEvent& event) { Unavailable("OnOpenLuadocForSymbol", event.GetId(), "LuaDoc viewer"); }
void CorvaneDravikFrame::OnAddToWatch(wxCommandEvent& event) { Unavailable("OnAddToWatch", event.GetId(), "Add to watch"); }
// The caption says "Debug view" where the method and its event, EVT_SET_DEBUG_TYPE, speak of a
// type.
void CorvaneDravikFrame::OnSetDebugType(wxCommandEvent& event) { Unavailable("OnSetDebugType", event.GetId(), "Debug view"); }
void CorvaneDravikFrame::OnRenameFile(wxCommandEvent& event) { Unavailable("OnRenameFile", event.GetId(), "Rename file"); }
void CorvaneDravikFrame::OnDeleteFile(wxCommandEvent& event) { Unavailable("OnDeleteFile", event.GetId(), "Delete file"); }
void CorvaneDravikFrame::OnRunConsoleCommand(wxCommandEvent& event) { Unavailable("OnRunConsoleCommand", event.GetId(), "Script console"); }
// The table binds this method to EVT_XML_CONTEXT. The caption follows the event and the method
// name does not, so search for both when tracing it.
void CorvaneDravikFrame::OnNavigationSymbol(wxCommandEvent& event) { Unavailable("OnNavigationSymbol", event.GetId(), "XML context"); }
// Selected by its event type alone, like its neighbours; the id it passes on is not the stack
// depth.
void CorvaneDravikFrame::OnChangeCallstackDepth(wxCommandEvent& event) { Unavailable("OnChangeCallstackDepth", event.GetId(), "Call stack"); }
void CorvaneDravikFrame::OnSaveProjectEvent(wxCommandEvent& event) { Unavailable("OnSaveProjectEvent", event.GetId(), "Save project"); }
void CorvaneDravikFrame::OnSaveFileEvent(wxCommandEvent& event) { Unavailable("OnSaveFileEvent", event.GetId(), "Save file"); }
// Pending changes and the status of single items, OnSvnItemStatus() below, are separate events
// with separate handlers, so a sender must choose the matching type.
void CorvaneDravikFrame::OnSvnPendingChanges(wxCommandEvent& event) { Unavailable("OnSvnPendingChanges", event.GetId(), "SVN pending changes"); }
// The caption is just "SVN", the least specific of the group; the handler name is what identifies
// the event.
void CorvaneDravikFrame::OnSvnPathsValidated(wxCommandEvent& event) { Unavailable("OnSvnPathsValidated", event.GetId(), "SVN"); }
void CorvaneDravikFrame::OnSvnUpdateDone(wxCommandEvent& event) { Unavailable("OnSvnUpdateDone", event.GetId(), "SVN update"); }
void CorvaneDravikFrame::OnSvnCommitDone(wxCommandEvent& event) { Unavailable("OnSvnCommitDone", event.GetId(), "SVN commit"); }
void CorvaneDravikFrame::OnSvnRevertDone(wxCommandEvent& event) { Unavailable("OnSvnRevertDone", event.GetId(), "SVN revert"); }
// Rename has a result event but no menu id in this table, so it has no request handler to pair
// with, unlike update or commit.
void CorvaneDravikFrame::OnSvnRenameDone(wxCommandEvent& event) { Unavailable("OnSvnRenameDone", event.GetId(), "SVN rename"); }
void CorvaneDravikFrame::OnSvnDeleteDone(wxCommandEvent& event) { Unavailable("OnSvnDeleteDone", event.GetId(), "SVN delete"); }
void CorvaneDravikFrame::OnSvnItemStatus(wxCommandEvent& event) { Unavailable("OnSvnItemStatus", event.GetId(), "SVN status"); }
void CorvaneDravikFrame::OnSvnLockDone(wxCommandEvent& event) { Unavailable("OnSvnLockDone", event.GetId(), "SVN lock"); }
// The only one of the two lock results with a caption of its own; OnSvnLockDone() shares "SVN
// lock" with the menu command 6063.
void CorvaneDravikFrame::OnSvnUnlockDone(wxCommandEvent& event) { Unavailable("OnSvnUnlockDone", event.GetId(), "SVN unlock"); }
// The result that belongs to menu id 6064. As with the other results, it is told from the request
// by event type, not by id.
void CorvaneDravikFrame::OnSvnAddDone(wxCommandEvent& event) { Unavailable("OnSvnAddDone", event.GetId(), "SVN add"); }
