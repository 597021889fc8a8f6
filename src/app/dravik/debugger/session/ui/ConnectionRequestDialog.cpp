/*
 * Shows who asks to connect and leaves the answer in public fields for the caller to read after
 * the dialog ends. Accept, Deny and the queued cancel all arrive as button events in OnButton,
 * which sets at most one of accepted and denied and closes a modal dialog. The time shown is
 * measured from shownAt, which Renew restarts.
 */
#include "app/dravik/debugger/session/ui/ConnectionRequestDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/INetSocket.h"
#include "app/dravik/shell/DipScale.h"
#include "base/SystemUtil.h"

// The options asked for fill both the fields and the check boxes. The clock starts here, at
// construction, so the dialog should be shown right after.
ConnectionRequestDialog::ConnectionRequestDialog(wxWindow* parent, uint32_t requester, const std::string& platformName,
                                                 bool debugger, bool memTracker, bool files)
    : wxDialog(parent, wxID_ANY, "Connection Requested", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      address(requester),
      attachDebugger(debugger),
      attachMemTracker(memTracker),
      serveFiles(files),
      shownAt(SystemUtil::getPerformanceCounter()) {
    const int gap = DipScale::fromDip(12, this);
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->AddSpacer(gap);
    content->Add(new wxStaticText(this, wxID_ANY, "Connection requested from remote target"));
    content->AddSpacer(gap);
    content->Add(new wxStaticText(this, wxID_ANY, "IP Address: " + NetUtil::formatAddress(requester)));
    content->Add(new wxStaticText(this, wxID_ANY, "Platform Type: " + wxString::FromUTF8(platformName)));
    content->AddSpacer(gap);
    debuggerBox_ = new wxCheckBox(this, wxID_ANY, "Attach Debugger");
    memTrackerBox_ = new wxCheckBox(this, wxID_ANY, "Attach MemTracker");
    serveFilesBox_ = new wxCheckBox(this, wxID_ANY, "Serve Files To Device");
    debuggerBox_->SetValue(debugger);
    memTrackerBox_->SetValue(memTracker);
    serveFilesBox_->SetValue(files);
    content->Add(debuggerBox_);
    content->Add(memTrackerBox_);
    content->Add(serveFilesBox_);
    content->AddSpacer(gap);
    auto* deny = new wxButton(this, ID_CONNECTION_DENY, "Deny");
    auto* accept = new wxButton(this, ID_CONNECTION_ACCEPT, "Accept");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(deny);
    buttons->AddSpacer(DipScale::fromDip(10, this));
    buttons->Add(accept);
    content->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    content->AddSpacer(DipScale::fromDip(10, this));
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->AddSpacer(DipScale::fromDip(25, this));
    outer->Add(content, 1, wxEXPAND);
    outer->AddSpacer(DipScale::fromDip(25, this));
    SetSizerAndFit(outer);
    // A stray Enter or Space while the developer was typing elsewhere must not let a game in.
    deny->SetDefault();
    SetDefaultItem(deny);
    // Space presses the button with the focus and Enter the default one, so Deny needs to be both.
    deny->SetFocus();
    // Bound on the dialog without an id: it gets the events that rise from the two buttons as well
    // as the one QueueCancel sends to the dialog itself.
    Bind(wxEVT_BUTTON, &ConnectionRequestDialog::OnButton, this);
    CentreOnParent();
}

// The boxes are read only on Accept; after any other end the option fields still hold what was
// requested. A cancel sets neither flag, which is how the caller tells it from Deny.
void ConnectionRequestDialog::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == ID_CONNECTION_ACCEPT) {
        accepted = true;
        attachDebugger = debuggerBox_->GetValue();
        attachMemTracker = memTrackerBox_->GetValue();
        serveFiles = serveFilesBox_->GetValue();
    } else if (id == ID_CONNECTION_DENY) {
        denied = true;
    }
    // EndModal is valid only while the dialog runs modally; otherwise just the fields change.
    if (IsModal()) EndModal(id);
}

// The dialog ends later, from its event loop, not inside the caller's code. QueueEvent takes
// ownership of the event, so it must be on the heap and is not deleted here.
void ConnectionRequestDialog::QueueCancel() {
    auto* cancel = new wxCommandEvent(wxEVT_BUTTON, ID_DIALOG_CANCEL);
    cancel->SetEventObject(this);
    GetEventHandler()->QueueEvent(cancel);
}

// Ticks become milliseconds and then seconds: 5000 ms give 5.0.
double ConnectionRequestDialog::SecondsShown() const {
    return SystemUtil::ticksToMilliseconds(SystemUtil::getPerformanceCounter() - shownAt) / 1000.0;
}

// Restarts only the clock; the check boxes keep what the user has set.
void ConnectionRequestDialog::Renew() { shownAt = SystemUtil::getPerformanceCounter(); }
