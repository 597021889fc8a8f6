// Closing pages with the save-changes question, the tab menu, saving under a new name, renames,
// external changes and the line-ending and encoding questions.
#include "app/dravik/editor/ui/OpenFilesListCtrl.h"
#include "app/dravik/editor/ui/SaveChangesDialog.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ui/AppUtilUI.h"
#include "app/dravik/project/ProjectModel.h"
#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/platform/ShellServices.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <algorithm>

namespace {
// Checked after "Yes to all" to find documents whose save did not go through; unlike
// needsSaveQuestion it also counts a read-only document that is reported modified.
bool isModified(const TextEditBase* editor) { return editor->GetModify() || editor->IsReportedModified(); }
// What the tab marks with "*" is asked about too: a document whose file vanished failed to load
// again and is modified without the control knowing.
bool needsSaveQuestion(const TextEditBase* editor) {
    // The control's own flag is enough by itself, while the reported one counts just for a
    // document that can be written. A read-only document that is reported modified but unchanged
    // in the control closes without a question.
    return editor->GetModify() || (editor->IsReportedModified() && !editor->IsReadOnlyDocument());
}
}  // namespace

// Works on the pages in [first, end), clipped to the pages that exist: it collects them, asks one
// question for all modified documents, then closes. False means Cancel, where nothing closes, or a
// failed save, where the other pages of the range still close. With askOnly nothing is closed in
// either case and the result tells the caller whether to go on.
bool TextEditNotebook::ConfirmSaveChanges(int first, int end, bool skipCurrent, bool skipModified, bool askOnly) {
    std::vector<TextEditBase*> modified;
    // Holds a copy of each document, so the closing loop does not depend on map entries that
    // ClosePage erases.
    std::vector<std::pair<int, NotebookDocument>> toClose;
    const int selected = GetSelection();
    for (int i = std::max(first, 0); i < end && size_t(i) < GetPageCount(); ++i) {
        if (skipCurrent && i == selected) continue;
        NotebookDocument* document = GetPageDocument(i);
        if (!document) continue;
        if (TextEditBase* editor = document->text(); editor && needsSaveQuestion(editor)) {
            // The page enters neither list, so it stays open and raises no question.
            if (skipModified) continue;
            modified.push_back(editor);
        }
        toClose.emplace_back(i, *document);
    }

    bool result = true;
    if (!modified.empty()) {
        SaveChangesDialog dialog(this, false, modified);
        // wxID_OK stands for both "Yes to all" and "No to all", and SavedAll tells them apart.
        // After "No to all" the list stays whole, and the modified pages close with their changes
        // dropped.
        if (dialog.ShowModal() != wxID_OK) {
            result = false;
            toClose.clear();
        } else if (dialog.SavedAll()) {
            // A document whose save failed keeps its page: closing it would lose its changes.
            std::string names;
            for (TextEditBase* editor : dialog.GetEditorsToSave()) {
                // The dialog handles its save events before ShowModal returns, so a flag still set
                // here means that the save failed.
                if (!isModified(editor)) continue;
                std::erase_if(toClose, [&](const auto& entry) { return entry.second.editor == editor; });
                names += "\n" + editor->GetPath();
            }
            if (!names.empty()) {
                result = false;
                wxMessageBox(wxString::FromUTF8("These documents could not be saved and stay open:" + names), "Save",
                             wxOK | wxICON_WARNING, this);
            }
        }
    }
    // Goes from the highest index down, because deleting a page moves the later ones one place
    // left. If pages 0, 1 and 2 were collected and page 1 could not be saved, page 2 goes first
    // and index 0 still names the right page.
    if (!askOnly)
        for (auto it = toClose.rbegin(); it != toClose.rend(); ++it) ClosePage(it->second, it->first);
    if (GetPageCount() == 0) {
        host_->UpdateDocumentViews("");
        host_->UpdateEditorState(nullptr);
    }
    return result;
}

