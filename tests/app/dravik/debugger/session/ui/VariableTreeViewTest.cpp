// The variable tree view with real clicks and keys: order and sorting, expansion requests, change
// marks, watches and the request queue, deleted nodes, in-place edits and watch renames.
#include "ViewTestSupport.h"

#include <algorithm>

#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/shell/DravikEvents.h"

using namespace ViewTest;

namespace {

// Runs one view in each of its modes. Requests go two ways: plain paths of locals and globals to
// the recording source, and watches, inspector and table keys through the registry to the recorded
// link. Tests answer the first with SetVariables and the second with deliver.
class TreeView : public ViewFixture {
protected:
    // The source stays null for the watch mode, which asks through the registry. The view belongs
    // to the frame, as child windows do in wxWidgets, so no test deletes it.
    VariableTreeView* make(int mode, IVariableSource* src = nullptr) {
        auto* view = new VariableTreeView(frame, src, mode, registry);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        pumpEvents();
        return view;
    }
    // The game's full-data answer to the registry's request with that id.
    void deliver(uint32_t id, const ScriptKey& key, ScriptValue value) {
        // The pair lives only until this call returns. The assertion fails for an id the registry
        // does not know, so each id in the tests also checks how many requests came before it.
        OwnedScriptKeyValue pair = keyed(key, value);
        ASSERT_TRUE(registry.deliver(id, 1, &pair.get()));
    }
    RecordingSource source;
};

TEST_F(TreeView, WholeScopeRowsSortedAndHeaderClickReverses) {
    VariableTreeView* view = make(VariableTreeView::Locals, &source);
    OwnedScriptKeyValue answer = scope({named("b", number(2)), named("a", number(1)), named("c", number(3))});
    view->SetVariables(answer.get(), VariableNode::noDepthLimit);
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"a", "b", "c"}));
    // Names sort upwards in mode 2 from the start, before any click, although the answer came as
    // b, a, c.
    EXPECT_EQ(view->GetRoot().sortMode, 2u);
    // A click on the Name header sorts with mode 1, which reads c, b, a; again goes back.
    click(view, wxPoint(40, view->GetHeaderHeight() / 2));
    EXPECT_EQ(view->GetRoot().sortMode, 1u);
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"c", "b", "a"}));
    click(view, wxPoint(40, view->GetHeaderHeight() / 2));
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"a", "b", "c"}));
    // Value header: mode 3, then 4; Type: 5, then 6.
    for (uint32_t expected : {3u, 4u}) {
        // Edge 0 is the border between Name and Value, so 40 pixels to its right is inside the
        // Value header. A newly chosen column starts with its odd mode and a second click gives
        // the even one.
        click(view, wxPoint(view->GetEdge(0) + 40, view->GetHeaderHeight() / 2));
        EXPECT_EQ(view->GetRoot().sortMode, expected);
    }
    for (uint32_t expected : {5u, 6u}) {
        click(view, wxPoint(view->GetEdge(1) + 20, view->GetHeaderHeight() / 2));
        EXPECT_EQ(view->GetRoot().sortMode, expected);
    }
    // Sorting works on the rows at hand and asks the game for nothing.
    EXPECT_TRUE(source.requests.empty());
}

