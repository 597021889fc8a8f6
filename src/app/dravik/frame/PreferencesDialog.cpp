/*
 * Builds a four-page notebook over three shared stores (settings, shortcut registry, syntax
 * styles) and moves values between them and the controls. Opening the dialog through
 * ShowPreferences reloads the switches and styles first, Apply writes the pages back and then
 * calls the hooks, and Default acts on the visible page alone. The switches are driven by parallel
 * tables, so one index names the setting, its label and its check box.
 */
#include "app/dravik/frame/PreferencesDialog.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/EditSyntaxHighlightCtrl.h"
#include "app/dravik/frame/EditShortcutCtrl.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/shell/ShortcutRegistry.h"
#include "base/LocalizedText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
// The English text is itself the lookup key, and the result is read as UTF-8.
wxString localized(const char* key) { return wxString::FromUTF8(LocalizedText::getInstance().get(key)); }

// Entry i belongs to switchLabels[i] and switches_[i], so a new switch needs a place in both
// tables and a higher switchCount. A table left one entry short would end in a null pointer that
// the loops below would still use.
bool EnvSettings::*const switchFields[PreferencesDialog::switchCount] = {
    &EnvSettings::textHighlightCaseSensitive, &EnvSettings::textsFoldable,   &EnvSettings::visibleWhiteSpaces,
    &EnvSettings::visibleIndentations,        &EnvSettings::autoIndentation, &EnvSettings::xmlSchemaSpaceAutocompletion,
    &EnvSettings::windowsLineEndings,
};
const char* const switchLabels[PreferencesDialog::switchCount] = {
    "Word highlight Case Sensitive", "Foldabe Margin Visible", "Visible White Spaces",
    "Visible Indentations",          "Auto Indentation",       "Xml Schema Space Autocompletion",
    "Windows Line Endings (CR LF)",
};
// These values must follow the order of the AddPage calls in the constructor, because OnDefault
// compares them with the notebook's selection.
enum Page { TextEditorPage = 0, ContentPage = 1, ShortcutsPage = 2, StylesPage = 3 };
}  // namespace

