/*
 * Checks CurlHTTPSRequest end to end against a TLS server inside the test program, using
 * certificates generated at run time. The certificates are built once and shared, while each test
 * gets its own log capture and server object. Before a test body runs, the fixture starts the
 * request layer and adds the test CA; afterwards it stops the layer, which drops the trust list.
 * Tests that need another trust set-up stop the layer and start it again under changed environment
 * variables. Outcomes are judged by the return value, the output arguments, the request's error
 * text and the captured log.
 */
#include "base/io/net/CurlHTTPSRequest.h"

#include "base/Log.h"
#include "base/Thread.h"
#include "TlsTestServer.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// A CA and the certificates it signs, made once per test program.
struct Certificates {
    testtls::KeyPair authority;
    testtls::KeyPair server;            // 127.0.0.1 and localhost, signed by authority
    testtls::KeyPair otherHost;         // signed by authority for another name
    testtls::KeyPair expired;           // 127.0.0.1, signed by authority, expired yesterday
    testtls::KeyPair selfSigned;        // 127.0.0.1, signed by nobody we trust
    testtls::KeyPair expiredAuthority;  // a CA whose validity has ended
    TempDir temp;
    // Drops the last character of the temp path, because the file names appended later bring their
    // own slash. The initialiser reads temp, so this member has to stay declared below it.
    const std::string folder = temp.path().substr(0, temp.path().size() - 1);
    std::string authorityFile;
    std::string expiredAuthorityFile;

    Certificates() {
        // The authority comes first because the server, otherHost and expired certificates are
        // signed with its key pair. Certificates made with nullptr have no separate signer.
        authority = testtls::makeCertificate({"Dravik Test CA", {}, true}, nullptr);
        server = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}}, &authority);
        otherHost = testtls::makeCertificate({"other.invalid", {"DNS:other.invalid"}}, &authority);
        // The two offsets are seconds relative to now: -3 * 86400 is three days ago and -86400 one
        // day ago, so the validity ended a day before the test. Name and signer are otherwise
        // good, leaving the date as the sole reason for refusal.
        expired = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1"}, false, -3 * 86400, -86400}, &authority);
        selfSigned = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1"}, true}, nullptr);
        expiredAuthority = testtls::makeCertificate({"Old CA", {}, true, -3 * 86400, -86400}, nullptr);
        authorityFile = folder + "/ca.pem";
        expiredAuthorityFile = folder + "/old-ca.pem";
        // The trust functions take a file path, so the two CA certificates go to disk; the server
        // identities are handed over in memory.
        testtls::writePem(authorityFile, authority.certificate);
        testtls::writePem(expiredAuthorityFile, expiredAuthority.certificate);
    }
};

// Built on first use and kept until the program exits, so the PEM files and the references handed
// out by the identity functions stay valid for all tests.
Certificates& certificates() {
    static Certificates instance;
    return instance;
}

class HTTPSRequestTest : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, though TearDown still runs. The
    // expected 1 is the single certificate in the CA file.
    void SetUp() override {
        ASSERT_TRUE(CurlHTTPSRequest::startLayer());
        ASSERT_EQ(CurlHTTPSRequest::addTrustedCertificateFile(certificates().authorityFile.c_str()), 1u);
    }
    // Some tests have already stopped the layer themselves, so stopLayer has to tolerate a second
    // call in a row.
    void TearDown() override { CurlHTTPSRequest::stopLayer(); }

    // Tests that don't care about the protocol version leave both bounds at 0. The assertion
    // returns from this helper alone, so after a failed start the calling test carries on.
    void startServer(const testtls::KeyPair& identity, int minVersion = 0, int maxVersion = 0) {
        ASSERT_TRUE(server.start(identity, minVersion, maxVersion));
    }

    SharedLogCapture log;
    testtls::TlsTestServer server;
};

