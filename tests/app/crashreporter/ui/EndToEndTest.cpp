// A real crash of dravik delivered end to end: dravik (fresh profile under a folder with
// non-ASCII letters) crashes through its test-only trigger, Breakpad writes the dump, the real
// CorvaneCrashReporter starts, asks for consent, Send is pressed with xdotool, and a local HTTPS
// service of ours receives the report and the archive. A second crash is then sent without
// asking and with the same signature.

#include "../ReporterTestServices.h"
#include "support/RunOnStack.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const std::string accessToken = "DummyToken0123456789abcdefghijABCDEFGHIJ01";
const std::string screenshots = std::string(DRAVIK_BINARY_DIR) + "/tests/screenshots/crashreporter";

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (builtWithSanitizer) GTEST_SKIP() << "a sanitizer takes the crash signal before the crash handler can";
        authority_ = testtls::makeCertificate({"End To End CA", {}, true}, nullptr);
        server_ = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1"}}, &authority_);
        ASSERT_TRUE(service_.start(server_));
        root_ = root.path().substr(0, root.path().size() - 1);
        data_ = root_ + "/dåta ünïcode";
        run_ = root_ + "/run";
        config_ = root_ + "/config";
        fs::create_directories(data_);
        fs::create_directories(run_);
        chmod(run_.c_str(), 0700);
        fs::create_directories(config_ + "/dravik");
        testtls::writePem(root_ + "/ca.pem", authority_.certificate);
        std::ofstream(config_ + "/dravik/system.ini") << "https.caFile = " << root_ << "/ca.pem\n"
                                                      << "crashReport.serviceAddress = " << service_.address() << "\n"
                                                      << "crashReport.accessToken = " << accessToken << "\n";
        service_.answer("/ingress/public/reportCrash.php", 200, "upload-token");
        service_.answer("/ingress/public/uploadCrash.php", 200, "");
        reporterFolder_ = data_ + "/Corvane Crash Reporter";
    }

    // Starts dravik with the crash trigger; returns its process id.
    pid_t startCrashingDravik() {
        pid_t child = fork();
        if (child == 0) {
            setenv("XDG_DATA_HOME", data_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
            setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
            setenv("DRAVIK_TEST_CRASH", "1", 1);
            std::string program = std::string(DRAVIK_BINARY_DIR) + "/bin/dravik";
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    }

    std::string findReporterWindow() {
        std::string output;
        testsupport::runProgram({"xdotool", "search", "--onlyvisible", "--name", "Corvane Crash Reporter"}, output,
                                false);
        return output.substr(0, output.find('\n'));
    }

    std::vector<Received> waitForRequests(size_t count) {
        std::vector<Received> all;
        TestSupport::waitUntil(
            [&] {
                for (Received& r : service_.take()) all.push_back(std::move(r));
                return all.size() >= count;
            },
            {}, std::chrono::seconds(120));
        return all;
    }

    bool dumpsGone() {
        std::string dumps = reporterFolder_ + "/dumps";
        return fs::is_directory(dumps) && fs::is_empty(dumps);
    }

    TempDir root;
    testtls::KeyPair authority_, server_;
    RecordingService service_;
    std::string root_, data_, run_, config_, reporterFolder_;
};

TEST_F(EndToEndTest, RealCrashOfDravikIsReportedWithConsentThenAutomatically) {
    pid_t first = startCrashingDravik();
    std::string window;
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return !(window = findReporterWindow()).empty(); }, {}, std::chrono::seconds(120)))
        << "no consent dialog";
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    fs::create_directories(screenshots);
    std::string ignored;
    testsupport::runProgram({"import", "-window", "root", screenshots + "/end_to_end_consent.png"}, ignored);
    EXPECT_TRUE(service_.take().empty()) << "nothing is sent before consent";

    // Send, with "Send automatically next time" ticked: Tab brings the focus to the first button
    // in keyboard order (Send), Return presses it.
    usleep(500000);  // a dialog just mapped may not take keys yet on a busy machine
    testsupport::runProgram({"xdotool", "windowfocus", "--sync", window}, ignored);
    testsupport::runProgram({"xdotool", "key", "--clearmodifiers", "Tab"}, ignored);
    testsupport::runProgram({"xdotool", "key", "--clearmodifiers", "Return"}, ignored);

    std::vector<Received> got = waitForRequests(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].path, "/ingress/public/reportCrash.php");
    EXPECT_EQ(got[0].header("X-CV-AppID"), "2");
    EXPECT_EQ(got[0].header("X-CV-AppVersion"), "10.0.0");
    EXPECT_EQ(got[0].header("X-CV-Token"), accessToken);
    std::string hash = got[0].header("X-CV-StackHash");
    ASSERT_EQ(hash.size(), 64u);
    EXPECT_TRUE(hash[0] == '2' || hash[0] == '3') << hash;
    EXPECT_NE(hash.substr(1), std::string(63, '0'));
    EXPECT_EQ(got[1].path, "/ingress/public/uploadCrash.php");
    EXPECT_EQ(got[1].header("X-CV-Token"), "upload-token");

    // The archive, read with unzip; the dump in it read by Breakpad's own minidump_stackwalk.
    std::string zip = root_ + "/report.zip";
    std::ofstream(zip, std::ios::binary) << got[1].body;
    std::string listing;
    ASSERT_EQ(testsupport::runProgram({"unzip", "-Z1", zip}, listing), 0) << listing;
    std::vector<std::string> names;
    std::istringstream lines(listing);
    for (std::string name; std::getline(lines, name);) names.push_back(name);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"dump.dmp", "dxdiag.xml", "sysinfo.txt", "dravik.xml"}));
    std::string profile = data_ + "/Corvane Dravik 10.0.0/";
    if (fs::exists(profile + "dravik_log.txt") && fs::file_size(profile + "dravik_log.txt") > 0) {
        EXPECT_NE(std::find(names.begin(), names.end(), "dravik_log.txt"), names.end());
    }
    std::string extracted = root_ + "/extracted";
    fs::create_directories(extracted);
    ASSERT_EQ(testsupport::runProgram({"unzip", "-q", zip, "-d", extracted}, ignored), 0) << ignored;
    std::string walk;
    EXPECT_EQ(testsupport::runProgram({MINIDUMP_STACKWALK, extracted + "/dump.dmp"}, walk, false), 0);
    EXPECT_NE(walk.find("Crash reason:  SIGSEGV"), std::string::npos) << walk.substr(0, 400);
    std::string lint;
    EXPECT_EQ(testsupport::runProgram({"xmllint", "--noout", extracted + "/dxdiag.xml"}, lint), 0) << lint;
    EXPECT_EQ(readWhole(extracted + "/dravik.xml"), readWhole(profile + "dravik.xml"));

    // The dump is consumed; the consent's check box is remembered.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return dumpsGone(); }));
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return readWhole(reporterFolder_ + "/crashReporter.xml").find("<autoSubmit>true</autoSubmit>") !=
               std::string::npos;
    }));

    // The second crash goes without a dialog, with the same signature.
    pid_t second = startCrashingDravik();
    waitpid(second, &status, 0);
    std::vector<Received> again = waitForRequests(2);
    ASSERT_EQ(again.size(), 2u) << "the second report did not arrive (a dialog would hold it)";
    EXPECT_EQ(again[0].header("X-CV-StackHash"), hash);
    EXPECT_TRUE(findReporterWindow().empty());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return dumpsGone(); }));
}

}  // namespace

