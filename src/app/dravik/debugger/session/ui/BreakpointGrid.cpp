/*
 * Shows the manager's breakpoints as grid rows and turns clicks, keys and menu commands into calls
 * on the manager. A row is tied to its breakpoint by id alone: rowIds_[row] names the breakpoint
 * shown in that row, so rows and ids have to grow and shrink together. User actions look up the id
 * and change the manager, not the cells; the cells are written when the manager's events arrive.
 * The constructor makes no rows, so the grid stays empty until the first such event.
 */
#include "app/dravik/debugger/session/ui/BreakpointGrid.h"

#include <cstdio>

#include <wx/menu.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/debugger/session/ui/BreakpointConditionDialog.h"
#include "app/dravik/debugger/session/ui/DebuggerLogCtrl.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/PathUtil.h"

BreakpointGrid::BreakpointGrid(wxWindow* parent, BreakpointManager& manager, const wxString& name)
    : wxGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, name), manager_(manager) {
    CreateGrid(0, 3);
    SetColLabelValue(0, wxEmptyString);
    SetColLabelValue(1, "Name");
    SetColLabelValue(2, "Condition");
    SetColSize(0, DipScale::fromDip(30, this));
    SetColSize(1, DipScale::fromDip(300, this));
    SetColSize(2, DipScale::fromDip(300, this));
    SetColLabelSize(DipScale::fromDip(20, this));
    SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_TOP);
    SetRowLabelSize(0);
    auto* checkColumn = new wxGridCellAttr;
    checkColumn->SetRenderer(new wxGridCellBoolRenderer);
    checkColumn->SetEditor(new wxGridCellBoolEditor);
    checkColumn->SetAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    // The grid takes over the attribute object, so it is not deleted here.
    SetColAttr(0, checkColumn);
    auto* nameColumn = new wxGridCellAttr;
    nameColumn->SetReadOnly(true);
    SetColAttr(1, nameColumn);

    Bind(wxEVT_GRID_CELL_LEFT_CLICK, &BreakpointGrid::OnCellLeftClick, this);
    Bind(wxEVT_GRID_CELL_LEFT_DCLICK, &BreakpointGrid::OnCellLeftDoubleClick, this);
    Bind(wxEVT_GRID_EDITOR_SHOWN, &BreakpointGrid::OnEditorShown, this);
    Bind(wxEVT_GRID_RANGE_SELECTED, &BreakpointGrid::OnRangeSelected, this);
    Bind(wxEVT_KEY_DOWN, &BreakpointGrid::OnKeyDown, this);
    Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &BreakpointGrid::OnCellRightClick, this);
    // One binding serves the whole id range, so the ids of the other menu commands must lie
    // between these two to reach OnMenu.
    Bind(wxEVT_MENU, &BreakpointGrid::OnMenu, this, ID_BREAKPOINT_EDIT_CONDITION, ID_BREAKPOINT_GO_TO);
    Bind(EVT_BREAKPOINTS_RESET, &BreakpointGrid::OnBreakpointsReset, this);
    Bind(EVT_BREAKPOINT_ADDED, &BreakpointGrid::OnBreakpointAdded, this);
    Bind(EVT_BREAKPOINT_REMOVED, &BreakpointGrid::OnBreakpointRemoved, this);
    Bind(EVT_BREAKPOINT_CHANGED, &BreakpointGrid::OnBreakpointChanged, this);
    // Registered after the handlers are bound, so that no manager event can arrive without a
    // handler.
    manager_.addListener(this);
}

// The manager may outlive this window and must not keep a listener that is gone.
BreakpointGrid::~BreakpointGrid() { manager_.removeListener(this); }

std::string BreakpointGrid::NameText(const BreakpointManager::Entry& entry) {
    if (entry.isData) return ScriptValueUtil::keyToString(entry.variable, false);
    std::string name;
    PathUtil::getFileName(entry.path.empty() ? entry.file : entry.path, name, true);
    // Keeps the text within the buffer below. A name of 130 bytes becomes 125 plus two dots, 127
    // in all; even 128 bytes with ", line " and ten digits take only 145.
    if (name.size() > 128) name = name.substr(0, 125) + "..";
    char text[256];
    std::snprintf(text, sizeof(text), "%s, line %u", name.c_str(), entry.line + 1);
    return text;
}

