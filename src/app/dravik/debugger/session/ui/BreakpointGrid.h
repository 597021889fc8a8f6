#pragma once
// The breakpoints tool window: every breakpoint of the manager in its order, with a check box
// for enabled, its name and its condition. It keeps only the ids of its rows; every change goes
// through the manager, and the rows follow the manager's events.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/grid.h>

#include "app/dravik/debugger/session/BreakpointManager.h"

class BreakpointEvent;

class BreakpointGrid : public wxGrid {
public:
    explicit BreakpointGrid(wxWindow* parent, BreakpointManager& manager = BreakpointManager::instance(),
                            const wxString& name = "grid");
    ~BreakpointGrid() override;

    // Row texts of a breakpoint.
    static std::string NameText(const BreakpointManager::Entry& entry);
    static std::string ConditionText(const Breakpoint& breakpoint);

    const std::vector<uint32_t>& GetRowIds() const { return rowIds_; }
    // What opens on "Edit Condition"; by default the modal condition dialog. Returns the
    // dialog's result (ID_DIALOG_OK applies the copy).
    using ConditionEditor = std::function<int(wxWindow* parent, BreakpointManager::Entry& copy)>;
    void SetConditionEditor(ConditionEditor editor) { editor_ = std::move(editor); }
    // The row's id, or none for rows outside 0 <= row < count.
    bool RowId(int row, uint32_t& id) const;
    void EditCondition(int row);
    void GoToBreakpoint(int row);
    // The context menu of a row, as built on a right click.
    void BuildContextMenu(int row, wxMenu& menu) const;

private:
    void OnCellLeftClick(wxGridEvent& event);
    void OnCellLeftDoubleClick(wxGridEvent& event);
    void OnEditorShown(wxGridEvent& event);
    void OnRangeSelected(wxGridRangeSelectEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnCellRightClick(wxGridEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnBreakpointsReset(BreakpointEvent& event);
    void OnBreakpointAdded(BreakpointEvent& event);
    void OnBreakpointRemoved(BreakpointEvent& event);
    void OnBreakpointChanged(BreakpointEvent& event);

    void FillRow(int row, const BreakpointManager::Entry& entry);
    int RowOf(uint32_t id) const;
    // The one selected row, or -1 unless exactly one is selected.
    int SingleSelectedRow() const;

    BreakpointManager& manager_;
    std::vector<uint32_t> rowIds_;
    ConditionEditor editor_;
};
