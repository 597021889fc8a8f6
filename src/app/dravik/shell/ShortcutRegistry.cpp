/*
 * Holds the shortcut entries and turns them into what the window toolkit needs: accelerator
 * tables, label texts and menu commands. The cached accelerator flags send each binding one of two
 * ways: those with a modifier other than Shift can enter the table, and the rest are matched by
 * dispatchKey in the project tree. The flags are derived from the bindings, so code that changes a
 * binding must call updateAcceleratorFlags before the next table or key event.
 */
#include "app/dravik/shell/ShortcutRegistry.h"

#include <wx/menuitem.h>
#include <wx/tbarbase.h>
#include <wx/window.h>

#include <cstring>
#include <unordered_map>

namespace {
// Display names the toolkit writes that its parser does not read back, in replacement order:
// the keypad page keys come before the plain page keys whose text they contain.
const char* const displayToParseName[][2] = {
    {"Backspace", "Back"},
    {"Num Page Up", "KP_PageUp"},
    {"Num Page Down", "KP_PageDown"},
    {"Page Up", "PageUp"},
    {"Page Down", "PageDown"},
    {"Num Lock", "Num_lock"},
    {"Scroll Lock", "Scroll_lock"},
    {"Num Space", "KP_Space"},
    {"Num Tab", "KP_Tab"},
    {"Num Enter", "KP_Enter"},
    {"Num Home", "KP_Home"},
    {"Num left", "KP_Left"},
    {"Num Up", "KP_Up"},
    {"Num Right", "KP_Right"},
    {"Num Down", "KP_Down"},
    {"Num End", "KP_End"},
    {"Num Begin", "KP_Begin"},
    {"Num Insert", "KP_Insert"},
    {"Num Delete", "KP_Delete"},
    {"Num =", "KP_Equal"},
    {"Num *", "KP_Multiply"},
    {"Num +", "KP_Add"},
    {"Num ,", "KP_Separator"},
    {"Num -", "KP_Subtract"},
    {"Num .", "KP_Decimal"},
    {"Num /", "KP_Divide"},
};
}  // namespace

// Shift is masked out before the test: F5 and Shift+F5 give false, Ctrl+Shift+K gives true.
bool ShortcutEntry::isAccelerator(const wxAcceleratorEntry& entry) { return (entry.GetFlags() & ~ShortcutShift) != 0; }

void ShortcutEntry::updateAcceleratorFlags() {
    bindingIsAccelerator = isAccelerator(binding);
    alternativeIsAccelerator = isAccelerator(alternative);
}

void ShortcutEntry::parseBinding(wxAcceleratorEntry& entry, const char* text) {
    if (!text) return;
    // Set replaces the command too, so it is read first and handed back in each call.
    int command = entry.GetCommand();
    size_t length = std::strlen(text);
    if (length == 0) {
        entry.Set(0, 0, command, nullptr);
        return;
    }
    if (length == 1) {
        // A single character is its own key code. Letters are stored in upper case, as key-down
        // events report them, so "k" becomes 75.
        int key = static_cast<unsigned char>(text[0]);
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        entry.Set(0, key, command, nullptr);
        return;
    }
    wxString accel = wxString::FromUTF8(text);
    // Each pass works on the result of the one before: "Num Page Up" becomes "KP_PageUp", which
    // the later "Page Up" row no longer matches.
    for (const auto& names : displayToParseName) accel.Replace(names[0], names[1], true);
    wxAcceleratorEntry parsed;
    if (parsed.FromString(accel)) entry.Set(parsed.GetFlags(), parsed.GetKeyCode(), command, nullptr);
}

std::string ShortcutEntry::toSettingsText(const wxAcceleratorEntry& entry) {
    if (entry.GetKeyCode() == 0) return {};
    return entry.ToRawString().utf8_string();
}

ShortcutRegistry& ShortcutRegistry::instance() {
    static ShortcutRegistry registry;
    return registry;
}

void ShortcutRegistry::add(int flags, int keyCode, int commandId, uint32_t contextMask, const std::string& label,
                           const std::string& name) {
    ShortcutEntry entry;
    entry.binding.Set(flags, keyCode, commandId, nullptr);
    entry.defaultBinding = entry.binding;
    // The alternative starts unbound and with command 0; load later gives it the binding's
    // command.
    entry.alternative.Set(0, 0, 0, nullptr);
    entry.defaultAlternative.Set(0, 0, 0, nullptr);
    entry.label = label;
    entry.name = name;
    entry.contextMask = contextMask;
    entry.bindingIsAccelerator = ShortcutEntry::isAccelerator(entry.binding);
    entry.alternativeIsAccelerator = false;
    entries_.push_back(entry);
}

