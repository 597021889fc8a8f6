/*
 * Drives the error list in a real shown frame: diagnostics go in through ShowDiagnostics,
 * simulated mouse input works the filter toggles and rows, and the results are read from the list,
 * the filter mask, the tab icon's pixels and the recorded navigation events. The fixture places
 * the list on a notebook page, but a test must call SetNotebook itself before icons and row
 * activation take effect. Simulated input arrives through the event loop, so the helpers pump
 * events before anything is checked.
 */
#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "app/dravik/project/ui/ErrorListCtrl.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"
#include "support/ShownWindow.h"

namespace {

Diagnostic diagnostic(int32_t kind, int32_t line, const std::string& message, const std::string& file = "/p/a.lua") {
    Diagnostic d;
    d.kind = kind;
    d.line = line;
    d.message = message;
    d.file = file;
    return d;
}

// What the navigation events carried. The three vectors grow together, so one index describes one
// event.
struct Visits {
    std::vector<std::string> files;
    std::vector<int32_t> values;
    std::vector<bool> lines;
};

struct ErrorListFixture : ::testing::Test {
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "errors", wxPoint(30, 30), wxSize(720, 320));
        notebook = new wxAuiNotebook(frame, wxID_ANY);
        list = new ErrorListCtrl(notebook);
        notebook->AddPage(list, "Error List");
        // Bound on the frame, not the list, so the event has to travel up the window hierarchy to
        // be recorded.
        frame->Bind(EVT_GO_TO_FILE_LOCATION, [this](GoToFileLocationEvent& e) {
            visits.files.push_back(e.file);
            visits.values.push_back(e.value);
            visits.lines.push_back(e.isLine);
        });
        ASSERT_TRUE(TestSupport::showWindow(frame));
    }
    void TearDown() override {
        // Destroy on a frame only schedules the deletion; pumping lets it happen before the next
        // test. The notebook and list are its child windows and go with it.
        frame->Destroy();
        TestSupport::pumpEvents();
    }
    // Clicks a toggle the way a user does.
    void click(wxWindow* window) {
        wxUIActionSimulator mouse;
        // Screen coordinates of the window's centre. The move is pumped first so that the toggle
        // has seen the pointer before the button goes down.
        mouse.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
        TestSupport::pumpEvents();
        mouse.MouseClick();
        TestSupport::pumpEvents();
    }
    void doubleClickRow(long row) {
        wxRect rect;
        // Scroll position and header height are already in the item rectangle. A failed assertion
        // leaves this helper only; the calling test goes on.
        ASSERT_TRUE(list->GetList()->GetItemRect(row, rect));
        wxPoint point = list->GetList()->ClientToScreen(rect.GetPosition() + wxPoint(40, rect.height / 2));
        wxUIActionSimulator mouse;
        mouse.MouseMove(point);
        TestSupport::pumpEvents();
        mouse.MouseDblClick();
        TestSupport::pumpEvents();
    }
    // Reads column 2, the message, from the rows that passed the filter, in display order.
    std::vector<std::string> rowMessages() {
        std::vector<std::string> out;
        for (long row = 0; row < list->GetList()->GetItemCount(); ++row)
            out.push_back(list->GetList()->GetItemText(row, 2).utf8_string());
        return out;
    }
    // The colour of the tab icon's pixel at the centre of the warning (0) or error (1) half.
    wxColour tabPixel(int half) {
        wxImage tab = list->GetTabBitmap().ConvertToImage();
        const int w = tab.GetWidth() / 2, h = tab.GetHeight();
        // The warning sign's body is low, the error sign's at the centre.
        const int x = half * w + (half ? w / 2 - 2 : w / 4), y = half ? h / 2 - 4 : h * 3 / 4 - 1;
        return wxColour(tab.GetRed(x, y), tab.GetGreen(x, y), tab.GetBlue(x, y));
    }
    // Equal channels count as grey, so black and white pass too.
    static bool grey(const wxColour& c) { return c.Red() == c.Green() && c.Green() == c.Blue(); }

    wxFrame* frame = nullptr;
    wxAuiNotebook* notebook = nullptr;
    ErrorListCtrl* list = nullptr;
    Visits visits;
};

TEST_F(ErrorListFixture, OnlyErrorsPressedShowsOneRowAndBothSignsInColour) {
    list->SetNotebook(notebook);
    list->ShowDiagnostics({diagnostic(DiagnosticKind::Warning, 3, "unused local"),
                           diagnostic(DiagnosticKind::Error, 7, "unknown global")});
    EXPECT_EQ(list->GetList()->GetItemCount(), 2);
    // The mask has one bit per kind, 1 << kind, and starts with all five set, 31. Four clicks
    // clear four bits and leave 1, the bit of Error.
    for (int kind : {DiagnosticKind::Todo, DiagnosticKind::Message, DiagnosticKind::Warning,
                     DiagnosticKind::Documentation})
        click(list->GetToggle(kind));
    EXPECT_EQ(list->GetFilterMask(), 1);
    EXPECT_FALSE(list->GetToggle(DiagnosticKind::Warning)->GetValue());
    EXPECT_TRUE(list->GetToggle(DiagnosticKind::Error)->GetValue());
    EXPECT_EQ(rowMessages(), std::vector<std::string>{"unknown global"});
    EXPECT_EQ(list->GetList()->GetItemText(0, 1), "8");
    EXPECT_EQ(list->GetList()->GetItemText(0, 3), "a.lua");
    // Both flags describe the whole set of diagnostics, not the visible rows: the warning is
    // filtered out here and still counts.
    EXPECT_TRUE(list->HasErrors());
    EXPECT_TRUE(list->HasWarnings());
    const wxColour warning = tabPixel(0), error = tabPixel(1);
    EXPECT_FALSE(grey(warning)) << warning.GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_GT(warning.Red(), 200);
    EXPECT_GT(warning.Green(), 150);
    EXPECT_LT(warning.Blue(), 100);
    EXPECT_EQ(error, wxColour(255, 0, 0)) << error.GetAsString(wxC2S_HTML_SYNTAX);
    // The notebook shows the same picture on the page's tab.
    EXPECT_TRUE(notebook->GetPageBitmap(0).IsOk());
    EXPECT_EQ(notebook->GetPageBitmap(0).GetWidth(), list->GetTabBitmap().GetWidth());
    TestSupport::screenshotOf(frame, "error-list-errors-only.png");

    // Pressing "Warnings" again brings the warning back, in the owner's order.
    click(list->GetToggle(DiagnosticKind::Warning));
    EXPECT_EQ(rowMessages(), (std::vector<std::string>{"unused local", "unknown global"}));
}

