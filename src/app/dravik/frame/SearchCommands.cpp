// Find and replace commands, and the search engine's progress and results.
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/search/ui/FindReplaceDialog.h"
#include "app/dravik/search/ui/SearchResultCtrl.h"
#include "app/dravik/search/ui/SearchEvents.h"
#include "app/dravik/shell/DravikEvents.h"

#include <wx/animate.h>

void CorvaneDravikFrame::ShowFindPane(int page) {
    // Only a selection that starts and ends on the same line becomes the find text; one that spans
    // lines leaves the field as it was. With nothing selected both ends are equal, so an empty
    // string is handed over.
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) {
        long from = 0, to = 0;
        editor->GetSelection(&from, &to);
        if (editor->LineFromPosition(from) == editor->LineFromPosition(to))
            findReplace_->SetFindText(editor->GetSelectedText().utf8_string());
    }
    // The pane must be visible before the field is focused, as a hidden window cannot take the
    // keyboard focus; Update is what makes the manager carry out Show.
    aui_.GetPane(findReplace_).Show();
    aui_.Update();
    findReplace_->SelectPage(page);
    findReplace_->GetFindField()->SetFocus();
}

// The argument is the page of the find window: 0 to find, 1 to replace, 2 to search in files.
void CorvaneDravikFrame::OnFind(wxCommandEvent&) { ShowFindPane(0); }
void CorvaneDravikFrame::OnReplace(wxCommandEvent&) { ShowFindPane(1); }
void CorvaneDravikFrame::OnFindInFiles(wxCommandEvent&) { ShowFindPane(2); }
// The pane command finds the pane by its docking name; it is the same window.
void CorvaneDravikFrame::OnShowFindPane(wxCommandEvent&) {
    if (aui_.GetPane("findreplace").window == findReplace_) ShowFindPane(0);
}

void CorvaneDravikFrame::OnFindNext(wxCommandEvent&) {
    // Only the operation is changed in the window's own parameters; the text and options stay as
    // they are. The outcome comes back later through OnSearchFinished, so the return value is
    // dropped.
    findReplace_->GetSearchParameters().operation = FindNext;
    static_cast<void>(findReplace_->StartSearch());
}

void CorvaneDravikFrame::OnFindPrevious(wxCommandEvent&) {
    // A backward search exists only for plain and extended texts.
    if (findReplace_->GetSearchParameters().mode == RegularExpression) return;
    findReplace_->GetSearchParameters().operation = FindPrevious;
    static_cast<void>(findReplace_->StartSearch());
}

// Gives the editor only if it is now current and its path equals the requested one exactly. A
// caller can then write at match positions without touching some other document; null means the
// file must be reported as skipped.
TextEditBase* CorvaneDravikFrame::OpenEditorFor(const std::string& path) {
    TextEditNotebook* notebook = GetEditorNotebook();
    if (!notebook->OpenFile(path, 0)) return nullptr;
    TextEditBase* editor = notebook->currentEditor;
    return editor && editor->GetPath() == path ? editor : nullptr;
}

