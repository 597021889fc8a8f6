/*
 * Shows memory use grouped by source position in two grids: one totals the session's current
 * allocations, the other adds up growth and shrinkage reported since the last clear. A refresh
 * builds rows_ from the records, sorts it in descending order, limits the grid to the first rows,
 * then decorates the names and writes the cells. rows_ stays in grid order afterwards, which is
 * how a double-click finds its source. The base class supplies columns, colours, menu and
 * navigation, while each derived class fills the rows. Derived constructors must call CreateGrid
 * before SetupColumns, which works on existing columns.
 */
#include "app/dravik/debugger/session/ui/MemTrackerGrids.h"

#include <algorithm>
#include <cstdio>

#include <wx/aui/auibook.h>
#include <wx/menu.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"

namespace {
// Limits what the grid shows, not what is grouped. Rows are sorted before the limit applies, so
// the ones left out rank lowest in the sort column.
constexpr size_t maxRows = 100;
// Dark red marks unknown sources and net growth, green marks engine code and net shrinkage. Navy
// is for files the project knows, grey for other names.
const wxColour darkRed(128, 0, 0);
const wxColour green(0, 128, 0);
const wxColour navy(0, 0, 128);
const wxColour darkGrey(64, 64, 64);
}  // namespace

MemGridBase::MemGridBase(wxWindow* parent, DebugSession* tracker, const wxString& name)
    : wxGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, name), tracker_(tracker) {
    Bind(wxEVT_GRID_CELL_LEFT_DCLICK, &MemGridBase::OnCellDoubleClick, this);
    Bind(wxEVT_GRID_LABEL_LEFT_CLICK, &MemGridBase::OnLabelClick, this);
    Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &MemGridBase::OnContextMenu, this);
    Bind(wxEVT_GRID_LABEL_RIGHT_CLICK, &MemGridBase::OnContextMenu, this);
    Bind(wxEVT_KEY_DOWN, [](wxKeyEvent&) {});  // the grids ignore the keyboard
    // Bound over an id range, so the two ids must enclose no other command: whatever is not
    // ID_MEM_BY_LINE switches to grouping by function.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& e) { SetAggregate(e.GetId() == ID_MEM_BY_LINE); }, ID_MEM_BY_LINE,
        ID_MEM_BY_FUNCTION);
}

std::string MemGridBase::SizeText(uint32_t v) {
    char text[32];
    // Below ten units one decimal is shown, cut off and not rounded: 1900 gives 1 and 876 * 10 /
    // 1024 = 8, so "1.8 KB", and 10239 still gives "9.9 KB". From ten units on the value is
    // rounded to the nearest whole: 20000 gives "20 KB". The 64-bit sums keep the rounding term
    // from wrapping for sizes near 4 GB.
    if (v < 1024)
        std::snprintf(text, sizeof(text), "%u B", v);
    else if (v < 10240)
        std::snprintf(text, sizeof(text), "%u.%u KB", v / 1024, ((v % 1024) * 10) / 1024);
    else if (v < 1048576)
        std::snprintf(text, sizeof(text), "%u KB", unsigned((uint64_t(v) + 512) / 1024));
    else if (v < 10485760)
        std::snprintf(text, sizeof(text), "%u.%u MB", v / 1048576, unsigned((uint64_t(v % 1048576) * 10) / 1048576));
    else
        std::snprintf(text, sizeof(text), "%u MB", unsigned((uint64_t(v) + 524288) / 1048576));
    return text;
}

std::string MemGridBase::NetText(int32_t net) {
    // Negated as unsigned, because the lowest int32_t has no positive counterpart: -2147483648
    // becomes 2147483648 and shows as "-2048 MB". Zero gets a space in place of a sign.
    const uint32_t magnitude = net < 0 ? uint32_t(0) - uint32_t(net) : uint32_t(net);
    return std::string(1, net > 0 ? '+' : net < 0 ? '-' : ' ') + SizeText(magnitude);
}

