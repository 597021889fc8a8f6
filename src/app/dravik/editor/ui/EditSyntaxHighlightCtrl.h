#pragma once
// The "Fonts And Colors" page: per file type of the style store, the colour and bold, underline
// and italic flags of every named style and keyword block, and the words of a block. It edits a
// working copy; the preferences dialog writes the copy back on Apply.

#include "app/dravik/editor/SyntaxHighlightConfig.h"

#include <wx/panel.h>

#include <vector>

class wxCheckBox;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxComboBox;
class wxListBox;

class EditSyntaxHighlightCtrl : public wxPanel {
public:
    explicit EditSyntaxHighlightCtrl(wxWindow* parent);

    void LoadFromConfig();
    std::vector<FileTypeSyntax>& GetWorkingCopy() { return workingCopy_; }

    wxComboBox* GetFileTypeBox() const { return fileTypes_; }
    wxListBox* GetStyleList() const { return styleList_; }
    wxListBox* GetWordsList() const { return wordsList_; }
    wxColourPickerCtrl* GetColourPicker() const { return picker_; }
    wxCheckBox* GetBoldBox() const { return bold_; }
    wxCheckBox* GetUnderlineBox() const { return underline_; }
    wxCheckBox* GetItalicBox() const { return italic_; }

    void OnFileTypeSelected(wxCommandEvent& event);
    void OnStyleItemSelected(wxCommandEvent& event);
    void OnStyleControlChanged(wxCommandEvent& event);
    void OnColourChanged(wxColourPickerEvent& event);

private:
    // The addressed style of the current item, or null.
    SyntaxStyle* CurrentStyle();

    std::vector<FileTypeSyntax> workingCopy_;
    int currentFileType_ = -1;
    int currentStyleItem_ = -1;
    wxComboBox* fileTypes_ = nullptr;
    wxListBox* styleList_ = nullptr;
    wxListBox* wordsList_ = nullptr;
    wxColourPickerCtrl* picker_ = nullptr;
    wxCheckBox* bold_ = nullptr;
    wxCheckBox* underline_ = nullptr;
    wxCheckBox* italic_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
