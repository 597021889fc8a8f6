// The open project applied to the program, its per-user data, and the game launch.
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/debugger/TCPDebugInterface.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/analysis/ui/ProjectErrorListDialog.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/TextEditNotebook.h"
#include "app/dravik/frame/FrameServices.h"
#include "app/dravik/project/AppUtil.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/project/svn/SvnClient.h"
#include "app/dravik/project/ui/GameVersionDialog.h"
#include "app/dravik/project/ui/AppUtilUI.h"
#include "app/dravik/project/ui/ProjectSettingsDialog.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/search/ui/SearchEvents.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/NavigationHistory.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/xml/DomXMLFile.h"

#include <tinyxml2.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

namespace {
// The engine API's functions, then the global functions of every project file, for the Lua
// highlighting's "scriptBinding" words.
class EngineApiFunctionNames : public IScriptBindingSymbols {
public:
    // Appends to out without clearing it or removing duplicates. Only the direct children of each
    // file's global table are looked at, so functions nested in tables are not listed. The lock is
    // held over the whole walk, since the symbols are read in place, and a file without globals is
    // skipped.
    void collectFunctionNames(std::vector<std::string>& out) override {
        SymbolDatabase& symbols = SymbolDatabase::instance();
        std::lock_guard<CriticalSection> lock(symbols.databaseLock);
        auto addFunctions = [&out](const LuaSymbol* root) {
            if (!root) return;
            for (const LuaSymbol* child : root->children)
                if (child->typeBits & LuaSymbol::TYPE_FUNCTION) out.push_back(child->name);
        };
        addFunctions(symbols.engineApiFile.globals);
        for (const auto& file : symbols.luaFiles) addFunctions(file->globals);
    }
};

// "#line" and "#isSelected": a number followed by nothing or by '.'; anything else reads as 0.
uint32_t readUserDataNumber(const char* text) {
    uint32_t value = 0;
    if (!text || !*text) return 0;
    const char* end = StringUtil::parseUnsigned(text, value);
    // An end equal to the start means that no digit was read. "12" and "12.0" give 12, while "12a"
    // gives 0.
    if (!end || end == text || (*end != '\0' && *end != '.')) return 0;
    return value;
}
}  // namespace

