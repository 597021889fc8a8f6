// About, the changelog and the update notification, driven in the real frame.
#include "FrameTestSupport.h"

#include "app/dravik/frame/SecondaryDialogs.h"
#include "app/dravik/shell/AppLinks.h"

#include "support/Screenshot.h"

#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <functional>
#include <regex>

namespace {
// Runs look on every modal dialog when it is about to show, then answers it at once.
class InspectDialogs : public wxModalDialogHook {
public:
    // The hook works from here to its destructor, so the tests limit it with a block. It sees only
    // ShowModal(); a dialog opened with Show() passes it by.
    explicit InspectDialogs(std::function<void(wxDialog*)> look) : look_(std::move(look)) { Register(); }
    ~InspectDialogs() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override {
        ++shown;
        look_(dialog);
        // Any value but wxID_NONE makes ShowModal() return it without displaying the dialog, so
        // look reads a fully built dialog that never reaches the screen.
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    // The lambdas passed in capture locals of the test by reference, so those must be declared
    // before the hook and outlive it.
    std::function<void(wxDialog*)> look_;
};

// Walks the window tree depth first, children in the order wxWidgets keeps them. The expected
// strings below rely on that order. Links are marked and carry both label and address.
void collectTexts(wxWindow* window, std::vector<std::string>& texts) {
    if (auto* text = dynamic_cast<wxStaticText*>(window)) texts.push_back(text->GetLabel().utf8_string());
    if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(window))
        texts.push_back("link:" + link->GetLabel().utf8_string() + "|" + link->GetURL().utf8_string());
    for (wxWindow* child : window->GetChildren()) collectTexts(child, texts);
}

// Ends every text with a line feed, so neighbouring labels stay apart: "Visit " and the link after
// it become "Visit \nlink:...".
std::string joined(wxWindow* window) {
    std::vector<std::string> texts;
    collectTexts(window, texts);
    std::string all;
    for (const std::string& text : texts) all += text + "\n";
    return all;
}
}  // namespace

class SecondaryWindowsTest : public FrameFixture {};

TEST_F(SecondaryWindowsTest, AboutShowsNameVersionBuildDateAndTheDeveloperSite) {
    setenv("DRAVIK_DEVELOPER_SITE", "https://developer.example.invalid/dravik", 1);
    openFrame();
    std::string texts;
    wxString title;
    {
        // The hook copies what it needs, since the dialog may be gone once the command returns.
        InspectDialogs hook([&](wxDialog* dialog) {
            title = dialog->GetTitle();
            texts = joined(dialog);
        });
        wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
        frame->GetEventHandler()->ProcessEvent(about);
        EXPECT_EQ(hook.shown, 1);
    }
    EXPECT_EQ(title, "About Corvane Dravik");
    // The program's build date in the compiler's form ("Mmm dd yyyy"); the program and this test may
    // be compiled on either side of midnight, so the form is checked, not this file's date.
    const std::string heading = "Corvane Dravik 10.0.0\n\nBuild Date\n";
    const size_t at = texts.find(heading);
    ASSERT_NE(at, std::string::npos) << texts;
    // The form is 11 characters long. A day below ten is padded with a blank, as in "Jan  5 2030",
    // so the day's first character may be a blank.
    EXPECT_TRUE(
        std::regex_search(texts.substr(at + heading.size(), 11),
                          std::regex("^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] 20[0-9][0-9]$")))
        << texts;
    // The link shows only the host name but must keep the full address as its target.
    EXPECT_NE(texts.find("Visit \nlink:developer.example.invalid|https://developer.example.invalid/dravik\n"
                         " for further information."),
              std::string::npos)
        << texts;

    // The hook answered the first dialog before it was displayed, so a second one is opened
    // without ShowModal() to have real pixels to look at.
    DravikAboutDialog shown(frame, "10.0.0");
    shown.Show();
    ASSERT_TRUE(pumpUntil([&] { return shown.IsShownOnScreen(); }));
    wxImage shot = TestSupport::screenshotOf(&shown, "about.png");
    ASSERT_TRUE(shot.IsOk());
    // The logo's amber diamond is on screen at its stored size (scale 1 on this display).
    bool amber = false;
    // One pixel of exactly this colour is enough and ends both loops; a scaled or blended logo
    // could miss it.
    for (int y = 0; y < shot.GetHeight() && !amber; ++y)
        for (int x = 0; x < shot.GetWidth() && !amber; ++x)
            amber = shot.GetRed(x, y) == 0xe8 && shot.GetGreen(x, y) == 0xa3 && shot.GetBlue(x, y) == 0x3d;
    EXPECT_TRUE(amber);
    EXPECT_GE(shown.GetClientSize().y, 314);
    unsetenv("DRAVIK_DEVELOPER_SITE");
}

