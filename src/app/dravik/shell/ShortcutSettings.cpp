// The shortcut registry's items in the settings document.
#include "app/dravik/shell/ShortcutRegistry.h"

#include "base/xml/DomXMLFile.h"

#include <tinyxml2.h>

#include <cstdio>
#include <unordered_map>

// Lays stored bindings over the registered ones, matched by name, so the entries must be
// registered before this runs. An entry the document does not list keeps its bindings.
void ShortcutRegistry::load(DomXMLFile& document, const std::string& prefix) {
    std::unordered_map<std::string, ShortcutEntry*> byName;
    for (ShortcutEntry& entry : entries_) byName.emplace(entry.name, &entry);  // the first entry of a name wins
    if (!document.isLoaded()) return;
    std::string listPath = prefix + ".shortcuts";
    tinyxml2::XMLElement* list = document.resolvePath(listPath.c_str(), false, nullptr, nullptr);
    if (!list) return;
    unsigned count = 0;
    // Child elements of any name are counted; a position that yields no id is passed over below.
    for (tinyxml2::XMLElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement()) ++count;
    char key[256];
    for (unsigned j = 0; j < count; ++j) {
        std::snprintf(key, sizeof(key), "%s.shortcuts.item(%u)#id", prefix.c_str(), j);
        const char* id = document.getValue(key);
        if (!id) continue;
        auto found = byName.find(id);
        if (found == byName.end()) continue;
        ShortcutEntry& entry = *found->second;
        std::snprintf(key, sizeof(key), "%s.shortcuts.item(%u)#binding", prefix.c_str(), j);
        ShortcutEntry::parseBinding(entry.binding, document.getValue(key));
        std::snprintf(key, sizeof(key), "%s.shortcuts.item(%u)#bindingAlt", prefix.c_str(), j);
        ShortcutEntry::parseBinding(entry.alternative, document.getValue(key));
        // add registers the alternative with command 0 and parseBinding keeps the command it
        // finds, so the binding's command is copied here. Without it the alternative key would
        // send command 0.
        entry.alternative.Set(entry.alternative.GetFlags(), entry.alternative.GetKeyCode(), entry.binding.GetCommand(),
                              nullptr);
        // dispatchKey and acceleratorEntries test these cached flags, so they must follow the new
        // bindings.
        entry.updateAcceleratorFlags();
    }
}

void ShortcutRegistry::save(DomXMLFile& document, const std::string& prefix) const {
    char key[256];
    unsigned index = 0;
    for (const ShortcutEntry& entry : entries_) {
        std::snprintf(key, sizeof(key), "%s.shortcuts.item(%u)#id", prefix.c_str(), index);
        document.setValue(key, entry.name.c_str());
        std::snprintf(key, sizeof(key), "%s.shortcuts.item(%u)#binding", prefix.c_str(), index);
        // An unbound entry is written as an empty text, which load takes as removal, so a cleared
        // default stays cleared after a restart.
        document.setValue(key, ShortcutEntry::toSettingsText(entry.binding).c_str());
        std::snprintf(key, sizeof(key), "%s.shortcuts.item(%u)#bindingAlt", prefix.c_str(), index);
        document.setValue(key, ShortcutEntry::toSettingsText(entry.alternative).c_str());
        ++index;
    }
}
