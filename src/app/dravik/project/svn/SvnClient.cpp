/*
 * Turns requests made on the caller's thread into commands that one worker thread carries out in
 * order. queueCommand appends to queue_ and signals; run takes one command at a time, and execute
 * picks the handler, which runs a program to its end, judges the printed text and broadcasts an
 * event. lock_ guards the queue, the listeners and the working-copy roots, while svnUserName_
 * belongs to the worker alone. The roots are empty until a ValidatePaths command has finished, so
 * isVersioned answers false and a full refresh reports nothing before then. blame, showLog and
 * diff bypass the queue.
 */
#include "app/dravik/project/svn/SvnClient.h"

#include "app/dravik/project/SvnStatus.h"

#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/ProcessLauncher.h"
#include "base/StringUtil.h"
#include "base/platform/Folders.h"
#include "base/platform/SystemSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// A path operand: svn would read the text after a last '@' as a peg revision.
std::string operand(const std::string& path) { return path.find('@') == std::string::npos ? path : path + "@"; }

bool hasExtension(const std::string& path) {
    std::string extension;
    PathUtil::getExtension(path, extension);
    return !extension.empty();
}

// The plain name is tried before the ".exe" name: "/t/" and "svn" give "/t/bin/svn", then
// "/t/bin/svn.exe". The folder must already end with '/', and an empty result means that neither
// was found.
std::string findProgram(const std::string& folder, const char* name) {
    for (const char* suffix : {"", ".exe"}) {
        std::string path = folder + "bin/" + name + suffix;
        if (FileUtil::getPathType(path) == 1) return path;
    }
    return {};
}

// English messages for the handlers that read them, the user's character set when it is UTF-8
// (paths are UTF-8), else C.UTF-8.
std::vector<std::string> svnEnvironment() {
    // The first variable that is set and not empty decides, in the order in which the C library
    // ranks them for the character set.
    std::string characterSet;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            characterSet = value;
            break;
        }
    }
    // Only the comparison uses the lower-case copy; svn gets the original spelling.
    // LANG=de_DE.UTF-8 alone gives LC_CTYPE=de_DE.UTF-8, while LC_ALL=C gives C.UTF-8.
    std::string lower = characterSet;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("utf-8") == std::string::npos && lower.find("utf8") == std::string::npos) characterSet = "C.UTF-8";
    // LC_ALL outranks the two settings after it, so its value must not reach svn: with a German
    // LC_ALL the messages would be German despite LC_MESSAGES=C.
    return {"LC_ALL", "LC_MESSAGES=C", "LC_CTYPE=" + characterSet};
}

}  // namespace

SvnClient& SvnClient::instance() {
    // A function static is built once even when several threads arrive together. A missing setting
    // yields an empty folder and with it a client that ignores requests.
    static SvnClient client([] {
        std::string folder;
        return Platform::getSystemSetting("TortoiseSVN.Directory", folder) ? folder : std::string();
    }());
    return client;
}

SvnClient::SvnClient(const std::string& tortoiseFolder) {
    if (tortoiseFolder.empty()) return;
    std::string folder;
    folder = PathUtil::getNormalizedSeparators(tortoiseFolder);
    if (folder.back() != '/') folder += '/';
    std::string svn = findProgram(folder, "svn");
    std::string tortoise = findProgram(folder, "TortoiseProc");
    // Both programs are needed, so the paths are stored together or not at all; with only one
    // found, both getters stay empty.
    if (svn.empty() || tortoise.empty()) return;
    svnPath_ = svn;
    tortoiseProcPath_ = tortoise;
    available_ = true;
    // The worker starts last because it reads both program paths without the lock. They and
    // available_ do not change after this point.
    thread_.start(&SvnClient::threadMain, this, "Corvane SVN Thread", Thread::priorityUnchanged, 1024 * 1024);
}

SvnClient::~SvnClient() {
    {
        std::lock_guard guard(lock_);
        // Commands still waiting are dropped without an event, so their senders hear nothing.
        queue_.clear();
    }
    // The flag has to be set before the signal. The other way round, the worker could wake, see
    // the flag still clear and go back to waiting, and join would not return.
    thread_.stopFlag = 1;
    wakeEvent_.signal();
    thread_.join();
}

void SvnClient::addListener(wxEvtHandler* handler) {
    std::lock_guard guard(lock_);
    // A null handler is ignored, and so is one already in the list, which would otherwise get each
    // event twice.
    if (handler && std::find(listeners_.begin(), listeners_.end(), handler) == listeners_.end())
        listeners_.push_back(handler);
}

