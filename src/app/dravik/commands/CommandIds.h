#pragma once
// Every command id of the program, named once. Menu item, tool and accelerator of one command
// share its id; what each command shows is its row in CommandTable.h. Everything else (the
// frame's event table, menus, toolbars, default shortcuts, history ranges, dialogs) uses these
// names, never the numbers.

enum CommandId : int {
    ID_ABOUT = 5014,
    ID_NEW_FILE = 5999,
    ID_OPEN_FILE = 6000,
    ID_SAVE = 6001,
    ID_SAVE_ALL = 6002,
    ID_EXIT = 6003,
    ID_UNDO = 6004,
    ID_REDO = 6005,
    ID_FIND = 6006,
    ID_COPY_NODE = 6007,
    ID_PASTE_NODE = 6008,
    ID_DUPLICATE_NODE = 6009,
    ID_RENAME_NODE = 6010,
    ID_DELETE_NODE = 6011,
    ID_REPLACE = 6012,
    ID_FIND_IN_FILES = 6013,
    ID_FIND_NEXT = 6014,
    ID_FIND_PREV = 6015,
    ID_GOTO_LINE = 6016,
    ID_GOTO_FILE = 6017,
    ID_COMMENT = 6018,
    ID_UNCOMMENT = 6019,
    ID_TOGGLE_COMMENT = 6020,
    ID_LINE_UP = 6021,
    ID_LINE_DOWN = 6022,
    ID_NAV_BACK = 6023,
    ID_NAV_FORWARD = 6024,
    ID_RUN = 6025,
    ID_RUN_NO_DEBUG = 6026,
    ID_STOP_DEBUG = 6027,
    ID_BREAK_ALL = 6028,
    ID_STEP_IN = 6029,
    ID_STEP_OVER = 6030,
    ID_STEP_OUT = 6031,
    ID_THREAD_PREV = 6032,
    ID_THREAD_NEXT = 6033,
    ID_TOGGLE_BREAKPOINT = 6034,
    ID_COMMENT_DEBUG = 6035,
    ID_UNCOMMENT_DEBUG = 6036,
    ID_COMMENT_PROFILE = 6037,
    ID_UNCOMMENT_PROFILE = 6038,
    ID_FOLD = 6039,
    ID_FOLD_ALL = 6040,
    ID_FOLD_LEVEL_1 = 6041,
    ID_FOLD_LEVEL_2 = 6042,
    ID_FOLD_LEVEL_3 = 6043,
    ID_FOLD_LEVEL_4 = 6044,
    ID_FOLD_LEVEL_5 = 6045,
    ID_FOLD_LEVEL_6 = 6046,
    ID_UNFOLD = 6047,
    ID_UNFOLD_ALL = 6048,
    ID_REOPEN_TAB = 6049,
    ID_CLOSE_TAB = 6050,
    ID_CLOSE_ALL_TABS = 6051,
    ID_SVN_DIFF = 6056,
    ID_SVN_COMMIT = 6057,
    ID_SVN_BLAME = 6058,
    ID_SVN_LOG = 6059,
    ID_SVN_REVERT = 6060,
    ID_SVN_UPDATE = 6061,
    ID_SVN_DELETE = 6062,
    ID_SVN_LOCK = 6063,
    ID_SVN_ADD = 6064,
    ID_RELOAD_SCRIPT = 6065,
    ID_VIEW_FIND_RESULTS = 6066,
    ID_SAVE_AS = 6068,
    ID_NEW_PROJECT = 6069,
    ID_OPEN_PROJECT = 6070,
    ID_PROJECT_SETTINGS = 6071,
    ID_PROJECT_ANALYSIS = 6072,
    ID_PREFERENCES = 6073,
    ID_SHOW_FIND_PANE = 6074,
    ID_VIEW_PROJECT_BROWSER = 6075,
    ID_VIEW_FUNCTIONS = 6076,
    ID_VIEW_BREAKPOINTS = 6077,
    ID_VIEW_CALLSTACK = 6078,
    ID_VIEW_MEMORY = 6079,
    ID_VIEW_ALLOCATIONS = 6080,
    ID_VIEW_GLOBALS = 6081,
    ID_VIEW_LOCALS = 6082,
    ID_VIEW_OUTPUT = 6083,
    ID_VIEW_DEBUG_TOOLBAR = 6084,
    ID_VIEW_FILE_TOOLBAR = 6085,
    ID_VIEW_NAVIGATION_TOOLBAR = 6086,
    ID_VIEW_WATCH = 6087,
    ID_VIEW_CONSOLE = 6088,
    ID_VIEW_PENDING_CHANGES = 6089,
    ID_VIEW_OPEN_FILES = 6090,
    ID_RESET_LAYOUT = 6091,
    ID_DETACH = 6092,
    ID_NAV_FORWARD_BUTTON = 6093,
    ID_NAV_BACK_BUTTON = 6094,
    ID_GETTING_STARTED = 6096,
    ID_SHOW_CHANGELOG = 6097,
    ID_SHOW_LUADOC_VIEWER = 6098,
    ID_ONLINE_DOCUMENTATION = 6099,
    ID_ONLINE_KEYBOARD_SHORTCUTS = 6100,
    ID_VIDEO_TUTORIALS = 6101,
    ID_COMMUNITY_FORUMS = 6102,
    ID_TOOL_NOTEBOOK_1 = 6103,
    ID_TOOL_NOTEBOOK_2 = 6104,
    ID_EOL_CRLF = 6105,
    ID_EOL_LF = 6106,
    ID_ENCODING_LATIN1 = 6107,
    ID_ENCODING_UTF8 = 6108,
    ID_ENCODING_UTF8_BOM = 6109,
    ID_RESET_SYMBOL_CACHE = 6110,
    ID_RECENT_FILE_FIRST = 6111,
    ID_RECENT_FILE_LAST = 6120,
    ID_RECENT_PROJECT_FIRST = 6122,
    ID_RECENT_PROJECT_LAST = 6131,
    ID_HISTORY_BACK_FIRST = 6142,
    ID_HISTORY_BACK_LAST = 6151,
    ID_HISTORY_FORWARD_FIRST = 6152,
    ID_HISTORY_FORWARD_LAST = 6161,
};

