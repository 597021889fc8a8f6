/*
 * Holds the command rows as one constant table and hands them out by id, as a whole, or as a list
 * of the commands with a default shortcut. Two arrays carry the data: commands, in ascending id
 * order, and shortcutOrder, a separate sequence of ids that refers back to the rows. Compile-time
 * checks watch over both, so a misplaced row or an unbalanced count stops the build. Lookups go
 * through find, which answers null for an id without a row, or through get, which builds on find
 * and ends the program instead. Nothing is written at run time, so callers need no lock and no
 * set-up call.
 */
#include "app/dravik/commands/CommandTable.h"

#include <wx/defs.h>

#include <array>
#include <cstdlib>

namespace {
// The values are bits and combine with |: C | S is 2 + 4 = 6, A | C is 1 + 2 = 3, and 0 stands for
// a bare key such as F5. They equal wxACCEL_ALT, wxACCEL_CTRL and wxACCEL_SHIFT of wxWidgets. In a
// row's shortcut they take the third place, before the key code. A fifth value of 2 moves the
// shortcut from the main frame to the project tree; rows that leave it out get 1.
constexpr int A = 1, C = 2, S = 4;  // accelerator flags: Alt, Ctrl, Shift

// In id order. Labels, help texts and tooltips are the program's own texts, written as shown.
constexpr CommandInfo commands[] = {
    {.id = ID_ABOUT, .menuLabel = "&About Corvane Dravik"},
    {.id = ID_NEW_FILE, .menuLabel = "&New", .tool = {"New", "Create New Lua File", "wxART_NEW"},
     .shortcut = {"newFile", "New File", C, 'N'}},
    {.id = ID_OPEN_FILE, .menuLabel = "&Open...", .tool = {"Open", "Open File", "wxART_FILE_OPEN"},
     .shortcut = {"openFile", "Open File", C, 'O'}},
    {.id = ID_SAVE, .menuLabel = "&Save", .tool = {"Save", "Save File", "save"},
     .shortcut = {"saveFile", "Save File", C, 'S'}},
    {.id = ID_SAVE_ALL, .menuLabel = "&Save &All", .tool = {"Save All", "Save All Files", "saveAll"},
     .shortcut = {"saveAll", "Save All", C | S, 'S'}},
    {.id = ID_EXIT, .menuLabel = "E&xit", .shortcut = {"exit", "Exit", A, WXK_F4}},
    {.id = ID_UNDO, .menuLabel = "Undo", .tool = {"Undo", "Undo", "wxART_UNDO"}, .shortcut = {"undo", "Undo", C, 'Z'}},
    {.id = ID_REDO, .menuLabel = "Redo", .tool = {"Redo", "Redo", "wxART_REDO"}, .shortcut = {"redo", "Redo", C, 'Y'}},
    {.id = ID_FIND, .menuLabel = "Find", .shortcut = {"find", "Find", C, 'F'}},
    {.id = ID_COPY_NODE, .shortcut = {"copyNode", "Copy Node", C, 'C', 2}},
    {.id = ID_PASTE_NODE, .shortcut = {"pasteNode", "Paste Node", C, 'V', 2}},
    {.id = ID_DUPLICATE_NODE, .shortcut = {"duplicateNode", "Duplicate Node", C, 'D', 2}},
    {.id = ID_RENAME_NODE, .shortcut = {"renameNode", "Rename Node", 0, WXK_F2, 2}},
    {.id = ID_DELETE_NODE, .shortcut = {"deleteNode", "Delete Node", 0, WXK_DELETE, 2}},
    {.id = ID_REPLACE, .menuLabel = "Replace", .shortcut = {"replace", "Replace", C, 'H'}},
    {.id = ID_FIND_IN_FILES, .menuLabel = "Find in files...", .shortcut = {"findInFiles", "Find in Files", C | S, 'F'}},
    {.id = ID_FIND_NEXT, .menuLabel = "Find next", .shortcut = {"findNext", "Find Next", 0, WXK_F3}},
    {.id = ID_FIND_PREV, .menuLabel = "Find prev", .shortcut = {"findPrev", "Find Previous", S, WXK_F3}},
    {.id = ID_GOTO_LINE, .menuLabel = "Go To Line...", .shortcut = {"gotoLine", "Go To Line", C, 'G'}},
    {.id = ID_GOTO_FILE, .menuLabel = "Search File...", .shortcut = {"gotoFile", "Go To File", C | S, 'G'}},
    {.id = ID_COMMENT, .menuLabel = "Comment", .tool = {"Comment", "Comment block of code", "comment"},
     .shortcut = {"comment", "Comment", C, 'K'}},
    // The settings name "uncmment" is what stored settings carry.
    {.id = ID_UNCOMMENT, .menuLabel = "Uncomment", .tool = {"uncomment", "Uncomment block of code", "uncomment"},
     .shortcut = {"uncmment", "Uncomment", C | S, 'K'}},
    {.id = ID_TOGGLE_COMMENT, .menuLabel = "Toggle Comment", .shortcut = {"toggleComment", "Toggle Comment", C, 'Q'}},
    {.id = ID_LINE_UP, .menuLabel = "Move line up", .shortcut = {"lineUp", "Line Up", A, WXK_UP}},
    {.id = ID_LINE_DOWN, .menuLabel = "Move line down", .shortcut = {"lineDown", "Line Down", A, WXK_DOWN}},
    {.id = ID_NAV_BACK, .menuLabel = "Navigate Backward", .shortcut = {"navBack", "Navigate Backward", A, WXK_LEFT}},
    {.id = ID_NAV_FORWARD, .menuLabel = "Navigate Forward", .shortcut = {"navForward", "Navigate Forward", A, WXK_RIGHT}},
    {.id = ID_RUN, .menuLabel = "&Continue\tF5", .help = "Continue", .tool = {"Continue", "Continue", "continue"},
     .shortcut = {"run", "Run", 0, WXK_F5}},
    {.id = ID_RUN_NO_DEBUG, .menuLabel = "&Start Without Debugging", .help = "Start Without Debugging",
     .shortcut = {"runNoDebug", "Run Without Debugging", C, WXK_F5}},
    {.id = ID_STOP_DEBUG, .menuLabel = "&Stop Debugging", .help = "Stop", .tool = {"Stop Debugging", "Stop", "stop"},
     .shortcut = {"stopDebug", "Stop Debugging", 0, WXK_F6}},
    {.id = ID_BREAK_ALL, .menuLabel = "&Break All", .help = "Pause", .tool = {"Break All", "Break All", "breakAll"},
     .shortcut = {"breakAll", "Break All", 0, WXK_F7}},
    {.id = ID_STEP_IN, .menuLabel = "&Step Into", .tool = {"Step Into", "Step Into", "stepInto"},
     .shortcut = {"stepIn", "Step Into", 0, WXK_F11}},
    {.id = ID_STEP_OVER, .menuLabel = "&Step Over", .tool = {"Step Over", "Step Over", "stepOver"},
     .shortcut = {"stepOver", "Step Over", 0, WXK_F10}},
    {.id = ID_STEP_OUT, .menuLabel = "&Step Out", .tool = {"Step Out", "Step Out (Shift-F11)", "stepOut"},
     .shortcut = {"stepOut", "Step Out", S, WXK_F11}},
    {.id = ID_THREAD_PREV, .menuLabel = "&Previous Thread", .tool = {"Previous Thread", "Previous Thread", "threadPrev"},
     .shortcut = {"threadPrev", "Thread Prev", C, '-'}},
    {.id = ID_THREAD_NEXT, .menuLabel = "&Next Thread", .tool = {"Next Thread", "Next Thread", "threadNext"},
     .shortcut = {"threadNext", "Thread Next", C, '+'}},
    {.id = ID_TOGGLE_BREAKPOINT, .menuLabel = "&Toggle Breakpoint", .help = "Toggle Breakpoint",
     .shortcut = {"toggleBreakpoint", "Toggle Breakpoint", 0, WXK_F9}},
    {.id = ID_COMMENT_DEBUG, .shortcut = {"commentDebug", "Comment Debug", C, 'J'}},
    {.id = ID_UNCOMMENT_DEBUG, .shortcut = {"uncommentDebug", "Uncomment Debug", C | S, 'J'}},
    {.id = ID_COMMENT_PROFILE, .shortcut = {"commentProfile", "Comment Profile", C, 'L'}},
    {.id = ID_UNCOMMENT_PROFILE, .shortcut = {"uncommentProfile", "Uncomment Profile", C | S, 'L'}},
    {.id = ID_FOLD, .menuLabel = "Fold", .shortcut = {"fold", "Fold", A, '['}},
    {.id = ID_FOLD_ALL, .menuLabel = "Fold All", .shortcut = {"foldAll", "Fold All", A | C, '['}},
    {.id = ID_FOLD_LEVEL_1, .menuLabel = "Fold Level 1", .shortcut = {"toggleFoldLvl1", "Toggle Fold Level 1", A, '1'}},
    {.id = ID_FOLD_LEVEL_2, .menuLabel = "Fold Level 2", .shortcut = {"toggleFoldLvl2", "Toggle Fold Level 2", A, '2'}},
    {.id = ID_FOLD_LEVEL_3, .menuLabel = "Fold Level 3", .shortcut = {"toggleFoldLvl3", "Toggle Fold Level 3", A, '3'}},
    {.id = ID_FOLD_LEVEL_4, .menuLabel = "Fold Level 4", .shortcut = {"toggleFoldLvl4", "Toggle Fold Level 4", A, '4'}},
    {.id = ID_FOLD_LEVEL_5, .menuLabel = "Fold Level 5", .shortcut = {"toggleFoldLvl5", "Toggle Fold Level 5", A, '5'}},
    {.id = ID_FOLD_LEVEL_6, .menuLabel = "Fold Level 6", .shortcut = {"toggleFoldLvl6", "Toggle Fold Level 6", A, '6'}},
    {.id = ID_UNFOLD, .menuLabel = "Unfold", .shortcut = {"unfold", "Unfold", A, ']'}},
    {.id = ID_UNFOLD_ALL, .menuLabel = "Unfold All", .shortcut = {"unfoldAll", "Unfold All", A | C, ']'}},
    {.id = ID_REOPEN_TAB, .menuLabel = "Reopen Tab", .shortcut = {"reopenTab", "Reopen Tab", C | S, 'T'}},
    {.id = ID_CLOSE_TAB, .menuLabel = "Close Tab", .shortcut = {"closeTab", "Close Tab", C, 'W'}},
    {.id = ID_CLOSE_ALL_TABS, .menuLabel = "Close All Tabs"},
    {.id = ID_SVN_DIFF, .tool = {"Diff", "Diff", "diff"}, .shortcut = {"svnDiff", "SVN Diff", A, 'D'}},
    {.id = ID_SVN_COMMIT, .tool = {"Commit", "Commit", "commit"}, .shortcut = {"svnCommit", "SVN Commit", A, 'C'}},
    {.id = ID_SVN_BLAME, .tool = {"Blame", "Blame", "blame"}, .shortcut = {"svnBlame", "SVN Blame", A, 'B'}},
    {.id = ID_SVN_LOG, .tool = {"Show Log", "Show Log", "showLog"}, .shortcut = {"svnLog", "SVN Log", A, 'L'}},
    {.id = ID_SVN_REVERT, .tool = {"Revert", "Revert", "revert"}, .shortcut = {"svnRevert", "SVN Revert", A, 'R'}},
    {.id = ID_SVN_UPDATE, .tool = {"Update", "Update", "update"}},
    {.id = ID_SVN_DELETE, .tool = {"Delete", "Delete", "delete"}},
    {.id = ID_SVN_LOCK, .tool = {"Lock", "Lock", "lockMine"}},
    {.id = ID_SVN_ADD, .tool = {"Add", "Add", "add"}},
    {.id = ID_RELOAD_SCRIPT, .menuLabel = "&Reload Script", .help = "Reload Script",
     .shortcut = {"reloadScript", "Reload Script", C, 'R'}},
    {.id = ID_VIEW_FIND_RESULTS, .menuLabel = "Find Results", .help = "Show Find Results"},
    {.id = ID_SAVE_AS, .menuLabel = "&Save &As...", .tool = {"Save as...", "Save as...", "wxART_FILE_SAVE_AS"}},
    {.id = ID_NEW_PROJECT, .menuLabel = "New Project"},
    {.id = ID_OPEN_PROJECT, .menuLabel = "Open Project..."},
    {.id = ID_PROJECT_SETTINGS, .menuLabel = "Project Settings..."},
    {.id = ID_PROJECT_ANALYSIS, .menuLabel = "Project Analysis"},
    {.id = ID_PREFERENCES, .menuLabel = "Preferences..."},
    {.id = ID_SHOW_FIND_PANE},
    {.id = ID_VIEW_PROJECT_BROWSER, .menuLabel = "Project Browser", .help = "Show Project Browser"},
    {.id = ID_VIEW_FUNCTIONS, .menuLabel = "Functions", .help = "Show Functions"},
    {.id = ID_VIEW_BREAKPOINTS, .menuLabel = "Breakpoints", .help = "Show Breakpoints"},
    {.id = ID_VIEW_CALLSTACK, .menuLabel = "Callstack", .help = "Show Callstack"},
    {.id = ID_VIEW_MEMORY, .menuLabel = "Memory", .help = "Show Memory"},
    {.id = ID_VIEW_ALLOCATIONS, .menuLabel = "Allocations", .help = "Show Memory Allocations"},
    {.id = ID_VIEW_GLOBALS, .menuLabel = "Globals", .help = "Show Globals"},
    {.id = ID_VIEW_LOCALS, .menuLabel = "Locals", .help = "Show Locals"},
    {.id = ID_VIEW_OUTPUT, .menuLabel = "Output", .help = "Show Log Output"},
    {.id = ID_VIEW_DEBUG_TOOLBAR, .menuLabel = "Debug", .help = "Show Debug Toolbar"},
    {.id = ID_VIEW_FILE_TOOLBAR, .menuLabel = "File", .help = "Show File Toolbar"},
    {.id = ID_VIEW_NAVIGATION_TOOLBAR, .menuLabel = "Navigation", .help = "Show Navigation Toolbar"},
    {.id = ID_VIEW_WATCH, .menuLabel = "Watch", .help = "Show Watch"},
    {.id = ID_VIEW_CONSOLE, .menuLabel = "Script Console", .help = "Show Script Console"},
    {.id = ID_VIEW_PENDING_CHANGES, .menuLabel = "Pending Changes", .help = "Show Pending Changes"},
    {.id = ID_VIEW_OPEN_FILES, .menuLabel = "Open Files", .help = "Show Open Files"},
    {.id = ID_RESET_LAYOUT, .menuLabel = "&Reset Window Layout", .translateLabel = true},
    {.id = ID_DETACH, .menuLabel = "&Detach", .help = "Detach"},
    // The two navigation drop-down buttons: controls on the navigation toolbar, no label.
    {.id = ID_NAV_FORWARD_BUTTON, .tool = {"", "", "wxART_GO_FORWARD"}},
    {.id = ID_NAV_BACK_BUTTON, .tool = {"", "", "wxART_GO_BACK"}},
    {.id = ID_GETTING_STARTED, .menuLabel = "Getting Started"},
    {.id = ID_SHOW_CHANGELOG, .menuLabel = "Show Change&log"},
    {.id = ID_SHOW_LUADOC_VIEWER, .menuLabel = "Show Lua&doc Viewer"},
    {.id = ID_ONLINE_DOCUMENTATION, .menuLabel = "&Online Documentation... \tF1"},
    {.id = ID_ONLINE_KEYBOARD_SHORTCUTS, .menuLabel = "&Keyboard Shortcuts..."},
    {.id = ID_VIDEO_TUTORIALS, .menuLabel = "&Online Video tutorials..."},
    {.id = ID_COMMUNITY_FORUMS, .menuLabel = "&Community Forums..."},
    {.id = ID_EOL_CRLF, .menuLabel = "Windows (CR LF)"},
    {.id = ID_EOL_LF, .menuLabel = "Unix (LF)"},
    {.id = ID_ENCODING_LATIN1, .menuLabel = "Convert to ISO 8859-1 (Latin 1)"},
    {.id = ID_ENCODING_UTF8, .menuLabel = "Convert to UTF-8"},
    {.id = ID_ENCODING_UTF8_BOM, .menuLabel = "Convert to UTF-8-BOM"},
    {.id = ID_RESET_SYMBOL_CACHE, .tool = {"Reset Symbol Cache", "Reset Symbol Cache", "resetSymbolCache"}},
};

// Kept apart from the table because the sequence differs from id order: the project tree's
// commands follow Find in the table but Toggle Breakpoint here, and Close Tab stands before Reopen
// Tab here but after it there. Each entry needs a row whose shortcut has a name. A new default
// shortcut therefore takes three edits: the shortcut in its row, an entry here and the count
// below.
constexpr CommandId shortcutOrder[] = {
    ID_NEW_FILE,       ID_OPEN_FILE,      ID_SAVE,              ID_SAVE_ALL,        ID_EXIT,
    ID_UNDO,           ID_REDO,           ID_FIND,              ID_REPLACE,         ID_FIND_IN_FILES,
    ID_FIND_NEXT,      ID_FIND_PREV,      ID_GOTO_LINE,         ID_GOTO_FILE,       ID_COMMENT,
    ID_UNCOMMENT,      ID_TOGGLE_COMMENT, ID_COMMENT_DEBUG,     ID_UNCOMMENT_DEBUG, ID_COMMENT_PROFILE,
    ID_UNCOMMENT_PROFILE, ID_LINE_UP,     ID_LINE_DOWN,         ID_NAV_BACK,        ID_NAV_FORWARD,
    ID_RUN,            ID_RUN_NO_DEBUG,   ID_STOP_DEBUG,        ID_BREAK_ALL,       ID_STEP_IN,
    ID_STEP_OVER,      ID_STEP_OUT,       ID_THREAD_PREV,       ID_THREAD_NEXT,     ID_TOGGLE_BREAKPOINT,
    ID_COPY_NODE,      ID_PASTE_NODE,     ID_DUPLICATE_NODE,    ID_DELETE_NODE,     ID_RENAME_NODE,
    ID_FOLD,           ID_UNFOLD,         ID_FOLD_ALL,          ID_UNFOLD_ALL,      ID_FOLD_LEVEL_1,
    ID_FOLD_LEVEL_2,   ID_FOLD_LEVEL_3,   ID_FOLD_LEVEL_4,      ID_FOLD_LEVEL_5,    ID_FOLD_LEVEL_6,
    ID_CLOSE_TAB,      ID_REOPEN_TAB,     ID_SVN_DIFF,          ID_SVN_COMMIT,      ID_SVN_BLAME,
    ID_SVN_LOG,        ID_SVN_REVERT,     ID_RELOAD_SCRIPT,
};
// The array takes its size from its initialiser, so a lost entry would not show by itself. This
// number also catches what the comparison with the rows further down cannot: a shortcut and its
// entry removed together, which leaves both counts equal at 57.
static_assert(std::size(shortcutOrder) == 58);

// Compares each row with the one before it and stops at the first pair out of order. Because the
// test is >=, equal ids fail too: 7, 8, 8 gives false at the second 8, and 7, 9, 8 gives false at
// the last 8. Gaps pass, so an id that was given no row is not noticed here; it shows when get is
// called for it.
constexpr bool idsAscending() {
    // Starts at 1 because each step reads row i - 1. With a single row the loop body would not run
    // and the answer would be true.
    for (size_t i = 1; i < std::size(commands); ++i)
        if (commands[i - 1].id >= commands[i].id)
            return false;
    return true;
}
// Evaluated by the compiler, so it costs nothing at start. Strictly ascending ids are also unique
// ids, which is why find may stop at its first match without hiding a second row.
static_assert(idsAscending(), "one row per command, in id order");

// Counts the rows with a default shortcut, recognised by a non-null settings name alone; label,
// flags and key play no part. A row that leaves out .shortcut, such as the one for Close All Tabs,
// keeps the null name from the struct's default and is not counted.
constexpr size_t shortcutRows() {
    size_t n = 0;
    // The comparison binds tighter than +=, so each row adds the outcome of its null test, 1 or 0.
    for (const CommandInfo& command : commands)
        n += command.shortcut.name != nullptr;
    return n;
}
// Stops the build when a row gains a shortcut and shortcutOrder gains no entry, or the other way
// round: 59 named rows against 58 entries do not compile. It compares the counts and not the ids,
// so whoever replaces an entry has to match it with its row by hand.
static_assert(shortcutRows() == std::size(shortcutOrder), "every default shortcut is registered once");
}  // namespace

