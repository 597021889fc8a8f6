// The locals panel's search box and type filter, and the hover inspector popup.
#include "ViewTestSupport.h"

#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/srchctrl.h>

#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/debugger/session/ui/VariablePanel.h"

using namespace ViewTest;

namespace {

// Puts one panel in the frame with a recording source behind it. The source supplies no values, so
// a test hands in each answer through SetVariables and then compares the rows and the recorded
// requests.
class Panels : public ViewFixture {
protected:
    // The type is the view's mode number: 0 is used for locals. Layout and a turn of the event
    // loop come before the return so that the search box can take focus and typing.
    VariablePanel* makePanel(int type, IVariableSource* src) {
        auto* panel = new VariablePanel(frame, src, type, registry);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        pumpEvents();
        return panel;
    }
    RecordingSource source;
};

// Looks at visible rows only, so a variable that is loaded but filtered out or inside a closed
// table counts as absent.
bool has(const VariableTreeView& view, const std::string& name) {
    const auto names = rowNames(view);
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(Panels, SearchFetchesEachTopLevelVariableOnceAndOpensOnlyWhatItNeeds) {
    VariablePanel* panel = makePanel(0, &source);
    VariableTreeView* view = panel->GetView();
    // Of the 16 type bits, bit 6 starts cleared, which gives 0xFFBF. It belongs to item 6 of the
    // filter list, "function".
    EXPECT_EQ(view->GetTypeMask(), 0xFFFFu & ~(1u << 6));
    // Both tables arrive without their entries, so the search has to fetch them before it can
    // match anything inside. "count" is a plain number.
    OwnedScriptKeyValue answer =
        scope({named("player", unloaded(2, 2)), named("config", unloaded(3, 1)), named("count", number(3))});
    view->SetVariables(answer.get(), VariableNode::noDepthLimit);
    // The developer opened "config" before filtering: it stays open afterwards.
    view->ToggleExpand(view->GetRoot().findChild(path("config").get()));
    OwnedScriptKeyValue configAnswer = keyed(path("config").get(), table(3, {named("speed", number(1))}));
    view->SetVariables(configAnswer.get(), VariableNode::noDepthLimit);
    // Drops the request made by opening "config", so that what follows counts the search's own
    // requests.
    source.requests.clear();

    panel->GetSearchCtrl()->SetFocus();
    type("POS");
    EXPECT_EQ(panel->GetSearchCtrl()->GetValue(), "POS");
    // The box keeps the capitals as typed while the filter holds lower case, so "POS" finds
    // "position".
    EXPECT_EQ(view->GetFilterText(), "pos");
    // One request at a time: the next goes when an answer arrives.
    ASSERT_EQ(source.requests.size(), 1u);
    // Functions instead of ready values: each reply gets a newly built table, and no two replies
    // share entries.
    const std::map<std::string, ScriptValue (*)()> answers = {
        {"player",
         [] {
             return table(2, {named("stats", table(4, {named("position", number(7))})), named("name", text("hero"))});
         }},
        {"config", [] { return table(3, {named("speed", number(1))}); }},
        {"count", [] { return number(3); }},
    };
    // SetVariables makes the view send its next request, so the list grows while the loop runs and
    // its size is read again each time. The limit of 10 ends the loop if the view should keep
    // asking.
    for (size_t i = 0; i < source.requests.size() && i < 10; ++i) {
        // A request reads "player 0", the path and the stack depth. The name is copied out before
        // SetVariables can add to the list and move its strings.
        const std::string name = source.requests[i].substr(0, source.requests[i].find(' '));
        OwnedScriptKeyValue reply = keyed(path(name).get(), answers.at(name)());
        view->SetVariables(reply.get(), VariableNode::noDepthLimit);
    }
    std::vector<std::string> asked = source.requests;
    std::sort(asked.begin(), asked.end());
    // Sorted first, so the order of asking is left open. "config" is asked for although its
    // entries were loaded before, and "count" although it is a leaf.
    EXPECT_EQ(asked, (std::vector<std::string>{"config 0", "count 0", "player 0"}));
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"player", "stats", "position"}));
    VariableNode* player = view->GetRoot().findChild(path("player").get());
    VariableNode* stats = player->findChild(path("stats").get());
    // Opening by the filter has its own flag, apart from the developer's Expanded. Clearing the
    // text can then undo one and leave the other.
    EXPECT_TRUE(player->has(VariableNode::ExpandedByFilter));
    EXPECT_TRUE(stats->has(VariableNode::ExpandedByFilter));
    EXPECT_TRUE(player->has(VariableNode::ContextOnly)) << "drawn in the normal font";
    EXPECT_FALSE(stats->findChild(path("position").get())->has(VariableNode::ContextOnly)) << "drawn bold";

    // Clearing the text closes what the filter opened, keeps what the developer opened, and
    // asks for nothing again; typing again asks for nothing either.
    source.requests.clear();
    panel->GetSearchCtrl()->Clear();
    pumpEvents();
    // "config" shows "speed" again because the developer opened it, while "player" is back to a
    // single closed row.
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"config", "speed", "count", "player"}));
    EXPECT_FALSE(player->has(VariableNode::Expanded));
    panel->GetSearchCtrl()->SetFocus();
    type("name");
    EXPECT_TRUE(source.requests.empty());
    // "name" sits directly under "player" and was fetched by the first search, so it is found in
    // what the view already holds. "stats" has no match now and is hidden.
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"player", "name"}));
}