std::vector<wxAcceleratorEntry> ShortcutRegistry::acceleratorEntries(uint32_t contextMask) const {
    std::vector<wxAcceleratorEntry> table;
    table.reserve(entries_.size() * 2);
    for (const ShortcutEntry& entry : entries_) {
        if (!(entry.contextMask & contextMask)) continue;
        if (entry.binding.GetKeyCode() != 0 && entry.bindingIsAccelerator) table.push_back(entry.binding);
        if (entry.alternative.GetKeyCode() != 0 && entry.alternativeIsAccelerator) table.push_back(entry.alternative);
    }
    return table;
}

wxAcceleratorTable ShortcutRegistry::buildAcceleratorTable(uint32_t contextMask) const {
    std::vector<wxAcceleratorEntry> table = acceleratorEntries(contextMask);
    return wxAcceleratorTable(static_cast<int>(table.size()), table.data());
}

wxString ShortcutRegistry::getShortcutText(int commandId, uint32_t contextMask) const {
    for (const ShortcutEntry& entry : entries_) {
        if (entry.binding.GetCommand() != commandId || !(entry.contextMask & contextMask)) continue;
        // The first entry for the command in this context decides: when it is unbound the text is
        // blank, and later entries are not tried.
        if (entry.binding.GetKeyCode() == 0) return {};
        return entry.binding.ToString();
    }
    return {};
}

wxString shortcutMenuLabel(const wxString& label, const wxString& shortcutText) {
    // BeforeFirst returns the whole string when there is no tab, so a plain label is kept, and
    // applying the rule twice does not add a second shortcut.
    wxString text = label.BeforeFirst('\t');
    if (!shortcutText.empty()) text << '\t' << shortcutText;
    return text;
}

wxString shortcutToolLabel(const wxString& label, const wxString& shortcutText) {
    wxString text = label.BeforeFirst('(');
    if (!shortcutText.empty()) text << '(' << shortcutText << ')';
    return text;
}

void ShortcutRegistry::applyToMenuItem(wxMenuItem* item, uint32_t contextMask) const {
    if (!item) return;
    // wxWidgets reads the text after the tab as the item's accelerator, so this sets the key as
    // well as the display.
    item->SetItemLabel(shortcutMenuLabel(item->GetItemLabel(), getShortcutText(item->GetId(), contextMask)));
}

void ShortcutRegistry::applyToTool(wxToolBarToolBase* tool, uint32_t contextMask) const {
    if (!tool) return;
    tool->SetLabel(shortcutToolLabel(tool->GetLabel(), getShortcutText(tool->GetId(), contextMask)));
}

void ShortcutRegistry::dispatchKey(wxKeyEvent& event, wxWindow* window) const {
    int flags = 0;
    if (event.ControlDown()) flags |= ShortcutCtrl;
    if (event.ShiftDown()) flags |= ShortcutShift;
    if (event.AltDown()) flags |= ShortcutAlt;
    if (event.MetaDown()) flags |= ShortcutMeta;
    int key = event.GetKeyCode();
    bool fired = false;
    auto fire = [&](int command) {
        wxCommandEvent menu(wxEVT_MENU, command);
        menu.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(menu);
        fired = true;
    };
    // Flags are compared for equality, so Shift+F2 does not fire an entry bound to F2. The loop
    // has no early exit: two entries on the same key both fire.
    for (const ShortcutEntry& entry : entries_) {
        if (!(entry.contextMask & ShortcutContextProjectTree)) continue;
        // Bindings flagged as accelerators are passed over, since acceleratorEntries hands those
        // out; otherwise one key press could run a command twice.
        if (!entry.bindingIsAccelerator && entry.binding.GetKeyCode() == key && entry.binding.GetFlags() == flags)
            fire(entry.binding.GetCommand());
        if (!entry.alternativeIsAccelerator && entry.alternative.GetKeyCode() != 0 &&
            entry.alternative.GetKeyCode() == key && entry.alternative.GetFlags() == flags)
            fire(entry.alternative.GetCommand());
    }
    // Skip lets an unmatched key go on to the window's default handling.
    if (!fired) event.Skip();
}

// The pointer goes into the entries_ vector, so a later add may invalidate it. Null when no entry
// has the name.
ShortcutEntry* ShortcutRegistry::find(const std::string& name) {
    for (ShortcutEntry& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}
