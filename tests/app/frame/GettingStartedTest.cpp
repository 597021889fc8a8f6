// The welcome window, clicked with the real mouse of the virtual display.
#include "FrameTestSupport.h"

#include "app/dravik/frame/GettingStartedDialog.h"
#include "app/dravik/shell/AppLinks.h"

#include "support/Screenshot.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

namespace {
// Depth-first walk that adds a window before its descendants and keeps sibling order, so the
// result follows the order of the window tree. The cast also accepts classes derived from Kind.
template <typename Kind>
void collect(wxWindow* window, std::vector<wxWindow*>& out) {
    if (dynamic_cast<Kind*>(window)) out.push_back(window);
    for (wxWindow* child : window->GetChildren()) collect<Kind>(child, out);
}
}  // namespace

class GettingStartedTest : public FrameFixture {};

TEST_F(GettingStartedTest, EachTileOpensItsPageFromPictureTitleAndDescription) {
    // The expected addresses below carry this host. It is set before the frame opens, so it is in
    // place whenever a link is built, and it is removed at the end because the environment belongs
    // to the whole test process.
    setenv("DRAVIK_DOCUMENTATION_HOST", "help.example.invalid", 1);
    openFrame(true);
    GettingStartedDialog* welcome = frame->GetGettingStartedDialog();
    ASSERT_TRUE(pumpUntil([&] { return welcome->IsShownOnScreen(); }));  // shown at start-up by default
    EXPECT_EQ(welcome->GetTitle(), "Welcome to Corvane Dravik");
    EXPECT_TRUE(welcome->GetCheckBox()->GetValue());
    welcome->Raise();
    pump();
    TestSupport::screenshotOf(welcome, "getting-started.png");

    std::vector<std::string> opened;
    // The lambda holds a reference to the local vector, so it has to be taken out again before
    // this test returns.
    AppLinks::setOpener([&](const std::string& url) { opened.push_back(url); });
    const wxString statusBefore = frame->GetStatusBar()->GetStatusText(0);

    std::vector<wxWindow*> pictures, texts;
    collect<WxHoverControl>(welcome, pictures);
    collect<wxStaticText>(welcome, texts);
    ASSERT_EQ(pictures.size(), 4u);
    // Two labels per tile, title first: tile 3 reads texts[6] and texts[7]. The sizes are asserted
    // because the loop indexes both vectors without further checks.
    ASSERT_EQ(texts.size(), 8u);
    struct Expected {
        const char* title;
        const char* description;
        const char* url;
    } expected[] = {
        {"Documentation", "Use this option to view the documentation.",
         "https://help.example.invalid/debugger.php?debugger=onlineHelp"},
        {"Community Forum", "Have a look into the community forum.", "https://help.example.invalid/forum.php"},
        {"Keyboard Shortcuts", "Keyboard Shortcuts", "https://help.example.invalid/debugger.php#shortcuts"},
        {"Video Tutorials", "Learn essential modding skills with the video tutorials.",
         "https://help.example.invalid/videoTutorials.php?debugger=onlineHelp"},
    };
    wxUIActionSimulator mouse;
    for (int tile = 0; tile < 4; ++tile) {
        EXPECT_EQ(texts[2 * tile]->GetLabel(), expected[tile].title);
        EXPECT_EQ(texts[2 * tile + 1]->GetLabel(), expected[tile].description);
        opened.clear();
        // All three parts of a tile must open the same page, so the list, emptied for each tile,
        // grows from 0 to 3 entries.
        for (wxWindow* part : {pictures[tile], texts[2 * tile], texts[2 * tile + 1]}) {
            const size_t before = opened.size();
            const wxRect rect = part->GetScreenRect();
            // Aims at most 10 pixels in from the left edge, at half height: a part 200 wide is hit
            // at 10, one 12 wide at 6.
            mouse.MouseMove(rect.GetLeft() + std::min(rect.width / 2, 10), rect.GetTop() + rect.height / 2);
            pump();
            mouse.MouseClick();
            // Waits for exactly one more address. A click that opened nothing runs into the
            // timeout, and the count is checked before the next part is clicked.
            EXPECT_TRUE(pumpUntil([&] { return opened.size() == before + 1; })) << expected[tile].title;
        }
        EXPECT_EQ(opened, std::vector<std::string>(3, expected[tile].url)) << expected[tile].title;
    }
    // The tiles' ids are frame command ids, but nothing reached the frame.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), statusBefore);
    AppLinks::setOpener(nullptr);
    unsetenv("DRAVIK_DOCUMENTATION_HOST");
}

// Goes through three stages on one profile: untick and close, restart from the saved file, then
// restart from files written by hand. Each stage closes its frame before the next one opens.
TEST_F(GettingStartedTest, UntickedItStaysHiddenAfterARestartAndClosingOnlyHides) {
    openFrame(true);
    GettingStartedDialog* welcome = frame->GetGettingStartedDialog();
    ASSERT_TRUE(pumpUntil([&] { return welcome->IsShown(); }));
    wxCheckBox* box = welcome->GetCheckBox();
    box->SetValue(false);
    // SetValue changes the box without sending an event, so the event a user's click would cause
    // is built and sent by hand. Its int carries the new state, 0 for unticked.
    wxCommandEvent untick(wxEVT_CHECKBOX, box->GetId());
    untick.SetEventObject(box);
    untick.SetInt(0);
    box->GetEventHandler()->ProcessEvent(untick);
    EXPECT_FALSE(frame->GetShowGettingStarted());

    welcome->Close();
    pump();
    EXPECT_FALSE(welcome->IsShown());
    EXPECT_EQ(frame->GetGettingStartedDialog(), welcome);  // hidden, not destroyed
    closeFrame();
    // The file is read only after closeFrame, when the changed setting must have reached the disk.
    EXPECT_NE(readFile(profile + "dravik.xml").find("<gettingStartedDialog show=\"false\"/>"), std::string::npos);

    openFrame(true);
    pump();
    EXPECT_FALSE(frame->GetGettingStartedDialog()->IsShown());
    EXPECT_FALSE(frame->GetGettingStartedDialog()->GetCheckBox()->GetValue());
    // The Help menu shows it again.
    wxCommandEvent show(wxEVT_MENU, ID_GETTING_STARTED);
    // ProcessEvent runs the handler before it returns, so the window's state can be checked at
    // once without pumping.
    frame->GetEventHandler()->ProcessEvent(show);
    EXPECT_TRUE(frame->GetGettingStartedDialog()->IsShown());
    closeFrame();

    // Only "false" in any case hides it; other texts show it.
    for (const char* value : {"FALSE", "no", ""}) {
        // Replaces the whole settings file while no frame is open, so the next openFrame starts
        // from this text alone.
        writeFile(profile + "dravik.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dravik>"
                                                      "<gettingStartedDialog show=\"") +
                                              value + "\"/></dravik>\n");
        openFrame(true);
        pump();
        // The expectation is worked out from the value: "FALSE" must leave the window hidden,
        // while "no" must show it.
        EXPECT_EQ(frame->GetGettingStartedDialog()->IsShown(), std::string(value) != "FALSE") << value;
        closeFrame();
    }
}