// The number of entries in each recent list and history drop-down.
inline constexpr int recentListSize = ID_RECENT_FILE_LAST - ID_RECENT_FILE_FIRST + 1;
inline constexpr int historyMenuSize = ID_HISTORY_BACK_LAST - ID_HISTORY_BACK_FIRST + 1;

// Ids of other windows' own menus and controls, handled by those windows' event tables only (ids
// are per window), so they may share numbers with the frame's commands.
// The editor's own menus, and the notebook commands its context menu carries up to the notebook.
enum EditorCommandId : int {
    ID_EDITOR_CLOSE_ALL_BUT_THIS = 6052,
    ID_EDITOR_CLOSE_ALL_TO_THE_LEFT = 6053,
    ID_EDITOR_CLOSE_ALL_TO_THE_RIGHT = 6054,
    ID_EDITOR_CLOSE_ALL_UNCHANGED = 6055,
    ID_EDITOR_DELETE_BREAKPOINT = 6066,
    ID_EDITOR_DISABLE_BREAKPOINT = 6067,
    ID_EDITOR_ENABLE_BREAKPOINT = 6068,
    // The language editors' context menus and queued commands.
    ID_EDITOR_ADD_TO_WATCH = 6069,
    ID_EDITOR_ADD_DATA_BREAKPOINT = 6070,
    // The shading-language and DPU views: "Switch to Disassembly" / "Switch to Source".
    ID_EDITOR_SWITCH_DEBUG_VIEW = 6070,
    ID_EDITOR_GO_TO_DEFINITION = 6071,
    ID_EDITOR_UPDATE_LUA_DOC = 6072,
    ID_EDITOR_COMPLETE = 6073,
    ID_EDITOR_CALL_TIP = 6074,
};

// The XML editor's context menu and queued commands.
enum XmlEditorCommandId : int {
    ID_XML_OPEN_FILE = 6069,
    ID_XML_GO_TO_DEFINITION = 6070,
    ID_XML_COMPLETE = 6071,
    ID_XML_CALL_TIP = 6072,
};

// The pending-changes panel's tools and its list's context menu.
enum PendingChangesId : int {
    ID_PENDING_REFRESH = 6066,
    ID_PENDING_COMMIT_ALL = 6067,
    ID_PENDING_UPDATE_ALL = 6068,
    ID_PENDING_COMMIT = 6069,
    ID_PENDING_UPDATE = 6070,
    ID_PENDING_REVERT = 6071,
    ID_PENDING_DIFF = 6072,
    ID_PENDING_BLAME = 6073,
};

// The error list's kind toggles, handled by the list's own event table.
enum ErrorListControlId : int {
    ID_ERRORS_TOGGLE_TODOS = 6066,
    ID_ERRORS_TOGGLE_MESSAGES = 6067,
    ID_ERRORS_TOGGLE_WARNINGS = 6068,
    ID_ERRORS_TOGGLE_ERRORS = 6069,
    ID_ERRORS_TOGGLE_DOCUMENTATION = 6070,
};

// The project error list dialog's run buttons.
enum ProjectErrorListId : int {
    ID_RUN_LUA_ANALYSIS = 6066,
    ID_RUN_XML_ANALYSIS = 6067,
};

// The LuaDoc viewer's search box, name lists and keyboard commands (Ctrl+F, Ctrl+C).
enum LuadocViewerId : int {
    ID_LUADOC_SEARCH = 6066,
    ID_LUADOC_CHILD_LIST = 6067,
    ID_LUADOC_MEMBER_LIST = 6068,
    ID_LUADOC_FOCUS_SEARCH = 6070,
    ID_LUADOC_COPY = 6071,
};

// The symbol outline's search box.
enum SymbolTreeControlId : int {
    ID_SYMBOL_SEARCH = 6066,
};

