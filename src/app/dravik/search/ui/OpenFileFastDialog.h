#pragma once
// The quick file-open window: every change of its text asks the search engine for matching
// file names; the best 20 are listed, and the chosen one is opened through the parent frame.

#include <memory>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "app/dravik/search/SearchTypes.h"
#include "app/dravik/search/ui/SearchEvents.h"

class wxListBox;
class wxTextCtrl;

enum OpenFileFastDialogId : int {
    ID_OPEN_FILE_FAST_TEXT = 6066,
    ID_OPEN_FILE_FAST_LIST = 6067,
};

class OpenFileFastDialog : public wxDialog {
public:
    static constexpr size_t maxRows = 20;

    explicit OpenFileFastDialog(wxWindow* parent);
    // Withdraws every request still naming this window from the engine.
    ~OpenFileFastDialog() override;

    // The frame's "Search File..." command: at that screen position, shown, raised, focused,
    // text and list emptied.
    void ShowAt(const wxPoint& screenPosition);

    // Lua first, then XML, scenes, archives, other kinds (kind 0) last; then by rank.
    static bool compareResults(const SearchMatch& a, const SearchMatch& b);

    wxTextCtrl* GetTextField() const { return text_; }
    wxListBox* GetList() const { return list_; }

private:
    void OnTextChanged(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnFindFilesFinished(SearchFindFilesFinishedEvent& event);
    void OnShow(wxShowEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnListDoubleClick(wxCommandEvent& event);
    void OpenSelected(bool selectInExplorer);
    void HideAndReset();
    // The list's row pitch as it lays its rows out now; 0 before it has.
    int MeasureRowPitch();
    // The client size that shows the listed rows whole under the text field.
    wxSize FittedClientSize();
    void FitRows();
    void OnFitTimer(wxTimerEvent& event);

    wxTextCtrl* text_ = nullptr;
    wxListBox* list_ = nullptr;
    SearchEventQueue replies_;
    int rowHeight_ = 0;  // the list's row pitch as last measured
    int fitWidth_ = 0;   // the widest listed path
    // Until the rows are measured and the window has the size for them.
    wxTimer fitTimer_;
    int fitTries_ = 0;
    int sameLooks_ = 0;

    wxDECLARE_EVENT_TABLE();
};
