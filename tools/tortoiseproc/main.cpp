// TortoiseProc stand-in: "/command:<name> /path:<a*b> [/line:<n>]". Update, revert and add run
// after a confirmation, commit after asking for the message; log, blame and diff only show
// text. svn's output is shown read-only; the program ends when its window closes.
#include "base/ProcessLauncher.h"
#include "base/platform/Folders.h"
#include "base/platform/TortoiseProc.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <unistd.h>

namespace {

// svn beside this program (the stand-in folder's bin/), else the one on PATH.
std::string svnProgram() {
    std::string self;
    if (Platform::getExecutablePath(self)) {
        // "/opt/tools/bin/TortoiseProc" gives "/opt/tools/bin/svn": the cut keeps the slash.
        std::string beside = self.substr(0, self.rfind('/') + 1) + "svn";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return "svn";
}

// Blocks until svn has ended, so no result window exists while it runs. A failed start comes back
// as text and is shown in the same place as svn's output.
std::string runSvn(const std::vector<std::string>& arguments) {
    ProcessLauncher launcher;
    std::string output;
    if (!launcher.start(svnProgram().c_str(), arguments, nullptr, ProcessLauncher::CaptureOutput))
        return "svn could not be started.\n";
    bool exited = false;
    while (launcher.poll(&exited, nullptr, &output, 50) && !exited) {
    }
    return output;
}

class TortoiseApp : public wxApp {
public:
    // The base OnInit is not called, as wxWidgets would parse the command line there and meet
    // switches it does not know. Returning false ends the program without a window, which is how a
    // cancelled dialog leaves everything unchanged.
    bool OnInit() override {
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i) arguments.push_back(argv[i].utf8_string());
        Platform::TortoiseRequest request = Platform::parseTortoiseArguments(arguments);
        // A trial run with an empty message: no resulting arguments means the command is not
        // supported, and this is found before any dialog opens.
        if (request.paths.empty() || Platform::svnArgumentsFor(request, "").empty()) {
            wxMessageBox("Usage: TortoiseProc /command:<update|commit|revert|add|log|blame|diff> /path:<a*b>",
                         "TortoiseProc", wxOK | wxICON_ERROR);
            return false;
        }
        wxString list;
        for (const std::string& path : request.paths) list += wxString::FromUTF8(path) + "\n";
        std::string message;
        // The message dialog doubles as the confirmation, since cancelling it stops the commit.
        if (request.command == "commit") {
            wxTextEntryDialog ask(nullptr, "Commit message for:\n" + list, "Commit", "",
                                  wxOK | wxCANCEL | wxTE_MULTILINE);
            if (ask.ShowModal() != wxID_OK) return false;
            message = ask.GetValue().utf8_string();
        } else if (Platform::tortoiseCommandChanges(request.command)) {
            if (wxMessageBox("Run svn " + request.command + " on:\n" + list, "TortoiseProc",
                             wxYES_NO | wxICON_QUESTION) != wxYES)
                return false;
        }
        // The message is empty for all commands but commit.
        std::string output = runSvn(Platform::svnArgumentsFor(request, message));
        // wxWidgets owns both windows: the frame destroys itself when closed and takes the text
        // control with it. Closing this last top-level window ends the event loop.
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "TortoiseProc - " + request.command, wxDefaultPosition, wxSize(800, 500));
        auto* text = new wxTextCtrl(frame, wxID_ANY, wxString::FromUTF8(output), wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
        text->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
        if (request.command == "blame" && request.line > 0) text->ShowPosition(text->XYToPosition(0, request.line - 1));
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(TortoiseApp);
