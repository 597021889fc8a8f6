/*
 * The tests drive the one shared shortcut registry through its whole cycle: default commands are
 * registered, binding texts are parsed into accelerator entries, labels and the accelerator table
 * are built from them, and the bindings are saved to and loaded from XML. Before each test the
 * fixture registers the defaults again, because the registry outlives the single test and the
 * settings test changes it. Commands are identified by name in settings and by numeric id in menus
 * and accelerators.
 */
#include "app/dravik/shell/ShortcutRegistry.h"
#include "base/xml/DomXMLFile.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {
class ShortcutRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { registerDefaultShortcuts(); }
    ShortcutEntry& entry(const char* name) {
        ShortcutEntry* found = registry.find(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // Declared before the registry reference, so wxWidgets is initialised before the registry is
    // first reached from here.
    wxInitializer init;
    ShortcutRegistry& registry = ShortcutRegistry::instance();
};
}  // namespace

TEST_F(ShortcutRegistryTest, DefaultsAreThe58CommandsWithDistinctBindings) {
    // This must stop the test on failure, because the next check indexes entry 15.
    ASSERT_EQ(registry.entries().size(), 58u);
    EXPECT_EQ(registry.entries()[15].name, "uncmment");
    // A binding counts as flags plus key. The emplace reports false when a second command claims
    // the same pair, and this covers project tree commands as well.
    std::set<std::pair<int, int>> bindings;
    for (const ShortcutEntry& e : registry.entries()) {
        EXPECT_TRUE(bindings.emplace(e.binding.GetFlags(), e.binding.GetKeyCode()).second) << e.name;
        // The current and default bindings carry the same command id. Key code 0 means that no key
        // is assigned, which is how the alternatives start.
        EXPECT_EQ(e.binding.GetCommand(), e.defaultBinding.GetCommand());
        EXPECT_EQ(e.alternative.GetKeyCode(), 0);
    }
    // The second argument picks the place the text is asked for, 1 for the frame and 2 for the
    // project tree. Modifiers are written Alt before Ctrl, and in "Ctrl++" the last plus is the
    // key itself.
    EXPECT_EQ(registry.getShortcutText(6030, 1), "F10");
    EXPECT_EQ(registry.getShortcutText(6031, 1), "Shift+F11");
    EXPECT_EQ(registry.getShortcutText(6040, 1), "Alt+Ctrl+[");
    EXPECT_EQ(registry.getShortcutText(6033, 1), "Ctrl++");
    EXPECT_EQ(registry.getShortcutText(6007, 1), "");  // project tree only
    EXPECT_EQ(registry.getShortcutText(6007, 2), "Ctrl+C");
}

TEST_F(ShortcutRegistryTest, OnlyAltAndCtrlBindingsEnterTheAcceleratorTable) {
    std::vector<wxAcceleratorEntry> table = registry.acceleratorEntries(1);
    // 58 commands less 5 and 9 leave 44 rows. Shift alone does not qualify a binding, so one such
    // as Shift+F11 counts among the plain keys.
    EXPECT_EQ(table.size(), 58u - 5u - 9u);  // without the project tree and the 9 plain frame keys
    for (const char* plain : {"findNext", "findPrev", "run", "stopDebug", "breakAll", "stepIn", "stepOver", "stepOut",
                              "toggleBreakpoint"}) {
        int command = entry(plain).binding.GetCommand();
        EXPECT_TRUE(std::none_of(table.begin(), table.end(), [&](const wxAcceleratorEntry& e) {
            return e.GetCommand() == command;
        })) << plain;
    }
    // Ids 6007 to 6011 are the five project tree commands subtracted above.
    EXPECT_TRUE(std::none_of(table.begin(), table.end(), [](const wxAcceleratorEntry& e) {
        return e.GetCommand() >= 6007 && e.GetCommand() <= 6011;
    }));
}

TEST_F(ShortcutRegistryTest, BindingTextsParse) {
    struct Case {
        const char* text;
        int flags;
        int key;
    };
    const Case cases[] = {
        {"Ctrl+Page Up", ShortcutCtrl, WXK_PAGEUP},
        {"Num Page Up", 0, WXK_NUMPAD_PAGEUP},
        {"Backspace", 0, WXK_BACK},
        {"q", 0, 'Q'},
        {"Q", 0, 'Q'},
        {"Alt+Ctrl+]", ShortcutAlt | ShortcutCtrl, ']'},
        {"Ctrl+Shift+K", ShortcutCtrl | ShortcutShift, 'K'},
        {"Shift+F11", ShortcutShift, WXK_F11},
        {"Num left", 0, WXK_NUMPAD_LEFT},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from Alt+X shows that parsing replaces both flags and key, down to 0 and 0 for
        // an empty text, while the command id survives. Letters end up in upper case whichever way
        // they were typed.
        wxAcceleratorEntry accel(ShortcutAlt, 'X', 6030);
        ShortcutEntry::parseBinding(accel, c.text);
        EXPECT_EQ(accel.GetFlags(), c.flags) << c.text;
        EXPECT_EQ(accel.GetKeyCode(), c.key) << c.text;
        EXPECT_EQ(accel.GetCommand(), 6030) << c.text;
    }
    // A null text or an unknown key name leaves the entry as it was, unlike an empty text, which
    // clears it.
    wxAcceleratorEntry kept(ShortcutCtrl, 'F', 6006);
    ShortcutEntry::parseBinding(kept, nullptr);
    ShortcutEntry::parseBinding(kept, "Ctrl+NoSuchKey");
    EXPECT_EQ(kept.GetFlags(), ShortcutCtrl);
    EXPECT_EQ(kept.GetKeyCode(), 'F');
}