TEST_F(HTTPSRequestTest, GetSendsHeadersAndReturnsBodyAndStatus) {
    startServer(certificates().server);
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    request.setUserAgent("Corvane Engine");
    request.setReferer("https://referer.invalid/");
    request.addHeader("X-Test", "one");
    std::string body;
    uint32_t status = 0;
    ASSERT_TRUE(request.get(server.url("/echo").c_str(), &body, &status));
    EXPECT_EQ(status, 200u);
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check. The /echo page returns the request as the server received it, so the body shows what
    // was really sent.
    EXPECT_EQ(body.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << body;
    // The leading line break ties the match to the start of a header line, not to text somewhere
    // inside another value.
    EXPECT_NE(body.find("\r\nX-Test: one"), std::string::npos) << body;
    EXPECT_NE(body.find("\r\nUser-Agent: Corvane Engine"), std::string::npos) << body;
    EXPECT_NE(body.find("\r\nReferer: https://referer.invalid/"), std::string::npos) << body;
    EXPECT_EQ(log.text(), "");
}

// The return value tells whether the transfer completed, not whether the server was content.
// Callers have to look at the status to notice a 404, and they still receive the error page.
TEST_F(HTTPSRequestTest, NotFoundIsASuccessfulTransferWithTheErrorPage) {
    startServer(certificates().server);
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    std::string body;
    uint32_t status = 0;
    EXPECT_TRUE(request.get(server.url("/missing").c_str(), &body, &status));
    EXPECT_EQ(status, 404u);
    EXPECT_EQ(body, "<html><body>No such page</body></html>");
}

TEST_F(HTTPSRequestTest, PostSendsExactBytesWithDefaultOrChosenContentType) {
    startServer(certificates().server);
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());

    // Large enough that libcurl asks "Expect: 100-continue" first; binary with zero bytes.
    std::string payload(3000, '\0');
    // The cast keeps the low eight bits, so byte 37 is 259 - 256 = 3. As 7 and 256 share no
    // factor, any 256 bytes in a row hold each value once, and a payload treated as a C string
    // would be cut at its first byte.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    request.addHeader("X-CV-AppID", "2");
    std::string body;
    int status = 0;
    ASSERT_TRUE(request.post(server.url("/echo").c_str(), payload.data(), static_cast<uint32_t>(payload.size()), &body,
                             &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body.rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(body.find("\r\nX-CV-AppID: 2"), std::string::npos);
    EXPECT_NE(body.find("\r\nContent-Type: application/octet-stream"), std::string::npos);
    // Guards the next line: with a shorter body the unsigned subtraction would wrap and substr
    // would throw instead of reporting a failed check.
    ASSERT_GE(body.size(), payload.size());
    EXPECT_EQ(body.substr(body.size() - payload.size()), payload);

    // A form uses the form content type unless one was added.
    request.clearHeaders();
    ASSERT_TRUE(request.postForm(server.url("/echo").c_str(), "a=1&b=2", &body, &status));
    EXPECT_NE(body.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << body;
    EXPECT_EQ(body.substr(body.size() - 7), "a=1&b=2");
    // The lower-case name shows that the check for an existing content type ignores case;
    // otherwise the form default would be sent as well.
    request.addHeader("content-type", "text/plain");
    ASSERT_TRUE(request.postForm(server.url("/echo").c_str(), "x", &body, &status));
    EXPECT_EQ(body.find("x-www-form-urlencoded"), std::string::npos) << body;
    EXPECT_NE(body.find("\r\ncontent-type: text/plain"), std::string::npos) << body;
}

TEST_F(HTTPSRequestTest, RedirectsAreFollowedUpToThirtyHops) {
    startServer(certificates().server);
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    std::string body;
    uint32_t status = 0;
    // The number in the path is the count of redirects before the final page, so 30 sits exactly
    // on the limit and 31 is the first to fail.
    ASSERT_TRUE(request.get(server.url("/hop/30").c_str(), &body, &status));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(body, "landed");
    EXPECT_FALSE(request.get(server.url("/hop/31").c_str(), &body, &status));
    EXPECT_NE(log.text().find("Maximum (30) redirects followed"), std::string::npos) << log.text();
}

// Every way a connection can fail to be trustworthy ends the transfer with a logged reason.
struct RefusedCase {
    // Becomes the suffix of the test name, so it must be unique and hold only characters
    // GoogleTest accepts there, such as letters and digits.
    const char* name;
    // A function instead of a reference, so filling the table creates no certificates; they are
    // fetched when the row's test runs.
    const testtls::KeyPair& (*identity)();
    int minVersion;
    int maxVersion;
    const char* path;
    const char* reason;  // part of libcurl's or OpenSSL's text
};

class RefusedConnectionTest : public HTTPSRequestTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedConnectionTest, FailsWithLoggedReason) {
    const RefusedCase& row = GetParam();
    startServer(row.identity(), row.minVersion, row.maxVersion);
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    // A marker value: if a failed get wrote even a partial reply or cleared the string, the
    // comparison below would show it.
    std::string body = "unchanged";
    uint32_t status = 12345;
    std::string url = server.url(row.path);
    EXPECT_FALSE(request.get(url.c_str(), &body, &status));
    EXPECT_EQ(body, "unchanged");
    std::string logged = log.text();
    // The reason must reach both the log and getErrorText(), since a caller may rely on either
    // one. The address is part of the log line, so a failure can be traced to its request.
    EXPECT_NE(logged.find("Error: HTTPS request failed to get '" + url + "'"), std::string::npos) << logged;
    EXPECT_NE(logged.find(row.reason), std::string::npos) << logged;
    EXPECT_NE(std::string(request.getErrorText()).find(row.reason), std::string::npos);
}

// These plain functions exist to fit the pointer type of RefusedCase::identity.
const testtls::KeyPair& serverIdentity() { return certificates().server; }
const testtls::KeyPair& selfSignedIdentity() { return certificates().selfSigned; }
const testtls::KeyPair& expiredIdentity() { return certificates().expired; }
const testtls::KeyPair& otherHostIdentity() { return certificates().otherHost; }

// Each row breaks one thing and keeps the rest good. The two version rows pin minimum and maximum
// to the same old protocol but use the valid server certificate, and the last row connects
// properly over HTTPS before being sent to a plain http address.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedConnectionTest,
    ::testing::Values(
        RefusedCase{"untrusted", selfSignedIdentity, 0, 0, "/echo", "self-signed certificate"},
        RefusedCase{"expired", expiredIdentity, 0, 0, "/echo", "certificate has expired"},
        RefusedCase{"wrongHost", otherHostIdentity, 0, 0, "/echo", "no alternative certificate subject name matches"},
        RefusedCase{"tls10Only", serverIdentity, TLS1_VERSION, TLS1_VERSION, "/echo", "protocol version"},
        RefusedCase{"tls11Only", serverIdentity, TLS1_1_VERSION, TLS1_1_VERSION, "/echo", "protocol version"},
        RefusedCase{"redirectToHttp", serverIdentity, 0, 0, "/redirect-http", "Protocol \"http\" not supported"}),
    [](const ::testing::TestParamInfo<RefusedCase>& refused) { return std::string(refused.param.name); });

// The other side of the version boundary: TLS 1.1 is refused in the table above, 1.2 must work. It
// also shows that a null body pointer is accepted.
TEST_F(HTTPSRequestTest, Tls12OnlyServerIsAccepted) {
    startServer(certificates().server, TLS1_2_VERSION, TLS1_2_VERSION);
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    uint32_t status = 0;
    EXPECT_TRUE(request.get(server.url("/echo").c_str(), nullptr, &status));
    EXPECT_EQ(status, 200u);
}

// No server is started, as the scheme alone is enough for the refusal.
TEST_F(HTTPSRequestTest, PlainHttpAddressIsRefused) {
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    uint32_t status = 1;
    EXPECT_FALSE(request.get("http://127.0.0.1:9/", nullptr, &status));
    // The status starts at 1 to show that a failed get writes 0 to it. A failed post behaves
    // differently and leaves its status untouched.
    EXPECT_EQ(status, 0u);
    EXPECT_NE(log.text().find("http"), std::string::npos);
}

TEST_F(HTTPSRequestTest, CancelFlagAbortsRunningTransferWithoutLogging) {
    startServer(certificates().server);
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    std::atomic<uint8_t> cancel{0};
    request.setCancelFlag(&cancel);
    // Starts as true so that the later check proves get really returned false.
    bool result = true;
    std::thread transfer([&] { result = request.get(server.url("/slow").c_str(), nullptr, nullptr); });
    // Raising the flag earlier could cancel a request that has not reached the server yet, which
    // would not test a running transfer.
    server.waitForSlowResponse();
    cancel = 1;
    // Joining first makes it valid to read result here, because the other thread writes it without
    // a lock.
    transfer.join();
    EXPECT_FALSE(result);
    // A cancelled transfer counts as wanted, so it leaves the log empty, yet the error text still
    // says what happened.
    EXPECT_EQ(log.text(), "");
    EXPECT_NE(std::string(request.getErrorText()).find("aborted"), std::string::npos) << request.getErrorText();
}

// A server that handshakes and then sends nothing (or stops halfway) fails the transfer at the
// stall limit with a logged reason; one that never answers the handshake fails at the connect
// limit; a slow transfer that keeps moving has no limit. The limits are shortened here.
TEST_F(HTTPSRequestTest, StalledTransfersFailWithALoggedReasonMovingOnesDoNot) {
    startServer(certificates().server);
    for (const char* path : {"/silent", "/stall"}) {
        SCOPED_TRACE(path);
        CurlHTTPSRequest request;
        ASSERT_TRUE(request.init());
        request.setStallLimitMs(1000);
        const std::string url = server.url(path);
        std::string body = "unchanged";
        EXPECT_FALSE(request.get(url.c_str(), &body, nullptr));
        EXPECT_EQ(body, "unchanged");
        EXPECT_NE(std::string(request.getErrorText()).find("no data moved for 1000 ms"), std::string::npos);
        const std::string logged = log.text();
        EXPECT_NE(logged.find("Error: HTTPS request failed to get '" + url + "'"), std::string::npos) << logged;
        EXPECT_NE(logged.find("no data moved for 1000 ms"), std::string::npos) << logged;
    }

    // 20 bytes over about 2 s, never 1 s without one.
    CurlHTTPSRequest trickle;
    ASSERT_TRUE(trickle.init());
    // The whole reply takes about twice this limit, so a limit on total time would fail here; one
    // that restarts whenever data arrives does not.
    trickle.setStallLimitMs(1000);
    std::string body;
    uint32_t status = 0;
    EXPECT_TRUE(trickle.get(server.url("/trickle").c_str(), &body, &status)) << trickle.getErrorText();
    EXPECT_EQ(body, std::string(20, 't'));

    // A listener that accepts the connection but never answers the TLS handshake.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the zero initialisation, so the kernel picks a free one, and
    // getsockname reads it back for the address below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing calls accept: the kernel completes TCP connections for a listening socket by itself.
    // The client therefore connects at once and then waits for a TLS answer that does not come.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    CurlHTTPSRequest mute;
    ASSERT_TRUE(mute.init());
    // TCP is already connected by then, so this passes only if the connect limit covers the TLS
    // handshake too.
    mute.setConnectLimitMs(500);
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    EXPECT_FALSE(mute.get(url.c_str(), nullptr, nullptr));
    EXPECT_NE(std::string(mute.getErrorText()).find("timeout"), std::string::npos) << mute.getErrorText();
    EXPECT_NE(log.text().find("Error: HTTPS request failed to get '" + url + "'"), std::string::npos);
    ::close(listener);
}

// The update check runs its request on a worker and hands the worker's stop flag over as the
// cancel flag: stopping the worker ends a transfer in progress.
struct WorkerTransfer {
    std::string url;
    bool result = true;
    bool initialised = false;
    // Runs on the worker thread. It stores its results in the job instead of asserting, and the
    // test checks them after the join.
    static void run(void* self, std::atomic<uint8_t>* stopFlag) {
        auto* job = static_cast<WorkerTransfer*>(self);
        CurlHTTPSRequest request;
        job->initialised = request.init();
        request.setCancelFlag(stopFlag);
        job->result = request.get(job->url.c_str(), nullptr, nullptr);
    }
};

TEST_F(HTTPSRequestTest, JoiningTheWorkerAbortsItsTransfer) {
    startServer(certificates().server);
    WorkerTransfer job;
    job.url = server.url("/slow");
    Thread worker;
    worker.start(&WorkerTransfer::run, &job, "Corvane UpdateNotification", Thread::priorityUnchanged, 0);
    server.waitForSlowResponse();
    // Nothing else in this test raises the stop flag, so join has to set it before waiting. Once
    // it returns, the job's fields can be read without a race.
    worker.join();
    EXPECT_TRUE(job.initialised);
    EXPECT_FALSE(job.result);
    EXPECT_EQ(log.text(), "");
}

// Two separate ways to have no handle: init was not called, or init failed because the layer is
// stopped. In both cases get returns false without a log line, so the caller has to check the
// result.
TEST_F(HTTPSRequestTest, RequestWithoutHandleOrLayerFailsQuietly) {
    CurlHTTPSRequest notInitialised;
    EXPECT_FALSE(notInitialised.get("https://127.0.0.1:9/", nullptr, nullptr));
    CurlHTTPSRequest::stopLayer();
    EXPECT_FALSE(CurlHTTPSRequest::isLayerStarted());
    CurlHTTPSRequest afterStop;
    EXPECT_FALSE(afterStop.init());
    EXPECT_FALSE(afterStop.get("https://127.0.0.1:9/", nullptr, nullptr));
    EXPECT_EQ(log.text(), "");
}

TEST_F(HTTPSRequestTest, FailedPostLogsItsReasonAndLeavesOutputsAlone) {
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    std::string body = "unchanged";
    int status = 77;
    EXPECT_FALSE(request.post("http://127.0.0.1:9/x", "data", 4, &body, &status));
    EXPECT_EQ(body, "unchanged");
    // Unlike get, a failed post keeps the caller's status, so the value must not be read as a
    // server answer unless post returned true.
    EXPECT_EQ(status, 77);
    // Compares the whole log, so an extra line or a changed wording fails the test. Error 1 is
    // libcurl's code for an unsupported protocol.
    EXPECT_EQ(log.text(),
              "Error: HTTPS request failed to post 'http://127.0.0.1:9/x'. error 1.\n"
              "Error: Protocol \"http\" not supported or disabled in libcurl\n");
}

TEST_F(HTTPSRequestTest, EmptyTrustedListIsWarnedAbout) {
    // The fixture has already started the layer with the real environment, so it must be restarted
    // for the variable to have an effect.
    CurlHTTPSRequest::stopLayer();
    std::string empty = certificates().folder + "/empty.pem";
    std::ofstream(empty) << "";
    setenv("SSL_CERT_FILE", empty.c_str(), 1);
    // An empty trust list is no reason for startLayer to fail; it yields a warning. The variable
    // is needed during this call alone and is removed straight after.
    ASSERT_TRUE(CurlHTTPSRequest::startLayer());
    unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(CurlHTTPSRequest::getTrustedCertificateCount(), 0u);
    EXPECT_EQ(log.text(), "Warning: No system CA certs available. Https connections will fail.\n");
}

TEST_F(HTTPSRequestTest, TrustedListKeepsOnlyCertificatesInsideTheirValidity) {
    // The count includes whatever system certificates this machine has, so the test compares with
    // a starting value instead of a fixed number.
    size_t before = CurlHTTPSRequest::getTrustedCertificateCount();
    EXPECT_EQ(CurlHTTPSRequest::addTrustedCertificateFile(certificates().expiredAuthorityFile.c_str()), 0u);
    EXPECT_EQ(CurlHTTPSRequest::getTrustedCertificateCount(), before);
    EXPECT_EQ(CurlHTTPSRequest::addTrustedCertificateFile((certificates().folder + "/absent.pem").c_str()), 0u);
    EXPECT_NE(log.text().find("absent.pem"), std::string::npos);
    CurlHTTPSRequest::stopLayer();
    EXPECT_EQ(CurlHTTPSRequest::getTrustedCertificateCount(), 0u);
}

TEST_F(HTTPSRequestTest, CaFileSettingIsTrustedFromStartUp) {
    // Stopping the layer also drops the CA the fixture added. From here on the test server can be
    // trusted only through the settings file.
    CurlHTTPSRequest::stopLayer();
    std::string config = certificates().folder + "/config";
    std::filesystem::create_directories(config + "/dravik");
    std::ofstream(config + "/dravik/system.ini") << "# test\nhttps.caFile = " << certificates().authorityFile << "\n";
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied because the pointer from getenv may no longer be valid after setenv changes the
    // variable. Afterwards previous serves just to tell "was unset" from "was set", so the old
    // state is restored exactly.
    std::string saved = previous ? previous : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_TRUE(CurlHTTPSRequest::startLayer());
    if (previous)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");

    startServer(certificates().server);
    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    uint32_t status = 0;
    EXPECT_TRUE(request.get(server.url("/echo").c_str(), nullptr, &status)) << log.text();
    EXPECT_EQ(status, 200u);
}

TEST_F(HTTPSRequestTest, SystemBundleIsTheRootStore) {
    // SSL_CERT_FILE names the bundle, as for every OpenSSL program.
    setenv("SSL_CERT_FILE", certificates().authorityFile.c_str(), 1);
    // The bundle holds one certificate, and it is reported under "ROOT" alone; asking for "CA"
    // must give nothing, not the same list again.
    EXPECT_EQ(CurlHTTPSRequest::loadSystemCertificates("ROOT"), 1u);
    EXPECT_EQ(CurlHTTPSRequest::loadSystemCertificates("CA"), 0u);
    unsetenv("SSL_CERT_FILE");
}

}  // namespace

