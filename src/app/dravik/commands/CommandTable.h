#pragma once
// One row per command: what its menu item, tool and default shortcut show. Menus and toolbars
// choose where a command appears; the texts come from here. A new command gets its id in
// CommandIds.h, its row in CommandTable.cpp and its handler in the frame's file of its group.

#include "app/dravik/commands/CommandIds.h"

#include <cstdint>
#include <span>

struct CommandTool {
    const char* label = nullptr;  // null: the command has no tool
    const char* tooltip = "";
    // An art-provider id ("wxART_NEW") or the name of an embedded image ("save").
    const char* image = "";
};

struct CommandShortcut {
    const char* name = nullptr;  // settings name ("newFile"); null: no default shortcut
    const char* label = "";      // shown by the shortcut editor
    int flags = 0;               // accelerator flags: Alt 1, Ctrl 2, Shift 4
    int key = 0;                 // key code
    uint32_t context = 1;        // 1 main frame, 2 project tree
};

struct CommandInfo {
    CommandId id;
    const char* menuLabel = nullptr;  // null: no menu item
    const char* help = "";
    bool translateLabel = false;  // the label goes through the toolkit's translation lookup
    CommandTool tool;
    CommandShortcut shortcut;
};

namespace CommandTable {
std::span<const CommandInfo> all();
// The row of a command; every CommandId that is a command has one.
const CommandInfo& get(CommandId id);
// Null for an id that has no row (ranges, notebooks, dialog controls).
const CommandInfo* find(int id);
// Commands with a default shortcut, in registration order (the order of the shortcut editor's
// rows and of the stored items).
std::span<const CommandId> defaultShortcutOrder();
}  // namespace CommandTable