TEST_F(TreeView, ExpandingAnUnloadedTableSendsOneRequestAndRowsComeWithTheAnswer) {
    VariableTreeView* view = make(VariableTreeView::Locals, &source);
    // Set before the expansion because the view puts its stack depth into the request, here "t 2".
    view->SetStackDepth(2);
    OwnedScriptKeyValue answer = scope({named("t", unloaded(7, 2)), named("x", number(1))});
    view->SetVariables(answer.get(), VariableNode::noDepthLimit);
    ASSERT_EQ(rowNames(*view), (std::vector<std::string>{"t", "x"}));
    // A click on the row (not the expander) only selects.
    click(view, cellPoint(*view, 0, 2));
    EXPECT_TRUE(source.requests.empty());
    EXPECT_TRUE(view->GetRows()[0].selected);
    click(view, expanderPoint(*view, 0));
    EXPECT_EQ(source.requests, std::vector<std::string>{"t 2"});
    EXPECT_EQ(view->GetRows().size(), 2u) << "no rows before the answer";
    // The answer is matched to its node by the path in the key. Its entries then take their place
    // between "t" and "x".
    OwnedScriptKeyValue entries = keyed(path("t").get(), table(7, {named("p", number(5)), named("q", text("w"))}));
    view->SetVariables(entries.get(), VariableNode::noDepthLimit);
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"t", "p", "q", "x"}));
    EXPECT_EQ(source.requests.size(), 1u);
    // Through the registry in the watch and inspector modes, and for table keys.
    EXPECT_TRUE(link.calls.empty());
}

TEST_F(TreeView, TableKeysAreAskedThroughTheRegistryAndShowTheirKeyRow) {
    VariableTreeView* view = make(VariableTreeView::Globals, &source);
    OwnedScriptKeyValue answer = scope({Entry{ScriptKey::makeTableKey(5), text("by table")}});
    view->SetVariables(answer.get(), VariableNode::noDepthLimit);
    ASSERT_EQ(rowNames(*view), std::vector<std::string>{"[{..}]"});
    VariableNode* node = view->GetRows()[0].node;
    // The value is a plain string, yet the row can be opened, because a table used as a key gets a
    // child row of its own.
    ASSERT_TRUE(node->has(VariableNode::Expandable));
    click(view, expanderPoint(*view, 0));
    EXPECT_TRUE(source.requests.empty()) << "a table key is not the variable source's to resolve";
    ASSERT_EQ(link.count("fulldata"), 1u);
    EXPECT_EQ(link.calls.back(), "fulldata 0 [{..}] depth 0 flags 1");
    // Uses the node's own key, since a table key has no name from which path() could build one.
    deliver(0, node->key.get(), text("by table"));
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"[{..}]", "[Key]"}));
    // The key row's own contents: asked for by the table key, through the registry again.
    view->ToggleExpand(view->GetRows()[1].node);
    // The key row asks by the same key as its parent, and only the request number differs.
    EXPECT_EQ(link.calls.back(), "fulldata 1 [{..}] depth 0 flags 1");
}

