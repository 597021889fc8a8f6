// The memory grids: size and net texts, the delta accounting of allocations, resizes and frees,
// grouping by name identity, at most 100 rows, sorting (the net order stays strict when the
// 32-bit sums wrap), the decorations, and a hidden page ignoring a refresh.
#include "app/dravik/debugger/session/ui/ViewTestSupport.h"

#include <memory>

#include <wx/aui/auibook.h>
#include <wx/sizer.h>

#include "app/dravik/debugger/session/ui/MemTrackerGrids.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/TempDir.h"

using namespace ViewTest;

namespace {

using Name = std::shared_ptr<const std::string>;
// Each call makes a new shared string, so two calls with equal text give two different pointers.
// Rows are grouped by that identity, so events meant for one row must share one Name.
Name name(const char* text) { return std::make_shared<const std::string>(text); }
// Either name may be null: a null file shows as "<unknown>", a null function as "<top level>" when
// grouping by function.
MemoryAllocation record(Name file, uint32_t line, Name function, uint32_t size, uint64_t address = 0) {
    MemoryAllocation r;
    r.address = address;
    r.size = size;
    r.fileName = std::move(file);
    r.line = line;
    r.functionName = std::move(function);
    return r;
}

TEST(MemTexts, SizesAndNets) {
    // Below ten units one decimal is kept and cut, not rounded: 10239 / 1024 = 9.999 gives "9.9
    // KB". From ten units on the number is rounded to a whole one, so 1048575, still under one
    // megabyte, gives "1024 KB".
    const std::pair<uint32_t, const char*> sizes[] = {
        {1023, "1023 B"},     {1024, "1.0 KB"},    {1536, "1.5 KB"},    {10239, "9.9 KB"},   {10240, "10 KB"},
        {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}, {10485760, "10 MB"}, {UINT32_MAX, "4096 MB"}};
    for (const auto& [value, text] : sizes) EXPECT_EQ(MemGridBase::SizeText(value), text) << value;
    EXPECT_EQ(MemGridBase::NetText(2048), "+2.0 KB");
    EXPECT_EQ(MemGridBase::NetText(-100), "-100 B");
    // Zero gets a blank where the sign would stand.
    EXPECT_EQ(MemGridBase::NetText(0), " 0 B");
    // INT32_MIN has no positive counterpart in 32 bits, so a plain negation before formatting
    // would overflow.
    EXPECT_EQ(MemGridBase::NetText(INT32_MIN), "-2048 MB");
    EXPECT_EQ(MemGridBase::NetColour(1), wxColour(128, 0, 0));
    EXPECT_EQ(MemGridBase::NetColour(-1), wxColour(0, 128, 0));
    EXPECT_EQ(MemGridBase::NetColour(0), *wxBLACK);
}

class MemGrids : public ViewFixture {
protected:
    // The second page exists so that the grid can be hidden behind it. Layout and the event pump
    // give the grid a real size before a test clicks in it.
    void SetUp() override {
        ViewFixture::SetUp();
        book = new wxAuiNotebook(frame, wxID_ANY);
        delta = new MemDeltaGrid(book, nullptr, "Allocations");
        other = new wxWindow(book, wxID_ANY);
        book->AddPage(delta, "Allocations", true);
        book->AddPage(other, "Other", false);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(book, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        pumpEvents();
    }
    // Column order is file, line or function, allocated, freed, net.
    std::vector<std::string> row(int r, int columns = 5) {
        std::vector<std::string> out;
        for (int c = 0; c < columns; ++c) out.push_back(delta->GetCellValue(r, c).utf8_string());
        return out;
    }
    wxAuiNotebook* book = nullptr;
    MemDeltaGrid* delta = nullptr;
    wxWindow* other = nullptr;
    TempDir dir;
};

TEST_F(MemGrids, DeltasOfAllocationsResizesAndFreesGroupByNameIdentity) {
    Name file = name(("=" + (dir / "ai.lua")).c_str());
    dir.write("ai.lua", "x\n");
    Name engine = name("[C]");
    Name update = name("update");
    Name sameText = name("update");  // another id with the same text is another group
    delta->onAllocation(record(file, 10, update, 100));
    MemoryAllocation grown = record(file, 10, update, 300);
    // The record carries the new size and the last argument the old one. With 100 from the first
    // allocation this makes 300 B allocated; the shrink below adds 200 B freed, leaving a net of
    // +100 B.
    delta->onFree(grown, 1, 100);  // resize 100 -> 300: +200 allocated, no count
    MemoryAllocation shrunk = record(file, 10, update, 100);
    delta->onFree(shrunk, 1, 300);  // 300 -> 100: +200 freed, no free counted
    delta->onAllocation(record(engine, 0, nullptr, 5000));
    delta->onFree(record(engine, 0, nullptr, 0), 2, 2048);  // a free: old size freed, one free
    delta->onAllocation(record(nullptr, 0, sameText, 7));
    delta->RefreshRows();
    ASSERT_EQ(delta->GetNumberRows(), 3);
    using R = std::vector<std::string>;
    // 5000 / 1024 = 4.88 is cut to 4.8, and the net 5000 - 2048 = 2952 is 2.88, cut to 2.8. The
    // net is formatted from bytes, not from the two shown texts.
    EXPECT_EQ(row(0), (R{"<engine code>", "", "4.8 KB", "2.0 KB", "+2.8 KB"}));
    EXPECT_EQ(row(1), (R{dir / "ai.lua", "10", "300 B", "200 B", "+100 B"}));
    EXPECT_EQ(row(2), (R{"<unknown>", "", "7 B", "0 B", "+7 B"}));
    EXPECT_EQ(delta->GetCellTextColour(0, 0), wxColour(0, 128, 0));
    EXPECT_EQ(delta->GetCellTextColour(1, 0), wxColour(0, 0, 128));  // "=" name of an existing file
    EXPECT_EQ(delta->GetCellTextColour(2, 0), wxColour(128, 0, 0));
    EXPECT_EQ(delta->GetCellTextColour(0, 4), wxColour(128, 0, 0));

    // By function: column 1 relabelled, "<top level>" for no function.
    delta->SetAggregate(false);
    // No RefreshRows is called here: changing the grouping rebuilds the rows by itself.
    EXPECT_EQ(delta->GetColLabelValue(1), "Function");
    ASSERT_EQ(delta->GetNumberRows(), 3);
    EXPECT_EQ(row(0)[1], "<top level>");
    EXPECT_EQ(row(1)[1], "update");
    screenshot("memory_delta_grid");

    // Clear All empties it; new allocations start new totals.
    delta->ClearAll();
    EXPECT_EQ(delta->GetNumberRows(), 0);
    // Same file and function as before, so totals that survived the clearing would show 301 B
    // instead of 1 B.
    delta->onAllocation(record(file, 1, update, 1));
    delta->RefreshRows();
    EXPECT_EQ(row(0)[2], "1 B");
}

TEST_F(MemGrids, AtMostAHundredLargestRowsAndAStrictNetOrderWhenSumsWrap) {
    std::vector<Name> files;
    for (uint32_t i = 0; i < 150; ++i) {
        files.push_back(name(("f" + std::to_string(i)).c_str()));
        // Sizes run from 1000 to 1149. The hundred largest are 1050 to 1149, which leaves f149
        // first and f50 last.
        delta->onAllocation(record(files.back(), 1, nullptr, 1000 + i));
    }
    delta->RefreshRows();
    ASSERT_EQ(delta->GetNumberRows(), 100);
    EXPECT_EQ(row(0)[0], "f149");
    EXPECT_EQ(row(99)[0], "f50");

    // Nets whose 32-bit sums wrap: the order is by the true difference.
    delta->ClearAll();
    Name big = name("big"), small = name("small"), freed = name("freed");
    delta->onAllocation(record(big, 1, nullptr, 0xF0000000u));
    delta->onAllocation(record(small, 1, nullptr, 10));
    delta->onAllocation(record(freed, 1, nullptr, 0x20000000u));
    // The true net of "freed" is 0x20000000 - 0xF0000000, about -3.5 billion, but in 32 bits it
    // wraps to +805306368. The net of "big" wraps the other way, to -268435456. Comparing the
    // wrapped values would put "freed" first and "big" last, the exact reverse of the order
    // expected below.
    delta->onFree(record(freed, 1, nullptr, 0), 0, 0xF0000000u);
    // Choosing a new sort column also fills the rows, which were empty after ClearAll.
    delta->SetSortColumn(4);
    ASSERT_EQ(delta->GetNumberRows(), 3);
    EXPECT_EQ(row(0)[0], "big");
    EXPECT_EQ(row(1)[0], "small");
    EXPECT_EQ(row(2)[0], "freed");
    // Column 0, 1 and the current column change nothing.
    for (int column : {0, 1, 4}) {
        delta->SetSortColumn(column);
        EXPECT_EQ(delta->GetSortColumn(), 4);
    }
}

TEST_F(MemGrids, DoubleClickGoesToKnownFilesAndAsksToOpenOthers) {
    dir.write("ai.lua", "x\n");
    std::vector<std::string> events;
    frame->Bind(EVT_GO_TO_FILE_LOCATION,
                [&](GoToFileLocationEvent& e) { events.push_back("go " + e.file + ":" + std::to_string(e.value)); });
    frame->Bind(EVT_OPEN_FILE, [&](OpenFileEvent& e) { events.push_back("open " + e.path); });
    // The falling sizes 300, 200 and 100 fix which record lands in which row, so the clicks below
    // can go by row number.
    delta->onAllocation(record(name(("=" + (dir / "ai.lua")).c_str()), 10, nullptr, 300));
    delta->onAllocation(record(name("gone.lua"), 0, nullptr, 200));
    delta->onAllocation(record(name("[C]"), 5, nullptr, 100));
    delta->RefreshRows();
    ASSERT_EQ(delta->GetNumberRows(), 3);
    auto doubleClick = [&](int r) {
        // The rectangle is relative to the grid's cell window, so the click must be sent to that
        // window and not to the grid itself.
        const wxRect rect = delta->CellToRect(r, 0);
        click(delta->GetGridWindow(), wxPoint(rect.x + 20, rect.y + rect.height / 2), true);
    };
    for (int r = 0; r < 3; ++r) doubleClick(r);
    EXPECT_EQ(events, (std::vector<std::string>{"go " + (dir / "ai.lua") + ":9", "open gone.lua"}));
    EXPECT_EQ(delta->GetCellTextColour(1, 0), wxColour(64, 64, 64));  // no '=': dark grey
}

TEST_F(MemGrids, AHiddenPageIgnoresTheRefresh) {
    delta->onAllocation(record(name("a"), 1, nullptr, 10));
    // Selecting the other page hides the grid.
    book->SetSelection(1);
    delta->RefreshRows();
    EXPECT_EQ(delta->GetNumberRows(), 0);
    book->SetSelection(0);
    EXPECT_EQ(delta->GetNumberRows(), 0);  // selecting alone does not refresh
    // The allocation was counted before the page was hidden; the ignored refresh only left the
    // rows unbuilt, so the totals show up now.
    delta->RefreshRows();
    EXPECT_EQ(delta->GetNumberRows(), 1);
}

}  // namespace