wxColour MemGridBase::NetColour(int32_t net) { return net > 0 ? darkRed : net < 0 ? green : *wxBLACK; }

// Lets the grids skip the work of a refresh while another tab is in front. A grid whose parent is
// not a notebook counts as shown. A hidden grid keeps its old rows until a refresh finds it
// selected.
bool MemGridBase::IsShownPage() const {
    auto* notebook = dynamic_cast<wxAuiNotebook*>(GetParent());
    if (!notebook) return true;
    const int selected = notebook->GetSelection();
    return selected != wxNOT_FOUND && notebook->GetPage(size_t(selected)) == this;
}

void MemGridBase::SetAggregate(bool byLine) {
    aggregateByLine_ = byLine;
    SetupColumns();
    RefreshRows();
}

void MemGridBase::SetSortColumn(int column) {
    // The two source columns do not sort, and the corner label's -1 is turned away by the same
    // test. A click on the current sort column changes nothing, since the order is always
    // descending.
    if (column <= 1 || column >= GetNumberCols() || column == sortColumn_) return;
    sortColumn_ = column;
    SetupColumns();
    RefreshRows();
}

void MemGridBase::SetupColumns() {
    SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_TOP);
    SetLabelFont(GetFont());
    SetColLabelSize(DipScale::fromDip(20, this));
    SetRowLabelSize(0);
    EnableGridLines(true);
    SetColLabelValue(0, "Filename");
    SetColSize(0, DipScale::fromDip(300, this));
    // False draws the arrow for descending order, matching the comparisons in RefreshRows.
    SetSortingColumn(sortColumn_, false);
    // A fresh attribute each time, because the alignment of column 1 depends on the grouping.
    // SetColAttr takes over the reference, so it is not released here.
    auto* column = new wxGridCellAttr;
    column->SetReadOnly(true);
    if (aggregateByLine_) {
        SetColLabelValue(1, "Line");
        SetColSize(1, DipScale::fromDip(50, this));
        column->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
    } else {
        SetColLabelValue(1, "Function");
        SetColSize(1, DipScale::fromDip(150, this));
        column->SetAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
    }
    SetColAttr(1, column);
}

// Copies the names out of the record, so that DecorateSource can rewrite them for display. The has
// flags keep a missing name apart from an empty one.
MemRowSource MemGridBase::SourceOf(const MemoryAllocation& record) {
    MemRowSource source;
    source.hasFile = record.fileName != nullptr;
    if (record.fileName) source.fileName = *record.fileName;
    source.line = record.line;
    source.hasFunction = record.functionName != nullptr;
    if (record.functionName) source.functionName = *record.functionName;
    return source;
}

// Turns raw names into display text and picks colours, changing the source in place. It should run
// once on a freshly built source, since it strips a leading "=". The placeholders all begin with
// "<", which OnCellDoubleClick uses to tell them from real files.
void MemGridBase::DecorateSource(MemRowSource& source) {
    if (!source.hasFile) {
        source.fileName = "<unknown>";
        source.fileColour = darkRed;
        source.lineValid = false;
        return;
    }
    if (!source.fileName.empty() && source.fileName[0] == '=') {
        source.fileName.erase(0, 1);
        // Whether a file is known is looked up once per name and then reused, as refreshes meet
        // the same names again and again.
        auto it = fileKnownCache_.find(source.fileName);
        if (it == fileKnownCache_.end()) {
            const bool known = CallstackGrid::IsKnownFile(ProjectModel::instance().fromGamePath(source.fileName));
            it = fileKnownCache_.emplace(source.fileName, known).first;
        }
        source.fileKnown = it->second;
    }
    bool engineCode = false;
    // Tested after the "=" is removed, so "=[C]" and "[C]" both end up as engine code.
    if (source.fileName == "[C]") {
        source.fileName = "<engine code>";
        source.fileColour = green;
        source.lineValid = false;
        engineCode = true;
    } else if (source.fileName == "???") {
        source.fileName = "<unknown>";
        source.fileColour = darkRed;
        source.lineValid = false;
    } else {
        source.fileColour = source.fileKnown ? navy : darkGrey;
    }
    if (!source.hasFunction || source.functionName == "???") {
        source.functionName = "<top level>";
        source.functionColour = darkRed;
    } else {
        source.functionColour = engineCode ? green : source.fileKnown ? navy : darkGrey;
    }
}