TEST_F(TreeView, FirstFillMarksNothingLaterAnswersMarkTheirDifferences) {
    VariableTreeView* view = make(VariableTreeView::Locals, &source);
    // Collects the marked names in row order, so the lists below also depend on the sorting.
    auto changed = [&] {
        std::vector<std::string> names;
        for (const auto& row : view->GetRows())
            if (row.node->has(VariableNode::Changed)) names.push_back(view->NameText(row));
        return names;
    };
    OwnedScriptKeyValue first = scope({named("a", number(1)), named("b", number(2)), named("c", text("s"))});
    view->SetVariables(first.get(), VariableNode::noDepthLimit);
    EXPECT_TRUE(changed().empty());
    // A second answer in the same pause (another stack depth): only what differs, and new names.
    OwnedScriptKeyValue second = scope({named("a", number(1)), named("b", number(20)), named("d", number(4))});
    view->SetVariables(second.get(), VariableNode::noDepthLimit);
    // "a" has the same value and stays unmarked, "b" went from 2 to 20 and "d" is new. "c" is
    // missing from the second answer, which marks nothing.
    EXPECT_EQ(changed(), (std::vector<std::string>{"b", "d"}));
    // Resumed: the view is emptied; the next answer marks every top-level variable.
    const ScriptKeyValue empty{};
    view->SetVariables(empty, VariableNode::noDepthLimit);
    EXPECT_TRUE(view->GetRows().empty());
    // The same values as in the first fill, but now they are all marked. A view that was filled
    // once and then emptied treats what arrives as changed, while the very first fill does not.
    view->SetVariables(first.get(), VariableNode::noDepthLimit);
    EXPECT_EQ(changed(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(TreeView, WatchAddedWhileRunningGetsItsValueAtTheNextPause) {
    VariableTreeView* view = make(VariableTreeView::Watch);
    registry.setPaused(false);
    view->AddWatch(path("hp").get());
    // A refused request must not be counted as outstanding, since no answer would ever come to
    // take it off again.
    EXPECT_EQ(view->OutstandingCount(), 0u) << "a refused request is not waited for";
    EXPECT_EQ(link.count("fulldata"), 0u);
    registry.setPaused(true);
    view->AddWatch(path("player.name").get());
    ASSERT_EQ(link.count("fulldata"), 1u);
    // The id is 0: the refused request for "hp" took no number.
    EXPECT_EQ(link.calls.back(), "fulldata 0 player.name depth 0 flags 1");
    deliver(0, path("player.name").get(), text("hero"));
    // The next pause asks for every watch; both answers arrive and fill their rows.
    view->RequestWatches();
    // One request from before and one for each of the two watches. The value that "player.name"
    // already has does not spare it a new request.
    ASSERT_EQ(link.count("fulldata"), 3u);
    for (size_t i = 0; i < link.calls.size(); ++i) {
        const std::string& call = link.calls[i];
        const uint32_t id = uint32_t(std::stoul(call.substr(9)));
        // The spaces around the name keep it from matching inside a longer path.
        if (call.find(" hp ") != std::string::npos) deliver(id, path("hp").get(), number(42));
        // Id 0 was answered above, and the registry would not accept it twice, so the loop passes
        // over it.
        if (id > 0 && call.find("player.name") != std::string::npos)
            deliver(id, path("player.name").get(), text("hero"));
    }
    std::vector<std::string> values;
    for (const auto& row : view->GetRows())
        values.push_back(view->NameText(row) + "=" + ScriptValueUtil::valueToString(row.node->value.get()));
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"hp=42.000000", "player.name=hero"}));
    // The view's count and the registry's are separate, and both must come back to zero once the
    // answers are in.
    EXPECT_EQ(view->OutstandingCount(), 0u);
    EXPECT_EQ(registry.pendingCount(), 0u);
}

TEST_F(TreeView, DeletingAWatchWithARequestOnItsWayDropsTheAnswer) {
    VariableTreeView* view = make(VariableTreeView::Watch);
    view->AddWatch(path("gone").get());
    view->AddWatch(path("kept").get());
    ASSERT_EQ(view->OutstandingCount(), 2u);
    // The newest watch is listed first: "kept" is row 0, "gone" row 1. Delete "gone" by key.
    ASSERT_EQ(rowNames(*view), (std::vector<std::string>{"kept", "gone"}));
    // The click selects the row and gives the view the focus, which the Delete key needs.
    click(view, cellPoint(*view, 1, 2));
    key(WXK_DELETE);
    ASSERT_EQ(rowNames(*view), std::vector<std::string>{"kept"});
    // Deleting withdraws the node's request from the view's count at once, without waiting for the
    // answer.
    EXPECT_EQ(view->OutstandingCount(), 1u);
    EXPECT_EQ(view->GetWatches().size(), 1u);
    // The registry still knows id 0 and accepts the answer. It is the view that must notice that
    // the node no longer exists.
    deliver(0, path("gone").get(), number(1));  // dropped: its node is gone (clean under ASan)
    deliver(1, path("kept").get(), number(2));
    EXPECT_EQ(ScriptValueUtil::valueToString(view->GetRows()[0].node->value.get()), "2.000000");
    // A nested row is no watch of its own: Delete leaves it.
    view->AddWatch(path("t").get());
    deliver(2, path("t").get(), table(9, {named("x", number(1))}));
    ASSERT_EQ(rowNames(*view)[0], "t");
    view->ToggleExpand(view->GetRows()[0].node);
    // Opening a table asks for it again even though its entries came with the first answer, hence
    // id 3.
    deliver(3, path("t").get(), table(9, {named("x", number(1))}));
    ASSERT_EQ(rowNames(*view), (std::vector<std::string>{"t", "x", "kept"}));
    click(view, cellPoint(*view, 1, 2));
    key(WXK_DELETE);
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"t", "x", "kept"}));
}

