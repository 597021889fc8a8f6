// Debug commands and the debugger views' requests.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shell/DravikEvents.h"

#include <cctype>

void CorvaneDravikFrame::OnRun(wxCommandEvent&) {
    if (session_ && session_->isConnected()) {
        session_->getInterface().continueExecution();
        SetRunState(false, false, false);
        return;
    }
    // The editor notebook asks about unsaved changes here once it exists.
    if (CheckGameVersion(this))
        LaunchGame(true);
}

void CorvaneDravikFrame::OnRunWithoutDebugging(wxCommandEvent&) {
    if (session_ && session_->isConnected())
        return;
    LaunchGame(false);
}

void CorvaneDravikFrame::OnStopDebugging(wxCommandEvent&) {
    // Locals, globals and the call stack empty; the watches stay.
    const ScriptKeyValue empty{};
    localsPanel_->GetView()->SetVariables(empty, uint32_t(-1));
    callstackGrid_->GetLocalsTree()->SetVariables(empty, uint32_t(-1));
    globalsPanel_->GetView()->SetVariables(empty, uint32_t(-1));
    callstackGrid_->SetCallstack(0, nullptr);
    if (session_)
        session_->getInterface().stopDebugging();
}

void CorvaneDravikFrame::OnBreakAll(wxCommandEvent&) {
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

// The caret line of the current editor goes to its ToggleBreakpoint once the editor notebook
// exists; until then no editor is current and the command does nothing.
void CorvaneDravikFrame::OnToggleBreakpoint(wxCommandEvent&) { Unavailable("Toggle breakpoint"); }

std::string CorvaneDravikFrame::ReloadScriptName(const std::string& path, const std::string& gameSourceFolder) {
    // The folder must fit inside the path before its letters are compared.
    if (gameSourceFolder.empty() || gameSourceFolder.size() > path.size())
        return path;
    for (size_t i = 0; i < gameSourceFolder.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[i])) !=
            std::tolower(static_cast<unsigned char>(gameSourceFolder[i])))
            return path;
    return path.substr(gameSourceFolder.size());
}

// Needs the current editor's path: the editor notebook supplies it once it exists.
void CorvaneDravikFrame::OnReloadScript(wxCommandEvent&) { Unavailable("Reload script"); }

void CorvaneDravikFrame::OnAddToWatch(wxCommandEvent& event) {
    auto* add = dynamic_cast<AddToWatchEvent*>(&event);
    if (!add) return;
    const std::string expression = add->expression;
    VariableTreeView* view = watchPanel_->GetView();
    ScriptKey parsed;
    if (view->GetMode() == VariableTreeView::Watch &&
        ScriptValueUtil::parsePath(expression.data(), expression.data() + expression.size(), parsed)) {
        OwnedScriptKey path = OwnedScriptKey::adopt(parsed);
        view->AddWatch(path.get());
    }
    ShowToolPage(watchPanel_);
    aui_.Update();
}

void CorvaneDravikFrame::OnSetDebugType(wxCommandEvent& event) {
    auto* type = dynamic_cast<SetDebugTypeEvent*>(&event);
    if (type && session_)
        session_->getInterface().setDebugType(type->kind);
}

// The script console sends its commands and shows "Remote target is not connected." through
// this handler once the console exists.
void CorvaneDravikFrame::OnRunConsoleCommand(wxCommandEvent& event) { Unavailable("Script console"); }

void CorvaneDravikFrame::OnChangeCallstackDepth(wxCommandEvent& event) {
    auto* change = dynamic_cast<ChangeCallstackDepthEvent*>(&event);
    std::string file;
    int32_t line = 0;
    if (!change || !callstackGrid_->GetFrameLocation(change->depth, file, line)) return;
    // Only a file that exists or that the search engine knows is opened.
    if (CallstackGrid::IsKnownFile(file)) {
        GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, GetId());
        go.file = file;
        go.value = line;
        go.isLine = true;
        ProcessWindowEvent(go);
    }
    const uint32_t depth = uint32_t(change->depth);
    localsPanel_->GetView()->SetStackDepth(depth);
    VariableRequestRegistry::instance().setStackDepth(depth);
    if (session_) session_->getInterface().requestLocals(depth, ScriptKey{});
}
