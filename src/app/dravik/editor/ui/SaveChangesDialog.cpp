/*
 * Asks one question about a set of modified documents and, on "Yes to all", has them saved by
 * sending events to the parent window. The constructor filters the editors it is given into
 * editors_, which the grid shows row by row and the save loop walks. Both "Yes to all" and "No to
 * all" end with wxID_OK, so callers need the savedAll_ flag to tell them apart. The events are
 * handled before the dialog ends, which lets a caller check each editor for a failed save right
 * after ShowModal.
 */
#include "app/dravik/editor/ui/SaveChangesDialog.h"

#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/PathUtil.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxBEGIN_EVENT_TABLE(SaveChangesDialog, wxDialog) EVT_BUTTON(ID_SAVE_CHANGES_YES_TO_ALL, SaveChangesDialog::OnYesToAll)
    EVT_BUTTON(ID_SAVE_CHANGES_NO_TO_ALL, SaveChangesDialog::OnNoToAll)
        EVT_BUTTON(ID_SAVE_CHANGES_CANCEL, SaveChangesDialog::OnCancel) wxEND_EVENT_TABLE()

            bool SaveChangesDialog::IsRemoteDocument(const TextEditBase* editor) {
    // A path that starts with exactly "DPU:" counts as remote, and so does a read-only document
    // that is not loaded. Shorter paths just compare unequal.
    return editor->GetPath().compare(0, 4, "DPU:") == 0 || (!editor->IsLoaded() && editor->IsReadOnlyDocument());
}

SaveChangesDialog::SaveChangesDialog(wxWindow* parent, bool saveProject, const std::vector<TextEditBase*>& editors)
    : wxDialog(parent, wxID_ANY, "Save", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      parent_(parent),
      saveProject_(saveProject) {
    const int s = FromDIP(15);
    // Nothing made with new is deleted here: the controls are children of the dialog, and the
    // sizers belong to outer, which SetSizerAndFit hands over to it.
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->AddSpacer(s);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(row);
    row->AddSpacer(s);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    row->Add(inner);
    row->AddSpacer(s);
    auto* label = new wxStaticText(this, wxID_ANY, "Save changes to the following items?", wxDefaultPosition,
                                   wxSize(FromDIP(640), -1));
    inner->Add(label);
    inner->AddSpacer(s);
    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(640, 128)), wxWANTS_CHARS, "grid");
    // The grid starts with no rows and one column, and has to be created before labels and sizes
    // can be set.
    grid_->CreateGrid(0, 1, wxGrid::wxGridSelectRows);
    grid_->SetColLabelValue(0, "Files");
    grid_->SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
    grid_->SetColLabelSize(FromDIP(17));
    grid_->SetColSize(0, FromDIP(640));
    grid_->SetRowLabelSize(0);
    grid_->EnableEditing(false);
    inner->Add(grid_);
    inner->AddSpacer(s);

    for (TextEditBase* editor : editors) {
        const bool modified = editor->GetModify() || editor->IsReportedModified();
        // Documents left out here are neither listed nor sent for saving.
        if (!modified || IsRemoteDocument(editor)) continue;
        grid_->AppendRows(1);
        std::string name;
        PathUtil::getFileName(editor->GetPath(), name, true);
        grid_->SetCellValue(grid_->GetNumberRows() - 1, 0, wxString::FromUTF8(name));
        // Added together with its row, so row n of the grid shows editors_[n].
        editors_.push_back(editor);
    }

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_SAVE_CHANGES_YES_TO_ALL, "Yes to all"));
    buttons->AddSpacer(3);
    buttons->Add(new wxButton(this, ID_SAVE_CHANGES_NO_TO_ALL, "No to all"));
    buttons->AddSpacer(3);
    buttons->Add(new wxButton(this, ID_SAVE_CHANGES_CANCEL, "Cancel"));
    outer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 15);
    SetSizerAndFit(outer);
    Bind(wxEVT_CHAR_HOOK, &SaveChangesDialog::OnCharHook, this);
}

void SaveChangesDialog::OnYesToAll(wxCommandEvent&) {
    if (saveProject_) {
        // The project is saved ahead of the documents, and only if the caller asked for it.
        wxCommandEvent project(EVT_SAVE_PROJECT, 0);
        parent_->GetEventHandler()->ProcessEvent(project);
    }
    for (TextEditBase* editor : editors_) {
        SaveFileEvent save(EVT_SAVE_FILE, 0);
        save.editor = editor;
        parent_->GetEventHandler()->ProcessEvent(save);
    }
    // Says that saving was requested for every listed editor, not that it worked; the editors'
    // modified flags tell that.
    savedAll_ = true;
    EndModal(wxID_OK);
}

// Ends with wxID_OK but leaves savedAll_ unset, which tells the caller to go on without saving.
void SaveChangesDialog::OnNoToAll(wxCommandEvent&) { EndModal(wxID_OK); }
void SaveChangesDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void SaveChangesDialog::OnCharHook(wxKeyEvent&) {
    // Any key stops, Enter and Tab included; only a click on the two buttons goes on.
    EndModal(wxID_CANCEL);
}
