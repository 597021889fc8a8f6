#pragma once
// The crash-report protocol: the in-house probe, the script-error report, the in-house crash
// post, the public report and upload requests; the check of the in-house crash address and the
// ticket address built from it.

#include <cstdint>
#include <string>

#include "app/crashreporter/report/ReporterCommandLine.h"
#include "app/crashreporter/report/ReporterSettings.h"

class CurlHTTPSRequest;

// The longest answer the reporter reads from either service (a ticket template, a crash address,
// an upload token or a short status text); a longer one fails its request.
constexpr uint64_t reporterAnswerLimit = 16 * 1024;
// The longest upload token taken from the report request's answer.
constexpr size_t uploadTokenLimit = 1024;

// The state of one run.
struct CrashReportUpload {
    bool delivered = false;
    bool inHouse = false;
    std::string ticketTemplate;
    std::string reportUser;
    std::string stackHash = std::string(64, '0');
    std::string crashUrl;
    std::string uploadToken;
};

// GET "/api/mantisUrl.php?appId=N" of the in-house proxy (3 s): a 200 answer makes the run
// in-house with the body as ticket template. Nothing is sent without an in-house address.
void probeInHouse(CurlHTTPSRequest& request, const ReporterServices& services, int appId, CrashReportUpload& upload);

// Posts the script-error file (1 to 19,999 bytes); true when the service answered 200.
[[nodiscard]] bool sendScriptError(CurlHTTPSRequest& request, const ReporterServices& services,
                                   const CrashReportArguments& arguments, const CrashReportUpload& upload);

// Sends the archive: in-house runs to the proxy first; public runs, and in-house runs the proxy
// gave no crash address, through the report and upload requests. Clears delivered on failure.
void uploadCrashReport(CurlHTTPSRequest& request, const ReporterServices& services,
                       const CrashReportArguments& arguments, bool gpuCrash, const uint8_t* archive,
                       uint32_t archiveSize, CrashReportUpload& upload);

// Whether an answer of the report request can go into a header line: 1 to uploadTokenLimit
// visible ASCII characters (no blank, no control byte).
bool isUsableUploadToken(const std::string& token);

// The crash address when it is at most 1,536 characters, "http://" or "https://", with a '/'
// after a host part of at most 255 characters; else empty.
std::string validateCrashUrl(const std::string& crashUrl);
// Every "$$CRASH_URL$$" of the template replaced by crashUrl, inserted text never searched again.
std::string buildTicketUrl(const std::string& ticketTemplate, const std::string& crashUrl);
// Whether a ticket address may be opened: http(s) on the host of the in-house address.
bool isAllowedTicketUrl(const std::string& ticketUrl, const std::string& inHouseAddress);
