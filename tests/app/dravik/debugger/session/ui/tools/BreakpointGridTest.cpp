// The breakpoint grid against a manager of its own: rows follow add, change, remove and reset;
// real clicks, keys and double-clicks; the condition dialog driven by real keys while modal.
#include "app/dravik/debugger/session/ui/ViewTestSupport.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/debugger/session/ui/BreakpointConditionDialog.h"
#include "app/dravik/debugger/session/ui/BreakpointGrid.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/TempDir.h"

using namespace ViewTest;

namespace {

// Parses dotted text such as "a.b" into a key. Text that doesn't parse is recorded as a failure
// that prints the text, and the caller still gets whatever key the parser left.
ScriptKey keyOf(const std::string& text) {
    ScriptKey key;
    EXPECT_TRUE(ScriptValueUtil::parsePath(text.data(), text.data() + text.size(), key)) << text;
    return key;
}

// Drives the modal condition dialog from inside its loop: each step waits until its condition
// holds (real key and mouse events arrive through the X server), then acts.
struct DialogStep {
    // Evaluated on each timer tick once the dialog is shown and modal; the step waits while it
    // returns false.
    std::function<bool(BreakpointConditionDialog*)> ready;
    // Runs once, inside the dialog's modal loop. Input it sends is handled after it returns, so a
    // result that needs that input belongs in the next step's ready condition.
    std::function<void(BreakpointConditionDialog*)> act;
};
// Polled by a timer, which also fires inside the dialog's modal loop.
class StepRunner : public wxTimer {
public:
    // The timer starts at construction, so a runner has to exist before the double-click that
    // opens the dialog: that click does not return until the dialog has closed. Ticks before the
    // dialog appears count as failed tries.
    explicit StepRunner(std::vector<DialogStep> steps) : steps_(std::move(steps)) { Start(20); }
    void Notify() override {
        // A runner that has used up its steps keeps ticking but returns here, so it leaves alone a
        // dialog opened later in the same test.
        if (index_ >= steps_.size()) return;
        // The lookup is by window name, which other dialogs can share, so the cast rejects any
        // window of another class.
        auto* dialog = dynamic_cast<BreakpointConditionDialog*>(wxWindow::FindWindowByName("dialog"));
        if (!dialog || !dialog->IsShownOnScreen() || !dialog->IsModal() || !steps_[index_].ready(dialog)) {
            // The count is per step: 1500 ticks of 20 ms make the 30 s.
            if (++tries_ > 1500) {  // 30 s: a hang, not a speed check
                ADD_FAILURE() << "dialog step " << index_ << " never became ready";
                // Giving up also makes finished() true, so the failure added above is what reports
                // the hang. Ending the modal loop lets the blocked click return and the test run
                // on.
                index_ = steps_.size();
                if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
            }
            return;
        }
        tries_ = 0;
        // The index moves on before act runs. An action that pumps events, as the screenshot does,
        // can let the timer fire again, and that nested tick then looks at the next step instead
        // of repeating this one.
        steps_[index_++].act(dialog);
    }
    // True once the last action has started, or after a timeout.
    bool finished() const { return index_ >= steps_.size(); }

private:
    std::vector<DialogStep> steps_;
    size_t index_ = 0;
    int tries_ = 0;
};
using Steps = std::vector<DialogStep>;
// For a step that needs nothing beyond the dialog being shown and modal.
auto always = [](BreakpointConditionDialog*) { return true; };
void pressKey(int code) { wxUIActionSimulator().Char(code); }
// Aims 8 pixels in from the left edge at mid-height, where a check box has its square, rather than
// at the centre of the control. It does not pump events, so callers wait for the effect in the
// next step.
void clickOn(wxWindow* window) {
    wxUIActionSimulator sim;
    sim.MouseMove(window->GetScreenRect().GetLeftTop() + wxPoint(8, window->GetSize().y / 2));
    sim.MouseClick();
}
// SetSelection sends no event in wxWidgets, so the selection event is built and processed by hand.
// The dialog's handler has run by the time this returns.
void chooseType(BreakpointConditionDialog* dialog, int index) {
    dialog->GetTypeBox()->SetSelection(index);
    wxCommandEvent chosen(wxEVT_COMBOBOX, ID_CONDITION_TYPE);
    chosen.SetEventObject(dialog->GetTypeBox());
    dialog->GetTypeBox()->GetEventHandler()->ProcessEvent(chosen);
}

class Breakpoints : public ViewFixture {
protected:
    void SetUp() override {
        // The base class creates and shows the frame that becomes the grid's parent, so it has to
        // run first.
        ViewFixture::SetUp();
        grid = new BreakpointGrid(frame, manager);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(grid, 1, wxEXPAND);
        frame->SetSizer(sizer);
        // The frame is already on screen, so no size event is due to run the new sizer; without
        // this the grid would keep its initial size and clicks could miss its cells.
        frame->Layout();
        frame->Bind(EVT_GO_TO_FILE_LOCATION,
                    [this](GoToFileLocationEvent& e) { jumps.push_back(e.file + ":" + std::to_string(e.value)); });
        dir.write("scripts/main.lua", "print(1)\n");
        // The hook is static and the lambda holds this fixture, so TearDown clears it before the
        // fixture goes away.
        BreakpointConditionDialog::ValidationErrorHook() = [this] { ++validationErrors; };
        pumpEvents();
    }
    void TearDown() override {
        BreakpointConditionDialog::ValidationErrorHook() = nullptr;
        // The frame is destroyed and events are pumped here, while the manager the grid refers to
        // is still alive as a member.
        ViewFixture::TearDown();
    }
    // The three columns as UTF-8: enabled flag ("0" or "1"), name, condition.
    std::vector<std::string> row(int r) {
        return {grid->GetCellValue(r, 0).utf8_string(), grid->GetCellValue(r, 1).utf8_string(),
                grid->GetCellValue(r, 2).utf8_string()};
    }
    wxPoint cellCentre(int r, int c) {
        const wxRect rect = grid->CellToRect(r, c);
        return grid->GetGridWindow()->ClientToScreen(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2)) -
               grid->ClientToScreen(wxPoint(0, 0));
    }
    // A real click on a cell (the grid window is the one that takes the mouse).
    void clickCell(int r, int c, bool twice = false) {
        const wxRect rect = grid->CellToRect(r, c);
        click(grid->GetGridWindow(), wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2), twice);
    }
    // Edits a copy of the entry and hands it back through updateBreakpoint, so the grid learns of
    // the change from the manager. A comparator of 0 means that part has no condition.
    void addConditioned(uint32_t id, uint32_t comparator, ScriptValue value, uint32_t hitComparator, uint32_t hits,
                        const char* variable = "x") {
        Breakpoint edited = *manager.findEntry(id);
        edited.variable = ScriptKey{};
        edited.conditionVariable = keyOf(variable);
        edited.conditionValue = value;
        edited.conditionComparator = comparator;
        edited.hitComparator = hitComparator;
        edited.hitCount = hits;
        // The watched key is rebuilt from the stored entry's text, so the edited copy carries a
        // key of its own instead of the one in the list. A line breakpoint keeps the empty key set
        // above.
        if (edited.isData)
            edited.variable = keyOf(ScriptValueUtil::keyToString(manager.findEntry(id)->variable, false));
        manager.updateBreakpoint(edited);
    }

    TempDir dir;
    BreakpointManager manager;
    BreakpointGrid* grid = nullptr;
    std::vector<std::string> jumps;
    int validationErrors = 0;
};