// Brings the rest of the program in line with the project now in ProjectModel; OpenProject and
// NewProject call it after the model has changed. It also works with no project file: the first
// part then still updates the title, tree, served folders and analysis, and the method returns
// before searching, scanning and ports.
void CorvaneDravikFrame::ApplyProject() {
    ProjectModel& project = ProjectModel::instance();
    fileMenu_->Enable(ID_PROJECT_SETTINGS, !project.projectName.empty());
    UpdateTitle("");
    // Which source folders are working copies; the answer decides what is offered as versioned.
    std::vector<std::string> sourceFolders;
    project.getSourcePaths(sourceFolders);
    SvnClient::instance().queueCommand(SvnCommand::ValidatePaths, sourceFolders);
    projectExplorer_->GetTree()->SetRoots(sourceFolders);
    {
        // The block ends the lock before the steps that follow, among them a message box whose
        // event loop can run for as long as the user leaves it open.
        SymbolDatabase& symbols = SymbolDatabase::instance();
        std::lock_guard<CriticalSection> lock(symbols.databaseLock);
        symbols.projectSourceFolders = sourceFolders;
    }
    std::string refusedRoot;
    if (session_) {
        TCPDebugInterface& link = session_->getInterface();
        const GameInstallation* installation = project.getSelectedInstallation();
        // A selected installation's source folder takes precedence over the project's own
        // directory, which serves only when none is selected.
        const std::string servedRoot = installation ? installation->gameSourceFolder : project.gameSourceDirectory;
        link.setServedFilesRoot(servedRoot);
        link.setProfileRoot(project.gameUserProfileAppDirectory);
        if (!servedRoot.empty() && TCPDebugInterface::isServedRootRefused(servedRoot)) refusedRoot = servedRoot;
    }
    // The project-wide results belong to the old project; a run still waiting for its answer
    // would never get one from the restarted analysis.
    if (projectErrorList_) projectErrorList_->ProjectChanged();
    if (analysis_) {
        analysis_->resetXmlValidator();
        analysis_->restart();
    }
    // Shown once the analysis holds the new project's symbols: the box's loop delivers the old
    // project's late results, whose cache save would otherwise write them under the new project.
    if (!refusedRoot.empty())
        wxMessageBox(wxString::FromUTF8("The game source folder\n" + refusedRoot +
                                        "\nis your home folder or a folder that contains it. Its files are not served "
                                        "to the device, also when \"Serve Files To Device\" is ticked.\n\n"
                                        "Set the game's own source folder (\"Game Source Directory\") in the "
                                        "project settings."),
                     "Files not served", wxOK | wxICON_WARNING, this);
    // The words come from the database as it stands now; functions found by the project scan
    // requested further down are not among them yet.
    EngineApiFunctionNames engineApi;
    SyntaxHighlightConfig::instance().updateScriptBindingWords(engineApi);
    if (project.projectFilePath.empty()) return;

    std::vector<std::string> searchRoots;
    project.getSearchRoots(searchRoots);
    SearchEngine::instance().setRoots(searchReplies_.get(), searchRoots);
    // The project's Lua files for the analysis, listed on its worker: a search root may be a huge
    // folder, and a newer project stops the walk.
    if (analysis_) analysis_->requestProjectSymbolUpdate(GetEventHandler());
    // Without a session there is no link to configure, and the status text and the pending listen
    // report are left as they are.
    if (!session_) return;
    TCPDebugInterface& link = session_->getInterface();
    // A new connection port lets the game go and listens anew; the same port leaves it alone.
    const uint16_t connectionPort = uint16_t(project.connectionPort & 0xFFFF);
    if (connectionPort != link.connectionPort()) link.listenOnPort(connectionPort);
    // Both ports are cut to their low 16 bits: 70000 becomes 4464. LaunchCommandLine cuts the
    // connection port in the same way, so the game is told the port that is really used.
    const uint16_t listeningPort = uint16_t(project.listeningPort & 0xFFFF);
    link.setDiscoveryPort(listeningPort);
    listenReportPending_ = true;
    SetStatusText(wxString::Format("Listening on port %u", unsigned(listeningPort)), 3);
}

// Refills the list in the project's order. Clearing also drops the selection, so the caller has to
// select a profile afterwards; SaveProject reads the old text before calling.
void CorvaneDravikFrame::FillLaunchProfiles() {
    std::vector<std::string> names, parameters;
    ProjectModel::instance().getLaunchProfiles(names, parameters);
    launchProfileCombo_->Clear();
    for (size_t i = 0; i < names.size(); ++i) launchProfileCombo_->Insert(wxString::FromUTF8(names[i]), unsigned(i));
}

void CorvaneDravikFrame::ReportProjectNotOpened(const std::string& path, const std::string& reason) {
    wxMessageBox(wxString::FromUTF8("The project could not be opened:\n" + path + "\n\n" + reason +
                                    "\n\nThe open project stays as it was."),
                 "Open project", wxOK | wxICON_ERROR, this);
}

