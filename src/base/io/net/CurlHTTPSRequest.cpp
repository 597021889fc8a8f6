/*
 * Runs blocking HTTPS transfers over one libcurl easy handle, with OpenSSL checking servers
 * against a process-wide certificate list kept here. startLayer prepares libcurl and fills that
 * list; init then builds a handle, and the setters tune it. get, post and postForm choose the
 * headers and method and hand over to perform, which resets the per-transfer state and blocks
 * inside libcurl. During that call onSslContext puts the list into the connection's store,
 * onProgress watches for a cancel or a stall, and onWrite gathers the reply. onProgress and
 * onWrite leave flags from which perform tells why a transfer failed.
 */
#include "base/io/net/CurlHTTPSRequest.h"

#include "base/Log.h"
#include "base/StringUtil.h"
#include "base/ThreadLocalUtil.h"
#include "base/platform/SystemSettings.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

namespace {

// Monotonic, so setting the system clock can neither trigger nor delay the stall limit.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The trusted list is written at start-up and exit (and when a CA file is added) and read by
// every handshake; the lock keeps a late addition from racing a running transfer.
std::mutex trustedLock;
// Holds one OpenSSL reference per entry, given back in stopLayer. Certificates are not compared on
// insertion, so one that is in two files is listed twice.
std::vector<X509*> trustedCertificates;
std::atomic<bool> layerStarted{false};

// Strictly inside its validity period: issued in the past, expiring in the future.
bool isCurrentlyValid(X509* certificate) {
    // X509_cmp_current_time returns 0 for a time it cannot read, which fails both strict
    // comparisons, so such a certificate is left out too.
    return X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
           X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0;
}

// Appends the currently valid certificates of a PEM file to the trusted list and returns their
// number. logMissing is false for the system bundle, whose absence then shows only in startLayer's
// warning about an empty list.
uint32_t addCertificatesFromPem(const char* path, bool logMissing) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        if (logMissing) LOG_ERROR("Error: Failed to open certificate file '%s'.\n", path);
        return 0;
    }
    // Collected without the lock, so that reading and parsing the file does not hold up handshakes
    // on other threads.
    std::vector<X509*> found;
    while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
        if (isCurrentlyValid(certificate))
            found.push_back(certificate);
        else
            X509_free(certificate);
    }
    ERR_clear_error();  // the end of the file reads as a "no start line" error
    std::fclose(file);
    std::lock_guard<std::mutex> lock(trustedLock);
    // Ownership of the references passes to the list here; found holds plain pointers and frees
    // nothing.
    trustedCertificates.insert(trustedCertificates.end(), found.begin(), found.end());
    return static_cast<uint32_t>(found.size());
}

const char* systemBundlePath() {
    // SSL_CERT_FILE overrides the bundle, as for every other OpenSSL program.
    const char* fromEnvironment = std::getenv(X509_get_default_cert_file_env());
    // A variable that is set but empty counts as unset and falls through to OpenSSL's built-in
    // path.
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    return X509_get_default_cert_file();
}

// Frees OpenSSL's state of the thread it belongs to when that thread's exit list runs.
struct ThreadDataCleaner {
    ~ThreadDataCleaner() { OPENSSL_thread_stop(); }
};

// Per thread, so several requests on one thread share a single queued cleaner.
thread_local bool threadCleanerQueued = false;

void queueThreadCleaner() {
    if (threadCleanerQueued || !ThreadLocalUtil::hasThreadExitList())
        return;  // without an exit list OpenSSL's own thread-local destructors do the work
    auto* deleter = new ThreadLocalUtil::Deleter<ThreadDataCleaner>(new ThreadDataCleaner);
    // When the list refuses the entry, threadCleanerQueued stays false and the next init on this
    // thread tries again.
    if (!ThreadLocalUtil::addToThreadExitList(deleter)) {
        delete deleter;
        return;
    }
    OPENSSL_thread_stop();
    threadCleanerQueued = true;
}

}  // namespace

