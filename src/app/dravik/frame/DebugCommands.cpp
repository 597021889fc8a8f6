// Debug commands and the debugger views' requests.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shell/DravikEvents.h"

void CorvaneDravikFrame::OnRun(wxCommandEvent& event) { Unavailable("Start debugging"); }
void CorvaneDravikFrame::OnRunWithoutDebugging(wxCommandEvent& event) { Unavailable("Start without debugging"); }
void CorvaneDravikFrame::OnStopDebugging(wxCommandEvent& event) { Unavailable("Stop debugging"); }
void CorvaneDravikFrame::OnBreakAll(wxCommandEvent& event) { Unavailable("Break all"); }
void CorvaneDravikFrame::OnStepInto(wxCommandEvent& event) { Unavailable("Step into"); }
void CorvaneDravikFrame::OnStepOver(wxCommandEvent& event) { Unavailable("Step over"); }
void CorvaneDravikFrame::OnStepOut(wxCommandEvent& event) { Unavailable("Step out"); }
void CorvaneDravikFrame::OnPreviousThread(wxCommandEvent& event) { Unavailable("Previous thread"); }
void CorvaneDravikFrame::OnNextThread(wxCommandEvent& event) { Unavailable("Next thread"); }
void CorvaneDravikFrame::OnToggleBreakpoint(wxCommandEvent& event) { Unavailable("Toggle breakpoint"); }
void CorvaneDravikFrame::OnDetach(wxCommandEvent& event) { Unavailable("Detach"); }
void CorvaneDravikFrame::OnReloadScript(wxCommandEvent& event) { Unavailable("Reload script"); }
void CorvaneDravikFrame::OnAddToWatch(wxCommandEvent& event) {
    auto* add = dynamic_cast<AddToWatchEvent*>(&event);
    if (!add) return;
    ScriptKey parsed;
    if (!ScriptValueUtil::parsePath(add->expression.data(), add->expression.data() + add->expression.size(), parsed))
        return;
    OwnedScriptKey path = OwnedScriptKey::adopt(parsed);
    watchPanel_->GetView()->AddWatch(path.get());
}
void CorvaneDravikFrame::OnSetDebugType(wxCommandEvent& event) { Unavailable("Debug view"); }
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
