// The call tip: its text and style runs as the signature example reads, then the real popup over
// the process's symbol database with the popups fixture's binding: the signature arrives for a
// function, a changed argument index only redraws, and an unknown or misspelt callee, or
// Escape, asks to close the call tip alone (its own window id, never 0).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/textctrl.h>

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/ShaderSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "app/dravik/symbols/ui/PopupCallTip.h"
#include "app/dravik/symbols/ui/PopupText.h"
#include "support/PopupHost.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"

namespace {

using S = CallTipRun::Style;
using Stretches = std::vector<std::pair<S, std::string>>;

Stretches stretches(const CallTipText& text) {
    Stretches out;
    for (size_t i = 0; i < text.runs.size(); ++i) {
        const size_t start = size_t(text.runs[i].offset);
        const size_t end = i + 1 < text.runs.size() ? size_t(text.runs[i + 1].offset) : text.text.size();
        out.emplace_back(text.runs[i].style, text.text.substr(start, end - start));
    }
    return out;
}

const std::vector<CallTipEntry> fParameters = {{"string", "name", "The part's name"},
                                               {"float", "scale", "Factor applied to `each` part"}};
const std::vector<CallTipEntry> fReturns = {{"integer", "count", "How many"}};
const std::string fDescription = "Counts the parts called `name`, scaled";

TEST(CallTipText, TheSignatureExample) {
    const CallTipText text = PopupCallTip::BuildText("f", fDescription, fParameters, fReturns, 1);
    EXPECT_EQ(text.text,
              "[integer count] f(string name, float scale)\n"
              "    Counts the parts called name, scaled\n"
              "(2/2) float scale: Factor applied to each part");
    EXPECT_EQ(stretches(text), (Stretches{{S::Plain, "["},
                                          {S::Blue, "integer"},
                                          {S::Plain, " count"},
                                          {S::Plain, "] f("},
                                          {S::Blue, "string "},
                                          {S::Plain, "name, "},
                                          {S::BlueBold, "float "},
                                          {S::Bold, "scale"},
                                          {S::Plain, ")\n    "},
                                          {S::Plain, "Counts the parts called "},
                                          {S::Bold, "name"},
                                          {S::Plain, ", scaled\n"},
                                          {S::Grey, "(2/2) "},
                                          {S::Blue, "float"},
                                          {S::Plain, " scale: "},
                                          {S::Plain, "Factor applied to "},
                                          {S::Bold, "each"},
                                          {S::Plain, " part"},
                                          {S::Plain, ""}}));
}

TEST(CallTipText, EdgeCases) {
    // The first argument: its type and blank blue bold, its name bold.
    CallTipText text = PopupCallTip::BuildText("f", fDescription, fParameters, fReturns, 0);
    EXPECT_EQ(stretches(text)[4], std::make_pair(S::BlueBold, std::string("string ")));
    EXPECT_EQ(stretches(text)[5], std::make_pair(S::Bold, std::string("name, ")));  // the comma in the run before it
    EXPECT_NE(text.text.find("(1/2) string name: The part's name"), std::string::npos);
    // Beyond the last parameter: nothing emphasised, no parameter line.
    text = PopupCallTip::BuildText("f", fDescription, fParameters, fReturns, 2);
    EXPECT_EQ(text.text, "[integer count] f(string name, float scale)\n    Counts the parts called name, scaled\n");
    for (const CallTipRun& run : text.runs) EXPECT_NE(run.style, S::BlueBold);
    // No return values: an empty pair of brackets and a blank before the name.
    text = PopupCallTip::BuildText("g", "", {}, {}, 0);
    EXPECT_EQ(text.text, "[] g()\n    \n");
    // Several return values are separated by a comma.
    text = PopupCallTip::BuildText("getPosition", "", {}, {{"float", "x", ""}, {"float", "y", ""}}, 0);
    EXPECT_EQ(text.text, "[float x, float y] getPosition()\n    \n");
    // A shading-language function: its return type alone inside the brackets.
    text = PopupCallTip::BuildText("blend", "Mixes", {{"float4", "a", ""}}, {{"float4", "", ""}}, 0);
    EXPECT_EQ(text.text, "[float4 ] blend(float4 a)\n    Mixes\n(1/1) float4 a: ");
}

// A call tip limited to what fits: the parameters around the current one, the ones left out as
// "…" on their side, the return values from the first, and the descriptions cut by lines.
TEST(CallTipText, LimitsKeepTheCurrentParameterAndMarkWhatIsLeftOut) {
    std::vector<CallTipEntry> many;
    for (int i = 1; i <= 100; ++i) many.push_back({"float", "p" + std::to_string(i), "Value " + std::to_string(i)});
    const std::string dots(PopupText::ellipsis);
    // An entry takes its type, its name and three characters: "float p1" 10 of the 40 there are,
    // "float p50" 11.
    const CallTipLimits limits{20, 2};
    CallTipText text = PopupCallTip::BuildText("wide", "Takes many", many, many, 49, limits);
    EXPECT_EQ(text.text, "[float p1, float p2, float p3, float p4, " + dots + "] wide(" + dots +
                             ", float p49, float p50, float p51, " + dots + ")\n    Takes many\n(50/100) float p50: Value 50");
    for (size_t i = 0; i + 1 < text.runs.size(); ++i) {
        if (text.runs[i].style == S::BlueBold) {
            EXPECT_EQ(text.text.substr(size_t(text.runs[i].offset), 10), "float p50,");
        }
    }
    // At the start and at the end only one side is left out.
    text = PopupCallTip::BuildText("wide", "", many, {}, 0, limits);
    EXPECT_EQ(text.text.rfind("[] wide(float p1, float p2, float p3, float p4, " + dots + ")", 0), 0u) << text.text;
    text = PopupCallTip::BuildText("wide", "", many, {}, 99, limits);
    EXPECT_EQ(text.text.rfind("[] wide(" + dots + ", float p98, float p99, float p100)", 0), 0u) << text.text;
    // A current index beyond the parameters shows the first ones.
    text = PopupCallTip::BuildText("wide", "", many, {}, 100, limits);
    EXPECT_EQ(text.text, "[] wide(float p1, float p2, float p3, float p4, " + dots + ")\n    \n");
    // Descriptions: two lines of 20 characters each.
    text = PopupCallTip::BuildText("f", std::string(100, 'd'), {{"int", "a", std::string(100, 'e')}}, {}, 0, limits);
    EXPECT_EQ(text.text, "[] f(int a)\n    " + std::string(40, 'd') + dots + "\n(1/1) int a: " + std::string(40, 'e') + dots);
    // Without limits every entry is in, and a description is cut only at 64 KB.
    text = PopupCallTip::BuildText("wide", std::string(70000, 'd'), many, {}, 49);
    EXPECT_NE(text.text.find("float p1, "), std::string::npos);
    EXPECT_NE(text.text.find("float p100)"), std::string::npos);
    EXPECT_NE(text.text.find(std::string(PopupText::maxShownBytes, 'd') + dots + "\n"), std::string::npos);
}

class CallTipPopup : public TestSupport::PopupHostFixture {
protected:
    static void SetUpTestSuite() {
        SymbolDatabase& db = SymbolDatabase::instance();
        db.loadScriptBinding(std::string(DRAVIK_SOURCE_DIR) + "/tests/app/frame/data/popups/binding.xml");
        db.requestDocumentSymbols("/nowhere/calltip.lua", 0);
        EXPECT_TRUE(TestSupport::pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            return db.currentDocumentPath == "/nowhere/calltip.lua" && db.documentMode == SymbolDatabase::MODE_LUA;
        }));
    }
    void SetUp() override {
        PopupHostFixture::SetUp();
        tip = new PopupCallTip(editor);
    }
    void request(const std::string& path, int index) {
        tip->RequestCallTip(SymbolPath(path, 0), index, anchor);
    }
    bool answered() { return tip->requestId == -1; }

    PopupCallTip* tip = nullptr;
    const wxPoint anchor{300, 400};
};

