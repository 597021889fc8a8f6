#include "app/dravik/commands/CommandTable.h"
#include "app/dravik/shell/ShortcutRegistry.h"

void registerDefaultShortcuts() {
    // A new main frame starts from the defaults; the stored bindings are loaded over them.
    ShortcutRegistry& registry = ShortcutRegistry::instance();
    registry.entries().clear();
    for (CommandId id : CommandTable::defaultShortcutOrder()) {
        const CommandShortcut& shortcut = CommandTable::get(id).shortcut;
        registry.add(shortcut.flags, shortcut.key, id, shortcut.context, shortcut.label, shortcut.name);
    }
}