// Drops what refers to the editor before DeletePage destroys it. The document comes by value
// because its map entry is erased here. A page of -1 means there is no tab to delete, so only the
// bookkeeping is done.
bool TextEditNotebook::ClosePage(NotebookDocument document, int page) {
    if (document.editor == currentEditor) ClearCurrentEditors();
    inProject.erase(document.editor);
    if (lastChangedPage_ == document.editor) lastChangedPage_ = nullptr;
    for (auto it = documents.begin(); it != documents.end(); ++it) {
        if (it->second.editor != document.editor) continue;
        // The list row and the closed-documents history both need the key, so they are served
        // before the erase ends its life.
        if (openFiles_) openFiles_->Remove(it->first);
        closedDocuments.push_back(it->first);
        documents.erase(it);
        break;
    }
    if (page != -1) DeletePage(size_t(page));
    return true;
}

// Asks first with askOnly, so Cancel or a failed save leaves every page open. After that the pages
// go without further questions, and the history of closed documents is emptied too, which leaves
// PopClosedDocument nothing to return.
bool TextEditNotebook::CloseAll() {
    if (!ConfirmSaveChanges(0, int(GetPageCount()), false, false, true)) return false;
    // Both maps hold editor pointers and are emptied before the loop below destroys the editors.
    documents.clear();
    inProject.clear();
    if (openFiles_) openFiles_->Clear();
    closedDocuments.clear();
    while (GetPageCount() > 0) DeletePage(0);
    ClearCurrentEditors();
    lastChangedPage_ = nullptr;
    // As when the last page closes one by one: the frame's editor items, title and find target follow.
    host_->UpdateDocumentViews("");
    host_->UpdateEditorState(nullptr);
    return true;
}

// Uses the same condition as the "*" mark in the open files list: reported modified and not
// read-only. Image pages have no text editor and do not count.
bool TextEditNotebook::HasUnsavedChanges() {
    for (auto& [path, document] : documents)
        if (TextEditBase* editor = document.text();
            editor && editor->IsReportedModified() && !editor->IsReadOnlyDocument())
            return true;
    return false;
}

// Takes the most recently closed path off the history, or returns an empty string when there is
// none. A path closed twice is stored twice.
std::string TextEditNotebook::PopClosedDocument() {
    if (closedDocuments.empty()) return std::string();
    std::string path = closedDocuments.back();
    closedDocuments.pop_back();
    return path;
}

// --- Close commands ---------------------------------------------------------------------------

void TextEditNotebook::OnPageClose(wxAuiNotebookEvent& event) {
    // The veto keeps the notebook from deleting the page itself. ConfirmSaveChanges does the
    // closing, so the question and the bookkeeping in ClosePage are not bypassed.
    event.Veto();
    const int page = event.GetSelection();
    if (page >= 0) static_cast<void>(ConfirmSaveChanges(page, page + 1, false, false, false));
}

// Without a selection s is -1 and the range becomes [-1, 0), which holds no page.
void TextEditNotebook::OnCloseTab(wxCommandEvent&) {
    const int s = GetSelection();
    static_cast<void>(ConfirmSaveChanges(s, s + 1, false, false, false));
}

// Passes the whole range and lets skipCurrent leave out the selected page.
void TextEditNotebook::OnCloseAllButThis(wxCommandEvent&) {
    static_cast<void>(ConfirmSaveChanges(0, int(GetPageCount()), true, false, false));
}

// The end of the range is exclusive, so the selected page stays open. With page 2 selected, pages
// 0 and 1 close.
void TextEditNotebook::OnCloseAllToTheLeft(wxCommandEvent&) {
    static_cast<void>(ConfirmSaveChanges(0, GetSelection(), false, false, false));
}

void TextEditNotebook::OnCloseAllToTheRight(wxCommandEvent&) {
    static_cast<void>(ConfirmSaveChanges(GetSelection() + 1, int(GetPageCount()), false, false, false));
}

// With skipModified no document reaches the question, so this closes pages without showing the
// dialog.
void TextEditNotebook::OnCloseAllUnchanged(wxCommandEvent&) {
    static_cast<void>(ConfirmSaveChanges(0, int(GetPageCount()), false, true, false));
}