void MemGridBase::SetSourceCells(int row, const MemRowSource& source) {
    SetCellValue(row, 0, wxString::FromUTF8(source.fileName));
    // When grouping by function the file cell takes the function's colour, so both source cells of
    // a row match.
    SetCellTextColour(row, 0, aggregateByLine_ ? source.fileColour : source.functionColour);
    if (aggregateByLine_) {
        // A source without a usable line gets a blank cell, which also wipes the number a reused
        // row may still hold.
        SetCellValue(row, 1, source.lineValid ? wxString::Format("%u", source.line) : wxString());
        SetCellTextColour(row, 1, source.fileColour);
    } else {
        SetCellValue(row, 1, wxString::FromUTF8(source.functionName));
        SetCellTextColour(row, 1, source.functionColour);
    }
    SetReadOnly(row, 0);
    SetReadOnly(row, 1);
}

void MemGridBase::SetSizeCell(int row, int column, uint32_t value) {
    SetCellValue(row, column, SizeText(value));
    SetReadOnly(row, column);
}

void MemGridBase::SetNetCell(int row, int64_t net) {
    // Text and colour both come from this narrowed value, so sign and colour agree. A net of 5000
    // shows as "+4.8 KB" in dark red.
    const int32_t shown = int32_t(uint32_t(uint64_t(net)));  // the 32-bit difference the grid shows
    SetCellValue(row, 4, NetText(shown));
    SetCellTextColour(row, 4, NetColour(shown));
    SetReadOnly(row, 4);
}

// Adjusts the grid by the difference only: going from 100 rows to 60 deletes 40 from index 60.
// Remaining rows keep their old contents, so callers must write every cell afterwards. For 250
// groups the grid stops at 100 rows.
void MemGridBase::ShowRowCount(size_t rows) {
    const int count = int(std::min(rows, maxRows));
    if (GetNumberRows() > count)
        DeleteRows(count, GetNumberRows() - count);
    else if (GetNumberRows() < count)
        AppendRows(count - GetNumberRows());
}

void MemGridBase::OnCellDoubleClick(wxGridEvent& event) {
    MemRowSource* source = GetRowSource(event.GetRow());
    // Reads the source kept in rows_, not the cell text. Empty names and the "<...>" placeholders
    // have no file to open.
    if (!source || source->fileName.empty() || source->fileName[0] == '<') return;
    const std::string path = ProjectModel::instance().fromGamePath(source->fileName);
    if (CallstackGrid::IsKnownFile(path)) {
        GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, 0);
        go.SetEventObject(this);
        go.file = path;
        go.value = source->line > 0 ? int32_t(std::min<uint32_t>(source->line - 1, INT32_MAX)) : 0;
        go.isLine = true;
        GetEventHandler()->ProcessEvent(go);
    } else {
        OpenFileEvent open(EVT_OPEN_FILE, 0);
        open.SetEventObject(this);
        open.path = source->fileName;
        open.selectInExplorer = false;
        GetEventHandler()->ProcessEvent(open);
    }
}

void MemGridBase::OnLabelClick(wxGridEvent& event) { SetSortColumn(event.GetCol()); }

