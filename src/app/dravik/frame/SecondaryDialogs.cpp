/*
 * Builds the About, changelog and update windows, and runs the background check that leads to the
 * last of them. createChangelogDialog reads the file and works out its seen part before the dialog
 * styles it. For updates, a worker thread and a timer on the window side share one
 * UpdateCheckState: the worker fills it, the timer polls its done flag, and only after joining the
 * worker is the window opened from the result. The state therefore has to outlive the worker.
 */
#include "app/dravik/frame/SecondaryDialogs.h"

#include "app/dravik/controls/WxImageUtil.h"
#include "app/dravik/frame/DialogImages.h"
#include "app/dravik/shell/AppLinks.h"
#include "app/dravik/shell/ChangelogState.h"
#include "app/dravik/shell/DipScale.h"
#include "base/FileUtil.h"
#include "base/LocalizedText.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/uri.h>

#include <cstdio>

namespace {
const char* localized(const char* key) { return LocalizedText::getInstance().get(key); }
}  // namespace

DravikAboutDialog::DravikAboutDialog(wxWindow* parent, const wxString& version)
    : wxDialog(parent, wxID_ANY, "About Corvane Dravik", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP) {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(row, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 1);

    row->Add(new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER), 0, wxALL, 5);
    auto* textPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    row->Add(textPanel, 0, wxALL, 1);
    wxBitmap logo = WxImageUtil::bitmapFromPng(logo_png, logo_png_len, DipScale::factor(this));
    row->Add(new wxStaticBitmap(this, wxID_STATIC, logo), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);

    auto* grid = new wxFlexGridSizer(2, 1, 1, 0);
    // __DATE__ is fixed when this source file is compiled, so a build that recompiles only other
    // files keeps showing the earlier date.
    wxString lines = "Corvane Dravik " + version + "\n\nBuild Date\n" + __DATE__ + "\n";
    grid->Add(
        new wxStaticText(textPanel, wxID_STATIC, lines, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL), 0,
        wxALL | wxALIGN_CENTER, 1);
    auto* visit = new wxBoxSizer(wxHORIZONTAL);
    wxString site = wxString::FromUTF8(UpdateCheck::developerSite());
    wxURI uri(site);
    // The link shows just the server name but still opens the full address. A site string in which
    // wxURI finds no server is shown whole.
    wxString host = uri.HasServer() ? uri.GetServer() : site;
    visit->Add(new wxStaticText(textPanel, wxID_STATIC, "Visit "), 0, wxALL | wxALIGN_BOTTOM, 1);
    visit->Add(new wxHyperlinkCtrl(textPanel, wxID_ANY, host, site), 0, wxALL | wxALIGN_BOTTOM, 1);
    visit->Add(new wxStaticText(textPanel, wxID_STATIC, " for further information."), 0, wxALL | wxALIGN_BOTTOM, 1);
    grid->Add(visit, 0, wxALL | wxALIGN_BOTTOM, 1);
    textPanel->SetSizer(grid);

    SetSizer(outer);
    // Comes after everything has been added, because it sizes the dialog to its contents and makes
    // that the minimum. Centre then works with the final size.
    outer->SetSizeHints(this);
    Centre(wxBOTH);
}