TEST_F(TreeView, MergeThatRemovesANodeDropsItsPendingRequest) {
    VariableTreeView* view = make(VariableTreeView::Locals, &source);
    OwnedScriptKeyValue first = scope({named("t", table(3, {named("u", unloaded(4, 1))}))});
    view->SetVariables(first.get(), VariableNode::noDepthLimit);
    view->ToggleExpand(view->GetRoot().children[0].get());
    OwnedScriptKeyValue tAnswer = keyed(path("t").get(), table(3, {named("u", unloaded(4, 1))}));
    view->SetVariables(tAnswer.get(), VariableNode::noDepthLimit);
    // Valid only until an answer leaves out "u". The merge destroys the node, so the pointer must
    // not be used after that.
    VariableNode* u = view->GetRoot().children[0]->children[0].get();
    view->ToggleExpand(u);
    source.requests.clear();
    // A later answer brings t with u again unloaded (queued) and then one without u.
    OwnedScriptKeyValue again = scope({named("t", table(3, {named("u", unloaded(4, 2))}))});
    // "u" is still open, so when it comes back without its entries the view requests them itself,
    // with no click.
    view->SetVariables(again.get(), VariableNode::noDepthLimit);
    EXPECT_EQ(source.requests, std::vector<std::string>{"t.u 0"});
    // Replaces the entries of t while the request for "t.u" is unanswered. The pending list must
    // lose it along with the node, or it would hold a pointer to freed memory.
    OwnedScriptKeyValue without = keyed(path("t").get(), table(3, {named("v", number(1))}));
    view->SetVariables(without.get(), VariableNode::noDepthLimit);
    EXPECT_EQ(view->PendingCount(), 0u);
    OwnedScriptKeyValue late = keyed(path("t.u").get(), table(4, {named("w", number(1))}));
    view->SetVariables(late.get(), VariableNode::noDepthLimit);  // finds no node: changes nothing
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"t", "v"}));
}

// One text put into the editor, with the type and the display it must lead to.
struct EditCase {
    const char* typed;
    ScriptValueType type;
    std::string shown;  // value text after the edit
};

