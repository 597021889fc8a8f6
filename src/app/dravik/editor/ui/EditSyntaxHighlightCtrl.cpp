/*
 * Panel for viewing and changing the colours and font flags of each file type. LoadFromConfig
 * copies the store into workingCopy_ and picks the first file type; that choice fills the item
 * list, and the chosen item in turn fills the word list, colour picker and check boxes. A change
 * to one of these controls is written to the working copy, not to the store. currentFileType_ and
 * currentStyleItem_ tie the steps together, with -1 for no choice, and CurrentStyle turns them
 * into the style being edited.
 */
#include "app/dravik/editor/ui/EditSyntaxHighlightCtrl.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/shell/DipScale.h"
#include "base/LocalizedText.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <iterator>
#include <sstream>

namespace {
wxString localized(const char* key) { return wxString::FromUTF8(LocalizedText::getInstance().get(key)); }
}  // namespace

// The picker and check boxes are bound by wxID_ANY, so any check box added to this panel would
// also rewrite the current style. The word list has no handler, as its generated id matches no
// entry.
wxBEGIN_EVENT_TABLE(EditSyntaxHighlightCtrl, wxPanel)
    EVT_COMBOBOX(ID_STYLE_FILE_TYPE, EditSyntaxHighlightCtrl::OnFileTypeSelected)
        EVT_LISTBOX(ID_STYLE_ITEM_LIST, EditSyntaxHighlightCtrl::OnStyleItemSelected)
            EVT_COLOURPICKER_CHANGED(wxID_ANY, EditSyntaxHighlightCtrl::OnColourChanged)
                EVT_CHECKBOX(wxID_ANY, EditSyntaxHighlightCtrl::OnStyleControlChanged) wxEND_EVENT_TABLE()

                    EditSyntaxHighlightCtrl::EditSyntaxHighlightCtrl(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel") {
    const int gap = DipScale::fromDip(5, this);
    fileTypes_ = new wxComboBox(this, ID_STYLE_FILE_TYPE, "", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                wxCB_DROPDOWN | wxCB_READONLY, wxDefaultValidator, "comboBox");
    styleList_ = new wxListBox(this, ID_STYLE_ITEM_LIST, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                               wxDefaultValidator, "listBox");
    wordsList_ =
        new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator, "listBox");
    picker_ = new wxColourPickerCtrl(this, wxID_ANY, *wxBLACK, wxDefaultPosition, wxDefaultSize, wxCLRP_DEFAULT_STYLE,
                                     wxDefaultValidator, "colourpicker");
    bold_ = new wxCheckBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    underline_ = new wxCheckBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    italic_ = new wxCheckBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
    // There is no style to edit until an item is selected; OnStyleItemSelected enables these
    // controls.
    for (wxWindow* control : {static_cast<wxWindow*>(picker_), static_cast<wxWindow*>(bold_),
                              static_cast<wxWindow*>(underline_), static_cast<wxWindow*>(italic_)})
        control->Disable();

    auto* outer = new wxBoxSizer(wxVERTICAL);
    // The single number is the column count, so labels and controls pair up purely by the order in
    // which they are added.
    auto* top = new wxFlexGridSizer(2, gap, gap);
    top->Add(new wxStaticText(this, wxID_ANY, localized("File type")), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(fileTypes_, 1, wxEXPAND);
    outer->Add(top, 0, wxALL, gap);

    auto* flags = new wxFlexGridSizer(2, gap, gap);
    flags->Add(new wxStaticText(this, wxID_ANY, localized("Color")), 0, wxALIGN_CENTER_VERTICAL);
    flags->Add(picker_);
    flags->Add(new wxStaticText(this, wxID_ANY, localized("Bold")), 0, wxALIGN_CENTER_VERTICAL);
    flags->Add(bold_);
    flags->Add(new wxStaticText(this, wxID_ANY, localized("Underline")), 0, wxALIGN_CENTER_VERTICAL);
    flags->Add(underline_);
    flags->Add(new wxStaticText(this, wxID_ANY, localized("Italic")), 0, wxALIGN_CENTER_VERTICAL);
    flags->Add(italic_);

    auto* grid = new wxFlexGridSizer(3, gap, gap);
    grid->Add(new wxStaticText(this, wxID_ANY, localized("Style item")));
    grid->Add(new wxStaticText(this, wxID_ANY, localized("Words")));
    grid->Add(new wxStaticText(this, wxID_ANY, localized("Color and Font")));
    grid->Add(styleList_, 2, wxEXPAND);
    grid->Add(wordsList_, 2, wxEXPAND);
    grid->Add(flags, 2, wxEXPAND);
    // Row 1 holds the lists, below the captions in row 0. It takes the spare height and the two
    // list columns the spare width, while the flags column keeps its natural size.
    grid->AddGrowableRow(1);
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    outer->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, gap);
    SetSizer(outer);
}