namespace CommandTable {
// The span looks at the table itself, without a copy, and stays valid for the whole run because
// the array has static storage. It includes rows that have no menu item, such as
// ID_SHOW_FIND_PANE, so a caller that builds menus from it has to test menuLabel for null.
std::span<const CommandInfo> all() { return commands; }

// Takes a plain int, so an id can be looked up before it is known to be a command. The scan runs
// from the front and does not use the sort order; an id without a row is compared with every row
// before null comes back. The result points into the constant table: the caller may keep it and
// must not free it.
const CommandInfo* find(int id) {
    for (const CommandInfo& command : commands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// For callers that hold a CommandId and count on its row: the result is a reference, so there is
// no null to test. An id that may belong to something other than a command should go to find,
// since here a miss ends the program.
const CommandInfo& get(CommandId id) {
    const CommandInfo* command = find(id);
    // Has to come before the dereference below. Unlike an assert, which disappears when NDEBUG is
    // defined, this test stays in every build.
    if (!command)
        std::abort();  // a command id without a row is a programming error caught by the first start
    return *command;
}

// Gives ids and not rows; get leads from each id to its shortcut. The first entry, ID_NEW_FILE,
// leads to "newFile" with flags 2 and key 'N'. The span is a view of static data, like the one
// from all.
std::span<const CommandId> defaultShortcutOrder() { return shortcutOrder; }
}  // namespace CommandTable
