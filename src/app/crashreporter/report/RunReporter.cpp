/*
 * Drives one run through a single request object and a single CrashReportUpload, which carries the
 * outcome from step to step. The in-house probe comes early because its answer decides whether a
 * user name is asked for, whether consent is needed and whether a result dialog can follow. A
 * script-error run ends early; a crash run goes on through signature, archive, consent and upload.
 * Failures there mostly clear upload.delivered instead of returning, so later sending steps are
 * skipped while the deletion of the dump is still reached.
 */
#include "app/crashreporter/report/RunReporter.h"

#include <memory>

#include "app/crashreporter/report/CrashReportTexts.h"
#include "app/crashreporter/report/CrashSignature.h"
#include "app/crashreporter/report/ReportArchive.h"
#include "app/crashreporter/report/ReportUpload.h"
#include "app/crashreporter/report/ReporterCommandLine.h"
#include "app/crashreporter/report/ReporterSettings.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/SystemUtil.h"
#include "base/ThreadLocalUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/net/CurlHTTPSRequest.h"
#include "base/xml/DomXMLFile.h"

namespace {

constexpr int64_t dumpSizeLimit = 50000000;

// The flag outlives a run, so a second runReporter call in the same process does not add another
// loader. It is a plain bool without a lock, which expects the calls to come one after another.
void registerFileLoaderOnce() {
    static bool registered = false;
    if (registered) return;
    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(10));
    registered = true;
}

}  // namespace

