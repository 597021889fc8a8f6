/*
 * Runs a real TLS listener on a loopback port, with one thread accepting and one thread per
 * connection carrying a single HTTP exchange. A key pair is made first and handed to start(),
 * which sets up context, listener and wake descriptor before acceptLoop() runs, and each accepted
 * socket then goes to serve(). Streamed answers, the connection list and the slow flag are shared
 * under lock_, while stopping_ and the counters are atomic. stop() ends the accept thread before
 * it joins the connections, and frees the context last because they still use it.
 */
#include "TlsTestServer.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace testtls {

// The source is emptied so that two destructors never free the same key and certificate.
KeyPair::KeyPair(KeyPair&& other) noexcept : key(other.key), certificate(other.certificate) {
    other.key = nullptr;
    other.certificate = nullptr;
}

// Swapping passes the old pair to other, whose destructor frees it, and leaves a self-assignment
// unchanged.
KeyPair& KeyPair::operator=(KeyPair&& other) noexcept {
    std::swap(key, other.key);
    std::swap(certificate, other.certificate);
    return *this;
}

// Both OpenSSL calls accept null, so an empty or moved-from pair needs no check.
KeyPair::~KeyPair() {
    EVP_PKEY_free(key);
    X509_free(certificate);
}

namespace {

// Builds an extension from OpenSSL's configuration syntax. The context names issuer and subject
// because values such as "hash" and "keyid:always" are computed from those certificates. A value
// that cannot be parsed adds nothing.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension) {
        // The certificate stores its own copy, appended at the end by -1, so this one is still
        // ours to free.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

}  // namespace

// Fills in the key and the names before the extensions, which are partly derived from them, and
// signs at the end. The caller owns the result through the returned pair; issuer is only read.
KeyPair makeCertificate(const CertificateOptions& options, const KeyPair* issuer) {
    static std::atomic<long> serial{1};
    KeyPair result;
    result.key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    // The atomic counter gives each certificate of this process its own serial number, even when
    // several threads make them.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    // Both limits are offsets from now in seconds. The defaults -3600 and 86400 give a certificate
    // valid since an hour ago and for one more day; two negative offsets give an expired one.
    X509_gmtime_adj(X509_getm_notBefore(certificate), options.validFromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(certificate), options.validToSeconds);
    X509_set_pubkey(certificate, result.key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(options.commonName.c_str()), -1, -1, 0);
    // A self-signed certificate is its own issuer, so its subject name has to be complete before
    // it is copied as the issuer name.
    X509* issuerCertificate = issuer ? issuer->certificate : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    if (options.isCA) {
        addExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, issuerCertificate, NID_ext_key_usage, "serverAuth");
    }
    addExtension(certificate, issuerCertificate, NID_subject_key_identifier, "hash");
    // Takes the key identifier from the issuer's certificate, which has one if it was made by this
    // function.
    if (issuer) addExtension(certificate, issuerCertificate, NID_authority_key_identifier, "keyid:always");
    if (!options.subjectAltNames.empty()) {
        std::string names;
        for (const std::string& entry : options.subjectAltNames) names += (names.empty() ? "" : ",") + entry;
        addExtension(certificate, issuerCertificate, NID_subject_alt_name, names);
    }
    // The signature covers all the fields above, so a change made after this point would
    // invalidate it.
    X509_sign(certificate, issuer ? issuer->key : result.key, EVP_sha256());
    result.certificate = certificate;
    return result;
}

// Buffered bytes may fail only when they are flushed, so the result of fclose counts as well. The
// file is closed even after a failed write.
bool writePem(const std::string& path, X509* certificate) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = PEM_write_X509(file, certificate) == 1;
    return std::fclose(file) == 0 && ok;
}

TlsTestServer::~TlsTestServer() { stop(); }

// Returns false at the first setup step that fails. What was created by then is already in the
// members, so stop() or the destructor releases it.
bool TlsTestServer::start(const KeyPair& identity, int minVersion, int maxVersion) {
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test process
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) return false;
    context_ = context;
    if (minVersion && minVersion < TLS1_2_VERSION) {
        // Old protocol versions are refused by the default security level on both ends; this
        // server must really offer them.
        SSL_CTX_set_security_level(context, 0);
        SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
    }
    if (minVersion) SSL_CTX_set_min_proto_version(context, minVersion);
    if (maxVersion) SSL_CTX_set_max_proto_version(context, maxVersion);
    // The certificate goes in first so that OpenSSL can check the key against it. The context
    // holds its own references, so identity need not outlive this call.
    if (SSL_CTX_use_certificate(context, identity.certificate) != 1 ||
        SSL_CTX_use_PrivateKey(context, identity.key) != 1)
        return false;

    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, so parallel test runs do not collide; getsockname
    // below reads back the choice.
    address.sin_port = 0;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 16) != 0)
        return false;
    socklen_t length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Must exist before the thread starts, because acceptLoop() polls it from its first pass.
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

