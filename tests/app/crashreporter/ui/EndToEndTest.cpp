// A real crash of dravik delivered end to end: dravik (fresh profile under a folder with
// non-ASCII letters) crashes through its test-only trigger, Breakpad writes the dump, the real
// CorvaneCrashReporter starts, asks for consent, Send is pressed with xdotool, and a local HTTPS
// service of ours receives the report and the archive. A second crash is then sent without
// asking and with the same signature.

#include "../ReporterTestServices.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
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
        testsupport::runProgram({"xdotool", "search", "--onlyvisible", "--name", "Corvane Crash Reporter"}, output, false);
        return output.substr(0, output.find('\n'));
    }

    std::vector<Received> waitForRequests(size_t count) {
        std::vector<Received> all;
        TestSupport::waitUntil(
            [&] {
                for (Received& r : service_.take())
                    all.push_back(std::move(r));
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
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !(window = findReporterWindow()).empty(); }, {},
                                       std::chrono::seconds(120)))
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
    for (std::string name; std::getline(lines, name);)
        names.push_back(name);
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
        return readWhole(reporterFolder_ + "/crashReporter.xml").find("<autoSubmit>true</autoSubmit>") != std::string::npos;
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
