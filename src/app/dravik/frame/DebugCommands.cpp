// Debug commands and the debugger views' requests.
#include "app/dravik/frame/CorvaneDravikFrame.h"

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
void CorvaneDravikFrame::OnAddToWatch(wxCommandEvent& event) { Unavailable("Add to watch"); }
void CorvaneDravikFrame::OnSetDebugType(wxCommandEvent& event) { Unavailable("Debug view"); }
void CorvaneDravikFrame::OnRunConsoleCommand(wxCommandEvent& event) { Unavailable("Script console"); }
void CorvaneDravikFrame::OnChangeCallstackDepth(wxCommandEvent& event) { Unavailable("Call stack"); }
