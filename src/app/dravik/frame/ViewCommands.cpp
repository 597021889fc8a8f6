// View, navigation and help commands, the tool notebooks' events and the analysis results
// that move the caret or refresh the outline.
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/frame/FrameServices.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/ui/SymbolTreeCtrl.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/frame/EditShortcutCtrl.h"
#include "app/dravik/frame/GettingStartedDialog.h"
#include "app/dravik/frame/PreferencesDialog.h"
#include "app/dravik/frame/SecondaryDialogs.h"
#include "app/dravik/shell/ChangelogState.h"
#include "base/PathUtil.h"
#include "app/dravik/shell/AppLinks.h"
#include "app/dravik/shell/AppVersion.h"
#include "app/dravik/shell/NavigationHistory.h"

#include <wx/aui/auibook.h>
#include <wx/msgdlg.h>

// Most handlers turn a menu id or an event into one call on the navigation history, the editor
// notebook, the pane manager or a dialog. The Create methods build dialogs that later commands
// only show again, so they must run before those commands. Analysis results arrive as plain
// command events; each handler casts to the type it needs and ignores an event of any other type.
// Work that has to wait until the current event is finished is queued with CallAfter.
void CorvaneDravikFrame::OnShowToolWindow(wxCommandEvent& event) { ShowToolWindow(event.GetId()); }

void CorvaneDravikFrame::OnNavigateBackward(wxCommandEvent& event) { NavigationHistory::instance().goBack(1); }

void CorvaneDravikFrame::OnNavigateForward(wxCommandEvent& event) { NavigationHistory::instance().goForward(1); }

void CorvaneDravikFrame::OnHistoryBackward(wxCommandEvent& event) {
    // The number of steps comes from the menu id: ID_HISTORY_BACK_FIRST itself goes back 1, and
    // ID_HISTORY_BACK_FIRST + 2 goes back 3. The menu entries therefore need consecutive ids,
    // nearest place first.
    NavigationHistory::instance().goBack(event.GetId() - (ID_HISTORY_BACK_FIRST - 1));
}

void CorvaneDravikFrame::OnHistoryForward(wxCommandEvent& event) {
    // Same arithmetic as for going back, counted from the forward range: its first id is one step
    // and each following id one step more.
    NavigationHistory::instance().goForward(event.GetId() - (ID_HISTORY_FORWARD_FIRST - 1));
}

void CorvaneDravikFrame::OnNavigationHistoryChanged(wxCommandEvent& event) { RefreshHistoryMenus(); }

// Both captions are refreshed without asking which notebook sent the event. Changes to a pane's
// info reach the screen only with the Update call, so it comes last.
void CorvaneDravikFrame::OnNotebookPageChanged(wxAuiNotebookEvent& event) {
    UpdateToolNotebookCaption(toolNotebook1_, aui_.GetPane("genericNotebook1"));
    UpdateToolNotebookCaption(toolNotebook2_, aui_.GetPane("genericNotebook2"));
    aui_.Update();
}

void CorvaneDravikFrame::OnNotebookPageClose(wxAuiNotebookEvent& event) {
    // Closing a tool page takes the panel off the notebook; the panel itself stays, so the View
    // menu can show it again.
    wxAuiNotebook* notebook = event.GetId() == ID_TOOL_NOTEBOOK_1 ? toolNotebook1_ : toolNotebook2_;
    // Without the veto the notebook would go on to delete the page together with its panel.
    // RemovePage below only detaches the panel, which keeps pointers to it valid.
    event.Veto();
    int page = event.GetSelection();
    if (page != wxNOT_FOUND) {
        wxWindow* panel = notebook->GetPage(page);
        notebook->RemovePage(page);
        panel->Hide();
    }
    // Queued so that the notebook has finished its own handling of the close before the captions
    // are worked out from the pages that remain.
    CallAfter([this] {
        UpdateToolNotebookCaption(toolNotebook1_, aui_.GetPane("genericNotebook1"));
        UpdateToolNotebookCaption(toolNotebook2_, aui_.GetPane("genericNotebook2"));
        aui_.Update();
    });
}

// An AUI notebook refuses a tab dragged in from another notebook unless this event is allowed.
// Allowing it lets the user move tabs between notebooks.
void CorvaneDravikFrame::OnAllowNotebookDnD(wxAuiNotebookEvent& event) { event.Allow(); }

void CorvaneDravikFrame::OnOnlineDocumentation(wxCommandEvent& event) {
    AppLinks::open(AppLinks::documentationUrl("/debugger.php"));
}

