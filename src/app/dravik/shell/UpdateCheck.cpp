/*
 * Asks the update server for the newest version and leaves the result in a state object that a
 * timer reads. checkAddress builds the request address, run fetches it, parseAnswer reads the
 * reply and isUpdate compares the packed numbers. run writes the results first and done last, so a
 * reader must wait for done.
 */
#include "app/dravik/shell/UpdateCheck.h"

#include "base/Log.h"
#include "base/StringUtil.h"
#include "base/SystemUtil.h"
#include "base/io/net/CurlHTTPSRequest.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
std::string setting(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset.
    return value && *value ? value : fallback;
}
}  // namespace

namespace UpdateCheck {
std::string versionText(uint32_t packed) {
    char text[32];
    // 0x0A0100 gives "10.1.0"; bits 24 to 31 are dropped.
    std::snprintf(text, sizeof text, "%u.%u.%u", (packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF);
    return text;
}

bool parseAnswer(const std::string& answer, uint32_t& latest) {
    std::string text = answer;
    // A byte-order mark left in place would stop strtol at the first character and give version 0.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
    std::vector<std::string> parts;
    StringUtil::split(text, ";", parts, false, true);
    if (parts.size() < 3) return false;
    // Text that does not start with a hexadecimal number gives 0, which is not greater than any
    // installed version.
    latest = static_cast<uint32_t>(std::strtol(parts[0].c_str(), nullptr, 16));
    return true;
}

bool isUpdate(uint32_t latest, uint32_t installed, bool force) {
    return latest > installed || (force && latest == installed);
}

std::string serverBase() { return setting("DRAVIK_UPDATE_SERVER", "https://update.corvane-engine.com"); }
std::string downloadPage() { return setting("DRAVIK_DOWNLOAD_PAGE", "https://www.corvane-engine.com/dravik/download"); }
std::string referer() { return setting("DRAVIK_REFERER", "https://www.corvane-engine.com"); }
std::string developerSite() { return setting("DRAVIK_DEVELOPER_SITE", "https://developer.corvane-engine.com"); }

std::string checkAddress(const std::string& base, const std::string& version) {
    std::string address = base + "/update/debuggerUpdateCheckv9.php?version=" + version;
    // The volume serial of a Windows drive has no counterpart; the root file system's id is the
    // nearest stable per-machine number.
    struct statvfs info;
    if (statvfs("/", &info) == 0) {
        char id[16];
        std::snprintf(id, sizeof id, "%x", static_cast<unsigned>(info.f_fsid & 0xFFFFFFFFu));
        address += "&id=";
        address += id;
    }
    return address;
}
}  // namespace UpdateCheck

void UpdateCheckState::run(std::atomic<uint8_t>* stopFlag) {
    // Short steps let a stop request end the wait within about a tenth of a second; the default 30
    // make 3 seconds.
    for (uint32_t i = 0; i < initialWaitSteps && !stopFlag->load(); ++i) SystemUtil::sleepMicroseconds(100000);
    LOG_MESSAGE("Check for updates (%s)\n", serverBase.c_str());
    {
        // The inner block destroys the request before done is set, so a reader that sees done does
        // not overlap with it.
        CurlHTTPSRequest request;
        if (request.init()) {
            request.setUserAgent("Corvane Engine");
            request.setReferer(referer.c_str());
            request.setCancelFlag(stopFlag);
            request.setReplyLimit(UpdateCheck::answerLimit);
        }
        std::string body;
        uint32_t status = 0;
        uint32_t answer = 0;
        if (request.get(address.c_str(), &body, &status) && UpdateCheck::parseAnswer(body, answer)) {
            // Relaxed order is enough here because the release store of done comes after. When the
            // request or its answer fails, both values stay as they were.
            latest.store(answer, std::memory_order_relaxed);
            updateAvailable.store(UpdateCheck::isUpdate(answer, installed, force), std::memory_order_relaxed);
        }
    }
    done.store(true, std::memory_order_release);
}