// Replaces the open project with the one at path; false means that it did not load or that the
// user kept a document open. The old project's data is saved first, then its documents close, then
// the shared model is loaded and applied, and last come the new project's launch profile, files
// and breakpoints.
bool CorvaneDravikFrame::OpenProject(const std::string& path) {
    // The new project is read before anything of the open one is closed or written: a file
    // that does not load leaves the open project whole.
    {
        ProjectModel candidate;
        std::string reason;
        if (!candidate.load(path, &reason)) {
            ReportProjectNotOpened(path, reason);
            return false;
        }
    }
    NavigationHistory& history = NavigationHistory::instance();
    history.clear();
    if (history.target) {
        // Handled at once through ProcessEvent, so the event may live on the stack; QueueEvent
        // would need one from the heap.
        wxCommandEvent changed(EVT_NAVIGATION_HISTORY_CHANGED, 0);
        history.target->ProcessEvent(changed);
    }
    // Must come before CloseAll, which would leave no open files to record, and before the model,
    // the profile list and the breakpoints change to the new project.
    SaveProjectUserData();
    if (!GetEditorNotebook()->CloseAll()) return false;  // the user kept a document open: the old project stays

    ProjectModel& project = ProjectModel::instance();
    std::string reason;
    if (!project.load(path, &reason)) {  // changed on disk since it was read above
        ReportProjectNotOpened(path, reason);
        return false;
    }
    rememberedProjectPath_ = path;
    // The name belongs to the project opened before. Clearing it lets user data be saved again;
    // KeepDamagedUserData sets it anew below if this project's file cannot be read or moved.
    userDataKeptAside_.clear();
    std::vector<std::string> problems;
    // Problems do not stop the opening. They are written to the log view, which is brought forward
    // when there is at least one.
    if (!project.validate(problems) || !problems.empty()) {
        for (const std::string& problem : problems) {
            const std::string line = problem + "\n";
            AppendLogText(line.c_str(), uint32_t(line.size()));
        }
        if (!problems.empty()) ShowToolPage(logView_);
    }
    // The old breakpoints are already in the user data saved above. They go before the new ones
    // are loaded at the end.
    BreakpointManager::instance().removeAll();
    ApplyProject();
    FillLaunchProfiles();
    // The first profile is the default, kept unless the user data names one that still exists.
    if (launchProfileCombo_->GetCount() > 0) launchProfileCombo_->SetSelection(0);

    // Per-user data; an older program's file serves until the first save writes the new one.
    std::string userDataPath = AppUtil::getUserDataPath();
    // Only the last four characters are replaced: "a/game.abcd" has 11, the first 7 are kept, and
    // the result is "a/game.xdbu". The length test keeps the subtraction from wrapping on a
    // shorter path.
    if (FileUtil::getPathType(userDataPath) != 1 && userDataPath.size() >= 4)
        userDataPath = userDataPath.substr(0, userDataPath.size() - 4) + "xdbu";
    DomXMLFile userData;
    const bool userDataPresent = FileUtil::getPathType(userDataPath) == 1;
    bool userDataLoaded = false;
    std::vector<std::string> paths;
    std::vector<int> lines;
    int selected = -1;
    // An absent file is normal, as for a project opened for the first time, and passes silently.
    // Only a file that is there but does not load is reported and kept.
    if (userDataPresent && !userData.load(userDataPath.c_str())) {
        KeepDamagedUserData(userDataPath, userData.getLoadError());
    } else if (userDataPresent) {
        userDataLoaded = true;
        if (const char* profile = userData.getValue("corvaneDebuggerProjectUserData#selectedLaunchProfile")) {
            int index = launchProfileCombo_->FindString(wxString::FromUTF8(profile), true);
            if (index != wxNOT_FOUND) launchProfileCombo_->SetSelection(index);
        }
        uint32_t count = 0;
        // Entries are addressed by index below, so they are counted first. The count takes in
        // children of whatever name; an index without a file name is skipped in the loop.
        if (tinyxml2::XMLElement* list =
                userData.resolvePath("corvaneDebuggerProjectUserData.openFiles", false, nullptr, nullptr))
            for (tinyxml2::XMLElement* child = list->FirstChildElement(); child; child = child->NextSiblingElement())
                ++count;
        // The longest key, with a ten-digit index and "#isSelected", has 68 characters, so it fits
        // with its terminator.
        char key[96];
        for (uint32_t i = 0; i < count; ++i) {
            snprintf(key, sizeof(key), "corvaneDebuggerProjectUserData.openFiles.file(%u)#filename", i);
            const char* file = userData.getValue(key);
            if (!file) continue;
            snprintf(key, sizeof(key), "corvaneDebuggerProjectUserData.openFiles.file(%u)#line", i);
            const uint32_t line = readUserDataNumber(userData.getValue(key));
            snprintf(key, sizeof(key), "corvaneDebuggerProjectUserData.openFiles.file(%u)#isSelected", i);
            // The position in paths, not in the file, because entries without a name are skipped:
            // if file(0) has none and file(1) is selected, selected becomes 0. It is taken before
            // the path is appended, when the size equals the new entry's index. If several are
            // marked, the last one wins.
            if (readUserDataNumber(userData.getValue(key)) == 1) selected = int(paths.size());
            paths.emplace_back(file);
            lines.push_back(int(line));
        }
    }
    // Also with nothing to reopen: the navigation history records from here on.
    GetEditorNotebook()->OpenFiles(paths, lines, selected);
    // Loaded only from a document that was read successfully; otherwise the list stays empty after
    // removeAll.
    if (userDataLoaded) BreakpointManager::instance().load(userData);
    ClearConsoleOutput();
    // Added before the settings are saved, so that the file can already list this project.
    AddRecentProject(path);
    if (session_ && !session_->saveSettings())
        LOG_ERROR("Error: The settings file could not be written: %s\n", session_->getSettingsPath().c_str());
    return true;
}