void TextEditNotebook::OnTabRightDown(wxAuiNotebookEvent& event) {
    const int page = event.GetSelection();
    if (page < 0) return;
    // The close commands of this menu work on the selection, so the clicked tab has to be selected
    // before the menu opens.
    SetSelection(size_t(page));
    wxMenu menu;
    menu.Append(ID_NOTEBOOK_CLOSE, "Close");
    menu.AppendSeparator();
    menu.Append(ID_NOTEBOOK_OPEN_IN_FILE_EXPLORER, "Open in File Explorer");
    menu.AppendSeparator();
    menu.Append(ID_EDITOR_CLOSE_ALL_BUT_THIS, "Close All BUT this");
    menu.Append(ID_EDITOR_CLOSE_ALL_TO_THE_LEFT, "Close All to the Left");
    menu.Append(ID_EDITOR_CLOSE_ALL_TO_THE_RIGHT, "Close All to the Right");
    menu.Append(ID_EDITOR_CLOSE_ALL_UNCHANGED, "Close All Unchanged");
    EditorVersionControl* versionControl = TextEditBase::GetVersionControl();
    if (currentEditor && versionControl && versionControl->isVersioned(currentEditor->GetPath())) {
        versionControl->queryItemStatus(currentEditor->GetPath());
        menu.AppendSeparator();
        // Kept while the menu is open: the item status that arrives meanwhile enables its items.
        svnSubmenu_ = AppUtil::appendSvnMenu(true);
        menu.AppendSubMenu(svnSubmenu_, "SVN");
    }
    PopupMenu(&menu);
    // The menu owns the appended submenu and destroys it on leaving this function, so the pointer
    // must not outlive it.
    svnSubmenu_ = nullptr;
}

void TextEditNotebook::OnOpenInFileExplorer(wxCommandEvent&) {
    NotebookDocument* document = GetPageDocument(GetSelection());
    if (!document) return;
    // The path travels as one argument, whatever it holds.
    Shell::showInFolder(PagePath(*document));
}

// --- Saving under a new name and renames ------------------------------------------------------

void TextEditNotebook::UpdateFileTime(TextEditBase* editor) {
    // A path that is still a key means a plain save. Recording the new file time keeps
    // OnChildFocus from taking our own write for a change by another program.
    if (auto it = documents.find(editor->GetPath()); it != documents.end()) {
        it->second.fileTime = FileUtil::getModificationTime(editor->GetPath());
        return;
    }
    // The path is not a key, so the editor was saved under a new name. Its entry is found by the
    // editor pointer and moved to the new key.
    auto it = std::find_if(documents.begin(), documents.end(),
                           [&](const auto& entry) { return entry.second.editor == editor; });
    if (it == documents.end()) return;
    // Document and old path are copied because both live in the entry that is erased further down.
    NotebookDocument document = it->second;
    const std::string oldPath = it->first;
    const std::string& newPath = editor->GetPath();
    if (openFiles_) {
        // Mark looks the entry up by path, so it works with the new path only after Rename.
        openFiles_->Rename(oldPath, newPath);
        openFiles_->Mark(newPath, editor->IsReportedModified() && !editor->IsReadOnlyDocument());
    }
    documents.erase(it);
    document.fileTime = FileUtil::getModificationTime(newPath);
    NotebookDocument& entry = documents[newPath] = document;
    if (editor == currentEditor) currentEditor = nullptr;
    const int page = GetPageIndex(editor);
    if (page != wxNOT_FOUND) {
        SetPageText(size_t(page), GetPageCaption(entry));
        SetPageToolTip(size_t(page), wxString::FromUTF8(newPath));
    }
    // The entry is passed by reference, so a replaced editor lands in the map itself.
    if (entry.kind & KindText) ReopenAsType(entry);
}