void CorvaneDravikFrame::ShowSearchResults(int requestId) {
    SearchParameters parameters;
    std::vector<SearchMatch> matches;
    // Nothing in the window is touched unless the engine hands over results for this request.
    if (!SearchEngine::instance().takeResults(requestId, parameters, matches)) return;
    auto finishFilesSearch = [&] {
        findReplace_->ResetFindInFilesButtons();
        animationCtrl_->Stop();
        animationCtrl_->Hide();
    };
    // Every file whose matches stay as they were is named with the reason.
    auto reportSkipped = [&](const std::string& path) {
        AppendToMainLog("Replace skipped: '" + path + "' could not be opened in an editor; nothing was written.\n");
    };
    // Checks both the document's own read-only state and the control's flag, and logs the reason
    // with the number of matches left alone. Callers must ask before any edit.
    auto writable = [&](TextEditBase* editor, size_t matchCount) {
        if (!editor->IsReadOnlyDocument() && !editor->GetReadOnly()) return true;
        const std::string& reason = editor->GetReadOnlyReason();
        AppendToMainLog("Replace skipped: '" + editor->GetPath() +
                        "': " + (reason.empty() ? "it is read-only" : reason) + "; " + std::to_string(matchCount) +
                        (matchCount == 1 ? " match was" : " matches were") + " not replaced.\n");
        return false;
    };
    switch (parameters.operation) {
        case FindPrevious:
        case FindNext: {
            TextEditBase* editor = GetEditorNotebook()->currentEditor;
            if (matches.empty() || !editor) break;
            const SearchMatch& match = matches.front();
            editor->GoToLine(match.line - 1, true);
            editor->ClearSelections();
            editor->SetSelection(match.position, match.position + match.length);
            editor->SetCurrentPos(match.position + match.length);
            break;
        }
        case FindInFiles: {
            // In extended mode the typed escapes are resolved, so the heading shows the text that
            // was really searched for.
            const std::string header =
                parameters.mode == Extended ? SearchUtil::unescape(parameters.findText) : parameters.findText;
            ShowToolPage(searchResults_);
            searchResults_->ShowResults(matches, header);
            finishFilesSearch();
            break;
        }
        case Replace: {
            if (matches.empty()) break;
            const SearchMatch& match = matches.front();
            TextEditBase* editor = OpenEditorFor(match.path);
            if (!editor) {
                reportSkipped(match.path);
                break;
            }
            if (!writable(editor, 1)) break;
            editor->SetTargetStart(match.position);
            editor->SetTargetEnd(match.position + match.length);
            // The explicit length lets a replacement hold zero bytes, and a length of 0 deletes
            // the match.
            editor->ReplaceTargetRaw(match.replacement.c_str(), int(match.replacement.size()));
            editor->GoToLine(match.line - 1, false);
            editor->ClearSelections();
            editor->SetCurrentPos(match.position);
            // The new text is selected by its own length: 3 bytes at 40 replaced by 5 leave 40 to
            // 45 selected.
            editor->SetSelection(match.position, match.position + int(match.replacement.size()));
            break;
        }
        case ReplaceAll: {
            // One run of matches per file, each written last to first by its own editor.
            for (size_t first = 0; first < matches.size();) {
                // Paths a, a, b give the runs [0, 2) and [2, 3). Matches of one file must be
                // neighbours: a later second run for the same path would use positions found
                // before the first run changed the text.
                size_t end = first + 1;
                while (end < matches.size() && matches[end].path == matches[first].path) ++end;
                const std::vector<SearchMatch> run(matches.begin() + long(first), matches.begin() + long(end));
                if (TextEditBase* editor = OpenEditorFor(run.front().path)) {
                    if (writable(editor, run.size())) editor->ApplyReplacements(run);
                } else {
                    reportSkipped(run.front().path);
                }
                // A file that was skipped does not stop the ones after it.
                first = end;
            }
            // Also reached with no matches at all, so the buttons and the animation are reset in
            // that case too.
            finishFilesSearch();
            break;
        }
        default: break;
    }
}

// A bare command event of these types carries no request: it is ignored.
void CorvaneDravikFrame::OnSearchFinished(wxCommandEvent& event) {
    auto* finished = dynamic_cast<SearchFinishedEvent*>(&event);
    if (!finished) return;
    ShowSearchResults(finished->requestId);
    // Set even if no results could be taken, so that the last "Search n%" text does not linger.
    SetStatusText(_("Ready"), 0);
}

void CorvaneDravikFrame::OnSearchProgress(wxCommandEvent& event) {
    auto* progress = dynamic_cast<SearchProgressEvent*>(&event);
    if (!progress) return;
    // The engine's fraction is cut, not rounded: 0.426 shows as 42%.
    const int percent = int(progress->progress * 100.0f);
    SetStatusText(wxString::Format("Search %d%%", percent), 0);
    // A finished search sends 0, which empties the bar instead of leaving it full.
    findReplace_->SetProgress(percent < 100 ? percent : 0);
}

void CorvaneDravikFrame::OnStatusSearchAnimation(wxCommandEvent& event) {
    auto* animation = dynamic_cast<StatusSearchAnimationEvent*>(&event);
    if (!animation) return;
    // The same control is also stopped by ShowSearchResults when a search or replacement across
    // files ends.
    if (animation->start) {
        animationCtrl_->Show();
        animationCtrl_->Play();
    } else {
        animationCtrl_->Stop();
        animationCtrl_->Hide();
    }
}
