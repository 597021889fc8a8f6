// The real CorvaneCrashReporter without any display: runs that show no dialog end as they
// should (delivered or not, the given file consumed), a run that would ask has its answer as
// "no", and replies far larger than any the reporter reads leave its memory bounded, measured
// from outside while it runs. Breakpad's diagnostics stay off its standard error.

#include "../ReporterTestServices.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string accessToken = "DummyToken0123456789abcdefghijABCDEFGHIJ01";

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Resident memory of a running process in kB (0 once it is gone).
long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

struct Outcome {
    int exitCode = -1;
    long peakKb = 0;
    std::string standardError;
};

class HeadlessRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        authority_ = testtls::makeCertificate({"Headless CA", {}, true}, nullptr);
        server_ = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1"}}, &authority_);
        ASSERT_TRUE(service_.start(server_));
        ASSERT_TRUE(proxy_.start(server_));
        root_ = root.path().substr(0, root.path().size() - 1);
        data_ = root_ + "/data";
        config_ = root_ + "/config";
        fs::create_directories(data_);
        fs::create_directories(config_ + "/dravik");
        dumps_ = data_ + "/Corvane Crash Reporter/dumps";
        fs::create_directories(dumps_);
        testtls::writePem(root_ + "/ca.pem", authority_.certificate);
        writeSettings(true, false);
    }

    void writeSettings(bool withService, bool withInHouse) {
        std::ofstream ini(config_ + "/dravik/system.ini");
        ini << "https.caFile = " << root_ << "/ca.pem\n";
        if (withService) ini << "crashReport.serviceAddress = " << service_.address() << "\n";
        if (withInHouse) ini << "crashReport.uploadAddress = " << proxy_.address() << "\n";
        ini << "crashReport.accessToken = " << accessToken << "\n";
        ini << "crashReport.diagnosticTool = /bin/true\n";
    }

    std::string makeDump() {
        std::string output;
        testsupport::runProgram({DEEP_CRASH_PROGRAM, dumps_}, output, false);
        return output.substr(0, output.find('\n'));
    }

    std::vector<std::string> crashArguments(const std::string& dump) {
        return {"-app",  "2", "-version", "10.0.0", "-revision", "37260MA", "-exe", "/opt/corvane/dravik",
                "-dump", dump};
    }

    // Runs the reporter with no display in its environment, sampling its resident memory.
    Outcome run(const std::vector<std::string>& arguments) {
        std::vector<std::string> environment = {"HOME=" + root_,
                                                "PATH=/usr/bin:/bin",
                                                "XDG_DATA_HOME=" + data_,
                                                "XDG_CONFIG_HOME=" + config_,
                                                "XDG_RUNTIME_DIR=" + root_,
                                                "LANG=C.UTF-8"};
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argumentsWithProgram = {CRASH_REPORTER};
        argumentsWithProgram.insert(argumentsWithProgram.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : argumentsWithProgram) argv.push_back(argument.data());
        argv.push_back(nullptr);

        const std::string errorFile = root_ + "/stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        Outcome outcome;
        int spawned = posix_spawn(&pid, CRASH_REPORTER, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return outcome;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            outcome.peakKb = std::max(outcome.peakKb, residentKb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.standardError = readWhole(errorFile);
        return outcome;
    }

    TempDir root;
    testtls::KeyPair authority_, server_;
    RecordingService service_, proxy_;
    std::string root_, data_, config_, dumps_;
};

TEST_F(HeadlessRunTest, ScriptErrorRunsNeedNoDisplay) {
    struct Case {
        int status;
        int exitCode;
    };
    for (const Case& c : {Case{200, 0}, Case{500, 1}}) {
        SCOPED_TRACE(c.status);
        service_.reset();
        service_.answer("/ingress/public/luaError.php", c.status, "");
        const std::string lua = root_ + "/script error.txt";
        std::ofstream(lua) << "[string \"main.lua\"]:3: attempt to call a nil value";
        Outcome outcome = run({"-app", "2", "-version", "10.0.0", "-revision", "r", "-lua", lua});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.standardError;
        EXPECT_FALSE(fs::exists(lua)) << "the file is consumed in every case";
        std::vector<Received> got = service_.take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].path, "/ingress/public/luaError.php");
        EXPECT_EQ(got[0].body, "[string \"main.lua\"]:3: attempt to call a nil value");
    }
}

