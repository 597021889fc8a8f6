#pragma once
// The once-per-run question to the update server: the check address, the answer's reading and
// the worker's body. The window that tells the user lives with the frame.

#include <atomic>
#include <cstdint>
#include <string>

namespace UpdateCheck {
// Packed versions: bits 16-23 major, 8-15 minor, 0-7 patch.
constexpr uint32_t installedVersion = 0x0A0000;
std::string versionText(uint32_t packed);  // "10.1.0"

// Reads an answer "version;...;..." (an optional UTF-8 byte-order mark first). False when it has
// fewer than three parts; otherwise latest gets the first part read as strtol base 16 does.
[[nodiscard]] bool parseAnswer(const std::string& answer, uint32_t& latest);
// The longest answer read: a few short fields; a longer one fails the check (logged).
constexpr uint64_t answerLimit = 64 * 1024;
// Newer (unsigned compare), or equal when forced.
bool isUpdate(uint32_t latest, uint32_t installed, bool force);

// Settings of our own (environment variables; see the README).
std::string serverBase();     // DRAVIK_UPDATE_SERVER, "https://update.corvane-engine.com"
std::string downloadPage();   // DRAVIK_DOWNLOAD_PAGE
std::string referer();        // DRAVIK_REFERER
std::string developerSite();  // DRAVIK_DEVELOPER_SITE

// base + "/update/debuggerUpdateCheckv9.php?version=" + version, then "&id=" and the low 32
// bits of the root file system's id in lower-case hex when the system tells it.
std::string checkAddress(const std::string& base, const std::string& version);
}  // namespace UpdateCheck

// Shared by the constructor, the worker and the timer. The worker publishes its results with a
// release store of done; the timer reads them after an acquire load of done.
struct UpdateCheckState {
    std::string address;
    std::string serverBase;
    std::string referer;
    uint32_t installed = UpdateCheck::installedVersion;
    bool force = false;
    uint32_t initialWaitSteps = 30;  // 100 ms each, ended early by the stop flag
    std::atomic<uint32_t> latest{UpdateCheck::installedVersion};
    std::atomic<bool> updateAvailable{false};
    std::atomic<bool> done{false};

    // The worker's body: wait, log, ask, read; sets done in every case. Nothing received is run.
    void run(std::atomic<uint8_t>* stopFlag);
};