TEST_F(Breakpoints, RowsMirrorTheManagerWithTheirTexts) {
    // 130 letters plus ".lua" is too long for the Name column's text: the row is expected to show
    // 125 letters and "..", losing the extension.
    const std::string longName = std::string(130, 'n') + ".lua";
    dir.write("scripts/" + longName, "x\n");
    manager.addLineBreakpoint(dir / "scripts/main.lua", 4);
    manager.addLineBreakpoint(dir / ("scripts/" + longName), 0);
    manager.addDataBreakpoint(keyOf("player.name"));
    manager.addLineBreakpoint(dir / "scripts/main.lua", 9);
    ASSERT_EQ(grid->GetNumberRows(), 4);
    const auto& entries = manager.getEntries();
    addConditioned(entries[2].id, BreakpointComparatorEqual, ScriptValue::makeString("bob"), 0, 0, "player.name");
    addConditioned(entries[3].id, BreakpointComparatorGreater, ScriptValue::makeNumber(5),
                   BreakpointComparatorGreaterEqual, 3);
    manager.disableBreakpoint(entries[0].id);

    using Row = std::vector<std::string>;
    EXPECT_EQ(row(0), (Row{"0", "main.lua, line 5", ""}));
    EXPECT_EQ(row(1), (Row{"1", std::string(125, 'n') + ".., line 1", ""}));
    EXPECT_EQ(row(2), (Row{"1", "player.name", "player.name == \"bob\""}));
    // Numbers are written with six decimals, and a hit-count part is joined to the expression with
    // "and".
    EXPECT_EQ(row(3), (Row{"1", "main.lua, line 10", "x > 5.000000 and [hitCount] >= 3"}));
    EXPECT_EQ(grid->GetColLabelValue(1), "Name");
    EXPECT_EQ(grid->GetColLabelValue(2), "Condition");
    screenshot("breakpoint_grid");

    // Removed before the erase; the rows keep the manager's order.
    const uint32_t third = entries[2].id;
    manager.removeBreakpoint(entries[1].id);
    ASSERT_EQ(grid->GetNumberRows(), 3);
    // With entry 1 gone, the data breakpoint moves up from row 2 to row 1 and keeps its id.
    EXPECT_EQ(grid->GetRowIds()[1], third);
    EXPECT_EQ(row(1)[1], "player.name");
    // A reset refills every row from the list.
    manager.removeAll();
    EXPECT_EQ(grid->GetNumberRows(), 0);
    EXPECT_TRUE(grid->GetRowIds().empty());
    // Row indices past the end are no rows (count itself included).
    uint32_t id = 0;
    // The grid is empty here, so index 0 equals the count; after one add, index 1 does and index 0
    // becomes valid.
    EXPECT_FALSE(grid->RowId(0, id));
    manager.addLineBreakpoint(dir / "scripts/main.lua", 1);
    EXPECT_FALSE(grid->RowId(1, id));
    EXPECT_TRUE(grid->RowId(0, id));
}