void CorvaneDravikFrame::ClearConsoleOutput() {
    // Does nothing when console_ is null or is not a ConsoleCtrl.
    if (auto* console = dynamic_cast<ConsoleCtrl*>(console_)) console->GetOutput()->Clear();
}

void CorvaneDravikFrame::KeepDamagedUserData(const std::string& path, const std::string& reason) {
    // The file this program writes is moved aside under a free name, so the next save cannot
    // replace what may still be repaired by hand; when it cannot be moved, it is never written.
    // The older program's file is never written anyway and stays where it is.
    std::string keptAt = path;
    // Only the file that SaveProjectUserData would write needs to be moved out of its way.
    if (path == AppUtil::getUserDataPath()) {
        std::string aside = path + ".damaged";
        // Tries ".damaged", then ".damaged2" up to ".damaged99", until nothing exists under the
        // name.
        for (int n = 2; FileUtil::getPathType(aside) != 0 && n < 100; ++n)
            aside = path + ".damaged" + std::to_string(n);
        // Tested again because the loop also ends when all the names are taken; the last one must
        // not be overwritten then.
        if (FileUtil::getPathType(aside) == 0 && FileUtil::moveFile(path, aside)) {
            keptAt = aside;
        } else {
            // SaveProjectUserData compares its path with this one and leaves the file alone until
            // OpenProject clears the field.
            userDataKeptAside_ = path;
        }
    }
    LOG_ERROR("Error: The project's per-user data could not be read and was kept as %s\n", keptAt.c_str());
    wxMessageBox(wxString::FromUTF8("The per-user data of this project (open files, launch profile, breakpoints) "
                                    "could not be read:\n" +
                                    reason + "\n\nThe file was kept as it is:\n" + keptAt +
                                    (keptAt == path ? "\nand will not be written while the project is open." : "")),
                 "Per-user project data", wxOK | wxICON_WARNING, this);
}

