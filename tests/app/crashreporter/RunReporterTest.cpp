// Whole runs of the reporter against local HTTPS services of our own (the public crash-report
// service and the in-house proxy), each recording what it received and answering from the
// test's table; the dialogs are answered by a recording stand-in.

#include "app/crashreporter/report/CrashReportTexts.h"
#include "app/crashreporter/report/ReportUpload.h"
#include "app/crashreporter/report/ReporterCommandLine.h"
#include "app/crashreporter/report/ReporterSettings.h"
#include "app/crashreporter/report/RunReporter.h"
#include "support/TempDir.h"
#include "base/xml/DomXMLFile.h"
#include "base/net/TlsTestServer.h"
#include "support/RunProgram.h"
#include "ReporterTestServices.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Written into the settings file and expected back in the X-CV-Token header of public reports. The
// upload that follows carries the service's own token instead, and requests to the in-house proxy
// carry none.
const std::string accessToken = "DummyToken0123456789abcdefghijABCDEFGHIJ01";  // 42 letters and digits

// Answers the reporter's dialogs from preset fields and records each call. Tests read the lengths
// of the lists to learn whether a dialog appeared at all, so they mostly use a new object for each
// run.
class RecordingUi : public ReporterUi {
public:
    bool askConsent(const std::string& exeName, bool& autoSend) override {
        consents.push_back(exeName);
        autoSend = tickAutoSend;
        return send;
    }
    bool showInHouseResult(const std::string& exeName, const std::string& crashUrl, const std::string& ticketUrl,
                           bool& createTicket) override {
        results.push_back({exeName, crashUrl, ticketUrl});
        // A ticket can be agreed to only when there is an address for it, whatever
        // tickCreateTicket says.
        createTicket = !ticketUrl.empty() && tickCreateTicket;
        return true;
    }
    void openInBrowser(const std::string& url) override { opened.push_back(url); }
    std::string userName() override { return "Zoë"; }

    // By default the user sends the report, leaves automatic sending unticked and wants the
    // ticket. A test changes just the answer it is about.
    bool send = true;
    bool tickAutoSend = false;
    bool tickCreateTicket = true;
    std::vector<std::string> consents;
    // One row per dialog, in the order program name, crash address, ticket address; the in-house
    // test reads them by index.
    std::vector<std::vector<std::string>> results;
    std::vector<std::string> opened;
};

// One environment for the whole binary: the HTTPS layer reads its CA file once per process.
struct Environment {
    TempDir root;
    // The authority signs the server's certificate and is the one the reporter is told to accept,
    // so both services can share a single server identity.
    testtls::KeyPair authority, server;
    RecordingService publicService, proxy;
    std::string config, data;

    // The order matters. The authority must exist before it can sign, and the services must be
    // running before the settings are written, because their addresses contain the ports they
    // listen on. Both variables are set before any reporter run looks for its folders.
    Environment() {
        authority = testtls::makeCertificate({"Reporter Test CA", {}, true}, nullptr);
        server = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1"}}, &authority);
        testtls::writePem(root / "ca.pem", authority.certificate);
        publicService.start(server);
        proxy.start(server);
        config = root / "config";
        data = root / "dåta ünïcode";  // non-ASCII letters in every path below it
        fs::create_directories(config + "/dravik");
        fs::create_directories(data);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        writeSettings(proxy.address());
    }
    // Replaces the whole settings file. An empty inHouse leaves out the proxy's line, and
    // withPublic set to false leaves out the public service's, so a test can run without either.
    // The remaining lines are the same each time.
    void writeSettings(const std::string& inHouse, bool withPublic = true) {
        std::ofstream ini(config + "/dravik/system.ini");
        ini << "https.caFile = " << root / "ca.pem"
            << "\n";
        if (withPublic) ini << "crashReport.serviceAddress = " << publicService.address() << "\n";
        if (!inHouse.empty()) ini << "crashReport.uploadAddress = " << inHouse << "\n";
        ini << "crashReport.accessToken = " << accessToken << "\n";
        ini << "crashReport.diagnosticTool = " << DXDIAG_STAND_IN << "\n";
    }
    // The reporter's own folder below XDG_DATA_HOME. The dumps and crashReporter.xml lie in it, so
    // removing it puts the reporter back to its first run.
    std::string folder() const { return data + "/Corvane Crash Reporter"; }
};

// The first call creates the certificates, starts both services and sets the variables; later
// calls return the same object. The destructor does not run, which is why the shutdown class below
// stops the services explicitly.
Environment& environment() {
    static Environment* env = new Environment();  // lives until the process ends
    return *env;
}

// The services' threads end with the tests, although the environment itself stays.
class ServicesShutdown : public ::testing::Environment {
public:
    void TearDown() override {
        environment().publicService.stop();
        environment().proxy.stop();
    }
};
::testing::Environment* const servicesShutdown = ::testing::AddGlobalTestEnvironment(new ServicesShutdown);

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names of the entries of a ZIP held in memory, read with minizip's reader.
std::vector<std::string> archiveEntries(const std::string& bytes, const std::string& scratch) {
    // Closed at the end of the statement, so the file is complete when minizip opens it.
    std::ofstream(scratch, std::ios::binary) << bytes;
    std::vector<std::string> names;
    unzFile zip = unzOpen(scratch.c_str());
    // Bytes that are no ZIP give an empty list rather than a failure of their own; the caller's
    // comparison then fails.
    if (!zip) return names;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info info{};
        unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.push_back(name);
    }
    unzClose(zip);
    return names;
}

