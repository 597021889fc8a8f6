// The update notice against a real HTTPS server on 127.0.0.1 with certificates made at run time.
#include "app/dravik/frame/SecondaryDialogs.h"
#include "app/dravik/shell/AppLinks.h"
#include "app/dravik/shell/UpdateCheck.h"
#include "base/Log.h"
#include "base/io/net/CurlHTTPSRequest.h"

#include "base/net/TlsTestServer.h"
#include "support/LogCapture.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>

#include <filesystem>
#include <future>
#include <mutex>

using TestSupport::pumpUntil;

namespace {
// The identities the test servers show. Only the authority's certificate is written to disk,
// because the request layer takes its trusted certificates from a file.
struct Certificates {
    testtls::KeyPair authority;
    testtls::KeyPair server;      // 127.0.0.1, signed by authority
    testtls::KeyPair selfSigned;  // 127.0.0.1, signed by nobody we trust
    std::string folder;
    std::string authorityFile;
    Certificates() {
        authority = testtls::makeCertificate({"Dravik Update Test CA", {}, true}, nullptr);
        server = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1"}}, &authority);
        selfSigned = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1"}, true}, nullptr);
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/dravik-update-XXXXXX";
        folder = mkdtemp(pattern);
        authorityFile = folder + "/ca.pem";
        testtls::writePem(authorityFile, authority.certificate);
    }
    ~Certificates() { std::filesystem::remove_all(folder); }
};

// Records what every notice shows; answers it with the window's own button when asked to.
class NoticeWatcher : public wxModalDialogHook {
public:
    // While registered, the hook sees every modal dialog of the program, so a watcher has to exist
    // before the notice can come up.
    NoticeWatcher() { Register(); }
    ~NoticeWatcher() override { Unregister(); }
    int shown = 0;
    // Set only for a notice that was really shown: when Enter answers in the dialog's place,
    // wxWidgets does not call Exit.
    bool ended = false;
    wxString title;
    std::vector<std::string> texts;
    bool pressDownload = false;
    std::string screenshotName;

protected:
    // Called before the dialog is shown. Only direct children are searched, and with several
    // buttons the last one is taken.
    int Enter(wxDialog* dialog) override {
        ++shown;
        title = dialog->GetTitle();
        wxButton* button = nullptr;
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabel().utf8_string());
            if (auto* found = dynamic_cast<wxButton*>(child)) button = found;
        }
        // Any value but wxID_NONE becomes the result of ShowModal without the window appearing, so
        // an unexpected notice is counted and cannot block the test.
        if (!pressDownload || !button) return wxID_OK;
        // Shown for real: look at it, then press "Download Now" from inside its loop.
        dialog->CallAfter([this, dialog, button] {
            // Queued before the dialog is shown, this runs in its modal loop, where the window may
            // not be on screen yet.
            pumpUntil([&] { return dialog->IsShownOnScreen(); });
            if (!screenshotName.empty()) TestSupport::screenshotOf(dialog, screenshotName);
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
        });
        // Lets the dialog run its own loop, which the queued click above needs.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { ended = true; }
};
}  // namespace

// Gives each test a started request layer that trusts the test authority, and a notification that
// checks almost at once. A test starts its server first, then creates the notification and pumps
// events until the timer stops or the notice closes.
class UpdateNotificationTest : public ::testing::Test {
protected:
    static Certificates& certificates() {
        // Made on first use and kept until the program ends, so all tests share one authority and
        // one folder.
        static Certificates instance;
        return instance;
    }
    void SetUp() override {
        ASSERT_TRUE(CurlHTTPSRequest::startLayer());
        ASSERT_EQ(CurlHTTPSRequest::addTrustedCertificateFile(certificates().authorityFile.c_str()), 1u);
        // Both calls return references to settings shared by all notifications. They are set
        // before a test creates one, and TearDown puts the usual values back.
        ApplicationUpdateNotification::TimerIntervalMs() = 100;
        ApplicationUpdateNotification::InitialWaitSteps() = 0;
    }
    void TearDown() override {
        ApplicationUpdateNotification::TimerIntervalMs() = 5000;
        ApplicationUpdateNotification::InitialWaitSteps() = 30;
        // A test's local notification is already destroyed here, so no request of its own is
        // running when the layer stops.
        CurlHTTPSRequest::stopLayer();
        unsetenv("DRAVIK_UPDATE_SERVER");
        unsetenv("DRAVIK_REFERER");
        unsetenv("DRAVIK_DOWNLOAD_PAGE");
    }
    // Points the environment at the fixture's server, which must be running by now, then creates
    // the notification for the given address.
    std::unique_ptr<ApplicationUpdateNotification> start(const std::string& address) {
        setenv("DRAVIK_UPDATE_SERVER", server.url("").c_str(), 1);
        setenv("DRAVIK_REFERER", "https://game.example.invalid/", 1);
        return std::make_unique<ApplicationUpdateNotification>(nullptr, "Corvane Dravik", address,
                                                               UpdateCheck::installedVersion, false, true);
    }

    SharedLogCapture log;
    testtls::TlsTestServer server;
};