TEST_F(CallTipPopup, ShowsTheSignatureAboveTheAnchorAndFollowsTheArgument) {
    EXPECT_EQ(tip->GetTextCtrl()->GetName(), "text");
    EXPECT_FALSE(tip->closeWhenMouseLeaves);
    request("f", 1);
    ASSERT_NE(tip->requestId, -1);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return tip->IsShown(); }));
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(tip->functionName, "f");
    EXPECT_EQ(tip->GetShownText().text,
              "[integer count] f(string name, float scale)\n"
              "    Counts the parts called name, scaled\n"
              "(2/2) float scale: Factor applied to each part");
    const wxPoint placed = tip->GetPosition();
    EXPECT_EQ(placed, wxPoint(anchor.x, anchor.y - tip->GetClientSize().y - DipScale::fromDip(5, tip)));
    // Blue bold "float ", bold "scale" where the control counts characters.
    wxTextAttr style;
    const long scale = long(std::string("[integer count] f(string name, float ").size());
    ASSERT_TRUE(tip->GetTextCtrl()->GetStyle(scale, style));
    EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD);
    ASSERT_TRUE(tip->GetTextCtrl()->GetStyle(scale - 3, style));
    EXPECT_EQ(style.GetTextColour(), wxColour(0, 0, 255));
    TestSupport::screenshotOf(tip, "calltip-second-argument.png");

    // The same path with another argument: no new request, the emphasis moves.
    request("f", 0);
    EXPECT_EQ(tip->requestId, -1);
    EXPECT_EQ(tip->argumentIndex, 0);
    EXPECT_NE(tip->GetShownText().text.find("(1/2) string name: The part's name"), std::string::npos);
    EXPECT_EQ(tip->GetPosition(), placed);
    ASSERT_TRUE(tip->GetTextCtrl()->GetStyle(long(std::string("[integer count] f(string ").size()), style));
    EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD);
    TestSupport::screenshotOf(tip, "calltip-first-argument.png");

    // A method through its class.
    request("Vehicle:getPosition", 0);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return answered(); }));
    TestSupport::pumpEvents();
    EXPECT_EQ(tip->GetShownText().text, "[float x, float y, float z] getPosition()\n    Where the vehicle is\n");
    EXPECT_TRUE(requests.empty());
}

