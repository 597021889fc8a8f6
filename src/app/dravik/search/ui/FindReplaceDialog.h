#pragma once
// The dockable find and replace pane: collects what to search for, how and where, and hands its
// SearchParameters to the search engine. It neither shows results nor changes documents: the
// main frame receives the engine's events and does that; the pane only reads the current
// editor's selection and, for the Replace button, moves its caret.

#include <string>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/combobox.h>
#include <wx/window.h>

#include "app/dravik/search/SearchTypes.h"

class DomXMLFile;
class wxAuiManager;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxGauge;
class wxNotebook;
class wxSizer;
class wxStaticBoxSizer;
class wxStyledTextCtrl;

// The pane's own ids, handled by the pane and never passed on: the frame has commands of the
// same numbers.
enum FindReplaceControlId : int {
    ID_FIND_REPLACE_FIRST = 6066,
    ID_FIND_TABS = 6067,
    ID_FIND_TEXT = 6068,
    ID_REPLACE_TEXT = 6069,
    ID_CUSTOM_PATH = 6070,
    ID_LOOK_IN = 6071,
    ID_IN_SELECTION = 6072,
    ID_MATCH_CASE = 6073,
    ID_WHOLE_WORD = 6074,
    ID_FILTER_LUA = 6075,
    ID_FILTER_XML = 6076,
    ID_FILTER_SCENA = 6077,
    ID_SEARCH_MODE = 6078,
    ID_FIND_NEXT_BUTTON = 6079,
    ID_FIND_PREV_BUTTON = 6080,
    ID_REPLACE_BUTTON = 6082,
    ID_REPLACE_ALL_BUTTON = 6083,
    ID_FIND_IN_FILES_BUTTON = 6084,
    ID_REPLACE_IN_FILES_BUTTON = 6085,
    ID_BROWSE_BUTTON = 6087,
    ID_FIND_REPLACE_LAST = 6087,
};

class FindReplaceDialog : public wxWindow {
public:
    // An editable combo box with a grey hint while it is empty and unfocused, and a history of
    // at most ten texts, newest first, no two equal.
    class SearchInputField : public wxComboBox {
    public:
        static constexpr size_t historyLimit = 10;

        SearchInputField(wxWindow* parent, int id, const wxString& hint);

        // The value, "" while the hint is shown.
        std::string GetText() const;
        // Leaves hint mode and shows the text.
        void SetText(const std::string& text);
        bool IsHintShown() const { return hintShown_; }

        void AddToHistory();
        void SetHistory(const std::vector<std::string>& history);
        const std::vector<std::string>& GetHistory() const { return history_; }

    protected:
        wxSize DoGetBestSize() const override;

    private:
        void OnSetFocus(wxFocusEvent& event);
        void OnKillFocus(wxFocusEvent& event);

        wxString hint_;
        bool hintShown_ = true;
        wxColour normalColour_;
        std::vector<std::string> history_;
    };

    FindReplaceDialog(wxWindow* parent, wxAuiManager* dockingManager);

    void LoadSettings(DomXMLFile& settings);
    void SaveSettings(DomXMLFile& settings);
    // Starts a search for the pane's contents with the operation the parameters already hold;
    // false (nothing started) for an empty find text or an empty custom path.
    bool StartSearch();
    void ResetFindInFilesButtons();
    // The active editor, or null. The pane forgets an editor that is destroyed while it is the target.
    void SetCurrentEditor(wxStyledTextCtrl* editor);
    wxStyledTextCtrl* GetCurrentEditor() const { return editor_; }
    SearchParameters& GetSearchParameters() { return parameters_; }
    void SetFindText(const std::string& text);
    void SelectPage(int page);
    void SetProgress(int percent);

    // The look-in choice's index as the engine's scope.
    static bool ScopeOfLookIn(int index, SearchScope& scope);
    // Whether a selected text already is an occurrence of the find text (the Replace button).
    static bool IsOccurrence(const std::string& selected, const std::string& findText, SearchMode mode, bool matchCase);
    // A settings value read as the pane reads numbers: the leading integer when it ends the text
    // or is followed by '.', else the fallback.
    static int ParseSettingsNumber(const char* text, int fallback);