wxBEGIN_EVENT_TABLE(PreferencesDialog, wxDialog) EVT_BUTTON(wxID_APPLY, PreferencesDialog::OnApply)
    EVT_BUTTON(wxID_RESET, PreferencesDialog::OnDefault) EVT_BUTTON(wxID_CLOSE, PreferencesDialog::OnClose)
        EVT_BUTTON(ID_RESET_SYMBOL_CACHE_BUTTON, PreferencesDialog::OnResetSymbolCache)
            EVT_CHAR_HOOK(PreferencesDialog::OnCharHook) wxEND_EVENT_TABLE()

                PreferencesDialog::PreferencesDialog(wxWindow* parent, Hooks hooks)
    : wxDialog(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      hooks_(std::move(hooks)) {
    SetSize(DipScale::fromDip(wxSize(450, 600), this));
    const int five = DipScale::fromDip(5, this), ten = DipScale::fromDip(10, this);
    auto* outer = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    notebook_ = new wxNotebook(outer, wxID_ANY);

    auto* textPage = new wxPanel(notebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* textGrid = new wxFlexGridSizer(2, five, five);
    for (int i = 0; i < switchCount; ++i) {
        textGrid->Add(new wxStaticText(textPage, wxID_ANY, localized(switchLabels[i])), 0, wxALIGN_CENTER_VERTICAL);
        switches_[i] = new wxCheckBox(textPage, wxID_ANY, "");
        textGrid->Add(switches_[i], 0, wxALIGN_CENTER_VERTICAL);
    }
    auto* textBox = new wxBoxSizer(wxVERTICAL);
    textBox->Add(textGrid, 0, wxALL, ten);
    textPage->SetSizer(textBox);
    notebook_->AddPage(textPage, localized("Text Editor"));

    auto* contentPage =
        new wxPanel(notebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* contentGrid = new wxFlexGridSizer(2, five, five);
    resetSymbolCache_ = new wxButton(contentPage, ID_RESET_SYMBOL_CACHE_BUTTON, localized("Reset Symbol Cache"));
    // Without the analysis manager the button would do nothing, so it says so by being disabled.
    resetSymbolCache_->Enable(static_cast<bool>(hooks_.resetSymbolCache));
    contentGrid->Add(resetSymbolCache_);
    auto* contentBox = new wxBoxSizer(wxVERTICAL);
    contentBox->Add(contentGrid, 0, wxALL, ten);
    contentPage->SetSizer(contentBox);
    notebook_->AddPage(contentPage, localized("Content"));

    auto* shortcutPage =
        new wxPanel(notebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    // The shortcut editor is loaded from the registry here only; LoadFromSettings refreshes the
    // switches and the styles but not the shortcuts.
    shortcuts_ = new EditShortcutCtrl(shortcutPage);
    shortcuts_->LoadFromRegistry();
    shortcuts_->ClearCapture();
    auto* shortcutBox = new wxBoxSizer(wxHORIZONTAL);
    shortcutBox->Add(shortcuts_, 2, wxEXPAND);
    shortcutPage->SetSizer(shortcutBox);
    notebook_->AddPage(shortcutPage, localized("Shortcuts"));

    auto* stylePage = new wxPanel(notebook_, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    styles_ = new EditSyntaxHighlightCtrl(stylePage);
    styles_->LoadFromConfig();
    auto* styleBox = new wxBoxSizer(wxHORIZONTAL);
    styleBox->Add(styles_, 2, wxEXPAND);
    stylePage->SetSizer(styleBox);
    notebook_->AddPage(stylePage, localized("Fonts And Colors"));

    auto* defaults = new wxButton(outer, wxID_RESET, localized("&Default"));
    auto* close = new wxButton(outer, wxID_CLOSE, localized("Close"));
    auto* apply = new wxButton(outer, wxID_APPLY, localized("&Apply"));
    // Enter therefore closes the dialog rather than applying the changes.
    close->SetDefault();

    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* notebookRow = new wxBoxSizer(wxHORIZONTAL);
    notebookRow->Add(notebook_, 1, wxEXPAND);
    column->Add(notebookRow, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(defaults, 0, wxALL, five);
    buttons->AddStretchSpacer();
    buttons->AddSpacer(3 * GetCharWidth());
    buttons->Add(close, 0, wxALL, five);
    buttons->Add(apply, 0, wxALL, five);
    column->Add(buttons, 0, wxALIGN_RIGHT);
    outer->SetSizer(column);
    auto* fill = new wxBoxSizer(wxVERTICAL);
    fill->Add(outer, 1, wxEXPAND);
    SetSizer(fill);
    Layout();
}

void PreferencesDialog::LoadFromSettings() {
    const EnvSettings& settings = EnvSettings::instance();
    for (int i = 0; i < switchCount; ++i) switches_[i]->SetValue(settings.*switchFields[i]);
    styles_->LoadFromConfig();
}

// Reloading before each showing drops switch and style edits left from an earlier showing that
// ended without Apply.
int PreferencesDialog::ShowPreferences() {
    LoadFromSettings();
    return ShowModal();
}

// All three stores are written before either hook is called, so the hooks can already read the new
// values. The dialog stays open, and a second Apply simply copies the controls again.
void PreferencesDialog::OnApply(wxCommandEvent&) {
    EnvSettings& settings = EnvSettings::instance();
    for (int i = 0; i < switchCount; ++i) settings.*switchFields[i] = switches_[i]->GetValue();

    // This is a reference to the registry's own list, so the assignments below change the live
    // shortcuts.
    std::vector<ShortcutEntry>& entries = ShortcutRegistry::instance().entries();
    const std::vector<wxAcceleratorEntry>& bindings = shortcuts_->GetBindings();
    const std::vector<wxAcceleratorEntry>& alternatives = shortcuts_->GetAlternatives();
    // Bindings are paired with registry entries by position alone. If the lists differ in length,
    // no shortcut is copied, which also keeps the index inside all three vectors.
    if (bindings.size() == entries.size() && alternatives.size() == entries.size()) {
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].binding = bindings[i];
            entries[i].alternative = alternatives[i];
            entries[i].updateAcceleratorFlags();
        }
    }

    SyntaxHighlightConfig& store = SyntaxHighlightConfig::instance();
    for (const FileTypeSyntax& copy : styles_->GetWorkingCopy()) {
        // File types are matched by key, not by position, and one the store does not know is
        // passed over. Only the blocks and styles are copied, so the rest of the stored entry
        // stays as it was.
        if (FileTypeSyntax* target = store.find(copy.key)) {
            target->blocks = copy.blocks;
            target->styles.clear();
            target->styles = copy.styles;
        }
    }

    // Either hook may be left empty; calling an empty std::function would throw, hence the tests.
    if (hooks_.applyShortcuts) hooks_.applyShortcuts();
    if (hooks_.applyEditors) hooks_.applyEditors();
}

void PreferencesDialog::OnDefault(wxCommandEvent&) {
    switch (notebook_->GetSelection()) {
        case TextEditorPage: {
            // A freshly constructed EnvSettings supplies the default values. Only the check boxes
            // change here; the shared settings wait for Apply.
            const EnvSettings defaults;
            for (int i = 0; i < switchCount; ++i) switches_[i]->SetValue(defaults.*switchFields[i]);
            break;
        }
        case ShortcutsPage: shortcuts_->ResetAllToDefaults(); break;
        case StylesPage:
            // Unlike the switches, the styles are reset in the shared store at once, and the page
            // is then reloaded from it. Closing without Apply does not bring the former styles
            // back, and the applyEditors hook is not called here.
            SyntaxHighlightConfig::instance().setDefaults();
            styles_->LoadFromConfig();
            break;
        // The "Content" page holds just a button, so it has nothing to restore.
        default: break;
    }
}

// The result is wxID_CANCEL even when Apply was pressed before, so the value ShowPreferences
// returns does not tell whether anything was applied.
void PreferencesDialog::OnClose(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// Acts at once, without waiting for Apply.
void PreferencesDialog::OnResetSymbolCache(wxCommandEvent&) {
    if (hooks_.resetSymbolCache) hooks_.resetSymbolCache();
}

void PreferencesDialog::OnCharHook(wxKeyEvent& event) {
    // EndModal is valid only while the dialog runs modally, hence the IsModal test. The event is
    // skipped in every case so that keys still reach the controls, such as the shortcut editor.
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) EndModal(wxID_CANCEL);
    event.Skip();
}
