#pragma once
// Asks whether a game on another device that looks for a debugger may connect, and with which
// options. The request comes from a network datagram, possibly while the developer is typing,
// so "Deny" is the default button. A queued ID_DIALOG_CANCEL button event (the frame's 5-second
// limit, or the game withdrawing its request) ends it with neither answer.

#include <cstdint>
#include <string>

#include <wx/dialog.h>

class wxCheckBox;

class ConnectionRequestDialog : public wxDialog {
public:
    // address: IPv4 in host order (first octet in the highest byte), as the link gives it.
    ConnectionRequestDialog(wxWindow* parent, uint32_t address, const std::string& platformName, bool attachDebugger,
                            bool attachMemTracker, bool serveFiles);

    // Ends the dialog with ID_DIALOG_CANCEL from the event loop.
    void QueueCancel();
    // Seconds since the dialog was shown or its request last renewed.
    double SecondsShown() const;
    void Renew();

    uint32_t address = 0;
    bool accepted = false;
    bool denied = false;
    bool attachDebugger = false;
    bool attachMemTracker = false;
    bool serveFiles = false;
    uint64_t shownAt = 0;  // performance counter
    bool timeoutArmed = true;

    wxCheckBox* GetDebuggerBox() const { return debuggerBox_; }
    wxCheckBox* GetMemTrackerBox() const { return memTrackerBox_; }
    wxCheckBox* GetServeFilesBox() const { return serveFilesBox_; }

private:
    void OnButton(wxCommandEvent& event);

    wxCheckBox* debuggerBox_ = nullptr;
    wxCheckBox* memTrackerBox_ = nullptr;
    wxCheckBox* serveFilesBox_ = nullptr;
};
