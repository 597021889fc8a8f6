#include "app/dravik/controls/SashPlacement.h"

#include <algorithm>
#include <memory>

#include <wx/splitter.h>

namespace SashPlacement {

void holdUntilMoved(wxSplitterWindow* splitter, int position) {
    auto moved = std::make_shared<bool>(false);
    auto place = [splitter, position, moved] {
        if (*moved || !splitter->IsSplit()) return;
        const wxSize size = splitter->GetClientSize();
        const int length = splitter->GetSplitMode() == wxSPLIT_VERTICAL ? size.x : size.y;
        const int least = std::max(splitter->GetMinimumPaneSize(), 1);
        const int highest = std::max(least, length - splitter->GetSashSize() - least);
        splitter->SetSashPosition(std::clamp(position < 0 ? length + position : position, least, highest));
    };
    // After the splitter's own handler has fitted the panes to the new size.
    splitter->Bind(wxEVT_SIZE, [splitter, place](wxSizeEvent& event) {
        event.Skip();
        splitter->CallAfter(place);
    });
    // Only a drag with the mouse asks whether the sash may move.
    splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [moved](wxSplitterEvent& event) {
        *moved = true;
        event.Skip();
    });
    place();
}

}  // namespace SashPlacement