// Gives a document the editor that fits its new extension. The page keeps its place, but the old
// editor is destroyed, so callers must not use their editor pointer afterwards. Extensions are
// compared in lower case: ".LUA" counts as ".lua".
void TextEditNotebook::ReopenAsType(NotebookDocument& document) {
    TextEditBase* old = document.text();
    // A copy, since the path is still needed after DeletePage has destroyed the old editor.
    const std::string path = old->GetPath();
    std::string extension;
    PathUtil::getExtension(path, extension);
    StringUtil::toLower(extension);
    uint32_t fileType = 0;
    if (extension == ".lua")
        fileType = FileType::Lua;
    else if (extension == ".xml")
        fileType = FileType::Xml;
    else if (extension == ".scena")
        fileType = FileType::Scena;
    // An unlisted extension, or one whose kind the document already has, keeps the editor. ".xml"
    // and ".scena" share KindXml, so going from "a.xml" to "a.scena" replaces nothing. For a path
    // starting with "DPU:" the text is requested anew while the debugger is connected.
    if (!fileType || (document.kind & (fileType == FileType::Lua ? KindLua : KindXml))) {
        if (path.compare(0, 4, "DPU:") == 0 && host_->IsDebuggerConnected()) host_->RequestDocumentText(path);
        return;
    }
    uint32_t kind = 0;
    TextEditBase* editor = CreateEditor(path, fileType, 0, kind);
    document.kind |= kind;
    document.editor = editor;
    // The index has to be read while the old editor is still a page; the new one is inserted at
    // the same place.
    const int page = GetPageIndex(old);
    // The pointers to the old editor are dropped here and below, before DeletePage makes them
    // invalid.
    inProject.erase(old);
    inProject[editor] = ProjectModel::instance().isInSourcePaths(path);
    if (old == currentEditor) ClearCurrentEditors();
    if (lastChangedPage_ == old) lastChangedPage_ = nullptr;
    if (page == wxNOT_FOUND) {
        AddPage(editor, GetPageCaption(document), true, -1);
    } else {
        DeletePage(size_t(page));
        InsertPage(size_t(page), editor, GetPageCaption(document), false, -1);
        SetPageToolTip(size_t(page), wxString::FromUTF8(path));
        SetSelection(size_t(page));
    }
    // Selecting the page may already have run the page change for the new editor. It is called by
    // hand only when lastChangedPage_ does not name that editor.
    if (lastChangedPage_ != editor) PageChanged();
    editor->SetFocus();
}

