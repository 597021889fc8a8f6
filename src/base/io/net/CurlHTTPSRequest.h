#pragma once
// HTTPS requests over one libcurl easy handle (OpenSSL underneath).
//
// Trust: every transfer verifies the server's certificate chain and its host name against the
// process-wide list of trusted certificates (the system's CA bundle plus any CA files added
// through addTrustedCertificateFile). Only https is spoken, redirects included, and nothing
// older than TLS 1.2 is accepted.
//
// The layer is started once by the program's start-up (startLayer) and released at exit
// (stopLayer); a request can only be initialised while it is started. Each request belongs to
// the thread that uses it.

#include "base/io/net/BaseHTTPSRequest.h"

#include <atomic>
#include <cstdint>
#include <string>

typedef void CURL;
struct curl_slist;
struct x509_store_ctx_st;

class CurlHTTPSRequest : public BaseHTTPSRequest {
public:
    // Process-wide layer. startLayer initialises libcurl and loads the system's trusted
    // certificates and those of the CA file named by the setting "https.caFile" (system.ini);
    // it does nothing when already started and returns whether the layer runs.
    // Without TLS support in libcurl it logs "Error: Web API util SSL is not supported.\n".
    static bool startLayer();
    static void stopLayer();
    static bool isLayerStarted();
    // Adds the certificates of one system store to the trusted list ("ROOT": the system CA
    // bundle; "CA" and "AuthRoot" have no counterpart here and add nothing). Certificates
    // outside their validity period are left out. Returns how many were added.
    static uint32_t loadSystemCertificates(const char* storeName);
    // Adds the certificates of a PEM file (a setting of the program; the tests use it) to the
    // trusted list; certificates outside their validity period are left out. Returns how many
    // were added; logs and returns 0 when the file cannot be read.
    static uint32_t addTrustedCertificateFile(const char* path);
    static size_t getTrustedCertificateCount();

    CurlHTTPSRequest();
    ~CurlHTTPSRequest() override;

    // Creates and configures the handle; false (logged, except when the layer is not started)
    // on failure, after which every transfer fails.
    bool init();

    void setUserAgent(const char* text);
    void setReferer(const char* text);
    // While *flag is non-zero a running transfer is aborted (checked by libcurl's progress
    // callback, several times a second while data flows and at least once a second otherwise).
    void setCancelFlag(const std::atomic<uint8_t>* flag);
    // Whole-transfer limit in seconds; 0 means none.
    void setTimeout(uint32_t seconds);

    // A transfer fails (logged) when connecting, TLS handshake included, takes longer than the
    // connect limit, or when no byte moves either way for the stall limit; a transfer that keeps
    // moving has no limit. Changeable for tests.
    static constexpr uint32_t defaultConnectLimitMs = 30000;
    static constexpr uint32_t defaultStallLimitMs = 60000;
    void setConnectLimitMs(uint32_t ms);
    void setStallLimitMs(uint32_t ms) { stallLimitMs_ = ms; }

    // A reply body longer than the limit fails the transfer (logged) as soon as it is announced
    // or has arrived that far, so a peer cannot make the program hold more. Each caller sets the
    // limit of its kind of request; the default suits documents such as XML schemas.
    static constexpr uint64_t defaultReplyLimit = 16u << 20;
    void setReplyLimit(uint64_t bytes);
    uint64_t getReplyLimit() const { return replyLimit_; }

    // Header lines sent with every later request.
    void clearHeaders();
    void addHeader(const char* name, const char* value);

    // GET of url. True when a response arrived (whatever its status, which goes to *httpCode);
    // false on a transfer error, with the status as far as one arrived (0 otherwise). body may
    // be null.
    [[nodiscard]] bool get(const char* url, std::string* body, uint32_t* httpCode);
    // POST of size bytes; "Content-Type: application/octet-stream" is added unless a
    // Content-Type header was added. On a transfer error the outputs are left untouched.
    [[nodiscard]] bool post(const char* url, const void* data, uint32_t size, std::string* body, int* httpCode);
    // POST of a url-encoded form text; "Content-Type: application/x-www-form-urlencoded" is sent
    // unless a Content-Type header was added.
    bool postForm(const char* url, const char* form, std::string* body, int* httpCode);

    // libcurl's text for the last transfer error (empty after a success).
    const char* getErrorText() const { return errorBuffer_; }
    const std::string& getResponse() const { return response_; }

private:
    bool perform(const char* url, const char* verb, long* responseCode);
    void logFailure(const char* verb, const char* url, int code);
    curl_slist* getFormHeaders();

    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, int64_t, int64_t, int64_t, int64_t);
    static int onSslContext(CURL* handle, void* sslContext, void* self);
    static int verifyCertificate(int preverified, x509_store_ctx_st* context);

    CURL* handle_ = nullptr;
    std::string response_;
    curl_slist* headers_ = nullptr;
    curl_slist* formHeaders_ = nullptr;
    bool hasContentType_ = false;
    const std::atomic<uint8_t>* cancelFlag_ = nullptr;
    uint32_t stallLimitMs_ = defaultStallLimitMs;
    int64_t movedBytes_ = 0;   // both directions, as last seen by the progress callback
    int64_t lastMovedMs_ = 0;  // when that count last changed
    bool stalled_ = false;
    uint64_t replyLimit_ = defaultReplyLimit;
    bool replyTooLarge_ = false;
    char errorBuffer_[256] = {};
    std::string referer_;
    std::string userAgent_;
};
