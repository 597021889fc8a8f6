// The breakpoint margin: markers drawn from the breakpoint manager, clicks and the margin menu
// forwarded to it, edits shifting its lines, and the check that drops breakpoints an edit left on
// a line that cannot hold one or on a line that already has one.
#include "app/dravik/editor/ui/TextEditBase.h"

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/DebugEvents.h"

#include <wx/menu.h>

#include <algorithm>

namespace {
// Returns the manager's entry only when it is a line breakpoint of the given file; an unknown id,
// a data breakpoint or another file's breakpoint gives null, which is how a page ignores events
// that don't concern it.
const BreakpointManager::Entry* lineEntry(uint32_t id, const std::string& path) {
    const BreakpointManager::Entry* entry = BreakpointManager::instance().findEntry(id);
    if (!entry || entry->isData || entry->path != path) return nullptr;
    return entry;
}
}  // namespace

// The control moves a marker along with its line as text is edited, so only the handle is kept and
// the current line is asked for through MarkerLineFromHandle whenever it is needed.
void TextEditBase::AddBreakpointMarker(int id, int line, int kind) {
    const int handle = MarkerAdd(line, kind);
    breakpointMarkers_.push_back(BreakpointMarker{handle, id, kind});
}

void TextEditBase::RestoreBreakpointMarkers() {
    // Deleting by handle takes away the breakpoint markers alone; the to-do and execution-point
    // markers on the same lines stay.
    for (const BreakpointMarker& marker : breakpointMarkers_) MarkerDeleteHandle(marker.handle);
    breakpointMarkers_.clear();
    BreakpointManager& manager = BreakpointManager::instance();
    for (const BreakpointManager::Entry& entry : manager.getEntries()) {
        if (entry.isData || entry.path != path_) continue;
        AddBreakpointMarker(int(entry.id), int(entry.line), int(manager.getMarker(entry)));
    }
}

// Only talks to the manager. The marker itself is added or deleted in OnBreakpointEvent, so the
// margin shows what the manager holds and not what was clicked.
void TextEditBase::ToggleBreakpoint(int line) {
    if (!CanSetBreakpoint(line)) return;
    // MarkerGet returns one bit per marker number. A line with only marker 0 gives 1, and 1 & 0x7E
    // is 0, so it counts as having no breakpoint.
    if (!(MarkerGet(line) & breakpointMarkerMask)) {
        BreakpointManager::instance().addLineBreakpoint(path_, uint32_t(line));
        return;
    }
    for (const BreakpointMarker& marker : breakpointMarkers_) {
        if (MarkerLineFromHandle(marker.handle) == line) {
            // Return straight after the removal: its event can erase from the vector this loop is
            // walking.
            BreakpointManager::instance().removeBreakpoint(uint32_t(marker.breakpointId));
            return;
        }
    }
}

void TextEditBase::OnMarginClick(wxStyledTextEvent& event) {
    const int line = LineFromPosition(event.GetPosition());
    if (event.GetMargin() == 1 && breakpointsEnabled_) {
        ToggleBreakpoint(line);
    } else if (event.GetMargin() == 2 && GetMarginSensitive(2)) {
        // Only a line that starts a foldable block carries the header flag; clicks beside other
        // lines do nothing.
        if (GetFoldLevel(line) & wxSTC_FOLDLEVELHEADERFLAG) ToggleFold(line);
    }
    event.Skip();
}

wxMenu* TextEditBase::CreateBreakpointMenu(const wxPoint& point) {
    // Only the first two margins count. With widths 40 and 16, x = 55 still gives a menu and x =
    // 56 does not.
    if (!breakpointsEnabled_ || point.x >= GetMarginWidth(0) + GetMarginWidth(1)) return nullptr;
    const int line = LineFromPosition(PositionFromPoint(point));
    const BreakpointMarker* found = nullptr;
    for (const BreakpointMarker& marker : breakpointMarkers_) {
        if (MarkerLineFromHandle(marker.handle) == line) {
            found = &marker;
            break;
        }
    }
    if (!found) return nullptr;
    // The menu command carries nothing but its item id, so the breakpoint it is meant for is
    // remembered here for OnBreakpointCommand.
    contextMenuBreakpointId_ = found->breakpointId;
    auto* menu = new wxMenu;
    menu->SetClientData(reinterpret_cast<void*>(1));  // the editor's own items are not added
    menu->Append(ID_EDITOR_DELETE_BREAKPOINT, "&Delete Breakpoint");
    if (found->kind == BreakpointManager::MarkerEnabled || found->kind == BreakpointManager::MarkerConditionEnabled)
        menu->Append(ID_EDITOR_DISABLE_BREAKPOINT, "&Disable Breakpoint");
    else if (found->kind == BreakpointManager::MarkerDisabled ||
             found->kind == BreakpointManager::MarkerConditionDisabled)
        menu->Append(ID_EDITOR_ENABLE_BREAKPOINT, "&Enable Breakpoint");
    return menu;
}