// The check at the top and the store at the end are separate steps, so two first calls must not
// overlap.
bool CurlHTTPSRequest::startLayer() {
    if (layerStarted.load()) return true;
    curl_global_init(CURL_GLOBAL_ALL);
    curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // A libcurl built without TLS could not serve any request here. The cleanup balances the
    // global init above, so a failed start leaves nothing initialised and may be repeated.
    if (!info || !(info->features & CURL_VERSION_SSL)) {
        curl_global_cleanup();
        LOG_ERROR("Error: Web API util SSL is not supported.\n");
        return false;
    }
    loadSystemCertificates("CA");
    loadSystemCertificates("AuthRoot");
    loadSystemCertificates("ROOT");
    // Our own setting adds a CA (a company's or a test server's) to the system's.
    std::string extraAuthorities;
    if (Platform::getSystemSetting("https.caFile", extraAuthorities))
        addTrustedCertificateFile(extraAuthorities.c_str());
    // An empty list does not fail the start: addTrustedCertificateFile can still fill it later,
    // and each new connection reads the list afresh.
    if (getTrustedCertificateCount() == 0)
        LOG_WARNING("Warning: No system CA certs available. Https connections will fail.\n");
    // Set last, because init takes this flag as the sign that libcurl is initialised and the
    // certificates are loaded.
    layerStarted.store(true);
    return true;
}

// Transfers must have ended and requests been destroyed before this call, since libcurl may not be
// used after its global cleanup. The exchange lets just one caller do the release and makes later
// init calls fail; a second stop does nothing.
void CurlHTTPSRequest::stopLayer() {
    if (!layerStarted.exchange(false)) return;
    curl_global_cleanup();
    std::lock_guard<std::mutex> lock(trustedLock);
    for (X509* certificate : trustedCertificates) X509_free(certificate);
    trustedCertificates.clear();
}

bool CurlHTTPSRequest::isLayerStarted() { return layerStarted.load(); }

uint32_t CurlHTTPSRequest::loadSystemCertificates(const char* storeName) {
    // Intermediate ("CA") and third-party ("AuthRoot") stores do not exist apart from the one
    // system bundle; a store that cannot be opened is skipped.
    if (!storeName || std::strcmp(storeName, "ROOT") != 0) return 0;
    return addCertificatesFromPem(systemBundlePath(), false);
}

uint32_t CurlHTTPSRequest::addTrustedCertificateFile(const char* path) {
    if (!path || !*path) return 0;
    return addCertificatesFromPem(path, true);
}

size_t CurlHTTPSRequest::getTrustedCertificateCount() {
    std::lock_guard<std::mutex> lock(trustedLock);
    return trustedCertificates.size();
}

CurlHTTPSRequest::CurlHTTPSRequest() = default;

CurlHTTPSRequest::~CurlHTTPSRequest() {
    clearHeaders();
    if (handle_) curl_easy_cleanup(handle_);
}

// Can be called again to start over with a fresh handle. The headers, reply limit and stall limit
// survive that, while the cancel flag, connect limit and whole-transfer timeout go back to their
// defaults.
bool CurlHTTPSRequest::init() {
    if (!layerStarted.load()) return false;
    // Done here because init runs on the thread that will make the transfers, and OpenSSL's state
    // belongs to that thread.
    queueThreadCleaner();
    if (handle_) {
        curl_easy_cleanup(handle_);
        handle_ = nullptr;
    }
    handle_ = curl_easy_init();
    if (!handle_) {
        LOG_ERROR("Error: HTTPS request failed to init.\n");
        return false;
    }
    // libcurl keeps this pointer, and `this` for the callbacks below, so the object must stay at
    // its address while the handle lives; the deleted copy operations of the base help to keep
    // that so. libcurl requires at least CURL_ERROR_SIZE (256) bytes, the size of errorBuffer_.
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 30L);
    // An HTTP status such as 404 is thus a completed transfer with a body, and the caller has to
    // look at the status.
    curl_easy_setopt(handle_, CURLOPT_FAILONERROR, 0L);
    curl_easy_setopt(handle_, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(defaultConnectLimitMs));
    // No limit on the whole transfer, so a long download may go on as long as bytes move;
    // onProgress handles the ones that stop.
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(replyLimit_));

    // From here on each option is required: the chain stops at the first one libcurl refuses, and
    // the handle is dropped rather than used with weaker settings. The options above are set
    // without a check.
    const char* failure = nullptr;
    if (curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlHTTPSRequest::onWrite) != CURLE_OK ||
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this) != CURLE_OK)
        failure = "Error: Failed to setup curl write callback.\n";
    // Plain http would hand the transfer to anyone on the path, also through a redirect.
    else if (curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK ||
             curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "https") != CURLE_OK)
        failure = "Error: Failed to restrict HTTPS request protocols.\n";
    else if (curl_easy_setopt(handle_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) != CURLE_OK)
        failure = "Error: Failed to set SSL version.\n";
    else if (curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK)
        failure = "Error: Failed to set SSL verify peer.\n";
    else if (curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK)
        failure = "Error: Failed to set SSL verify hostname.\n";
    // Trust comes only from the trusted list, which the TLS-context callback installs.
    else if (curl_easy_setopt(handle_, CURLOPT_CAINFO, nullptr) != CURLE_OK ||
             curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr) != CURLE_OK ||
             curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, &CurlHTTPSRequest::onSslContext) != CURLE_OK ||
             curl_easy_setopt(handle_, CURLOPT_SSL_CTX_DATA, this) != CURLE_OK)
        failure = "Error: Failed to set SSL context function.\n";
    if (failure) {
        LOG_ERROR("%s", failure);
        curl_easy_cleanup(handle_);
        handle_ = nullptr;
        return false;
    }
    // The progress callback watches the cancel flag and the stall limit; libcurl calls it at
    // least once a second, also while nothing arrives.
    cancelFlag_ = nullptr;
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CurlHTTPSRequest::onProgress);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    return true;
}

