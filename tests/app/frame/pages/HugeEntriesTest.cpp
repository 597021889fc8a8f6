// Engine API entries far larger than anyone writes by hand, in the real frame: a function of
// 5,000 parameters and one with a 20 MB description. Their call tips, completion information and
// LuaDoc viewer details come at once, show what fits, and never hold the window.
#include "../FrameTestSupport.h"

#include <cstdio>
#include <mutex>
#include <string>

#include <wx/display.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/ui/LuadocViewerDialog.h"
#include "app/dravik/symbols/ui/PopupAutoComplete.h"
#include "app/dravik/symbols/ui/PopupCallTip.h"
#include "app/dravik/symbols/ui/PopupSymbolInfo.h"
#include "app/dravik/symbols/ui/PopupText.h"
#include "support/Screenshot.h"

namespace {

constexpr int wideCount = 5000;
constexpr size_t hugeBytes = 20u << 20;
// What the window may take for one of these, generous enough for a loaded machine; the freezes
// took 13 s (the call tip) and 75 s (the completion list).
constexpr long boundMs = 3000;

// A text longer than 64 KB is shown cut, ending in "…".
constexpr size_t shownBytes = 64 * 1024;
const std::string ellipsis = "\xE2\x80\xA6";

// The binding: wide(float p1, ..., float p5000) and huge(string name) described in 20 MB.
std::string binding() {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<scriptBinding>\n";
    text += "  <function name=\"wide\" category=\"Huge\" desc=\"Takes many\">\n    <input>\n";
    for (int i = 1; i <= wideCount; ++i)
        text += "      <param name=\"p" + std::to_string(i) + "\" type=\"float\" desc=\"Value " + std::to_string(i) + "\"/>\n";
    text += "    </input>\n  </function>\n";
    std::string description;
    description.reserve(hugeBytes);
    while (description.size() < hugeBytes) description += "Says very much about nothing. ";
    text += "  <function name=\"huge\" category=\"Huge\" desc=\"" + description + "\">\n";
    text += "    <input>\n      <param name=\"name\" type=\"string\" desc=\"Its name\"/>\n    </input>\n  </function>\n";
    text += "</scriptBinding>\n";
    return text;
}

class HugeEntriesTest : public FrameFixture {
protected:
    void TearDown() override {
        FrameFixture::TearDown();
        ProjectModel::instance().reset();
    }

    // The popups fixture project with the huge binding, and an empty Lua page of it, current and
    // focused.
    TextEditBase* openLuaPage() {
        const std::string project = copyFixtureProject("popups");
        base = root + "popups/";
        writeFile(base + "binding.xml", binding());
        openFrame();
        if (!frame->OpenProject(project)) return nullptr;
        SymbolDatabase& db = SymbolDatabase::instance();
        EXPECT_TRUE(pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            const LuaSymbol* globals = db.engineApiFile.globals;
            return globals && globals->findChild("wide") && globals->findChild("huge");
        }));
        const std::string eol = EnvSettings::instance().windowsLineEndings ? "\r\n" : "\n";
        TextEditBase* editor = openCurrentPage(base + "scripts/typing.lua", eol);
        if (editor) editor->GotoPos(0);
        return editor;
    }
    static PopupCallTip* shownCallTip(TextEditBase* editor) {
        auto* tip = dynamic_cast<PopupCallTip*>(editor->GetCallTip());
        return tip && tip->IsShown() ? tip : nullptr;
    }
    // The call tip once it shows the text asked for.
    static PopupCallTip* callTipWith(TextEditBase* editor, const std::string& text) {
        PopupCallTip* tip = nullptr;
        pumpUntil([&] {
            tip = shownCallTip(editor);
            return tip && tip->GetShownText().text.find(text) != std::string::npos;
        });
        return tip && tip->GetShownText().text.find(text) != std::string::npos ? tip : nullptr;
    }
    static bool boldAt(wxTextCtrl* control, long position) {
        wxTextAttr style;
        return control->GetStyle(position, style) && style.GetFontWeight() == wxFONTWEIGHT_BOLD;
    }
    // The caret's line on the screen, as wide as the page.
    static wxRect caretLine(TextEditBase* editor) {
        const wxPoint caret = editor->PointFromPosition(editor->GetCurrentPos());
        return wxRect(editor->ClientToScreen(wxPoint(0, caret.y)),
                      wxSize(editor->GetClientSize().x, editor->TextHeight(editor->GetCurrentLine())));
    }
    static wxRect screenOf(wxWindow* window) {
        const int display = wxDisplay::GetFromWindow(window);
        return wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
    }

    std::string base;
};

}  // namespace