// Can be called again, as the destructor does: by then the thread is not joinable, the descriptors
// are -1 and the context is null.
void TlsTestServer::stop() {
    if (acceptThread_.joinable()) {
        // Also ends the open-ended answers in serve(), which test this flag between writes or
        // polls; without it the joins below could wait for the client.
        stopping_ = true;
        uint64_t one = 1;
        ssize_t written = write(wakeFd_, &one, sizeof(one));
        (void)written;
        acceptThread_.join();
    }
    // The threads are moved out under the lock but joined without it, since serve() takes lock_
    // itself and would deadlock with a join that held it.
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> guard(lock_);
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    if (listener_ >= 0) close(listener_);
    if (wakeFd_ >= 0) close(wakeFd_);
    listener_ = wakeFd_ = -1;
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
    context_ = nullptr;
}

std::string TlsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsTestServer::streamAnswer(const std::string& path, uint64_t bytes, bool announceLength) {
    std::lock_guard<std::mutex> guard(lock_);
    streamedAnswers_[path] = {bytes, announceLength};
}

void TlsTestServer::clearStreamedAnswers() {
    std::lock_guard<std::mutex> guard(lock_);
    streamedAnswers_.clear();
}

// The predicate makes this return at once if the response started before the call. Nothing sets
// slowRunning_ back, so later calls do not wait either.
void TlsTestServer::waitForSlowResponse() {
    std::unique_lock<std::mutex> guard(lock_);
    slowStarted_.wait(guard, [this] { return slowRunning_; });
}

// Sleeps without a time limit until a client connects or stop() writes to the eventfd, so an idle
// server uses no processor time.
void TlsTestServer::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // The wake-up is tested before the listener, so a connection still pending at that moment
        // is not accepted.
        if (fds[1].revents) break;
        int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        ++accepted_;
        std::lock_guard<std::mutex> guard(lock_);
        // A finished thread stays in the list until stop() joins it.
        connections_.emplace_back([this, socket] { serve(socket); });
    }
}

