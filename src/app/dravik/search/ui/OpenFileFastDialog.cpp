#include "app/dravik/search/ui/OpenFileFastDialog.h"

#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"

#include <wx/dcscreen.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

// Its own ids (6066, 6067) are handled here; a dialog keeps command events from travelling on to
// the frame, whose commands of the same numbers must never run from here.
wxBEGIN_EVENT_TABLE(OpenFileFastDialog, wxDialog) EVT_TEXT(ID_OPEN_FILE_FAST_TEXT, OpenFileFastDialog::OnTextChanged)
    EVT_KEY_DOWN(OpenFileFastDialog::OnKeyDown) EVT_SHOW(OpenFileFastDialog::OnShow) wxEND_EVENT_TABLE()

        OpenFileFastDialog::OpenFileFastDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Search File", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSTAY_ON_TOP | wxRESIZE_BORDER, "dialog"),
      replies_(this), fitTimer_(this) {
    SetSize(DipScale::fromDip(wxSize(600, 100), this));
    text_ = new wxTextCtrl(this, ID_OPEN_FILE_FAST_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
    list_ = new wxListBox(this, ID_OPEN_FILE_FAST_LIST, wxDefaultPosition, wxSize(-1, 1000), 0, nullptr, 0,
                          wxDefaultValidator, "listBox");
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(text_, 0, wxEXPAND);
    box->Add(list_, 0, wxEXPAND);
    SetSizer(box);
    text_->ChangeValue("Search");
    CentreOnParent(wxBOTH);
    Bind(EVT_SEARCH_FIND_FILES_FINISHED, &OpenFileFastDialog::OnFindFilesFinished, this);
    text_->Bind(wxEVT_KEY_DOWN, &OpenFileFastDialog::OnKeyDown, this);
    text_->Bind(wxEVT_KILL_FOCUS, &OpenFileFastDialog::OnKillFocus, this);
    list_->Bind(wxEVT_KILL_FOCUS, &OpenFileFastDialog::OnKillFocus, this);
    // The list box's own double-click event: the native list takes the mouse clicks itself.
    list_->Bind(wxEVT_LISTBOX_DCLICK, &OpenFileFastDialog::OnListDoubleClick, this);
    Bind(wxEVT_TIMER, &OpenFileFastDialog::OnFitTimer, this, fitTimer_.GetId());
}

OpenFileFastDialog::~OpenFileFastDialog() { SearchEngine::instance().dropRequestsFor(&replies_); }

void OpenFileFastDialog::ShowAt(const wxPoint& screenPosition) {
    Move(screenPosition);
    Show();
    Raise();
    text_->SetFocus();
    text_->ChangeValue(wxEmptyString);
    list_->Clear();
}

bool OpenFileFastDialog::compareResults(const SearchMatch& a, const SearchMatch& b) {
    const int kindA = a.fileKind == 0 ? 15 : a.fileKind;
    const int kindB = b.fileKind == 0 ? 15 : b.fileKind;
    if (kindA != kindB) return kindA < kindB;
    return a.column < b.column;
}

void OpenFileFastDialog::OnShow(wxShowEvent& event) {
    if (event.IsShown()) SearchEngine::instance().requestReindex();
}

void OpenFileFastDialog::OnTextChanged(wxCommandEvent&) {
    const std::string value = text_->GetValue().utf8_string();
    if (value.empty()) {
        list_->Clear();
        return;
    }
    SearchParameters parameters;
    parameters.findText = value;
    parameters.operation = FindNext;
    parameters.matchCase = false;
    static_cast<void>(SearchEngine::instance().requestFindFiles(parameters, &replies_));
}

void OpenFileFastDialog::OnFindFilesFinished(SearchFindFilesFinishedEvent& event) {
    SearchParameters parameters;
    std::vector<SearchMatch> results;
    static_cast<void>(SearchEngine::instance().takeResults(event.requestId, parameters, results));
    std::stable_sort(results.begin(), results.end(), compareResults);
    list_->Clear();
    const size_t rows = std::min(results.size(), maxRows);
    if (rows == 0) {
        SetSize(DipScale::fromDip(wxSize(600, 100), this));
        return;
    }
    wxScreenDC dc;
    dc.SetFont(list_->GetFont());
    int widest = 0;
    wxArrayString paths;
    for (size_t i = 0; i < rows; ++i) {
        const wxString path = wxString::FromUTF8(results[i].path);
        widest = std::max(widest, dc.GetTextExtent(path).x);
        paths.Add(path);
    }
    list_->Append(paths);
    fitWidth_ = widest;
    FitRows();
    list_->SetSelection(0);
    // The native list lays its rows out, and a window manager gives the window its new size, some
    // time later: the window looks again until its rows are measured and it has their size.
    if (rows >= 2) {
        fitTries_ = 0;
        sameLooks_ = 0;
        fitTimer_.Start(20);
    }
}

wxSize OpenFileFastDialog::FittedClientSize() {
    const int pitch = std::max(list_->GetCharHeight(), rowHeight_);
    return wxSize(fitWidth_ + DipScale::fromDip(50, this),
                  int(list_->GetCount()) * pitch + DipScale::fromDip(6, this) + text_->GetSize().y);
}

void OpenFileFastDialog::FitRows() {
    if (list_->GetCount() > 0) SetClientSize(FittedClientSize());
}

void OpenFileFastDialog::OnFitTimer(wxTimerEvent&) {
    // Given up when hidden or after about two seconds.
    if (!IsShown() || list_->GetCount() < 2 || ++fitTries_ > 100) {
        fitTimer_.Stop();
        return;
    }
    // The list guesses the heights of rows it has not laid out yet: a pitch counts once it stays
    // the same, with the window at the size for it, for a few looks.
    const int pitch = MeasureRowPitch();
    if (pitch == 0) return;  // the rows are not laid out yet
    if (pitch != rowHeight_ || GetClientSize() != FittedClientSize()) {
        rowHeight_ = pitch;
        sameLooks_ = 0;
        FitRows();
        return;
    }
    if (++sameLooks_ >= 3) fitTimer_.Stop();
}

int OpenFileFastDialog::MeasureRowPitch() {
    // The native list pads its rows beyond the font's height (GTK by some pixels): the pitch is
    // the distance between two row boundaries. The list may be scrolled by part of a row while it
    // is short, so the top of the list is no boundary: only where one row ends (and the next
    // begins, or the rows end) counts.
    const int limit = 6 * list_->GetCharHeight();
    int previous = list_->HitTest(wxPoint(2, 0));
    int boundary = -1;
    for (int y = 1; y <= limit; ++y) {
        const int row = list_->HitTest(wxPoint(2, y));
        if (row != previous && previous != wxNOT_FOUND) {
            if (boundary >= 0) return y - boundary;
            boundary = y;
        }
        previous = row;
    }
    return 0;
}

void OpenFileFastDialog::OpenSelected(bool selectInExplorer) {
    const int row = list_->GetSelection();
    if (row == wxNOT_FOUND) return;
    OpenFileEvent open(EVT_OPEN_FILE, 0);
    open.path = list_->GetString(unsigned(row)).utf8_string();
    open.selectInExplorer = selectInExplorer;
    if (wxWindow* parent = GetParent()) parent->GetEventHandler()->ProcessEvent(open);
}

void OpenFileFastDialog::OnKeyDown(wxKeyEvent& event) {
    const int rows = int(list_->GetCount());
    const int row = list_->GetSelection();
    switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            OpenSelected(true);
            Hide();
            return;
        case WXK_ESCAPE: Hide(); return;
        case WXK_UP:
            if (rows > 0) list_->SetSelection(row == wxNOT_FOUND || row == 0 ? rows - 1 : row - 1);
            return;
        case WXK_DOWN:
            if (rows > 0) list_->SetSelection(row == wxNOT_FOUND || row == rows - 1 ? 0 : row + 1);
            return;
        default: event.Skip();
    }
}

void OpenFileFastDialog::OnListDoubleClick(wxCommandEvent&) {
    OpenSelected(false);
    // The window stays for more picks: the opened page took the focus, the list takes it back.
    Raise();
    list_->SetFocus();
}

void OpenFileFastDialog::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    // GTK seldom names the window that takes the focus (a click into the list reports none), so the
    // window looks once the change is done and hides only when the focus has left it.
    CallAfter([this] {
        const wxWindow* focus = wxWindow::FindFocus();
        if (IsShown() && focus != this && focus != text_ && focus != list_) HideAndReset();
    });
}

void OpenFileFastDialog::HideAndReset() {
    text_->ChangeValue("Search");
    Hide();
}