// Call after init: without a handle the text is only stored, and init does not apply it. The same
// holds for setReferer.
void CurlHTTPSRequest::setUserAgent(const char* text) {
    userAgent_ = text ? text : "";
    if (handle_) curl_easy_setopt(handle_, CURLOPT_USERAGENT, userAgent_.c_str());
}

void CurlHTTPSRequest::setReferer(const char* text) {
    referer_ = text ? text : "";
    if (handle_) curl_easy_setopt(handle_, CURLOPT_REFERER, referer_.c_str());
}

// The flag is borrowed and read during transfers, so it must outlive them or be replaced by null.
// Set it after init, which clears it.
void CurlHTTPSRequest::setCancelFlag(const std::atomic<uint8_t>* flag) { cancelFlag_ = flag; }

// Without a handle this does nothing, and init puts the default back, so call it after init;
// setTimeout behaves the same way.
void CurlHTTPSRequest::setConnectLimitMs(uint32_t ms) {
    if (handle_) curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ms));
}

void CurlHTTPSRequest::setTimeout(uint32_t seconds) {
    if (handle_) curl_easy_setopt(handle_, CURLOPT_TIMEOUT, static_cast<long>(seconds));
}

void CurlHTTPSRequest::setReplyLimit(uint64_t bytes) {
    replyLimit_ = bytes;
    // libcurl refuses an announced length over the limit before any of the body arrives.
    if (handle_) curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bytes));
}

// The handle may still point at a freed list afterwards. That is harmless only because get, post
// and postForm each set CURLOPT_HTTPHEADER again before they perform.
void CurlHTTPSRequest::clearHeaders() {
    curl_slist_free_all(headers_);
    curl_slist_free_all(formHeaders_);
    headers_ = nullptr;
    formHeaders_ = nullptr;
    hasContentType_ = false;
}

void CurlHTTPSRequest::addHeader(const char* name, const char* value) {
    if (!name) return;
    std::string line = name;
    line += ": ";
    line += value ? value : "";
    // curl_slist_append copies the line and returns null on failure with the old list intact, so
    // headers_ is replaced only on success. Adding the same name twice keeps both lines.
    if (curl_slist* grown = curl_slist_append(headers_, line.c_str())) headers_ = grown;
    if (StringUtil::equalsNoCase(name, "Content-Type")) hasContentType_ = true;
    // The cached form list is a copy of headers_ and is now out of date; getFormHeaders builds it
    // again when needed.
    curl_slist_free_all(formHeaders_);
    formHeaders_ = nullptr;
}

