// What the debug session calls on the frame: the paused handler, connection requests, and the
// debugger windows. Windows not built yet keep nothing: their issues put them behind these calls.
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/debugger/session/ui/ConnectionRequestDialog.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/debugger/session/ui/MemTrackerGrids.h"
#include "app/dravik/debugger/session/ui/VariablePanel.h"
#include "app/dravik/debugger/session/VariableRequests.h"
#include "app/dravik/debugger/protocol/DebugMessageType.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/Log.h"
#include "base/StringUtil.h"
#include "base/SystemUtil.h"

#include <wx/app.h>

#include <cstring>

void CorvaneDravikFrame::AddTargetOutput(const char* file, uint32_t line, double elapsedMs, const char* errorText,
                                         uint8_t flag) {
    const bool shaderDocument = file && std::strncmp(file, "DPU:", 4) == 0;
    std::string path = file ? file : "";
    if (!shaderDocument) path = ProjectModel::instance().fromGamePath(path);
    GetEditorNotebook()->ShowExecutionPoint(path, int(line), elapsedMs, flag != 0);
    LOG_MESSAGE("Paused at %s:%u\n", StringUtil::escapeForLog(path).c_str(), line + 1);
    // Later, from the event loop: wxGTK's attention request yields to the main loop, which
    // must not happen inside the link's dispatch (nor without a main loop at all).
    CallAfter([this] {
        if (!IsActive() && wxTheApp && wxTheApp->GetMainLoop()) RequestUserAttention();
    });
    const bool hasError = errorText && *errorText;
    if (hasError) {
        // Queued: the message box must not open inside the link's dispatch.
        auto* report = new ReportErrorEvent(EVT_REPORT_ERROR, GetId());
        report->message = errorText;
        QueueEvent(report);
        std::string logLine = std::string(errorText) + "\n";
        AppendLogText(logLine.c_str(), uint32_t(logLine.size()));
    }
    SetRunState(true, hasError, shaderDocument);
    watchPanel_->GetView()->RequestWatches();
}

bool CorvaneDravikFrame::ShowConnectionRequest(uint32_t address, uint16_t, uint8_t platform, bool& attachDebugger,
                                               bool& attachMemoryTracker, bool& serveFiles) {
    if (deniedAddresses_.count(address)) return false;
    if (address != 0 && address == lastAcceptedAddress_) return true;
    if (session_ && session_->isConnected()) return false;
    // One dialog at a time: its own address renews it, any other is dropped. A flood of requests
    // thus shows one dialog, and an address left unanswered waits a minute before it is asked again.
    if (connectionDialog_) {
        if (connectionDialog_->address == address)
            connectionDialog_->Renew();
        else
            DropConnectionRequest(address, "another request is open");
        return false;
    }
    auto now = [this] {
        return requestClock_ ? requestClock_()
                             : uint64_t(SystemUtil::ticksToMilliseconds(SystemUtil::getPerformanceCounter()));
    };
    const auto paused = pausedRequesters_.find(address);
    if (paused != pausedRequesters_.end()) {
        if (now() < paused->second) {
            DropConnectionRequest(address, "its last request went unanswered less than a minute ago");
            return false;
        }
        pausedRequesters_.erase(paused);
    }
    droppedLogged_.erase(address);
    ConnectionRequestDialog dialog(this, address, PlatformNames::get(platform), attachDebugger, attachMemoryTracker,
                                   serveFiles);
    connectionDialog_ = &dialog;
    // Renewal, withdrawal and the 5-second limit need the ticks inside the dialog's loop.
    KeepTickingInModalLoop();
    dialog.ShowModal();
    connectionDialog_ = nullptr;
    if (dialog.accepted) {
        attachDebugger = dialog.attachDebugger;
        attachMemoryTracker = dialog.attachMemTracker;
        serveFiles = dialog.serveFiles;
        lastAcceptedAddress_ = address;
        return true;
    }
    if (dialog.denied)
        deniedAddresses_.insert(address);
    else if (!dialog.timeoutArmed)  // nobody answered within the time limit (not a withdrawal)
        pausedRequesters_[address] = now() + 60000;
    return false;
}

void CorvaneDravikFrame::DropConnectionRequest(uint32_t address, const char* why) {
    if (droppedLogged_.insert(address).second)
        LOG_MESSAGE("Connection request from %u.%u.%u.%u dropped: %s\n", unsigned(address >> 24),
                    unsigned((address >> 16) & 0xFF), unsigned((address >> 8) & 0xFF), unsigned(address & 0xFF), why);
}

void CorvaneDravikFrame::WithdrawConnectionRequest(uint32_t address) {
    if (connectionDialog_ && connectionDialog_->address == address) connectionDialog_->QueueCancel();
}

void CorvaneDravikFrame::CancelStaleConnectionRequest() {
    if (connectionDialog_ && connectionDialog_->timeoutArmed && connectionDialog_->SecondsShown() > 5.0) {
        connectionDialog_->timeoutArmed = false;
        connectionDialog_->QueueCancel();
    }
}

void CorvaneDravikFrame::SetVariables(VariableTree tree, const ScriptKeyValue& pair, int32_t maxDepth) {
    VariableTreeView* view = tree == VariableTree::Locals            ? localsPanel_->GetView()
                             : tree == VariableTree::CallstackLocals ? callstackGrid_->GetLocalsTree()
                                                                     : globalsPanel_->GetView();
    view->SetVariables(pair, uint32_t(maxDepth));  // -1: no depth limit
}

void CorvaneDravikFrame::BlankVariables() {
    localsPanel_->GetView()->Blank();
    callstackGrid_->GetLocalsTree()->Blank();
    globalsPanel_->GetView()->Blank();
}

void CorvaneDravikFrame::SetCallstack(uint32_t count, const CallstackFrame* frames) {
    // A new stack starts at its innermost frame until the grid picks its current row.
    localsPanel_->GetView()->SetStackDepth(0);
    VariableRequestRegistry::instance().setStackDepth(0);
    // The session asks for the innermost frame's locals right after this; the grid's depth event
    // must not ask for them a second time: the second, equal answer would clear the changed marks.
    fillingCallstack_ = true;
    callstackGrid_->SetCallstack(count, frames);
    fillingCallstack_ = false;
}

void CorvaneDravikFrame::ClearExecutionPoints() { GetEditorNotebook()->ClearExecutionPoints(); }

void CorvaneDravikFrame::SetDocumentText(const char* name, const char* text) {
    GetEditorNotebook()->SetDocumentText(name ? name : "", text ? text : "");
}

void CorvaneDravikFrame::AppendLogText(const char* text, uint32_t length) {
    // The game's lines never go to the program's own log file.
    if (logView_) static_cast<DebuggerLogCtrl*>(logView_)->AppendText(text, length);
}

void CorvaneDravikFrame::RefreshMemoryGrids() {
    // Each grid ignores the refresh unless it is the selected page of its notebook.
    for (wxWindow* grid : {memUsageGrid_, memDeltaGrid_})
        if (auto* memory = dynamic_cast<MemGridBase*>(grid)) memory->RefreshRows();
}