class RunReporterTest : public ::testing::Test {
protected:
    // The services and the settings file outlive a single test, so recorded requests, prepared
    // answers and addresses are put back here. Removing the reporter's folder also deletes
    // crashReporter.xml, so consent stored by one test cannot silence the dialog in the next.
    void SetUp() override {
        Environment& env = environment();
        env.publicService.reset();
        env.proxy.reset();
        env.writeSettings(env.proxy.address());
        fs::remove_all(env.folder());
        dumps_ = env.folder() + "/dumps";
        fs::create_directories(dumps_);
        work_ = env.data + "/work";
        fs::create_directories(work_);
    }
    void TearDown() override { fs::remove_all(work_); }

    // A real minidump (from the crashing helper) in the dumps folder.
    std::string makeDump() {
        // The helper crashes on purpose, so its exit status says nothing and is not looked at. The
        // path of the dump is the first line it prints.
        std::string output;
        testsupport::runProgram({DEEP_CRASH_PROGRAM, dumps_}, output, false);
        return output.substr(0, output.find('\n'));
    }

    // Calls the reporter in this process as main would. The program name is inserted before the
    // pointers are collected, because changing the vector afterwards could leave them dangling.
    // The closing null pointer is not part of the count.
    int run(std::vector<std::string> arguments, RecordingUi& ui) {
        arguments.insert(arguments.begin(), "/opt/corvane/CorvaneCrashReporter");
        std::vector<const char*> argv;
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        return runReporter(static_cast<int>(arguments.size()), argv.data(), ui);
    }

    // A complete, valid crash command line. What follows "--" are attachments; the two profile
    // files exist only in tests that write them and are otherwise skipped by the reporter. Options
    // added by a test go to the front, ahead of "--".
    std::vector<std::string> crashArguments(const std::string& dump) {
        return {"-app",
                "2",
                "-version",
                "10.0.0",
                "-revision",
                "37260MA",
                "-exe",
                "/opt/corvane/dravik",
                "-dump",
                dump,
                "--",
                work_ + "/dravik.xml",
                work_ + "/dravik_log.txt"};
    }

    std::string dumps_, work_;
};

TEST_F(RunReporterTest, PublicCrashIsReportedWithHeadersInOrderAndTheArchiveUploaded) {
    Environment& env = environment();
    // The body of the first answer is the token for the upload. An empty body there would end the
    // run after the report.
    env.publicService.answer("/ingress/public/reportCrash.php", 200, "upload-token-1");
    env.publicService.answer("/ingress/public/uploadCrash.php", 200, "");
    std::ofstream(work_ + "/dravik.xml") << "<settings/>";
    std::ofstream(work_ + "/dravik_log.txt") << "log line\n";
    std::string dump = makeDump();
    // Fatal, so that a helper that wrote no dump is not mistaken for a fault in the reporter.
    ASSERT_TRUE(fs::exists(dump));
    std::string dumpBytes = readWhole(dump);

    RecordingUi ui;
    EXPECT_EQ(run(crashArguments(dump), ui), 0);
    // The dialog gets the bare program name, "dravik", although the command line gave its full
    // path.
    EXPECT_EQ(ui.consents, std::vector<std::string>{"dravik"});
    EXPECT_TRUE(ui.results.empty());
    EXPECT_FALSE(fs::exists(dump)) << "the dump is consumed";

    // The probe went to the proxy (no answer there: public run).
    std::vector<Received> probe = env.proxy.take();
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0].method, "GET");
    // The recorded path keeps its query, while the service looks up answers without it. No answer
    // is prepared for this path after the reset, so the service replied with 404.
    EXPECT_EQ(probe[0].path, "/api/mantisUrl.php?appId=2");
    EXPECT_EQ(probe[0].header("User-Agent"), "Corvane Engine");

    std::vector<Received> got = env.publicService.take();
    // One request for the report and one for the upload, in this order; fatal because both are
    // indexed below.
    ASSERT_EQ(got.size(), 2u);
    const Received& report = got[0];
    EXPECT_EQ(report.method, "POST");
    EXPECT_EQ(report.path, "/ingress/public/reportCrash.php");
    // The comparison covers order as well as presence. headerNames leaves out the headers that
    // libcurl adds itself, which may depend on the library's version. Content-Type comes last here
    // but first in the upload.
    EXPECT_EQ(report.headerNames(),
              (std::vector<std::string>{"X-CV-CrashVersion", "X-CV-Token", "X-CV-AppID", "X-CV-AppVersion",
                                        "X-CV-AppRevision", "X-CV-StackHash", "Content-Type"}));
    EXPECT_EQ(report.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(report.header("X-CV-Token"), accessToken);
    EXPECT_EQ(report.header("X-CV-AppID"), "2");
    EXPECT_EQ(report.header("X-CV-AppVersion"), "10.0.0");
    EXPECT_EQ(report.header("X-CV-AppRevision"), "37260MA");
    EXPECT_EQ(report.header("User-Agent"), "Corvane Engine");
    std::string hash = report.header("X-CV-StackHash");
    // The length is checked before the first character is read. The remaining characters are not
    // fixed by this test.
    ASSERT_EQ(hash.size(), 64u);
    EXPECT_TRUE(hash[0] == '2' || hash[0] == '3') << hash;
    // The report consists of headers alone; the archive travels in the second request, once a
    // token has been given.
    EXPECT_TRUE(report.body.empty());

    const Received& upload = got[1];
    EXPECT_EQ(upload.path, "/ingress/public/uploadCrash.php");
    EXPECT_EQ(upload.headerNames(), (std::vector<std::string>{"Content-Type", "X-CV-CrashVersion", "X-CV-Token"}));
    EXPECT_EQ(upload.header("Content-Type"), "application/octet-stream");
    // This must be the token from the report's answer and not the configured one. The upload
    // carries no application headers, so the token is what the two requests have in common.
    EXPECT_EQ(upload.header("X-CV-Token"), "upload-token-1");
    EXPECT_EQ(archiveEntries(upload.body, work_ + "/got.zip"),
              (std::vector<std::string>{"dump.dmp", "dxdiag.xml", "sysinfo.txt", "dravik.xml", "dravik_log.txt"}));

    // Settings file written at the first run, exactly the default.
    EXPECT_EQ(readWhole(env.folder() + "/crashReporter.xml"), defaultSettingsText);
}

