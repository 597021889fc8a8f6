/*
 * Turns a received call stack into grid rows and keeps a FrameRecord for each, with the same index
 * as the row and the stack depth. SetCallstack resolves file, line and function of the frames and
 * picks the current one; a double-click picks another. Both paths then mark the row, send the new
 * depth to the parent windows and narrow the locals tree to the names that the symbols object
 * reports for that frame. Function names still unknown can be filled in later from the stored text
 * positions.
 */
#include "app/dravik/debugger/session/ui/CallstackGrid.h"

#include <set>

#include <wx/grid.h>

#include "app/common/Clipboard.h"
#include "app/dravik/controls/SashPlacement.h"
#include "app/dravik/debugger/session/ui/VariableTreeView.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "base/FileUtil.h"

const wxColour CallstackGrid::currentRowColour(192, 192, 192);
const wxColour CallstackGrid::notFoundColour(96, 96, 96);

int32_t FileLineSymbols::lineStart(const std::string& file, uint32_t line) {
    char* data = nullptr;
    uint32_t size = 0;
    if (!FileUtil::readFile(file.c_str(), &data, &size)) return -1;
    // The buffer from readFile belongs to the caller; this frees it on every return.
    std::unique_ptr<char[]> owned(data);
    uint32_t current = 0;
    for (uint32_t i = 0; i < size; ++i) {
        if (current == line) return int32_t(i);
        if (data[i] == '\n') ++current;
    }
    return int32_t(size);  // fewer lines: the length of the text
}

CallstackGrid::CallstackGrid(wxWindow* parent, IVariableSource* localsSource, VariableRequestRegistry& registry,
                             std::unique_ptr<CallstackSymbols> symbols, const wxString& name)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3DSASH | wxSP_BORDER, name),
      symbols_(symbols ? std::move(symbols) : std::make_unique<FileLineSymbols>()) {
    // The splitter is the parent of both panes and destroys them, so the plain pointers need no
    // delete.
    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "grid");
    grid_->CreateGrid(0, 3);
    grid_->SetColLabelValue(0, "Function");
    grid_->SetColLabelValue(1, "Filename");
    grid_->SetColLabelValue(2, "Line");
    grid_->SetColSize(0, DipScale::fromDip(100, this));
    grid_->SetColSize(1, DipScale::fromDip(400, this));
    grid_->SetColSize(2, DipScale::fromDip(50, this));
    grid_->SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
    grid_->SetLabelFont(*wxNORMAL_FONT);
    grid_->SetColLabelSize(DipScale::fromDip(20, this));
    grid_->SetRowLabelSize(0);
    auto* lineColumn = new wxGridCellAttr;
    lineColumn->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
    lineColumn->SetReadOnly(true);
    grid_->SetColAttr(2, lineColumn);
    grid_->Bind(wxEVT_GRID_CELL_LEFT_DCLICK, &CallstackGrid::OnCellLeftDClick, this);
    grid_->Bind(wxEVT_KEY_DOWN, &CallstackGrid::OnKeyDown, this);

    tree_ = new VariableTreeView(this, localsSource, 0, registry);
    // A minimum above zero also keeps the user from dragging a pane shut, which would end the
    // split.
    SetMinimumPaneSize(DipScale::fromDip(20, this));
    SplitVertically(grid_, tree_);
    // The grid keeps its 550 DIP while the page is laid out (it is sized small first).
    SashPlacement::holdUntilMoved(this, DipScale::fromDip(550, this));
}

// Rows out of range are ignored, so callers may pass a current_ of -1. Nothing is redrawn here;
// the callers refresh the grid when they are done.
void CallstackGrid::PaintRow(int32_t row, const wxColour& background) {
    if (row < 0 || row >= grid_->GetNumberRows()) return;
    for (int c = 0; c < 3; ++c) grid_->SetCellBackgroundColour(row, c, background);
}

// The event is processed at once, not queued: its handlers have run when this returns, so current_
// must be set before the call.
void CallstackGrid::PostDepth() {
    ChangeCallstackDepthEvent event(EVT_CHANGE_CALLSTACK_DEPTH, 0);
    event.SetEventObject(this);
    event.depth = current_;
    ProcessWindowEvent(event);
}