namespace {
// True when path lies below folder: the folder's text followed by '/'.
bool isBelowFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    std::string prefix = folder;
    // The closing '/' keeps siblings apart: for the folder "src/ui" the path "src/ui/a.lua"
    // matches, while "src/uikit/a.lua" does not. The folder's own path does not count as below it.
    if (prefix.back() != '/') prefix += '/';
    return path.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

// Moves open documents to their new paths after a file or folder was renamed. Paths that are not
// open are skipped. The editor stays the same even if the extension changes, unlike in
// UpdateFileTime.
void TextEditNotebook::RenamePath(const std::string& oldPath, const std::string& newPath, bool isFolder) {
    // The pairs are collected first, because the second loop erases and inserts entries of the map
    // that is searched here. Renaming "src/old" to "src/new" turns "src/old/a.lua" into "src/new"
    // plus "/a.lua".
    std::vector<std::pair<std::string, std::string>> pairs;
    if (isFolder) {
        for (const auto& [path, document] : documents)
            if (isBelowFolder(path, oldPath)) pairs.emplace_back(path, newPath + path.substr(oldPath.size()));
    } else {
        pairs.emplace_back(oldPath, newPath);
    }
    for (const auto& [from, to] : pairs) {
        auto it = documents.find(from);
        if (it == documents.end()) continue;
        // Copied because the entry is erased before the document is stored under its new key.
        NotebookDocument document = it->second;
        if (document.kind & KindImage)
            static_cast<ImagePage*>(document.editor)->SetPath(to);
        else
            document.text()->SetPath(to);
        const int page = GetPageIndex(document.editor);
        if (page != wxNOT_FOUND) {
            SetPageText(size_t(page), GetPageCaption(document));
            SetPageToolTip(size_t(page), wxString::FromUTF8(to));
        }
        if (openFiles_) openFiles_->Rename(from, to);
        documents.erase(it);
        documents[to] = document;
    }
}

// --- External changes -------------------------------------------------------------------------

void TextEditNotebook::OnChildFocus(wxChildFocusEvent& event) {
    // Lets the default focus handling of the window classes run as well.
    event.Skip();
    NotebookDocument* document = FindDocument(event.GetWindow());
    if (!document) return;
    if (TextEditBase* editor = document->text()) {
        // Getting the focus is the moment for checking the file. Any difference in time counts, an
        // older one too, as when a backup was put back.
        const int64_t time = FileUtil::getModificationTime(editor->GetPath());
        if (time == 0) {
            // An untitled or remote document has no file; its text stays as it is.
            if (editor->IsLoaded()) static_cast<void>(editor->LoadFile());
        } else if (time != document->fileTime) {
            ConfirmReload(*document, time);
        } else if (editor->IsAnalysisOutdated()) {
            editor->ResetAnalysisState();
        }
        host_->EnableCommentCommands(true);
    } else {
        host_->EnableCommentCommands(false);
    }
}

void TextEditNotebook::ConfirmReload(NotebookDocument& document, int64_t time) {
    // Stored before the question, so each change is asked about once. Otherwise the focus coming
    // back from the message box would find the old time and ask again, and so would every later
    // focus after a "No".
    document.fileTime = time;
    TextEditBase* editor = document.text();
    // Nothing of the user's can be lost here, so the file is loaded without asking.
    if (!editor->IsReportedModified() || editor->IsReadOnlyDocument()) {
        static_cast<void>(editor->LoadFile());
        return;
    }
    std::string name;
    PathUtil::getFileName(editor->GetPath(), name, true);
    char text[2048];
    std::snprintf(text, sizeof(text),
                  "%s\n\nThis file has been modified by another program.\nDo you want to reload it and lose the "
                  "changes in the Corvane Dravik?",
                  name.c_str());
    if (wxMessageBox(wxString::FromUTF8(text), "Reload", wxICON_QUESTION | wxYES_NO, nullptr) == wxYES)
        static_cast<void>(editor->LoadFile());
}

// --- Modified state and the line-ending and encoding questions ---------------------------------

void TextEditNotebook::OnEditorStateChanged(wxCommandEvent&) {
    NotebookDocument* document = GetPageDocument(GetSelection());
    // Refreshed on each state change, as the document's path or the project's source paths may
    // differ from the last time.
    if (document) inProject[document->editor] = ProjectModel::instance().isInSourcePaths(PagePath(*document));
    if (!currentEditor) {
        // With no current editor there is nothing to report yet; the flag notes that a refresh is
        // due.
        pendingStateRefresh = true;
        return;
    }
    host_->UpdateEditorState(currentEditor);
    if (document) SetPageText(size_t(GetSelection()), GetPageCaption(*document));
    if (openFiles_)
        openFiles_->Mark(currentEditor->GetPath(),
                         currentEditor->IsReportedModified() && !currentEditor->IsReadOnlyDocument());
}

void TextEditNotebook::OnNotebookStateChanged(wxCommandEvent&) {
    // Held in a local, so both questions and their conversions concern the same editor even if the
    // current one changes while a box is open.
    TextEditBase* editor = currentEditor;
    if (!editor) return;
    const int preferred = editor->GetPreferredLineEnding();
    // A read-only document (the game's, an archive member) cannot be converted: nothing to ask.
    if (!editor->IsReadOnlyDocument() && (editor->HasMixedLineEndings() || editor->GetEOLMode() != preferred)) {
        std::string text = editor->GetPath();
        text += editor->HasMixedLineEndings() ? " has mixed line endings.\nDo you want to convert line endings to "
                                              : " does not have preferred line endings .\nDo you want to convert "
                                                "line endings to ";
        text += preferred == wxSTC_EOL_LF ? "Linux style?" : "Windows style?";
        if (wxMessageBox(wxString::FromUTF8(text), "Bad line endings.", wxICON_QUESTION | wxYES_NO, this) == wxYES) {
            // ConvertEOLs rewrites the endings already in the text, while SetEOLMode sets those of
            // lines typed later. Without the second call, the next Enter could mix them again.
            // After a "No" nothing changes, so the question can return.
            editor->ConvertEOLs(preferred);
            editor->SetEOLMode(preferred);
            editor->SetMixedLineEndings(false);
            host_->UpdateEditorState(editor);
        }
    }
    // The encoding question is put for the current Lua editor alone, and after the line endings,
    // so one document can raise both boxes in turn.
    if (editor == currentLuaEditor && !editor->IsEncodingAccepted()) {
        const std::string text = editor->GetPath() + " has wrong encoding.\nDo you want to convert encoding to UTF-8?";
        if (wxMessageBox(wxString::FromUTF8(text), "Wrong encoding detected.", wxICON_QUESTION | wxYES_NO, this) ==
            wxYES) {
            editor->SetEncoding(TextEditBase::Utf8);
            host_->UpdateEditorState(editor);
        }
    }
}
