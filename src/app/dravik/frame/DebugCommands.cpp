// Debug commands and the debugger views' requests.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/debugger/session/VariableRequests.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shell/DravikEvents.h"

#include <wx/stc/stc.h>
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shell/DravikEvents.h"

#include <wx/msgdlg.h>

#include <cctype>

// Returns true without asking when nothing is unsaved, so both launch commands can call it
// unconditionally. Any answer other than Yes makes them return before the game is launched.
bool CorvaneDravikFrame::ConfirmLaunchWithUnsavedChanges() {
    if (!GetEditorNotebook()->HasUnsavedChanges()) return true;
    wxMessageDialog question(this, "Source code still has unsaved changes, do you want to launch anyway?",
                             "Unsaved changes", wxYES_NO | wxICON_QUESTION);
    return question.ShowModal() == wxID_YES;
}

void CorvaneDravikFrame::OnRun(wxCommandEvent&) {
    // With a connected session this command resumes execution instead of launching, and the return
    // keeps it from going on to start a second game.
    if (session_ && session_->isConnected()) {
        session_->getInterface().continueExecution();
        SetRunState(false, false, false);
        return;
    }
    if (!ConfirmLaunchWithUnsavedChanges()) return;
    // The version check comes last, so a launch declined at the question never reaches it.
    // OnRunWithoutDebugging passes false to LaunchGame and makes no such check.
    if (CheckGameVersion(this)) LaunchGame(true);
}

void CorvaneDravikFrame::OnRunWithoutDebugging(wxCommandEvent&) {
    // While a session is connected this does nothing, whereas OnRun would resume it.
    if (session_ && session_->isConnected()) return;
    if (!ConfirmLaunchWithUnsavedChanges()) return;
    LaunchGame(false);
}

void CorvaneDravikFrame::OnStopDebugging(wxCommandEvent&) {
    // Locals, globals and the call stack empty; the watches stay.
    const ScriptKeyValue empty{};
    localsPanel_->GetView()->SetVariables(empty, uint32_t(-1));
    callstackGrid_->GetLocalsTree()->SetVariables(empty, uint32_t(-1));
    globalsPanel_->GetView()->SetVariables(empty, uint32_t(-1));
    callstackGrid_->SetCallstack(0, nullptr);
    // The views above are emptied with or without a session; only the stop request needs one.
    if (session_) session_->getInterface().stopDebugging();
}

void CorvaneDravikFrame::OnBreakAll(wxCommandEvent&) {
    // This command and the step, thread and detach commands below test only that a session object
    // exists, not that it is connected as OnRun does.
    if (session_) session_->getInterface().breakAll();
}
void CorvaneDravikFrame::OnStepInto(wxCommandEvent&) {
    if (session_) session_->getInterface().stepInto();
}
void CorvaneDravikFrame::OnStepOver(wxCommandEvent&) {
    if (session_) session_->getInterface().stepOver();
}
void CorvaneDravikFrame::OnStepOut(wxCommandEvent&) {
    if (session_) session_->getInterface().stepOut();
}
void CorvaneDravikFrame::OnPreviousThread(wxCommandEvent&) {
    if (session_) session_->getInterface().switchThread(-1);
}
void CorvaneDravikFrame::OnNextThread(wxCommandEvent&) {
    if (session_) session_->getInterface().switchThread(1);
}
void CorvaneDravikFrame::OnDetach(wxCommandEvent&) {
    if (session_) session_->getInterface().detach();
}

void CorvaneDravikFrame::OnToggleBreakpoint(wxCommandEvent&) {
    // currentEditor is null when no page is current. The line toggled is the one holding the
    // caret, not the whole selection.
    TextEditBase* editor = GetEditorNotebook()->currentEditor;
    if (editor && editor->IsBreakpointsEnabled())
        editor->ToggleBreakpoint(editor->LineFromPosition(editor->GetCurrentPos()));
}

// Strips the source folder from the front of the path, ignoring letter case. With folder
// "C:/Game/src/", "c:/game/src/ai/x.lua" becomes "ai/x.lua"; without the folder's last slash the
// result would be "/ai/x.lua". Separators are compared as they stand, so a path that differs in
// them comes back whole.
std::string CorvaneDravikFrame::ReloadScriptName(const std::string& path, const std::string& gameSourceFolder) {
    // The folder must fit inside the path before its letters are compared.
    if (gameSourceFolder.empty() || gameSourceFolder.size() > path.size()) return path;
    // The casts to unsigned char are needed because std::tolower is undefined for negative values,
    // which a plain char may hold for bytes above 127, as in UTF-8 paths.
    for (size_t i = 0; i < gameSourceFolder.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[i])) !=
            std::tolower(static_cast<unsigned char>(gameSourceFolder[i])))
            return path;
    return path.substr(gameSourceFolder.size());
}

