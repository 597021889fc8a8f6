/*
 * Shows the registered shortcuts as an editable list and captures new key combinations for them.
 * LoadFromRegistry copies the entries into two working vectors, and the registry, both vectors and
 * the list share one row index. Selecting a row sets selectedRow_, activating it raises one of two
 * capture flags, and the key hook then stores, refuses or cancels. Edits change the vectors and
 * the list cells, and nothing here writes to the registry. LoadFromRegistry has to run before
 * there are rows to edit.
 */
#include "app/dravik/frame/EditShortcutCtrl.h"

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/ShortcutRegistry.h"

#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <algorithm>

namespace {
// Key code 0 marks a slot without a shortcut, which is shown as an empty cell.
wxString displayText(const wxAcceleratorEntry& entry) {
    return entry.GetKeyCode() == 0 ? wxString() : entry.ToString();
}
}  // namespace

// The char hook runs before the focused list gets the key, so a capture can take arrows and
// letters that the list would use to navigate. The list's own events propagate up from the child
// to this window.
wxBEGIN_EVENT_TABLE(EditShortcutCtrl, wxWindow) EVT_CHAR_HOOK(EditShortcutCtrl::OnCharHook)
    EVT_MENU(ID_SHORTCUT_RESET, EditShortcutCtrl::OnResetShortcut)
        EVT_MENU(ID_SHORTCUT_REMOVE, EditShortcutCtrl::OnRemoveShortcut)
            EVT_LIST_ITEM_SELECTED(wxID_ANY, EditShortcutCtrl::OnItemSelected)
                EVT_LIST_ITEM_ACTIVATED(wxID_ANY, EditShortcutCtrl::OnItemActivated) EVT_SIZE(EditShortcutCtrl::OnSize)
                    EVT_CONTEXT_MENU(EditShortcutCtrl::OnContextMenu) wxEND_EVENT_TABLE()

                        EditShortcutCtrl::EditShortcutCtrl(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel") {
    InitAllowedKeys();
    list_ =
        new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator, "listCtrl");
    list_->InsertColumn(0, "", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
    list_->InsertColumn(1, "Name", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
    list_->InsertColumn(2, "Shortcut", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
    list_->InsertColumn(3, "Shortcut Alternative", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_, 2, wxEXPAND, 0);
    SetSizer(sizer);
}

// Lists the keys that can complete a combination. Modifier keys are left out, so pressing Ctrl
// alone completes nothing, and so is Escape, which cancels. The loops rely on consecutive key
// codes within each range.
void EditShortcutCtrl::InitAllowedKeys() {
    for (int key = 'A'; key <= 'Z'; ++key) allowedKeys_.push_back(key);
    for (int key = '0'; key <= '9'; ++key) allowedKeys_.push_back(key);
    const int others[] = {WXK_PAGEUP,    WXK_PAGEDOWN, WXK_HOME,    WXK_END,   WXK_INSERT,   WXK_DELETE,
                          WXK_UP,        WXK_DOWN,     WXK_LEFT,    WXK_RIGHT, WXK_MULTIPLY, WXK_ADD,
                          WXK_SEPARATOR, WXK_SUBTRACT, WXK_DECIMAL, WXK_DIVIDE};
    allowedKeys_.insert(allowedKeys_.end(), std::begin(others), std::end(others));
    for (int key = WXK_F1; key <= WXK_F12; ++key) allowedKeys_.push_back(key);
    for (int key = WXK_NUMPAD0; key <= WXK_NUMPAD9; ++key) allowedKeys_.push_back(key);
    allowedKeys_.push_back(WXK_NUMPAD_ENTER);
    for (int key = WXK_NUMPAD_HOME; key <= WXK_NUMPAD_DIVIDE; ++key) allowedKeys_.push_back(key);
}

bool EditShortcutCtrl::IsAllowed(int keyCode) const {
    return std::find(allowedKeys_.begin(), allowedKeys_.end(), keyCode) != allowedKeys_.end();
}

// The row must already exist in the list, in both vectors and in the registry; no index is checked
// here.
void EditShortcutCtrl::ShowRow(int row) {
    const ShortcutEntry& entry = ShortcutRegistry::instance().entries()[row];
    list_->SetItem(row, 1, wxString::FromUTF8(entry.label));
    list_->SetItem(row, 2, displayText(bindings_[row]));
    list_->SetItem(row, 3, displayText(alternatives_[row]));
}

void EditShortcutCtrl::LoadFromRegistry() {
    const std::vector<ShortcutEntry>& entries = ShortcutRegistry::instance().entries();
    const int n = static_cast<int>(entries.size());
    // At most one of the two loops runs. With 3 rows and 5 entries, rows 3 and 4 are added,
    // numbered "4" and "5"; with 5 rows and 3 entries, rows 4 and 3 are deleted, from the end so
    // that the remaining indexes stay valid.
    int rows = list_->GetItemCount();
    for (int row = rows; row < n; ++row) list_->InsertItem(row, wxString::Format("%d", row + 1));
    for (int row = rows - 1; row >= n; --row) list_->DeleteItem(row);
    // Reloading replaces the whole working copy, so edits not yet applied are lost.
    bindings_.assign(n, wxAcceleratorEntry());
    alternatives_.assign(n, wxAcceleratorEntry());
    for (int row = 0; row < n; ++row) {
        bindings_[row] = entries[row].binding;
        alternatives_[row] = entries[row].alternative;
        ShowRow(row);
    }
}

void EditShortcutCtrl::ResetAllToDefaults() {
    const std::vector<ShortcutEntry>& entries = ShortcutRegistry::instance().entries();
    // Before the first LoadFromRegistry the vectors are empty; returning on a size mismatch keeps
    // the loop from indexing past their ends.
    if (bindings_.size() != entries.size() || alternatives_.size() != entries.size()) return;
    for (size_t row = 0; row < entries.size(); ++row) {
        bindings_[row] = entries[row].defaultBinding;
        alternatives_[row] = entries[row].defaultAlternative;
        ShowRow(static_cast<int>(row));
    }
}

void EditShortcutCtrl::CancelCapture() {
    if (selectedRow_ < 0) return;
    // The working vectors are not touched during a capture until a key is accepted, so writing
    // their texts back is enough to remove the "Press Key..." prompt.
    list_->SetItem(selectedRow_, 2, displayText(bindings_[selectedRow_]));
    list_->SetItem(selectedRow_, 3, displayText(alternatives_[selectedRow_]));
    ClearCapture();
}

void EditShortcutCtrl::StartCaptureAt(int x) {
    if (IsCapturing() || selectedRow_ < 0) return;
    const int w0 = list_->GetColumnWidth(0), w1 = list_->GetColumnWidth(1), w2 = list_->GetColumnWidth(2);
    // With column widths 30, 300 and 100, x from 331 to 429 captures the binding and x from 431
    // the alternative. The number and name columns, and the exact borders 330 and 430, start
    // nothing.
    if (x > w0 + w1 && x < w0 + w1 + w2) {
        capturingBinding_ = true;
        list_->SetItem(selectedRow_, 2, "Press Key...");
    } else if (x > w0 + w1 + w2) {
        capturingAlternative_ = true;
        list_->SetItem(selectedRow_, 3, "Press Key...");
    }
}

void EditShortcutCtrl::OnItemActivated(wxListEvent&) {
    // The column is taken from the mouse pointer's place, also when Enter did the activating. Both
    // positions are in screen coordinates, so their difference counts from the list's left edge.
    StartCaptureAt(wxGetMousePosition().x - list_->GetScreenPosition().x);
}

void EditShortcutCtrl::OnCharHook(wxKeyEvent& event) {
    if (!IsCapturing() || selectedRow_ < 0) {
        // Skip passes the key on to normal handling; without it the keyboard would be dead here
        // outside a capture.
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
        CancelCapture();
        return;
    }
    // The key is swallowed and the capture keeps waiting, which is how a modifier can be held down
    // until the main key follows.
    if (!IsAllowed(key)) return;
    // The wxWidgets modifier bits are translated into the Shortcut flags that the entries are
    // compared and stored with. Ctrl+Shift+K gives ShortcutCtrl | ShortcutShift with key code 75.
    int flags = 0;
    const int modifiers = event.GetModifiers();
    if (modifiers & wxMOD_ALT) flags |= ShortcutAlt;
    if (modifiers & wxMOD_CONTROL) flags |= ShortcutCtrl;
    if (modifiers & wxMOD_SHIFT) flags |= ShortcutShift;
    if (modifiers & wxMOD_META) flags |= ShortcutMeta;

    auto same = [&](const wxAcceleratorEntry& entry) { return entry.GetFlags() == flags && entry.GetKeyCode() == key; };
    for (size_t row = 0; row < bindings_.size(); ++row) {
        bool hit = same(bindings_[row]) || (alternatives_[row].GetKeyCode() != 0 && same(alternatives_[row]));
        if (!hit) continue;
        // The row already has this combination in one of its two slots, so the capture ends
        // without a change.
        if (static_cast<int>(row) == selectedRow_) {
            CancelCapture();
            return;
        }
        wxAcceleratorEntry combination(flags, key);
        const std::string& label = ShortcutRegistry::instance().entries()[row].label;
        wxMessageBox(wxString::Format("Shortcut \"%s\" already in use by \"%s\"!", combination.ToString(),
                                      wxString::FromUTF8(label)),
                     "Message", wxOK | wxCENTRE, nullptr);
        return;  // the capture stays active
    }
    if (capturingBinding_) {
        wxAcceleratorEntry& binding = bindings_[selectedRow_];
        // Set overwrites the whole entry, so the command id is read back from it and passed in
        // again.
        binding.Set(flags, key, binding.GetCommand(), nullptr);
        list_->SetItem(selectedRow_, 2, displayText(binding));
        capturingBinding_ = false;
    } else {
        // The command id comes from the row's binding rather than from the alternative itself, so
        // both slots lead to the same command.
        alternatives_[selectedRow_].Set(flags, key, bindings_[selectedRow_].GetCommand(), nullptr);
        list_->SetItem(selectedRow_, 3, displayText(alternatives_[selectedRow_]));
        capturingAlternative_ = false;
    }
}

void EditShortcutCtrl::OnItemSelected(wxListEvent& event) {
    // Has to run before selectedRow_ changes, because CancelCapture restores the cells of the old
    // row. Selecting the same row again keeps the capture going.
    if (IsCapturing() && event.GetIndex() != selectedRow_) CancelCapture();
    selectedRow_ = static_cast<int>(event.GetIndex());
}

void EditShortcutCtrl::OnContextMenu(wxContextMenuEvent& event) {
    if (selectedRow_ < 0) return;
    wxPoint position = event.GetPosition();
    // A menu opened from the keyboard has wxDefaultPosition, which is no real point and must not
    // be converted; PopupMenu then uses the mouse position.
    position = position == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(position);
    wxMenu menu;
    menu.Append(ID_SHORTCUT_RESET, wxGetTranslation("Reset"));
    menu.Append(ID_SHORTCUT_REMOVE, wxGetTranslation("Remove"));
    PopupMenu(&menu, position);
}

void EditShortcutCtrl::OnResetShortcut(wxCommandEvent&) {
    if (selectedRow_ < 0 || selectedRow_ >= static_cast<int>(bindings_.size())) return;
    const ShortcutEntry& entry = ShortcutRegistry::instance().entries()[selectedRow_];
    // Both slots go back to their defaults together, in the working copy only.
    bindings_[selectedRow_] = entry.defaultBinding;
    alternatives_[selectedRow_] = entry.defaultAlternative;
    list_->SetItem(selectedRow_, 2, displayText(bindings_[selectedRow_]));
    list_->SetItem(selectedRow_, 3, displayText(alternatives_[selectedRow_]));
}

void EditShortcutCtrl::OnRemoveShortcut(wxCommandEvent&) {
    if (selectedRow_ < 0 || selectedRow_ >= static_cast<int>(bindings_.size())) return;
    // Key code 0 empties the slot while the command id is kept, since a later capture on this row
    // reads it from the binding.
    bindings_[selectedRow_].Set(0, 0, bindings_[selectedRow_].GetCommand(), nullptr);
    alternatives_[selectedRow_].Set(0, 0, alternatives_[selectedRow_].GetCommand(), nullptr);
    list_->SetItem(selectedRow_, 2, "");
    list_->SetItem(selectedRow_, 3, "");
}

void EditShortcutCtrl::OnSize(wxSizeEvent& event) {
    // At width 420, b is 100 and the columns get 30, 160, 100 and 100, together 390, which leaves
    // 30 pixels free.
    const int b = (event.GetSize().GetWidth() - 20) / 4;
    list_->SetColumnWidth(0, 30);
    list_->SetColumnWidth(1, 2 * b - 40);
    list_->SetColumnWidth(2, b);
    list_->SetColumnWidth(3, b);
    // Skip lets the default size handling run as well, which lays out the list through the sizer.
    event.Skip();
}

ShortcutDialog::ShortcutDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Shortcuts", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "dialog") {
    SetSize(DipScale::fromDip(wxSize(580, 500), this));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The editor starts without rows, as its constructor does not load the registry. wxWidgets
    // destroys it together with this dialog, its parent.
    sizer->Add(new EditShortcutCtrl(this), 2, wxEXPAND);
    SetSizer(sizer);
}
