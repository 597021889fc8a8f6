// The private display the GUI tests run on: a key that input simulation holds down while the
// test program is slow (a loaded machine) must still arrive once.
#include "support/PumpUntil.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <thread>

TEST(TestDisplay, AKeyHeldLongerThanTheRepeatDelayArrivesOnce) {
    auto* window = new wxFrame(nullptr, wxID_ANY, "keys", wxPoint(50, 50), wxSize(300, 200));
    auto* field = new wxTextCtrl(window, wxID_ANY);
    int downs = 0;
    field->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_F10) ++downs;
        event.Skip();
    });
    window->Show();
    window->Raise();
    field->SetFocus();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return window->IsActive() && wxWindow::FindFocus() == field; }));
    wxUIActionSimulator input;
    input.KeyDown(WXK_F10);
    // Longer than any repeat delay a server starts with (X's default is 660 ms).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    input.KeyUp(WXK_F10);
    TestSupport::pumpEvents();
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return downs >= 1; }));
    for (int i = 0; i < 10; ++i) TestSupport::pumpEvents();
    EXPECT_EQ(downs, 1);
    window->Destroy();
    TestSupport::pumpEvents();
}
