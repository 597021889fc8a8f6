#include "app/dravik/shell/ShortcutRegistry.h"

#include <wx/defs.h>

namespace {
struct DefaultShortcut {
    const char* name;
    const char* label;
    int flags;
    int key;
    int command;
    uint32_t context;
};

constexpr int C = ShortcutCtrl, A = ShortcutAlt, S = ShortcutShift;

const DefaultShortcut defaults[] = {
    {"newFile", "New File", C, 'N', 5999, 1},
    {"openFile", "Open File", C, 'O', 6000, 1},
    {"saveFile", "Save File", C, 'S', 6001, 1},
    {"saveAll", "Save All", C | S, 'S', 6002, 1},
    {"exit", "Exit", A, WXK_F4, 6003, 1},
    {"undo", "Undo", C, 'Z', 6004, 1},
    {"redo", "Redo", C, 'Y', 6005, 1},
    {"find", "Find", C, 'F', 6006, 1},
    {"replace", "Replace", C, 'H', 6012, 1},
    {"findInFiles", "Find in Files", C | S, 'F', 6013, 1},
    {"findNext", "Find Next", 0, WXK_F3, 6014, 1},
    {"findPrev", "Find Previous", S, WXK_F3, 6015, 1},
    {"gotoLine", "Go To Line", C, 'G', 6016, 1},
    {"gotoFile", "Go To File", C | S, 'G', 6017, 1},
    {"comment", "Comment", C, 'K', 6018, 1},
    {"uncmment", "Uncomment", C | S, 'K', 6019, 1},
    {"toggleComment", "Toggle Comment", C, 'Q', 6020, 1},
    {"commentDebug", "Comment Debug", C, 'J', 6035, 1},
    {"uncommentDebug", "Uncomment Debug", C | S, 'J', 6036, 1},
    {"commentProfile", "Comment Profile", C, 'L', 6037, 1},
    {"uncommentProfile", "Uncomment Profile", C | S, 'L', 6038, 1},
    {"lineUp", "Line Up", A, WXK_UP, 6021, 1},
    {"lineDown", "Line Down", A, WXK_DOWN, 6022, 1},
    {"navBack", "Navigate Backward", A, WXK_LEFT, 6023, 1},
    {"navForward", "Navigate Forward", A, WXK_RIGHT, 6024, 1},
    {"run", "Run", 0, WXK_F5, 6025, 1},
    {"runNoDebug", "Run Without Debugging", C, WXK_F5, 6026, 1},
    {"stopDebug", "Stop Debugging", 0, WXK_F6, 6027, 1},
    {"breakAll", "Break All", 0, WXK_F7, 6028, 1},
    {"stepIn", "Step Into", 0, WXK_F11, 6029, 1},
    {"stepOver", "Step Over", 0, WXK_F10, 6030, 1},
    {"stepOut", "Step Out", S, WXK_F11, 6031, 1},
    {"threadPrev", "Thread Prev", C, '-', 6032, 1},
    {"threadNext", "Thread Next", C, '+', 6033, 1},
    {"toggleBreakpoint", "Toggle Breakpoint", 0, WXK_F9, 6034, 1},
    {"copyNode", "Copy Node", C, 'C', 6007, 2},
    {"pasteNode", "Paste Node", C, 'V', 6008, 2},
    {"duplicateNode", "Duplicate Node", C, 'D', 6009, 2},
    {"deleteNode", "Delete Node", 0, WXK_DELETE, 6011, 2},
    {"renameNode", "Rename Node", 0, WXK_F2, 6010, 2},
    {"fold", "Fold", A, '[', 6039, 1},
    {"unfold", "Unfold", A, ']', 6047, 1},
    {"foldAll", "Fold All", A | C, '[', 6040, 1},
    {"unfoldAll", "Unfold All", A | C, ']', 6048, 1},
    {"toggleFoldLvl1", "Toggle Fold Level 1", A, '1', 6041, 1},
    {"toggleFoldLvl2", "Toggle Fold Level 2", A, '2', 6042, 1},
    {"toggleFoldLvl3", "Toggle Fold Level 3", A, '3', 6043, 1},
    {"toggleFoldLvl4", "Toggle Fold Level 4", A, '4', 6044, 1},
    {"toggleFoldLvl5", "Toggle Fold Level 5", A, '5', 6045, 1},
    {"toggleFoldLvl6", "Toggle Fold Level 6", A, '6', 6046, 1},
    {"closeTab", "Close Tab", C, 'W', 6050, 1},
    {"reopenTab", "Reopen Tab", C | S, 'T', 6049, 1},
    {"svnDiff", "SVN Diff", A, 'D', 6056, 1},
    {"svnCommit", "SVN Commit", A, 'C', 6057, 1},
    {"svnBlame", "SVN Blame", A, 'B', 6058, 1},
    {"svnLog", "SVN Log", A, 'L', 6059, 1},
    {"svnRevert", "SVN Revert", A, 'R', 6060, 1},
    {"reloadScript", "Reload Script", C, 'R', 6065, 1},
};
static_assert(sizeof(defaults) / sizeof(defaults[0]) == 58);
}  // namespace

void registerDefaultShortcuts() {
    // A new main frame starts from the defaults; the stored bindings are loaded over them.
    ShortcutRegistry& registry = ShortcutRegistry::instance();
    registry.entries().clear();
    for (const DefaultShortcut& shortcut : defaults)
        registry.add(shortcut.flags, shortcut.key, shortcut.command, shortcut.context, shortcut.label, shortcut.name);
}