namespace {

// A reply over the request's limit fails the transfer with a logged reason, whether its length
// was announced or it only turns out too long while arriving, and the server stops being read
// long before it has sent everything; a reply within the limit arrives whole.
TEST_F(HTTPSRequestTest, RepliesOverTheLimitFailWithALoggedReason) {
    startServer(certificates().server);
    // 1 GiB, over sixteen thousand times the 64 KiB limit set below, so reading a reply to its end
    // would stand out clearly in the byte count.
    const uint64_t huge = 1ull << 30;
    server.streamAnswer("/huge-announced", huge, true);
    server.streamAnswer("/huge-unannounced", huge, false);
    server.streamAnswer("/fits", 4096, false);
    for (const char* path : {"/huge-announced", "/huge-unannounced"}) {
        SCOPED_TRACE(path);
        CurlHTTPSRequest request;
        ASSERT_TRUE(request.init());
        request.setReplyLimit(64 * 1024);
        const std::string url = server.url(path);
        std::string body = "unchanged";
        uint32_t status = 0;
        EXPECT_FALSE(request.get(url.c_str(), &body, &status));
        EXPECT_EQ(body, "unchanged");
        // What arrived before the limit was hit is discarded as well, so no cut-off reply can be
        // mistaken for a whole one.
        EXPECT_TRUE(request.getResponse().empty());
        const std::string logged = log.text();
        EXPECT_NE(logged.find("Error: HTTPS request failed to get '" + url + "'"), std::string::npos) << logged;
        EXPECT_NE(logged.find("the reply is larger than 65536 bytes"), std::string::npos) << logged;
        std::string form;
        int formStatus = 0;
        // The limit belongs to the request object and applies to posts as well as gets.
        EXPECT_FALSE(request.postForm(url.c_str(), "", &form, &formStatus));
    }
    // The server can push more than 64 KiB into socket buffers before it notices the closed
    // connection, so the bound is a generous 64 MiB. That is still a sixteenth of a single full
    // reply.
    EXPECT_LT(server.streamedBytes(), 64ull << 20) << "the client kept reading";

    CurlHTTPSRequest request;
    ASSERT_TRUE(request.init());
    EXPECT_EQ(request.getReplyLimit(), CurlHTTPSRequest::defaultReplyLimit);
    // Exactly the size of the reply: the limit is inclusive, and 4096 bytes still pass.
    request.setReplyLimit(4096);
    std::string body;
    uint32_t status = 0;
    EXPECT_TRUE(request.get(server.url("/fits").c_str(), &body, &status)) << request.getErrorText();
    EXPECT_EQ(body, std::string(4096, 'x'));
}

}  // namespace
