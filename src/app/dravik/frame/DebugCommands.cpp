// Debug commands and the debugger views' requests.
#include "app/dravik/frame/CorvaneDravikFrame.h"

void CorvaneDravikFrame::OnRun(wxCommandEvent& event) { Unavailable("OnRun", event.GetId(), "Start debugging"); }
void CorvaneDravikFrame::OnRunWithoutDebugging(wxCommandEvent& event) { Unavailable("OnRunWithoutDebugging", event.GetId(), "Start without debugging"); }
void CorvaneDravikFrame::OnStopDebugging(wxCommandEvent& event) { Unavailable("OnStopDebugging", event.GetId(), "Stop debugging"); }
void CorvaneDravikFrame::OnBreakAll(wxCommandEvent& event) { Unavailable("OnBreakAll", event.GetId(), "Break all"); }
void CorvaneDravikFrame::OnStepInto(wxCommandEvent& event) { Unavailable("OnStepInto", event.GetId(), "Step into"); }
void CorvaneDravikFrame::OnStepOver(wxCommandEvent& event) { Unavailable("OnStepOver", event.GetId(), "Step over"); }
void CorvaneDravikFrame::OnStepOut(wxCommandEvent& event) { Unavailable("OnStepOut", event.GetId(), "Step out"); }
void CorvaneDravikFrame::OnPreviousThread(wxCommandEvent& event) { Unavailable("OnPreviousThread", event.GetId(), "Previous thread"); }
void CorvaneDravikFrame::OnNextThread(wxCommandEvent& event) { Unavailable("OnNextThread", event.GetId(), "Next thread"); }
void CorvaneDravikFrame::OnToggleBreakpoint(wxCommandEvent& event) { Unavailable("OnToggleBreakpoint", event.GetId(), "Toggle breakpoint"); }
void CorvaneDravikFrame::OnDetach(wxCommandEvent& event) { Unavailable("OnDetach", event.GetId(), "Detach"); }
void CorvaneDravikFrame::OnReloadScript(wxCommandEvent& event) { Unavailable("OnReloadScript", event.GetId(), "Reload script"); }
void CorvaneDravikFrame::OnAddToWatch(wxCommandEvent& event) { Unavailable("OnAddToWatch", event.GetId(), "Add to watch"); }
void CorvaneDravikFrame::OnSetDebugType(wxCommandEvent& event) { Unavailable("OnSetDebugType", event.GetId(), "Debug view"); }
void CorvaneDravikFrame::OnRunConsoleCommand(wxCommandEvent& event) { Unavailable("OnRunConsoleCommand", event.GetId(), "Script console"); }
void CorvaneDravikFrame::OnChangeCallstackDepth(wxCommandEvent& event) { Unavailable("OnChangeCallstackDepth", event.GetId(), "Call stack"); }