void SvnClient::removeListener(wxEvtHandler* handler) {
    std::lock_guard guard(lock_);
    // broadcast holds the same lock while it posts, so once this returns no further event is
    // queued for the handler. Events posted earlier may still be pending in it.
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), handler), listeners_.end());
}

// The first match in list order wins, not the longest: with "/proj" before "/proj/lib", the path
// "/proj/lib/a.lua" yields "/proj". The comparison is on text and case-sensitive, so both sides
// need the same separators and spelling.
std::string SvnClient::findRoot(const std::vector<std::string>& roots, const std::string& path) {
    for (const std::string& root : roots) {
        if (root.empty() || path.compare(0, root.size(), root) != 0) continue;
        // "/proj/scripts2/a.lua" does not lie below "/proj/scripts".
        if (path.size() == root.size() || path[root.size()] == '/' || root.back() == '/') return root;
    }
    return {};
}

bool SvnClient::isVersioned(const std::string& path) {
    if (!available_) return false;
    std::lock_guard guard(lock_);
    return !findRoot(workingCopyRoots_, path).empty();
}

std::vector<std::string> SvnClient::getWorkingCopyRoots() {
    std::lock_guard guard(lock_);
    return workingCopyRoots_;
}

// Callable from any thread and returns without waiting for the result. The type is not checked
// here; execute drops one it does not know, without an event.
void SvnClient::queueCommand(int32_t type, std::vector<std::string> paths) {
    if (!available_) return;
    auto command = std::make_unique<SvnCommand>();
    command->type = type;
    command->paths = std::move(paths);
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(command));
    }
    // Signalled after the push, so that the woken worker finds the command in the queue.
    wakeEvent_.signal();
}

// The roots are copied now, at queueing time; a ValidatePaths command still waiting ahead of this
// one does not change the list used.
void SvnClient::refreshPendingChanges() { queueCommand(SvnCommand::StatusAll, getWorkingCopyRoots()); }

void SvnClient::refreshFileStatus(const std::string& path) {
    std::string root;
    {
        std::lock_guard guard(lock_);
        // The lock is released before queueCommand takes it again. A path outside the known roots
        // goes on with an empty root.
        root = findRoot(workingCopyRoots_, path);
    }
    queueCommand(SvnCommand::StatusFile, {root, path});
}

void SvnClient::startTortoise(std::vector<std::string> arguments) {
    // Runs on the caller's thread, so a blame or log window opens even while the worker is held up
    // by a dialog or a slow svn call.
    if (!available_) return;
    // Not waited for: the launcher collects the child's end on its own when it goes.
    ProcessLauncher launcher;
    (void)launcher.start(tortoiseProcPath_.c_str(), arguments, nullptr, ProcessLauncher::NoWindow);
}

void SvnClient::blame(const std::string& path, int32_t line) {
    startTortoise({"/command:blame", "/path:" + path, "/line:" + std::to_string(line)});
}

void SvnClient::showLog(const std::string& path) { startTortoise({"/command:log", "/path:" + path}); }

void SvnClient::diff(const std::string& path) { startTortoise({"/command:diff", "/path:" + path}); }

void SvnClient::broadcast(wxEvent* event) {
    // Listeners get their events through QueueEvent, which only stores them, so no handler code
    // runs while the lock is held.
    std::lock_guard guard(lock_);
    if (listeners_.empty()) {
        delete event;
        return;
    }
    // QueueEvent takes ownership of what it is given. Each listener but the last gets a clone and
    // the last gets the original, so the event must not be touched by the caller after broadcast.
    for (size_t i = 0; i + 1 < listeners_.size(); ++i) listeners_[i]->QueueEvent(event->Clone());
    listeners_.back()->QueueEvent(event);
}

void SvnClient::threadMain(void* self, std::atomic<uint8_t>* stopFlag) { static_cast<SvnClient*>(self)->run(stopFlag); }

// For "K 8\nusername\nV 5\nbuild\n" the key is at 4, its line ends at 12 and the length line at
// 16, so the name runs from 17 up to 22: "build". The length line is skipped, not used. A name
// that ends the text without a line break is accepted too.
std::string SvnClient::userNameFromCredentials(const std::string& text) {
    size_t at = text.find("username");
    if (at == std::string::npos) return {};
    // The key line, then the value's length line, then the value.
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) return {};
    size_t valueLine = text.find('\n', lineEnd + 1);
    if (valueLine == std::string::npos) return {};
    size_t start = valueLine + 1;
    size_t end = text.find('\n', start);
    std::string name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    return name;
}

