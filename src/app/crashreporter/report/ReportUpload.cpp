/*
 * Sends a crash report or a script error to web services and checks the addresses and tokens that
 * come back. probeInHouse has to run first, because its result in upload.inHouse decides whether
 * uploadCrashReport tries the in-house service before the public one. The public way takes two
 * requests: the first reports the crash and may return a token, the second sends the archive with
 * that token. The remaining helpers check a crash address, put it into the ticket template and
 * compare the result with the in-house host.
 */
#include "app/crashreporter/report/ReportUpload.h"

#include <cstdio>
#include <memory>

#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/io/net/CurlHTTPSRequest.h"

namespace {

constexpr uint32_t probeTimeoutSeconds = 3;
constexpr uint32_t uploadTimeoutSeconds = 60;
constexpr int64_t scriptErrorSizeLimit = 20000;

void addCommonHeaders(CurlHTTPSRequest& request, const CrashReportArguments& arguments) {
    request.addHeader("X-CV-AppID", std::to_string(arguments.appId).c_str());
    request.addHeader("X-CV-AppVersion", arguments.version.value_or("").c_str());
    request.addHeader("X-CV-AppRevision", arguments.revision.value_or("").c_str());
}

// "scheme://host[:port]" of an address, lower-cased host; empty when it has no scheme.
bool splitAddress(const std::string& address, std::string& scheme, std::string& host) {
    size_t colon = address.find("://");
    if (colon == std::string::npos) return false;
    scheme = address.substr(0, colon);
    size_t start = colon + 3;
    size_t end = address.find_first_of("/?#", start);
    std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (authority.find('@') != std::string::npos) return false;  // no user part: it hides the real host
    size_t port = authority.rfind(':');
    host = port == std::string::npos ? authority : authority.substr(0, port);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !host.empty();
}

}  // namespace

void probeInHouse(CurlHTTPSRequest& request, const ReporterServices& services, int appId, CrashReportUpload& upload) {
    // Reset first, so that a failed probe leaves no result of an earlier one behind.
    upload.inHouse = false;
    upload.ticketTemplate.clear();
    if (services.inHouseAddress.empty()) return;
    char address[200];
    std::snprintf(address, sizeof address, "%s/api/mantisUrl.php?appId=%d", services.inHouseAddress.c_str(), appId);
    request.setTimeout(probeTimeoutSeconds);
    std::string body;
    uint32_t status = 0;
    if (request.get(address, &body, &status) && status == 200) {
        upload.inHouse = true;
        upload.ticketTemplate = body;
    }
}

bool sendScriptError(CurlHTTPSRequest& request, const ReporterServices& services, const CrashReportArguments& arguments,
                     const CrashReportUpload& upload) {
    if (!arguments.luaFile) return false;
    int64_t size = FileUtil::getFileSize(*arguments.luaFile);
    // Accepts 1 to 19999 bytes.
    if (size < 1 || size >= scriptErrorSizeLimit) return false;
    char* data = nullptr;
    uint32_t read = 0;
    if (!FileUtil::readFile(arguments.luaFile->c_str(), &data, &read)) return false;
    // Takes ownership at once, so every return below frees the buffer.
    std::unique_ptr<char[]> bytes(data);
    if (services.publicAddress.empty()) return false;

    request.setTimeout(uploadTimeoutSeconds);
    request.clearHeaders();
    request.addHeader("Content-Type", "application/octet-stream");
    request.addHeader("X-CV-CrashVersion", "1");
    request.addHeader("X-CV-Token", services.accessToken.c_str());
    addCommonHeaders(request, arguments);
    if (upload.inHouse) request.addHeader("X-CV-ReportUser", upload.reportUser.c_str());
    std::string body;
    int status = 0;
    std::string address = services.publicAddress + "/ingress/public/luaError.php";
    return request.post(address.c_str(), bytes.get(), read, &body, &status) && status == 200;
}

