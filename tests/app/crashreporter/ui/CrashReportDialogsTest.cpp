// The two dialogs built as the program builds them, in English, Hungarian and German, looked at
// as real windows (screenshots in build/tests/screenshots/crashreporter).

#include "app/crashreporter/report/CrashReportTexts.h"
#include "app/crashreporter/ui/CrashReportDialogs.h"
#include "base/LocalizedText.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include <filesystem>

namespace {

const std::string screenshots = std::string(DRAVIK_BINARY_DIR) + "/tests/screenshots/crashreporter";

// Shown with Show rather than ShowModal, which would block here until someone closed the dialog.
// The function therefore has to process the pending events itself before the picture is taken.
void showAndCapture(wxDialog& dialog, const std::string& name) {
    dialog.CentreOnScreen(wxBOTH);
    dialog.Show();
    // Twenty rounds of 10 ms give the window at least about 200 ms to be mapped and painted.
    // Without wxYield the paint events would stay queued and the capture could show an empty
    // frame.
    for (int i = 0; i < 20; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    std::filesystem::create_directories(screenshots);
    // The root window is the whole screen, so the dialog has to be visible at this moment.
    // wxEXEC_SYNC waits for the command to finish; otherwise Hide could run before the capture.
    wxExecute(wxString::Format("import -window root %s/%s.png", screenshots, name), wxEXEC_SYNC);
    dialog.Hide();
}

// Looks at direct children only and keeps their order, which the tests rely on when they read
// labels[0] or labels.back().
std::vector<wxString> texts(wxWindow* dialog) {
    std::vector<wxString> all;
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) all.push_back(text->GetLabel());
    }
    return all;
}

// Tab order: the dialog's children in the order keyboard focus visits them.
std::vector<wxString> tabOrder(wxWindow* dialog) {
    std::vector<wxString> order;
    for (wxWindow* child : dialog->GetChildren()) {
        // Static texts can't take the keyboard focus, so they are no stop in the tab order.
        if (child->IsKindOf(wxCLASSINFO(wxStaticText))) continue;
        order.push_back(child->GetLabel());
    }
    return order;
}

class CrashReportDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { loadCrashReportTexts(); }
    // The language belongs to a shared instance and outlives a test. Resetting it to 0, the
    // English case, also happens after a failed ASSERT, and the in-house test expects English
    // without setting a language.
    void TearDown() override { LocalizedText::getInstance().setLanguage(0); }
};

TEST_F(CrashReportDialogsTest, ConsentDialogInThreeLanguages) {
    struct Case {
        int32_t language;
        const char* name;
        const char* title;
        const char* firstLine;
        const char* checkBox;
        const char* send;
        const char* cancel;
    };
    const Case cases[] = {
        {0, "en", "Corvane Crash Reporter", "Something went wrong with dravik.", "Send automatically next time", "Send",
         "Cancel"},
        {10, "hu", "Corvane Hibajelentő", "dravik hibába ütközött.", "Automatikus küldés következő alkalommal",
         "Küldés", "Mégse"},
        // Not translated yet: English texts, but the translated Cancel.
        {1, "de", "Corvane Crash Reporter", "Something went wrong with dravik.", "Send automatically next time", "Send",
         "Abbrechen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the dialog is built, because its title and labels are read straight
        // after construction.
        LocalizedText::getInstance().setLanguage(c.language);
        CrashReportDialogPublic dialog("dravik");
        EXPECT_EQ(dialog.GetTitle().utf8_string(), c.title);
        EXPECT_EQ(dialog.GetName(), "dialog");
        std::vector<wxString> labels = texts(&dialog);
        // An ASSERT, because labels[0] is read next; failing here also skips the remaining
        // languages.
        ASSERT_EQ(labels.size(), 1u);
        wxString message = labels[0];
        // Line breaks become spaces in this copy, so a first line wrapped in the middle still
        // matches. labels[0] keeps its breaks for the count below.
        message.Replace("\n", " ");
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_TRUE(message.utf8_string().rfind(c.firstLine, 0) == 0) << message.utf8_string();
        // A blank line takes two newlines, so two of them make four; wrapped lines may add more.
        EXPECT_EQ(labels[0].Freq('\n') >= 4, true);  // two blank lines between the three parts
        ASSERT_NE(dialog.checkBox, nullptr);
        EXPECT_TRUE(dialog.checkBox->GetValue());
        EXPECT_EQ(dialog.checkBox->GetLabel().utf8_string(), c.checkBox);
        EXPECT_EQ(dialog.checkBox->GetName(), "check");
        auto* send = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
        auto* cancel = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL));
        ASSERT_TRUE(send && cancel);
        EXPECT_EQ(send->GetLabel().utf8_string(), c.send);
        EXPECT_EQ(cancel->GetLabel().utf8_string(), c.cancel);
        EXPECT_EQ(send->GetName(), "button");
        // Buttons first, then the check box.
        EXPECT_EQ(tabOrder(&dialog),
                  (std::vector<wxString>{send->GetLabel(), cancel->GetLabel(), dialog.checkBox->GetLabel()}));
        // The border is 11 device-independent pixels around the message.
        wxWindow* message0 = nullptr;
        for (wxWindow* child : dialog.GetChildren())
            if (child->IsKindOf(wxCLASSINFO(wxStaticText))) message0 = child;
        // FromDIP scales with the display: at 200 percent the expected offset is 22 pixels on both
        // axes.
        EXPECT_EQ(message0->GetPosition(), wxPoint(dialog.FromDIP(11), dialog.FromDIP(11)));
        showAndCapture(dialog, std::string("consent_") + c.name);
    }
}