void TextEditBase::OnBreakpointContextMenu(wxContextMenuEvent& event) {
    // A context menu opened from the keyboard has no position; the mouse pointer's place is used
    // then.
    const wxPoint point =
        ScreenToClient(event.GetPosition() == wxDefaultPosition ? wxGetMousePosition() : event.GetPosition());
    wxMenu* menu = CreateBreakpointMenu(point);
    if (!menu) {
        event.Skip();
        return;
    }
    // PopupMenu returns once the menu is closed, so the menu can be deleted right after it.
    PopupMenu(menu, point);
    delete menu;
}

void TextEditBase::OnBreakpointCommand(wxCommandEvent& event) {
    BreakpointManager& manager = BreakpointManager::instance();
    const uint32_t id = uint32_t(contextMenuBreakpointId_);
    switch (event.GetId()) {
        case ID_EDITOR_DELETE_BREAKPOINT: manager.removeBreakpoint(id); break;
        case ID_EDITOR_DISABLE_BREAKPOINT: manager.disableBreakpoint(id); break;
        case ID_EDITOR_ENABLE_BREAKPOINT: manager.enableBreakpoint(id); break;
        default: event.Skip(); break;
    }
}

void TextEditBase::OnBreakpointEvent(BreakpointEvent& event) {
    const wxEventType type = event.GetEventType();
    const int id = event.breakpointId;
    BreakpointManager& manager = BreakpointManager::instance();
    if (type == EVT_BREAKPOINTS_RESET) {
        RestoreBreakpointMarkers();
    } else if (type == EVT_BREAKPOINT_ADDED) {
        if (const BreakpointManager::Entry* entry = lineEntry(uint32_t(id), path_))
            AddBreakpointMarker(id, int(entry->line), int(manager.getMarker(*entry)));
    } else if (type == EVT_BREAKPOINT_REMOVED) {
        // Searched by id among this page's own markers, not through lineEntry, so it doesn't
        // depend on the manager still knowing the removed breakpoint.
        auto it = std::find_if(breakpointMarkers_.begin(), breakpointMarkers_.end(),
                               [id](const BreakpointMarker& m) { return m.breakpointId == id; });
        if (it != breakpointMarkers_.end()) {
            MarkerDeleteHandle(it->handle);
            breakpointMarkers_.erase(it);
        }
    } else if (type == EVT_BREAKPOINT_CHANGED) {
        const BreakpointManager::Entry* entry = lineEntry(uint32_t(id), path_);
        auto it = std::find_if(breakpointMarkers_.begin(), breakpointMarkers_.end(),
                               [id](const BreakpointMarker& m) { return m.breakpointId == id; });
        if (entry && it != breakpointMarkers_.end()) {
            const int kind = int(manager.getMarker(*entry));
            // A marker that already shows the right kind on the right line is left alone.
            // Otherwise it is deleted and added again, which gives it a new handle that must be
            // stored.
            if (kind != it->kind || MarkerLineFromHandle(it->handle) != int(entry->line)) {
                MarkerDeleteHandle(it->handle);
                it->handle = MarkerAdd(int(entry->line), kind);
                it->kind = kind;
            }
        }
    }
    // Passed on in every case, so other handlers of the same event still get it.
    event.Skip();
}

void TextEditBase::OnValidationTimer(wxTimerEvent&) { ValidateBreakpoints(); }

void TextEditBase::ValidateBreakpoints() {
    std::vector<int> lines;
    // Holds each marker's line under the same index as breakpointMarkers_; both loops below rely
    // on the two staying parallel.
    for (const BreakpointMarker& marker : breakpointMarkers_) lines.push_back(MarkerLineFromHandle(marker.handle));
    std::vector<int> doomed;
    for (size_t i = 0; i < breakpointMarkers_.size(); ++i)
        if (!CanSetBreakpoint(lines[i])) doomed.push_back(breakpointMarkers_[i].breakpointId);
    for (size_t i = 0; i < breakpointMarkers_.size(); ++i)
        for (size_t j = i + 1; j < breakpointMarkers_.size(); ++j)
            if (lines[i] == lines[j]) doomed.push_back(breakpointMarkers_[j].breakpointId);
    // The removal events change breakpointMarkers_, so the ids were collected first.
    for (int id : doomed) BreakpointManager::instance().removeBreakpoint(uint32_t(id));
}