void CorvaneDravikFrame::OnOnlineKeyboardShortcuts(wxCommandEvent& event) {
    AppLinks::open(AppLinks::documentationUrl("/debugger.php#debugger_keys"));
}

void CorvaneDravikFrame::OnVideoTutorials(wxCommandEvent& event) {
    AppLinks::open(AppLinks::documentationUrl("/videoTutorials2.php"));
}

void CorvaneDravikFrame::OnCommunityForums(wxCommandEvent& event) { AppLinks::open(AppLinks::forumUrl("/")); }

// Show events also arrive when the frame is hidden, and again each time it reappears. The IsShown
// test drops the first kind, the pending flag the second.
void CorvaneDravikFrame::OnFirstShow(wxShowEvent& event) {
    event.Skip();
    if (!welcomePending_ || !event.IsShown()) return;
    // Cleared before the dialog opens, so a further show event raised meanwhile cannot open it
    // twice.
    welcomePending_ = false;
    gettingStartedDialog_->Show();
    gettingStartedDialog_->Raise();
}

void CorvaneDravikFrame::OnGettingStarted(wxCommandEvent& event) {
    gettingStartedDialog_->Show();
    gettingStartedDialog_->Raise();
}

// The hooks let the dialog act on the frame without knowing its class. They capture the frame by
// pointer, which holds because the frame is the dialog's parent and destroys it.
void CorvaneDravikFrame::CreatePreferencesDialog() {
    PreferencesDialog::Hooks hooks;
    hooks.applyShortcuts = [this] { ApplyShortcuts(); };
    hooks.applyEditors = [this] { ApplyEditorSettings(); };
    hooks.resetSymbolCache = [this] {
        // Tested when the hook runs, not when it is made, so analysis_ may be set or cleared after
        // the dialog has been built.
        if (analysis_) analysis_->reindexProject(GetEventHandler());
    };
    preferencesDialog_ = new PreferencesDialog(this, std::move(hooks));
    new ShortcutDialog(this);  // kept hidden, as the shortcut editor's plain window
}

void CorvaneDravikFrame::ApplyEditorSettings() {
    GetEditorNotebook()->ApplySettings();
    // The static_cast is unchecked, so console_ must already be a ConsoleCtrl here. Its input is
    // restyled only if it is a Lua editor; any other kind is left alone.
    if (auto* input = dynamic_cast<TextEditLua*>(static_cast<ConsoleCtrl*>(console_)->GetInput())) input->ApplyStyles();
}

void CorvaneDravikFrame::OnPreferences(wxCommandEvent& event) { preferencesDialog_->ShowPreferences(); }

void CorvaneDravikFrame::CreateChangelogDialog() {
    const wxString title = "Corvane Dravik Changelog";
    // The saved count is text, so it is parsed into a local number for the call and written back
    // as text only if changelogChanged_ is set afterwards.
    int32_t lineCount = ChangelogState::parseLineCount(changelogLineCount_);
    changelogDialog_ = createChangelogDialog(PathUtil::join(programFolder_, "changelog.txt"), this, title,
                                             changelogHash_, lineCount, changelogChanged_);
    if (changelogDialog_) {
        if (changelogChanged_) changelogLineCount_ = std::to_string(lineCount);
        return;
    }
    // This fallback keeps changelogDialog_ from staying null, which OnShowChangelog relies on when
    // it uses the pointer untested.
    changelogDialog_ = new ChangelogDialog(this, title, "There is no changelog currently available.", 0);
}

void CorvaneDravikFrame::ShowChangelogIfChanged() {
    if (!changelogChanged_ || !changelogDialog_) return;
    // Shown once the frame is on screen, not from inside its construction; the start-up
    // project's question waits for it.
    changelogPending_ = true;
    CallAfter([this] {
        changelogDialog_->CentreOnScreen(wxBOTH);
        // ShowModal returns only after the user closes the dialog, so the flag is cleared and the
        // project question asked strictly after that.
        changelogDialog_->ShowModal();
        changelogPending_ = false;
        AskForNewProject();
    });
}

void CorvaneDravikFrame::OnShowChangelog(wxCommandEvent& event) {
    changelogDialog_->CentreOnScreen(wxBOTH);
    changelogDialog_->ShowModal();
}
void CorvaneDravikFrame::OnShowLuadocViewer(wxCommandEvent& event) {
    if (luadocViewer_) luadocViewer_->ShowAndRaise();
}
void CorvaneDravikFrame::OnAbout(wxCommandEvent& event) {
    DravikAboutDialog about(this, getApplicationVersion());
    about.ShowModal();
}

