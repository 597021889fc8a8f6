/*
 * Keeps a vector of entries and the list rows in step, joined by an id stored as item data, since
 * vector indices and row numbers change independently of each other. The notebook's calls name a
 * document by path, which Find turns into an entry index and a row. User clicks go the other way,
 * from row to id to entry, and end in an open event or a menu command passed to the notebook
 * handler. Those commands carry no path, so the clicked document is opened first and thereby
 * becomes the one they apply to.
 */
#include "app/dravik/editor/ui/OpenFilesListCtrl.h"

#include "app/dravik/shell/DravikEvents.h"
#include "base/PathUtil.h"

#include <wx/menu.h>

wxBEGIN_EVENT_TABLE(OpenFilesListCtrl, wxListCtrl) EVT_LIST_ITEM_SELECTED(wxID_ANY, OpenFilesListCtrl::OnItemSelected)
    EVT_LIST_ITEM_RIGHT_CLICK(wxID_ANY, OpenFilesListCtrl::OnItemRightClick)
        EVT_MENU(ID_OPEN_FILES_CLOSE, OpenFilesListCtrl::OnForwardedCommand)
            EVT_MENU(ID_OPEN_FILES_CLOSE_ALL_BUT_THIS, OpenFilesListCtrl::OnForwardedCommand)
                EVT_MENU(ID_OPEN_FILES_CLOSE_ALL_UNCHANGED, OpenFilesListCtrl::OnForwardedCommand)
                    EVT_MENU(ID_OPEN_FILES_PIN, OpenFilesListCtrl::OnPin) EVT_SIZE(OpenFilesListCtrl::OnSize)
                        wxEND_EVENT_TABLE()

                            OpenFilesListCtrl::OpenFilesListCtrl(wxWindow* parent)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxLC_SORT_ASCENDING, wxDefaultValidator, "listCtrl") {
    // The width is just a start value; OnSize fits the column to the control.
    InsertColumn(0, "File Name", wxLIST_FORMAT_LEFT, FromDIP(200));
    // The rows' mouse events reach the inner window that draws them, not the control.
    for (wxWindow* child : GetChildren()) child->Bind(wxEVT_MIDDLE_DOWN, &OpenFilesListCtrl::OnMiddleDown, this);
}

// The star goes on before the brackets, so a pinned and modified "main.lua" reads "[main.lua*]".
// Rows are sorted by this text, marks included.
wxString OpenFilesListCtrl::Label(size_t entryIndex) const {
    const Entry& entry = entries_[entryIndex];
    std::string name;
    PathUtil::getFileName(entry.path, name, true);
    if (entry.modified) name += "*";
    if (entry.pinned) name = "[" + name + "]";
    return wxString::FromUTF8(name);
}

// Searches the rows one by one and returns -1 when none carries the id.
long OpenFilesListCtrl::RowOfId(int32_t id) const {
    for (long row = 0; row < GetItemCount(); ++row)
        if (int32_t(GetItemData(row)) == id) return row;
    return -1;
}

// The index is good only until an entry is removed, as later entries then move down by one.
int OpenFilesListCtrl::EntryOfId(int32_t id) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id) return int(i);
    return -1;
}

void OpenFilesListCtrl::Add(const std::string& path) {
    Entry entry;
    // Ids are not used again, not even after Clear, so an old id cannot come to mean another
    // entry.
    entry.id = nextId_++;
    entry.path = path;
    entries_.push_back(entry);
    // The entry has to be in the vector first, because Label reads it by index. InsertItem returns
    // the row actually used, and that row gets the id.
    const long row = InsertItem(SortedRow(Label(entries_.size() - 1)), Label(entries_.size() - 1));
    SetItemData(row, entry.id);
}

// The toolkit's list on this platform does not keep the rows sorted itself: a new row goes
// after the rows whose labels sort before it or equal it (letter case aside), as a sorted
// native list places it.
long OpenFilesListCtrl::SortedRow(const wxString& label) const {
    // With the rows "a.lua", "B.lua" and "c.lua", a new "b.lua" passes the first two, the second
    // being equal apart from case, and gets row 2.
    long row = 0;
    while (row < GetItemCount() && GetItemText(row).CmpNoCase(label) <= 0) ++row;
    return row;
}

// The outputs are meant for use only after true, which is why the callers leave them uninitialised
// and return at once on false. Paths are compared exactly, letter case included.
bool OpenFilesListCtrl::Find(const std::string& path, int& entryIndex, long& row) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].path != path) continue;
        entryIndex = int(i);
        row = RowOfId(entries_[i].id);
        return row >= 0;
    }
    return false;
}

void OpenFilesListCtrl::Rename(const std::string& oldPath, const std::string& newPath) {
    int index;
    long row;
    if (!Find(oldPath, index, row)) return;
    entries_[size_t(index)].path = newPath;
    SetItemText(row, Label(size_t(index)));
}

void OpenFilesListCtrl::Remove(const std::string& path) {
    int index;
    long row;
    if (!Find(path, index, row)) return;
    // The row goes first, while its number from Find is still valid. Entries behind the erased one
    // change their index, but their rows still find them by id.
    DeleteItem(row);
    entries_.erase(entries_.begin() + index);
}

