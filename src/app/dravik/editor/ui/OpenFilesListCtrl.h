#pragma once
// One row per document open in the editor notebook: the file name, "*" for unsaved changes,
// brackets for rows the user pinned. Rows stay sorted by label; they are matched to entries by
// the entry id kept as item data. The notebook adds, renames, marks, selects and removes rows.

#include <cstdint>
#include <string>
#include <vector>

#include <wx/listctrl.h>

enum OpenFilesCommandId : int {
    ID_OPEN_FILES_CLOSE = 6050,
    ID_OPEN_FILES_CLOSE_ALL_BUT_THIS = 6052,
    ID_OPEN_FILES_CLOSE_ALL_UNCHANGED = 6055,
    ID_OPEN_FILES_PIN = 6066,
};

class OpenFilesListCtrl : public wxListCtrl {
public:
    struct Entry {
        int32_t id = 0;
        std::string path;
        bool pinned = false;
        bool modified = false;
    };

    explicit OpenFilesListCtrl(wxWindow* parent);

    void SetNotebookHandler(wxEvtHandler* handler) { notebookHandler_ = handler; }
    wxEvtHandler* GetNotebookHandler() const { return notebookHandler_; }

    void Add(const std::string& path);
    void Rename(const std::string& oldPath, const std::string& newPath);
    // Index of the first entry with the path and the row carrying its id; false when no row has it.
    bool Find(const std::string& path, int& entryIndex, long& row) const;
    void Remove(const std::string& path);
    void Clear();
    void Mark(const std::string& path, bool modified);
    void Select(const std::string& path);
    wxString Label(size_t entryIndex) const;
    // Flips the pin of the context row's entry and sorts its row again.
    void TogglePin();

    const std::vector<Entry>& GetEntries() const { return entries_; }
    long GetContextRow() const { return contextRow_; }
    // The row a right click names (set by the right click before its menu opens).
    void SetContextRow(long row) { contextRow_ = row; }
    // Row label texts in display order (tests and the screenshot check).
    std::vector<std::string> GetRowLabels() const;

private:
    void OnItemSelected(wxListEvent& event);
    void OnItemRightClick(wxListEvent& event);
    void OnForwardedCommand(wxCommandEvent& event);
    void OnPin(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMiddleDown(wxMouseEvent& event);

    long RowOfId(int32_t id) const;
    long SortedRow(const wxString& label) const;
    int EntryOfId(int32_t id) const;
    void SendOpen(const std::string& path);

    std::vector<Entry> entries_;
    int32_t nextId_ = 0;
    wxEvtHandler* notebookHandler_ = nullptr;
    long contextRow_ = -1;

    wxDECLARE_EVENT_TABLE();
};