TEST_F(Breakpoints, ClicksKeysAndDoubleClicksGoThroughTheManager) {
    manager.addLineBreakpoint(dir / "scripts/main.lua", 6);
    manager.addDataBreakpoint(keyOf("a.b"));
    manager.addLineBreakpoint(dir / "scripts/main.lua", 8);
    const uint32_t first = manager.getEntries()[0].id;

    clickCell(0, 0);  // the check box: disabled through the manager
    EXPECT_FALSE(manager.findEntry(first)->enabled);
    EXPECT_EQ(grid->GetCellValue(0, 0), "0");
    // One element of value 0: row 0 alone is selected.
    EXPECT_EQ(grid->GetSelectedRows(), wxArrayInt(1, 0));

    clickCell(1, 1);  // a Name click selects, and moves the cursor there
    EXPECT_EQ(grid->GetGridCursorRow(), 1);
    EXPECT_TRUE(manager.getEntries()[1].enabled);
    // Space toggles the row under the grid cursor, which the click before it put on row 1.
    key(' ');
    EXPECT_FALSE(manager.getEntries()[1].enabled);
    // Typing never opens a cell editor.
    clickCell(2, 2);
    type("abc");
    EXPECT_FALSE(grid->IsCellEditControlShown());
    EXPECT_EQ(grid->GetCellValue(2, 2), "");
    // The cursor is on row 2 from the last click, so the third breakpoint goes and the first two
    // keep their rows.
    key(WXK_DELETE);
    ASSERT_EQ(manager.getEntries().size(), 2u);
    EXPECT_EQ(grid->GetNumberRows(), 2);

    clickCell(0, 1, true);  // a line breakpoint's Name: go to its 0-based line
    EXPECT_EQ(jumps, std::vector<std::string>{dir / "scripts/main.lua:6"});
    clickCell(1, 1, true);  // a data breakpoint has nowhere to go
    EXPECT_EQ(jumps.size(), 1u);
}

