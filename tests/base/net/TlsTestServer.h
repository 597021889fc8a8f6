#pragma once
// A small HTTPS server on 127.0.0.1 for the request tests, with certificates made at run time.
//
// Routes: "/echo" answers 200 with the request line, the header lines and the body; "/missing"
// answers 404 with an error page; "/redirect-http" redirects to plain http on the same port;
// "/hop/N" redirects to "/hop/N-1" until "/hop/0", which answers 200 "landed"; "/slow" sends
// one byte at a time until the client goes away; "/silent" sends nothing and "/stall" a head
// and 4 of 1000 body bytes, then wait for the client to go; "/trickle" sends 20 bytes 100 ms apart.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testtls {

struct KeyPair {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    KeyPair() = default;
    KeyPair(KeyPair&& other) noexcept;
    KeyPair& operator=(KeyPair&& other) noexcept;
    ~KeyPair();
};

struct CertificateOptions {
    std::string commonName;
    std::vector<std::string> subjectAltNames;  // "IP:127.0.0.1", "DNS:localhost"
    bool isCA = false;
    long validFromSeconds = -3600;  // relative to now
    long validToSeconds = 86400;
};

// Signed by issuer, or self-signed when issuer is null.
KeyPair makeCertificate(const CertificateOptions& options, const KeyPair* issuer);
bool writePem(const std::string& path, X509* certificate);

class TlsTestServer {
public:
    TlsTestServer() = default;
    ~TlsTestServer();

    // minVersion/maxVersion: TLS1_VERSION ... TLS1_3_VERSION, 0 for the library's default.
    bool start(const KeyPair& identity, int minVersion = 0, int maxVersion = 0);
    void stop();

    uint16_t port() const { return port_; }
    std::string url(const std::string& path) const;

    // A handler of every request instead of the routes above: it gets the request head (request
    // line and header lines) and body, and returns the status and body of the answer.
    using Handler = std::function<std::pair<int, std::string>(const std::string& head, const std::string& body)>;
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // Answers 200 to every request for path (without its query) with a body of bytes 'x', made
    // as it is sent, before any handler or route; announced by Content-Length or, without
    // announceLength, ended only by closing the connection.
    void streamAnswer(const std::string& path, uint64_t bytes, bool announceLength = true);
    void clearStreamedAnswers();
    // Bytes of streamed bodies sent so far.
    uint64_t streamedBytes() const { return streamed_.load(); }
    // Connections accepted, TLS or not.
    int connectionsAccepted() const { return accepted_.load(); }

    // Blocks until a "/slow" response has started sending.
    void waitForSlowResponse();
    int handshakesCompleted() const { return handshakes_.load(); }

private:
    void acceptLoop();
    void serve(int socket);

    void* context_ = nullptr;  // SSL_CTX
    int listener_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> handshakes_{0};
    std::atomic<int> accepted_{0};
    Handler handler_;
    std::map<std::string, std::pair<uint64_t, bool>> streamedAnswers_;  // under lock_
    std::atomic<uint64_t> streamed_{0};
    std::thread acceptThread_;
    std::mutex lock_;
    std::vector<std::thread> connections_;
    std::condition_variable slowStarted_;
    bool slowRunning_ = false;
};

}  // namespace testtls
