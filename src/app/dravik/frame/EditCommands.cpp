// Commands on the current editor: undo, comments, lines, folding, line endings, encodings, tabs.
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/editor/ui/TextEditXML.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/frame/GotoLineDialog.h"
#include "app/dravik/search/ui/FindReplaceDialog.h"
#include "app/dravik/search/ui/OpenFileFastDialog.h"

#include <wx/menu.h>
#include <wx/toolbar.h>

#include <string>

namespace {
// The text from the start of the selection's first line to the start of the line after its last.
std::string SelectedLinesText(TextEditBase* editor) {
    const int first = editor->LineFromPosition(editor->GetSelectionStart());
    const int last = editor->LineFromPosition(editor->GetSelectionEnd());
    const int begin = editor->PositionFromLine(first);
    // The document's last line has no following line to take a start from, so the document length
    // serves as the end.
    const int end = last + 1 < editor->GetLineCount() ? editor->PositionFromLine(last + 1) : editor->GetLength();
    return editor->GetTextRange(begin, end).utf8_string();
}

void CommentLua(TextEditBase* editor, const char* prefix, bool comment) {
    // Accepting null lets the debug and profile commands pass currentLuaEditor straight on; on a
    // page that is not Lua they do nothing.
    if (!editor) return;
    if (comment)
        editor->CommentLines(prefix);
    else
        editor->UncommentLines(prefix);
}
}  // namespace

void CorvaneDravikFrame::OnUndo(wxCommandEvent&) {
    // With no current page the pointer is null and the command does nothing; the other commands in
    // this file guard themselves the same way.
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) editor->Undo();
}

void CorvaneDravikFrame::OnRedo(wxCommandEvent&) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) editor->Redo();
}

// Lua pages take "--" comments, XML pages "<!-- -->" ones; on other pages the commands do nothing.
void CorvaneDravikFrame::OnComment(wxCommandEvent&) {
    TextEditNotebook* notebook = GetEditorNotebook();
    // Lua is tried first. A dynamic_cast of null gives null, so a page that is neither Lua nor XML
    // passes both branches.
    if (notebook->currentLuaEditor)
        CommentLua(notebook->currentLuaEditor, "--", true);
    else if (auto* xml = dynamic_cast<TextEditXML*>(notebook->currentXmlEditor))
        xml->CommentLines();
}
void CorvaneDravikFrame::OnUncomment(wxCommandEvent&) {
    TextEditNotebook* notebook = GetEditorNotebook();
    if (notebook->currentLuaEditor)
        CommentLua(notebook->currentLuaEditor, "--", false);
    else if (auto* xml = dynamic_cast<TextEditXML*>(notebook->currentXmlEditor))
        xml->UncommentLines();
}

// Decides from the whole selected lines, even if the selection covers just part of them. With "a =
// 1" and "--b = 2" selected, the marker is found and uncommenting is applied to the selection;
// commenting happens only when no selected line contains it.
void CorvaneDravikFrame::OnToggleComment(wxCommandEvent&) {
    TextEditNotebook* notebook = GetEditorNotebook();
    if (TextEditBase* editor = notebook->currentLuaEditor) {
        // "--" anywhere in the lines, also inside a string, means they are commented.
        CommentLua(editor, "--", SelectedLinesText(editor).find("--") == std::string::npos);
    } else if (auto* xml = dynamic_cast<TextEditXML*>(notebook->currentXmlEditor)) {
        // Only the opening marker is looked for; a closing "-->" alone does not count as
        // commented.
        if (SelectedLinesText(xml).find("<!--") != std::string::npos)
            xml->UncommentLines();
        else
            xml->CommentLines();
    }
}