TEST_F(Breakpoints, ContextMenuOffersEnableOrDisableAndActsOnlyOnOneSelectedRow) {
    manager.addLineBreakpoint(dir / "scripts/main.lua", 1);
    manager.addLineBreakpoint(dir / "scripts/main.lua", 2);
    manager.disableBreakpoint(manager.getEntries()[1].id);
    // Fills a menu without popping it up, since a popup would block in its own loop, and reads
    // back the labels.
    auto labels = [&](int r) {
        wxMenu menu;
        grid->BuildContextMenu(r, menu);
        std::vector<std::string> out;
        for (wxMenuItem* item : menu.GetMenuItems()) out.push_back(item->GetItemLabelText().utf8_string());
        return out;
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(labels(0), (L{"Edit Condition", "Delete Breakpoint", "Disable Breakpoint", "Go to Breakpoint"}));
    EXPECT_EQ(labels(1), (L{"Edit Condition", "Delete Breakpoint", "Enable Breakpoint", "Go to Breakpoint"}));
    // Two breakpoints exist, so row 2 is past the end and the menu stays empty.
    EXPECT_TRUE(labels(2).empty());

    // Sends the menu command straight to the grid, which acts on its current selection.
    auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        grid->GetEventHandler()->ProcessEvent(event);
    };
    grid->SelectRow(0);
    // The second argument adds to the selection, so two rows are selected and both commands below
    // do nothing.
    grid->SelectRow(1, true);
    command(ID_BREAKPOINT_DELETE);
    command(ID_BREAKPOINT_GO_TO);
    EXPECT_EQ(manager.getEntries().size(), 2u);
    EXPECT_TRUE(jumps.empty());
    // Without that argument the selection is replaced, leaving row 1 alone.
    grid->SelectRow(1);
    command(ID_BREAKPOINT_ENABLE);
    EXPECT_TRUE(manager.getEntries()[1].enabled);
    command(ID_BREAKPOINT_GO_TO);
    EXPECT_EQ(jumps, std::vector<std::string>{dir / "scripts/main.lua:2"});
    command(ID_BREAKPOINT_DELETE);
    EXPECT_EQ(manager.getEntries().size(), 1u);
}