// The chosen command reaches the handlers bound in the constructors, because the menu pops up on
// this window. AddMenuItems lets a derived grid add its own entries at the end.
void MemGridBase::OnContextMenu(wxGridEvent&) {
    wxMenu menu;
    auto* aggregate = new wxMenu;
    aggregate->AppendCheckItem(ID_MEM_BY_LINE, "By File/Line", "Aggregate by file/line")->Check(aggregateByLine_);
    aggregate->AppendCheckItem(ID_MEM_BY_FUNCTION, "By Function", "Aggregate by function")->Check(!aggregateByLine_);
    menu.AppendSubMenu(aggregate, "Aggregate");
    AddMenuItems(menu);
    PopupMenu(&menu, ScreenToClient(wxGetMousePosition()));
}

// ------------------------------------------------------------------ usage

MemUsageGrid::MemUsageGrid(wxWindow* parent, DebugSession* tracker, const wxString& name)
    : MemGridBase(parent, tracker, name) {
    CreateGrid(0, 4, wxGridSelectCells);
    SetColLabelValue(2, "Bytes");
    SetColLabelValue(3, "Blocks");
    SetupColumns();
}

void MemUsageGrid::RefreshRows() {
    if (!IsShownPage() || !tracker_) return;
    rows_.clear();
    // Maps each group key to its position in rows_. The positions hold while rows are only
    // appended; the sort below ends their use.
    std::map<std::tuple<NameId, uint32_t, NameId>, size_t> index;
    for (const auto& [address, record] : tracker_->getAllocations()) {
        // The part of the key that the current grouping does not use gets a fixed value, so one
        // map type serves both. By function, blocks from different lines of a function fall
        // together.
        const auto key = aggregateByLine_ ? std::make_tuple(record.fileName.get(), record.line, NameId(nullptr))
                                          : std::make_tuple(record.fileName.get(), 0u, record.functionName.get());
        auto [it, added] = index.emplace(key, rows_.size());
        if (added) {
            // The first block met supplies the source for the whole group. When grouping by
            // function, its line is therefore the one a double-click opens.
            rows_.push_back(Row{record.size, 1, SourceOf(record)});
        } else {
            rows_[it->second].bytes += record.size;
            rows_[it->second].blocks += 1;
        }
    }
    // Column 3 sorts by block count; any other sort column means bytes.
    const bool byBlocks = sortColumn_ == 3;
    std::sort(rows_.begin(), rows_.end(),
              [byBlocks](const Row& a, const Row& b) { return byBlocks ? a.blocks > b.blocks : a.bytes > b.bytes; });
    // Holds back repainting until EndBatch, so the two calls must stay paired.
    BeginBatch();
    ShowRowCount(rows_.size());
    for (int i = 0; i < GetNumberRows(); ++i) {
        Row& row = rows_[size_t(i)];
        DecorateSource(row.source);
        SetSourceCells(i, row.source);
        SetSizeCell(i, 2, row.bytes);
        SetCellValue(i, 3, wxString::Format("%u", row.blocks));
        SetReadOnly(i, 3);
    }
    EndBatch();
}

MemRowSource* MemUsageGrid::GetRowSource(int row) {
    // rows_ can be longer than the grid, but the first entries match the grid rows one to one.
    return row >= 0 && size_t(row) < rows_.size() ? &rows_[size_t(row)].source : nullptr;
}

// ------------------------------------------------------------------ deltas

MemDeltaGrid::MemDeltaGrid(wxWindow* parent, DebugSession* tracker, const wxString& name)
    : MemGridBase(parent, tracker, name) {
    CreateGrid(0, 5, wxGridSelectCells);
    SetColLabelValue(2, "Alloc");
    SetColLabelValue(3, "Free");
    SetColLabelValue(4, "Net");
    SetupColumns();
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ClearAll(); }, ID_MEM_CLEAR_ALL);
    // The tracker reports to this grid from here until the destructor unregisters it, so a
    // non-null tracker must outlive the grid.
    if (tracker_) tracker_->setDeltaListener(this);
}