// Tries the in-house service first when the probe found it, and falls back to the public one
// unless it answered with a crash address. delivered is only ever set to false here, so the caller
// has to give it its starting value. An in-house success and a crash the public service already
// has both leave it as it was.
void uploadCrashReport(CurlHTTPSRequest& request, const ReporterServices& services,
                       const CrashReportArguments& arguments, bool gpuCrash, const uint8_t* archive,
                       uint32_t archiveSize, CrashReportUpload& upload) {
    request.setTimeout(uploadTimeoutSeconds);
    std::string body;
    int status = 0;
    if (upload.inHouse && !services.inHouseAddress.empty()) {
        request.clearHeaders();
        request.addHeader("Content-Type", "application/octet-stream");
        request.addHeader("X-CV-CrashVersion", "1");
        addCommonHeaders(request, arguments);
        request.addHeader("X-CV-StackHash", upload.stackHash.c_str());
        if (gpuCrash) request.addHeader("X-CV-GpuCrash", "1");
        std::string address = services.inHouseAddress + "/proxy/crash.php";
        upload.crashUrl.clear();
        if (request.post(address.c_str(), archive, archiveSize, &body, &status) && status == 200)
            upload.crashUrl = body;
        // An answer of 200 with an empty body counts as a failure too and goes on to the public
        // service.
        if (!upload.crashUrl.empty()) return;
    }

    upload.uploadToken.clear();
    if (services.publicAddress.empty()) {
        upload.delivered = false;
        return;
    }
    request.clearHeaders();
    // This first request carries only headers and an empty form; the archive is sent once the
    // service has asked for it with a token.
    request.addHeader("X-CV-CrashVersion", "1");
    request.addHeader("X-CV-Token", services.accessToken.c_str());
    addCommonHeaders(request, arguments);
    request.addHeader("X-CV-StackHash", upload.stackHash.c_str());
    if (gpuCrash) request.addHeader("X-CV-GpuCrash", "1");
    std::string reportAddress = services.publicAddress + "/ingress/public/reportCrash.php";
    body.clear();
    status = 0;
    if (!request.postForm(reportAddress.c_str(), "", &body, &status) || status != 200) {
        upload.delivered = false;
        return;
    }
    if (body.empty()) return;  // the service has this crash already
    if (!isUsableUploadToken(body)) {
        LOG_ERROR("Error: The crash-report service answered an unusable upload token; the report is not uploaded.\n");
        upload.delivered = false;
        return;
    }
    upload.uploadToken = body;

    // Drops the headers of the first request, so the general access token is replaced by the
    // one-off upload token instead of being sent beside it.
    request.clearHeaders();
    request.addHeader("Content-Type", "application/octet-stream");
    request.addHeader("X-CV-CrashVersion", "1");
    request.addHeader("X-CV-Token", upload.uploadToken.c_str());
    std::string uploadAddress = services.publicAddress + "/ingress/public/uploadCrash.php";
    status = 0;
    // Only an answer of 2xx means the archive arrived.
    if (!request.post(uploadAddress.c_str(), archive, archiveSize, &body, &status) || status < 200 || status > 299)
        upload.delivered = false;
}

// Accepts printable ASCII without the space, because the token becomes a header value and a line
// break would end that header. Bytes from 0x80 are refused whether char is signed (negative, below
// 0x21) or unsigned (above 0x7E).
bool isUsableUploadToken(const std::string& token) {
    if (token.empty() || token.size() > uploadTokenLimit) return false;
    for (char c : token)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

std::string validateCrashUrl(const std::string& crashUrl) {
    if (crashUrl.size() > 1536) return {};
    size_t schemeLength = 0;
    if (crashUrl.rfind("http://", 0) == 0)
        schemeLength = 7;
    else if (crashUrl.rfind("https://", 0) == 0)
        schemeLength = 8;
    else
        return {};
    size_t slash = crashUrl.find('/', schemeLength);
    if (slash == std::string::npos || slash - schemeLength > 255) return {};
    return crashUrl;
}

std::string buildTicketUrl(const std::string& ticketTemplate, const std::string& crashUrl) {
    static const std::string placeholder = "$$CRASH_URL$$";
    std::string out;
    size_t at = 0;
    // Searches the template only, never the inserted address, so a placeholder inside crashUrl is
    // not expanded again. In "t?u=$$CRASH_URL$$&p=1" the match is at 4, the search resumes at 17
    // and "&p=1" is appended after the loop.
    for (size_t found; (found = ticketTemplate.find(placeholder, at)) != std::string::npos;
         at = found + placeholder.size()) {
        out.append(ticketTemplate, at, found - at);
        out += crashUrl;
    }
    out.append(ticketTemplate, at, std::string::npos);
    return out;
}

bool isAllowedTicketUrl(const std::string& ticketUrl, const std::string& inHouseAddress) {
    std::string scheme, host, ownScheme, ownHost;
    // An empty in-house address has no scheme and fails here, so no ticket address is allowed
    // without one.
    if (!splitAddress(ticketUrl, scheme, host) || !splitAddress(inHouseAddress, ownScheme, ownHost)) return false;
    // Hosts must be equal as a whole, so a subdomain of the in-house host is refused. Ports are
    // not compared, and http and https are both accepted whatever the in-house address uses.
    bool allowed = (scheme == "http" || scheme == "https") && host == ownHost;
    if (!allowed) LOG_WARNING("Warning: Ticket address is not on the in-house host; it is not opened.\n");
    return allowed;
}