namespace {

// The in-house road with the real program: the proxy answers the probe with a ticket template and
// the post with a crash address; the result dialog shows the link and "Create ticket"; ticking it
// opens the ticket address in the "browser", a recorder registered as the https handler in the
// test's own XDG folders, which fetches the address from the ticket service.
class InHouseEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        authority_ = testtls::makeCertificate({"In-House CA", {}, true}, nullptr);
        server_ = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1"}}, &authority_);
        ASSERT_TRUE(proxy_.start(server_));
        ASSERT_TRUE(tickets_.start(server_));
        ASSERT_TRUE(public_.start(server_));
        root_ = root.path().substr(0, root.path().size() - 1);
        data_ = root_ + "/dåta";
        config_ = root_ + "/config";
        fs::create_directories(data_ + "/applications");
        fs::create_directories(config_ + "/dravik");
        testtls::writePem(root_ + "/ca.pem", authority_.certificate);
        std::ofstream(config_ + "/dravik/system.ini") << "https.caFile = " << root_ << "/ca.pem\n"
                                                      << "crashReport.serviceAddress = " << public_.address() << "\n"
                                                      << "crashReport.uploadAddress = " << proxy_.address() << "\n"
                                                      << "crashReport.accessToken = " << accessToken << "\n";
        // The browser stand-in.
        opened_ = root_ + "/opened.txt";
        std::string recorder = root_ + "/recorder.sh";
        std::ofstream(recorder) << "#!/bin/sh\necho \"$1\" >> '" << opened_ << "'\n"
                                << "exec curl -s --cacert '" << root_ << "/ca.pem' \"$1\" > /dev/null\n";
        chmod(recorder.c_str(), 0755);
        std::ofstream(data_ + "/applications/recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder << " %u\n"
            << "MimeType=x-scheme-handler/https;x-scheme-handler/http;\n";
        std::ofstream(config_ + "/mimeapps.list") << "[Default Applications]\nx-scheme-handler/https=recorder.desktop\n"
                                                  << "x-scheme-handler/http=recorder.desktop\n";
        public_.answer("/ingress/public/reportCrash.php", 200, "");
    }