TEST_F(SecondaryWindowsTest, AChangedChangelogIsShownOnceWithTheOldPartGrey) {
    std::string old;
    for (int i = 0; i < 100; ++i) old += "entry " + std::to_string(i) + "\n";
    writeFile(program + "changelog.txt", old);

    // First run: shown, nothing grey.
    int shownCount = 0;
    int greyAt = -1;
    std::string text;
    // Runs inside the hook at each showing. A failed ASSERT leaves only this lambda, not the test,
    // and shownCount then stays behind.
    auto look = [&](wxDialog* dialog) {
        auto* changelog = dynamic_cast<ChangelogDialog*>(dialog);
        ASSERT_NE(changelog, nullptr);
        ++shownCount;
        wxStyledTextCtrl* ctrl = changelog->GetTextCtrl();
        text = ctrl->GetText().utf8_string();
        greyAt = -1;
        // Finds where the old part starts, as the first position in style 1; greyAt stays -1 if
        // there is none.
        for (int pos = 0; pos < ctrl->GetLength(); ++pos)
            if (ctrl->GetStyleAt(pos) == 1) {
                greyAt = pos;
                break;
            }
        EXPECT_TRUE(ctrl->GetReadOnly());
    };
    {
        // The hook has to exist before the frame opens, because the changelog comes up during the
        // start.
        InspectDialogs hook(look);
        openFrame();
        pump();
        EXPECT_EQ(shownCount, 1);
        // The old part begins at the line feed that ends the last new line. Here all 100 lines are
        // new: 890 characters, so position 889.
        EXPECT_EQ(greyAt, static_cast<int>(old.size()) - 1);  // at most the last line feed
        closeFrame();
    }
    // The settings are read only after closeFrame(), which writes them. The count is what the next
    // start measures new lines against.
    EXPECT_NE(readFile(profile + "dravik.xml").find("<line_count>100</line_count>"), std::string::npos);

    // Same file: not shown again.
    {
        InspectDialogs hook(look);
        openFrame();
        pump();
        EXPECT_EQ(shownCount, 1);
        closeFrame();
    }

    // Three new lines on top: shown once, grey from the end of the third line.
    const std::string added = "new one\nnew two\nnew three\n";
    writeFile(program + "changelog.txt", added + old);
    {
        InspectDialogs hook(look);
        openFrame();
        pump();
        EXPECT_EQ(shownCount, 2);
        EXPECT_EQ(text, added + old);
        // The three added lines have 8, 8 and 10 characters, 26 together, so grey starts at 25.
        // That fits 103 lines now against the 100 remembered.
        EXPECT_EQ(greyAt, static_cast<int>(added.size()) - 1);

        // The Help menu shows it again at any time; there a screenshot is looked at.
        wxCommandEvent show(wxEVT_MENU, ID_SHOW_CHANGELOG);
        frame->GetEventHandler()->ProcessEvent(show);
        EXPECT_EQ(shownCount, 3);
    }
    // The hook's block has ended and Show() is not modal, so the frame's own dialog really
    // appears. It is hidden again before the frame closes.
    ChangelogDialog* dialog = frame->GetChangelogDialog();
    dialog->Show();
    ASSERT_TRUE(pumpUntil([&] { return dialog->IsShownOnScreen(); }));
    wxImage shot = TestSupport::screenshotOf(dialog, "changelog.png");
    EXPECT_TRUE(shot.IsOk());
    dialog->Hide();
    closeFrame();
    EXPECT_NE(readFile(profile + "dravik.xml").find("<line_count>103</line_count>"), std::string::npos);
    {
        InspectDialogs hook(look);
        openFrame();
        pump();
        // The count is still the 3 from before: the 103 lines were remembered, so this start shows
        // nothing.
        EXPECT_EQ(shownCount, 3);
    }
}

TEST_F(SecondaryWindowsTest, AMissingChangelogSaysSoAndKeepsTheRememberedState) {
    // Written before the frame opens, so the start reads it as the state of an earlier run. The
    // values matter only in that they must come back unchanged.
    writeFile(
        profile + "dravik.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dravik><changelog><hash>0123456789abcdef0123456789abcdef</hash>"
        "<line_count>42</line_count></changelog></dravik>\n");
    std::string text;
    {
        InspectDialogs hook([&](wxDialog* dialog) {
            text = static_cast<ChangelogDialog*>(dialog)->GetTextCtrl()->GetText().utf8_string();
        });
        openFrame();
        pump();
        // A missing file does not bring the dialog up at the start; only the menu command does.
        EXPECT_EQ(hook.shown, 0);
        wxCommandEvent show(wxEVT_MENU, ID_SHOW_CHANGELOG);
        frame->GetEventHandler()->ProcessEvent(show);
        EXPECT_EQ(hook.shown, 1);
    }
    EXPECT_EQ(text, "There is no changelog currently available.");
    closeFrame();
    std::string saved = readFile(profile + "dravik.xml");
    // Neither the start nor showing the message may overwrite the remembered state, or a changelog
    // that comes back later would be compared with nothing.
    EXPECT_NE(saved.find("<hash>0123456789abcdef0123456789abcdef</hash>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<line_count>42</line_count>"), std::string::npos) << saved;
}

TEST_F(SecondaryWindowsTest, InvalidUtf8GivesAnEmptyChangelog) {
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is a plain "(" and cannot continue it. This
    // one pair makes the whole text fail to convert, the good first line included.
    writeFile(program + "changelog.txt", "good line\n\xC3\x28 broken\n");
    // Differs from the expected empty text, so a hook that never ran cannot pass for an empty
    // changelog.
    std::string text = "unset";
    InspectDialogs hook([&](wxDialog* dialog) {
        text = static_cast<ChangelogDialog*>(dialog)->GetTextCtrl()->GetText().utf8_string();
    });
    openFrame();
    pump();
    EXPECT_EQ(hook.shown, 1);
    EXPECT_EQ(text, "");
}
