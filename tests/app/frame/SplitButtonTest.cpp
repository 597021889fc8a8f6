/*
 * Drives a split button with hand-built mouse events and checks the states of its main part and
 * menu part, then checks how the shortcut registry hands a key to a window. The fixture's mouse()
 * is the way in: it passes an event straight to the button's handler and pumps the event loop, so
 * a command the button has queued reaches the counter on the frame before the test looks at it.
 * The shortcut test works without the fixture, on a registry that outlives it, and so has to
 * restore the defaults at its end.
 */
#include "FrameTestSupport.h"

#include "app/dravik/controls/SplitButton.h"
#include "app/dravik/shell/ShortcutRegistry.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/renderer.h>

namespace {
class SplitButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = new wxFrame(nullptr, wxID_ANY, "host");
        host->Show();
        button = new SplitButton(host, 6094, wxNullBitmap, "Back", wxPoint(50, 50), wxSize(60, 24));
        // Command events climb from a control to its parents, so counting on the frame also shows
        // that the event leaves the button with the right id and source.
        host->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            ++clicks;
            EXPECT_EQ(event.GetId(), 6094);
            EXPECT_EQ(event.GetEventObject(), button);
        });
        FrameFixture::pump();
    }
    void TearDown() override {
        // The button is a child of the frame and is deleted with it; neither pointer may be used
        // after this.
        delete host;
        FrameFixture::pump();
    }
    void mouse(wxEventType type, int x) {
        wxMouseEvent event(type);
        event.SetEventObject(button);
        event.m_x = x;
        event.m_y = 5;
        button->GetEventHandler()->ProcessEvent(event);
        FrameFixture::pump();
    }
    wxFrame* host = nullptr;
    SplitButton* button = nullptr;
    int clicks = 0;
};
}  // namespace

TEST_F(SplitButtonTest, AClickOnTheMainPartRaisesTheButtonCommandLater) {
    EXPECT_EQ(button->GetPosition(), wxPoint(0, 0));  // the position argument is not used
    mouse(wxEVT_LEFT_DOWN, 10);
    EXPECT_EQ(button->GetButtonState(), wxCONTROL_PRESSED);
    mouse(wxEVT_LEFT_UP, 10);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->GetButtonState(), 0);

    mouse(wxEVT_LEFT_DOWN, 10);
    mouse(wxEVT_LEFT_UP, 55);  // released over the arrow part
    // Still 1: a press on the main part counts as a click only if the release falls there too.
    EXPECT_EQ(clicks, 1);
}

TEST_F(SplitButtonTest, DisabledPartsDoNothing) {
    button->EnableButtonPart(false);
    EXPECT_EQ(button->GetButtonState(), wxCONTROL_DISABLED);
    mouse(wxEVT_LEFT_DOWN, 10);
    mouse(wxEVT_LEFT_UP, 10);
    EXPECT_EQ(clicks, 0);

    button->EnableMenuPart(false);
    EXPECT_EQ(button->GetMenuState(), wxCONTROL_DISABLED);
    mouse(wxEVT_LEFT_DOWN, 55);  // would open the menu; the part is off
    EXPECT_EQ(button->GetMenuState(), wxCONTROL_DISABLED);
}

TEST_F(SplitButtonTest, HoverHighlightsOnlyEnabledParts) {
    button->EnableMenuPart(false);
    mouse(wxEVT_ENTER_WINDOW, 10);
    EXPECT_EQ(button->GetButtonState(), wxCONTROL_CURRENT);
    EXPECT_EQ(button->GetMenuState(), wxCONTROL_DISABLED);
    mouse(wxEVT_LEAVE_WINDOW, 10);
    EXPECT_EQ(button->GetButtonState(), 0);
    button->Enable(false);
    EXPECT_EQ(button->GetButtonState(), wxCONTROL_DISABLED);
    // Enabling the whole control brings back the main part only: the menu part was switched off on
    // its own and stays off.
    button->Enable(true);
    EXPECT_EQ(button->GetButtonState(), 0);
    EXPECT_EQ(button->GetMenuState(), wxCONTROL_DISABLED);
}

TEST_F(SplitButtonTest, DefaultSizeFitsLabelBitmapArrowAnd20Pixels) {
    wxBitmap bitmap(16, 16);
    auto* sized = new SplitButton(host, wxID_ANY, bitmap, "History");
    // For a label 40 pixels wide this is 40 + 20 + 16 + 12 = 88.
    EXPECT_EQ(sized->GetSize().x, sized->GetTextExtent("History").x + 20 + 16 + 12);
    EXPECT_EQ(sized->GetSize().y, wxButton::GetDefaultSize(host).y);
    EXPECT_EQ(sized->GetName(), "DropDownButton");
}

TEST(ShortcutDispatch, PlainProjectTreeBindingsFireEveryMatch) {
    registerDefaultShortcuts();
    ShortcutRegistry& registry = ShortcutRegistry::instance();
    ShortcutEntry* copy = registry.find("copyNode");
    ASSERT_NE(copy, nullptr);
    ShortcutEntry::parseBinding(copy->binding, "F2");  // now shares renameNode's key
    copy->updateAcceleratorFlags();

    wxFrame host(nullptr, wxID_ANY, "tree host");
    std::vector<int> fired;
    host.Bind(wxEVT_MENU, [&](wxCommandEvent& event) { fired.push_back(event.GetId()); });
    wxWindow* tree = new wxWindow(&host, wxID_ANY);

    wxKeyEvent f2(wxEVT_KEY_DOWN);
    f2.m_keyCode = WXK_F2;
    registry.dispatchKey(f2, tree);
    // One key press fires both entries and is then consumed; a key that matches nothing is
    // skipped, so other handlers can still have it.
    EXPECT_EQ(fired, (std::vector<int>{6007, 6010}));
    EXPECT_FALSE(f2.GetSkipped());

    fired.clear();
    wxKeyEvent ctrlV(wxEVT_KEY_DOWN);  // Ctrl bindings are not delivered here
    ctrlV.m_keyCode = 'V';
    ctrlV.SetControlDown(true);
    registry.dispatchKey(ctrlV, tree);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(ctrlV.GetSkipped());

    wxKeyEvent shiftDelete(wxEVT_KEY_DOWN);  // modifiers must match exactly
    shiftDelete.m_keyCode = WXK_DELETE;
    shiftDelete.SetShiftDown(true);
    registry.dispatchKey(shiftDelete, tree);
    EXPECT_TRUE(fired.empty());
    registerDefaultShortcuts();
}