TEST_F(Breakpoints, ConditionDialogAppliesOnEnterAndLeavesTheBreakpointOnEscape) {
    manager.addDataBreakpoint(keyOf("player.health"));
    const uint32_t id = manager.getEntries()[0].id;
    int changes = 0;
    // Skip passes the event on, so counting here does not keep it from handlers bound earlier.
    grid->Bind(EVT_BREAKPOINT_CHANGED, [&](BreakpointEvent& e) {
        ++changes;
        e.Skip();
    });

    // Escape: nothing reaches the manager.
    StepRunner escape(Steps{{always, [](BreakpointConditionDialog* dialog) {
                                 // The fields are filled in first, so that Escape has edits to
                                 // discard.
                                 dialog->GetExpressionBox()->SetValue(true);
                                 dialog->GetConditionVariable()->SetValue("hp");
                                 pressKey(WXK_ESCAPE);
                             }}});
    // A double-click in the Condition column opens the dialog and returns after the runner's last
    // step has closed it.
    clickCell(0, 2, true);
    EXPECT_TRUE(escape.finished());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(manager.findEntry(id)->conditionComparator, 0u);

    // The type defaults; an unparsable bool shows the validation error and stays open; "void"
    // then stores nil; the hit count is read as its leading digits.
    StepRunner apply(Steps{
        {always,
         [this](BreakpointConditionDialog* dialog) {
             EXPECT_EQ(dialog->GetTitle(), "Breakpoint Conditions");
             EXPECT_EQ(dialog->GetDataVariable()->GetValue(), "player.health");
             EXPECT_FALSE(dialog->GetConditionVariable()->IsEnabled());
             EXPECT_FALSE(dialog->GetHitCount()->IsEnabled());
             screenshot("breakpoint_condition_dialog");
             // A real click, because SetValue sends no event and the fields are enabled in
             // response to one. The next step waits for that.
             clickOn(dialog->GetExpressionBox());
         }},
        {[](BreakpointConditionDialog* dialog) { return dialog->GetConditionVariable()->IsEnabled(); },
         [](BreakpointConditionDialog* dialog) {
             const char* defaults[] = {"0.0", "false", "", "nil"};
             for (int type = 0; type < 4; ++type) {
                 // Placeholder text shows that each type choice replaces the value, including
                 // index 2, whose default is empty.
                 dialog->GetConditionValue()->SetValue("typed");
                 chooseType(dialog, type);
                 EXPECT_EQ(dialog->GetConditionValue()->GetValue(), defaults[type]) << type;
             }
             // The type comes before the value, since choosing a type resets the value to its
             // default.
             chooseType(dialog, 1);
             dialog->GetConditionValue()->SetValue("maybe");
             dialog->GetConditionVariable()->SetValue("hp");
             clickOn(dialog->GetHitCountBox());
         }},
        {[](BreakpointConditionDialog* dialog) { return dialog->GetHitCount()->IsEnabled(); },
         [](BreakpointConditionDialog* dialog) {
             dialog->GetHitCount()->SetValue("12xyz");
             // Focus is still on the check box just clicked; the key goes to whichever control has
             // it.
             dialog->GetHitCount()->SetFocus();
             pressKey(WXK_RETURN);
         }},
        {[this](BreakpointConditionDialog*) { return validationErrors == 1; },
         [](BreakpointConditionDialog* dialog) {
             // Choosing this type also swaps "maybe" for "nil", so the second Return passes
             // validation.
             chooseType(dialog, 3);  // "void"
             pressKey(WXK_RETURN);
         }},
    });
    clickCell(0, 2, true);
    EXPECT_TRUE(apply.finished());
    EXPECT_EQ(validationErrors, 1);
    // Both conditions arrive in one update, and the rejected Return sent none.
    EXPECT_EQ(changes, 1);
    const BreakpointManager::Entry* entry = manager.findEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->conditionValue.type, ScriptValueType::Nil);
    EXPECT_EQ(entry->conditionComparator, uint32_t(BreakpointComparatorEqual));
    EXPECT_EQ(entry->hitCount, 12u);
    // The steps picked no comparator, so both conditions take the dialog's default, equality.
    EXPECT_EQ(entry->hitComparator, uint32_t(BreakpointComparatorEqual));
    EXPECT_EQ(ScriptValueUtil::keyToString(entry->variable, false), "player.health");
    EXPECT_EQ(grid->GetCellValue(0, 2), "hp == nil and [hitCount] == 12");

    // Unchecking the expression keeps the checked hit-count condition; letters count as 0.
    StepRunner uncheck(Steps{
        {always,
         [](BreakpointConditionDialog* dialog) {
             // The reopened dialog is filled from the stored breakpoint: a nil value reads back as
             // "void" and "12xyz" as 12.
             EXPECT_EQ(dialog->GetTypeBox()->GetValue(), "void");
             EXPECT_EQ(dialog->GetHitCount()->GetValue(), "12");
             clickOn(dialog->GetExpressionBox());
         }},
        {[](BreakpointConditionDialog* dialog) { return !dialog->GetConditionVariable()->IsEnabled(); },
         [](BreakpointConditionDialog* dialog) {
             dialog->GetHitComparatorBox()->SetSelection(3);  // ">="
             dialog->GetHitCount()->SetValue("abc");
             pressKey(WXK_RETURN);
         }},
    });
    clickCell(0, 2, true);
    EXPECT_TRUE(uncheck.finished());
    entry = manager.findEntry(id);
    EXPECT_EQ(entry->conditionComparator, 0u);
    // Dropping the expression clears its variable as well as its comparator.
    EXPECT_EQ(entry->conditionVariable.type, ScriptKeyType::Nil);
    EXPECT_EQ(entry->hitComparator, uint32_t(BreakpointComparatorGreaterEqual));
    // "abc" has no leading digits. A count of 0 still leaves the hit condition in place, because
    // the comparator decides whether there is one.
    EXPECT_EQ(entry->hitCount, 0u);
    EXPECT_EQ(grid->GetCellValue(0, 2), "[hitCount] >= 0");
}

}  // namespace