// Writes the open files, launch profile and breakpoints of the project now in the model. It reads
// them from the live windows, so it must run before those are closed or refilled. Without a
// project file it does nothing.
void CorvaneDravikFrame::SaveProjectUserData() {
    ProjectModel& project = ProjectModel::instance();
    if (project.projectFilePath.empty()) return;
    const std::string path = AppUtil::getUserDataPath();
    if (path == userDataKeptAside_) {
        LOG_WARNING("Warning: The project's per-user data is not written over the damaged file %s\n", path.c_str());
        return;
    }
    // Built from nothing on each save, so files closed since the last one leave no entries behind.
    DomXMLFile userData;
    userData.create(path.c_str(), "corvaneDebuggerProjectUserData");
    // Stored by name rather than index, so reordering the profiles does not change the choice.
    userData.setValue("corvaneDebuggerProjectUserData#selectedLaunchProfile",
                      launchProfileCombo_->GetValue().utf8_string().c_str());
    std::vector<std::string> paths;
    std::vector<int> lines;
    int selected = -1;
    GetEditorNotebook()->GetOpenFiles(paths, lines, selected);
    char key[96];
    // Indices run from 0 without gaps, as OpenProject expects. At most one entry is marked as
    // selected, and none when selected is -1.
    for (size_t i = 0; i < paths.size(); ++i) {
        snprintf(key, sizeof(key), "corvaneDebuggerProjectUserData.openFiles.file(%zu)#filename", i);
        userData.setValue(key, paths[i].c_str());
        snprintf(key, sizeof(key), "corvaneDebuggerProjectUserData.openFiles.file(%zu)#line", i);
        userData.setValue(key, std::to_string(lines[i]).c_str());
        snprintf(key, sizeof(key), "corvaneDebuggerProjectUserData.openFiles.file(%zu)#isSelected", i);
        userData.setValue(key, int(i) == selected ? "1" : "0");
    }
    BreakpointManager::instance().save(userData);
    if (!userData.save()) LOG_ERROR("Error: The project's per-user data could not be written: %s\n", path.c_str());
}

// Writes the project, its user data and the program settings. Each failure is logged and the rest
// is still written.
void CorvaneDravikFrame::SaveProject() {
    ProjectModel& project = ProjectModel::instance();
    if (project.projectFilePath.empty()) return;
    if (!project.save()) LOG_ERROR("Error: The project could not be written: %s\n", project.projectFilePath.c_str());
    SaveProjectUserData();
    if (session_ && !session_->saveSettings())
        LOG_ERROR("Error: The settings file could not be written: %s\n", session_->getSettingsPath().c_str());
    // Read before the refill clears the combo box. The profile is then found again by name; if it
    // was renamed or removed, the first one is selected.
    const wxString remembered = launchProfileCombo_->GetValue();
    FillLaunchProfiles();
    int index = launchProfileCombo_->FindString(remembered, true);
    if (index != wxNOT_FOUND)
        launchProfileCombo_->SetSelection(index);
    else if (launchProfileCombo_->GetCount() > 0)
        launchProfileCombo_->SetSelection(0);
}

// Compares the version in the launch working directory with that of the game sources. Equal
// versions pass without a question; otherwise the user decides, and only OK returns true.
bool CorvaneDravikFrame::CheckGameVersion(wxWindow* parent) {
    ProjectModel& project = ProjectModel::instance();
    const std::string executableVersion = AppUtil::readGameVersion(project.launchWorkingDirectory);
    const GameInstallation* installation = project.getSelectedInstallation();
    // An installation carries its own version; without one it is read from the project's source
    // directory.
    const std::string sourceVersion =
        installation ? installation->version : AppUtil::readGameVersion(project.gameSourceDirectory);
    if (executableVersion == sourceVersion) return true;
    GameVersionDialog dialog(parent);
    dialog.SetVersions(executableVersion, sourceVersion);
    return dialog.ShowModal() == wxID_OK;
}

std::string CorvaneDravikFrame::LaunchCommandLine(const std::string& parameters, uint32_t connectionPort) {
    // Never cut: the debugger address must reach the game whatever the parameters' length.
    std::string line = parameters;
    // The game is started on this machine, hence localhost. Parameters "-x" and port 70000 give
    // "-x -debuggerAddress localhost:4464".
    line += " -debuggerAddress localhost:" + std::to_string(connectionPort & 0xFFFF);
    return line;
}