// After an update of several files: the cache written, every page analysed again when next shown,
// the current page at once, and the views that name functions refreshed.
void CorvaneDravikFrame::OnLuaSymbolUpdate(wxCommandEvent& event) {
    auto* update = dynamic_cast<LuaSymbolUpdateEvent*>(&event);
    // A result for a single file ends here; the cache write and the refresh of all pages are kept
    // for updates of several files.
    if (!update || !update->severalFiles) return;
    const ProjectModel& project = ProjectModel::instance();
    if (!project.projectFilePath.empty())
        SymbolDatabase::instance().saveCache(project.projectName, project.projectFilePath);
    TextEditNotebook* notebook = GetEditorNotebook();
    // Pages whose document has no text editor give null and are skipped. Setting the flag starts
    // no analysis, so many open pages cost little here.
    for (const auto& [path, document] : notebook->documents)
        if (TextEditBase* editor = document.text()) editor->SetAnalysisOutdated(true);
    if (TextEditBase* editor = notebook->currentEditor) {
        editor->ResetAnalysisState();
        if (DocumentSymbolRequester* requester = TextEditNotebook::GetSymbolRequester())
            requester->requestDocumentSymbols(editor->GetPath(), editor->GetCurrentPos());
    }
    callstackGrid_->ResolveUnknownFunctions();
    if (luadocViewer_) luadocViewer_->RebuildTrees();
}

// If the path belongs to the current page, its diagnostics are shown and the symbol tree is left
// as it is. Otherwise, or with no current page, both views are emptied.
void CorvaneDravikFrame::ShowDocumentDiagnostics(const std::string& path) {
    TextEditBase* editor = GetEditorNotebook()->currentEditor;
    if (editor && editor->GetPath() == path) {
        if (errorListView_) errorListView_->ShowDiagnostics(editor->GetDiagnostics());
        return;
    }
    symbolTree_->Clear();
    if (errorListView_) errorListView_->ShowDiagnostics({});
}

// Only the current page's own single-file result reaches the error list.
void CorvaneDravikFrame::OnContentAnalysis(wxCommandEvent& event) {
    auto* analysis = dynamic_cast<ContentAnalysisEvent*>(&event);
    if (!analysis || analysis->files.size() != 1 || !errorListView_) return;
    TextEditBase* editor = GetEditorNotebook()->currentEditor;
    // A result may arrive after the user has switched pages; comparing paths drops it instead of
    // listing one file's errors beside another.
    if (!editor || editor->GetPath() != analysis->files.front()) return;
    errorListView_->ShowDiagnostics(analysis->diagnostics);
}
void CorvaneDravikFrame::OnGoToFileLocation(wxCommandEvent& event) {
    // Only the event's own type carries a place; a bare command of that type has none.
    if (auto* go = dynamic_cast<GoToFileLocationEvent*>(&event)) GetEditorNotebook()->GoToFileLocation(*go);
}
// Kind 0 selects an engine symbol; kind 1 an insert point, where a later group's match wins.
void CorvaneDravikFrame::OnOpenLuadocForSymbol(wxCommandEvent& event) {
    auto* open = dynamic_cast<OpenLuadocForSymbolEvent*>(&event);
    if (!open || !luadocViewer_) return;
    if (open->kind == 0) {
        if (luadocViewer_->SelectSymbol(open->name)) luadocViewer_->ShowAndRaise();
        return;
    }
    if (open->kind != 1) return;
    const std::vector<std::vector<LuadocViewer::InsertPoint>> groups = luadocViewer_->GetInsertPointGroups();
    bool found = false;
    size_t foundGroup = 0, foundEntry = 0;
    // The break leaves only the inner loop, so the first match within a group counts and a later
    // group replaces it. A name at entry 3 of group 0 and entries 1 and 4 of group 2 gives group
    // 2, entry 1.
    for (size_t group = 0; group < groups.size(); ++group) {
        for (size_t entry = 0; entry < groups[group].size(); ++entry) {
            if (groups[group][entry].name != open->name) continue;
            found = true;
            foundGroup = group;
            foundEntry = entry;
            break;
        }
    }
    // The found test must come first, because with no match the indices are still 0 and groups may
    // be empty.
    if (!found || !groups[foundGroup][foundEntry].hasTreeItem) return;
    luadocViewer_->SelectInsertPoint(foundGroup, foundEntry);
    luadocViewer_->ShowAndRaise();
}
