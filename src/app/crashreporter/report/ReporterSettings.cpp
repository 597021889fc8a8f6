/*
 * Locates the reporter's data folder, reads and creates its settings file, and collects the
 * service settings into a ReporterServices. The folder and file helpers report failure to the
 * caller, while fromSettings cannot fail: a setting that is not found leaves its field at the
 * default. Addresses leave here without a trailing slash, and an in-house one only after the https
 * check.
 */
#include "app/crashreporter/report/ReporterSettings.h"

#include <strings.h>

#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/platform/SystemSettings.h"
#include "base/xml/DomXMLFile.h"

const char defaultSettingsText[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\" ?>\n"
    "<crashReporter>\n"
    "    <autoSubmit>false</autoSubmit>\n"
    "</crashReporter>\n";
// sizeof counts the terminating zero, which is not written to the file, hence the minus 1. An edit
// of the text that changes its length stops the build here.
static_assert(sizeof defaultSettingsText - 1 == 124);

bool reporterDataFolder(std::string& out) {
    std::string folder;
    if (!PathUtil::getUserDataDir(folder, true, true)) return false;
    folder += "Corvane Crash Reporter/";
    if (!FileUtil::createDirectory(folder)) return false;
    // Assigned only after both steps worked, so on failure the caller's string keeps its old
    // content.
    out = folder;
    return true;
}

bool readAutoSubmitSetting(DomXMLFile& settings) {
    const char* value = settings.getValue("crashReporter.autoSubmit", true);
    // A missing value counts as false, and so does any other word: "TRUE" is true, "1" and "yes"
    // are not.
    return value && strcasecmp(value, "true") == 0;
}

bool writeDefaultSettings(const std::string& path) {
    return FileUtil::writeFile(path.c_str(), defaultSettingsText, sizeof defaultSettingsText - 1);
}

std::string ReporterServices::checkedInHouseAddress(const std::string& address) {
    if (address.empty()) return {};
    if (address.rfind("https://", 0) == 0) return address;
    LOG_WARNING("Warning: In-house crash proxy address '%s' is not https; crash reports go to the public service.\n",
                address.c_str());
    return {};
}

ReporterServices ReporterServices::fromSettings() {
    ReporterServices services;
    std::string value;
    if (Platform::getSystemSetting("crashReport.serviceAddress", value)) services.publicAddress = value;
    if (Platform::getSystemSetting("crashReport.uploadAddress", value))
        services.inHouseAddress = checkedInHouseAddress(value);
    if (Platform::getSystemSetting("crashReport.accessToken", value)) services.accessToken = value;
    if (Platform::getSystemSetting("crashReport.verbose", value))
        services.verbose = StringUtil::equalsNoCase(value, "true");
    // A trailing '/' would double the one every request path starts with.
    for (std::string* address : {&services.publicAddress, &services.inHouseAddress}) {
        while (!address->empty() && address->back() == '/') address->pop_back();
    }
    return services;
}
