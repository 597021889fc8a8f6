// CorvaneCrashReporter: started by dravik's crash handler with the dump and the files to attach
// (or by anyone with a script-error file). It runs once from start to end without a main window
// and its exit code says whether the report was delivered (0) or not (1).

#include <wx/app.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include "app/common/Browser.h"
#include "app/crashreporter/report/ReporterSettings.h"
#include "app/crashreporter/report/RunReporter.h"
#include "app/crashreporter/ui/CrashReportDialogs.h"
#include "base/Log.h"
#include "base/PathUtil.h"

#include <wx/checkbox.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The arguments exactly as the system handed them over, copied before the toolkit's start-up
// takes out what it recognises (GTK may drop a "--"): UTF-8 paths stay UTF-8.
std::vector<std::string> arguments;

// The reporter's few log lines (a refused in-house address, a ticket address not opened) go to
// standard error, where whoever started it can see them; nothing is stored.
class StandardErrorSink : public ILogSink {
public:
    void write(const char* text, uint32_t length) override { std::fwrite(text, 1, length, stderr); }
};

// The toolkit starts with the first dialog a run shows: most runs (script errors, automatic
// sending, refused command lines) show none and then need no display at all. Without one, a
// dialog that cannot be shown counts as not agreed to.
class DialogUi : public ReporterUi {
public:
    DialogUi(int argc, char** argv) : argc_(argc), argv_(argv) {}
    ~DialogUi() override {
        if (entered_) wxEntryCleanup();
    }
    DialogUi(const DialogUi&) = delete;
    DialogUi& operator=(const DialogUi&) = delete;

    bool askConsent(const std::string& exeName, bool& autoSend) override {
        autoSend = false;
        if (!startToolkit()) return false;
        CrashReportDialogPublic dialog(wxString::FromUTF8(exeName));
        dialog.CentreOnScreen(wxBOTH);
        bool send = dialog.ShowModal() == wxID_OK;
        autoSend = dialog.checkBox && dialog.checkBox->GetValue();
        return send;
    }

    bool showInHouseResult(const std::string& exeName, const std::string& crashUrl, const std::string& ticketUrl,
                           bool& createTicket) override {
        createTicket = false;
        if (!startToolkit()) return false;
        std::string folder;
        std::string settingsPath = reporterDataFolder(folder) ? PathUtil::join(folder, "crashReporter.xml")
                                                              : std::string("Corvane Crash Reporter/crashReporter.xml");
        CrashReportDialogInHouse dialog(wxString::FromUTF8(exeName), wxString::FromUTF8(crashUrl),
                                        wxString::FromUTF8(ticketUrl), wxString::FromUTF8(settingsPath));
        dialog.CentreOnScreen(wxBOTH);
        bool ok = dialog.ShowModal() == wxID_OK;
        createTicket = dialog.checkBox && dialog.checkBox->GetValue();
        return ok;
    }

    void openInBrowser(const std::string& url) override {
        if (!startToolkit()) {
            LOG_WARNING("Warning: No display to open '%s' on.\n", url.c_str());
            return;
        }
        static_cast<void>(SystemUtil::openInBrowser(url));  // a failure is logged with the address
    }

    std::string userName() override { return wxGetUserId().utf8_string(); }

private:
    bool startToolkit() {
        if (!started_) {
            started_ = true;
            entered_ = wxEntryStart(argc_, argv_);
            running_ = entered_ && wxTheApp && wxTheApp->CallOnInit();
            if (!running_) LOG_WARNING("Warning: The crash reporter cannot show its window (no display).\n");
        }
        return running_;
    }

    int argc_;
    char** argv_;
    bool started_ = false;
    bool entered_ = false;  // the toolkit is to be cleaned up
    bool running_ = false;
};

class CrashReportApp : public wxApp {
public:
    // No command-line parsing of the toolkit's own, no main loop.
    bool OnInit() override { return true; }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(CrashReportApp);

int main(int argc, char** argv) {
    arguments.assign(argv, argv + argc);
    static StandardErrorSink standardError;
    (void)LogSinkList::instance().add(&standardError);
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    DialogUi ui(argc, argv);
    return runReporter(static_cast<int>(arguments.size()), pointers.data(), ui);
}