TEST_F(RunReporterTest, GpuCrashIsSignedFromItsStatusFile) {
    Environment& env = environment();
    env.publicService.answer("/ingress/public/reportCrash.php", 200, "tok");
    env.publicService.answer("/ingress/public/uploadCrash.php", 200, "");
    std::ofstream(work_ + "/status.json") << "{\"detector\":\"det\",\"gpuStatus\":5}";
    std::ofstream(work_ + "/gpu.log") << "gpu log\n";
    // The list names one file per line, and their order here is the order in which they appear in
    // the archive.
    std::ofstream(work_ + "/list.txt") << work_ << "/gpu.log\n" << work_ << "/status.json\n";
    std::vector<std::string> arguments = crashArguments(makeDump());
    // Inserted at the front, since after "--" it would stand among the attachments.
    arguments.insert(arguments.begin(), {"-gpuCrash", work_ + "/list.txt"});
    RecordingUi ui;
    EXPECT_EQ(run(arguments, ui), 0);
    std::vector<Received> got = env.publicService.take();
    ASSERT_EQ(got.size(), 2u);
    // The exact value can be demanded here, unlike in the test of an ordinary crash, which checks
    // just the length and the first character.
    EXPECT_EQ(got[0].header("X-CV-StackHash"), "4df8687b6bdd368fd7a4bc7a97c8893ddf2e865a4aa32380d18c19e862f8edee");
    EXPECT_EQ(got[0].header("X-CV-GpuCrash"), "1");
    EXPECT_EQ(got[0].headerNames().back(), "Content-Type");
    // The list's files join the attachments (the missing profile files are skipped).
    EXPECT_EQ(archiveEntries(got[1].body, work_ + "/g.zip"),
              (std::vector<std::string>{"dump.dmp", "dxdiag.xml", "sysinfo.txt", "gpu.log", "status.json"}));
}