void CorvaneDravikFrame::OnCommentDebug(wxCommandEvent&) {
    // The longer prefix marks lines for this command pair. The same prefix has to be used for
    // removing as for adding, here and in the profile pair.
    CommentLua(GetEditorNotebook()->currentLuaEditor, "--#debug", true);
}
void CorvaneDravikFrame::OnUncommentDebug(wxCommandEvent&) {
    CommentLua(GetEditorNotebook()->currentLuaEditor, "--#debug", false);
}
void CorvaneDravikFrame::OnCommentProfile(wxCommandEvent&) {
    CommentLua(GetEditorNotebook()->currentLuaEditor, "--#profile", true);
}
void CorvaneDravikFrame::OnUncommentProfile(wxCommandEvent&) {
    CommentLua(GetEditorNotebook()->currentLuaEditor, "--#profile", false);
}

void CorvaneDravikFrame::OnMoveLineUp(wxCommandEvent&) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) editor->MoveSelectedLinesUp();
}
void CorvaneDravikFrame::OnMoveLineDown(wxCommandEvent&) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) editor->MoveSelectedLinesDown();
}

void CorvaneDravikFrame::OnGoToLine(wxCommandEvent&) {
    TextEditBase* editor = GetEditorNotebook()->currentEditor;
    if (!editor) return;
    GotoLineDialog dialog(this, editor->GetPath(), editor->GetCurrentLine());
    // The modal result is dropped and nothing here moves the caret afterwards, so the jump is left
    // to the dialog.
    static_cast<void>(dialog.ShowModal());
}

void CorvaneDravikFrame::OnGoToFile(wxCommandEvent&) {
    TextEditNotebook* notebook = GetEditorNotebook();
    // ShowAt gets screen coordinates, hence the conversion of the notebook's top left corner.
    openFileFast_->ShowAt(notebook->ClientToScreen(wxPoint(0, 0)));
}

void CorvaneDravikFrame::OnConvertEol(wxCommandEvent& event) {
    TextEditBase* editor = GetEditorNotebook()->currentEditor;
    if (!editor) return;
    // Any menu id other than ID_EOL_CRLF selects LF.
    const int mode = event.GetId() == ID_EOL_CRLF ? wxSTC_EOL_CRLF : wxSTC_EOL_LF;
    // ConvertEOLs rewrites the line ends already in the text, while SetEOLMode governs those typed
    // later, so both are needed to keep the document uniform. After that the mixed mark no longer
    // applies, and UpdateEditorState runs last so that the menu reads the new mode.
    editor->ConvertEOLs(mode);
    editor->SetEOLMode(mode);
    editor->SetMixedLineEndings(false);
    UpdateEditorState(editor);
}

void CorvaneDravikFrame::OnConvertEncoding(wxCommandEvent& event) {
    TextEditBase* editor = GetEditorNotebook()->currentEditor;
    if (!editor) return;
    // The encoding number is the distance of the menu id from ID_ENCODING_LATIN1: that id gives 0,
    // the next two give 1 and 2. The ids must therefore stay consecutive and in the order of the
    // encoding numbers.
    editor->SetEncoding(event.GetId() - ID_ENCODING_LATIN1);
    UpdateEditorState(editor);
}

void CorvaneDravikFrame::OnFold(wxCommandEvent&) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) editor->FoldCurrentBlock(true);
}
void CorvaneDravikFrame::OnUnfold(wxCommandEvent&) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) editor->FoldCurrentBlock(false);
}

void CorvaneDravikFrame::OnFoldAll(wxCommandEvent&) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) {
        // An explicit contract, and expand in OnUnfoldAll, gives the same result whatever is
        // folded at the moment, which a toggle would not.
        editor->FoldAll(wxSTC_FOLDACTION_CONTRACT);
        editor->Refresh();
    }
}
void CorvaneDravikFrame::OnUnfoldAll(wxCommandEvent&) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) {
        editor->FoldAll(wxSTC_FOLDACTION_EXPAND);
        editor->Refresh();
    }
}