    pid_t startReporter(const std::string& dump) {
        pid_t child = fork();
        if (child == 0) {
            setenv("XDG_DATA_HOME", data_.c_str(), 1);
            setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(CRASH_REPORTER, CRASH_REPORTER, "-app", "2", "-version", "10.0.0", "-revision", "37260MA", "-exe",
                  "/opt/corvane/dravik", "-dump", dump.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    }

    std::string makeDump() {
        std::string output;
        fs::create_directories(root_ + "/dumps");
        testsupport::runProgram({DEEP_CRASH_PROGRAM, root_ + "/dumps"}, output, false);
        return output.substr(0, output.find('\n'));
    }

    std::string waitForWindow() {
        std::string window;
        TestSupport::waitUntil(
            [&] {
                std::string output;
                testsupport::runProgram({"xdotool", "search", "--onlyvisible", "--name", "Corvane Crash Reporter"},
                                        output, false);
                window = output.substr(0, output.find('\n'));
                return !window.empty();
            },
            {}, std::chrono::seconds(120));
        return window;
    }

    // Ticks "Create ticket" and presses OK: keyboard order is OK, Create ticket, the link.
    void tickAndConfirm(const std::string& window, const std::string& screenshot) {
        std::string ignored;
        usleep(500000);  // a dialog just mapped may not take keys yet on a busy machine
        testsupport::runProgram({"xdotool", "windowfocus", "--sync", window}, ignored);
        testsupport::runProgram({"xdotool", "key", "--clearmodifiers", "Tab", "Tab", "space"}, ignored);
        usleep(300000);  // only so the picture shows the tick
        fs::create_directories(screenshots);
        testsupport::runProgram({"import", "-window", "root", screenshots + "/" + screenshot + ".png"}, ignored);
        testsupport::runProgram({"xdotool", "key", "--clearmodifiers", "shift+Tab", "Return"}, ignored);
    }

    // The exit code; a reporter still running after the hang limit is killed (-1).
    int waitForExit(pid_t child) {
        int status = 0;
        if (!TestSupport::waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; })) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    TempDir root;
    testtls::KeyPair authority_, server_;
    RecordingService proxy_, tickets_, public_;
    std::string root_, data_, config_, opened_;
};

TEST_F(InHouseEndToEndTest, ResultDialogOpensTheTicketOnTheInHouseHostOnly) {
    const std::string crashUrl = proxy_.address() + "/crash/view.php?id=42";
    const std::string ticketHost = "https://127.0.0.1:" + tickets_.address().substr(tickets_.address().rfind(':') + 1);
    proxy_.answer("/api/mantisUrl.php", 200, ticketHost + "/ticket?crash=$$CRASH_URL$$");
    proxy_.answer("/proxy/crash.php", 200, crashUrl);
    tickets_.answer("/ticket", 200, "ticket form");

    pid_t reporter = startReporter(makeDump());
    std::string window = waitForWindow();
    ASSERT_FALSE(window.empty()) << "no result dialog";
    tickAndConfirm(window, "end_to_end_inhouse");
    EXPECT_EQ(waitForExit(reporter), 0);

    std::vector<Received> proxied = proxy_.take();
    ASSERT_EQ(proxied.size(), 2u);
    EXPECT_EQ(proxied[1].path, "/proxy/crash.php");
    EXPECT_TRUE(public_.take().empty()) << "the proxy stored the report: no public requests";
    std::vector<Received> fetched;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (Received& r : tickets_.take()) fetched.push_back(std::move(r));
        return !fetched.empty();
    })) << "the browser never asked the ticket service";
    EXPECT_EQ(fetched[0].method, "GET");
    EXPECT_EQ(fetched[0].path, "/ticket?crash=" + crashUrl);

    // A template naming another host is not opened, even with the box ticked.
    fs::remove(opened_);
    proxy_.answer("/api/mantisUrl.php", 200, "https://tickets.elsewhere.invalid/new?crash=$$CRASH_URL$$");
    reporter = startReporter(makeDump());
    window = waitForWindow();
    ASSERT_FALSE(window.empty());
    tickAndConfirm(window, "end_to_end_inhouse_other_host");
    EXPECT_EQ(waitForExit(reporter), 0);
    EXPECT_FALSE(fs::exists(opened_));
    EXPECT_TRUE(tickets_.take().empty());
}

}  // namespace