TEST_F(HeadlessRunTest, CrashRunsSendWithoutAskingOrAreNotDeliveredWithoutADisplay) {
    service_.answer("/ingress/public/reportCrash.php", 200, "upload-token");
    service_.answer("/ingress/public/uploadCrash.php", 200, "");

    // Consent would be asked: without a display that is a "no"; the dump is consumed.
    std::string dump = makeDump();
    ASSERT_TRUE(fs::exists(dump));
    Outcome asked = run(crashArguments(dump));
    EXPECT_EQ(asked.exitCode, 1) << asked.standardError;
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_TRUE(service_.take().empty());

    // "-send": delivered without a window; Breakpad's processor and symbol dumper say nothing.
    dump = makeDump();
    std::vector<std::string> arguments = crashArguments(dump);
    arguments.push_back("-send");
    Outcome sent = run(arguments);
    EXPECT_EQ(sent.exitCode, 0) << sent.standardError;
    EXPECT_FALSE(fs::exists(dump));
    std::vector<Received> got = service_.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].path, "/ingress/public/uploadCrash.php");
    std::string hash = got[0].header("X-CV-StackHash");
    EXPECT_NE(hash, std::string(64, '0')) << "the dump was processed";
    EXPECT_EQ(std::count(sent.standardError.begin(), sent.standardError.end(), '\n'), 0) << sent.standardError;

    // With "crashReport.verbose" the processor's diagnostics come back.
    std::ofstream(config_ + "/dravik/system.ini", std::ios::app) << "crashReport.verbose = true\n";
    dump = makeDump();
    arguments = crashArguments(dump);
    arguments.push_back("-send");
    Outcome verbose = run(arguments);
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_GT(std::count(verbose.standardError.begin(), verbose.standardError.end(), '\n'), 10);
}

// A report answer that would smuggle header lines (and a second request) into the upload: the
// real program refuses the token, sends nothing more and reports failure; the dump is consumed.
TEST_F(HeadlessRunTest, AnInjectedUploadTokenFailsTheRun) {
    service_.answer("/ingress/public/reportCrash.php", 200,
                    "TOK\r\nX-Injected: yes\r\nContent-Length: 0\r\n\r\nPOST /ingress/public/uploadCrash.php "
                    "HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Injected: yes\r\n\r\n");
    service_.answer("/ingress/public/uploadCrash.php", 200, "");
    std::string dump = makeDump();
    std::vector<std::string> arguments = crashArguments(dump);
    arguments.push_back("-send");
    Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.standardError.find("unusable upload token"), std::string::npos) << outcome.standardError;
    EXPECT_FALSE(fs::exists(dump));
    std::vector<Received> got = service_.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/ingress/public/reportCrash.php");
    for (const Received& r : got) EXPECT_EQ(r.header("X-Injected"), "<none>");
}

// A "-version" or "-revision" with a line break would add header lines to the report request:
// the real program takes the command line as invalid, says why, sends nothing and consumes the
// dump as for any invalid command line.
TEST_F(HeadlessRunTest, AControlByteInAVersionOrRevisionMakesTheCommandLineInvalid) {
    service_.answer("/ingress/public/reportCrash.php", 200, "TOK");
    service_.answer("/ingress/public/uploadCrash.php", 200, "");
    struct Case {
        const char* key;
        std::string value;
    };
    const Case cases[] = {{"-version", "10.0.0\r\nX-Injected: yes"},
                          {"-revision", "37260MA\nX-Injected: yes"},
                          {"-revision", std::string("37260MA\x7f")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string dump = makeDump();
        std::vector<std::string> arguments = crashArguments(dump);
        *(std::find(arguments.begin(), arguments.end(), c.key) + 1) = c.value;
        arguments.push_back("-send");
        Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.standardError.find(std::string("Error: The value of ") + c.key +
                                             " holds a line break or another control character"),
                  std::string::npos)
            << outcome.standardError;
        EXPECT_FALSE(fs::exists(dump));
        EXPECT_TRUE(service_.take().empty());
    }
}

// 1 GB answers to the report request and to the in-house probe: the reporter's memory stays
// far below it, the report request fails (logged) and the probe only makes the run public, so
// the dump still arrives.
TEST_F(HeadlessRunTest, HugeRepliesLeaveTheReporterSmall) {
    const uint64_t gigabyte = 1ull << 30;
    const long limitKb = 200 * 1024;

    service_.answerHuge("/ingress/public/reportCrash.php", gigabyte);
    std::string dump = makeDump();
    std::vector<std::string> arguments = crashArguments(dump);
    arguments.push_back("-send");
    Outcome report = run(arguments);
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_GT(report.peakKb, 0);
    EXPECT_LT(report.peakKb, limitKb);
    EXPECT_NE(report.standardError.find("the reply is larger than"), std::string::npos) << report.standardError;
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_LT(service_.hugeBytesSent(), 64ull << 20);

    service_.reset();
    service_.answer("/ingress/public/reportCrash.php", 200, "upload-token");
    service_.answer("/ingress/public/uploadCrash.php", 200, "");
    writeSettings(true, true);
    proxy_.answerHuge("/api/mantisUrl.php", gigabyte);
    dump = makeDump();
    arguments = crashArguments(dump);
    arguments.push_back("-send");
    Outcome probe = run(arguments);
    EXPECT_EQ(probe.exitCode, 0) << probe.standardError;
    EXPECT_LT(probe.peakKb, limitKb);
    std::vector<Received> got = service_.take();
    ASSERT_EQ(got.size(), 2u);
    const std::string zip = root_ + "/report.zip";
    std::ofstream(zip, std::ios::binary) << got[1].body;
    std::string listing;
    ASSERT_EQ(testsupport::runProgram({"unzip", "-Z1", zip}, listing), 0) << listing;
    EXPECT_EQ(listing.substr(0, listing.find('\n')), "dump.dmp");
}

}  // namespace
