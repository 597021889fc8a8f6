#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <wx/stattext.h>

#include "app/dravik/project/ui/GameVersionDialog.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"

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

}  // namespace
