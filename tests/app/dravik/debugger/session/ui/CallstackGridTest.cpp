// The call-stack grid from a recorded stack: current row, posted depth, grey native frames,
// line numbers, copying, double-clicks, function names resolved later and the locals filter.
#include "ViewTestSupport.h"

#include <fstream>
#include <iterator>
#include <map>

#include <wx/grid.h>
#include <wx/sizer.h>

#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/ClipboardText.h"
#include "support/TempDir.h"

using namespace ViewTest;

namespace {

// The symbol database once it knows a file: one function per file, declaring the given locals.
struct FakeSymbols : CallstackSymbols {
    // Line starts go through the real FileLineSymbols, so the fake decides nothing but the
    // function lookup.
    FileLineSymbols lines;
    // Keyed by the full path that the frames carry. Tests fill it after the grid is built, to play
    // a database that learns a file later.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> functions;
    int32_t lineStart(const std::string& file, uint32_t line) override { return lines.lineStart(file, line); }
    // The line is ignored, because a file has one function here. On a miss the two outputs keep
    // what the caller put in them.
    bool findFunctionAt(const std::string& file, int32_t, std::string& name,
                        std::vector<std::string>& locals) override {
        auto it = functions.find(file);
        if (it == functions.end()) return false;
        name = it->second.first;
        locals = it->second.second;
        return true;
    }
};

class Callstack : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        dir.write("scripts/game.lua", "-- line 0\nlocal a = 1\nlocal b = 2\n\n\n\n\n\nlocal c = 3\nprint(a, b, c)\n");
        auto symbols = std::make_unique<FakeSymbols>();
        // The raw pointer is taken before the move below, which empties the unique_ptr. The grid
        // owns the object from then on, so the pointer is good only while the grid keeps it.
        fake = symbols.get();
        grid = new CallstackGrid(frame, &source, registry, std::move(symbols));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(grid, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        // Tests read the recorded depths right after SetCallstack without pumping, so they rely on
        // this handler having run by the time the call returns.
        frame->Bind(EVT_CHANGE_CALLSTACK_DEPTH, [this](ChangeCallstackDepthEvent& e) { posted.push_back(e.depth); });
        pumpEvents();
    }
    // One frame for each colouring case: a native one, a script that SetUp wrote to disk and a
    // script file that was never written.
    std::vector<CallstackFrame> stack() {
        return {CallstackFrame{1, "=[C]", 0, "pcall"}, CallstackFrame{0, dir / "scripts/game.lua", 9, "<unknown>"},
                CallstackFrame{0, dir / "scripts/missing.lua", 2, "helper"}};
    }
    wxGrid* cells() { return grid->GetGrid(); }
    // Binary mode keeps line ends as they are on disk. Translated ones would shift the offset that
    // is compared with a frame's text position.
    std::string readBack(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir dir;
    RecordingSource source;
    FakeSymbols* fake = nullptr;
    CallstackGrid* grid = nullptr;
    std::vector<int32_t> posted;
};

TEST_F(Callstack, FirstScriptFrameIsCurrentNativeFramesAreGreyLinesCountFromOne) {
    const auto frames = stack();
    grid->SetCallstack(uint32_t(frames.size()), frames.data());
    ASSERT_EQ(cells()->GetNumberRows(), 3);
    // Row 0 is native and is passed over, so the current row is not simply the top of the stack.
    EXPECT_EQ(grid->GetCurrentRow(), 1);
    EXPECT_EQ(posted, std::vector<int32_t>{1});
    EXPECT_EQ(cells()->GetCellBackgroundColour(1, 0), CallstackGrid::currentRowColour);
    EXPECT_EQ(cells()->GetCellBackgroundColour(0, 0), *wxWHITE);
    EXPECT_EQ(cells()->GetCellValue(0, 2), "");
    EXPECT_EQ(cells()->GetCellValue(1, 2), "10");
    EXPECT_EQ(cells()->GetCellValue(2, 2), "3");
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(cells()->GetCellTextColour(0, c), CallstackGrid::notFoundColour) << "native frame";
        EXPECT_NE(cells()->GetCellTextColour(1, c), CallstackGrid::notFoundColour) << "existing script";
        EXPECT_EQ(cells()->GetCellTextColour(2, c), CallstackGrid::notFoundColour) << "missing script";
        EXPECT_TRUE(cells()->IsReadOnly(1, c));
    }
    // Text position: the start of line 9 in the file itself.
    EXPECT_EQ(grid->GetRecords()[1].textPosition, int32_t(readBack("scripts/game.lua").find("print(")));
    // A native frame has no file to look up, and -1 stands for no position.
    EXPECT_EQ(grid->GetRecords()[0].textPosition, -1);
    // Ctrl+C on the grid: one line per frame, lines counted from 0, none as 4294967295.
    cells()->GetGridWindow()->SetFocus();
    // The focus change has to be handled before the keystroke is sent, or Ctrl+C could go to
    // another window.
    pumpEvents();
    key('C', wxMOD_CONTROL);
    const std::string expected = "pcall File =[C] Line 4294967295\n<unknown> File " + (dir / "scripts/game.lua") +
                                 " Line 9\nhelper File " + (dir / "scripts/missing.lua") + " Line 2\n";
    EXPECT_EQ(grid->GetCopyText(), expected);
    EXPECT_EQ(TestSupport::clipboardText(), expected);
    // The location for the frame: the file (it exists) and the line as sent.
    std::string file;
    int32_t line = 0;
    ASSERT_TRUE(grid->GetFrameLocation(1, file, line));
    EXPECT_EQ(file, dir / "scripts/game.lua");
    EXPECT_EQ(line, 9);
    // Valid depths are 0 to 2 for three frames. A depth of -1 must fail quietly, since that is
    // what the grid posts when it has no current row.
    EXPECT_FALSE(grid->GetFrameLocation(-1, file, line));
    EXPECT_FALSE(grid->GetFrameLocation(3, file, line));
}