// The variable panels' search box and the variable tree's context menu.
enum VariableViewId : int {
    ID_VARIABLE_SEARCH = 6066,
    ID_VARIABLE_ADD_TO_WATCH = 6067,
    ID_VARIABLE_ADD_DATA_BREAKPOINT = 6068,
    ID_VARIABLE_DELETE = 6069,
    ID_VARIABLE_COPY_NAME = 6070,
    ID_VARIABLE_COPY_VALUE = 6071,
};

// Control ids of the project settings dialog. They are handled by the dialog's own event table
// only, so they may share numbers with commands of the frame.
enum ProjectSettingsControlId : int {
    ID_ADD_SOURCE = 6066,
    ID_DELETE_SOURCE = 6067,
    ID_BROWSE_USER_PROFILE = 6068,
    ID_GAME_VERSION = 6069,
    ID_BROWSE_GAME_SOURCE = 6070,
    ID_BROWSE_SCRIPT_BINDING = 6071,
    ID_WORKING_DIRECTORY = 6072,
    ID_BROWSE_WORKING_DIRECTORY = 6073,
    ID_BROWSE_EXECUTABLE = 6074,
    ID_CONNECTION_PORT = 6075,
    ID_LISTENING_PORT = 6076,
    ID_ADD_PROFILE = 6077,
    ID_DELETE_PROFILE = 6078,
    ID_SETTINGS_SAVE = 6079,
    ID_SETTINGS_CANCEL = 6080,
};

// Buttons of the game-version warning dialog, handled by the dialog's own event table.
enum GameVersionDialogId : int {
    ID_VERSION_OK = 6066,
    ID_VERSION_CANCEL = 6067,
};

// Control ids of the texture viewer page, handled by the page's own event table.
enum ImageExplorerControlId : int {
    ID_IMAGE_SHOW_RED = 6299,
    ID_IMAGE_SHOW_GREEN = 6300,
    ID_IMAGE_SHOW_BLUE = 6301,
    ID_IMAGE_SHOW_ALPHA = 6302,
    ID_IMAGE_BACKGROUND_CHECKER = 6303,
    ID_IMAGE_BACKGROUND_COLOR = 6304,
    ID_IMAGE_ZOOM_RESET = 6305,
    ID_IMAGE_ZOOM_FIT = 6306,
    ID_IMAGE_EXPORT = 6307,
    ID_IMAGE_MIP_LIST = 6308,
    ID_IMAGE_SLICE_LIST = 6309,
    ID_IMAGE_ZOOM_LIST = 6310,
    ID_IMAGE_VARIANT_LIST = 6311,
    ID_IMAGE_SPLITTER = 6312,
};

// Control ids of the debugger tool windows. Each window handles its own in its own event table,
// so the numbers may repeat across windows and with commands of the frame.
enum DebuggerLogControlId : int {
    ID_LOG_NOTEBOOK = 6066,
    ID_LOG_CLEAR = 6067,
};
enum BreakpointGridControlId : int {
    ID_BREAKPOINT_EDIT_CONDITION = 6066,
    ID_BREAKPOINT_DELETE = 6067,
    ID_BREAKPOINT_ENABLE = 6068,
    ID_BREAKPOINT_DISABLE = 6069,
    ID_BREAKPOINT_GO_TO = 6070,
};
enum BreakpointConditionControlId : int {
    ID_CONDITION_OK = 6066,
    ID_CONDITION_CANCEL = 6067,
    ID_CONDITION_EXPRESSION = 6068,
    ID_CONDITION_TYPE = 6069,
    ID_CONDITION_HIT_COUNT = 6070,
};
// The dialog results: the toolkit's OK and Cancel, and the two answers of the connection request.
enum DialogResultId : int {
    ID_DIALOG_OK = 5100,
    ID_DIALOG_CANCEL = 5101,
    ID_CONNECTION_ACCEPT = 5103,
    ID_CONNECTION_DENY = 5104,
};
enum MemGridControlId : int {
    ID_MEM_CLEAR_ALL = 6066,
    ID_MEM_BY_LINE = 6067,
    ID_MEM_BY_FUNCTION = 6068,
};

// The preferences windows' own ids, handled by their own event tables before the frame's
// commands of the same numbers: the shortcut editor's popup, the "Content" page's button, the
// style page's lists, the getting-started tiles and check box.
enum PreferencesControlId : int {
    ID_SHORTCUT_RESET = 6000,
    ID_SHORTCUT_REMOVE = 6001,
    ID_RESET_SYMBOL_CACHE_BUTTON = 6066,
    ID_STYLE_FILE_TYPE = 6066,
    ID_STYLE_ITEM_LIST = 6067,
};
enum GettingStartedControlId : int {
    ID_TILE_DOCUMENTATION = 6066,
    ID_TILE_KEYBOARD_SHORTCUTS = 6067,
    ID_TILE_VIDEO_TUTORIALS = 6068,
    ID_TILE_COMMUNITY_FORUM = 6069,
    ID_SHOW_AT_STARTUP = 6070,
};
