/*
 * Runs the settings, logging and debug link of one session around an optional main frame.
 * loadSettings fixes the settings path and fills the document, and openStartupProject then reads
 * the remembered project from it, so the load belongs first. saveSettings builds a separate
 * document from the frame's state and leaves the loaded one as it was. Load failures are put to a
 * replaceable Prompts object, which shows message boxes by default.
 */
#include "app/dravik/session/CorvaneDravik.h"

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/session/FileLogSink.h"
#include "app/dravik/session/SessionFrame.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdlib>

namespace {
class MessageBoxPrompts : public CorvaneDravik::Prompts {
public:
    explicit MessageBoxPrompts(CorvaneDravik& session) : session_(session) {}

    bool askReplaceBrokenSettings(const std::string& message) override {
        ::wxSetCursor(wxNullCursor);
        int answer = wxMessageBox(wxString::FromUTF8(message), "Error", wxYES_NO | wxICON_QUESTION | wxSTAY_ON_TOP);
        return answer == wxYES;
    }
    void reportBrokenSettings(const std::string& message) override {
        // Looked up at each call, since the frame can be set or detached after this object is
        // built; without a frame the dialog has no parent.
        SessionFrame* frame = session_.getFrame();
        wxMessageDialog dialog(frame ? frame->GetFrameWindow() : nullptr, wxString::FromUTF8(message), "Error",
                               wxOK | wxICON_ERROR);
        dialog.ShowModal();
    }
    void exitProcess(int code) override { std::exit(code); }

private:
    CorvaneDravik& session_;
};
}  // namespace

CorvaneDravik::CorvaneDravik(std::string programFolder, std::string profileFolder, uint16_t debuggerPort,
                             uint32_t bindAddress)
    : programFolder_(std::move(programFolder)), profileFolder_(std::move(profileFolder)) {
    // The link first: the breakpoint manager and the request registry send through it.
    debug_ = std::make_unique<DebugSession>(BreakpointManager::instance(), VariableRequestRegistry::instance(),
                                            debuggerPort, bindAddress);
    logSink_ = std::make_unique<FileLogSink>(profileFolder_ + "dravik_log.txt");
    LogSinkList::instance().add(logSink_.get());
    prompts_ = std::make_unique<MessageBoxPrompts>(*this);
}

CorvaneDravik::~CorvaneDravik() {
    // The list was given a raw pointer, so the sink leaves it before it is destroyed. Messages
    // logged while the debug session shuts down below no longer reach the file.
    LogSinkList::instance().remove(logSink_.get());
    logSink_.reset();
    // The manager and the registry lose the link before it detaches the game and goes.
    debug_.reset();
}

void CorvaneDravik::setFrame(SessionFrame* frame) {
    frame_ = frame;
    debug_->setViews(frame);
}

void CorvaneDravik::setPrompts(std::unique_ptr<Prompts> prompts) { prompts_ = std::move(prompts); }

void CorvaneDravik::loadSettings() {
    settingsPath_ = profileFolder_ + "dravik.xml";
    SymbolDatabase::instance().loadBuiltins(programFolder_, profileFolder_);
    if (!settings_.load(settingsPath_.c_str())) {
        std::string message = "Can't load xml config file: " + settingsPath_ + "\n";
        if (!prompts_->askReplaceBrokenSettings(message +
                                                "Do You want to replace it with the one from install directory?")) {
            prompts_->exitProcess(1);
            // A replaced Prompts object may return from exitProcess, so the load must stop here by
            // itself.
            return;
        }
        std::string templatePath = programFolder_ + "dravik.xml";
        FileUtil::copyFile(templatePath.c_str(), settingsPath_.c_str(), true);
        // This second load decides whether the replacement worked; a copy that failed shows up
        // here as well.
        if (!settings_.load(settingsPath_.c_str())) {
            prompts_->reportBrokenSettings(message);
            prompts_->exitProcess(1);
            return;
        }
    }
    if (frame_) frame_->LoadLayout(settings_);
}

bool CorvaneDravik::openStartupProject(const std::string& path) {
    std::string project = path;
    if (project.empty()) {
        const char* remembered = settings_.getValue("dravik.project#file");
        if (remembered) project = remembered;
    }
    // A path under 6 bytes counts as no project: "a.xml" has 5 and is not passed to the frame. An
    // empty path with nothing remembered ends here too.
    if (project.size() < 6) return true;
    PathUtil::normalizeSeparators(project);
    // Inverts the frame's answer: true means that nothing was opened, which includes having no
    // frame.
    return !(frame_ && frame_->OpenProject(project));
}

bool CorvaneDravik::saveSettings() {
    // Allows a save without an earlier loadSettings.
    if (settingsPath_.empty()) settingsPath_ = profileFolder_ + "dravik.xml";
    // A fresh document: keys nobody writes again disappear. The document is written beside the
    // file and renamed over it, so a crash during the save leaves the previous settings.
    DomXMLFile document;
    document.create(settingsPath_.c_str(), "dravik");
    if (frame_) frame_->SaveLayout(document);
    // Without a frame an empty path is stored, which openStartupProject later finds too short to
    // open.
    std::string project = frame_ ? frame_->GetProjectFilePath() : std::string();
    document.setValue("dravik.project#file", project.c_str());
    return document.save();
}