namespace {

// A script-error run of the real program: the file is posted with its headers and deleted.
TEST_F(InHouseEndToEndTest, ScriptErrorFileIsPostedAndDeleted) {
    public_.answer("/ingress/public/luaError.php", 200, "");
    std::string lua = data_ + "/script error ü.txt";
    std::ofstream(lua) << "[string \"main.lua\"]:3: attempt to index a nil value";
    pid_t child = fork();
    if (child == 0) {
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        execl(CRASH_REPORTER, CRASH_REPORTER, "-app", "2", "-version", "10.0.0", "-revision", "37260MA", "-lua",
              lua.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_EQ(waitForExit(child), 0);
    EXPECT_FALSE(fs::exists(lua));
    std::vector<Received> got = public_.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/ingress/public/luaError.php");
    EXPECT_EQ(got[0].body, "[string \"main.lua\"]:3: attempt to index a nil value");
    // The proxy does not answer the probe here: a public run, so no X-CV-ReportUser.
    EXPECT_EQ(got[0].headerNames(), (std::vector<std::string>{"Content-Type", "X-CV-CrashVersion", "X-CV-Token",
                                                              "X-CV-AppID", "X-CV-AppVersion", "X-CV-AppRevision"}));
    EXPECT_EQ(got[0].header("User-Agent"), "Corvane Engine");
}

}  // namespace

namespace {

// An in-house address over plain HTTP: the real program never contacts it and asks the user.
TEST_F(InHouseEndToEndTest, PlainHttpInHouseAddressIsRefusedAndConsentAsked) {
    std::string plain = "http://127.0.0.1:" + proxy_.address().substr(proxy_.address().rfind(':') + 1);
    std::ofstream(config_ + "/dravik/system.ini") << "https.caFile = " << root_ << "/ca.pem\n"
                                                  << "crashReport.serviceAddress = " << public_.address() << "\n"
                                                  << "crashReport.uploadAddress = " << plain << "\n"
                                                  << "crashReport.accessToken = " << accessToken << "\n";
    proxy_.answer("/api/mantisUrl.php", 200, plain + "/ticket");
    int before = proxy_.connections();
    pid_t reporter = startReporter(makeDump());
    std::string window = waitForWindow();
    ASSERT_FALSE(window.empty()) << "no consent dialog";
    std::string ignored;
    fs::create_directories(screenshots);
    testsupport::runProgram({"import", "-window", "root", screenshots + "/end_to_end_plain_http_consent.png"}, ignored);
    // Cancel: Tab to Send, Tab to Cancel, Return.
    usleep(500000);
    testsupport::runProgram({"xdotool", "windowfocus", "--sync", window}, ignored);
    testsupport::runProgram({"xdotool", "key", "--clearmodifiers", "Tab", "Tab", "Return"}, ignored);
    EXPECT_EQ(waitForExit(reporter), 1);
    EXPECT_EQ(proxy_.connections(), before);
    EXPECT_TRUE(proxy_.take().empty());
    EXPECT_TRUE(public_.take().empty()) << "refused: nothing is sent";
}

}  // namespace
