// Entry of the main program: version identity, profile folder, single instance with the hand-off
// of the start-up argument, start-up wiring of the first instance, and exit.
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shadertools/ShaderToolsStartUp.h"
#include "app/dravik/shell/AppVersion.h"
#include "app/dravik/shell/StartupArgument.h"
#include "base/CrashHandler.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/ThreadLocalUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/net/CurlHTTPSRequest.h"
#include "base/platform/OptionalLibraries.h"
#include "base/platform/SingleInstance.h"

#include <cstdlib>
#include <cstring>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {
// The hand-off messages. The running instance answers only once it has handled one.
const char* const openFileMessage = "CorvaneDravik.openFile";
const char* const raiseMessage = "CorvaneDravik.raise";
// How long a second start waits for a first instance that holds the lock but is still starting.
constexpr int startingInstanceWaitMs = 10000;

// The end of a desktop session (SIGTERM, SIGHUP) closes the window as a user would, so the
// settings are written; the handler only wakes the main loop through a pipe.
int endSessionPipe[2] = {-1, -1};

void onEndSession(int) {
    const char byte = 1;
    ssize_t ignored = ::write(endSessionPipe[1], &byte, 1);
    (void)ignored;
}

class EndSessionHandler : public wxEventLoopSourceHandler {
public:
    void OnReadWaiting() override {
        char buffer[16];
        while (::read(endSessionPipe[0], buffer, sizeof(buffer)) > 0) {
        }
        // An open modal window (the changelog at the first start, an update notice) is answered
        // with Cancel first, so the frame is not destroyed under its loop.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        if (wxWindow* top = wxTheApp->GetTopWindow()) top->Close(false);
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}
};
}  // namespace

class CorvaneDravikApplication : public wxApp, private wxEventLoopSourceHandler {
public:
    bool OnInit() override;
    int OnExit() override;

private:
    bool StartFirstInstance();
    void HandOff();
    // wxEventLoopSourceHandler: a second instance knocked on the hand-off channel.
    void OnReadWaiting() override;
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

    CorvaneDravik* session_ = nullptr;
    CorvaneDravikFrame* frame_ = nullptr;
    SingleInstance::Lock instanceLock_;
    SingleInstance::Server handOffServer_;
    wxEventLoopSource* handOffSource_ = nullptr;
    EndSessionHandler endSessionHandler_;
    wxEventLoopSource* endSessionSource_ = nullptr;
    std::string programFolder_;
    std::string profileFolder_;
    StartupArgument argument_;
};

bool CorvaneDravikApplication::OnInit() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero, denormals-are-zero
#endif
    ThreadLocalUtil::registerMainThreadExitList();
    startCrashHandler(getApplicationVersion(), getBuildId());
    PathUtil::getExecutableDir(programFolder_);
    std::string appName = getApplicationName();
    std::string dataFolder;
    if (PathUtil::getUserDataDir(dataFolder, true, true)) {
        profileFolder_ = dataFolder + appName;
        if (profileFolder_.back() != '/') profileFolder_ += '/';
        // Checked when the settings are copied into it: without the folder the program folder is used.
        static_cast<void>(FileUtil::createDirectory(profileFolder_));
    }
    if (argc > 1) argument_ = classifyStartupArgument(argv[1].utf8_string());

    if (!instanceLock_.acquire(appName)) {
        HandOff();
        return false;
    }
    return StartFirstInstance();
}

void CorvaneDravikApplication::HandOff() {
    std::string appName = getApplicationName();
    if (!argument_.path.empty()) {
        std::string handOffPath = profileFolder_ + "tempOpenFile.txt";
        FileUtil::writeFile(handOffPath.c_str(), argument_.path.data(), static_cast<uint32_t>(argument_.path.size()));
        // The second instance ends either way; a running program that does not answer is closing.
        static_cast<void>(SingleInstance::send(appName, openFileMessage, 30000, startingInstanceWaitMs));
    } else {
        static_cast<void>(SingleInstance::send(appName, raiseMessage, 30000, startingInstanceWaitMs));
    }
}