TEST_F(TreeView, EditedValuesParseAndGoToTheGame) {
    VariableTreeView* view = make(VariableTreeView::Locals, &source);
    // The depth is set on the registry, not on the view, because edits go out through the
    // registry: "setLocal 3 n".
    registry.setStackDepth(3);
    OwnedScriptKeyValue answer = scope({named("n", number(1))});
    view->SetVariables(answer.get(), VariableNode::noDepthLimit);
    // "1.2.3" is still a number and ends at the second point, giving 1.2, while the letter in
    // "12a" makes the whole text a string. Quotes force a string and are removed, but a single one
    // stays. A lone minus is text. nil, true and false are recognised in any case shown here.
    const EditCase cases[] = {
        {"12", ScriptValueType::Number, "12.000000"},   {"-5", ScriptValueType::Number, "-5.000000"},
        {"-.5", ScriptValueType::Number, "-0.500000"},  {"1e3", ScriptValueType::Number, "1000.000000"},
        {"1.2.3", ScriptValueType::Number, "1.200000"}, {"12a", ScriptValueType::String, "12a"},
        {"\"7\"", ScriptValueType::String, "7"},        {"\"", ScriptValueType::String, "\""},
        {"NIL", ScriptValueType::Nil, "nil"},           {"True", ScriptValueType::Boolean, "true"},
        {"false", ScriptValueType::Boolean, "false"},   {"-", ScriptValueType::String, "-"},
    };
    size_t sent = 0;
    for (const EditCase& c : cases) {
        // The node's value may have become nil or a string: only editable types open the editor
        // on a double-click, so these edits start directly.
        view->BeginEdit(0);
        ASSERT_TRUE(view->GetEditControl()->IsShown());
        view->GetEditControl()->ChangeValue(wxString::FromUTF8(c.typed));
        view->EndEdit(true);
        // The counter goes up by one per case, so an edit that sends nothing or sends twice fails
        // at its own text.
        ASSERT_EQ(link.sentValues.size(), ++sent) << c.typed;
        const ScriptKeyValue& pair = link.sentValues.back().get();
        EXPECT_EQ(pair.value.type, c.type) << c.typed;
        EXPECT_EQ(ScriptValueUtil::valueToString(pair.value), c.shown) << c.typed;
        EXPECT_EQ(link.calls.back(), "setLocal 3 n") << c.typed;
        // The view shows the new value at once. No answer from the game has been delivered in
        // between.
        EXPECT_EQ(ScriptValueUtil::valueToString(view->GetRows()[0].node->value.get()), c.shown);
        EXPECT_FALSE(view->GetEditControl()->IsShown());
    }
    // Real typing: a double-click on the value opens the editor, Enter on an empty text keeps it
    // open, Enter on a text sends it.
    OwnedScriptKeyValue fresh = scope({named("n", number(1))});
    // The last case left a string in the node. A number is put back so that the editor opens with
    // a known text.
    view->SetVariables(fresh.get(), VariableNode::noDepthLimit);
    click(view, cellPoint(*view, 0, 2), true);
    ASSERT_TRUE(view->GetEditControl()->IsShown());
    // The editor starts with the text the row shows, all six decimals included.
    EXPECT_EQ(view->GetEditControl()->GetValue(), "1.000000");
    view->GetEditControl()->ChangeValue("");
    key(WXK_RETURN);
    EXPECT_TRUE(view->GetEditControl()->IsShown()) << "an empty text keeps the editor open";
    EXPECT_EQ(link.sentValues.size(), sent);
    // Goes into the editor that stayed open and still has the focus, so no new click is needed.
    type("77");
    key(WXK_RETURN);
    ASSERT_EQ(link.sentValues.size(), sent + 1);
    EXPECT_EQ(link.sentValues.back()->value.number, 77.0);
    EXPECT_FALSE(view->GetEditControl()->IsShown());
    // Escape cancels.
    click(view, cellPoint(*view, 0, 2), true);
    ASSERT_TRUE(view->GetEditControl()->IsShown());
    key(WXK_ESCAPE);
    EXPECT_FALSE(view->GetEditControl()->IsShown());
    // The count still includes just the 77 from before, so Escape sent nothing.
    EXPECT_EQ(link.sentValues.size(), sent + 1);
}

TEST_F(TreeView, EditsThatCannotReachTheGameAreRefused) {
    // The globals view gets its own source, so its requests are not mixed with those of the locals
    // view.
    RecordingSource globalsSource;
    VariableTreeView* locals = make(VariableTreeView::Locals, &source);
    OwnedScriptKeyValue answer = scope({named("n", number(1))});
    locals->SetVariables(answer.get(), VariableNode::noDepthLimit);
    registry.setPaused(false);
    locals->BeginEdit(0);
    locals->GetEditControl()->ChangeValue("5");
    locals->EndEdit(true);
    EXPECT_TRUE(link.sentValues.empty());
    EXPECT_EQ(ScriptValueUtil::valueToString(locals->GetRows()[0].node->value.get()), "1.000000")
        << "a local edited while the game runs keeps its value";
    // A refused edit closes the editor too, so it cannot be left open over a value that will not
    // change.
    EXPECT_FALSE(locals->GetEditControl()->IsShown());
    // Globals go while the game runs, as long as it is connected.
    auto* globals = new VariableTreeView(frame, &globalsSource, VariableTreeView::Globals, registry);
    globals->SetVariables(answer.get(), VariableNode::noDepthLimit);
    globals->BeginEdit(0);
    globals->GetEditControl()->ChangeValue("5");
    globals->EndEdit(true);
    ASSERT_EQ(link.calls.back(), "setGlobal n");
    // Globals do not depend on the pause but do depend on the connection, so this is what stops
    // the next edit.
    link.connected = false;
    globals->BeginEdit(0);
    globals->GetEditControl()->ChangeValue("6");
    globals->EndEdit(true);
    EXPECT_EQ(link.sentValues.size(), 1u);
    // The 5 was sent and kept. The 6 was refused and must not be shown, since the game never got
    // it.
    EXPECT_EQ(ScriptValueUtil::valueToString(globals->GetRows()[0].node->value.get()), "5.000000");
}