TEST_F(CallTipPopup, AnUnknownOrMisspeltCalleeClosesTheCallTipAlone) {
    // A prefix of a method: its best match is getSpeed, whose signature is not shown.
    request("Vehicle:getSpee", 0);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, std::vector<int>{tip->GetId()});
    EXPECT_NE(tip->GetId(), 0);
    EXPECT_FALSE(tip->IsShown());
    EXPECT_TRUE(tip->functionName.empty());
    requests.clear();
    // Nothing like it at all.
    request("qqqqzzzz", 0);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, std::vector<int>{tip->GetId()});
    EXPECT_FALSE(tip->IsShown());
    requests.clear();
    // A name that is no function (an enum table): the call tip keeps what it had.
    request("Gear", 0);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return answered(); }));
    TestSupport::pumpEvents();
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(tip->IsShown());
}

TEST_F(CallTipPopup, ShaderFunctionsShowAndOtherRecordsClose) {
    // The callee's name is asked for first; its own answer (no such Lua function) is let by.
    request("blend", 0);
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return answered() && !requests.empty(); }));
    requests.clear();
    ShaderSymbol blend("blend", "float4", ShaderSymbol::SHADER_FUNCTION);
    blend.addChild(new ShaderSymbol("a", "float4", "First colour"));
    blend.addChild(new ShaderSymbol("t", "float", "Weight"));
    blend.description = "Mixes two colours";
    ShaderSymbol variable("blend", "float4", "Not callable");
    LuaSymbol table("blend", LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_GLOBAL, 0);
    SymbolDatabase& db = SymbolDatabase::instance();
    const uint32_t slot = 4;
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        db.resultRing[slot][0] = CompletionCandidate(&blend);
        db.resultRing[slot][1] = CompletionCandidate(&variable);
        db.resultRing[slot][2] = CompletionCandidate(&table, 1);
    }
    auto answer = [&](uint32_t index, int32_t icon) {
        AutocompleteFinishedEvent event;
        event.items.push_back({"blend", "", slot << 16 | index, icon});
        tip->GetEventHandler()->ProcessEvent(event);  // through the call tip's event table
        TestSupport::pumpEvents();
    };
    answer(0, 9);
    ASSERT_TRUE(tip->IsShown());
    EXPECT_EQ(tip->GetShownText().text,
              "[float4 ] blend(float4 a, float t)\n    Mixes two colours\n(1/2) float4 a: First colour");
    EXPECT_TRUE(requests.empty());
    // A record that is no function closes the call tip alone, Lua or shading language.
    answer(1, 9);
    EXPECT_EQ(requests, std::vector<int>{tip->GetId()});
    requests.clear();
    answer(2, 1);
    EXPECT_EQ(requests, std::vector<int>{tip->GetId()});
    requests.clear();
    // Another icon (a table) changes nothing.
    answer(2, 2);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(tip->functionName, "blend");
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        for (int i = 0; i < 3; ++i) db.resultRing[slot][size_t(i)] = CompletionCandidate();
    }
}

TEST_F(CallTipPopup, DestroyedWhileItsRequestRunsGetsNoResult) {
    SymbolDatabase& db = SymbolDatabase::instance();
    {
        // The worker takes the request and waits for the store while the call tip goes.
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        request("f", 0);
        wxMilliSleep(50);
        delete tip;
        tip = nullptr;
    }
    // A result queued to the destroyed call tip would be handled here.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return db.pendingRequestCount() == 0; }));
    for (int i = 0; i < 20; ++i) {
        TestSupport::pumpEvents();
        wxMilliSleep(5);
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(CallTipPopup, EscapeAsksToCloseTheCallTipAndReachesTheEditor) {
    EXPECT_TRUE(tip->HandleKey('a'));
    EXPECT_TRUE(tip->HandleKey(WXK_RETURN));
    TestSupport::pumpEvents();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(tip->HandleKey(WXK_ESCAPE));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, std::vector<int>{tip->GetId()});
}

}  // namespace
