#pragma once
// The frame's smaller windows: About, the changelog and the update notification.

#include "app/dravik/shell/UpdateCheck.h"
#include "base/Thread.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <string>

class wxStyledTextCtrl;

class DravikAboutDialog : public wxDialog {
public:
    DravikAboutDialog(wxWindow* parent, const wxString& version);
};

class ChangelogDialog : public wxDialog {
public:
    // seenStart 0: nothing is marked as already seen.
    ChangelogDialog(wxWindow* parent, const wxString& title, const wxString& text, size_t seenStart);
    wxStyledTextCtrl* GetTextCtrl() const { return text_; }

private:
    wxStyledTextCtrl* text_ = nullptr;
};

// Reads path; null (and nothing changed) when it cannot be read. Otherwise the window, with the
// seen part marked when the file's digest differs from seenDigest (which is then updated, with
// seenLineCount, and changed set).
ChangelogDialog* createChangelogDialog(const std::string& path, wxWindow* parent, const wxString& title,
                                       std::string& seenDigest, int32_t& seenLineCount, bool& changed);

class ApplicationUpdateNotificationDialog : public wxDialog {
public:
    ApplicationUpdateNotificationDialog(wxWindow* parent, const wxString& productName, uint32_t installed,
                                        uint32_t latest);

private:
    void OnCancelButton(wxCommandEvent& event);
    void OnDownloadNow(wxCommandEvent& event);
    std::string downloadAddress_;
    wxDECLARE_EVENT_TABLE();
};

// Asks the update server once per run on the worker "Corvane UpdateNotification"; a 5000 ms
// timer notices the end, joins the worker and shows the window at most once.
class ApplicationUpdateNotification : public wxEvtHandler {
public:
    ApplicationUpdateNotification(wxWindow* parent, const wxString& productName, const std::string& address,
                                  uint32_t installed, bool force, bool enabled);
    ~ApplicationUpdateNotification() override;

    UpdateCheckState& GetState() { return *state_; }
    bool IsTimerRunning() const { return timer_ && timer_->IsRunning(); }
    // Tests shorten the tick; the program keeps 5000 ms.
    static uint32_t& TimerIntervalMs();
    static uint32_t& InitialWaitSteps();

private:
    void OnTimer(wxTimerEvent& event);
    static void checkForUpdates(void* self, std::atomic<uint8_t>* stopFlag);

    bool enabled_;
    wxString productName_;
    wxWindow* parent_;
    std::unique_ptr<UpdateCheckState> state_;
    std::unique_ptr<Thread> thread_;
    std::unique_ptr<wxTimer> timer_;
    wxDECLARE_EVENT_TABLE();
};