TEST_F(CrashReportDialogsTest, FirstLineFormats) {
    EXPECT_EQ(consentFirstLine("Crash in %s.", "x.exe"), "Crash in x.exe.");
    // Anything but exactly one %s falls back to the name in parentheses: another conversion, two
    // placeholders, none, or a lone percent sign at the end.
    EXPECT_EQ(consentFirstLine("Crash in %d.", "x.exe"), "(x.exe)");
    EXPECT_EQ(consentFirstLine("%s and %s", "x.exe"), "(x.exe)");
    EXPECT_EQ(consentFirstLine("no placeholder", "x.exe"), "(x.exe)");
    EXPECT_EQ(consentFirstLine("ends with %", "x.exe"), "(x.exe)");
    // The name is inserted as it stands: its own %s is not taken for a second placeholder.
    EXPECT_EQ(consentFirstLine("%s", "50%s"), "50%s");
}

TEST_F(CrashReportDialogsTest, InHouseDialogShowsLinkAndTicketOnlyWhenGiven) {
    struct Case {
        const char* name;
        const char* crashUrl;
        const char* ticketUrl;
    };
    const Case cases[] = {
        {"link_and_ticket", "https://proxy.corp/crash/42", "https://proxy.corp/ticket?u=x"},
        {"ticket_only", "", "https://proxy.corp/ticket?u="},
        {"link_only", "https://proxy.corp/crash/42", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrashReportDialogInHouse dialog(
            "dravik", c.crashUrl, c.ticketUrl,
            wxString::FromUTF8("/home/zoë/.local/share/Corvane Crash Reporter/crashReporter.xml"));
        EXPECT_EQ(dialog.GetTitle(), "Corvane Crash Reporter");
        std::vector<wxString> labels = texts(&dialog);
        // With three labels or more, the last one, read as the hint, is distinct from labels[0]
        // and labels[1].
        ASSERT_GE(labels.size(), 3u);
        EXPECT_EQ(labels[0], "dravik crashed.");
        EXPECT_EQ(labels[1].Find("Some data has been collected"), 0);
        wxString hint = labels.back();
        // The path contains spaces, so a wrap may fall inside it; joining the lines lets the
        // search find it whole.
        hint.Replace("\n", " ");
        EXPECT_NE(hint.utf8_string().find("\"/home/zoë/.local/share/Corvane Crash Reporter/crashReporter.xml\")"),
                  std::string::npos)
            << hint.utf8_string();
        EXPECT_TRUE(hint.StartsWith("(If you prefer not to see this dialog when a crash happens"));
        // An empty address gives false here, so the link pointer must be null exactly when no
        // address was passed.
        EXPECT_EQ((*c.crashUrl != 0), dialog.link != nullptr);
        if (dialog.link) {
            EXPECT_EQ(dialog.link->GetURL(), c.crashUrl);
            EXPECT_EQ(dialog.link->GetLabel(), "See crash report");
            EXPECT_EQ(dialog.link->GetName(), "hyperlink");
        }
        EXPECT_EQ((*c.ticketUrl != 0), dialog.checkBox != nullptr);
        if (dialog.checkBox) {
            // Creating a ticket starts unticked, unlike the consent dialog's check box.
            EXPECT_FALSE(dialog.checkBox->GetValue());
            EXPECT_EQ(dialog.checkBox->GetLabel(), "Create ticket");
        }
        std::vector<wxString> order = tabOrder(&dialog);
        // With a ticket box, OK comes first and the link last. With the link alone, the link comes
        // before OK; the last branch serves only that case, as no case leaves both addresses
        // empty.
        if (dialog.checkBox && dialog.link) {
            EXPECT_EQ(order, (std::vector<wxString>{"OK", "Create ticket", "See crash report"}));
        } else if (dialog.checkBox) {
            EXPECT_EQ(order, (std::vector<wxString>{"OK", "Create ticket"}));
        } else {
            EXPECT_EQ(order, (std::vector<wxString>{"See crash report", "OK"}));
        }
        EXPECT_TRUE(labels.back() != labels[0]);
        showAndCapture(dialog, std::string("inhouse_") + c.name);
    }
}

}  // namespace