// Runs once on the worker before its first command, so svnUserName_ needs no lock. It stays empty
// when there is no home folder, no entry or no readable file; with several credential files the
// first one listed counts.
void SvnClient::readUserName() {
    std::string home;
    if (!Platform::getHomeDir(home)) return;
    std::string folder = PathUtil::join(home, ".subversion/auth/svn.simple/");
    std::vector<DirEntry> entries;
    FileUtil::listDirectory(folder, entries);
    if (entries.empty()) return;
    std::ifstream in(PathUtil::join(folder, entries.front().name), std::ios::binary);
    if (!in) return;
    // The file also holds the password: keep only the name, wipe the rest.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    svnUserName_ = userNameFromCredentials(text);
    // Writing through a volatile pointer keeps the compiler from removing the loop as a store to
    // memory that is about to be freed.
    volatile char* wipe = text.data();
    for (size_t i = 0; i < text.size(); ++i) wipe[i] = 0;
}

void SvnClient::run(std::atomic<uint8_t>* stopFlag) {
    readUserName();
    while (true) {
        wakeEvent_.wait();
        // Checked after every wake and before a command is taken, so a stop request lets no
        // further command begin.
        if (*stopFlag) return;
        std::unique_ptr<SvnCommand> command;
        {
            std::lock_guard guard(lock_);
            if (!queue_.empty()) {
                command = std::move(queue_.front());
                queue_.erase(queue_.begin());
            }
            // One wake handles one command. Several commands may have been queued before the
            // worker woke, so it signals itself while any remain; otherwise they would lie there
            // until the next request.
            if (!queue_.empty()) wakeEvent_.signal();
        }
        if (command) execute(*command);
    }
}

void SvnClient::execute(const SvnCommand& command) {
    switch (command.type) {
        case SvnCommand::ValidatePaths: validatePaths(command); break;
        case SvnCommand::Update: handleTortoise(command, "update", EVT_SVN_UPDATE_DONE); break;
        case SvnCommand::Commit: handleTortoise(command, "commit", EVT_SVN_COMMIT_DONE); break;
        case SvnCommand::Revert: handleTortoise(command, "revert", EVT_SVN_REVERT_DONE); break;
        case SvnCommand::Delete: handleDelete(command); break;
        case SvnCommand::Rename: handleRename(command); break;
        case SvnCommand::StatusAll: handleStatusAll(command); break;
        case SvnCommand::StatusFile: handleStatusFile(command); break;
        case SvnCommand::ItemStatus: handleItemStatus(command); break;
        case SvnCommand::Lock: handleLock(command, true); break;
        case SvnCommand::Unlock: handleLock(command, false); break;
        case SvnCommand::Add: handleTortoise(command, "add", EVT_SVN_ADD_DONE); break;
        // An unknown type ends here and no event is sent for it.
        default: break;
    }
}

// The first argument must be the subcommand, as the option is inserted right behind it and thus
// ahead of the "--" that ends the options. Without that option svn could wait for a password
// nobody can type. A failed start returns empty text, which the handlers take for failure or for
// no data.
std::string SvnClient::runSvn(std::vector<std::string> arguments, bool outputOnly) {
    arguments.insert(arguments.begin() + 1, "--non-interactive");
    ProcessLauncher launcher;
    std::string output;
    if (!launcher.start(svnPath_.c_str(), arguments, nullptr,
                        ProcessLauncher::NoWindow | ProcessLauncher::CaptureOutput | ProcessLauncher::SeparateErrors,
                        svnEnvironment()))
        return output;
    bool exited = false;
    // Each poll appends what has arrived to output. The loop ends when the process has exited or
    // when poll reports false.
    while (launcher.poll(&exited, nullptr, &output, 10) && !exited) {
    }
    if (!outputOnly) output += launcher.getErrors();
    return output;
}

// The result tells only that the dialogs came up, not whether the user finished or cancelled them.
// If one start fails, those that did start are still waited for.
bool SvnClient::runTortoise(const std::vector<std::vector<std::string>>& argumentLists) {
    std::vector<std::unique_ptr<ProcessLauncher>> launchers;
    bool started = true;
    for (const std::vector<std::string>& arguments : argumentLists) {
        auto launcher = std::make_unique<ProcessLauncher>();
        if (launcher->start(tortoiseProcPath_.c_str(), arguments, nullptr,
                            ProcessLauncher::NoWindow | ProcessLauncher::CaptureOutput))
            launchers.push_back(std::move(launcher));
        else
            started = false;
    }
    for (auto& launcher : launchers) {
        bool exited = false;
        // Captured output is read and thrown away, so it does not pile up while a dialog stays
        // open.
        std::string ignored;
        while (launcher->poll(&exited, nullptr, &ignored, 10) && !exited) ignored.clear();
    }
    return started;
}

