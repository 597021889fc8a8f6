#pragma once
// The memory tracker's two grids, grouped by source place (file and line, or file and
// function): "Memory" shows what is allocated now from the session's table of live allocations;
// "Allocations" shows what each place allocated and freed since it was created or cleared, fed
// by every allocation event. Rows are rebuilt only on the session's refresh, only for the grid on
// its notebook's selected page, at most 100 of them, in one batch.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <wx/grid.h>

#include "app/dravik/debugger/session/DebugSession.h"

class wxMenu;

struct MemRowSource {
    std::string fileName;
    uint32_t line = 0;
    std::string functionName;
    bool fileKnown = false;
    bool lineValid = true;
    wxColour fileColour = *wxBLACK;
    wxColour functionColour = *wxBLACK;
    bool hasFile = false;
    bool hasFunction = false;
};

class MemGridBase : public wxGrid {
public:
    MemGridBase(wxWindow* parent, DebugSession* tracker, const wxString& name);

    virtual void RefreshRows() = 0;
    // Null when the index is not below the number of rows built.
    virtual MemRowSource* GetRowSource(int row) = 0;
    virtual void AddMenuItems(wxMenu& menu) = 0;

    // "1023 B", "1.5 KB", "10 KB", "1.0 MB", "10 MB".
    static std::string SizeText(uint32_t value);
    // Sign ('+', '-' or a blank) and the size text of the magnitude.
    static std::string NetText(int32_t net);
    static wxColour NetColour(int32_t net);

    bool IsShownPage() const;
    bool IsAggregateByLine() const { return aggregateByLine_; }
    int GetSortColumn() const { return sortColumn_; }
    void SetAggregate(bool byLine);
    void SetSortColumn(int column);

protected:
    // Names are grouped by identity: the shared text of the session's names table.
    using NameId = const std::string*;
    using LineKey = std::tuple<NameId, uint32_t>;
    using FunctionKey = std::tuple<NameId, NameId>;

    void SetupColumns();
    void DecorateSource(MemRowSource& source);
    void SetSourceCells(int row, const MemRowSource& source);
    void SetSizeCell(int row, int column, uint32_t value);
    void SetNetCell(int row, int64_t net);
    void ShowRowCount(size_t rows);
    static MemRowSource SourceOf(const MemoryAllocation& record);

    void OnCellDoubleClick(wxGridEvent& event);
    void OnLabelClick(wxGridEvent& event);
    void OnContextMenu(wxGridEvent& event);

    DebugSession* tracker_;
    bool aggregateByLine_ = true;
    int sortColumn_ = 2;
    std::map<std::string, bool> fileKnownCache_;
};

class MemUsageGrid : public MemGridBase {
public:
    explicit MemUsageGrid(wxWindow* parent, DebugSession* tracker, const wxString& name = "grid");
    void RefreshRows() override;
    MemRowSource* GetRowSource(int row) override;
    void AddMenuItems(wxMenu&) override {}

    struct Row {
        uint32_t bytes = 0;
        uint32_t blocks = 0;
        MemRowSource source;
    };
    const std::vector<Row>& GetRows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

struct MemDeltaTotals {
    uint32_t allocBytes = 0;
    uint32_t allocCount = 0;
    uint32_t freeBytes = 0;
    uint32_t freeCount = 0;
};

class MemDeltaGrid final : public MemGridBase, public MemTrackerDeltaListener {
public:
    explicit MemDeltaGrid(wxWindow* parent, DebugSession* tracker, const wxString& name = "grid");
    ~MemDeltaGrid() override;
    void RefreshRows() override;
    MemRowSource* GetRowSource(int row) override;
    void AddMenuItems(wxMenu& menu) override;
    void onAllocation(const MemoryAllocation& record) override;
    void onFree(const MemoryAllocation& record, uint64_t oldAddress, uint32_t oldSize) override;
    void ClearAll();

    struct Row {
        MemDeltaTotals totals;
        MemRowSource source;
    };
    const std::vector<Row>& GetRows() const { return rows_; }

private:
    struct Group {
        MemoryAllocation first;
        MemDeltaTotals totals;
    };
    void Add(const MemoryAllocation& record, uint32_t grow, uint32_t allocs, uint32_t shrink, uint32_t frees);

    std::map<LineKey, Group> byLine_;
    std::map<FunctionKey, Group> byFunction_;
    std::vector<Row> rows_;
};