TEST_F(Panels, TypeFilterHidesLeavesButKeepsTablesWithVisibleContent) {
    VariablePanel* panel = makePanel(0, &source);
    VariableTreeView* view = panel->GetView();
    OwnedScriptKeyValue answer = scope({named("n", number(1)), named("s", text("x")),
                                        named("t", table(5, {named("k", number(2)), named("u", text("y"))})),
                                        named("f", ScriptValue::makeFunction(0, 3, "main.lua"))});
    view->SetVariables(answer.get(), VariableNode::noDepthLimit);
    EXPECT_FALSE(has(*view, "f")) << "functions are hidden at first";
    view->ToggleExpand(view->GetRoot().findChild(path("t").get()));
    // Answers the expansion with the entries t already had. What the filter does below concerns
    // the rows "k" and "u".
    OwnedScriptKeyValue tAnswer = keyed(path("t").get(), table(5, {named("k", number(2)), named("u", text("y"))}));
    view->SetVariables(tAnswer.get(), VariableNode::noDepthLimit);
    ASSERT_TRUE(has(*view, "k"));
    CheckBoxComboPopup* list = panel->GetFilterPopup();
    ASSERT_EQ(list->GetCount(), 11u);
    EXPECT_EQ(panel->GetFilterCombo()->GetValue(), "Filter");
    // Check() changes the box without sending an event, so the event that a real click would cause
    // is built and sent by hand, with the item number as its integer.
    auto toggle = [&](unsigned item) {
        list->Check(item, !list->IsChecked(item));
        wxCommandEvent event(wxEVT_CHECKLISTBOX, list->GetId());
        event.SetInt(int(item));
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
    };
    EXPECT_FALSE(list->IsChecked(6));
    toggle(1);  // "number" off
    // Hiding numbers takes away "n" at the top and "k" inside t. The table stays because "u", a
    // string, is still visible in it.
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"s", "t", "u"}));
    toggle(6);  // "function" on
    EXPECT_TRUE(has(*view, "f"));
    // Numbers are switched on again. The hidden nodes were kept, so "n" and "k" return without new
    // data.
    toggle(1);
    EXPECT_TRUE(has(*view, "n"));
    EXPECT_TRUE(has(*view, "k"));
}

class Inspector : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        editor = new wxTextCtrl(frame, wxID_ANY, "player.stats");
        popup = new PopupVarInspector(editor, registry);
        pumpEvents();
    }
    // Answers the newest request in the link's log. "fulldata " has nine characters, so the id
    // starts at index 9 and stoul stops at the space after it. The id is read before deliver,
    // which may add to the log and invalidate the reference.
    void deliverLast(ScriptValue value, const char* key) {
        const std::string& call = link.calls.back();
        OwnedScriptKeyValue pair = keyed(path(key).get(), value);
        ASSERT_TRUE(registry.deliver(uint32_t(std::stoul(call.substr(9))), 1, &pair.get()));
    }
    wxTextCtrl* editor = nullptr;
    PopupVarInspector* popup = nullptr;
};