TEST_F(ErrorListFixture, SignsAreGreyWithoutFindingsAndTodosLeaveThemSo) {
    list->SetNotebook(notebook);
    // Colours the error sign first, so the grey checked below proves that a new set replaces the
    // old state.
    list->ShowDiagnostics({diagnostic(DiagnosticKind::Error, 0, "e")});
    EXPECT_FALSE(grey(tabPixel(1)));
    list->ShowDiagnostics({diagnostic(DiagnosticKind::Todo, 2, "TODO: later"),
                           diagnostic(DiagnosticKind::Documentation, 4, "undocumented")});
    EXPECT_FALSE(list->HasErrors());
    EXPECT_FALSE(list->HasWarnings());
    EXPECT_TRUE(grey(tabPixel(0))) << tabPixel(0).GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_TRUE(grey(tabPixel(1))) << tabPixel(1).GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_EQ(list->GetRowCount(), 2u);
    list->ShowDiagnostics({});
    EXPECT_EQ(list->GetList()->GetItemCount(), 0);
}

TEST_F(ErrorListFixture, FirstLineShowsOneAndActivationGoesToLineZero) {
    list->SetNotebook(notebook);
    list->ShowDiagnostics({diagnostic(DiagnosticKind::Error, 0, "first line", "/p/dir/first.lua"),
                           diagnostic(DiagnosticKind::Warning, 41, "later", "/p/other.lua")});
    EXPECT_EQ(list->GetList()->GetItemText(0, 1), "1");
    // The kind column has no text; its image index is the kind itself, and the other columns
    // answer -1.
    EXPECT_EQ(list->GetList()->GetItemText(0, 0), "");
    EXPECT_EQ(list->GetList()->OnGetItemColumnImage(0, 0), DiagnosticKind::Error);
    EXPECT_EQ(list->GetList()->OnGetItemColumnImage(1, 0), DiagnosticKind::Warning);
    EXPECT_EQ(list->GetList()->OnGetItemColumnImage(0, 1), -1);
    // Row 5 is past the two rows present. The list's callbacks must answer such a row with no
    // image and empty text instead of indexing with it.
    EXPECT_EQ(list->GetList()->OnGetItemColumnImage(5, 0), -1);
    EXPECT_EQ(list->GetList()->OnGetItemText(5, 2), "");
    doubleClickRow(0);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !visits.files.empty(); }));
    EXPECT_EQ(visits.files.front(), "/p/dir/first.lua");
    // The row displays "1", yet the event must carry 0, or the editor would land one line too low.
    EXPECT_EQ(visits.values.front(), 0);
    EXPECT_TRUE(visits.lines.front());
    doubleClickRow(1);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return visits.files.size() == 2; }));
    EXPECT_EQ(visits.values.back(), 41);
}

TEST_F(ErrorListFixture, WithoutNotebookActivationIsIgnoredAndNoIconDrawn) {
    // SetNotebook is left out on purpose, although the list does sit on a notebook page.
    list->ShowDiagnostics({diagnostic(DiagnosticKind::Error, 2, "e")});
    doubleClickRow(0);
    TestSupport::pumpEvents();
    EXPECT_TRUE(visits.files.empty());
    EXPECT_FALSE(notebook->GetPageBitmap(0).IsOk());
}

TEST_F(ErrorListFixture, FilterMaskSetsTheTogglesAndUnknownKindsStayHidden) {
    // 2 | 16 is 18, bits 1 and 4, so toggles 1 and 4 are pressed and the other three released.
    list->SetFilterMask(2 | 16);
    const bool expected[5] = {false, true, false, false, true};
    for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(list->GetToggle(kind)->GetValue(), expected[kind]) << kind;
    // Kinds 7 and -1 lie outside the five toggles, 0 to 4. They must be accepted as input but get
    // no row.
    list->ShowDiagnostics({diagnostic(7, 1, "future kind"), diagnostic(-1, 1, "broken kind"),
                           diagnostic(DiagnosticKind::Documentation, 1, "doc"),
                           diagnostic(DiagnosticKind::Error, 1, "hidden error")});
    EXPECT_EQ(rowMessages(), std::vector<std::string>{"doc"});
    EXPECT_TRUE(list->HasErrors());
    // The toggles flip from where the mask put them.
    click(list->GetToggle(DiagnosticKind::Error));
    // Clicking Error adds bit 0 to 18, giving 19. A toggle handler working from the default mask
    // instead of the one just set would fail here.
    EXPECT_EQ(list->GetFilterMask(), 1 | 2 | 16);
    EXPECT_EQ(rowMessages(), (std::vector<std::string>{"doc", "hidden error"}));
}

}  // namespace