TEST_F(TreeView, RenamingAWatchAsksForTheNewPath) {
    VariableTreeView* view = make(VariableTreeView::Watch);
    view->AddWatch(path("x").get());
    deliver(0, path("x").get(), number(1));
    // A double-click on the watch's name opens the editor with its name.
    click(view, cellPoint(*view, 0, 1), true);
    ASSERT_TRUE(view->GetEditControl()->IsShown());
    EXPECT_EQ(view->GetEditControl()->GetValue(), "x");
    view->GetEditControl()->ChangeValue("a.b");
    key(WXK_RETURN);
    EXPECT_EQ(rowNames(*view), std::vector<std::string>{"a.b"});
    // The renamed watch is a new question to the game and gets the next id, 1. The old value does
    // not answer it.
    EXPECT_EQ(link.calls.back(), "fulldata 1 a.b depth 0 flags 1");
    deliver(1, path("a.b").get(), text("fine"));
    EXPECT_EQ(ScriptValueUtil::valueToString(view->GetRows()[0].node->value.get()), "fine");
    // An unparsable name keeps the old one and asks for nothing.
    const size_t calls = link.calls.size();
    view->BeginEdit(0);
    view->GetEditControl()->ChangeValue("a:b");
    view->EndEdit(true);
    EXPECT_EQ(rowNames(*view), std::vector<std::string>{"a.b"});
    // The number of calls is compared as well as the name, because asking again for the old path
    // would leave the row looking the same.
    EXPECT_EQ(link.calls.size(), calls);
}

TEST_F(TreeView, AddBoxAddsWatchesAndEnterAlwaysHidesIt) {
    VariableTreeView* view = make(VariableTreeView::Watch);
    // The add box is a painted area of the view. The click on it is what brings up the text
    // control.
    click(view, view->GetAddBox().GetPosition() + wxPoint(30, 5));
    ASSERT_TRUE(view->GetWatchAddControl()->IsShown());
    type("player.hp");
    key(WXK_RETURN);
    EXPECT_FALSE(view->GetWatchAddControl()->IsShown());
    EXPECT_EQ(rowNames(*view), std::vector<std::string>{"player.hp"});
    // Duplicates are allowed; an unparsable text adds nothing but still hides the box.
    view->AddWatch(path("player.hp").get());
    click(view, view->GetAddBox().GetPosition() + wxPoint(30, 5));
    ASSERT_TRUE(view->GetWatchAddControl()->IsShown());
    // "[1]" has no leading name and does not parse. The box must still hide, and the rows stay at
    // two.
    type("[1]");
    key(WXK_RETURN);
    EXPECT_FALSE(view->GetWatchAddControl()->IsShown());
    EXPECT_EQ(rowNames(*view), (std::vector<std::string>{"player.hp", "player.hp"}));
}