// {"a/x.lua", "a/dir", "a/y.lua"} becomes {"a/dir", "a/x.lua*a/y.lua"}. Only the text of a path is
// looked at, so a file without an extension goes alone, just as a folder does.
std::vector<std::string> SvnClient::buildTortoisePaths(const std::vector<std::string>& paths) {
    std::vector<std::string> groups;
    std::string files;
    for (const std::string& path : paths) {
        if (hasExtension(path)) {
            if (!files.empty()) files += '*';
            files += path;
        } else {
            groups.push_back(path);
        }
    }
    if (!files.empty()) groups.push_back(files);
    return groups;
}

void SvnClient::validatePaths(const SvnCommand& command) {
    std::vector<std::string> roots;
    for (std::string path : command.paths) {
        if (path.empty()) continue;
        // findRoot and the folder texts expect roots without a final '/'. The file system root "/"
        // is kept as it is.
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        std::string output = runSvn({"info", "--", operand(path)});
        // svn reports these two codes, not a working copy and node not found, on standard error,
        // which is why this call does not ask for standard output alone. Empty output means that
        // svn did not start.
        if (!output.empty() && output.find("E155007") == std::string::npos &&
            output.find("W155010") == std::string::npos)
            roots.push_back(path);
    }
    {
        std::lock_guard guard(lock_);
        // The new list replaces the old one as a whole, so a root missing from the command is
        // forgotten. It is copied here because the event takes the original below.
        workingCopyRoots_ = roots;
    }
    auto* event = new SvnPathsValidatedEvent(EVT_SVN_PATHS_VALIDATED);
    event->workingCopyRoots = std::move(roots);
    broadcast(event);
}

void SvnClient::handleTortoise(const SvnCommand& command, const char* verb, wxEventType type) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string& group : buildTortoisePaths(command.paths))
        lines.push_back({std::string("/command:") + verb, "/path:" + group});
    // Blocks the worker until the dialogs are closed; commands queued meanwhile wait. Listeners
    // get the event after that, when the files may have changed.
    bool started = runTortoise(lines);
    auto* event = new SvnCommandStatusEvent(type);
    event->success = started;
    event->paths = command.paths;
    if (!started) event->output = "TortoiseProc could not be started: " + tortoiseProcPath_ + "\n";
    broadcast(event);
}

void SvnClient::handleDelete(const SvnCommand& command) {
    auto* event = new SvnCommandStatusEvent(EVT_SVN_DELETE_DONE);
    event->success = true;
    event->paths = command.paths;
    for (const std::string& path : command.paths) {
        std::string output = runSvn({"delete", "--", operand(path)});
        event->output += output;
        event->output += '\n';
        // A successful delete prints a line such as "D         a.lua". One path that fails turns
        // the whole report into a failure, but the remaining paths are still deleted.
        if (output.empty() || output[0] != 'D') event->success = false;
    }
    broadcast(event);
}

void SvnClient::handleRename(const SvnCommand& command) {
    auto* event = new SvnCommandStatusEvent(EVT_SVN_RENAME_DONE);
    event->paths = command.paths;
    if (command.paths.size() >= 2) {
        std::string output = runSvn({"rename", "--", operand(command.paths[0]), operand(command.paths[1])});
        size_t n = output.find('\n');
        // A rename prints an 'A' line for the new path and then a 'D' line for the old one: in "A
        // b.lua\nD  a.lua\n" n is 8 and the character at 9 must be 'D'. The size check guards
        // against text that ends at the first line break.
        event->success = n != std::string::npos && n + 1 < output.size() && output[0] == 'A' && output[n + 1] == 'D';
        event->output = std::move(output);
    }
    broadcast(event);
}

void SvnClient::handleStatusAll(const SvnCommand& command) {
    auto* event = new SvnPendingChangesEvent(EVT_SVN_PENDING_CHANGES);
    for (const std::string& root : command.paths) {
        // Standard output alone is read, since a warning mixed in would break the XML.
        std::string output = runSvn({"status", "--xml", "--", operand(root)}, true);
        SvnStatus::readChanges(output.data(), output.size(), root, event->changes);
    }
    broadcast(event);
}