// Joins the value condition and the hit count condition with " and "; a part whose comparator is
// None is left out, so a breakpoint without conditions gives an empty text.
std::string BreakpointGrid::ConditionText(const Breakpoint& breakpoint) {
    std::string text;
    if (breakpoint.conditionComparator != BreakpointComparatorNone) {
        text = ScriptValueUtil::keyToString(breakpoint.conditionVariable, false) + " " +
               breakpointComparatorText(breakpoint.conditionComparator) + " ";
        const std::string value = ScriptValueUtil::valueToString(breakpoint.conditionValue);
        // Quotes set a string apart from other types: the string 5 shows as "5", the number as 5.
        text += breakpoint.conditionValue.type == ScriptValueType::String ? "\"" + value + "\"" : value;
    }
    if (breakpoint.hitComparator != BreakpointComparatorNone) {
        if (!text.empty()) text += " and ";
        text += std::string("[hitCount] ") + breakpointComparatorText(breakpoint.hitComparator) + " " +
                std::to_string(breakpoint.hitCount);
    }
    return text;
}

// The range check for row numbers from events, the cursor and the selection, which can be -1. On
// false the id is left unchanged.
bool BreakpointGrid::RowId(int row, uint32_t& id) const {
    if (row < 0 || size_t(row) >= rowIds_.size()) return false;
    id = rowIds_[size_t(row)];
    return true;
}

// Linear search, the reverse of RowId; -1 when the breakpoint has no row here.
int BreakpointGrid::RowOf(uint32_t id) const {
    for (size_t i = 0; i < rowIds_.size(); ++i)
        if (rowIds_[i] == id) return int(i);
    return -1;
}

int BreakpointGrid::SingleSelectedRow() const {
    const wxArrayInt rows = GetSelectedRows();
    uint32_t id = 0;
    return rows.size() == 1 && RowId(rows[0], id) ? rows[0] : -1;
}

// Rewrites all three cells of an existing row. The check box column takes "1" as checked and "0"
// as unchecked.
void BreakpointGrid::FillRow(int row, const BreakpointManager::Entry& entry) {
    SetCellValue(row, 0, entry.enabled ? "1" : "0");
    const std::string name = NameText(entry);
    SetCellValue(row, 1, utf8ToWindowText(name.data(), name.size()));
    const std::string condition = ConditionText(entry);
    SetCellValue(row, 2, utf8ToWindowText(condition.data(), condition.size()));
}

// A click in column 0 toggles the breakpoint, and a click in any column selects the row. SelectRow
// raises the range event, through which OnRangeSelected brings the cursor along, so Delete and
// Space then act on the clicked row.
void BreakpointGrid::OnCellLeftClick(wxGridEvent& event) {
    uint32_t id = 0;
    if (event.GetCol() == 0 && RowId(event.GetRow(), id)) manager_.toggleEnabled(id);
    if (RowId(event.GetRow(), id)) SelectRow(event.GetRow());
    // Keeps the grid from its own click handling, such as starting a cell selection.
    event.Veto();
}

void BreakpointGrid::OnCellLeftDoubleClick(wxGridEvent& event) {
    if (event.GetCol() == 2)
        EditCondition(event.GetRow());
    else if (event.GetCol() == 1)
        GoToBreakpoint(event.GetRow());
    event.Veto();
}

// No cell is ever edited in place. The check box is toggled through the manager and conditions are
// edited in the dialog, so a cell cannot differ from the breakpoint because of typed text.
void BreakpointGrid::OnEditorShown(wxGridEvent& event) { event.Veto(); }

// Moves the cursor to the first row of a new selection, because the keys work on the cursor row:
// selecting rows 3 to 5 puts it on row 3. Deselecting leaves it where it is.
void BreakpointGrid::OnRangeSelected(wxGridRangeSelectEvent& event) {
    if (event.Selecting() && event.GetTopRow() != GetGridCursorRow()) SetGridCursor(event.GetTopRow(), 0);
    event.Skip();
}

// Works on the cursor row only, even when several rows are selected.
void BreakpointGrid::OnKeyDown(wxKeyEvent& event) {
    uint32_t id = 0;
    if (RowId(GetGridCursorRow(), id)) {
        if (event.GetKeyCode() == WXK_DELETE)
            manager_.removeBreakpoint(id);
        else if (event.GetKeyCode() == WXK_SPACE)
            manager_.toggleEnabled(id);
    }
    // Passed on in every case, so that arrow keys and the like still reach the grid.
    event.Skip();
}

// Leaves the menu empty when the row has no breakpoint; OnCellRightClick relies on that. Of Enable
// and Disable only the one that changes the state is offered.
void BreakpointGrid::BuildContextMenu(int row, wxMenu& menu) const {
    uint32_t id = 0;
    const BreakpointManager::Entry* entry = RowId(row, id) ? manager_.findEntry(id) : nullptr;
    if (!entry) return;
    menu.Append(ID_BREAKPOINT_EDIT_CONDITION, "Edit Condition");
    menu.Append(ID_BREAKPOINT_DELETE, "Delete Breakpoint");
    if (entry->enabled)
        menu.Append(ID_BREAKPOINT_DISABLE, "Disable Breakpoint");
    else
        menu.Append(ID_BREAKPOINT_ENABLE, "Enable Breakpoint");
    menu.Append(ID_BREAKPOINT_GO_TO, "Go to Breakpoint");
}

