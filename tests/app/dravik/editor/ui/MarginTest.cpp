// The breakpoint margin driven with real mouse clicks against the real breakpoint manager.
#include "EditorTestSupport.h"

#include <wx/menu.h>
#include <wx/uiaction.h>

#include "app/dravik/debugger/protocol/TCPDebugUtil.h"
#include "app/dravik/debugger/session/DebugEvents.h"
#include "base/HashUtil.h"


// Checks the link between an editor's margin and the breakpoint manager in both directions. Clicks
// and text edits have to arrive in the manager, read back through linesOf(path), and changes made
// in the manager have to show as markers in the editor. Line numbers count from 0 throughout. What
// a real click or the timer brings about is waited for with clickUntil or pumpUntil, while the
// effect of a direct call is read at once.
TEST_F(EditorTest, TwoMarginClicksAddAndRemoveABreakpoint) {
    auto* editor = open("m.lua", "a = 1\nb = 2\nc = 3\n-- note\n");
    frame->Raise();
    pumpEvents();
    const std::string path = dir / "m.lua";
    ASSERT_TRUE(clickUntil(frame, editor, 1, [&] { return linesOf(path).size() == 1; }));
    EXPECT_EQ(linesOf(path), std::vector<uint32_t>{1});
    // MarkerGet returns a bit mask with one bit per marker number, so marker n is tested as 1 <<
    // n.
    EXPECT_TRUE(editor->MarkerGet(1) & (1 << BreakpointManager::MarkerEnabled));
    ASSERT_EQ(editor->GetBreakpointMarkers().size(), 1u);

    // The second click on the same line has to take the breakpoint away again, in the manager and
    // in the margin.
    ASSERT_TRUE(clickUntil(frame, editor, 1, [&] { return linesOf(path).empty(); }));
    EXPECT_EQ(editor->MarkerGet(1) & TextEditBase::breakpointMarkerMask, 0);
    EXPECT_TRUE(editor->GetBreakpointMarkers().empty());

    // A line the editor refuses: the click reaches the margin but adds nothing.
    int clicks = 0;
    // Skip() lets the event go on to other handlers. Without it this counter could swallow the
    // click, and the list would stay empty for the wrong reason.
    editor->Bind(wxEVT_STC_MARGINCLICK, [&](wxStyledTextEvent& event) {
        ++clicks;
        event.Skip();
    });
    ASSERT_TRUE(clickUntil(frame, editor, 3, [&] { return clicks > 0; }));
    pumpEvents();
    EXPECT_TRUE(linesOf(path).empty());
}

