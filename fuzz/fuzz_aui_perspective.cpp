// libs: dravik_layout
// A docking perspective text from the settings file: parsing must not crash, and a text the
// program built itself must parse back to the same entries.
#include "app/dravik/layout/AuiLayoutUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<AuiPaneLayout> entries;
    AuiLayoutUtil::parsePerspective(text, 1.5f, entries);
    AuiLayoutUtil::parsePerspective(text, 1.0f / 1.5f, entries);
    std::string built = AuiLayoutUtil::buildPerspective(entries, 1.0f, true);
    std::vector<AuiPaneLayout> again;
    AuiLayoutUtil::parsePerspective(built, 1.0f, again);
    // Panes keep their fields through a build and a parse, unless a pane's name itself reads
    // as a dock-size entry.
    if (AuiLayoutUtil::buildPerspective(again, 1.0f, true) != built) {
        bool plain = true;
        for (const AuiPaneLayout& entry : entries)
            if (entry.isPane && entry.name.find("dock_size") != std::string::npos) plain = false;
        if (plain) std::abort();
    }
    return 0;
}