TEST_F(ShortcutRegistryTest, LabelRules) {
    EXPECT_EQ(shortcutToolLabel("Run", "F5"), "Run(F5)");
    // Applying the same shortcut twice must not append a second pair of brackets.
    EXPECT_EQ(shortcutToolLabel(shortcutToolLabel("Run", "F5"), "F5"), "Run(F5)");
    // An old shortcut in brackets is replaced even when it is spelled with a dash, and the space
    // before the bracket stays. An empty shortcut removes the brackets altogether.
    EXPECT_EQ(shortcutToolLabel("Step Out (Shift-F11)", "Shift+F11"), "Step Out (Shift+F11)");
    EXPECT_EQ(shortcutToolLabel("Run(F5)", ""), "Run");
    // In menu labels the shortcut follows a tab, so whatever stands after the tab is exchanged, or
    // dropped together with the tab when the shortcut is empty.
    EXPECT_EQ(shortcutMenuLabel("&Continue\tF5", "Ctrl+F5"), "&Continue\tCtrl+F5");
    EXPECT_EQ(shortcutMenuLabel("&Continue\tF5", ""), "&Continue");
    EXPECT_EQ(shortcutMenuLabel("Find", "Ctrl+F"), "Find\tCtrl+F");
}

TEST_F(ShortcutRegistryTest, SettingsRoundTripAndPartialItems) {
    DomXMLFile document;
    document.create("/tmp/unused.xml", "dravik");
    registry.save(document, "dravik");
    // Items count from 0, so 57 is the last of the 58 commands.
    EXPECT_STREQ(document.getValue("dravik.shortcuts.item(57)#id"), "reloadScript");
    EXPECT_STREQ(document.getValue("dravik.shortcuts.item(0)#binding"), "Ctrl+N");
    // An unassigned alternative is still written, as an empty attribute.
    EXPECT_STREQ(document.getValue("dravik.shortcuts.item(0)#bindingAlt"), "");

    // The items cover a full entry, an empty binding, a missing binding, a missing id and an
    // unknown id. The last two must not disturb the load.
    const char* text =
        "<dravik><shortcuts>"
        "<item id=\"stepOver\" binding=\"Ctrl+F10\" bindingAlt=\"Alt+Page Down\"/>"
        "<item id=\"find\" binding=\"\"/>"
        "<item id=\"undo\"/>"
        "<item binding=\"Ctrl+U\"/>"
        "<item id=\"noSuchCommand\" binding=\"Ctrl+U\"/>"
        "</shortcuts></dravik>";
    DomXMLFile stored;
    ASSERT_TRUE(stored.parse(text, std::strlen(text), "test", true));
    registry.load(stored, "dravik");
    ShortcutEntry& stepOver = entry("stepOver");
    EXPECT_EQ(stepOver.binding.GetFlags(), ShortcutCtrl);
    EXPECT_EQ(stepOver.binding.GetKeyCode(), WXK_F10);
    // F10 alone is a plain key. With Ctrl added the command now qualifies for the accelerator
    // table.
    EXPECT_TRUE(stepOver.bindingIsAccelerator);
    // The alternative gets the command id of its entry, so either key triggers the same command.
    EXPECT_EQ(stepOver.alternative.GetCommand(), 6030);
    EXPECT_EQ(stepOver.alternative.GetKeyCode(), WXK_PAGEDOWN);
    // An empty attribute removes the binding on purpose, so the default Ctrl+F must not come back.
    EXPECT_EQ(entry("find").binding.GetKeyCode(), 0);
    EXPECT_EQ(registry.getShortcutText(6006, 1), "");
    EXPECT_EQ(entry("undo").binding.GetKeyCode(), 'Z');  // a missing attribute keeps the default
    // The table is built after the load and reflects the new bindings. One command can give two
    // rows, here Ctrl+F10 and Alt+Page Down for 6030.
    std::vector<wxAcceleratorEntry> table = registry.acceleratorEntries(1);
    auto has = [&](int flags, int key, int command) {
        return std::any_of(table.begin(), table.end(), [&](const wxAcceleratorEntry& e) {
            return e.GetFlags() == flags && e.GetKeyCode() == key && e.GetCommand() == command;
        });
    };
    EXPECT_TRUE(has(ShortcutCtrl, WXK_F10, 6030));
    EXPECT_TRUE(has(ShortcutAlt, WXK_PAGEDOWN, 6030));
    EXPECT_FALSE(has(ShortcutCtrl, 'F', 6006));
}
