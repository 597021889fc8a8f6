#pragma once
// The keyboard-shortcut editor: one row per registry entry with its binding and alternative. A
// double click (or Enter) on the binding or alternative column waits for the next allowed key
// combination; a combination another row uses is refused. Edits stay in the working copy until
// the preferences dialog applies them.

#include <wx/accel.h>
#include <wx/dialog.h>
#include <wx/window.h>

#include <vector>

class wxListCtrl;
class wxListEvent;

class EditShortcutCtrl : public wxWindow {
public:
    explicit EditShortcutCtrl(wxWindow* parent);

    void LoadFromRegistry();
    void ResetAllToDefaults();
    void CancelCapture();
    void ClearCapture() { capturingBinding_ = capturingAlternative_ = false; }

    const std::vector<wxAcceleratorEntry>& GetBindings() const { return bindings_; }
    const std::vector<wxAcceleratorEntry>& GetAlternatives() const { return alternatives_; }
    wxListCtrl* GetList() const { return list_; }
    bool IsCapturing() const { return capturingBinding_ || capturingAlternative_; }
    int GetSelectedRow() const { return selectedRow_; }
    // The capture rule of an activation at x pixels right of the list's left edge.
    void StartCaptureAt(int x);

private:
    void InitAllowedKeys();
    void ShowRow(int row);
    bool IsAllowed(int keyCode) const;

    void OnCharHook(wxKeyEvent& event);
    void OnResetShortcut(wxCommandEvent& event);
    void OnRemoveShortcut(wxCommandEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);

    wxListCtrl* list_ = nullptr;
    std::vector<wxAcceleratorEntry> bindings_;
    std::vector<wxAcceleratorEntry> alternatives_;
    std::vector<int> allowedKeys_;
    bool capturingBinding_ = false;
    bool capturingAlternative_ = false;
    int selectedRow_ = -1;

    wxDECLARE_EVENT_TABLE();
};

// A plain window holding one shortcut editor; the frame keeps one hidden.
class ShortcutDialog : public wxDialog {
public:
    explicit ShortcutDialog(wxWindow* parent);
};
