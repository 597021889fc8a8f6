#pragma once
// Docking perspective texts: parsed into entries, scaled between device pixels and
// device-independent units, and rebuilt. Stored pane entries carry two extra fields, the pane's
// default best size, so a stored layout is used only while the program's default is unchanged.

#include <cstdint>
#include <string>
#include <vector>

struct AuiPaneLayout {
    std::string raw;   // whole entry, for entries that are not panes
    std::string name;  // pane name; for a dock-size entry the dock direction digit
    std::string caption;
    int32_t state = 0, dir = 0, layer = 0, row = 0, pos = 0, prop = 0;
    int32_t bestw = -1, besth = -1, minw = -1, minh = -1, maxw = -1, maxh = -1;
    int32_t floatx = -1, floaty = -1, floatw = -1, floath = -1;
    int32_t comparew = -1, compareh = -1;
    bool isPane = false;
    bool isDockSize = false;
};

namespace AuiLayoutUtil {
// Appends one entry per non-empty '|'-separated entry of text; pane sizes are multiplied by
// scale (-1 stays -1).
void parsePerspective(const std::string& text, float scale, std::vector<AuiPaneLayout>& out);
std::string buildPerspective(const std::vector<AuiPaneLayout>& panes, float scale, bool withCompare);
// Size scaling used for perspective entries.
int32_t scaleSize(int32_t value, float scale);
}  // namespace AuiLayoutUtil
