// libs: crashreport base
// The crash reporter's readings of what its services answer: the in-house probe's ticket template,
// the proxy's crash address, the report request's upload token, and the ticket address built
// from them. Input: the fields separated by NUL bytes (template, crash address, token, in-house
// address). Each reading must keep its promise: a kept crash address is the answer itself within
// its bounds, the ticket address is the template with each placeholder replaced once, an address
// allowed to open is http(s), and a usable token can be sent as one header value.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/crashreporter/report/ReportUpload.h"

namespace {

size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> fields(4);
    size_t field = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && field + 1 < fields.size()) {
            ++field;
            continue;
        }
        fields[field] += char(data[i]);
    }
    const std::string& ticketTemplate = fields[0];
    const std::string& answer = fields[1];
    const std::string& token = fields[2];
    const std::string& inHouse = fields[3];

    const std::string crashUrl = validateCrashUrl(answer);
    if (!crashUrl.empty()) {
        if (crashUrl != answer || crashUrl.size() > 1536) std::abort();
        if (crashUrl.rfind("http://", 0) != 0 && crashUrl.rfind("https://", 0) != 0) std::abort();
    }

    const std::string placeholder = "$$CRASH_URL$$";
    const std::string ticketUrl = buildTicketUrl(ticketTemplate, crashUrl);
    const size_t replaced = occurrences(ticketTemplate, placeholder);
    if (ticketUrl.size() + replaced * placeholder.size() != ticketTemplate.size() + replaced * crashUrl.size())
        std::abort();
    if (replaced == 0 && ticketUrl != ticketTemplate) std::abort();

    if (isAllowedTicketUrl(ticketUrl, inHouse)) {
        std::string lower = ticketUrl.substr(0, 8);
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) std::abort();
    }

    if (isUsableUploadToken(token)) {
        if (token.empty() || token.size() > uploadTokenLimit) std::abort();
        for (char c : token)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
    }
    return 0;
}