int runReporter(int argc, const char* const* argv, ReporterUi& ui) {
    // 1-2. Processor state and the thread's exit list.
    SystemUtil::enableFlushToZero();
    if (!ThreadLocalUtil::hasThreadExitList()) ThreadLocalUtil::registerMainThreadExitList();
    // 3. HTTPS with the system's certificates (and the CA file of "https.caFile").
    if (!CurlHTTPSRequest::startLayer()) return 1;
    // Stopped on every way out, after the request below: it frees the trusted certificates.
    struct LayerStop {
        // Locals are destroyed in reverse order of declaration, so layerStop has to stay declared
        // above request.
        ~LayerStop() { CurlHTTPSRequest::stopLayer(); }
    } layerStop;
    // 4-5. Files and texts.
    registerFileLoaderOnce();
    loadCrashReportTexts();
    // 6. One request serves the run.
    CurlHTTPSRequest request;
    if (!request.init()) return 1;
    request.setUserAgent("Corvane Engine");
    request.setReplyLimit(reporterAnswerLimit);
    ReporterServices services = ReporterServices::fromSettings();

    // 7. Settings.
    std::string dataFolder;
    // An empty dataFolder is the mark for "no folder": the settings block is skipped, autoSubmit
    // stays false, and settingsPath stays empty, which later keeps the consent choice from being
    // stored.
    if (!reporterDataFolder(dataFolder)) dataFolder.clear();
    std::string settingsPath;
    bool autoSubmit = false;
    if (!dataFolder.empty()) {
        settingsPath = PathUtil::join(dataFolder, "crashReporter.xml");
        // Only a path of type 1 is loaded; otherwise the default file is written. Its autoSubmit
        // is false, the value the variable already has, so it need not be read back.
        if (FileUtil::getPathType(settingsPath) == 1) {
            DomXMLFile settings;
            if (settings.load(settingsPath.c_str())) autoSubmit = readAutoSubmitSetting(settings);
        } else {
            (void)writeDefaultSettings(settingsPath);
        }
    }

    // 8. Command line.
    CrashReportArguments arguments = parseArguments(argc, argv);
    // The flag can only switch automatic sending on, and for this run alone; the settings file is
    // not changed.
    if (arguments.send) autoSubmit = true;
    const bool valid = arguments.isValid();
    if (const char* key = arguments.unsendableKey())
        LOG_ERROR("Error: The value of %s holds a line break or another control character; the command line is not "
                  "valid and nothing is sent.\n",
                  key);
    CrashReportUpload upload;
    // Starts out as "the command line is valid". In a crash run the steps below only ever clear
    // it, so one failure is enough to turn the exit code into 1.
    upload.delivered = valid;

    // 9. In-house probe, whatever the command line.
    probeInHouse(request, services, arguments.appId, upload);
    if (upload.inHouse) upload.reportUser = ui.userName();

    // 10. Script-error run.
    if (valid && arguments.luaFile) {
        // The script-error file is deleted whether or not it was sent. Returning here also means
        // that a dump named on the same command line is neither sent nor deleted.
        upload.delivered = sendScriptError(request, services, arguments, upload);
        FileUtil::deleteFile(*arguments.luaFile);
        return upload.delivered ? 0 : 1;
    }

    // 11. Crash run.
    std::vector<std::string> attachments;
    std::string gpuStatusPath;
    if (valid) {
        attachments = arguments.attachments;
        if (arguments.gpuCrashList) readGpuCrashFileList(*arguments.gpuCrashList, attachments, gpuStatusPath);
    }
    // The braces zero the signature, so hashToHex gets defined bytes even when there is no GPU
    // list and the dump is absent or cannot be analysed. A GPU list takes precedence: the stack of
    // the dump is then not looked at.
    CrashSignature signature{};
    if (arguments.gpuCrashList) {
        computeGpuSignature(gpuStatusPath, signature);
    } else if (arguments.dumpPath) {
        std::vector<CrashReportFrame> frames;
        if (analyzeMinidump(*arguments.dumpPath, frames, services.verbose)) computeStackSignature(frames, signature);
    }
    upload.stackHash = hashToHex(signature);

    // A public run without a service has nowhere to send to: nothing is built and nobody is asked.
    if (valid && !upload.inHouse && services.publicAddress.empty()) {
        LOG_WARNING("Warning: No crash-report service address is set; the report is not sent.\n");
        // Cleared rather than returned, so that the dump is still deleted at the end.
        upload.delivered = false;
    }

    std::string exeDir, exeName;
    if (valid) {
        int64_t dumpSize = arguments.dumpPath ? FileUtil::getFileSize(*arguments.dumpPath) : -1;
        // Sizes from 1 to 50,000,000 bytes pass. The -1 for an absent dump, an empty file and a
        // larger one all end the delivery before any archive content is gathered.
        if (dumpSize < 1 || dumpSize > dumpSizeLimit) upload.delivered = false;
        if (upload.delivered) {
            // exePath and dumpPath have values here: isValid asks for both unless a script-error
            // file is given, and such a run has already returned.
            std::string exePath = PathUtil::getNormalizedSeparators(*arguments.exePath);
            PathUtil::getDirectory(exePath, exeDir);
            PathUtil::getFileName(exePath, exeName, true);
        }
    }

    {
        // The archive lives only in this block. The upload reads its data in place, so it has to
        // happen before the closing brace; the in-house result no longer needs it.
        CrashReportArchive archive;
        bool opened = archive.open();
        if (!opened) upload.delivered = false;
        if (opened && upload.delivered) {
            ReportContents contents;
            contents.dumpPath = *arguments.dumpPath;
            contents.dataFolder = dataFolder;
            std::string reporterDir;
            (void)PathUtil::getExecutableDir(reporterDir);
            contents.diagnosticTool = defaultDiagnosticTool(reporterDir);
            contents.summary.autoSubmit = autoSubmit;
            contents.summary.inHouse = upload.inHouse;
            contents.summary.reportUser = upload.reportUser;
            contents.summary.exeDir = exeDir;
            contents.summary.gpuCrash = arguments.gpuCrashList.has_value();
            contents.attachments = attachments;
            if (!fillCrashReportArchive(archive, contents)) upload.delivered = false;
        }
        // An opened archive is closed even when filling it failed, and before the upload takes its
        // data and size. The user is therefore asked only about a report that was built
        // completely.
        if (opened && !archive.close()) upload.delivered = false;

        // Consent of public users.
        if (upload.delivered && !autoSubmit && !upload.inHouse) {
            bool autoSend = true;
            if (ui.askConsent(exeName, autoSend)) {
                // The tick counts only together with "Send"; after a refusal it is not stored. If
                // the file cannot be loaded the choice is lost, but this report is still sent.
                if (autoSend && !settingsPath.empty()) {
                    DomXMLFile settings;
                    if (settings.load(settingsPath.c_str())) {
                        settings.setValue("crashReporter.autoSubmit", "true");
                        (void)settings.save();
                    }
                }
            } else {
                upload.delivered = false;
            }
        }

        if (upload.delivered)
            uploadCrashReport(request, services, arguments, arguments.gpuCrashList.has_value(), archive.data(),
                              archive.size(), upload);
    }

    // In-house result.
    if (upload.inHouse) {
        // Checked before it goes into the ticket address, so a refused crash address is replaced
        // by empty text there and offers no link in the dialog.
        upload.crashUrl = validateCrashUrl(upload.crashUrl);
        std::string ticketUrl = buildTicketUrl(upload.ticketTemplate, upload.crashUrl);
        // With automatic sending the in-house user sees no dialog. Otherwise one of the two
        // addresses is enough to show it.
        if (upload.delivered && !autoSubmit && (!upload.crashUrl.empty() || !ticketUrl.empty())) {
            bool createTicket = false;
            // The browser opens only after OK, with the box ticked, for a ticket address on the
            // in-house host. If one condition fails nothing is opened, and the exit code does not
            // depend on it.
            if (ui.showInHouseResult(exeName, upload.crashUrl, ticketUrl, createTicket) && createTicket &&
                !ticketUrl.empty() && isAllowedTicketUrl(ticketUrl, services.inHouseAddress))
                ui.openInBrowser(ticketUrl);
        }
    }

    // Reached by every crash run that got past the start-up steps, also after an invalid command
    // line, a refusal or a failed upload; the dump is not kept for a second attempt.
    if (arguments.dumpPath) FileUtil::deleteFile(*arguments.dumpPath);
    return upload.delivered ? 0 : 1;
}
