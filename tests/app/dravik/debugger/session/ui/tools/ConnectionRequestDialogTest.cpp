// The connection request dialog, modal, answered with real keys and clicks: the address in
// dotted form, Enter denies, Accept returns the edited boxes, a queued cancel answers nothing.
#include "app/dravik/debugger/session/ui/ViewTestSupport.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/session/ui/ConnectionRequestDialog.h"

using namespace ViewTest;

namespace {

// Acts once on the open modal dialog when it is on the screen with the focus (a timer also fires
// inside its modal loop); a dialog the act does not answer is closed after the hang limit.
class OnceShown : public wxTimer {
public:
    // The timer repeats every 20 ms from construction, so a test builds this object before calling
    // ShowModal(); ticks that come before the dialog is modal and visible return without using up
    // the one act.
    explicit OnceShown(std::function<void(ConnectionRequestDialog*)> act) : act_(std::move(act)) { Start(20); }
    void Notify() override {
        auto* dialog = dynamic_cast<ConnectionRequestDialog*>(wxWindow::FindWindowByName("dialog"));
        if (done_ || !dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) return;
        // Set before the act, so a tick delivered while the act is still running cannot start it a
        // second time.
        done_ = true;
        Stop();
        EXPECT_TRUE(TestSupport::waitUntilShown(dialog));
        act_(dialog);
        // Closing with wxID_ABORT makes ShowModal() return an id that no test expects, instead of
        // blocking the run. The dialog pointer stays valid because each test declares its
        // OnceShown after the dialog, so the timers are destroyed first.
        hang_.Bind(wxEVT_TIMER, [dialog](wxTimerEvent&) {
            ADD_FAILURE() << "the dialog was not answered";
            dialog->EndModal(wxID_ABORT);
        });
        hang_.StartOnce(int(TestSupport::hangLimit.count()));
    }
    bool done_ = false;

private:
    std::function<void(ConnectionRequestDialog*)> act_;
    wxTimer hang_;
};

void clickOn(wxWindow* window) {
    wxUIActionSimulator sim;
    // Aims 8 pixels in from the left edge at half height, which lands on a check box's square
    // rather than on empty space beside its label.
    sim.MouseMove(window->GetScreenRect().GetLeftTop() + wxPoint(8, window->GetSize().y / 2));
    sim.MouseClick();
}

// Looks at direct children only and keeps their order, so a comparison with the result also
// catches a missing, extra or moved label.
std::vector<std::string> texts(wxWindow* dialog) {
    std::vector<std::string> out;
    for (wxWindow* child : dialog->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child)) out.push_back(label->GetLabel().utf8_string());
    return out;
}

class ConnectionRequest : public ViewFixture {};

TEST_F(ConnectionRequest, ShowsTheAddressFirstOctetFirstAndEnterDenies) {
    // The highest byte is the first octet: C0 A8 00 01 reads 192.168.0.1.
    ConnectionRequestDialog dialog(frame, 0xC0A80001, "Nintendo Switch", true, false, true);
    EXPECT_EQ(dialog.GetTitle(), "Connection Requested");
    EXPECT_EQ(texts(&dialog), (std::vector<std::string>{"Connection requested from remote target",
                                                        "IP Address: 192.168.0.1", "Platform Type: Nintendo Switch"}));
    EXPECT_TRUE(dialog.GetDebuggerBox()->GetValue());
    EXPECT_FALSE(dialog.GetMemTrackerBox()->GetValue());
    // Checked before ShowModal(), so the constructor alone must have armed it.
    EXPECT_TRUE(dialog.timeoutArmed);
    OnceShown enter([](ConnectionRequestDialog*) {
        // The picture has to come before the key press, because Return ends the dialog.
        std::system(
            ("import -window root " + std::string(DRAVIK_BINARY_DIR) + "/connection_request_dialog.png").c_str());
        wxUIActionSimulator().Char(WXK_RETURN);
    });
    EXPECT_EQ(dialog.ShowModal(), ID_CONNECTION_DENY);
    EXPECT_TRUE(enter.done_);
    EXPECT_TRUE(dialog.denied);
    EXPECT_FALSE(dialog.accepted);
}

TEST_F(ConnectionRequest, AcceptReturnsTheEditedBoxes) {
    ConnectionRequestDialog dialog(frame, 0x0A000002, "PC", true, false, true);
    OnceShown answer([](ConnectionRequestDialog* d) {
        clickOn(d->GetMemTrackerBox());
        clickOn(d->GetServeFilesBox());
        // Accept comes last since it ends the modal loop. By then the tracker box has gone from
        // false to true and the files box from true to false, while the debugger box keeps its
        // initial true.
        clickOn(static_cast<wxWindow*>(d->FindWindow(ID_CONNECTION_ACCEPT)));
    });
    EXPECT_EQ(dialog.ShowModal(), ID_CONNECTION_ACCEPT);
    EXPECT_TRUE(dialog.accepted);
    EXPECT_FALSE(dialog.denied);
    EXPECT_TRUE(dialog.attachDebugger);
    EXPECT_TRUE(dialog.attachMemTracker);
    EXPECT_FALSE(dialog.serveFiles);
}

TEST_F(ConnectionRequest, AQueuedCancelAnswersNeither) {
    ConnectionRequestDialog dialog(frame, 0x7F000001, "PC", false, false, false);
    OnceShown cancel([](ConnectionRequestDialog* d) { d->QueueCancel(); });
    EXPECT_EQ(dialog.ShowModal(), ID_DIALOG_CANCEL);
    EXPECT_FALSE(dialog.accepted);
    EXPECT_FALSE(dialog.denied);
}

}  // namespace