TEST_F(UpdateNotificationTest, ANewerVersionIsShownOnceOnTheNextTick) {
    // Guards the request head, which the server's handler writes and the test reads.
    std::mutex lock;
    std::string head;
    server.setHandler([&](const std::string& requestHead, const std::string&) {
        std::lock_guard<std::mutex> guard(lock);
        head = requestHead;
        // The answer starts with a UTF-8 byte order mark, which must not spoil the version. The
        // literal is split because "a" is a hex digit and would otherwise be read as part of the
        // last escape. The two semicolons make three parts, the last two empty.
        return std::make_pair(200, std::string("\xEF\xBB\xBF"
                                               "a0100;;"));
    });
    ASSERT_TRUE(server.start(certificates().server));
    setenv("DRAVIK_DOWNLOAD_PAGE", "https://download.example.invalid/dravik", 1);
    std::vector<std::string> opened;
    // Records the address instead of opening it. The opener refers to a local variable, so it must
    // be taken out again before the test ends.
    AppLinks::setOpener([&](const std::string& url) { opened.push_back(url); });

    NoticeWatcher watcher;
    watcher.pressDownload = true;
    watcher.screenshotName = "update-notification.png";
    auto notification = start(UpdateCheck::checkAddress(server.url(""), "10.0.0"));
    // The notice runs its modal loop inside this call; waiting for its end, not its start, makes
    // sure the click has been handled.
    ASSERT_TRUE(pumpUntil([&] { return watcher.ended; }));
    EXPECT_EQ(watcher.shown, 1);
    EXPECT_EQ(watcher.title, "Update Available");
    EXPECT_EQ(watcher.texts, (std::vector<std::string>{"New updated Corvane Dravik available",
                                                       "Installed version 10.0.0", "Latest version 10.1.0"}));
    // "Download Now" opened the download page and closed the window.
    EXPECT_EQ(opened, std::vector<std::string>{"https://download.example.invalid/dravik"});
    EXPECT_FALSE(notification->IsTimerRunning());
    {
        std::lock_guard<std::mutex> guard(lock);
        // rfind with position 0 matches only at the start of the text, so this is a "starts with"
        // check.
        EXPECT_EQ(head.rfind("GET /update/debuggerUpdateCheckv9.php?version=10.0.0&id=", 0), 0u) << head;
        EXPECT_NE(head.find("\r\nUser-Agent: Corvane Engine"), std::string::npos) << head;
        EXPECT_NE(head.find("\r\nReferer: https://game.example.invalid/"), std::string::npos) << head;
    }
    EXPECT_NE(log.text().find("Check for updates (" + server.url("") + ")\n"), std::string::npos) << log.text();

    // At most once per run: later ticks show nothing.
    for (int i = 0; i < 5; ++i) {
        // Five rounds of 50 ms make 250 ms, more than two timer intervals of 100 ms.
        TestSupport::pumpEvents();
        wxMilliSleep(50);
    }
    EXPECT_EQ(watcher.shown, 1);
    AppLinks::setOpener(nullptr);
}

TEST_F(UpdateNotificationTest, NothingIsShownForAnUntrustedServerOrAShortAnswer) {
    // The first case fails on the certificate, the other two on the content of an answer that does
    // arrive.
    struct Case {
        const testtls::KeyPair* identity;
        std::string answer;
    } cases[] = {
        {&certificates().selfSigned, "a0100;;"},  // the answer never arrives
        {&certificates().server, "a0100;x"},      // two parts only
        {&certificates().server, "a0000;x;y"},    // the installed version, not forced
    };
    for (const Case& c : cases) {
        testtls::TlsTestServer other;
        other.setHandler([&](const std::string&, const std::string&) { return std::make_pair(200, c.answer); });
        ASSERT_TRUE(other.start(*c.identity));
        NoticeWatcher watcher;
        // Not made through start(), which would name the fixture's server, not the one of this
        // case.
        auto notification = std::make_unique<ApplicationUpdateNotification>(
            nullptr, "Corvane Dravik", other.url("/update/debuggerUpdateCheckv9.php?version=10.0.0"),
            UpdateCheck::installedVersion, false, true);
        // The timer stops once the check is over, whatever its outcome.
        ASSERT_TRUE(pumpUntil([&] { return !notification->IsTimerRunning(); })) << c.answer;
        EXPECT_EQ(watcher.shown, 0) << c.answer;
    }
}

TEST_F(UpdateNotificationTest, AServerThatNeverAnswersDoesNotHoldUpTheExit) {
    ASSERT_TRUE(server.start(certificates().server));
    auto notification = start(server.url("/silent"));
    // The worker is inside its request when the program ends.
    ASSERT_TRUE(pumpUntil([&] { return server.handshakesCompleted() >= 1; }));
    // Without this the test would prove nothing: a finished worker never delays the exit.
    EXPECT_FALSE(notification->GetState().done.load());
    // Ending aborts the transfer through the stop flag: the exit is not held until the request
    // layer's own 60-second stall limit.
    auto ending = std::async(std::launch::async, [&] { notification.reset(); });
    // The notification is destroyed on another thread so that the wait can be timed; 30 seconds is
    // half the stall limit, so running into that limit fails here.
    EXPECT_EQ(ending.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The task uses the local pointer and must be over before the test returns, even when the
    // check above failed.
    ending.wait();
}

TEST_F(UpdateNotificationTest, AnOversizedAnswerFailsTheCheckWithALogLine) {
    ASSERT_TRUE(server.start(certificates().server));
    // Offers 1 GiB (1ull << 30), 16384 times the 65536 bytes the check accepts.
    server.streamAnswer("/update/debuggerUpdateCheckv9.php", 1ull << 30);
    NoticeWatcher watcher;
    auto notification = start(server.url("/update/debuggerUpdateCheckv9.php?version=10.0.0"));
    ASSERT_TRUE(pumpUntil([&] { return !notification->IsTimerRunning(); }));
    EXPECT_EQ(watcher.shown, 0);
    EXPECT_NE(log.text().find("the reply is larger than 65536 bytes"), std::string::npos) << log.text();
    // 64 MiB is a sixteenth of what was offered: the transfer was cut off early, not read to its
    // end and then refused.
    EXPECT_LT(server.streamedBytes(), 64ull << 20);
}
