#pragma once
// The process-wide list of keyboard shortcuts: from it come the accelerator table, the binding
// texts of menu items and tool labels, the project tree's key dispatch and the stored settings.
// Bindings are written in the toolkit's accelerator notation ("Ctrl+Shift+K", "Alt+Page Up").

#include <wx/accel.h>

#include <cstdint>
#include <string>
#include <vector>

class wxMenuItem;
class wxToolBarToolBase;
class wxKeyEvent;
class wxWindow;
class DomXMLFile;

// Modifier flags of a binding, as the toolkit's accelerator flags.
enum ShortcutModifier : int { ShortcutAlt = 1, ShortcutCtrl = 2, ShortcutShift = 4, ShortcutMeta = 8 };

// Context bits of an entry.
enum ShortcutContext : uint32_t { ShortcutContextFrame = 1, ShortcutContextProjectTree = 2 };

struct ShortcutEntry {
    wxAcceleratorEntry binding;
    wxAcceleratorEntry alternative;
    wxAcceleratorEntry defaultBinding;
    wxAcceleratorEntry defaultAlternative;
    std::string label;
    std::string name;
    uint32_t contextMask = 0;
    bool bindingIsAccelerator = false;
    bool alternativeIsAccelerator = false;

    // Sets flags and key code of entry from a binding text; a null text changes nothing, an
    // empty one removes the binding, an unknown key leaves the entry as it was.
    static void parseBinding(wxAcceleratorEntry& entry, const char* text);
    // True when the flags hold Alt or Ctrl (or Meta): only those enter an accelerator table.
    static bool isAccelerator(const wxAcceleratorEntry& entry);
    // Untranslated text as stored in the settings; empty without a binding.
    static std::string toSettingsText(const wxAcceleratorEntry& entry);
    void updateAcceleratorFlags();
};

class ShortcutRegistry {
public:
    static ShortcutRegistry& instance();

    void add(int flags, int keyCode, int commandId, uint32_t contextMask, const std::string& label,
             const std::string& name);

    wxAcceleratorTable buildAcceleratorTable(uint32_t contextMask) const;
    std::vector<wxAcceleratorEntry> acceleratorEntries(uint32_t contextMask) const;
    void applyToMenuItem(wxMenuItem* item, uint32_t contextMask) const;
    void applyToTool(wxToolBarToolBase* tool, uint32_t contextMask) const;
    void dispatchKey(wxKeyEvent& event, wxWindow* window) const;
    wxString getShortcutText(int commandId, uint32_t contextMask) const;

    void load(DomXMLFile& document, const std::string& prefix);
    void save(DomXMLFile& document, const std::string& prefix) const;

    ShortcutEntry* find(const std::string& name);
    std::vector<ShortcutEntry>& entries() { return entries_; }
    const std::vector<ShortcutEntry>& entries() const { return entries_; }

private:
    std::vector<ShortcutEntry> entries_;
};

// The 58 default shortcuts, in registration order.
void registerDefaultShortcuts();

// The rule for tool labels: "Step Out" with Shift+F11 becomes "Step Out(Shift+F11)"; a label
// that already carries a "(...)" part gets it replaced.
wxString shortcutToolLabel(const wxString& label, const wxString& shortcutText);
// The rule for menu labels: text after the first tab is replaced by the shortcut text.
wxString shortcutMenuLabel(const wxString& label, const wxString& shortcutText);
