#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/project/ui/GameVersionDialog.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"
#include "support/ShownWindow.h"

namespace {

wxStaticText* messageOf(wxWindow* dialog) {
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) return text;
    }
    return nullptr;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The message as shown: every line as wide as the toolkit draws it fits the control, and the
// control is as tall as all lines, so nothing is wrapped or cut.
void expectWholeMessageShown(GameVersionDialog& dialog, const std::string& text, const char* shot) {
    dialog.Show();
    TestSupport::pumpEvents();
    wxStaticText* message = messageOf(&dialog);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(dialog.GetMessage(), text);
    EXPECT_EQ(message->GetLabel().utf8_string(), text);
    const wxSize shown = message->GetSize();
    const std::vector<std::string> lines = linesOf(text);
    int widest = 0, lineHeight = 0;
    for (const std::string& line : lines) {
        const wxSize extent = message->GetTextExtent(wxString::FromUTF8(line.empty() ? " " : line));
        widest = std::max(widest, extent.x);
        lineHeight = std::max(lineHeight, extent.y);
    }
    EXPECT_GE(shown.x, widest) << shot;
    EXPECT_GE(shown.y, int(lines.size()) * lineHeight) << shot;
    // The control lies wholly inside the dialog's client area.
    const wxRect inside(wxPoint(0, 0), dialog.GetClientSize());
    EXPECT_TRUE(inside.Contains(message->GetRect())) << shot;
    TestSupport::screenshotOf(&dialog, shot);
    dialog.Hide();
}

TEST(GameVersionDialogTest, TheWholeMessageShowsUnwrapped) {
    GameVersionDialog dialog(nullptr);
    dialog.SetVersions("", "");
    expectWholeMessageShown(dialog, GameVersionDialog::VersionsText("", ""), "game-version-missing.png");
    EXPECT_EQ(dialog.GetMessage(),
              "Your game source version is different to the executable version.\n\n"
              "Game Source VERSION file not found.\nGame VERSION file not found.\n");

    // A long version widens the dialog.
    const int narrow = dialog.GetSize().x;
    const std::string longVersion = "2025.11.4-release-candidate-with-a-rather-long-build-label-0123456789abcdef";
    dialog.SetVersions(longVersion, "1.0");
    expectWholeMessageShown(dialog, GameVersionDialog::VersionsText(longVersion, "1.0"), "game-version-long.png");
    EXPECT_GT(dialog.GetSize().x, narrow);

    // A short message keeps the initial width.
    dialog.SetMessage("Invalid Port.");
    expectWholeMessageShown(dialog, "Invalid Port.", "game-version-port.png");
    EXPECT_GE(messageOf(&dialog)->GetSize().x, dialog.FromDIP(200));
}

// As a launch shows it: modal, and as the first window of the run, whose window manager frame the
// toolkit does not know yet. The buttons have their full size and show their labels.
TEST(GameVersionDialogTest, ShownModalTheButtonsHaveTheirSizeAndLabels) {
    GameVersionDialog dialog(nullptr);
    dialog.SetVersions("1.2", "1.3");
    bool looked = false;
    wxTimer inside;
    inside.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (looked || !dialog.IsModal()) return;
        looked = true;
        inside.Stop();
        EXPECT_TRUE(TestSupport::waitUntilShown(&dialog));
        TestSupport::screenshotOf(&dialog, "game-version-modal.png");
        const wxImage screen = TestSupport::screenImage();
        for (const auto& [id, label] : {std::pair{ID_VERSION_OK, "OK"}, std::pair{ID_VERSION_CANCEL, "Cancel"}}) {
            auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
            EXPECT_NE(button, nullptr) << label;
            if (!button) continue;
            EXPECT_EQ(button->GetLabel(), label);
            EXPECT_GE(button->GetSize().y, button->GetBestSize().y) << label;
            EXPECT_GE(button->GetSize().x, button->GetBestSize().x) << label;
            // The label is drawn: dark text on the light button.
            EXPECT_LT(TestSupport::darkestChannel(screen, button->GetScreenRect()), 80) << label;
        }
        dialog.EndModal(wxID_CANCEL);
    });
    inside.Start(20);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(looked);
}

}  // namespace