TEST_F(TreeView, KeyboardSelectionAndCopy) {
    VariableTreeView* view = make(VariableTreeView::Locals, &source);
    OwnedScriptKeyValue answer = scope({named("a", number(1)), named("b", text("two")), named("c", number(3)),
                                        named("d", number(4)), named("e", number(5))});
    view->SetVariables(answer.get(), VariableNode::noDepthLimit);
    auto selected = [&] {
        std::vector<int> rows;
        for (size_t i = 0; i < view->GetRows().size(); ++i)
            if (view->GetRows()[i].selected) rows.push_back(int(i));
        return rows;
    };
    click(view, cellPoint(*view, 1, 2));  // Value column active, row 1 selected
    key(WXK_DOWN, wxMOD_SHIFT);
    key(WXK_DOWN, wxMOD_SHIFT);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    // The anchor moves with the selection: two steps down from row 1 put it on row 3. The next
    // plain Down therefore goes to row 4.
    EXPECT_EQ(view->GetAnchor(), 3);
    // Copying takes the column that was clicked last, here Value, with a line break between rows
    // and none after the last.
    EXPECT_EQ(view->GetSelectionText(), "two\n3.000000\n4.000000");
    key(WXK_DOWN);
    EXPECT_EQ(selected(), std::vector<int>{4});
    key(WXK_HOME);
    EXPECT_EQ(selected(), std::vector<int>{0});
    key(WXK_END, wxMOD_SHIFT);
    // Shift+End extends from row 0, where Home put the anchor, through to the last row.
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2, 3, 4}));
    // Ctrl+click takes a row out; the anchor goes to the first selected row.
    click(view, cellPoint(*view, 0, 1), false, wxMOD_CONTROL);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(view->GetAnchor(), 1);
    // The Ctrl+click was in column 1, which makes Name the active column, so the same selection
    // now copies names.
    EXPECT_EQ(view->GetSelectionText(), "b\nc\nd\ne");
}

TEST_F(TreeView, SeparatorDoubleClickSizesTheNameColumnOnly) {
    VariableTreeView* view = make(VariableTreeView::Locals, &source);
    OwnedScriptKeyValue answer = scope({named("a_rather_long_variable_name", number(1)), named("b", number(2))});
    view->SetVariables(answer.get(), VariableNode::noDepthLimit);
    const int valueEdge = view->GetEdge(1);
    // The point lies below the header, so the separator can be caught over the rows too. Edge 0 is
    // the one between Name and Value.
    click(view, wxPoint(view->GetEdge(0), view->GetHeaderHeight() + 5), true);
    // The fitted width depends on the font, so it is only held between 60 and 300 pixels. The
    // Value/Type edge must not move at all.
    EXPECT_LT(view->GetEdge(0), 300);
    EXPECT_GT(view->GetEdge(0), 60);
    EXPECT_EQ(view->GetEdge(1), valueEdge);
    EXPECT_EQ(view->GetRoot().sortMode, 2u) << "a click on a separator does not sort";
    EXPECT_FALSE(view->GetEditControl()->IsShown()) << "nor does it edit the value below it";

    // Dragging the Value/Type separator: it follows the pointer, kept 50 DIP right of the
    // Name/Value edge.
    wxMilliSleep(700);
    // Moves the real pointer, which works in screen coordinates. That is why the points below go
    // through ClientToScreen and the frame is raised first.
    wxUIActionSimulator sim;
    const int y = view->GetHeaderHeight() + 5;
    frame->Raise();
    sim.MouseMove(view->ClientToScreen(wxPoint(view->GetEdge(1), y)));
    settle();
    sim.MouseDown();
    settle();
    sim.MouseMove(view->ClientToScreen(wxPoint(valueEdge - 100, y)));
    // Simulated moves arrive through the event queue, so the edge is awaited instead of being read
    // straight away.
    EXPECT_TRUE(pumpUntil([&] { return view->GetEdge(1) == valueEdge - 100; })) << view->GetEdge(1);
    // The pointer goes to 10 pixels right of the Name edge, but the separator stops at 50, which
    // keeps the Value column from vanishing.
    sim.MouseMove(view->ClientToScreen(wxPoint(view->GetEdge(0) + 10, y)));
    EXPECT_TRUE(pumpUntil([&] { return view->GetEdge(1) == view->GetEdge(0) + 50; })) << view->GetEdge(1);
    sim.MouseUp();
    settle();
    EXPECT_EQ(view->GetRoot().sortMode, 2u);
    // The pointer returns to where the separator started. If the release had not ended the drag,
    // the edge would follow it.
    sim.MouseMove(view->ClientToScreen(wxPoint(valueEdge, y)));
    settle();
    EXPECT_EQ(view->GetEdge(1), view->GetEdge(0) + 50) << "the drag ended with the release";
}