namespace {

// On a blocking socket SSL_write by default returns only after the whole text is written or on
// failure. Empty text counts as sent, because a zero-length SSL_write has no defined result.
bool sendAll(SSL* ssl, const std::string& text) {
    return text.empty() || SSL_write(ssl, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

// Each line in extraHeaders must bring its own "\r\n", because the next "\r\n" added here is the
// blank line that ends the head.
std::string response(int status, const char* reason, const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

}  // namespace

// Reads one request, then picks the answer in a fixed order: streamed answers, the handler, the
// built-in routes. Both ways out free the session and close the socket, which SSL_free leaves open
// after SSL_set_fd.
void TlsTestServer::serve(int socket) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, socket);
    if (SSL_accept(ssl) != 1) {
        // Such a connection is counted in accepted_ but not in handshakes_, so a test can tell a
        // refused handshake from a missing connection.
        ERR_clear_error();
        SSL_free(ssl);
        close(socket);
        return;
    }
    ++handshakes_;

    // The request head, then as much body as Content-Length announces.
    std::string request;
    size_t headEnd = std::string::npos;
    char buffer[4096];
    bool sentContinue = false;
    size_t contentLength = 0;
    // Each pass examines what has arrived before reading more. The search runs over the whole text
    // because the blank line may be split between two reads.
    while (true) {
        if (headEnd == std::string::npos) {
            headEnd = request.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::string head = request.substr(0, headEnd);
                // Header names are case-insensitive, so they are matched in a lowered copy;
                // request keeps its spelling for the echo and the handler.
                for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                size_t at = head.find("\r\ncontent-length:");
                // 17 is the length of "\r\ncontent-length:", and stoul skips the space after it.
                // Without the header the length stays 0 and the request ends with its head.
                if (at != std::string::npos) contentLength = std::stoul(head.substr(at + 17));
                // A client that sent this header may hold its body back until the interim answer
                // arrives.
                if (!sentContinue && head.find("\r\nexpect: 100-continue") != std::string::npos) {
                    sendAll(ssl, "HTTP/1.1 100 Continue\r\n\r\n");
                    sentContinue = true;
                }
            }
        }
        // The 4 is the blank line. "GET /echo HTTP/1.1" puts headEnd at 18, so that request
        // without a body is complete at 22 bytes.
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + contentLength) break;
        int got = SSL_read(ssl, buffer, sizeof(buffer));
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
    }

    std::string head = headEnd == std::string::npos ? request : request.substr(0, headEnd);
    std::string body = headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
    std::string requestLine = head.substr(0, head.find("\r\n"));
    // In "GET /echo HTTP/1.1" the path starts at 4 and ends before the space at 9. With no space
    // at all npos + 1 wraps to 0 and the whole line becomes the path.
    size_t pathStart = requestLine.find(' ') + 1;
    std::string path = requestLine.substr(pathStart, requestLine.find(' ', pathStart) - pathStart);

    uint64_t streamedSize = 0;
    bool streamed = false, announced = true;
    {
        // The entry is copied out so that a long stream does not hold the lock against other
        // connections or streamAnswer().
        std::lock_guard<std::mutex> guard(lock_);
        // The query is dropped for this lookup only; the routes below compare the path with its
        // query.
        auto found = streamedAnswers_.find(path.substr(0, path.find('?')));
        if (found != streamedAnswers_.end()) {
            streamed = true;
            streamedSize = found->second.first;
            announced = found->second.second;
        }
    }
    if (streamed) {
        std::string length = announced ? "Content-Length: " + std::to_string(streamedSize) + "\r\n" : "";
        if (sendAll(ssl, "HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n")) {
            const std::string chunk(65536, 'x');
            // A body of 150000 bytes goes out as 65536, 65536 and 18928. A client that hangs up or
            // a call of stop() ends it early.
            for (uint64_t left = streamedSize; left > 0 && !stopping_;) {
                size_t now = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
                if (!sendAll(ssl, chunk.substr(0, now))) break;
                streamed_ += now;
                left -= now;
            }
        }
    } else if (handler_) {
        // Runs on the connection's thread without lock_, so a handler used by several connections
        // must guard its own state.
        auto [status, answer] = handler_(head, body);
        sendAll(ssl, response(status, status == 200 ? "OK" : "Status", answer));
    } else if (path == "/echo") {
        sendAll(ssl, response(200, "OK", head + "\r\n\r\n" + body, "Content-Type: text/plain\r\n"));
    } else if (path == "/missing") {
        sendAll(ssl, response(404, "Not Found", "<html><body>No such page</body></html>"));
    } else if (path == "/redirect-http") {
        sendAll(ssl, response(302, "Found", "", "Location: http://127.0.0.1:" + std::to_string(port_) + "/echo\r\n"));
    } else if (path.rfind("/hop/", 0) == 0) {
        // The number starts after the 5 characters of "/hop/": "/hop/2" leads to "/hop/1", then to
        // "/hop/0", which lands. Text that is no number reads as 0 and lands too.
        int remaining = std::atoi(path.c_str() + 5);
        if (remaining <= 0)
            sendAll(ssl, response(200, "OK", "landed"));
        else
            sendAll(ssl, response(302, "Found", "", "Location: /hop/" + std::to_string(remaining - 1) + "\r\n"));
    } else if (path == "/slow") {
        sendAll(ssl, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
        bool signalled = false;
        while (!stopping_) {
            if (!sendAll(ssl, "x")) break;
            // Signalled only after the first body byte was written, so a waiting test knows the
            // response is under way.
            if (!signalled) {
                std::lock_guard<std::mutex> guard(lock_);
                slowRunning_ = true;
                slowStarted_.notify_all();
                signalled = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else if (path == "/silent" || path == "/stall") {
        // Nothing (or a head and a few bytes of the body), then nothing more until the client
        // goes away.
        if (path == "/stall") sendAll(ssl, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nsome");
        // The 20 ms limit lets the loop notice stopping_ while the client is quiet. Further
        // request bytes are read and dropped; a failed read means the client has gone.
        while (!stopping_) {
            pollfd p{socket, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && SSL_read(ssl, buffer, sizeof(buffer)) <= 0) break;
        }
    } else if (path == "/trickle") {
        // 20 bytes, one every 100 ms: slow, but always moving.
        sendAll(ssl, "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nConnection: close\r\n\r\n");
        for (int i = 0; i < 20 && !stopping_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!sendAll(ssl, "t")) break;
        }
    } else {
        sendAll(ssl, response(400, "Bad Request", "unknown path"));
    }
    // Sends the TLS close notice without waiting for the client's. For a streamed answer without a
    // length this close marks the end of the body.
    SSL_shutdown(ssl);
    SSL_free(ssl);
    close(socket);
}

}  // namespace testtls