TEST_F(Inspector, OneKeyedEntryGivesOneCollapsedRowNamedByTheExpression) {
    // Text that does not parse as a path never becomes a request. The next try parses but comes
    // while the game runs, and is refused as well.
    popup->InspectExpression("[broken", wxPoint(300, 300));
    EXPECT_TRUE(link.calls.empty());
    registry.setPaused(false);
    popup->InspectExpression("player.stats", wxPoint(300, 300));
    EXPECT_TRUE(link.calls.empty());
    EXPECT_FALSE(popup->IsShown());
    registry.setPaused(true);
    editor->SetFocus();
    pumpEvents();
    popup->InspectExpression("player.stats", wxPoint(300, 300));
    // The id is 0, so the two refused tries above used up no request number.
    ASSERT_EQ(link.calls, std::vector<std::string>{"fulldata 0 player.stats depth 0 flags 1"});
    deliverLast(table(4, {named("hp", number(10)), named("mp", number(3))}), "player.stats");
    VariableTreeView* view = popup->GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(rowNames(*view), std::vector<std::string>{"player.stats"});
    EXPECT_FALSE(view->GetRows()[0].node->has(VariableNode::Expanded));
    EXPECT_EQ(view->GetRows()[0].node->children.size(), 2u) << "the first level came with the answer";
    EXPECT_EQ(link.calls.back(), "fulldata 1 player.stats depth 0 flags 1") << "asked once more for the view";
    EXPECT_TRUE(popup->IsShown());
    pumpEvents();
    EXPECT_EQ(wxWindow::FindFocus(), editor) << "the editor keeps the focus";
    // The popup is sized to its content: the header and the one collapsed row.
    EXPECT_EQ(popup->GetClientSize().y, view->GetHeaderHeight() + view->GetRowHeight());

    // An answer with other than one entry leaves the popup as it is.
    ScriptKeyValue two[2] = {{ScriptKey::makeString("a"), number(1)}, {ScriptKey::makeString("b"), number(2)}};
    (void)registry.requestFullData(path("x").get(), popup);
    // Ids 0 and 1 went to the popup's request and to its view's, so this one is 2. The registry
    // accepts the answer, and it is the popup that turns down two entries.
    ASSERT_TRUE(registry.deliver(2, 2, two));
    EXPECT_EQ(popup->GetView(), view);
    // This array has no owning wrapper, so its keys and values are released by hand.
    for (auto& p : two) p.clear(true);
}

TEST_F(Inspector, ALeafAnswerStartsAtTheLeftBorder) {
    popup->InspectExpression("score", wxPoint(300, 300));
    deliverLast(number(21), "score");
    VariableTreeView* view = popup->GetView();
    ASSERT_EQ(rowNames(*view), std::vector<std::string>{"score"});
    // A leaf needs no room for an expander, so its text begins at 0.
    EXPECT_EQ(view->GetRows()[0].textX, 0);
    EXPECT_LE(view->GetScrollRange(wxVERTICAL), view->GetScrollThumb(wxVERTICAL)) << "no scroll bar";
    EXPECT_EQ(popup->GetClientSize().x, view->GetEdge(2));
}

TEST_F(Inspector, MoreThanTenRowsScroll) {
    popup->InspectExpression("big", wxPoint(300, 300));
    ScriptValue big = table(9, {});
    {
        std::vector<ScriptKeyValue> entries;
        for (int i = 0; i < 12; ++i) entries.push_back({ScriptKey::makeNumber(i + 1), number(i)});
        big.table.count = 12;
        // The table is put together by hand, so count must equal the length of the array: 12
        // entries with keys 1 to 12.
        big.table.entries = new ScriptKeyValue[12];
        std::copy(entries.begin(), entries.end(), big.table.entries);
    }
    deliverLast(big, "big");
    VariableTreeView* view = popup->GetView();
    ASSERT_EQ(view->GetRows().size(), 1u);
    const int oneRowWidth = view->GetSize().x;
    view->ToggleExpand(view->GetRows()[0].node);
    // The first table was handed over to an owning pair in deliverLast, so the second answer is
    // built anew and shares nothing with it.
    ScriptValue again = table(9, {});
    again.table.count = 12;
    again.table.entries = new ScriptKeyValue[12];
    for (int i = 0; i < 12; ++i) again.table.entries[i] = {ScriptKey::makeNumber(i + 1), number(i)};
    // The view's own request and the expansion both ask for "big": one answer fills the node.
    deliverLast(again, "big");
    ASSERT_EQ(view->GetRows().size(), 13u);
    // Thirteen rows exist, the table and its 12 entries, but the height stops at ten rows and the
    // rest is reached by scrolling.
    EXPECT_EQ(view->GetSize().y, view->GetHeaderHeight() + 10 * view->GetRowHeight());
    EXPECT_GT(view->GetScrollRange(wxVERTICAL), view->GetScrollThumb(wxVERTICAL)) << "a vertical scroll bar";
    EXPECT_GT(view->GetSize().x, oneRowWidth);
}

}  // namespace