// Runs the same public crash against different answers. The exit code tells whether the report was
// delivered, and the list of paths shows how far the run got.
TEST_F(RunReporterTest, AnswerTable) {
    Environment& env = environment();
    struct Case {
        const char* name;
        int reportStatus;
        std::string reportBody;
        int uploadStatus;
        bool dumpReadable;
        int exitCode;
        std::vector<std::string> publicPaths;
    };
    // An empty token is a complete delivery without an upload. A failed report stops before the
    // upload even if its body holds a token. An upload answered with 201 counts as delivered, so
    // 200 is not the one status accepted.
    const std::vector<Case> cases = {
        {"report 200 with a token, upload 200",
         200,
         "tok",
         200,
         true,
         0,
         {"/ingress/public/reportCrash.php", "/ingress/public/uploadCrash.php"}},
        {"report 200 empty: no upload, delivered", 200, "", 200, true, 0, {"/ingress/public/reportCrash.php"}},
        {"report 500: not delivered", 500, "tok", 200, true, 1, {"/ingress/public/reportCrash.php"}},
        {"upload 500: not delivered",
         200,
         "tok",
         500,
         true,
         1,
         {"/ingress/public/reportCrash.php", "/ingress/public/uploadCrash.php"}},
        {"upload 201: delivered",
         200,
         "tok",
         201,
         true,
         0,
         {"/ingress/public/reportCrash.php", "/ingress/public/uploadCrash.php"}},
        {"unreadable dump: zero hash, still sent", 200, "", 200, false, 0, {"/ingress/public/reportCrash.php"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the answers of the previous row as well as its requests, so both answers are set
        // again for each row.
        env.publicService.reset();
        env.publicService.answer("/ingress/public/reportCrash.php", c.reportStatus, c.reportBody);
        env.publicService.answer("/ingress/public/uploadCrash.php", c.uploadStatus, "");
        std::string dump = dumps_ + "/case.dmp";
        if (c.dumpReadable) {
            // Both kinds of dump get the same name, so the rest of the loop need not know which
            // was made. The rename stays within the dumps folder.
            fs::rename(makeDump(), dump);
        } else {
            // Plain text cannot be read as a minidump. The signature is then 64 zeros, and the
            // report goes out all the same.
            std::ofstream(dump) << "not a minidump at all";
        }
        RecordingUi ui;
        EXPECT_EQ(run(crashArguments(dump), ui), c.exitCode);
        std::vector<Received> got = env.publicService.take();
        std::vector<std::string> paths;
        for (const Received& r : got) paths.push_back(r.path);
        EXPECT_EQ(paths, c.publicPaths);
        // Fatal, because the first request is read next.
        ASSERT_FALSE(got.empty());
        std::string hash = got[0].header("X-CV-StackHash");
        if (c.dumpReadable) {
            EXPECT_NE(hash, std::string(64, '0'));
        } else {
            EXPECT_EQ(hash, std::string(64, '0'));
        }
        // The dump is gone in the undelivered rows too, so a failed report is not tried again with
        // it.
        EXPECT_FALSE(fs::exists(dump));
    }
}

// A proxy that answers the probe with 200 makes the run in-house: no consent is asked, and the
// whole archive goes to the proxy in one request. The rows vary what the proxy answers to that
// request and where the ticket address leads.
TEST_F(RunReporterTest, InHouseRuns) {
    Environment& env = environment();
    const std::string proxyHost = "https://127.0.0.1:" + env.proxy.address().substr(env.proxy.address().rfind(':') + 1);
    struct Case {
        const char* name;
        // The probe's answer, used as the pattern of the ticket address. $$CRASH_URL$$ is replaced
        // by the stored report's address, or by nothing if there is none. An empty template still
        // makes the run in-house, as the third row shows.
        std::string ticketTemplate;
        int crashStatus;
        std::string crashBody;
        std::vector<std::string> publicPaths;
        std::string shownCrashUrl;
        std::string shownTicketUrl;
        bool opened;
    };
    const std::string stored = proxyHost + "/crash/42";
    // Public paths appear in two rows: with an empty answer and with status 500 the report was not
    // stored, so it goes to the public service. An unusable crash address, as in the last row, is
    // dropped without that fallback, because the proxy did take the report.
    const std::vector<Case> cases = {
        {"proxy stores the report",
         proxyHost + "/ticket?url=$$CRASH_URL$$",
         200,
         stored,
         {},
         stored,
         proxyHost + "/ticket?url=" + stored,
         true},
        {"proxy 200 empty: public fallback, no link",
         proxyHost + "/ticket?u=$$CRASH_URL$$",
         200,
         "",
         {"/ingress/public/reportCrash.php", "/ingress/public/uploadCrash.php"},
         "",
         proxyHost + "/ticket?u=",
         true},
        {"proxy fails: public fallback",
         "",
         500,
         stored,
         {"/ingress/public/reportCrash.php", "/ingress/public/uploadCrash.php"},
         "",
         "",
         false},
        {"ticket on another host is not opened",
         "https://elsewhere.invalid/t?u=$$CRASH_URL$$",
         200,
         stored,
         {},
         stored,
         "https://elsewhere.invalid/t?u=" + stored,
         false},
        {"file: ticket is not opened",
         "file:///etc/passwd?$$CRASH_URL$$",
         200,
         stored,
         {},
         stored,
         "file:///etc/passwd?" + stored,
         false},
        {"crash address without path is dropped",
         proxyHost + "/t",
         200,
         "https://host.only",
         {},
         "",
         proxyHost + "/t",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.proxy.reset();
        env.publicService.reset();
        env.proxy.answer("/api/mantisUrl.php", 200, c.ticketTemplate);
        env.proxy.answer("/proxy/crash.php", c.crashStatus, c.crashBody);
        env.publicService.answer("/ingress/public/reportCrash.php", 200, "tok");
        env.publicService.answer("/ingress/public/uploadCrash.php", 200, "");
        RecordingUi ui;
        // Exit code 0 holds for each row, since the public service accepts the report wherever the
        // proxy did not.
        EXPECT_EQ(run(crashArguments(makeDump()), ui), 0);
        EXPECT_TRUE(ui.consents.empty()) << "in-house runs ask no consent";
        std::vector<Received> proxied = env.proxy.take();
        // The probe and the crash request. The probe is not repeated before the fallback.
        ASSERT_EQ(proxied.size(), 2u);
        const Received& post = proxied[1];
        EXPECT_EQ(post.path, "/proxy/crash.php");
        // There is no X-CV-Token among these, so the access token stays out of requests to the
        // proxy.
        EXPECT_EQ(post.headerNames(),
                  (std::vector<std::string>{"Content-Type", "X-CV-CrashVersion", "X-CV-AppID", "X-CV-AppVersion",
                                            "X-CV-AppRevision", "X-CV-StackHash"}));
        EXPECT_FALSE(archiveEntries(post.body, work_ + "/p.zip").empty());
        std::vector<Received> got = env.publicService.take();
        std::vector<std::string> paths;
        for (const Received& r : got) paths.push_back(r.path);
        EXPECT_EQ(paths, c.publicPaths);
        // Rows that fell back send the access token to the public service. The first request is
        // again headers alone, and the archive follows in the upload.
        if (!got.empty()) {
            EXPECT_EQ(got[0].header("X-CV-Token"), accessToken);
            EXPECT_TRUE(got[0].body.empty()) << "the fallback report sends no archive";
        }
        // The result dialog appears if there is at least one address to show. With an empty
        // template and a failed proxy there is none, so the third row expects no dialog.
        bool shown = !c.shownCrashUrl.empty() || !c.shownTicketUrl.empty();
        ASSERT_EQ(ui.results.size(), shown ? 1u : 0u);
        if (shown) {
            EXPECT_EQ(ui.results[0][0], "dravik");
            EXPECT_EQ(ui.results[0][1], c.shownCrashUrl);
            EXPECT_EQ(ui.results[0][2], c.shownTicketUrl);
        }
        // Showing and opening are separate: the dialog lists a ticket address on another host or
        // with the "file:" scheme, but the browser gets it only if it leads to the proxy's own
        // host.
        EXPECT_EQ(ui.opened.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(ui.opened[0], c.shownTicketUrl);
        }
    }
}

TEST_F(RunReporterTest, PlainHttpInHouseAddressIsNeverContacted) {
    Environment& env = environment();
    // The same port as the running proxy, with the scheme changed. The proxy could be reached, so
    // staying away from it is the reporter's decision and not a failed connection.
    std::string plain = "http://127.0.0.1:" + env.proxy.address().substr(env.proxy.address().rfind(':') + 1);
    env.writeSettings(plain);
    // If the probe were sent and answered, this would turn the run into an in-house one.
    env.proxy.answer("/api/mantisUrl.php", 200, "template");
    env.publicService.answer("/ingress/public/reportCrash.php", 200, "");
    // Connections are counted rather than requests, because plain HTTP sent to a TLS port fails in
    // the handshake and would leave no recorded request. The counter is not cleared between tests,
    // hence the value from before.
    int before = env.proxy.connections();
    RecordingUi ui;
    EXPECT_EQ(run(crashArguments(makeDump()), ui), 0);
    EXPECT_EQ(env.proxy.connections(), before);
    EXPECT_EQ(ui.consents.size(), 1u) << "the run is public: consent is asked";
    EXPECT_EQ(env.publicService.take().size(), 1u);
}

// Follows the stored consent through several runs that share one settings file. The order counts:
// the run with the ticked box writes the value that the next run depends on.
TEST_F(RunReporterTest, ConsentAndSettings) {
    Environment& env = environment();
    env.publicService.answer("/ingress/public/reportCrash.php", 200, "");
    const std::string settings = env.folder() + "/crashReporter.xml";

    // Refused: nothing sent, dump deleted, exit 1.
    RecordingUi refuse;
    refuse.send = false;
    std::string dump = makeDump();
    // A refusal gives the same exit code as a failed delivery, and the dump is deleted as well.
    EXPECT_EQ(run(crashArguments(dump), refuse), 1);
    EXPECT_TRUE(env.publicService.take().empty());
    EXPECT_FALSE(fs::exists(dump));

    // Send with the box ticked: "true" is stored, and the next crash goes without asking.
    RecordingUi tick;
    tick.tickAutoSend = true;
    EXPECT_EQ(run(crashArguments(makeDump()), tick), 0);
    EXPECT_EQ(tick.consents.size(), 1u);
    DomXMLFile stored;
    ASSERT_TRUE(stored.load(settings.c_str()));
    EXPECT_STREQ(stored.getValue("crashReporter.autoSubmit"), "true");
    // This object would not tick the box itself, so the missing question comes from the stored
    // value alone.
    RecordingUi next;
    EXPECT_EQ(run(crashArguments(makeDump()), next), 0);
    EXPECT_TRUE(next.consents.empty());

    struct Case {
        const char* value;
        bool asked;
    };
    // "true" is recognized in any mix of upper and lower case, as "TRUE" shows, while "yes" counts
    // as not set. The file is written anew for each value, so no row depends on what the run
    // before it stored.
    for (const Case& c : {Case{"TRUE", false}, Case{"yes", true}, Case{"false", true}}) {
        SCOPED_TRACE(c.value);
        std::ofstream(settings) << "<?xml version=\"1.0\"?>\n<crashReporter>\n<autoSubmit>" << c.value
                                << "</autoSubmit>\n</crashReporter>\n";
        RecordingUi ui;
        EXPECT_EQ(run(crashArguments(makeDump()), ui), 0);
        EXPECT_EQ(ui.consents.size(), c.asked ? 1u : 0u);
    }
    // "-send" skips the dialog whatever the file says.
    std::ofstream(settings)
        << "<?xml version=\"1.0\"?>\n<crashReporter><autoSubmit>false</autoSubmit></crashReporter>\n";
    std::vector<std::string> arguments = crashArguments(makeDump());
    // Placed at the front, before the "--" that begins the attachments.
    arguments.insert(arguments.begin(), "-send");
    RecordingUi sendFlag;
    EXPECT_EQ(run(arguments, sendFlag), 0);
    EXPECT_TRUE(sendFlag.consents.empty());
}

TEST_F(RunReporterTest, CommandLineAndExitCodes) {
    Environment& env = environment();
    env.publicService.answer("/ingress/public/reportCrash.php", 200, "");
    env.publicService.answer("/ingress/public/luaError.php", 200, "");

    // No arguments: probe with appId 0, nothing else, exit 1.
    RecordingUi ui;
    // Even an unusable command line leads to the probe, with application number 0 standing for the
    // missing value.
    EXPECT_EQ(run({}, ui), 1);
    std::vector<Received> probe = env.proxy.take();
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0].path, "/api/mantisUrl.php?appId=0");
    EXPECT_TRUE(env.publicService.take().empty());

    // A script-error file with a dump as well: a script-error run; the dump stays.
    std::string dump = makeDump();
    // The name holds a blank and a non-ASCII letter, so the path must pass through the reporter
    // unchanged.
    std::string lua = work_ + "/error ü.txt";
    std::ofstream(lua) << "script error text";
    // "2x" is read as 2, its leading digits. With both files given, the script error wins, and
    // since the dump was not used it is not deleted either.
    EXPECT_EQ(
        run({"-app", "2x", "-version", "1", "-revision", "r", "-exe", "/x/dravik", "-dump", dump, "-lua", lua}, ui), 0);
    std::vector<Received> got = env.publicService.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path, "/ingress/public/luaError.php");
    EXPECT_EQ(got[0].body, "script error text");
    EXPECT_EQ(got[0].header("X-CV-AppID"), "2");
    // The order differs from that of a crash report: Content-Type comes first and there is no
    // stack hash. The text of the error is the body of this single request, without an archive.
    EXPECT_EQ(got[0].headerNames(), (std::vector<std::string>{"Content-Type", "X-CV-CrashVersion", "X-CV-Token",
                                                              "X-CV-AppID", "X-CV-AppVersion", "X-CV-AppRevision"}));
    EXPECT_FALSE(fs::exists(lua));
    EXPECT_TRUE(fs::exists(dump));

    // "-lua" after "--" is the key all the same.
    std::ofstream(lua) << "again";
    // No "-exe" is given here: a script-error run is valid without it, while a crash run needs
    // both the program and the dump.
    EXPECT_EQ(run({"-app", "1", "-version", "1", "-revision", "r", "--", "-lua", lua}, ui), 0);
    EXPECT_EQ(env.publicService.take().size(), 1u);
    EXPECT_FALSE(fs::exists(lua));

    // A script-error file of 20,000 bytes is not sent, and deleted.
    std::ofstream(lua) << std::string(20000, 'x');
    // The file is deleted although nothing was sent. If it stayed, the check that follows would
    // fail.
    EXPECT_EQ(run({"-app", "1", "-version", "1", "-revision", "r", "-lua", lua}, ui), 1);
    EXPECT_TRUE(env.publicService.take().empty());
    EXPECT_FALSE(fs::exists(lua));

    // "-lua" with an invalid command line (no "-revision"): a crash run that sends nothing; the
    // dump is deleted, the script-error file stays.
    std::ofstream(lua) << "kept";
    // What decides is whether the command line is valid, not whether "-lua" is present. Without
    // "-revision" the run counts as a crash run, and so it removes the dump and leaves the other
    // file alone.
    EXPECT_EQ(run({"-app", "1", "-version", "1", "-lua", lua, "-dump", dump}, ui), 1);
    EXPECT_TRUE(fs::exists(lua));
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_TRUE(env.publicService.take().empty());

    // "-version" as the last argument has no value.
    dump = makeDump();
    // The key is there but nothing follows it, so the version counts as missing and the command
    // line is invalid. The dump is removed as in the case before.
    EXPECT_EQ(run({"-app", "2", "-revision", "r", "-exe", "/x/dravik", "-dump", dump, "-version"}, ui), 1);
    EXPECT_FALSE(fs::exists(dump));

    // A dump of 50,000,001 bytes is not sent, and deleted.
    std::string big = dumps_ + "/big.dmp";
    {
        std::ofstream out(big, std::ios::binary);
        // Seeking to offset 50,000,000 and writing one byte gives a file of 50,000,001 bytes
        // without writing the rest. The block closes the stream before the size is checked.
        out.seekp(50000000);
        out.put('x');
    }
    ASSERT_EQ(fs::file_size(big), 50000001u);
    RecordingUi bigUi;
    EXPECT_EQ(run(crashArguments(big), bigUi), 1);
    // The size is examined before the dialog, so nobody is asked about a report that could not be
    // sent.
    EXPECT_TRUE(bigUi.consents.empty());
    EXPECT_FALSE(fs::exists(big));
    EXPECT_TRUE(env.publicService.take().empty());

    // No service address: nothing is sent and the run is not delivered; nobody is asked, so
    // nothing of the consent (the automatic sending) is stored either.
    env.writeSettings("", false);
    RecordingUi noService;
    noService.tickAutoSend = true;
    dump = makeDump();
    EXPECT_EQ(run(crashArguments(dump), noService), 1);
    EXPECT_TRUE(env.publicService.take().empty());
    EXPECT_TRUE(noService.consents.empty());
    EXPECT_FALSE(fs::exists(dump));
    // Had the dialog been shown, the ticked box would have stored "true". The text still equals
    // the default, byte for byte.
    EXPECT_EQ(readWhole(env.folder() + "/crashReporter.xml"), defaultSettingsText);
}