// Replaces all rows and records. The first frame of kind 0 becomes current: with kinds 1, 0, 0
// that is row 1, and without any such frame current_ stays -1.
void CallstackGrid::SetCallstack(uint32_t count, const CallstackFrame* frames) {
    if (current_ >= 0) PaintRow(current_, *wxWHITE);
    records_.clear();
    if (grid_->GetNumberRows() > 0) grid_->DeleteRows(0, grid_->GetNumberRows());
    if (count > 0) grid_->AppendRows(int(count));
    current_ = -1;
    ProjectModel& project = ProjectModel::instance();
    for (uint32_t i = 0; i < count; ++i) {
        const CallstackFrame& frame = frames[i];
        FrameRecord record;
        bool found = false;
        std::string lineText;
        if (frame.kind == 0) {
            // Only frames of kind 0 have their path mapped from the game's to the project's and
            // get a text position, which the function lookups need.
            record.file = project.fromGamePath(frame.source);
            found = IsKnownFile(record.file);
            record.line = int32_t(frame.line);
            record.textPosition = symbols_->lineStart(record.file, frame.line);
            // Shown counting from 1. The sum is made in 64 bits, so that 4294967295 gives
            // 4294967296 and does not wrap to 0.
            lineText = std::to_string(uint64_t(frame.line) + 1);
            if (current_ < 0) current_ = int32_t(i);
        } else if (frame.kind == 3) {
            // Kind 3 keeps its source text as it came and counts as found, so it is not greyed;
            // without a text position its function name is never looked up.
            record.file = frame.source;
            found = true;
            record.line = int32_t(frame.line);
            lineText = std::to_string(uint64_t(frame.line) + 1);
        } else {
            // Other kinds have no line: the cell stays empty, the record keeps -1 and the row is
            // greyed.
            record.file = frame.source;
        }
        record.function = frame.functionName;
        // A name sent by the game is kept; only the placeholder for an unknown one is replaced.
        if (record.function == "<unknown>" && record.textPosition >= 0) {
            std::string name;
            std::vector<std::string> locals;
            if (symbols_->findFunctionAt(record.file, record.textPosition, name, locals)) record.function = name;
        }
        const int row = int(i);
        grid_->SetCellValue(row, 0, wxString::FromUTF8(record.function));
        grid_->SetCellValue(row, 1, wxString::FromUTF8(record.file));
        grid_->SetCellValue(row, 2, lineText);
        for (int c = 0; c < 3; ++c) {
            grid_->SetReadOnly(row, c, true);
            if (!found) grid_->SetCellTextColour(row, c, notFoundColour);
        }
        records_.push_back(std::move(record));
    }
    // The measured width also becomes the column's minimum width.
    grid_->AutoSizeColumn(0, true);
    grid_->AutoSizeColumn(1, true);
    // An empty stack sends no depth event and leaves the locals tree as it is.
    if (count > 0) {
        PaintRow(current_, currentRowColour);
        PostDepth();
        UpdateLocalsFilter();
    }
    grid_->ForceRefresh();
}

// Drops rows and records without a depth event and without touching the locals tree.
void CallstackGrid::Clear() {
    records_.clear();
    if (grid_->GetNumberRows() > 0) grid_->DeleteRows(0, grid_->GetNumberRows());
    current_ = -1;
}

// Repeats the name lookup for frames whose function was unknown when the stack arrived, for use
// once the symbols know more. It uses the stored positions, so the files are not read again, and a
// failed lookup leaves the row as it was.
void CallstackGrid::ResolveUnknownFunctions() {
    for (size_t i = 0; i < records_.size(); ++i) {
        FrameRecord& record = records_[i];
        if (record.function != "<unknown>" || record.textPosition < 0) continue;
        std::string name;
        std::vector<std::string> locals;
        if (!symbols_->findFunctionAt(record.file, record.textPosition, name, locals)) continue;
        record.function = name;
        grid_->SetCellValue(int(i), 0, wxString::FromUTF8(name));
    }
}

bool CallstackGrid::IsKnownFile(const std::string& path) {
    return FileUtil::getPathType(path) == 1 || SearchEngine::instance().hasFile(path);
}

// False only for a depth outside the stack, with both outputs unchanged. A frame without a line
// still gives true, with line -1.
bool CallstackGrid::GetFrameLocation(int32_t depth, std::string& file, int32_t& line) const {
    if (depth < 0 || size_t(depth) >= records_.size()) return false;
    const FrameRecord& record = records_[size_t(depth)];
    line = record.line;
    const std::string mapped = ProjectModel::instance().fromGamePath(record.file);
    // The mapped path counts only if such a file is known; otherwise the recorded text is
    // returned.
    file = IsKnownFile(mapped) ? mapped : record.file;
    return true;
}

void CallstackGrid::UpdateLocalsFilter() {
    // With no current frame the depth is 0; a plain cast of -1 would give 4294967295.
    tree_->SetStackDepth(uint32_t(std::max(current_, 0)));
    std::set<std::string> names;
    if (current_ >= 0 && size_t(current_) < records_.size()) {
        const FrameRecord& record = records_[size_t(current_)];
        std::string function;
        std::vector<std::string> locals;
        if (symbols_->findFunctionAt(record.file, record.textPosition, function, locals))
            names.insert(locals.begin(), locals.end());
    }
    // Handed over even when empty, so that the names of the frame shown before do not remain. The
    // rows are rebuilt last, when depth and names are both set.
    tree_->SetNameSet(std::move(names), true);
    tree_->RebuildRows();
}

void CallstackGrid::OnCellLeftDClick(wxGridEvent& event) {
    // The old row has to lose its colour before current_ changes, or two rows would stay marked.
    if (current_ >= 0) PaintRow(current_, *wxWHITE);
    current_ = event.GetRow();
    PaintRow(current_, currentRowColour);
    grid_->ForceRefresh();
    PostDepth();
    UpdateLocalsFilter();
}

std::string CallstackGrid::GetCopyText() const {
    std::string text;
    for (const FrameRecord& record : records_)
        text += record.function + " File " + record.file + " Line " + std::to_string(uint32_t(record.line)) + "\n";
    return text;
}

// Ctrl+C copies the whole stack, whatever is selected, and ends the key's handling; a failed copy
// is ignored. Other keys, and Ctrl+C on an empty stack, go on to the grid.
void CallstackGrid::OnKeyDown(wxKeyEvent& event) {
    if (event.ControlDown() && (event.GetKeyCode() == 'C' || event.GetKeyCode() == 'c') && !records_.empty()) {
        (void)SystemUtil::copyTextToClipboard(GetCopyText());
        return;
    }
    event.Skip();
}
