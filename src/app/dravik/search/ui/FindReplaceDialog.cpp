/*
 * A dockable wxWidgets pane that collects what to search for and starts searches in the engine.
 * Its three tabs hold no controls themselves: one set of fields, buttons and rows belongs to the
 * pane, and ShowPage rearranges it for the chosen tab. Button and key handlers set
 * parameters_.operation and then call StartSearch, which reads the remaining controls, cancels the
 * previous search and passes the parameters on. The editor's selection is remembered when a search
 * is the first since the focus left the pane, so that later searches can stay within that range.
 * Choices and histories are read by LoadSettings and written by SaveSettings under the same keys.
 */
#include "app/dravik/search/ui/FindReplaceDialog.h"

#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/xml/DomXMLFile.h"

#include <wx/aui/aui.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <regex>

namespace {

const wxColour hintColour(120, 120, 120);
const char* const settingsPrefix = "dravik.FindReplace";

// Nothing is put between prefix and name, so callers bring the '#' or '.' themselves: "#matchCase"
// becomes "dravik.FindReplace#matchCase".
std::string settingsKey(const char* name) { return std::string(settingsPrefix) + name; }

// Only "true" in any letter case ticks; a missing key keeps the box as it was built (the
// file filters start ticked, so a first run still searches Lua and XML files).
bool settingsFlag(DomXMLFile& settings, const char* name, bool missing) {
    const char* text = settings.getValue(settingsKey(name).c_str());
    if (!text) return missing;
    // A key that is present but empty unticks the box; only a null value counts as missing.
    return *text && StringUtil::equalsNoCase(text, "true");
}

// Reads back what joinHistory wrote. Empty parts are dropped, which removes the piece after the
// final ';' as well as any empty entry the history held.
std::vector<std::string> settingsList(DomXMLFile& settings, const char* name) {
    std::vector<std::string> parts, kept;
    const char* text = settings.getValue(settingsKey(name).c_str());
    if (!text) return kept;
    StringUtil::split(text, ";", parts, true, true);
    for (std::string& part : parts)
        if (!part.empty()) kept.push_back(std::move(part));
    return kept;
}

// Every entry is followed by ';', the last one too: a and b become "a;b;". The order is kept,
// newest first.
std::string joinHistory(const std::vector<std::string>& history) {
    std::string text;
    for (const std::string& entry : history) text += entry + ";";
    return text;
}

bool equalsAsciiNoCase(const std::string& a, const std::string& b) { return StringUtil::equalsNoCase(a, b); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// SearchInputField

FindReplaceDialog::SearchInputField::SearchInputField(wxWindow* parent, int id, const wxString& hint)
    : wxComboBox(parent, id, hint, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_DROPDOWN | wxTE_PROCESS_ENTER),
      hint_(hint) {
    // The normal colour has to be read before the hint colour replaces it, since SetText and
    // OnSetFocus restore it later. The hint is the control's real value, so hintShown_ is what
    // tells it apart from typed text.
    normalColour_ = GetForegroundColour();
    SetForegroundColour(hintColour);
    Bind(wxEVT_SET_FOCUS, &SearchInputField::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &SearchInputField::OnKillFocus, this);
}

// The width is worked out from a fixed text width of 150, so long history entries do not widen the
// pane.
wxSize FindReplaceDialog::SearchInputField::DoGetBestSize() const { return GetSizeFromTextSize(150); }

// The flag decides, not the text: someone who really types "Find" gets it back, while the hint of
// the same wording reads as empty.
std::string FindReplaceDialog::SearchInputField::GetText() const {
    return hintShown_ ? std::string() : GetValue().utf8_string();
}

void FindReplaceDialog::SearchInputField::SetText(const std::string& text) {
    hintShown_ = false;
    SetForegroundColour(normalColour_);
    // ChangeValue, unlike SetValue, sends no text event, so setting the field from code does not
    // look like typing.
    ChangeValue(wxString::FromUTF8(text));
}

void FindReplaceDialog::SearchInputField::OnSetFocus(wxFocusEvent& event) {
    if (hintShown_) {
        ChangeValue(wxEmptyString);
        SetForegroundColour(normalColour_);
        hintShown_ = false;
    }
    // Focus events must be skipped so that the native control still does its own focus handling.
    event.Skip();
}

// The hint returns only when the focus leaves an empty field, so a field emptied by SetText stays
// blank until then.
void FindReplaceDialog::SearchInputField::OnKillFocus(wxFocusEvent& event) {
    if (GetValue().empty()) {
        hintShown_ = true;
        SetForegroundColour(hintColour);
        ChangeValue(hint_);
    }
    event.Skip();
}

// Moves the current text to the front of the history, keeping history_ and the drop-down entries
// at the same indexes. With a, b, c in the list and c in the field, c is removed at index 2 and
// inserted at 0, giving c, a, b.
void FindReplaceDialog::SearchInputField::AddToHistory() {
    const std::string value = GetText();
    // Going from the back keeps the indexes still to be visited valid after an erase.
    for (size_t i = history_.size(); i-- > 0;) {
        if (history_[i] != value) continue;
        history_.erase(history_.begin() + long(i));
        if (i < GetCount()) Delete(unsigned(i));
    }
    history_.insert(history_.begin(), value);
    Insert(wxString::FromUTF8(value), 0);
    // Selecting the new first entry keeps the searched text shown in the field after the list has
    // changed under it.
    SetSelection(0);
    // A call adds one entry at most, so removing one from the end, in both lists, holds the limit.
    if (history_.size() > historyLimit) {
        history_.pop_back();
        if (GetCount() > 0) Delete(GetCount() - 1);
    }
}

// The drop-down is not cleared first. Its entries match history_ only if it was empty before, so
// this is meant for a field without history.
void FindReplaceDialog::SearchInputField::SetHistory(const std::vector<std::string>& history) {
    history_ = history;
    for (size_t i = 0; i < history.size(); ++i) Insert(wxString::FromUTF8(history[i]), unsigned(i));
}

// ---------------------------------------------------------------------------------------------
// The pane

FindReplaceDialog::FindReplaceDialog(wxWindow* parent, wxAuiManager* dockingManager)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel"), aui_(dockingManager) {
    // These defaults agree with the states the controls get below: mode index 0, and the Lua and
    // XML filters ticked. No control event fires during construction to copy them over.
    parameters_.mode = Normal;
    parameters_.scope = CurrentDocument;
    parameters_.operation = FindNext;
    parameters_.fileKinds = Lua | Xml;

    tabs_ = new wxNotebook(this, ID_FIND_TABS, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    // The pages are empty windows that only give the notebook its tabs; the visible controls are
    // the notebook's siblings.
    for (const char* title : {"Find", "Replace", "Find in Files"})
        tabs_->AddPage(new wxWindow(tabs_, wxID_ANY, wxDefaultPosition, wxSize(1, 1)), title);

    findField_ = new SearchInputField(this, ID_FIND_TEXT, "Find");
    replaceField_ = new SearchInputField(this, ID_REPLACE_TEXT, "Replace");
    customPathField_ = new SearchInputField(this, ID_CUSTOM_PATH, wxEmptyString);

    // The order must match the table in ScopeOfLookIn, which is not the numeric order of
    // SearchScope. Index 4, the custom path, is also tested directly in OnLookIn, ShowPage and
    // LoadSettings.
    const wxString lookInLabels[] = {"Current Document", "All Open Documents", "Current Mod", "Entire Project",
                                     "Custom Path"};
    lookIn_ = new wxComboBox(this, ID_LOOK_IN, lookInLabels[2], wxDefaultPosition, wxDefaultSize, 5, lookInLabels,
                             wxCB_READONLY);
    lookIn_->SetSelection(2);

    inSelection_ = new wxCheckBox(this, ID_IN_SELECTION, "In selection");
    matchCase_ = new wxCheckBox(this, ID_MATCH_CASE, "Match case");
    wholeWord_ = new wxCheckBox(this, ID_WHOLE_WORD, "Match whole word");

    auto* modeBox = new wxStaticBoxSizer(wxVERTICAL, this, "Search Mode:");
    // ApplySearchMode casts the index to SearchMode, so the labels must stay in the order of that
    // enum.
    const wxString modeLabels[] = {"Normal", "Extended (\\\\, \\n, \\r, \\t, \\0)", "Regular Expression"};
    searchMode_ = new wxComboBox(modeBox->GetStaticBox(), ID_SEARCH_MODE, modeLabels[0], wxDefaultPosition,
                                 wxDefaultSize, 3, modeLabels, wxCB_READONLY);
    searchMode_->SetSelection(0);
    modeBox->Add(searchMode_, 0, wxEXPAND | wxALL, 5);

    fileTypes_ = new wxStaticBoxSizer(wxVERTICAL, this, "File types:");
    filterLua_ = new wxCheckBox(fileTypes_->GetStaticBox(), ID_FILTER_LUA, "*.lua");
    filterXml_ = new wxCheckBox(fileTypes_->GetStaticBox(), ID_FILTER_XML, "*.xml");
    filterScena_ = new wxCheckBox(fileTypes_->GetStaticBox(), ID_FILTER_SCENA, "*.scena");
    filterLua_->SetValue(true);
    filterXml_->SetValue(true);
    for (wxCheckBox* box : {filterLua_, filterXml_, filterScena_}) fileTypes_->Add(box, 0, wxLEFT | wxRIGHT, 5);

    findNext_ = new wxButton(this, ID_FIND_NEXT_BUTTON, "Find Next");
    findPrev_ = new wxButton(this, ID_FIND_PREV_BUTTON, "Find Prev");
    replace_ = new wxButton(this, ID_REPLACE_BUTTON, "Replace");
    replaceAll_ = new wxButton(this, ID_REPLACE_ALL_BUTTON, "Replace All");
    findInFiles_ = new wxButton(this, ID_FIND_IN_FILES_BUTTON, "Find in Files");
    replaceInFiles_ = new wxButton(this, ID_REPLACE_IN_FILES_BUTTON, "Replace in Files");
    const int wide = DipScale::fromDip(100, this);
    // The minimum width is 100 DIP or the label's own best width, whichever is larger; -1 leaves
    // the height to the control.
    findInFiles_->SetMinSize(wxSize(std::max(wide, findInFiles_->GetBestSize().x), -1));
    replaceInFiles_->SetMinSize(wxSize(std::max(wide, replaceInFiles_->GetBestSize().x), -1));
    browse_ = new wxButton(this, ID_BROWSE_BUTTON, "...", wxDefaultPosition, DipScale::fromDip(wxSize(22, 22), this),
                           wxBU_EXACTFIT);
    progress_ =
        new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, DipScale::fromDip(8, this)), wxGA_HORIZONTAL);

