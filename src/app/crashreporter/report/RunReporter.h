#pragma once
// One run of the crash reporter from start to end: settings, command line, in-house probe,
// script-error report or crash report (signature, archive, consent, upload, in-house result),
// then the dump is deleted. Returns the exit code: 0 when the report was delivered, else 1.

#include <string>

// What a run asks of the user. The program shows the dialogs; tests answer by table.
class ReporterUi {
public:
    virtual ~ReporterUi() = default;
    // The consent dialog for the crashed program: true for "Send"; autoSend is the check box.
    virtual bool askConsent(const std::string& exeName, bool& autoSend) = 0;
    // The in-house result: true for OK; createTicket is the "Create ticket" box (false when the
    // dialog has none, which is when ticketUrl is empty).
    virtual bool showInHouseResult(const std::string& exeName, const std::string& crashUrl,
                                   const std::string& ticketUrl, bool& createTicket) = 0;
    virtual void openInBrowser(const std::string& url) = 0;
    // The user's name for in-house reports.
    virtual std::string userName() = 0;
};

// argv holds UTF-8 arguments, argv[0] being the program.
int runReporter(int argc, const char* const* argv, ReporterUi& ui);