void BreakpointGrid::OnCellRightClick(wxGridEvent& event) {
    wxMenu menu;
    BuildContextMenu(event.GetRow(), menu);
    if (menu.GetMenuItemCount() == 0) return;
    // OnMenu finds its breakpoint through the selection, so exactly the clicked row has to be
    // selected before the menu opens.
    ClearSelection();
    SelectRow(event.GetRow());
    PopupMenu(&menu, ScreenToClient(wxGetMousePosition()));
}

void BreakpointGrid::OnMenu(wxCommandEvent& event) {
    const int row = SingleSelectedRow();
    uint32_t id = 0;
    // With no row or several rows selected, SingleSelectedRow gives -1 and the command does
    // nothing.
    if (!RowId(row, id)) return;
    switch (event.GetId()) {
        case ID_BREAKPOINT_EDIT_CONDITION: EditCondition(row); break;
        case ID_BREAKPOINT_DELETE: manager_.removeBreakpoint(id); break;
        case ID_BREAKPOINT_ENABLE: manager_.enableBreakpoint(id); break;
        case ID_BREAKPOINT_DISABLE: manager_.disableBreakpoint(id); break;
        case ID_BREAKPOINT_GO_TO: GoToBreakpoint(row); break;
        default: break;
    }
}

void BreakpointGrid::GoToBreakpoint(int row) {
    uint32_t id = 0;
    const BreakpointManager::Entry* entry = RowId(row, id) ? manager_.findEntry(id) : nullptr;
    // Data breakpoints have nowhere to go.
    if (!entry || entry->isData || entry->path.empty()) return;
    GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, 0);
    go.SetEventObject(this);
    go.file = entry->path;
    // The line is passed on counted from 0, without the 1 that NameText adds.
    go.value = int32_t(entry->line);
    go.isLine = true;
    GetEventHandler()->ProcessEvent(go);
}

// Edits a copy and hands it to the manager only on OK; any other result drops it. The entry
// pointer is not used once the dialog has run, since the manager's list can change meanwhile; the
// copy carries the id.
void BreakpointGrid::EditCondition(int row) {
    uint32_t id = 0;
    const BreakpointManager::Entry* entry = RowId(row, id) ? manager_.findEntry(id) : nullptr;
    if (!entry) return;
    BreakpointManager::Entry copy = *entry;  // deep: the dialog never touches the manager's keys
    int result = ID_DIALOG_CANCEL;
    // An editor set through SetConditionEditor takes the place of the modal dialog and must return
    // the same result ids.
    if (editor_) {
        result = editor_(this, copy);
    } else {
        BreakpointConditionDialog dialog(this, copy);
        result = dialog.ShowModal();
    }
    if (result == ID_DIALOG_OK) manager_.updateBreakpoint(copy);
}

// Matches the row count to the manager's list, then rewrites every row. With 5 rows and 3 entries,
// DeleteRows(3, 2) drops the last two; with 2 rows and 5 entries, three are appended.
void BreakpointGrid::OnBreakpointsReset(BreakpointEvent&) {
    const auto& entries = manager_.getEntries();
    const int count = int(entries.size());
    if (GetNumberRows() < count)
        AppendRows(count - GetNumberRows());
    else if (GetNumberRows() > count)
        DeleteRows(count, GetNumberRows() - count);
    rowIds_.clear();
    for (const auto& entry : entries) rowIds_.push_back(entry.id);
    for (int row = 0; row < count; ++row) FillRow(row, entries[size_t(row)]);
}

// The new breakpoint goes to the end of both the ids and the rows. One that the manager no longer
// has when the event arrives is ignored.
void BreakpointGrid::OnBreakpointAdded(BreakpointEvent& event) {
    const BreakpointManager::Entry* entry = manager_.findEntry(uint32_t(event.breakpointId));
    if (!entry) return;
    rowIds_.push_back(entry->id);
    AppendRows(1);
    FillRow(GetNumberRows() - 1, *entry);
}

// The row comes from the grid's own ids, because the manager may no longer know the breakpoint.
// Both the row and its id go, or all later rows would point to the wrong breakpoint.
void BreakpointGrid::OnBreakpointRemoved(BreakpointEvent& event) {
    const int row = RowOf(uint32_t(event.breakpointId));
    if (row < 0) return;
    DeleteRows(row, 1);
    rowIds_.erase(rowIds_.begin() + row);
}

// Refreshes one row in place; an id without a row or without an entry is ignored.
void BreakpointGrid::OnBreakpointChanged(BreakpointEvent& event) {
    const int row = RowOf(uint32_t(event.breakpointId));
    const BreakpointManager::Entry* entry = manager_.findEntry(uint32_t(event.breakpointId));
    if (row >= 0 && entry) FillRow(row, *entry);
}
