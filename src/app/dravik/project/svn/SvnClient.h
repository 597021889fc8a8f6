#pragma once
// The process-wide gateway to Subversion. It runs the command-line client "svn" and the dialog
// program "TortoiseProc" from the TortoiseSVN folder (the system setting "TortoiseSVN.Directory")
// on a worker thread of its own and reports each result as one event to every listener.
//
// Every run is an argument vector started without a shell; path operands follow "--", and one
// holding '@' gets a trailing '@' so that svn reads no peg revision from it. svn runs with
// English messages (LC_MESSAGES=C, read by the handlers) and a UTF-8 character set.

#include <wx/event.h>

#include "app/dravik/shell/DravikEvents.h"
#include "base/CriticalSection.h"
#include "base/Thread.h"
#include "base/WaitObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SvnCommand {
    enum Type : int32_t {
        ValidatePaths = 0,
        Update = 1,
        Commit = 2,
        Revert = 3,
        Delete = 4,
        Rename = 5,
        StatusAll = 6,
        StatusFile = 7,
        ItemStatus = 8,
        Lock = 9,
        Unlock = 10,
        Add = 11,
    };
    int32_t type = ValidatePaths;
    std::vector<std::string> paths;
};

class SvnClient {
public:
    // The program's client, made on first use from the system setting.
    static SvnClient& instance();

    // tortoiseFolder holds bin/svn and bin/TortoiseProc (".exe" names are accepted too); empty,
    // or either program missing, makes a client that is not available: no worker, every
    // request ignored.
    explicit SvnClient(const std::string& tortoiseFolder);
    // Drops queued commands and waits for the command that runs (a TortoiseProc dialog stays
    // until the user closes it).
    ~SvnClient();
    SvnClient(const SvnClient&) = delete;
    SvnClient& operator=(const SvnClient&) = delete;

    void addListener(wxEvtHandler* handler);
    void removeListener(wxEvtHandler* handler);

    bool isAvailable() const { return available_; }
    bool hasWorker() const { return thread_.hasHandle(); }
    const std::string& getSvnPath() const { return svnPath_; }
    const std::string& getTortoiseProcPath() const { return tortoiseProcPath_; }

    // True when the path is a working-copy root or lies below one.
    bool isVersioned(const std::string& path);
    std::vector<std::string> getWorkingCopyRoots();

    void queueCommand(int32_t type, std::vector<std::string> paths);
    void update(const std::string& path) { queueCommand(SvnCommand::Update, {path}); }
    void commit(const std::string& path) { queueCommand(SvnCommand::Commit, {path}); }
    void revert(const std::string& path) { queueCommand(SvnCommand::Revert, {path}); }
    void remove(const std::string& path) { queueCommand(SvnCommand::Delete, {path}); }
    void refreshPendingChanges();
    void refreshFileStatus(const std::string& path);
    void queryItemStatus(const std::vector<std::string>& paths) { queueCommand(SvnCommand::ItemStatus, paths); }

    // TortoiseProc started at once and not waited for; nothing is reported.
    void blame(const std::string& path, int32_t line);
    void showLog(const std::string& path);
    void diff(const std::string& path);

    // The path groups TortoiseProc gets: each folder (a path without extension) alone, in list
    // order, then the files joined by '*'.
    static std::vector<std::string> buildTortoisePaths(const std::vector<std::string>& paths);
    // The user name of a Subversion credential file's text ("username", a length line, then
    // the name); empty when there is none.
    static std::string userNameFromCredentials(const std::string& text);
    // The root of roots that path equals or lies below, or empty.
    static std::string findRoot(const std::vector<std::string>& roots, const std::string& path);

private:
    static void threadMain(void* self, std::atomic<uint8_t>* stopFlag);
    void run(std::atomic<uint8_t>* stopFlag);
    void readUserName();
    void execute(const SvnCommand& command);
    void broadcast(wxEvent* event);

    // Runs svn with the arguments and returns standard output followed by standard error
    // (standard output alone with outputOnly, for XML).
    std::string runSvn(std::vector<std::string> arguments, bool outputOnly = false);
    // Starts one TortoiseProc per argument vector at once and waits for all; false when one
    // could not be started.
    bool runTortoise(const std::vector<std::vector<std::string>>& argumentLists);
    void startTortoise(std::vector<std::string> arguments);

    void validatePaths(const SvnCommand& command);
    void handleTortoise(const SvnCommand& command, const char* verb, wxEventType type);
    void handleDelete(const SvnCommand& command);
    void handleRename(const SvnCommand& command);
    void handleStatusAll(const SvnCommand& command);
    void handleStatusFile(const SvnCommand& command);
    void handleItemStatus(const SvnCommand& command);
    void handleLock(const SvnCommand& command, bool lock);

    Thread thread_;
    WaitObject wakeEvent_;
    CriticalSection lock_;
    std::string svnPath_;
    std::string tortoiseProcPath_;
    std::string svnUserName_;
    std::vector<std::string> workingCopyRoots_;
    std::vector<wxEvtHandler*> listeners_;
    std::vector<std::unique_ptr<SvnCommand>> queue_;
    bool available_ = false;
};
