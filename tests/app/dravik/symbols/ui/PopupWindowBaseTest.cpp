// The popup base in a real frame: the default key handling's close request, the hover timer
// against the real pointer (40 DIP of slack, then a queued request), the timer that stays off
// outside hover mode, and the focus handed back to the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/ui/PopupWindowBase.h"

namespace {

void pump(int ms) {
    const wxLongLong until = wxGetLocalTimeMillis() + ms;
    while (wxGetLocalTimeMillis() < until) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

// The editor: records the ids of close requests and destroys the popup on one, as editors do.
class Editor : public wxTextCtrl {
public:
    explicit Editor(wxWindow* parent) : wxTextCtrl(parent, wxID_ANY, "editor text") {
        Bind(EVT_POPUP_CLOSE_REQUEST, [this](wxCommandEvent& e) {
            requests.push_back(e.GetId());
            if (destroyOnRequest && popup) {
                popup->Destroy();
                popup = nullptr;
            }
        });
    }
    std::vector<int> requests;
    bool destroyOnRequest = false;
    PopupWindowBase* popup = nullptr;
};

class PopupBase : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "popups", wxPoint(50, 50), wxSize(600, 400));
        editor = new Editor(frame);
        frame->Show();
        pump(50);
    }
    void TearDown() override {
        frame->Destroy();
        pump(20);
    }
    PopupWindowBase* open() {
        auto* popup = new PopupWindowBase(editor);
        popup->SetSize(wxRect(200, 200, 100, 60));
        popup->Show();
        editor->popup = popup;
        return popup;
    }
    wxFrame* frame = nullptr;
    Editor* editor = nullptr;
};

TEST_F(PopupBase, DefaultKeyAsksForTheCloseAtOnceUnlessHovering) {
    PopupWindowBase* popup = open();
    EXPECT_EQ(popup->kind, 0u);
    EXPECT_TRUE(popup->returnFocusToParent);
    EXPECT_FALSE(popup->closeWhenMouseLeaves);
    popup->closeWhenMouseLeaves = true;
    EXPECT_TRUE(popup->HandleKey('a'));
    EXPECT_TRUE(editor->requests.empty());
    popup->closeWhenMouseLeaves = false;
    // The editor destroys the popup inside the request; the key still reaches the editor.
    editor->destroyOnRequest = true;
    EXPECT_TRUE(popup->HandleKey('a'));
    EXPECT_EQ(editor->requests, std::vector<int>{0});
    EXPECT_EQ(editor->popup, nullptr);
}

TEST_F(PopupBase, HoverTimerKeepsThePopupWithinTheMarginAndAsksOutsideIt) {
    wxUIActionSimulator sim;
    // 40 device-independent pixels, converted here from the display's own density (the X
    // server's), not from the constant under test.
    const int margin = int(std::lround(40.0 * wxGetDisplayPPI().y / 96.0));
    {
        PopupWindowBase* probe = open();
        EXPECT_EQ(probe->GetHoverRect(), wxRect(200 - margin, 200 - margin, 100 + 2 * margin, 60 + 2 * margin));
        probe->Destroy();
    }
    PopupWindowBase* quiet = open();  // hover mode off: the one shot of 500 ms does nothing
    EXPECT_TRUE(quiet->GetTimer().IsOneShot());
    EXPECT_EQ(quiet->GetTimer().GetInterval(), 500);
    sim.MouseMove(10, 10);
    pump(800);
    EXPECT_TRUE(editor->requests.empty());
    EXPECT_FALSE(quiet->GetTimer().IsRunning());
    quiet->Destroy();

    PopupWindowBase* popup = open();
    popup->closeWhenMouseLeaves = true;
    const wxRect area = popup->GetScreenRect();
    sim.MouseMove(area.GetRight() + margin - 2, area.GetTop() + 10);  // inside the grown rectangle
    pump(1200);
    EXPECT_TRUE(editor->requests.empty());
    EXPECT_TRUE(popup->GetTimer().IsRunning());
    EXPECT_TRUE(popup->GetTimer().IsOneShot());  // started again for each check
    EXPECT_EQ(popup->GetTimer().GetInterval(), 500);
    sim.MouseMove(area.GetRight() + margin + 10, area.GetTop() + 10);
    pump(800);
    ASSERT_FALSE(editor->requests.empty());
    EXPECT_EQ(editor->requests[0], 0);
}

TEST_F(PopupBase, FocusGoesBackToTheEditor) {
    PopupWindowBase* popup = open();
    auto* other = new wxTextCtrl(frame, wxID_ANY, "elsewhere", wxPoint(0, 200));
    other->SetFocus();
    pump(50);
    ASSERT_EQ(wxWindow::FindFocus(), other);
    wxFocusEvent focus(wxEVT_SET_FOCUS, popup->GetId());
    focus.SetEventObject(popup);
    popup->GetEventHandler()->ProcessEvent(focus);
    pump(50);
    EXPECT_EQ(wxWindow::FindFocus(), editor);
    // Without the flag the popup keeps out of it.
    other->SetFocus();
    pump(50);
    popup->returnFocusToParent = false;
    popup->GetEventHandler()->ProcessEvent(focus);
    pump(50);
    EXPECT_EQ(wxWindow::FindFocus(), other);
}

}  // namespace