// Returns the list for a form post, still owned by the request. The form's Content-Type goes into
// a separate copy, because in headers_ it would also be sent with later get and post calls. The
// copy is kept until addHeader or clearHeaders drops it.
curl_slist* CurlHTTPSRequest::getFormHeaders() {
    if (hasContentType_) return headers_;
    if (!formHeaders_) {
        curl_slist* copy = nullptr;
        bool copied = true;
        for (curl_slist* line = headers_; line; line = line->next) {
            curl_slist* grown = curl_slist_append(copy, line->data);
            if (!grown) {
                copied = false;
                break;
            }
            copy = grown;
        }
        if (!copied) {
            curl_slist_free_all(copy);
            copy = nullptr;
        }
        formHeaders_ = curl_slist_append(copy, "Content-Type: application/x-www-form-urlencoded");
        if (!formHeaders_) curl_slist_free_all(copy);
    }
    return formHeaders_;
}

// Shared end of get, post and postForm, which must have checked handle_ and url and set the method
// and headers. Blocks until the transfer ends; the reply is left in response_.
bool CurlHTTPSRequest::perform(const char* url, const char* verb, long* responseCode) {
    curl_easy_setopt(handle_, CURLOPT_URL, url);
    response_.clear();
    errorBuffer_[0] = '\0';
    movedBytes_ = 0;
    // The stall clock starts with the transfer, so time spent on name lookup and connecting counts
    // as well until the first byte moves.
    lastMovedMs_ = steadyMs();
    stalled_ = false;
    replyTooLarge_ = false;
    CURLcode code = curl_easy_perform(handle_);
    *responseCode = 0;
    // Asked for after a failure too: the status may have arrived before the transfer broke off,
    // and it stays 0 when none did.
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, responseCode);
    if (code == CURLE_ABORTED_BY_CALLBACK && stalled_) {
        // Not the caller's cancel: a failure with its reason.
        std::snprintf(errorBuffer_, sizeof(errorBuffer_), "no data moved for %u ms; the transfer was given up",
                      stallLimitMs_);
        // A stall and a cancel both reach libcurl as an abort by the callback. The changed code
        // matters because logFailure stays silent for CURLE_ABORTED_BY_CALLBACK.
        code = CURLE_OPERATION_TIMEDOUT;
    } else if ((code == CURLE_WRITE_ERROR && replyTooLarge_) || code == CURLE_FILESIZE_EXCEEDED) {
        // Two routes lead here: libcurl refused the announced length itself, or onWrite stopped a
        // body that grew past the limit. Both end with the same text and code.
        std::snprintf(errorBuffer_, sizeof(errorBuffer_),
                      "the reply is larger than %llu bytes; the transfer was given up",
                      static_cast<unsigned long long>(replyLimit_));
        code = CURLE_FILESIZE_EXCEEDED;
    }
    if (code != CURLE_OK) {
        std::string().swap(response_);  // a partial reply is of no use; give its memory back
        // libcurl does not fill the buffer for every error, so its general text for the code
        // stands in.
        if (!errorBuffer_[0]) std::snprintf(errorBuffer_, sizeof(errorBuffer_), "%s", curl_easy_strerror(code));
        logFailure(verb, url, code);
        return false;
    }
    return true;
}

void CurlHTTPSRequest::logFailure(const char* verb, const char* url, int code) {
    // A cancelled transfer was asked for by the caller; everything else gets its reason logged.
    if (code == CURLE_ABORTED_BY_CALLBACK) return;
    if (std::strcmp(verb, "post") == 0) {
        LOG_ERROR("Error: HTTPS request failed to post '%s'. error %u.\n", url, static_cast<unsigned>(code));
        LOG_ERROR("Error: %s\n", errorBuffer_);
    } else {
        LOG_ERROR("Error: HTTPS request failed to get '%s' error %u.\n", url, static_cast<unsigned>(code));
        LOG_ERROR("Error: %s \n", errorBuffer_);
    }
}

bool CurlHTTPSRequest::get(const char* url, std::string* body, uint32_t* httpCode) {
    if (!handle_ || !url) return false;
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    // Also switches the handle back from a POST made earlier with the same request.
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle_, CURLOPT_RANGE, nullptr);
    long responseCode = 0;
    bool ok = perform(url, "get", &responseCode);
    if (httpCode) *httpCode = static_cast<uint32_t>(responseCode);
    if (ok && body && body != &response_) *body = response_;
    return ok;
}