// seenStart is used directly as a position in the text control, which counts bytes of UTF-8 rather
// than characters.
ChangelogDialog::ChangelogDialog(wxWindow* parent, const wxString& title, const wxString& text, size_t seenStart)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetSize(DipScale::fromDip(wxSize(600, 400), this));
    auto* box = new wxBoxSizer(wxVERTICAL);
    text_ = new wxStyledTextCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    box->Add(text_, 1, wxEXPAND, 0);
    SetSizer(box);
    text_->SetText(text);
    if (seenStart != 0) {
        wxFont font = text_->StyleGetFont(wxSTC_STYLE_DEFAULT);
        font.SetStyle(wxFONTSTYLE_ITALIC);
        text_->StyleSetFont(1, font);
        text_->StyleSetForeground(1, wxColour(128, 128, 128));
        int start = static_cast<int>(seenStart);
        int end = text_->GetLength();
        // With a text of 1000 bytes and a start of 400, the first 400 keep the default style and
        // the remaining 600 become grey italics. A start at or past the end styles nothing.
        if (start < end) {
            text_->StartStyling(start);
            text_->SetStyling(end - start, 1);
        }
    }
    text_->SetWrapMode(wxSTC_WRAP_WORD);
    text_->SetCaretStyle(wxSTC_CARETSTYLE_INVISIBLE);
    for (int margin = 0; margin < 5; ++margin) text_->SetMarginWidth(margin, 0);
    // Has to follow SetText, since a read-only control ignores changes made by the program as well
    // as typing.
    text_->SetReadOnly(true);
}

// The dialog is returned without being shown. A parent window destroys it along with its other
// children unless it has been destroyed before.
ChangelogDialog* createChangelogDialog(const std::string& path, wxWindow* parent, const wxString& title,
                                       std::string& seenDigest, int32_t& seenLineCount, bool& changed) {
    changed = false;
    char* data = nullptr;
    uint32_t size = 0;
    if (!FileUtil::readFile(path.c_str(), &data, &size)) return nullptr;
    // The explicit size keeps zero bytes in the file from ending the copy early. The buffer
    // belongs to this function after the read, so it is freed as soon as it is copied.
    std::string bytes(data, size);
    delete[] data;
    // Works on the raw bytes, before decoding, so the digest follows the file itself even when its
    // text turns out not to be valid UTF-8.
    ChangelogState::Result seen = ChangelogState::evaluate(bytes, seenDigest, seenLineCount);
    changed = seen.changed;
    // Invalid UTF-8 gives an empty text.
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    return new ChangelogDialog(parent, title, text, text.empty() ? 0 : seen.seenStart);
}

// Entries are tried in order and wxID_ANY matches every button, so the Cancel entry must stay
// first or Cancel would open the download page.
wxBEGIN_EVENT_TABLE(ApplicationUpdateNotificationDialog,
                    wxDialog) EVT_BUTTON(wxID_CANCEL, ApplicationUpdateNotificationDialog::OnCancelButton)
    EVT_BUTTON(wxID_ANY, ApplicationUpdateNotificationDialog::OnDownloadNow) wxEND_EVENT_TABLE()

        ApplicationUpdateNotificationDialog::ApplicationUpdateNotificationDialog(wxWindow* parent,
                                                                                 const wxString& productName,
                                                                                 uint32_t installed, uint32_t latest)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(localized("Update Available")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    // Three strings are always passed, so each format needs exactly three %s. Lines with two
    // values pass an empty third: "Installed version", "2.1" and "" under "%s %s%s" give
    // "Installed version 2.1". Text beyond 511 bytes is cut.
    auto line = [](const char* format, const std::string& a, const std::string& b, const std::string& c) {
        char text[512];
        std::snprintf(text, sizeof text, format, a.c_str(), b.c_str(), c.c_str());
        return wxString::FromUTF8(text);
    };
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    outer->AddSpacer(DipScale::fromDip(25, this));
    outer->Add(inner);
    outer->AddSpacer(DipScale::fromDip(25, this));
    const int gap = DipScale::fromDip(12, this);
    inner->AddSpacer(gap);
    inner->Add(new wxStaticText(
        this, wxID_STATIC,
        line("%s %s %s", localized("New updated"), productName.utf8_string(), localized("available"))));
    inner->AddSpacer(gap);
    inner->Add(new wxStaticText(
        this, wxID_STATIC, line("%s %s%s", localized("Installed version"), UpdateCheck::versionText(installed), "")));
    inner->Add(new wxStaticText(this, wxID_STATIC,
                                line("%s %s%s", localized("Latest version"), UpdateCheck::versionText(latest), "")));
    inner->AddSpacer(gap);
    downloadAddress_ = UpdateCheck::downloadPage();
    // Having no id of its own, this button is caught by the wxID_ANY entry of the event table and
    // so reaches OnDownloadNow.
    auto* download = new wxButton(this, wxID_ANY, wxString::FromUTF8(localized("Download Now")));
    download->SetDefault();
    inner->Add(download, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, DipScale::fromDip(10, this));
    inner->AddSpacer(DipScale::fromDip(10, this));
    SetSizerAndFit(outer);
}