void OpenFilesListCtrl::Clear() {
    DeleteAllItems();
    entries_.clear();
}

void OpenFilesListCtrl::Mark(const std::string& path, bool modified) {
    int index;
    long row;
    if (!Find(path, index, row)) return;
    entries_[size_t(index)].modified = modified;
    SetItemText(row, Label(size_t(index)));
}

void OpenFilesListCtrl::Select(const std::string& path) {
    int index;
    long row;
    if (!Find(path, index, row)) return;
    // Selecting raises the selected event, which would open the path again: already open, it
    // only selects its page, which is the page being selected now.
    SetEvtHandlerEnabled(false);
    // This raises its event synchronously, so switching the handler off around this single call is
    // enough.
    SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    SetEvtHandlerEnabled(true);
}

// The event is handled before this returns, so the callers can rely on the open having been dealt
// with when they send a command next.
void OpenFilesListCtrl::SendOpen(const std::string& path) {
    OpenFileEvent open(EVT_OPEN_FILE, GetId());
    open.path = path;
    open.selectInExplorer = true;
    open.SetEventObject(this);
    GetEventHandler()->ProcessEvent(open);
}

void OpenFilesListCtrl::OnItemSelected(wxListEvent& event) {
    const int index = EntryOfId(int32_t(event.GetData()));
    if (index < 0) return;
    // Copied, because handling the open event may change entries_ and would invalidate a reference
    // into it.
    const std::string path = entries_[size_t(index)].path;
    SendOpen(path);
}

void OpenFilesListCtrl::OnItemRightClick(wxListEvent& event) {
    const long row = event.GetIndex();
    if (row < 0) return;
    const int index = EntryOfId(int32_t(GetItemData(row)));
    if (index < 0) return;
    // Remembered for TogglePin, which runs from the menu command and has no row of its own.
    contextRow_ = row;
    const std::string path = entries_[size_t(index)].path;
    SendOpen(path);
    wxMenu menu;
    menu.Append(ID_OPEN_FILES_CLOSE, "Close");
    menu.Append(ID_OPEN_FILES_CLOSE_ALL_BUT_THIS, "Close All BUT this");
    menu.Append(ID_OPEN_FILES_CLOSE_ALL_UNCHANGED, "Close All Unchanged");
    menu.Append(ID_OPEN_FILES_PIN, entries_[size_t(index)].pinned ? "Unpin" : "Pin");
    PopupMenu(&menu);
}

void OpenFilesListCtrl::OnForwardedCommand(wxCommandEvent& event) {
    if (!notebookHandler_) return;
    // A fresh event with the same id is sent, so the notebook handler has to know the ids of this
    // menu. Without a handler the command does nothing.
    wxCommandEvent forwarded(wxEVT_MENU, event.GetId());
    notebookHandler_->ProcessEvent(forwarded);
}

void OpenFilesListCtrl::TogglePin() {
    // The remembered row may be gone by now, so it is checked against the current number of rows.
    if (contextRow_ < 0 || contextRow_ >= GetItemCount()) return;
    const int32_t id = int32_t(GetItemData(contextRow_));
    const int index = EntryOfId(id);
    if (index < 0) return;
    entries_[size_t(index)].pinned = !entries_[size_t(index)].pinned;
    // The brackets change the label and with it the sort position, so the row is taken out and
    // inserted anew. The new row has no item data and needs the id again; the entry itself stays
    // at its index.
    DeleteItem(contextRow_);
    const long row = InsertItem(SortedRow(Label(size_t(index))), Label(size_t(index)));
    SetItemData(row, id);
    contextRow_ = row;
}

void OpenFilesListCtrl::OnPin(wxCommandEvent&) { TogglePin(); }

void OpenFilesListCtrl::OnSize(wxSizeEvent& event) {
    SetColumnWidth(0, GetClientSize().GetWidth());
    event.Skip();
}

void OpenFilesListCtrl::OnMiddleDown(wxMouseEvent& event) {
    const wxPoint point =
        ScreenToClient(static_cast<wxWindow*>(event.GetEventObject())->ClientToScreen(event.GetPosition()));
    for (long row = 0; row < GetItemCount(); ++row) {
        wxRect rect;
        if (!GetItemRect(row, rect) || !rect.Contains(point)) continue;
        const int index = EntryOfId(int32_t(GetItemData(row)));
        if (index < 0) continue;
        const std::string path = entries_[size_t(index)].path;
        // Opening selects the document's page, which the close command below then applies to.
        SendOpen(path);
        if (notebookHandler_) {
            wxCommandEvent close(wxEVT_MENU, ID_OPEN_FILES_CLOSE);
            notebookHandler_->ProcessEvent(close);
        }
        // Closing may have removed rows, so the loop must not go on with its old row numbers.
        return;
    }
}

std::vector<std::string> OpenFilesListCtrl::GetRowLabels() const {
    std::vector<std::string> labels;
    for (long row = 0; row < GetItemCount(); ++row) labels.push_back(GetItemText(row).utf8_string());
    return labels;
}