TEST_F(HugeEntriesTest, TheCallTipOfFiveThousandParametersShowsTheCurrentOneAndWhatFitsAtOnce) {
    TextEditBase* editor = openLuaPage();
    ASSERT_NE(editor, nullptr);
    typeKeys("wide");
    pump();
    // From the moment the page has the key until the call tip shows.
    wxStopWatch sinceKey;
    editor->Bind(wxEVT_CHAR, [&](wxKeyEvent& event) {
        sinceKey.Start();
        event.Skip();
    });
    typeKeys("(");
    PopupCallTip* tip = callTipWith(editor, "(1/5000) float p1: Value 1");
    const long openMs = sinceKey.Time();
    ASSERT_NE(tip, nullptr);
    std::printf("The call tip of %d parameters opened in %ld ms.\n", wideCount, openMs);
    RecordProperty("callTipOpenMs", int(openMs));
    EXPECT_LT(openMs, boundMs);
    const std::string shown = tip->GetShownText().text;
    // The first parameters, then the ones left out as one mark.
    EXPECT_EQ(shown.rfind("[] wide(float p1, float p2, ", 0), 0u) << shown.substr(0, 200);
    EXPECT_NE(shown.find(", " + ellipsis + ")\n"), std::string::npos) << shown.substr(0, 2000);
    EXPECT_EQ(shown.find("p5000"), std::string::npos);
    EXPECT_LT(shown.size(), 8000u);
    // The current parameter emphasised, and the whole call tip on the screen.
    EXPECT_TRUE(boldAt(tip->GetTextCtrl(), long(std::string("[] wide(float ").size())));
    EXPECT_TRUE(screenOf(tip).Contains(tip->GetScreenRect())) << tip->GetScreenRect().GetHeight();
    EXPECT_FALSE(tip->GetScreenRect().Intersects(caretLine(editor)));  // what is typed stays in sight
    TestSupport::screenshotOf(frame, "call-tip-5000-first.png");

    // In the middle of the call: the parameters around the current one, marks on both sides.
    editor->AddText(std::string(2499, ','));
    typeKeys(",");
    tip = callTipWith(editor, "(2501/5000) float p2501: Value 2501");
    const long moveMs = sinceKey.Time();
    ASSERT_NE(tip, nullptr);
    std::printf("Moving to parameter 2501 redrew the call tip in %ld ms.\n", moveMs);
    RecordProperty("callTipMoveMs", int(moveMs));
    EXPECT_LT(moveMs, boundMs);
    const std::string middle = tip->GetShownText().text;
    EXPECT_EQ(middle.rfind("[] wide(" + ellipsis + ", ", 0), 0u) << middle.substr(0, 200);
    EXPECT_NE(middle.find(", " + ellipsis + ")\n"), std::string::npos);
    const size_t current = middle.find("float p2501");
    ASSERT_NE(current, std::string::npos);
    EXPECT_NE(middle.find("float p2500, "), std::string::npos);
    EXPECT_NE(middle.find("float p2502"), std::string::npos);
    EXPECT_TRUE(boldAt(tip->GetTextCtrl(), PopupText::characterPosition(middle, current + 6)));
    EXPECT_TRUE(screenOf(tip).Contains(tip->GetScreenRect()));
    EXPECT_FALSE(tip->GetScreenRect().Intersects(caretLine(editor)));
    TestSupport::screenshotOf(frame, "call-tip-5000-middle.png");
}

