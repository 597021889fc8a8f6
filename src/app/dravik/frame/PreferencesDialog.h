#pragma once
// The preferences: the six editor switches, the symbol-cache reset, the shortcut editor and the
// style page. Apply copies all of them into the program and stays open; Close and Escape end
// without applying. Nothing is written to disk here (the settings and styles are saved at exit).

#include <wx/dialog.h>

#include <functional>

class EditShortcutCtrl;
class EditSyntaxHighlightCtrl;
class wxButton;
class wxCheckBox;
class wxNotebook;

class PreferencesDialog : public wxDialog {
public:
    // The check boxes of the "Text Editor" page, one per EnvSettings switch.
    static constexpr int switchCount = 7;
    // What Apply and the "Content" page reach outside the dialog.
    struct Hooks {
        std::function<void()> applyShortcuts;    // the frame's menus, tools and accelerators
        std::function<void()> applyEditors;      // every open text editor
        std::function<void()> resetSymbolCache;  // empty: the button is disabled
    };
    PreferencesDialog(wxWindow* parent, Hooks hooks);

    // Check boxes from EnvSettings and the style page from the store, then modal.
    int ShowPreferences();
    void LoadFromSettings();

    wxNotebook* GetNotebook() const { return notebook_; }
    wxCheckBox* GetSwitch(int index) const { return switches_[index]; }
    EditShortcutCtrl* GetShortcutEditor() const { return shortcuts_; }
    EditSyntaxHighlightCtrl* GetStyleEditor() const { return styles_; }
    wxButton* GetResetSymbolCacheButton() const { return resetSymbolCache_; }

    void OnApply(wxCommandEvent& event);
    void OnDefault(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnResetSymbolCache(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

private:
    Hooks hooks_;
    wxCheckBox* switches_[switchCount] = {};
    wxNotebook* notebook_ = nullptr;
    EditShortcutCtrl* shortcuts_ = nullptr;
    EditSyntaxHighlightCtrl* styles_ = nullptr;
    wxButton* resetSymbolCache_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
