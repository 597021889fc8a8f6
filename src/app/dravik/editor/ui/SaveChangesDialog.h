#pragma once
// Asks before documents with unsaved changes are closed: "Yes to all" has the main frame save
// every listed document (one SaveFileEvent each, in order) and answers OK (5100); "No to all"
// answers OK without saving; "Cancel" and any key answer Cancel (5101).

#include <vector>

#include <wx/dialog.h>

class TextEditBase;
class wxGrid;

enum SaveChangesDialogId : int {
    ID_SAVE_CHANGES_YES_TO_ALL = 6066,
    ID_SAVE_CHANGES_NO_TO_ALL = 6067,
    ID_SAVE_CHANGES_CANCEL = 6068,
};

class SaveChangesDialog : public wxDialog {
public:
    SaveChangesDialog(wxWindow* parent, bool saveProject, const std::vector<TextEditBase*>& editors);

    const std::vector<TextEditBase*>& GetEditorsToSave() const { return editors_; }
    wxGrid* GetGrid() const { return grid_; }
    // True once "Yes to all" sent its save events.
    bool SavedAll() const { return savedAll_; }

    // A document whose text comes from the game: never offered for saving.
    static bool IsRemoteDocument(const TextEditBase* editor);

private:
    void OnYesToAll(wxCommandEvent& event);
    void OnNoToAll(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    wxWindow* parent_;
    bool saveProject_;
    std::vector<TextEditBase*> editors_;
    wxGrid* grid_ = nullptr;
    bool savedAll_ = false;

    wxDECLARE_EVENT_TABLE();
};