// Starts afresh from the store and drops edits made in the working copy. Both indices are reset
// first, so none points into the old contents.
void EditSyntaxHighlightCtrl::LoadFromConfig() {
    SyntaxHighlightConfig& store = SyntaxHighlightConfig::instance();
    workingCopy_.clear();
    fileTypes_->Clear();
    currentFileType_ = -1;
    currentStyleItem_ = -1;
    for (const FileTypeSyntax& syntax : store.fileTypes) {
        fileTypes_->Append(wxString::FromUTF8(syntax.key));
        workingCopy_.push_back(syntax);
    }
    if (!workingCopy_.empty()) {
        fileTypes_->SetSelection(0);
        // SetSelection sends no event in wxWidgets, so the handler is called directly. It ignores
        // its argument, and a bare event is enough.
        wxCommandEvent selected(wxEVT_COMBOBOX, ID_STYLE_FILE_TYPE);
        OnFileTypeSelected(selected);
    } else {
        styleList_->Clear();
        wordsList_->Clear();
    }
}

void EditSyntaxHighlightCtrl::OnFileTypeSelected(wxCommandEvent&) {
    styleList_->Clear();
    currentStyleItem_ = -1;
    currentFileType_ = -1;
    const std::string key = fileTypes_->GetStringSelection().utf8_string();
    for (size_t i = 0; i < workingCopy_.size(); ++i)
        if (workingCopy_[i].key == key) currentFileType_ = static_cast<int>(i);
    if (currentFileType_ >= 0) {
        const FileTypeSyntax& syntax = workingCopy_[currentFileType_];
        // Styles go in first, in map order, then the blocks. CurrentStyle turns a list index back
        // into a style by this same order, so the list must not be sorted or filled differently.
        for (const auto& [name, style] : syntax.styles) styleList_->Append(wxString::FromUTF8(name));
        for (size_t block = 0; block < syntax.blocks.size(); ++block)
            styleList_->Append(wxString::Format("Block %d", static_cast<int>(block + 1)));
    }
    // With no items, the words and controls of the previous file type must not stay active.
    if (styleList_->IsEmpty()) {
        wordsList_->Clear();
        for (wxWindow* control : {static_cast<wxWindow*>(picker_), static_cast<wxWindow*>(bold_),
                                  static_cast<wxWindow*>(underline_), static_cast<wxWindow*>(italic_)})
            control->Disable();
        return;
    }
    styleList_->SetSelection(0);
    wxCommandEvent selected(wxEVT_LISTBOX, ID_STYLE_ITEM_LIST);
    OnStyleItemSelected(selected);
}

// Indices below the number of named styles address the map, the rest the blocks. With 5 styles and
// 4 blocks, item 6 is block index 1, listed as "Block 2", and item 9 gives null. The pointer goes
// into workingCopy_ and lasts until LoadFromConfig refills it.
SyntaxStyle* EditSyntaxHighlightCtrl::CurrentStyle() {
    if (currentFileType_ < 0 || currentStyleItem_ < 0) return nullptr;
    FileTypeSyntax& syntax = workingCopy_[currentFileType_];
    const size_t item = static_cast<size_t>(currentStyleItem_);
    if (item < syntax.styles.size()) return &std::next(syntax.styles.begin(), static_cast<long>(item))->second;
    const size_t block = item - syntax.styles.size();
    return block < syntax.blocks.size() ? &syntax.blocks[block].style : nullptr;
}

void EditSyntaxHighlightCtrl::OnStyleItemSelected(wxCommandEvent&) {
    // With nothing selected this is -1, for which CurrentStyle returns null.
    currentStyleItem_ = styleList_->GetSelection();
    wordsList_->Clear();
    SyntaxStyle* style = CurrentStyle();
    if (!style) return;
    for (wxWindow* control : {static_cast<wxWindow*>(picker_), static_cast<wxWindow*>(bold_),
                              static_cast<wxWindow*>(underline_), static_cast<wxWindow*>(italic_)})
        control->Enable();
    picker_->SetColour(wxColour(style->red, style->green, style->blue));
    // Setting a check box from code raises no event, so loading the flags one by one does not
    // trigger OnStyleControlChanged with half the controls still showing the previous item.
    bold_->SetValue(style->bold);
    underline_->SetValue(style->underline);
    italic_->SetValue(style->italic);
    const FileTypeSyntax& syntax = workingCopy_[currentFileType_];
    const size_t item = static_cast<size_t>(currentStyleItem_);
    // Only blocks have words. Reading them with >> skips repeated and trailing blanks, such as the
    // one updateScriptBindingWords leaves, so no empty lines appear.
    if (item >= syntax.styles.size()) {
        std::istringstream words(syntax.blocks[item - syntax.styles.size()].words);
        std::string word;
        while (words >> word) wordsList_->Append(wxString::FromUTF8(word));
    }
}

void EditSyntaxHighlightCtrl::OnStyleControlChanged(wxCommandEvent&) {
    // The style is replaced as a whole from all four controls, which is right only because
    // OnStyleItemSelected has loaded each of them from the same style beforehand.
    SyntaxStyle* style = CurrentStyle();
    if (!style) return;
    // A new style from the controls alone: the store keeps the 10-point fixed-pitch font.
    const wxColour colour = picker_->GetColour();
    *style = SyntaxStyle(colour.Red(), colour.Green(), colour.Blue(), bold_->GetValue(), underline_->GetValue(),
                         italic_->GetValue());
}

// The picker's event class derives from wxCommandEvent, so it can be passed on, and a colour
// change stores the flags as well.
void EditSyntaxHighlightCtrl::OnColourChanged(wxColourPickerEvent& event) { OnStyleControlChanged(event); }