TEST_F(EditorTest, EditsShiftBreakpointsAndTheTimerDropsDoubles) {
    auto* editor = open("j.lua", "l0\nl1\nl2\nl3\nl4\nl5\nl6\n");
    const std::string path = dir / "j.lua";
    BreakpointManager& manager = BreakpointManager::instance();
    for (uint32_t line : {3u, 4u, 6u}) manager.addLineBreakpoint(path, line);
    ASSERT_EQ(editor->GetBreakpointMarkers().size(), 3u);

    // Joining lines 3 and 4: both breakpoints land on line 3; after the timer one is left.
    const int eol = editor->GetLineEndPosition(3);
    // The line end is a single "\n", so deleting one character joins "l3" and "l4" and moves
    // everything below up by one: 3, 4, 6 become 3, 3, 5.
    editor->DeleteRange(eol, 1);
    EXPECT_EQ(linesOf(path), (std::vector<uint32_t>{3, 3, 5}));
    // No events have been pumped since the edit, so the check above still saw the double. Pumping
    // here gives the timer its chance to run.
    ASSERT_TRUE(pumpUntil([&] { return linesOf(path).size() == 2; }));
    EXPECT_EQ(linesOf(path), (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(editor->GetBreakpointMarkers().size(), 2u);

    // Inserting two lines above moves them; deleting the line of one drops it.
    editor->InsertText(0, "x\ny\n");
    EXPECT_EQ(linesOf(path), (std::vector<uint32_t>{5, 7}));
    editor->DeleteRange(editor->PositionFromLine(6), editor->PositionFromLine(8) - editor->PositionFromLine(6));
    EXPECT_EQ(linesOf(path), (std::vector<uint32_t>{5}));
    EXPECT_EQ(editor->GetBreakpointMarkers().size(), 1u);

    // A line that becomes a comment loses its breakpoint at the next check.
    editor->InsertText(editor->PositionFromLine(5), "--");
    ASSERT_TRUE(pumpUntil([&] { return linesOf(path).empty(); }));
    EXPECT_TRUE(editor->GetBreakpointMarkers().empty());
}

TEST_F(EditorTest, MarkerKindsMenusAndTheChangedSourceNote) {
    auto* editor = open("k.lua", "a\nb\nc\nd\ne\n");
    const std::string path = dir / "k.lua";
    BreakpointManager& manager = BreakpointManager::instance();
    for (uint32_t line : {0u, 1u, 2u, 3u}) manager.addLineBreakpoint(path, line);
    const auto& entries = manager.getEntries();
    // Ids are taken once, by order of adding, and each later step finds its breakpoint by id.
    const uint32_t idDisabled = entries[1].id, idCondition = entries[2].id, idChanged = entries[3].id;
    manager.disableBreakpoint(idDisabled);
    Breakpoint edited = static_cast<const Breakpoint&>(*manager.findEntry(idCondition));
    edited.deepCopy();
    edited.hitComparator = 1;
    edited.hitCount = 3;
    // edited is a separate object, so the manager learns of the hit condition only through this
    // call.
    manager.updateBreakpoint(edited);
    manager.setConnected(true);
    const std::string gameName = manager.findEntry(idChanged)->file;
    // The name comes from the entry's own file field, not from path, so that it matches the form
    // the manager stores.
    manager.setRemoteScripts({RemoteScript{gameName, 12345u}});

    auto kindOn = [&](int line) {
        // Gives the lowest marker number set on the line, or 0 if none of 1 to 6 is set.
        for (int kind = 1; kind <= 6; ++kind)
            if (editor->MarkerGet(line) & (1 << kind)) return kind;
        return 0;
    };
    // Every breakpoint of the file has the remote checksum's name: all differ now.
    EXPECT_EQ(kindOn(0), 3);
    EXPECT_EQ(kindOn(2), 6);
    manager.setConnected(false);
    manager.onDisconnected();
    EXPECT_EQ(kindOn(0), 1);
    EXPECT_EQ(kindOn(1), 2);
    EXPECT_EQ(kindOn(2), 4);

    struct MenuCase {
        int line;
        std::vector<int> items;
    };
    const MenuCase menus[] = {
        {0, {ID_EDITOR_DELETE_BREAKPOINT, ID_EDITOR_DISABLE_BREAKPOINT}},
        {1, {ID_EDITOR_DELETE_BREAKPOINT, ID_EDITOR_ENABLE_BREAKPOINT}},
        {2, {ID_EDITOR_DELETE_BREAKPOINT, ID_EDITOR_DISABLE_BREAKPOINT}},
    };
    for (const MenuCase& c : menus) {
        // The caller owns the returned menu, hence the unique_ptr.
        std::unique_ptr<wxMenu> menu(editor->CreateBreakpointMenu(marginPoint(editor, c.line)));
        ASSERT_TRUE(menu);
        std::vector<int> ids;
        for (wxMenuItem* item : menu->GetMenuItems()) ids.push_back(item->GetId());
        EXPECT_EQ(ids, c.items);
    }
    EXPECT_EQ(editor->CreateBreakpointMenu(marginPoint(editor, 4)), nullptr);                  // no breakpoint
    EXPECT_EQ(editor->CreateBreakpointMenu(wxPoint(200, marginPoint(editor, 0).y)), nullptr);  // over the text

    // The menu's commands go to the manager for the breakpoint the menu was made for.
    std::unique_ptr<wxMenu>(editor->CreateBreakpointMenu(marginPoint(editor, 1)));
    // The menu was already deleted at the end of the statement above, and this event carries just
    // a command id. The editor itself has to remember which breakpoint was meant.
    wxCommandEvent enable(wxEVT_MENU, ID_EDITOR_ENABLE_BREAKPOINT);
    editor->GetEventHandler()->ProcessEvent(enable);
    EXPECT_TRUE(manager.findEntry(idDisabled)->enabled);
    EXPECT_EQ(kindOn(1), 1);

    // A changed source: only Delete, and the note when the mouse rests over it.
    manager.setConnected(true);
    manager.setRemoteScripts({RemoteScript{gameName, 12345u}});
    ASSERT_EQ(kindOn(3), 3);
    std::unique_ptr<wxMenu> only(editor->CreateBreakpointMenu(marginPoint(editor, 3)));
    ASSERT_TRUE(only);
    ASSERT_EQ(only->GetMenuItemCount(), 1u);
    EXPECT_EQ(only->FindItemByPosition(0)->GetId(), ID_EDITOR_DELETE_BREAKPOINT);

    FakePopups popups;
    TextEditBase::SetPopupProvider(&popups);
    wxUIActionSimulator sim;
    // The pointer is really moved and may not arrive at the first try, so this repeats up to 20
    // times until a text is shown. The dwell event is sent by hand and is given no position.
    for (int attempt = 0; attempt < 20 && popups.shownText.empty(); ++attempt) {
        frame->Raise();
        sim.MouseMove(editor->ClientToScreen(marginPoint(editor, 3)));
        pumpEvents();
        wxStyledTextEvent dwell(wxEVT_STC_DWELLSTART, editor->GetId());
        editor->GetEventHandler()->ProcessEvent(dwell);
    }
    EXPECT_EQ(popups.shownText, "The source code is different from the original version.");
    EXPECT_EQ(editor->GetPopupKind(), EditorPopupProvider::GenericText);
    ASSERT_NE(editor->GetPopup(), nullptr);
    editor->ClosePopup(editor->GetPopup()->GetId() + 1);  // a stale id closes nothing
    EXPECT_NE(editor->GetPopup(), nullptr);
    // The request has to carry the id of the popup now shown, since any other id is ignored.
    wxCommandEvent close(EVT_POPUP_CLOSE_REQUEST, editor->GetPopup()->GetId());
    editor->GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(editor->GetPopup(), nullptr);
}