MemDeltaGrid::~MemDeltaGrid() {
    if (tracker_) tracker_->setDeltaListener(nullptr);
}

// Adds one change to both groupings, whichever is shown, so switching between them loses no
// history. Only the totals change here; the grid follows at the next RefreshRows.
void MemDeltaGrid::Add(const MemoryAllocation& record, uint32_t grow, uint32_t allocs, uint32_t shrink,
                       uint32_t frees) {
    auto apply = [&](Group& group) {
        group.totals.allocBytes += grow;
        group.totals.allocCount += allocs;
        group.totals.freeBytes += shrink;
        group.totals.freeCount += frees;
    };
    auto add = [&](auto& groups, const auto& key) {
        auto it = groups.find(key);
        // The first record of a key is kept to name the group later; following records only add to
        // the totals.
        if (it == groups.end()) it = groups.emplace(key, Group{record, {}}).first;
        apply(it->second);
    };
    add(byLine_, LineKey{record.fileName.get(), record.line});
    add(byFunction_, FunctionKey{record.fileName.get(), record.functionName.get()});
}

void MemDeltaGrid::onAllocation(const MemoryAllocation& record) { Add(record, record.size, 1, 0, 0); }

// Also covers resizing, as record.size is the size after the change. From 100 to 40 adds 60 freed
// bytes and no free; from 100 to 0 adds 100 bytes and one free; from 40 to 100 adds 60 allocated
// bytes without counting an allocation.
void MemDeltaGrid::onFree(const MemoryAllocation& record, uint64_t, uint32_t oldSize) {
    const uint32_t newSize = record.size;
    Add(record, newSize > oldSize ? newSize - oldSize : 0, 0, oldSize > newSize ? oldSize - newSize : 0,
        newSize == 0 ? 1 : 0);
}

// Clears both groupings, so that old totals do not reappear after a switch.
void MemDeltaGrid::ClearAll() {
    byLine_.clear();
    byFunction_.clear();
    RefreshRows();
}

void MemDeltaGrid::RefreshRows() {
    if (!IsShownPage()) return;
    rows_.clear();
    // Generic because the two maps have different key types; the rows need only the totals and the
    // first record.
    auto collect = [this](const auto& groups) {
        for (const auto& [key, group] : groups) rows_.push_back(Row{group.totals, SourceOf(group.first)});
    };
    if (aggregateByLine_)
        collect(byLine_);
    else
        collect(byFunction_);
    // Net compares the signed 64-bit differences: a strict order whatever the 32-bit sums.
    auto net = [](const Row& r) { return int64_t(r.totals.allocBytes) - int64_t(r.totals.freeBytes); };
    // Columns 3 and 4 sort by freed bytes and by net; any other sort column falls back to
    // allocated bytes.
    const int column = sortColumn_;
    std::sort(rows_.begin(), rows_.end(), [column, &net](const Row& a, const Row& b) {
        if (column == 3) return a.totals.freeBytes > b.totals.freeBytes;
        if (column == 4) return net(a) > net(b);
        return a.totals.allocBytes > b.totals.allocBytes;
    });
    BeginBatch();
    ShowRowCount(rows_.size());
    for (int i = 0; i < GetNumberRows(); ++i) {
        Row& row = rows_[size_t(i)];
        DecorateSource(row.source);
        SetSourceCells(i, row.source);
        SetSizeCell(i, 2, row.totals.allocBytes);
        SetSizeCell(i, 3, row.totals.freeBytes);
        SetNetCell(i, net(row));
    }
    EndBatch();
}

MemRowSource* MemDeltaGrid::GetRowSource(int row) {
    return row >= 0 && size_t(row) < rows_.size() ? &rows_[size_t(row)].source : nullptr;
}

void MemDeltaGrid::AddMenuItems(wxMenu& menu) { menu.Append(ID_MEM_CLEAR_ALL, "Clear All", "Clear all deltas"); }