void SvnClient::handleStatusFile(const SvnCommand& command) {
    auto* event = new SvnPendingChangesEvent(EVT_SVN_PENDING_CHANGES);
    if (command.paths.size() >= 2) {
        const std::string& root = command.paths[0];
        const std::string& file = command.paths[1];
        std::string output = runSvn({"status", "--xml", "--", operand(file)}, true);
        // The file itself is passed as the root, so root and subFolder of the first change are set
        // again below from the real working copy.
        SvnStatus::readChanges(output.data(), output.size(), file, event->changes);
        if (!event->changes.empty()) {
            SvnChange& first = event->changes.front();
            first.root = root;
            size_t slash = file.rfind('/');
            size_t end = slash == std::string::npos ? file.size() : slash;
            // With root "/proj" and file "/proj/src/a.lua", end is 9 and the result is "/src",
            // leading '/' included. For "/proj/a.lua" end equals the root's length and the text is
            // empty.
            first.subFolder = end > root.size() ? file.substr(root.size(), end - root.size()) : std::string();
        }
        // Set even when no change was found, so listeners can tell a report about one file from
        // one about all roots.
        event->scopePath = file;
    }
    broadcast(event);
}

// Each path through this handler ends in exactly one broadcast, with whatever was found up to that
// point. Only the first path of the command is queried.
void SvnClient::handleItemStatus(const SvnCommand& command) {
    auto* event = new SvnItemStatusEvent(EVT_SVN_ITEM_STATUS);
    if (command.paths.empty()) {
        broadcast(event);
        return;
    }
    const std::string& path = command.paths.front();
    event->path = path;
    std::string output = runSvn({"status", "-u", "--xml", "--", operand(path)}, true);
    SvnItemState state;
    const bool known = SvnStatus::readItemState(output.data(), output.size(), state);
    // Copied before the check because an unreadable answer also sets these fields: neither
    // versioned nor in the repository.
    event->versioned = state.versioned;
    event->inRepository = state.inRepository;
    event->modified = state.modified;
    if (!known) {
        broadcast(event);
        return;
    }
    const int32_t revision = state.revision;
    if (event->inRepository && revision != 0) {
        // The log is asked for by URL because svn log on a working-copy path starts at that item's
        // own revision and would not show newer ones; on a URL it starts at the latest.
        std::string info = runSvn({"info", "--", operand(path)});
        size_t label = info.find("URL:");
        size_t lineEnd = label == std::string::npos ? std::string::npos : info.find_first_of("\r\n", label);
        if (lineEnd != std::string::npos && label + 5 <= lineEnd) {
            // Five characters cover "URL: ", and the address runs to the end of that line.
            std::string url = info.substr(label + 5, lineEnd - label - 5);
            std::string log = runSvn({"log", "-q", "-l", "1", "--", operand(url)});
            // The log begins with a row of dashes, so the first 'r' is the one in "r42 | ...". A
            // working revision of 40 against 42 is out of date; 42 against 42 is not.
            size_t r = log.find('r');
            if (r != std::string::npos) {
                int32_t latest = 0;
                StringUtil::parseInt(log.c_str() + r + 1, latest);
                event->outOfDate = revision < latest;
            }
        }
    }
    if (event->inRepository && state.locked) {
        event->locked = true;
        event->lockOwner = state.lockOwner;
        event->lockCreated = state.lockCreated;
        // An empty owner is excluded first, because it would otherwise equal a user name that
        // could not be read.
        event->lockedByUser = !state.lockOwner.empty() && state.lockOwner == svnUserName_;
    }
    broadcast(event);
}

void SvnClient::handleLock(const SvnCommand& command, bool lock) {
    auto* event = new SvnCommandStatusEvent(lock ? EVT_SVN_LOCK_DONE : EVT_SVN_UNLOCK_DONE);
    event->paths = command.paths;
    if (!command.paths.empty()) {
        const std::string& path = command.paths.front();
        std::string output = runSvn({lock ? "lock" : "unlock", "--", operand(path)});
        std::string fileName;
        PathUtil::getFileName(path, fileName, true);
        // svn answers with the quoted name first, as in "'a.lua' locked by user ...", so the name
        // must stand at index 1, right after the quote. An error text begins differently and
        // counts as failure.
        event->success = !fileName.empty() && output.find(fileName) == 1;
        event->output = std::move(output);
    }
    broadcast(event);
}
