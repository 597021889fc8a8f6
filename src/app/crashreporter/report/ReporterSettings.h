#pragma once
// The reporter's own files and settings: its data folder, "crashReporter.xml" (autoSubmit), and
// the service settings it reads from system.ini.

#include <string>

class DomXMLFile;

// The local application-data folder + "Corvane Crash Reporter/", its last level created; false
// when there is no such folder or it cannot be made.
[[nodiscard]] bool reporterDataFolder(std::string& out);
// "crashReporter.autoSubmit" equals "true" without regard to case.
bool readAutoSubmitSetting(DomXMLFile& settings);
// Creates or overwrites path with the 124-byte default settings file; true when all was written.
[[nodiscard]] bool writeDefaultSettings(const std::string& path);
extern const char defaultSettingsText[];

// Where reports go. Settings of system.ini:
//   crashReport.serviceAddress  the public crash-report service, "https://host[:port]"
//   crashReport.uploadAddress   the in-house crash proxy, "https://host[:port]"
//   crashReport.accessToken     the public service's access token (never logged)
//   crashReport.verbose         "true": the dump reader's own diagnostics go to standard error
// The in-house proxy is spoken to only over verified HTTPS: an "http://" address is refused
// with a log line and left empty, so the run is public.
struct ReporterServices {
    std::string publicAddress;
    std::string inHouseAddress;
    std::string accessToken;
    bool verbose = false;

    static ReporterServices fromSettings();
    // Applies the https rule to an in-house address; empty when refused.
    static std::string checkedInHouseAddress(const std::string& address);
};