TEST_F(HugeEntriesTest, ATwentyMegabyteDescriptionShowsItsStartAndNeverHoldsTheWindow) {
    TextEditBase* editor = openLuaPage();
    ASSERT_NE(editor, nullptr);
    typeKeys("hu");
    pump();
    // From the moment the page has the last key until the list shows the information.
    wxStopWatch completing;
    editor->Bind(wxEVT_CHAR, [&](wxKeyEvent& event) {
        completing.Start();
        event.Skip();
    });
    typeKeys("g");
    PopupAutoComplete* list = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        list = dynamic_cast<PopupAutoComplete*>(editor->GetPopup());
        return list && list->IsShown() && list->itemList->itemCount > 0 && list->itemList->items[0].text == "huge" &&
               list->infoPopup->IsShown();
    }));
    const long listMs = completing.Time();
    std::printf("The completion list with the 20 MB description's information came in %ld ms.\n", listMs);
    RecordProperty("completionMs", int(listMs));
    EXPECT_LT(listMs, boundMs);
    // The information: the start of the description, as far as the screen shows it, then the
    // mark; no higher than the screen.
    const std::string info = list->infoPopup->GetShownText().text;
    ASSERT_EQ(info.rfind("Description: Says very much about nothing. ", 0), 0u);
    EXPECT_EQ(info.find(ellipsis), info.size() - ellipsis.size()) << info.size();
    EXPECT_GT(info.size(), 1000u);
    EXPECT_LE(info.size(), shownBytes);
    EXPECT_LE(list->infoPopup->GetSize().GetHeight(), screenOf(list).GetHeight());
    EXPECT_EQ(list->infoPopup->GetTextCtrl()->GetValue().utf8_string(), info);
    TestSupport::screenshotOf(frame, "completion-20mb-description.png");

    // Chosen: the call tip opens with the start of the description and the parameter's line.
    wxStopWatch calling;
    wxUIActionSimulator().Char(WXK_TAB);
    PopupCallTip* tip = callTipWith(editor, "(1/1) string name: Its name");
    ASSERT_NE(tip, nullptr);
    std::printf("Its call tip opened in %ld ms.\n", calling.Time());
    EXPECT_LT(calling.Time(), boundMs);
    EXPECT_NE(tip->GetShownText().text.find("Says very much about nothing." ), std::string::npos);
    EXPECT_NE(tip->GetShownText().text.find(ellipsis + "\n(1/1)"), std::string::npos);
    EXPECT_TRUE(screenOf(tip).Contains(tip->GetScreenRect()));
    EXPECT_FALSE(tip->GetScreenRect().Intersects(caretLine(editor)));
    TestSupport::screenshotOf(frame, "call-tip-20mb-description.png");

    // The LuaDoc viewer's details: the same first 64 KB.
    LuadocViewerDialog* viewer = frame->GetLuadocViewerDialog();
    ASSERT_NE(viewer, nullptr);
    wxStopWatch viewing;
    OpenLuadocForSymbolEvent open(EVT_OPEN_LUADOC_FOR_SYMBOL, 0);
    open.name = "huge";
    frame->GetEventHandler()->ProcessEvent(open);
    ASSERT_TRUE(pumpUntil([&] { return viewer->IsShown() && viewer->GetDescriptionBox()->IsShown(); }));
    std::printf("The LuaDoc viewer showed it in %ld ms.\n", viewing.Time());
    EXPECT_LT(viewing.Time(), boundMs);
    const std::string details = viewer->GetDescriptionBox()->GetValue().utf8_string();
    EXPECT_EQ(details.size(), shownBytes + ellipsis.size());
    EXPECT_EQ(details.substr(details.size() - ellipsis.size()), ellipsis);
    EXPECT_EQ(viewer->GetSignatureBox()->GetValue(), "huge(string name)");
    TestSupport::screenshotOf(viewer, "luadoc-viewer-20mb-description.png");
}