TEST_F(Callstack, DoubleClickMovesTheCurrentFrameAndFiltersTheLocals) {
    // The function is known although the file is not on disk: lookup by name and the grey colour
    // for a missing file do not depend on each other.
    fake->functions[dir / "scripts/missing.lua"] = {"helper", {"a", "c"}};
    const auto frames = stack();
    grid->SetCallstack(uint32_t(frames.size()), frames.data());
    OwnedScriptKeyValue locals = scope({named("a", number(1)), named("b", number(2)), named("c", number(3))});
    grid->GetLocalsTree()->SetVariables(locals.get(), VariableNode::noDepthLimit);
    EXPECT_TRUE(rowNames(*grid->GetLocalsTree()).empty()) << "the current frame's function is not known";
    const wxRect cell = cells()->CellToRect(2, 1);
    // The cell rectangle is in grid window coordinates. The point lies 10 pixels inside the left
    // border, clear of the column edge.
    click(cells()->GetGridWindow(), cell.GetPosition() + wxPoint(10, cell.height / 2), true);
    EXPECT_EQ(grid->GetCurrentRow(), 2);
    // Only the last entry is compared, because SetCallstack has already posted depth 1.
    EXPECT_EQ(posted.back(), 2);
    EXPECT_EQ(cells()->GetCellBackgroundColour(2, 1), CallstackGrid::currentRowColour);
    EXPECT_EQ(cells()->GetCellBackgroundColour(1, 1), *wxWHITE);
    EXPECT_EQ(grid->GetLocalsTree()->GetStackDepth(), 2u);
    // "b" was delivered but "helper" does not declare it. The rows appear without a second
    // SetVariables, so the view keeps the whole scope and filters it again when the frame changes.
    EXPECT_EQ(rowNames(*grid->GetLocalsTree()), (std::vector<std::string>{"a", "c"}));
    // The symbol database learns the other file: "<unknown>" gets its name.
    fake->functions[dir / "scripts/game.lua"] = {"update", {}};
    // The lookup is repeated on request, and the name lands in the row already shown. The stack
    // need not be sent again.
    grid->ResolveUnknownFunctions();
    EXPECT_EQ(cells()->GetCellValue(1, 0), "update");
    grid->Clear();
    EXPECT_EQ(cells()->GetNumberRows(), 0);
    EXPECT_EQ(grid->GetCurrentRow(), -1);
}

TEST_F(Callstack, StackWithoutScriptFramesHasNoCurrentRow) {
    const CallstackFrame native{1, "=[C]", 0, "pcall"};
    // The single frame is passed as an array of one. With no script frame to choose, the grid
    // still posts, and -1 tells listeners that no frame is current.
    grid->SetCallstack(1, &native);
    EXPECT_EQ(grid->GetCurrentRow(), -1);
    EXPECT_EQ(posted, std::vector<int32_t>{-1});
    EXPECT_EQ(cells()->GetCellBackgroundColour(0, 0), *wxWHITE);
    // A null pointer is accepted with a count of 0. The rows go, but the recorded depths stay at
    // one entry.
    grid->SetCallstack(0, nullptr);
    EXPECT_EQ(cells()->GetNumberRows(), 0);
    EXPECT_EQ(posted.size(), 1u) << "no frames posts nothing";
}

}  // namespace