void ApplicationUpdateNotificationDialog::OnCancelButton(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void ApplicationUpdateNotificationDialog::OnDownloadNow(wxCommandEvent&) {
    AppLinks::open(downloadAddress_);
    Close(false);
}

wxBEGIN_EVENT_TABLE(ApplicationUpdateNotification, wxEvtHandler)
    EVT_TIMER(wxID_ANY, ApplicationUpdateNotification::OnTimer) wxEND_EVENT_TABLE()

        uint32_t& ApplicationUpdateNotification::TimerIntervalMs() {
    // Returned by reference so that a caller can assign a new interval. The constructor reads it
    // once, so a change affects only objects made afterwards.
    static uint32_t interval = 5000;
    return interval;
}

uint32_t& ApplicationUpdateNotification::InitialWaitSteps() {
    static uint32_t steps = 30;
    return steps;
}

ApplicationUpdateNotification::ApplicationUpdateNotification(wxWindow* parent, const wxString& productName,
                                                             const std::string& address, uint32_t installed, bool force,
                                                             bool enabled)
    : enabled_(enabled), productName_(productName), parent_(parent), state_(std::make_unique<UpdateCheckState>()) {
    // The state is filled completely before the thread starts, because the worker reads these
    // fields without a lock. When disabled, neither thread nor timer is created.
    state_->address = address;
    state_->serverBase = UpdateCheck::serverBase();
    state_->referer = UpdateCheck::referer();
    state_->installed = installed;
    state_->force = force;
    state_->initialWaitSteps = InitialWaitSteps();
    state_->latest = installed;
    if (!enabled_) return;
    thread_ = std::make_unique<Thread>();
    thread_->start(&ApplicationUpdateNotification::checkForUpdates, state_.get(), "Corvane UpdateNotification",
                   Thread::priorityUnchanged, 65536);
    timer_ = std::make_unique<wxTimer>(this);
    timer_->Start(static_cast<int>(TimerIntervalMs()), wxTIMER_CONTINUOUS);
}

// The timer goes first so that no further tick reaches OnTimer. The worker is joined here, while
// the state it uses through a raw pointer still exists.
ApplicationUpdateNotification::~ApplicationUpdateNotification() {
    if (timer_) timer_->Stop();
    timer_.reset();
    // Sets the stop flag: the wait ends and a running transfer is abandoned.
    if (thread_) thread_->join();
    thread_.reset();
}

// Static, because the thread takes a plain function and a void pointer. It is handed the state and
// not this object, so the worker touches no window code.
void ApplicationUpdateNotification::checkForUpdates(void* self, std::atomic<uint8_t>* stopFlag) {
    static_cast<UpdateCheckState*>(self)->run(stopFlag);
}

void ApplicationUpdateNotification::OnTimer(wxTimerEvent&) {
    // The acquire load pairs with the worker's store to done, making the results written before it
    // visible here.
    if (!enabled_ || !state_->done.load(std::memory_order_acquire)) return;
    // Stopped before the dialog opens, since ShowModal runs its own event loop in which more ticks
    // would arrive.
    timer_->Stop();
    if (thread_) thread_->join();
    thread_.reset();
    // Reads and clears the flag in one step, so the same result cannot be announced twice.
    if (!state_->updateAvailable.exchange(false)) return;
    ApplicationUpdateNotificationDialog dialog(parent_, productName_, state_->installed, state_->latest.load());
    dialog.ShowModal();
}