    mainSizer_ = new wxBoxSizer(wxVERTICAL);
    mainSizer_->Add(tabs_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(0);
    // Both button rows start empty. ShowPage fills them for each page, so a new button must be
    // added to its detach list and to the right case there.
    findButtons_ = new wxBoxSizer(wxHORIZONTAL);
    replaceButtons_ = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(findField_, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    grid->Add(findButtons_, 0, wxLEFT, 5);
    grid->Add(replaceField_, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxTOP, 5);
    grid->Add(replaceButtons_, 0, wxLEFT | wxTOP, 5);
    mainSizer_->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    optionsRow_ = new wxBoxSizer(wxHORIZONTAL);
    auto* boxes = new wxBoxSizer(wxVERTICAL);
    boxes->Add(inSelection_);
    boxes->Add(matchCase_);
    boxes->Add(wholeWord_);
    optionsRow_->Add(boxes, 0, wxRIGHT, 5);
    optionsRow_->Add(modeBox, 0, wxRIGHT, 5);
    optionsRow_->Add(fileTypes_, 0);
    mainSizer_->Add(optionsRow_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);

    lookInRow_ = new wxBoxSizer(wxHORIZONTAL);
    lookInRow_->Add(new wxStaticText(this, wxID_ANY, "Look in:"), 0, wxALIGN_CENTER_VERTICAL);
    lookInRow_->AddSpacer(5);
    lookInRow_->Add(lookIn_, 0);
    mainSizer_->Add(lookInRow_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);

    customPathRow_ = new wxBoxSizer(wxHORIZONTAL);
    customPathRow_->Add(customPathField_, 1, wxALIGN_CENTER_VERTICAL);
    customPathRow_->Add(browse_, 0, wxALIGN_CENTER_VERTICAL);
    mainSizer_->Add(customPathRow_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    mainSizer_->Add(progress_, 0, wxEXPAND);
    SetSizer(mainSizer_);

    Bind(wxEVT_CHECKBOX, &FindReplaceDialog::OnMatchCase, this, ID_MATCH_CASE);
    // This binds a range of ids, so ID_FILTER_XML must lie between the Lua and Scena ids for its
    // box to be heard.
    Bind(wxEVT_CHECKBOX, &FindReplaceDialog::OnFileFilter, this, ID_FILTER_LUA, ID_FILTER_SCENA);
    Bind(wxEVT_COMBOBOX, &FindReplaceDialog::OnSearchMode, this, ID_SEARCH_MODE);
    Bind(wxEVT_COMBOBOX, &FindReplaceDialog::OnLookIn, this, ID_LOOK_IN);
    Bind(wxEVT_BUTTON, &FindReplaceDialog::OnFindNext, this, ID_FIND_NEXT_BUTTON);
    Bind(wxEVT_BUTTON, &FindReplaceDialog::OnFindPrev, this, ID_FIND_PREV_BUTTON);
    Bind(wxEVT_BUTTON, &FindReplaceDialog::OnReplace, this, ID_REPLACE_BUTTON);
    Bind(wxEVT_BUTTON, &FindReplaceDialog::OnReplaceAll, this, ID_REPLACE_ALL_BUTTON);
    Bind(wxEVT_BUTTON, &FindReplaceDialog::OnFindInFiles, this, ID_FIND_IN_FILES_BUTTON);
    Bind(wxEVT_BUTTON, &FindReplaceDialog::OnReplaceInFiles, this, ID_REPLACE_IN_FILES_BUTTON);
    Bind(wxEVT_BUTTON, &FindReplaceDialog::OnBrowse, this, ID_BROWSE_BUTTON);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &FindReplaceDialog::OnPageChanged, this);
    // The char hook sees a key before the focused control does, which lets Enter and Escape work
    // from whichever field has the focus.
    Bind(wxEVT_CHAR_HOOK, &FindReplaceDialog::OnCharHook, this);
    Bind(wxEVT_CHILD_FOCUS, &FindReplaceDialog::OnChildFocus, this);

    // Must come last: it touches the sizers, rows and buttons created above.
    ShowPage(0);
}

// Reached when the pane's own handlers have not consumed the event. Returning false without
// calling the base class is what stops it from climbing to the parent window.
bool FindReplaceDialog::TryAfter(wxEvent& event) {
    // Menu, button, text and list events of the pane's ids end here: they must never reach the
    // frame's commands of the same numbers. Everything else (the search animation event) goes on.
    if (event.IsCommandEvent() && event.GetId() >= ID_FIND_REPLACE_FIRST && event.GetId() <= ID_FIND_REPLACE_LAST)
        return false;
    return wxWindow::TryAfter(event);
}

// Expects a single FileKind bit; a combination, or Zip, which has no box here, gives null.
wxCheckBox* FindReplaceDialog::GetFilterBox(int bit) const {
    switch (bit) {
        case Lua: return filterLua_;
        case Xml: return filterXml_;
        case Scena: return filterScena_;
        default: return nullptr;
    }
}

wxButton* FindReplaceDialog::GetButton(int id) const {
    switch (id) {
        case ID_FIND_NEXT_BUTTON: return findNext_;
        case ID_FIND_PREV_BUTTON: return findPrev_;
        case ID_REPLACE_BUTTON: return replace_;
        case ID_REPLACE_ALL_BUTTON: return replaceAll_;
        case ID_FIND_IN_FILES_BUTTON: return findInFiles_;
        case ID_REPLACE_IN_FILES_BUTTON: return replaceInFiles_;
        case ID_BROWSE_BUTTON: return browse_;
        default: return nullptr;
    }
}

// The rows are sizers, not windows, so their visibility is asked of the sizer that contains them.
bool FindReplaceDialog::IsCustomPathRowShown() const { return mainSizer_->IsShown(customPathRow_); }
bool FindReplaceDialog::IsFileTypesShown() const { return optionsRow_->IsShown(fileTypes_); }
bool FindReplaceDialog::IsLookInRowShown() const { return mainSizer_->IsShown(lookInRow_); }
// The height chosen for the page in DIP, not the pixel height that UpdatePaneSize may raise to fit
// the controls.
int FindReplaceDialog::GetPaneMinHeightDip() const { return paneMinHeightDip_; }

// Maps a "Look in" index to its scope: index 1 is AllOpenDocuments, although that enum value is 3.
// For an index out of range, such as wxNOT_FOUND, it returns false and leaves scope as it was.
bool FindReplaceDialog::ScopeOfLookIn(int index, SearchScope& scope) {
    static const SearchScope scopes[] = {CurrentDocument, AllOpenDocuments, CurrentMod, EntireProject, CustomPath};
    if (index < 0 || index > 4) return false;
    scope = scopes[index];
    return true;
}

// Tells whether the selected text as a whole is a hit, which OnReplace needs to know before it
// replaces anything.
bool FindReplaceDialog::IsOccurrence(const std::string& selected, const std::string& findText, SearchMode mode,
                                     bool matchCase) {
    if (mode == RegularExpression) {
        try {
            const std::regex pattern(findText, std::regex::ECMAScript);
            std::smatch match;
            if (!std::regex_search(selected, match, pattern)) return false;
            // The first match must start at 0 and cover the whole selection. Pattern "a|ab" on
            // "ab" matches just "a", of length 1 against 2, so it is refused.
            return match.position(0) == 0 && size_t(match.length(0)) == selected.size();
        } catch (const std::exception&) {
            return false;  // a pattern the grammar rejects is no occurrence
        }
    }
    // Extended mode compares with the unescaped text, so a typed \t is matched against a real tab
    // in the selection.
    const std::string wanted = mode == Extended ? SearchUtil::unescape(findText) : findText;
    return matchCase ? selected == wanted : equalsAsciiNoCase(selected, wanted);
}

// A whole number may be followed by a '.' and anything after it, so "2.0" gives 2, while "2x" and
// a missing value give the fallback.
int FindReplaceDialog::ParseSettingsNumber(const char* text, int fallback) {
    if (!text) return fallback;
    int32_t value = 0;
    const char* end = StringUtil::parseInt(text, value);
    // No digit read leaves the position at the start: an empty text reads as 0, as its end.
    if (*end == '\0' || *end == '.') return value;
    return fallback;
}

void FindReplaceDialog::ReadSelection(int& from, int& to) const {
    // The selection in text order, whichever way it was made.
    from = to = 0;
    // Without an editor both ends stay 0, and a search can still be started.
    if (!editor_) return;
    long start = 0, end = 0;
    editor_->GetSelection(&start, &end);
    from = int(start);
    to = int(end);
}

// Gathers the controls into parameters_ and starts the search; the caller must have set the
// operation already. Returns false, with the engine untouched, when the find text is empty or a
// custom path is wanted but blank. Callers that change button labels rely on that result.
bool FindReplaceDialog::StartSearch() {
    const std::string findText = findField_->GetText();
    const std::string replaceText = replaceField_->GetText();
    if (findText.empty()) return false;
    parameters_.findText = findText;
    parameters_.replaceText = replaceText;
    // The box can still be ticked while regular expression mode has it disabled, so the mode is
    // checked as well.
    parameters_.wholeWord = parameters_.mode != RegularExpression && wholeWord_->GetValue();

    int from = 0, to = 0;
    ReadSelection(from, to);
    // The first search since the focus left the pane takes the editor's selection as the range for
    // "In selection" and starts from its beginning. With 10 to 50 selected, the snapshot is 10 to
    // 50 and both selection ends are sent as 10. If 12 to 15 is selected at the next search, that
    // is sent as it stands while the snapshot remains 10 to 50.
    if (snapshotStale_) {
        snapshotFrom_ = from;
        snapshotTo_ = to;
        snapshotStale_ = false;
        to = from;
    }
    parameters_.selectionStart = from;
    parameters_.selectionEnd = to;
    parameters_.inSelection = inSelection_->GetValue();
    if (parameters_.inSelection) {
        parameters_.rangeStart = std::min(snapshotFrom_, snapshotTo_);
        parameters_.rangeEnd = std::max(snapshotFrom_, snapshotTo_);
    }

    // Only the Find in Files page looks at the "Look in" choice; the other two pages search the
    // current document whatever it shows.
    if (tabs_->GetSelection() != 2) {
        parameters_.scope = CurrentDocument;
    } else {
        SearchScope scope = parameters_.scope;
        const int index = lookIn_->GetSelection();
        // When the choice has no selection, scope keeps the value it had from parameters_.
        if (ScopeOfLookIn(index, scope) && scope == CustomPath) {
            std::string path = StringUtil::trim(customPathField_->GetText());
            if (path.empty()) return false;
            path = PathUtil::getNormalizedSeparators(path);
            // The engine is given a folder path with a closing slash: "data/mods" becomes
            // "data/mods/", and one that already ends in '/' is not changed.
            if (path.back() != '/') path += '/';
            parameters_.customPath = path;
            customPathField_->AddToHistory();
        }
        parameters_.scope = scope;
    }

    // Histories are updated only after the checks above, so a refused search adds nothing here.
    findField_->AddToHistory();
    if (parameters_.operation == Replace || parameters_.operation == ReplaceAll) replaceField_->AddToHistory();
    SearchEngine& engine = SearchEngine::instance();
    // The cancel comes before the start; the other way round it could hit the search just asked
    // for.
    engine.cancel();
    engine.startSearch(parameters_);
    return true;
}

// Puts both buttons back whichever of the two searches was running. It neither cancels the search
// nor sends the animation event.
void FindReplaceDialog::ResetFindInFilesButtons() {
    filesRunning_ = false;
    findInFiles_->SetLabel("Find in Files");
    replaceInFiles_->SetLabel("Replace in Files");
    findInFiles_->Enable();
    replaceInFiles_->Enable();
    progress_->SetValue(0);
}

void FindReplaceDialog::SetCurrentEditor(wxStyledTextCtrl* editor) {
    // Returning early for the same editor avoids a second binding of the destroy handler. Null is
    // accepted and means there is no editor.
    if (editor == editor_) return;
    if (editor_) editor_->Unbind(wxEVT_DESTROY, &FindReplaceDialog::OnEditorDestroyed, this);
    editor_ = editor;
    if (editor_) editor_->Bind(wxEVT_DESTROY, &FindReplaceDialog::OnEditorDestroyed, this);
}

void FindReplaceDialog::OnEditorDestroyed(wxWindowDestroyEvent& event) {
    // Destroy events also climb up from child windows, so the pointer is cleared only when the
    // editor itself is the one going away.
    if (event.GetEventObject() == editor_) editor_ = nullptr;
    event.Skip();
}

void FindReplaceDialog::SetFindText(const std::string& text) { findField_->SetText(text); }

// SetSelection sends the page-changed event, so OnPageChanged lays out the page and moves the
// focus.
void FindReplaceDialog::SelectPage(int page) { tabs_->SetSelection(size_t(page)); }

// The gauge was created with a range of 100, and values outside it are not valid for the control.
void FindReplaceDialog::SetProgress(int percent) { progress_->SetValue(std::clamp(percent, 0, 100)); }

// An index of wxNOT_FOUND leaves the mode and the controls as they are. Regular expression mode
// disables whole word and Find Prev; the other modes enable them again.
void FindReplaceDialog::ApplySearchMode(int index) {
    if (index < 0 || index > 2) return;
    parameters_.mode = SearchMode(index);
    const bool regex = index == RegularExpression;
    wholeWord_->Enable(!regex);
    findPrev_->Enable(!regex);
}

void FindReplaceDialog::UpdateFileKinds() {
    // Only the three bits with a box are rebuilt. With Lua, Xml and Zip set (11) and XML now
    // unticked, 11 loses 7 to leave 8, and Lua brings it to 9, so Zip survives.
    int32_t kinds = parameters_.fileKinds & ~(Lua | Xml | Scena);
    if (filterLua_->GetValue()) kinds |= Lua;
    if (filterXml_->GetValue()) kinds |= Xml;
    if (filterScena_->GetValue()) kinds |= Scena;
    parameters_.fileKinds = kinds;
}

void FindReplaceDialog::OnMatchCase(wxCommandEvent&) { parameters_.matchCase = matchCase_->GetValue(); }

void FindReplaceDialog::OnFileFilter(wxCommandEvent&) { UpdateFileKinds(); }

void FindReplaceDialog::OnSearchMode(wxCommandEvent&) { ApplySearchMode(searchMode_->GetSelection()); }

void FindReplaceDialog::OnLookIn(wxCommandEvent&) {
    // The custom path row exists only on the Find in Files page, so elsewhere the choice has no
    // effect on the layout.
    if (tabs_->GetSelection() != 2) return;
    mainSizer_->Show(customPathRow_, lookIn_->GetSelection() == 4, true);
    UpdatePaneSize();
}

void FindReplaceDialog::OnFindNext(wxCommandEvent&) {
    parameters_.operation = FindNext;
    // The result is ignored because nothing has been changed that a refused search would have to
    // undo.
    static_cast<void>(StartSearch());
}

void FindReplaceDialog::OnFindPrev(wxCommandEvent&) {
    parameters_.operation = FindPrevious;
    static_cast<void>(StartSearch());
}

// Replaces only when the selection is itself an occurrence; otherwise the press just looks for the
// next one. For an occurrence at 20 to 25 the anchor goes to 20 and the caret to 19, so
// StartSearch reads 19 to 20 and the occurrence still lies ahead. At the start of the document the
// caret stays at 0.
void FindReplaceDialog::OnReplace(wxCommandEvent&) {
    if (!editor_) return;
    const std::string selected = editor_->GetSelectedText().utf8_string();
    const std::string findText = findField_->GetText();
    if (IsOccurrence(selected, findText, parameters_.mode, parameters_.matchCase)) {
        parameters_.operation = Replace;
        // The anchor goes to the occurrence's start first: a selection made right to left keeps
        // its anchor at the end, and the selection read next would then start the search after it.
        const int start = editor_->GetSelectionStart();
        editor_->SetAnchor(start);
        editor_->SetCurrentPos(std::max(0, start - 1));
    } else {
        parameters_.operation = FindNext;
    }
    static_cast<void>(StartSearch());
}

void FindReplaceDialog::OnReplaceAll(wxCommandEvent&) {
    parameters_.operation = ReplaceAll;
    static_cast<void>(StartSearch());
}

void FindReplaceDialog::SendSearchAnimation(bool start) {
    StatusSearchAnimationEvent event(EVT_STATUS_SEARCH_ANIMATION, 0);
    event.start = start;
    event.SetEventObject(this);
    // ProcessEvent runs the handlers before it returns, so the status display has changed by the
    // time the caller goes on.
    GetEventHandler()->ProcessEvent(event);
}

void FindReplaceDialog::OnFindInFiles(wxCommandEvent&) {
    // The same button starts and stops. filesRunning_ is shared with Replace in Files, whose
    // button is disabled during this search, so its own click cannot stop a find.
    if (filesRunning_) {
        filesRunning_ = false;
        replaceInFiles_->Enable();
        findInFiles_->SetLabel("Find in Files");
        SearchEngine::instance().cancel();
        SendSearchAnimation(false);
        return;
    }
    parameters_.operation = FindInFiles;
    // Labels and flag change only once the search has been accepted; otherwise the button would
    // read "Stop Find" with nothing running.
    if (!StartSearch()) return;
    filesRunning_ = true;
    findInFiles_->SetLabel("Stop Find");
    replaceInFiles_->Disable();
    SendSearchAnimation(true);
}

void FindReplaceDialog::OnReplaceInFiles(wxCommandEvent&) {
    // The mirror of OnFindInFiles: a second press stops the replace without asking again.
    if (filesRunning_) {
        findInFiles_->Enable();
        replaceInFiles_->SetLabel("Replace in Files");
        filesRunning_ = false;
        SearchEngine::instance().cancel();
        SendSearchAnimation(false);
        return;
    }
    // Asked over the main window, also while the pane floats in a frame of its own.
    wxWindow* owner = aui_ && aui_->GetManagedWindow() ? aui_->GetManagedWindow() : wxGetTopLevelParent(this);
    wxMessageDialog question(owner, "Do you want to execute a replace in all files?", "Replace in Files",
                             wxYES_NO | wxICON_QUESTION);
    // The operation is set after the answer, so declining leaves parameters_ unchanged.
    if (question.ShowModal() != wxID_YES) return;
    parameters_.operation = ReplaceAll;
    if (!StartSearch()) return;
    replaceInFiles_->SetLabel("Stop Replace");
    findInFiles_->Disable();
    SendSearchAnimation(true);
    filesRunning_ = true;
}

void FindReplaceDialog::OnBrowse(wxCommandEvent&) {
    std::string start = customPathField_->GetText();
    // An empty field, which includes one showing its hint, opens the chooser at the project's
    // path.
    if (start.empty()) start = ProjectModel::instance().projectFilePath;
    wxDirDialog chooser(nullptr, "Choose search directory", wxString::FromUTF8(start),
                        wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    if (chooser.ShowModal() != wxID_OK) return;
    std::string chosen = chooser.GetPath().utf8_string();
    PathUtil::normalizeSeparators(chosen);
    customPathField_->SetText(chosen);
}

void FindReplaceDialog::OnPageChanged(wxBookCtrlEvent& event) {
    if (event.GetSelection() == wxNOT_FOUND) return;
    // The page is laid out first, then the find field gets the focus, so typing can start at once
    // after a tab change.
    ShowPage(event.GetSelection());
    findField_->SetFocus();
}

void FindReplaceDialog::HidePane() {
    if (!aui_) {
        Hide();
        return;
    }
    // GetPane returns an invalid pane record for a window the manager does not know, hence the
    // IsOk test. Hide only changes that record; Update applies it on screen.
    wxAuiPaneInfo& pane = aui_->GetPane(this);
    if (pane.IsOk()) pane.Hide();
    aui_->Update();
}

void FindReplaceDialog::OnCharHook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const int page = tabs_->GetSelection();
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) {
        if (page == 2) {
            // The event only satisfies the handler's signature, which ignores it. Enter therefore
            // acts as the button does, and can also stop a running search.
            wxCommandEvent press(wxEVT_BUTTON, ID_FIND_IN_FILES_BUTTON);
            OnFindInFiles(press);
            return;
        }
        // Shift+Enter searches backwards on the Find page only, and only with Shift as the sole
        // modifier. On the Replace page Enter finds the next match and never replaces.
        parameters_.operation = page == 0 && event.GetModifiers() == wxMOD_SHIFT ? FindPrevious : FindNext;
        static_cast<void>(StartSearch());
        return;
    }
    if (code == WXK_ESCAPE) {
        SearchEngine::instance().cancel();
        HidePane();
        return;
    }
    // Other keys must be skipped, or the fields would receive no typing at all.
    event.Skip();
}

void FindReplaceDialog::OnChildFocus(wxChildFocusEvent& event) {
    // The window that really holds the focus: the event names only the pane's direct child.
    wxWindow* child = wxWindow::FindFocus();
    // Falls back to the event's window when the focus is unknown or already outside the pane.
    if (!child || !IsDescendant(child)) child = event.GetWindow();
    // Exactly one child carries the kill-focus binding, and it moves along with the focus. Binding
    // the same child twice would run the handler twice for one loss of focus.
    if (child != lastFocused_) {
        if (lastFocused_) lastFocused_->Unbind(wxEVT_KILL_FOCUS, &FindReplaceDialog::OnChildKillFocus, this);
        lastFocused_ = child;
        if (lastFocused_) lastFocused_->Bind(wxEVT_KILL_FOCUS, &FindReplaceDialog::OnChildKillFocus, this);
    }
    event.Skip();
}

void FindReplaceDialog::OnChildKillFocus(wxFocusEvent& event) {
    // For a kill-focus event GetWindow names the window that receives the focus, which may be
    // null.
    if (event.GetWindow()) {
        CheckFocusLeft(event.GetWindow());
    } else {
        // Where the focus went is known only once the toolkit has moved it.
        CallAfter([this] { CheckFocusLeft(wxWindow::FindFocus()); });
    }
    event.Skip();
}

// Walks up the parents of the newly focused window; meeting the pane means the focus only moved
// within it. A null window counts as having left. Leaving unticks "In selection" and makes the
// next StartSearch take a fresh snapshot, since the editor's selection may change meanwhile.
void FindReplaceDialog::CheckFocusLeft(wxWindow* next) {
    for (wxWindow* window = next; window; window = window->GetParent())
        if (window == this) return;
    inSelection_->SetValue(false);
    snapshotStale_ = true;
}

void FindReplaceDialog::ShowPage(int page) {
    replaceField_->Hide();
    // A button may sit in either row from the previous page, so it is detached from both;
    // detaching from a row that does not hold it does nothing. Adding it again without this would
    // put one window in a sizer twice.
    for (wxButton* button : {findNext_, findPrev_, replace_, replaceAll_, findInFiles_, replaceInFiles_}) {
        button->Hide();
        findButtons_->Detach(button);
        replaceButtons_->Detach(button);
    }
    optionsRow_->Show(fileTypes_, false, true);
    mainSizer_->Show(lookInRow_, false, true);
    mainSizer_->Show(customPathRow_, false, true);

    auto addTo = [](wxBoxSizer* row, wxButton* button) {
        button->Show();
        row->Add(button, 0, wxRIGHT, 5);
    };
    switch (page) {
        case 0:
            addTo(findButtons_, findNext_);
            addTo(findButtons_, findPrev_);
            inSelection_->Enable();
            break;
        case 1:
            replaceField_->Show();
            addTo(findButtons_, findNext_);
            addTo(findButtons_, findPrev_);
            addTo(replaceButtons_, replace_);
            addTo(replaceButtons_, replaceAll_);
            inSelection_->Enable();
            break;
        case 2:
            replaceField_->Show();
            addTo(findButtons_, findInFiles_);
            addTo(replaceButtons_, replaceInFiles_);
            optionsRow_->Show(fileTypes_, true, true);
            mainSizer_->Show(lookInRow_, true, true);
            // A range in one document has no meaning for a search over files, so the box cannot be
            // changed on this page.
            inSelection_->Disable();
            // Coming back to this page shows the path row again if the choice still stands on the
            // custom path.
            if (lookIn_->GetSelection() == 4) mainSizer_->Show(customPathRow_, true, true);
            break;
        default: break;
    }
    findField_->MoveBeforeInTabOrder(replaceField_);
    replaceField_->MoveBeforeInTabOrder(findField_);
    UpdatePaneSize();
}

// Sets the pane's minimum height for the current page and resizes whatever holds the pane. Rows
// must be shown or hidden before the call, since the height depends on whether the custom path row
// is visible.
void FindReplaceDialog::UpdatePaneSize() {
    Layout();
    const int page = tabs_->GetSelection();
    static const int heights[] = {123, 152, 180};
    paneMinHeightDip_ = page >= 0 && page <= 2 ? heights[page] : heights[0];
    // The path row adds 29 DIP to the 180 of the Find in Files page.
    if (page == 2 && IsCustomPathRowShown()) paneMinHeightDip_ = 209;
    if (!aui_) return;
    wxAuiPaneInfo& pane = aui_->GetPane(this);
    // True during construction, when ShowPage runs before the pane has been added to the manager.
    if (!pane.IsOk()) return;
    // This platform's controls may need more than the heights above: never cut them off.
    const int height = std::max(DipScale::fromDip(paneMinHeightDip_, this), mainSizer_->GetMinSize().y);
    pane.MinSize(wxSize(pane.min_size.x, height));
    // A docked pane is a child of the managed window and is resized by the manager. A floating one
    // sits in a frame of its own, whose client height is set directly while its width is kept.
    if (GetParent() == aui_->GetManagedWindow()) {
        aui_->Update();
    } else if (GetParent()) {
        GetParent()->SetClientSize(GetParent()->GetClientSize().x, height);
    }
}

void FindReplaceDialog::LoadSettings(DomXMLFile& settings) {
    const std::pair<wxCheckBox*, const char*> flags[] = {{wholeWord_, "#matchWord"},
                                                         {matchCase_, "#matchCase"},
                                                         {filterLua_, "#fileLua"},
                                                         {filterXml_, "#fileXml"},
                                                         {filterScena_, "#fileScena"}};
    // The box's present state is passed as the fallback, so keys missing from the settings change
    // nothing.
    for (const auto& [box, name] : flags) box->SetValue(settingsFlag(settings, name, box->GetValue()));
    // SetValue on a box sends no event, so OnMatchCase and OnFileFilter have not run and
    // parameters_ must be brought in line here.
    parameters_.matchCase = matchCase_->GetValue();
    UpdateFileKinds();

    // An index the choice does not hold clears its selection, which the handlers then ignore.
    auto select = [](wxComboBox* choice, int index) {
        // With five entries a stored 7 selects nothing. The sign is tested before the cast, as a
        // negative index would turn into a huge unsigned one.
        choice->SetSelection(index >= 0 && unsigned(index) < choice->GetCount() ? index : wxNOT_FOUND);
    };
    select(searchMode_, ParseSettingsNumber(settings.getValue(settingsKey("#searchMode").c_str()), 0));
    // Selecting from code sends no event either, so the mode is applied by hand.
    ApplySearchMode(searchMode_->GetSelection());

    // Without a stored value index 2, "Current Mod", is used, the same as at construction.
    select(lookIn_, ParseSettingsNumber(settings.getValue(settingsKey("#lookIn").c_str()), 2));
    if (tabs_->GetSelection() == 2) {
        mainSizer_->Show(customPathRow_, lookIn_->GetSelection() == 4, true);
        UpdatePaneSize();
    }

    findField_->SetHistory(settingsList(settings, ".RecentFind"));
    replaceField_->SetHistory(settingsList(settings, ".RecentReplace"));
    customPathField_->SetHistory(settingsList(settings, ".RecentCustomPath"));
    // The most recent path is at the front and is shown again; the find and replace fields only
    // get their drop-down entries.
    if (!customPathField_->GetHistory().empty()) customPathField_->SetText(customPathField_->GetHistory().front());
    ShowPage(0);
}

// Writes the keys LoadSettings reads, so a name changed in one must be changed in the other. The
// "In selection" box is not stored. A choice without a selection is written as -1.
void FindReplaceDialog::SaveSettings(DomXMLFile& settings) {
    auto flag = [&](const char* name, wxCheckBox* box) {
        settings.setValue(settingsKey(name).c_str(), box->GetValue() ? "true" : "false");
    };
    flag("#matchCase", matchCase_);
    flag("#matchWord", wholeWord_);
    flag("#fileLua", filterLua_);
    flag("#fileXml", filterXml_);
    flag("#fileScena", filterScena_);
    settings.setValue(settingsKey("#searchMode").c_str(), std::to_string(searchMode_->GetSelection()).c_str());
    settings.setValue(settingsKey("#lookIn").c_str(), std::to_string(lookIn_->GetSelection()).c_str());
    settings.setValue(settingsKey(".RecentFind").c_str(), joinHistory(findField_->GetHistory()).c_str());
    settings.setValue(settingsKey(".RecentReplace").c_str(), joinHistory(replaceField_->GetHistory()).c_str());
    settings.setValue(settingsKey(".RecentCustomPath").c_str(), joinHistory(customPathField_->GetHistory()).c_str());
}