bool CorvaneDravikApplication::StartFirstInstance() {
    OptionalLibraries::load(programFolder_);
    if (CurlHTTPSRequest::startLayer()) {
        for (const char* store : {"CA", "AuthRoot", "ROOT"}) CurlHTTPSRequest::loadSystemCertificates(store);
    }

    std::string profileSettings = profileFolder_ + "dravik.xml";
    std::string templateSettings = programFolder_ + "dravik.xml";
    // A folder that cannot be made fails the copy below, which falls back to the program folder.
    static_cast<void>(FileUtil::createDirectory(profileFolder_));
    if (FileUtil::getPathType(profileSettings) != 1 && !FileUtil::copyFile(templateSettings, profileSettings, true))
        profileFolder_ = programFolder_;
    registerCrashReportAttachments({profileFolder_ + "dravik.xml", profileFolder_ + "dravik_log.txt"});
    if (FileUtil::getModificationTime(templateSettings) > FileUtil::getModificationTime(profileSettings)) {
        ::wxSetCursor(wxNullCursor);
        int answer = wxMessageBox(
            "The dravik.xml in the bin path is newer than the dravik.xml in the profile path.\n\n"
            "Do you want to replace the profile dravik.xml with the dravik.xml in the bin directory?",
            "Replace profile dravik.xml", wxYES_NO | wxICON_QUESTION | wxSTAY_ON_TOP);
        if (answer == wxYES) FileUtil::copyFile(templateSettings, profileSettings, true);
    }
    for (const char* name : {"syntaxHighlights.xml", "staticAnalyzer.xml"}) {
        std::string source = programFolder_ + name;
        if (FileUtil::getPathType(source) == 1) FileUtil::copyFile(source, profileFolder_ + name, false);
    }

    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
    if (!ShaderToolsStartUp::tablesBuilt()) LOG_ERROR("Error: the shader tooling's start-up tables are missing.\n");
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxXPMHandler);

    session_ = new CorvaneDravik(programFolder_, profileFolder_);
    frame_ =
        new CorvaneDravikFrame(programFolder_, profileFolder_, argument_.isProject ? argument_.path : "", session_);
    SetTopWindow(frame_);

    // The hand-off channel opens once the frame can take a message.
    if (handOffServer_.listen(getApplicationName())) {
        // Watched from the main loop; a knock before the loop runs waits in the socket's queue.
        CallAfter([this] {
            if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
                handOffSource_ = loop->AddSourceForFD(handOffServer_.fd(), this, wxEVENT_SOURCE_INPUT);
        });
    } else {
        LOG_WARNING("Warning: Second starts cannot hand their file to this instance.\n");
    }

    if (::pipe2(endSessionPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        CallAfter([this] {
            if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
                endSessionSource_ = loop->AddSourceForFD(endSessionPipe[0], &endSessionHandler_, wxEVENT_SOURCE_INPUT);
            struct sigaction action {};
            action.sa_handler = onEndSession;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(SIGTERM, &action, nullptr);
            sigaction(SIGHUP, &action, nullptr);
        });
    }

    frame_->Show();
    // For the crash report tests only: DRAVIK_TEST_CRASH=1 writes through a null pointer on the
    // UI thread once the frame is up, so a real crash travels to the crash reporter.
    if (const char* crash = std::getenv("DRAVIK_TEST_CRASH"); crash && std::strcmp(crash, "1") == 0)
        CallAfter([] {
            volatile int* volatile target = nullptr;
            *target = 1;
        });
    frame_->OpenStartupProject();
    if (!argument_.path.empty() && !argument_.isProject) frame_->OpenFile(argument_.path, false);
    return true;
}

void CorvaneDravikApplication::OnReadWaiting() {
    std::string message;
    int connection = handOffServer_.accept(message);
    if (connection < 0) return;
    CorvaneDravikFrame* frame = wxDynamicCast(GetTopWindow(), CorvaneDravikFrame);
    if (frame) {
        if (message == openFileMessage) frame->HandleOpenFileMessage();
        if (frame->IsIconized()) frame->Iconize(false);
        frame->Raise();
        frame->SetFocus();
        frame->RequestUserAttention(wxUSER_ATTENTION_INFO);
    }
    SingleInstance::Server::reply(connection);
}

int CorvaneDravikApplication::OnExit() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    delete endSessionSource_;
    endSessionSource_ = nullptr;
    delete handOffSource_;
    handOffSource_ = nullptr;
    handOffServer_.close();
    delete session_;
    session_ = nullptr;
    instanceLock_.release();
    CurlHTTPSRequest::stopLayer();
    OptionalLibraries::release();
    stopCrashHandler();
    return 0;
}

// The release entry: no assertion dialogs, informational log level, then the toolkit's main.
wxIMPLEMENT_APP_NO_MAIN(CorvaneDravikApplication);

int main(int argc, char** argv) {
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