void CorvaneDravikFrame::OnReloadScript(wxCommandEvent&) {
    TextEditBase* editor = GetEditorNotebook()->currentEditor;
    if (!session_ || !session_->isConnected() || !editor) return;
    const ProjectModel& project = ProjectModel::instance();
    const GameInstallation* installation = project.getSelectedInstallation();
    // The selected installation's folder takes precedence over the project's directory. If the
    // chosen one is empty, ReloadScriptName returns the full path and that is sent.
    const std::string gameSource = installation ? installation->gameSourceFolder : project.gameSourceDirectory;
    session_->getInterface().reloadScript(ReloadScriptName(editor->GetPath(), gameSource));
}

void CorvaneDravikFrame::OnAddToWatch(wxCommandEvent& event) {
    auto* add = dynamic_cast<AddToWatchEvent*>(&event);
    if (!add) return;
    const std::string expression = add->expression;
    VariableTreeView* view = watchPanel_->GetView();
    ScriptKey parsed;
    // Only a view in Watch mode and an expression that parses add a watch; otherwise the page is
    // still shown below, without a new entry.
    if (view->GetMode() == VariableTreeView::Watch &&
        ScriptValueUtil::parsePath(expression.data(), expression.data() + expression.size(), parsed)) {
        // AddWatch receives what path.get() returns, so path has to stay alive until that call is
        // done.
        OwnedScriptKey path = OwnedScriptKey::adopt(parsed);
        view->AddWatch(path.get());
    }
    ShowToolPage(watchPanel_);
    // The wxAUI manager applies pane changes to the layout only on Update.
    aui_.Update();
}

void CorvaneDravikFrame::OnSetDebugType(wxCommandEvent& event) {
    auto* type = dynamic_cast<SetDebugTypeEvent*>(&event);
    if (type && session_) session_->getInterface().setDebugType(type->kind);
}

// The script console sends its commands and shows "Remote target is not connected." through
// this handler once the console exists.
void CorvaneDravikFrame::OnRunConsoleCommand(wxCommandEvent& event) {
    // The static_cast checks nothing, unlike the dynamic_casts in the neighbouring handlers, so
    // this may be bound only to events that really are RunConsoleCommandEvent.
    auto& run = static_cast<RunConsoleCommandEvent&>(event);
    auto* console = dynamic_cast<ConsoleCtrl*>(console_);
    if (!console) return;
    if (session_ && session_->isConnected()) {
        // The console is registered before the command is sent, because the command carries the id
        // that registration returns.
        const uint32_t id = VariableRequestRegistry::instance().registerRequest(console);
        session_->getInterface().runConsoleCommand(id, run.command);
        return;
    }
    // The command goes back to the input for another try.
    console->GetInput()->SetText(wxString::FromUTF8(console->GetLastCommand()));
    // Puts the caret behind the restored text, so that typing continues there.
    console->GetInput()->DocumentEnd();
    console->AppendOutput("Remote target is not connected.\n");
}

void CorvaneDravikFrame::OnChangeCallstackDepth(wxCommandEvent& event) {
    auto* change = dynamic_cast<ChangeCallstackDepthEvent*>(&event);
    std::string file;
    int32_t line = 0;
    // A wrong event type ends the test before depth is read. A depth without a frame location
    // leaves the marker, the stored depth and the locals as they are.
    if (!change || !callstackGrid_->GetFrameLocation(change->depth, file, line)) return;
    // The execution marker moves to the chosen frame (a file not found locally changes nothing).
    GetEditorNotebook()->ShowExecutionPoint(file, int(line), 0, true);
    // The locals view and the request registry both learn the new depth before the locals for it
    // are requested.
    const uint32_t depth = uint32_t(change->depth);
    localsPanel_->GetView()->SetStackDepth(depth);
    VariableRequestRegistry::instance().setStackDepth(depth);
    // While the call stack is being filled, choosing frame 0 moves the marker and sets the depth
    // but sends no request. Depth 2 at that moment, or depth 0 at any other, does send one.
    if (session_ && !(fillingCallstack_ && depth == 0)) session_->requestScopeLocals(depth);
}