// Answers a hostile or broken service may give: an upload token that would add header lines (or
// a second request), one too long or with blanks or control bytes, and answers far larger than
// any the reporter reads. Each fails the run without any of it reaching a request; the dump is
// consumed all the same.
TEST_F(RunReporterTest, HostileAnswersFailTheRunAndInjectNothing) {
    Environment& env = environment();
    struct Case {
        const char* name;
        std::string token;
        uint64_t hugeReport;  // bytes of a streamed report answer instead of the token
        uint64_t hugeProbe;   // bytes of a streamed in-house probe answer
        int exitCode;
        std::vector<std::string> publicPaths;
    };
    // A token that would end its header line, add headers, finish the request and begin another
    // one if it were copied as it is. The X-Injected header is the trace that the loop looks for.
    const std::string smuggled =
        "TOK\r\nX-Injected: yes\r\nContent-Length: 0\r\n\r\nPOST /ingress/public/uploadCrash.php HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\nX-Injected: yes\r\n\r\n";
    // The rows with bad tokens stop after the report. uploadTokenLimit itself is still accepted
    // and one character more is not. A huge answer to the probe does no harm to the run: the
    // reporter treats it as no proxy and reports publicly.
    const std::vector<Case> cases = {
        {"header injection", smuggled, 0, 0, 1, {"/ingress/public/reportCrash.php"}},
        {"line feed only", "TOK\nX-Injected: yes", 0, 0, 1, {"/ingress/public/reportCrash.php"}},
        {"blank", "TOK X-Injected", 0, 0, 1, {"/ingress/public/reportCrash.php"}},
        {"delete byte", std::string("TOK\x7f"), 0, 0, 1, {"/ingress/public/reportCrash.php"}},
        {"byte over 0x7f", std::string("TOK\xc3\xa9"), 0, 0, 1, {"/ingress/public/reportCrash.php"}},
        {"too long", std::string(uploadTokenLimit + 1, 'a'), 0, 0, 1, {"/ingress/public/reportCrash.php"}},
        {"longest usable", std::string(uploadTokenLimit, 'a'), 0, 0, 0,
         {"/ingress/public/reportCrash.php", "/ingress/public/uploadCrash.php"}},
        {"1 GB report answer", "", 1ull << 30, 0, 1, {}},
        {"1 GB probe answer: a public run", "tok", 0, 1ull << 30, 0,
         {"/ingress/public/reportCrash.php", "/ingress/public/uploadCrash.php"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.publicService.reset();
        env.proxy.reset();
        env.publicService.answer("/ingress/public/reportCrash.php", 200, c.token);
        env.publicService.answer("/ingress/public/uploadCrash.php", 200, "");
        // The streamed answer takes the place of the prepared one, and the service does not record
        // requests answered this way. That is why the row with the huge report answer expects no
        // paths although the request was made.
        if (c.hugeReport) env.publicService.answerHuge("/ingress/public/reportCrash.php", c.hugeReport);
        if (c.hugeProbe) env.proxy.answerHuge("/api/mantisUrl.php", c.hugeProbe);
        // Neither counter is known to start at zero in each round, so the amount for this run is a
        // difference.
        const uint64_t sentBefore = env.publicService.hugeBytesSent() + env.proxy.hugeBytesSent();
        std::string dump = makeDump();
        RecordingUi ui;
        EXPECT_EQ(run(crashArguments(dump), ui), c.exitCode);
        EXPECT_FALSE(fs::exists(dump));
        EXPECT_TRUE(ui.results.empty()) << "never an in-house run";
        // The limit is 64 MiB against an answer of 1024 MiB. It leaves room for what the service
        // pushes into network buffers before it notices that the reporter has closed the
        // connection.
        EXPECT_LT(env.publicService.hugeBytesSent() + env.proxy.hugeBytesSent() - sentBefore, 64ull << 20)
            << "the reporter kept reading";
        std::vector<Received> got = env.publicService.take();
        std::vector<std::string> paths;
        for (const Received& r : got) {
            paths.push_back(r.path);
            // Checked for each recorded request, so a header smuggled into the upload or into an
            // additional request would be found.
            EXPECT_EQ(r.header("X-Injected"), "<none>") << r.path;
        }
        EXPECT_EQ(paths, c.publicPaths);
        if (c.exitCode == 0) {
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[1].header("X-CV-Token"), c.token);
            // at() throws on an empty list, so an archive that cannot be read fails the test
            // instead of reading past the end.
            EXPECT_EQ(archiveEntries(got[1].body, work_ + "/h.zip").at(0), "dump.dmp") << "the dump arrived";
        }
    }
}

// Reads command lines without starting a run. Each table row gives the arguments, the application
// number read from them and whether the whole is valid.
TEST(ReporterTablesTest, CommandLineValues) {
    struct Case {
        std::vector<const char*> argv;
        int appId;
        bool valid;
    };
    // The number is taken from the leading digits, so "2x" gives 2 and "x" gives 0. Zero and
    // negative numbers are invalid, and a value too large for an int becomes 2147483647. In header
    // values the bytes 0x1f and 0x7f, tabs and line ends are refused, while blanks and UTF-8
    // letters pass.
    const std::vector<Case> cases = {
        {{"r", "-app", "2x", "-version", "v", "-revision", "r", "-exe", "e", "-dump", "d"}, 2, true},
        {{"r", "-app", "x", "-version", "v", "-revision", "r", "-exe", "e", "-dump", "d"}, 0, false},
        {{"r", "-app", "-3", "-version", "v", "-revision", "r", "-lua", "l"}, -3, false},
        {{"r", "-app", "1", "-version", "v", "-revision", "r", "-exe", "e"}, 1, false},
        {{"r", "-app", "1", "-version", "v", "-revision", "r", "-lua", "l"}, 1, true},
        {{"r", "-app", "99999999999", "-version", "v", "-revision", "r", "-lua", "l"}, 2147483647, true},
        {{"r", "-app"}, 0, false},
        // Each header is one line: a control byte in a value sent as a header makes it invalid.
        {{"r", "-app", "2", "-version", "10.0.0\r\nX-Injected: yes", "-revision", "r", "-lua", "l"}, 2, false},
        {{"r", "-app", "2", "-version", "10.0.0\n", "-revision", "r", "-lua", "l"}, 2, false},
        {{"r", "-app", "2", "-version", "v", "-revision", "a\tb", "-lua", "l"}, 2, false},
        {{"r", "-app", "2", "-version", "v", "-revision", "r\x7f", "-lua", "l"}, 2, false},
        {{"r", "-app", "2", "-version", "v", "-revision", "r\x1f", "-lua", "l"}, 2, false},
        {{"r", "-app", "2", "-version", "10.0.0 beta ~", "-revision", "r\xc3\xa9", "-lua", "l"}, 2, true},
    };
    for (const Case& c : cases) {
        // The arrays have no closing null pointer, so the parser has to stop at the count it is
        // given.
        CrashReportArguments arguments = parseArguments(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(arguments.appId, c.appId) << c.argv[2];
        EXPECT_EQ(arguments.isValid(), c.valid) << c.argv[2];
    }
    std::vector<const char*> argv = {"r", "-send", "--", "a", "-lua", "b"};
    CrashReportArguments arguments = parseArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(arguments.send);
    // Everything after "--" is an attachment, including "-lua" and its value. The same pair also
    // sets luaFile, so "b" appears in both places.
    EXPECT_EQ(arguments.attachments, (std::vector<std::string>{"a", "-lua", "b"}));
    EXPECT_EQ(arguments.luaFile, std::optional<std::string>("b"));
}

TEST(ReporterTablesTest, CrashAddressesAndTickets) {
    const std::string host255(255, 'h');
    struct Case {
        std::string url;
        bool kept;
    };
    const std::vector<Case> urls = {
        {"https://crash.example/report/1", true},
        {"http://crash.example:8080/r", true},
        {"https://h/" + std::string(1536 - 10, 'a'), true},
        {"https://h/" + std::string(1537 - 10, 'a'), false},
        {"https://" + host255 + "/x", true},
        {"https://" + host255 + "h/x", false},
        {"ftp://crash.example/r", false},
        {"https://crash.example", false},
        {"", false},
    };
    // A valid address comes back unchanged and anything else as an empty string, which callers
    // treat as no address.
    for (const Case& c : urls)
        EXPECT_EQ(validateCrashUrl(c.url), c.kept ? c.url : "") << c.url.substr(0, 40) << " " << c.url.size();

    EXPECT_EQ(buildTicketUrl("https://t/new", "https://c/1"), "https://t/new");
    // Each occurrence is replaced, not just the first.
    EXPECT_EQ(buildTicketUrl("a=$$CRASH_URL$$&b=$$CRASH_URL$$", "X"), "a=X&b=X");
    // The inserted address is not searched again. Otherwise one that itself contains the
    // placeholder would be replaced over and over.
    EXPECT_EQ(buildTicketUrl("u=$$CRASH_URL$$;", "https://c/$$CRASH_URL$$"), "u=https://c/$$CRASH_URL$$;");
    EXPECT_EQ(buildTicketUrl("u=$$CRASH_URL$$", ""), "u=");
    // The closing "$" is missing, so this is ordinary text and stays as it is.
    EXPECT_EQ(buildTicketUrl("$$CRASH_URL$", "X"), "$$CRASH_URL$");

    struct Ticket {
        const char* url;
        bool allowed;
    };
    // What counts is the host, compared without regard to case, port or a change between http and
    // https. Text before "@" is user information, so the host of that row is evil.example. A host
    // that merely begins with the proxy's name is a different one.
    const Ticket tickets[] = {
        {"https://proxy.corp:8443/ticket?x=1", true},
        {"http://PROXY.corp/ticket", true},
        {"https://other.corp/ticket", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://proxy.corp@evil.example/", false},
        {"https://proxy.corp.evil.example/", false},
    };
    for (const Ticket& t : tickets) EXPECT_EQ(isAllowedTicketUrl(t.url, "https://proxy.corp:8443"), t.allowed) << t.url;
}

TEST(ReporterTablesTest, LanguagesFromLocales) {
    struct Case {
        const char* locale;
        uint32_t primary;
        uint32_t sub;
        int32_t id;
    };
    // A suffix such as ".UTF-8" does not matter. "C", an empty locale and an unknown one fall back
    // to 0x09 with 1, which gives id 0. The second number matters too: pt_BR and pt_PT share 0x16
    // but lead to 14 and 9.
    const Case cases[] = {
        {"de_DE.UTF-8", 0x07, 1, 1}, {"es_MX", 0x0A, 2, 18},
        {"pt_BR.utf8", 0x16, 1, 14}, {"fr_CA", 0x0C, 3, 23},
        {"fr_FR", 0x0C, 1, 5},       {"es_ES", 0x0A, 3, 18},
        {"pt_PT", 0x16, 2, 9},       {"zh_TW", 0x04, 1, 13},
        {"zh_CN", 0x04, 2, 12},      {"hu_HU.UTF-8", 0x0E, 1, 10},
        {"ro_RO", 0x18, 1, 16},      {"uk_UA", 0x22, 1, 24},
        {"C", 0x09, 1, 0},           {"", 0x09, 1, 0},
        {"xx_YY", 0x09, 1, 0},       {"nb_NO", 0x14, 1, 21},
    };
    for (const Case& c : cases) {
        // No row expects zero, so a value that the function failed to set would be noticed.
        uint32_t primary = 0, sub = 0;
        windowsLanguageOf(c.locale, primary, sub);
        EXPECT_EQ(primary, c.primary) << c.locale;
        EXPECT_EQ(sub, c.sub) << c.locale;
        EXPECT_EQ(languageIdFor(primary, sub), c.id) << c.locale;
    }
    // Spanish (Spain, traditional sort) keeps the Spanish column.
    EXPECT_EQ(languageIdFor(0x0A, 1), 6);
    // Both second numbers, 1 and 22, are asked for directly, because no locale in the table
    // produces them together with 0x0A.
    EXPECT_EQ(languageIdFor(0x0A, 22), 6);
    EXPECT_EQ(languageLocales().size(), 27u);
}

}  // namespace