void CorvaneDravikFrame::ToggleFoldLevel(int level) {
    if (TextEditBase* editor = GetEditorNotebook()->currentEditor) editor->ToggleFoldLevel(level);
}
// The handlers count levels from 1 and ToggleFoldLevel from 0, so level 1 passes 0 and level 6
// passes 5.
void CorvaneDravikFrame::OnToggleFoldLevel1(wxCommandEvent&) { ToggleFoldLevel(0); }
void CorvaneDravikFrame::OnToggleFoldLevel2(wxCommandEvent&) { ToggleFoldLevel(1); }
void CorvaneDravikFrame::OnToggleFoldLevel3(wxCommandEvent&) { ToggleFoldLevel(2); }
void CorvaneDravikFrame::OnToggleFoldLevel4(wxCommandEvent&) { ToggleFoldLevel(3); }
void CorvaneDravikFrame::OnToggleFoldLevel5(wxCommandEvent&) { ToggleFoldLevel(4); }
void CorvaneDravikFrame::OnToggleFoldLevel6(wxCommandEvent&) { ToggleFoldLevel(5); }

// Brings the menu, toolbar, find dialog, title and status text in line with the given editor; null
// stands for no editor. Commands that change the line ending or encoding call it afterwards, as
// nothing here watches for such changes.
void CorvaneDravikFrame::UpdateEditorState(TextEditBase* editor) {
    auto enable = [this](int id, bool on) {
        // The bar or the item may be absent, and wxMenuBar::Enable asserts on an id it does not
        // hold, so the item is looked up first.
        if (wxMenuBar* bar = GetMenuBar(); bar && bar->FindItem(id)) bar->Enable(id, on);
    };
    auto enableWithTool = [&](int id, bool on) {
        enable(id, on);
        if (wxToolBar* tools = GetFileToolbar(); tools && tools->FindById(id)) tools->EnableTool(id, on);
    };
    findReplace_->SetCurrentEditor(editor);
    if (editor) {
        enableWithTool(ID_UNDO, editor->CanUndo());
        enableWithTool(ID_REDO, editor->CanRedo());
        const int encoding = editor->GetEncoding();
        // The encoding in use is greyed out and the other two are offered: for encoding 1, items 0
        // and 2 are enabled and item 1 is disabled. A number outside 0 to 2 leaves the items as
        // they were.
        if (encoding >= 0 && encoding <= 2)
            for (int i = 0; i < 3; ++i) enable(ID_ENCODING_LATIN1 + i, i != encoding);
        // Only the line ending not in use is offered, and every mode other than CRLF counts as LF
        // here.
        const bool crlf = editor->GetEOLMode() == wxSTC_EOL_CRLF;
        enable(ID_EOL_CRLF, !crlf);
        enable(ID_EOL_LF, crlf);
    } else {
        enableWithTool(ID_UNDO, false);
        enableWithTool(ID_REDO, false);
        // One loop disables the line ending and encoding items together, which relies on their ids
        // running without gaps from ID_EOL_CRLF to ID_ENCODING_UTF8_BOM.
        for (int id = ID_EOL_CRLF; id <= ID_ENCODING_UTF8_BOM; ++id) enable(id, false);
    }
    // The title follows the notebook's current page, not the editor passed in; a null path becomes
    // an empty text.
    const char* path = GetEditorNotebook()->GetCurrentFilePath();
    UpdateTitle(path ? path : "");
    SetStatusText("", 2);
}

void CorvaneDravikFrame::OnReopenTab(wxCommandEvent& event) {
    const std::string path = GetEditorNotebook()->PopClosedDocument();
    // An empty path means there is no closed document to reopen.
    if (!path.empty()) OpenFile(path, false);
}

void CorvaneDravikFrame::OnCloseTab(wxCommandEvent& event) {
    TextEditNotebook* notebook = GetEditorNotebook();
    const int page = notebook->GetSelection();
    // GetSelection is -1 when no page is open. The bounds cover the current page alone: for page 2
    // they are 2 and 3.
    if (page >= 0) static_cast<void>(notebook->ConfirmSaveChanges(page, page + 1, false, false, false));
}

void CorvaneDravikFrame::OnCloseAllTabs(wxCommandEvent& event) { static_cast<void>(GetEditorNotebook()->CloseAll()); }