// Starts the project's executable with the selected profile's parameters, after checking that it
// is set and exists. Without a session nothing is started and lastGamePid_ keeps its value.
void CorvaneDravikFrame::LaunchGame(bool debug) {
    ProjectModel& project = ProjectModel::instance();
    if (project.launchExecutable.empty()) {
        wxMessageBox("Launch executable in project settings not set.", "Invalid project settings",
                     wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    if (FileUtil::getPathType(project.launchExecutable) != 1) {
        wxMessageBox("Launch executable does not exists.", "Invalid project settings", wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    std::string parameters;
    // The first profile serves when the combo box's text matches none; with no profiles at all the
    // parameters stay empty. Of several profiles with the same name, the first is used.
    if (!project.launchProfiles.empty()) parameters = project.launchProfiles.front().parameters;
    const std::string selected = launchProfileCombo_->GetValue().utf8_string();
    for (const LaunchProfile& profile : project.launchProfiles) {
        if (profile.name == selected) {
            parameters = profile.parameters;
            break;
        }
    }
    const std::string commandLine = LaunchCommandLine(parameters, project.connectionPort);
    if (session_)
        lastGamePid_ =
            long(session_->launch(project.launchExecutable, commandLine, project.launchWorkingDirectory, debug));
    ClearConsoleOutput();
}

// Closes the open project, creates one at the chosen path and lets the user fill in its settings
// before it is applied. As in OpenProject, user data is saved before the documents close.
void CorvaneDravikFrame::NewProject() {
    ProjectModel& project = ProjectModel::instance();
    if (!project.projectFilePath.empty()) {
        wxMessageDialog question(this,
                                 "Are you sure you want to create a new project? The current project will be closed.",
                                 "New project", wxYES_NO | wxICON_QUESTION);
        if (question.ShowModal() != wxID_YES) return;
    }
    SaveProjectUserData();
    if (!GetEditorNotebook()->CloseAll()) return;
    const std::string proposal = project.getDefaultProjectPath();
    const std::string path = AppUtil::chooseFile(this, "New Project", "Corvane Dravik Project (*.dvp)|*.dvp",
                                                 wxFD_SAVE | wxFD_OVERWRITE_PROMPT, nullptr, &proposal);
    // The model has not been touched up to here, so cancelling the file choice leaves the current
    // project loaded.
    if (path.empty()) return;
    project.createDefault(path);
    rememberedProjectPath_ = project.projectFilePath;

    // Created once and reused. It is given the address of the shared model, so later projects need
    // no new dialog.
    if (!projectSettingsDialog_) projectSettingsDialog_ = new ProjectSettingsDialog(this, &project);
    // Set only for this use and reset below, because the same dialog object is kept.
    projectSettingsDialog_->newProjectMode = true;
    // Cancelling skips saving and the sample mod, but the steps after this block still run and the
    // new project is applied.
    if (projectSettingsDialog_->ShowModal() == wxID_OK) {
        SaveProject();
        std::vector<std::string> sourceFolders;
        project.getSourcePaths(sourceFolders);
        if (projectSettingsDialog_->autoCreateModFolderCheck &&
            projectSettingsDialog_->autoCreateModFolderCheck->GetValue() && !sourceFolders.empty()) {
            // The first source folder becomes the mod folder. The slash lets names be appended:
            // "a/mod" gives "a/mod/scripts/helloWorld.lua" for the sample script.
            std::string modFolder = sourceFolders.front();
            if (modFolder.empty() || modFolder.back() != '/') modFolder += '/';
            if (!FileUtil::createDirectories(modFolder, false))
                LOG_ERROR("Error: The mod folder could not be created: %s\n", modFolder.c_str());
            std::string sample = programFolder_ + "sampleMod/";
            // A path that cannot be collapsed is only logged; the copy is still tried with it.
            if (!PathUtil::collapseParentDirs(sample))
                LOG_WARNING("Warning: The sample mod's folder is not a plain path: %s\n", sample.c_str());
            if (!FileUtil::copyDirectory(sample, modFolder))
                LOG_ERROR("Error: The sample mod could not be copied from %s to %s\n", sample.c_str(),
                          modFolder.c_str());
            OpenFile(modFolder + "scripts/helloWorld.lua", false);
        }
    }
    projectSettingsDialog_->newProjectMode = false;
    BreakpointManager::instance().removeAll();
    ClearConsoleOutput();
    AddRecentProject(path);
    if (session_ && !session_->saveSettings())
        LOG_ERROR("Error: The settings file could not be written: %s\n", session_->getSettingsPath().c_str());
    // Last, so that it sees the folders and ports entered in the settings dialog.
    ApplyProject();
}