TEST_F(TreeView, ContextMenuPerModeAndItsCommands) {
    VariableTreeView* locals = make(VariableTreeView::Locals, &source);
    OwnedScriptKeyValue answer = scope({named("t", table(2, {named("x", number(1))}))});
    locals->SetVariables(answer.get(), VariableNode::noDepthLimit);
    // The caller owns the menu that CreateContextMenu returns, so it is deleted here once its
    // labels have been read.
    auto labels = [](wxMenu* menu) {
        std::vector<std::string> out;
        for (wxMenuItem* item : menu->GetMenuItems()) out.push_back(item->GetItemLabelText().utf8_string());
        delete menu;
        return out;
    };
    VariableNode* t = locals->GetRoot().children[0].get();
    EXPECT_EQ(labels(locals->CreateContextMenu(t)),
              (std::vector<std::string>{"Add Data Breakpoint", "Add to Watch", "Copy Name", "Copy Value"}));
    // "Add to Watch" posts the path's text up to the frame.
    std::string posted;
    frame->Bind(EVT_ADD_TO_WATCH, [&](AddToWatchEvent& e) { posted = e.expression; });
    locals->ToggleExpand(t);
    OwnedScriptKeyValue tAnswer = keyed(path("t").get(), table(2, {named("x", number(1))}));
    locals->SetVariables(tAnswer.get(), VariableNode::noDepthLimit);
    // Does what a right click would do before showing the menu: the commands act on the stored
    // node, not on the selection.
    locals->SetContextNode(t->children[0].get());
    wxCommandEvent command(wxEVT_MENU, VariableTreeView::ID_ADD_TO_WATCH);
    locals->GetEventHandler()->ProcessEvent(command);
    // The expression is the full path from the top of the scope, not just the name "x" that the
    // row shows.
    EXPECT_EQ(posted, "t.x");

    auto* watch = new VariableTreeView(frame, nullptr, VariableTreeView::Watch, registry);
    watch->AddWatch(path("w").get());
    // The locals view above asked through its source, so the registry's first id is still free for
    // this watch.
    deliver(0, path("w").get(), table(3, {named("y", number(1))}));
    VariableNode* w = watch->GetRoot().children[0].get();
    EXPECT_EQ(labels(watch->CreateContextMenu(w)),
              (std::vector<std::string>{"Add Data Breakpoint", "Delete", "Copy Name", "Copy Value"}));
    watch->ToggleExpand(w);
    deliver(1, path("w").get(), table(3, {named("y", number(1))}));
    // A row inside a watch is not a watch itself, so Delete is left out, just as the key ignores
    // it.
    EXPECT_EQ(labels(watch->CreateContextMenu(w->children[0].get())),
              (std::vector<std::string>{"Add Data Breakpoint", "Copy Name", "Copy Value"}));
    watch->SetContextNode(w);
    wxCommandEvent remove(wxEVT_MENU, VariableTreeView::ID_DELETE);
    watch->GetEventHandler()->ProcessEvent(remove);
    EXPECT_TRUE(watch->GetRows().empty());
    // The command destroys the node that the view remembered for its menu. The pointer must be
    // cleared with it, or a later command would use freed memory.
    EXPECT_EQ(watch->GetContextNode(), nullptr);
    auto* inspector = new VariableTreeView(frame, nullptr, VariableTreeView::Inspector, registry);
    EXPECT_EQ(inspector->CreateContextMenu(w), nullptr);
}

}  // namespace
