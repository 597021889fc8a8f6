#pragma once
// The call-stack tool window: the game's stack frames in a grid (row index = stack depth) beside
// a locals tree that shows only the locals the selected frame's function declares. A double-click
// makes a frame current and raises ChangeCallstackDepthEvent, which travels up to the frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/splitter.h>

#include "app/dravik/debugger/protocol/TCPDebugUtil.h"
#include "app/dravik/debugger/session/VariableRequests.h"

class wxGrid;
class wxGridEvent;
class VariableTreeView;

// What the grid needs of the Lua analysis (line starts of a script's text) and of the symbol
// database (the function at a text position).
class CallstackSymbols {
public:
    virtual ~CallstackSymbols() = default;
    // The offset where the line (from 0) starts in the script's text, the text's length when the
    // text has fewer lines, -1 when the file is unknown.
    virtual int32_t lineStart(const std::string& file, uint32_t line) = 0;
    // The function that begins nearest at or before the position: its name and the names its
    // local statements declare directly. False when the file or no such function is known.
    virtual bool findFunctionAt(const std::string& file, int32_t position, std::string& name,
                                std::vector<std::string>& localNames) = 0;
};

// Until the analysis and the symbol database are in the program: line starts are read from the
// file itself and no function is known, so the locals tree stays empty.
class FileLineSymbols : public CallstackSymbols {
public:
    int32_t lineStart(const std::string& file, uint32_t line) override;
    bool findFunctionAt(const std::string&, int32_t, std::string&, std::vector<std::string>&) override { return false; }
};

class CallstackGrid : public wxSplitterWindow {
public:
    struct FrameRecord {
        int32_t line = -1;
        int32_t textPosition = -1;
        std::string file;
        std::string function;
    };
    static const wxColour currentRowColour;
    static const wxColour notFoundColour;

    // symbols: null uses FileLineSymbols.
    CallstackGrid(wxWindow* parent, IVariableSource* localsSource,
                  VariableRequestRegistry& registry = VariableRequestRegistry::instance(),
                  std::unique_ptr<CallstackSymbols> symbols = nullptr, const wxString& name = "splitter");

    void SetCallstack(uint32_t count, const CallstackFrame* frames);
    void Clear();
    void ResolveUnknownFunctions();
    bool GetFrameLocation(int32_t depth, std::string& file, int32_t& line) const;
    void UpdateLocalsFilter();
    // An existing file, or one the search engine knows.
    static bool IsKnownFile(const std::string& path);
    // The clipboard text of Ctrl+C: one line per frame.
    std::string GetCopyText() const;

    wxGrid* GetGrid() const { return grid_; }
    VariableTreeView* GetLocalsTree() const { return tree_; }
    int32_t GetCurrentRow() const { return current_; }
    const std::vector<FrameRecord>& GetRecords() const { return records_; }

private:
    void OnCellLeftDClick(wxGridEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void PaintRow(int32_t row, const wxColour& background);
    void PostDepth();

    wxGrid* grid_ = nullptr;
    VariableTreeView* tree_ = nullptr;
    std::unique_ptr<CallstackSymbols> symbols_;
    std::vector<FrameRecord> records_;
    int32_t current_ = -1;
};
