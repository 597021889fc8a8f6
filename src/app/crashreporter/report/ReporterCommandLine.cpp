/*
 * Turns the argument array into one CrashReportArguments and decides whether it describes a report
 * that can be sent. Each look-up is its own scan from index 0 and marks nothing as used, so keys
 * may come in any order and one argument can serve two look-ups. parseArguments runs the scans
 * once and copies the text into strings; the validity checks then work on the struct alone.
 */
#include "app/crashreporter/report/ReporterCommandLine.h"

#include <cstdlib>
#include <cstring>

namespace {
// Each header is one line of text: no control bytes in its value.
bool isHeaderValue(const std::string& value) {
    // The unsigned type matters: as signed char, UTF-8 bytes from 0x80 up would be negative, fall
    // below 0x20 and be refused.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}
}  // namespace

const char* CrashReportArguments::unsendableKey() const {
    if (version && !isHeaderValue(*version)) return "-version";
    if (revision && !isHeaderValue(*revision)) return "-revision";
    return nullptr;
}

bool CrashReportArguments::isValid() const {
    // The optionals are tested for presence, not content, so an empty version or revision still
    // counts as given.
    return appId >= 1 && version && revision && !unsendableKey() && (luaFile || (exePath && dumpPath));
}

const char* argumentValue(int argc, const char* const* argv, const char* key) {
    for (int i = 0; i < argc; ++i) {
        // The first match decides, even when nothing follows it. The next argument is taken as it
        // is, so "-version -send" gives the version "-send" while hasSendFlag also finds the flag.
        if (argv[i] && std::strcmp(argv[i], key) == 0) return i + 1 < argc ? argv[i + 1] : nullptr;
    }
    return nullptr;
}

int appIdArgument(int argc, const char* const* argv) {
    const char* value = argumentValue(argc, argv, "-app");
    if (!value) return 0;
    // Sign and leading digits, saturating instead of overflowing.
    const char* p = value;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long number = 0;
    while (*p >= '0' && *p <= '9') {
        number = number * 10 + (*p++ - '0');
        // Clamping after each digit keeps the next multiplication by ten far inside long long.
        // "99999999999" ends as 2147483647; with a minus sign the limit is 2147483648, whose
        // negation still fits an int.
        if (number > 2147483647LL) number = 2147483647LL + (negative ? 1 : 0);
    }
    return static_cast<int>(negative ? -number : number);
}

bool hasSendFlag(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "-send") == 0) return true;
    }
    return false;
}

const char* const* argumentsAfterSeparator(int argc, const char* const* argv, int& count) {
    for (int i = 0; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--") == 0) {
            count = argc - i - 1;
            // For "prog -- a b" argc is 4 and i is 1, so count is 2 and the result points at "a".
            // A "--" in last place gives 0 and null, the same as no separator.
            return count > 0 ? argv + i + 1 : nullptr;
        }
    }
    count = 0;
    return nullptr;
}

CrashReportArguments parseArguments(int argc, const char* const* argv) {
    CrashReportArguments arguments;
    auto text = [&](const char* key) -> std::optional<std::string> {
        const char* value = argumentValue(argc, argv, key);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    arguments.appId = appIdArgument(argc, argv);
    arguments.version = text("-version");
    arguments.revision = text("-revision");
    arguments.exePath = text("-exe");
    arguments.dumpPath = text("-dump");
    arguments.gpuCrashList = text("-gpuCrash");
    arguments.luaFile = text("-lua");
    arguments.send = hasSendFlag(argc, argv);
    int count = 0;
    const char* const* rest = argumentsAfterSeparator(argc, argv, count);
    for (int i = 0; i < count; ++i) arguments.attachments.push_back(rest[i] ? rest[i] : "");
    return arguments;
}