    // Controls, for the frame and tests.
    SearchInputField* GetFindField() const { return findField_; }
    SearchInputField* GetReplaceField() const { return replaceField_; }
    SearchInputField* GetCustomPathField() const { return customPathField_; }
    wxNotebook* GetTabs() const { return tabs_; }
    wxComboBox* GetLookIn() const { return lookIn_; }
    wxComboBox* GetSearchMode() const { return searchMode_; }
    wxCheckBox* GetInSelectionBox() const { return inSelection_; }
    wxCheckBox* GetMatchCaseBox() const { return matchCase_; }
    wxCheckBox* GetWholeWordBox() const { return wholeWord_; }
    wxCheckBox* GetFilterBox(int bit) const;
    wxButton* GetButton(int id) const;
    wxGauge* GetProgressBar() const { return progress_; }
    bool IsSearchInFilesRunning() const { return filesRunning_; }
    bool IsCustomPathRowShown() const;
    bool IsFileTypesShown() const;
    bool IsLookInRowShown() const;
    // The minimum height the pane asks of the docking manager, in device-independent pixels.
    int GetPaneMinHeightDip() const;

protected:
    // Command events of the pane's own ids stop here.
    bool TryAfter(wxEvent& event) override;

private:
    void ShowPage(int page);
    void UpdatePaneSize();
    void ApplySearchMode(int index);
    void UpdateFileKinds();
    void SendSearchAnimation(bool start);
    void HidePane();
    void ReadSelection(int& from, int& to) const;

    void OnMatchCase(wxCommandEvent& event);
    void OnFileFilter(wxCommandEvent& event);
    void OnSearchMode(wxCommandEvent& event);
    void OnLookIn(wxCommandEvent& event);
    void OnFindNext(wxCommandEvent& event);
    void OnFindPrev(wxCommandEvent& event);
    void OnReplace(wxCommandEvent& event);
    void OnReplaceAll(wxCommandEvent& event);
    void OnFindInFiles(wxCommandEvent& event);
    void OnReplaceInFiles(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);
    void OnChildKillFocus(wxFocusEvent& event);
    void CheckFocusLeft(wxWindow* next);
    void OnEditorDestroyed(wxWindowDestroyEvent& event);

    SearchParameters parameters_;
    wxAuiManager* aui_;
    wxStyledTextCtrl* editor_ = nullptr;
    wxWindow* lastFocused_ = nullptr;
    int snapshotFrom_ = 0;
    int snapshotTo_ = 0;
    bool snapshotStale_ = true;
    bool filesRunning_ = false;
    int paneMinHeightDip_ = 0;

    wxNotebook* tabs_ = nullptr;
    SearchInputField* findField_ = nullptr;
    SearchInputField* replaceField_ = nullptr;
    SearchInputField* customPathField_ = nullptr;
    wxComboBox* lookIn_ = nullptr;
    wxComboBox* searchMode_ = nullptr;
    wxCheckBox* inSelection_ = nullptr;
    wxCheckBox* matchCase_ = nullptr;
    wxCheckBox* wholeWord_ = nullptr;
    wxCheckBox* filterLua_ = nullptr;
    wxCheckBox* filterXml_ = nullptr;
    wxCheckBox* filterScena_ = nullptr;
    wxButton* findNext_ = nullptr;
    wxButton* findPrev_ = nullptr;
    wxButton* replace_ = nullptr;
    wxButton* replaceAll_ = nullptr;
    wxButton* findInFiles_ = nullptr;
    wxButton* replaceInFiles_ = nullptr;
    wxButton* browse_ = nullptr;
    wxGauge* progress_ = nullptr;

    wxBoxSizer* mainSizer_ = nullptr;
    wxBoxSizer* findButtons_ = nullptr;
    wxBoxSizer* replaceButtons_ = nullptr;
    wxBoxSizer* optionsRow_ = nullptr;
    wxStaticBoxSizer* fileTypes_ = nullptr;
    wxBoxSizer* lookInRow_ = nullptr;
    wxBoxSizer* customPathRow_ = nullptr;
};