bool CurlHTTPSRequest::post(const char* url, const void* data, uint32_t size, std::string* body, int* httpCode) {
    if (!handle_ || !url || (!data && size)) return false;
    if (!hasContentType_) addHeader("Content-Type", "application/octet-stream");
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    // libcurl does not copy the body, which is fine because perform returns only after the
    // transfer. The empty string matters: with a null pointer libcurl would take the body from its
    // read callback instead.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, data ? data : "");
    // The explicit size lets the body contain zero bytes, which libcurl would otherwise take as
    // its end.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    long responseCode = 0;
    if (!perform(url, "post", &responseCode)) return false;
    if (httpCode) *httpCode = static_cast<int>(responseCode);
    if (body && body != &response_) *body = response_;
    return true;
}

bool CurlHTTPSRequest::postForm(const char* url, const char* form, std::string* body, int* httpCode) {
    if (!handle_ || !url) return false;
    if (!form) form = "";
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, getFormHeaders());
    curl_easy_setopt(handle_, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, form);
    // Must be set even for plain text, since the handle still holds the size of an earlier post.
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(std::strlen(form)));
    long responseCode = 0;
    if (!perform(url, "post", &responseCode)) return false;
    if (httpCode) *httpCode = static_cast<int>(responseCode);
    if (body && body != &response_) *body = response_;
    return true;
}

// Called by libcurl for each piece of the body; returning anything but the piece's size ends the
// transfer.
size_t CurlHTTPSRequest::onWrite(char* data, size_t size, size_t count, void* self) {
    size_t bytes = size * count;
    CurlHTTPSRequest* request = static_cast<CurlHTTPSRequest*>(self);
    // The first test keeps the subtraction in the second from wrapping below zero. With the
    // default limit of 16777216 and 16777000 bytes held, a piece of 216 still fits exactly, while
    // one of 300 is refused because 16777000 > 16776916.
    if (bytes > request->replyLimit_ || request->response_.size() > request->replyLimit_ - bytes) {
        request->replyTooLarge_ = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    request->response_.append(data, bytes);
    return bytes;
}

int CurlHTTPSRequest::onProgress(void* self, int64_t, int64_t downloaded, int64_t, int64_t uploaded) {
    CurlHTTPSRequest* request = static_cast<CurlHTTPSRequest*>(self);
    const std::atomic<uint8_t>* flag = request->cancelFlag_;
    // Tested before the stall, so a cancel is not reported as one. Relaxed order is enough, as no
    // other data is read on the strength of the flag.
    if (flag && flag->load(std::memory_order_relaxed) != 0) return 1;
    const int64_t now = steadyMs();
    const int64_t moved = downloaded + uploaded;
    // Any change counts as movement, also a count that drops. With the default limit of 60000 ms,
    // a transfer whose last change was seen at 5000 is given up at the first call from 65000 on; a
    // stall limit of 0 turns the check off.
    if (moved != request->movedBytes_) {
        request->movedBytes_ = moved;
        request->lastMovedMs_ = now;
    } else if (request->stallLimitMs_ && now - request->lastMovedMs_ >= int64_t(request->stallLimitMs_)) {
        request->stalled_ = true;
        return 1;
    }
    return 0;
}

// libcurl calls this while it sets up TLS for a connection, before the handshake. The store
// belongs to the context and takes its own reference to each certificate, so the list keeps its
// own.
int CurlHTTPSRequest::onSslContext(CURL*, void* sslContext, void*) {
    SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    {
        std::lock_guard<std::mutex> lock(trustedLock);
        for (X509* certificate : trustedCertificates)
            X509_STORE_add_cert(store, certificate);  // a duplicate is refused harmlessly
    }
    // Errors from refused certificates would stay in this thread's queue and could be taken for a
    // failure of the handshake.
    ERR_clear_error();
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &CurlHTTPSRequest::verifyCertificate);
    return CURLE_OK;
}

// OpenSSL calls this during the chain check with 1 for a passed step and 0 for an error. Returning
// 1 regardless would accept any certificate.
int CurlHTTPSRequest::verifyCertificate(int preverified, X509_STORE_CTX*) {
    // OpenSSL's verdict against the trusted list is final: there is no second chain engine to
    // ask, so a certificate it rejects stays rejected.
    return preverified;
}
