#include "app/dravik/analysis/manager/LuaAnalysisManager.h"

#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <wx/event.h>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/LuaContentAnalysis.h"
#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/analysis/SymbolExtraction.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/HashUtil.h"
#include "base/Log.h"
#include "base/ParallelFor.h"

namespace {

constexpr const char* workerName = "Corvane Symbols Worker Thread";
constexpr const char* cleanupName = "Corvane Symbols Cleanup Thread";
// How long the worker has to be idle before a replaced checker is freed: the requests of one
// action (a project opened, a file saved) come close together.
constexpr std::chrono::milliseconds cleanupQuietTime{250};
// More replaced checkers than this waiting: the worker frees the oldest itself.
constexpr size_t maxRetiredCheckers = 4;
constexpr uint32_t workerStackSize = 1024 * 1024;
constexpr const char* parseThreadName = "Corvane Symbols Parse Thread";
constexpr unsigned maxParseThreads = 8;
// A symbol update whose collected trees another thread replaced starts again, this many times.
constexpr int extractionAttempts = 3;

void runParallel(size_t count, const std::function<void(size_t)>& body) {
    parallelFor(count, parallelThreadCount(count, maxParseThreads), parseThreadName, body);
}

}  // namespace

LuaAnalysisManager& LuaAnalysisManager::instance() {
    static LuaAnalysisManager manager;
    return manager;
}

Luau::FrontendOptions LuaAnalysisManager::frontendOptions() {
    Luau::FrontendOptions options;
    options.retainFullTypeGraphs = true;
    options.forAutocomplete = false;
    options.runLintChecks = true;
    options.randomizeConstraintResolutionSeed = std::nullopt;
    Luau::LintOptions lints;
    lints.warningMask = ~0ull & ~(1ull << Luau::LintWarning::Code_BuiltinGlobalWrite);
    options.enabledLintWarnings = lints;
    options.cancellationToken = nullptr;
    options.moduleTimeLimitSec = std::nullopt;
    options.applyInternalLimitScaling = false;
    return options;
}

LuaAnalysisManager::LuaAnalysisManager() {
    rebuildFrontend();
    cleanupThread.start(&LuaAnalysisManager::cleanupEntry, this, cleanupName, Thread::priorityUnchanged, 0);
    startWorker();
}

LuaAnalysisManager::~LuaAnalysisManager() {
    workerThread.stopFlag = 1;
    wakeEvent.signal();
    workerThread.join();
    {
        std::lock_guard<std::mutex> guard(retiredLock);
        cleanupStopping = true;
    }
    retiredChanged.notify_all();
    cleanupThread.join();
    std::lock_guard<CriticalSection> guard(queueLock);
    queue.clear();
    currentRequest.reset();
}

void LuaAnalysisManager::startWorker() {
    workerThread.start(&LuaAnalysisManager::workerEntry, this, workerName, -1, workerStackSize);
}

void LuaAnalysisManager::queueRequest(std::unique_ptr<AnalysisRequest> request, bool wake) {
    {
        std::lock_guard<CriticalSection> guard(queueLock);
        queue.push_back(std::move(request));
    }
    if (wake) wakeEvent.signal();
}

void LuaAnalysisManager::queueRequest(int32_t kind, const std::vector<std::string>& files, wxEvtHandler* target,
                                      bool wake) {
    auto request = std::make_unique<AnalysisRequest>();
    request->kind = kind;
    request->files = files;
    request->target = target;
    queueRequest(std::move(request), wake);
}

void LuaAnalysisManager::requestSymbolUpdate(const std::vector<std::string>& files, wxEvtHandler* target) {
    queueRequest(UpdateSymbols, files, target, true);
}

void LuaAnalysisManager::requestContentAnalysis(const std::vector<std::string>& files, wxEvtHandler* target) {
    queueRequest(AnalyzeContent, files, target, true);
}

std::string LuaAnalysisManager::projectScriptBinding() {
    const ProjectModel& project = ProjectModel::instance();
    if (const GameInstallation* installation = project.getSelectedInstallation()) return installation->scriptBinding;
    return project.scriptBinding;
}

void LuaAnalysisManager::requestProjectSymbolUpdate(wxEvtHandler* target) {
    auto request = std::make_unique<AnalysisRequest>();
    request->kind = UpdateSymbols;
    request->target = target;
    request->listProjectFiles = true;
    request->listRoots = SearchEngine::instance().getRoots();
    queueRequest(std::move(request), true);
}

void LuaAnalysisManager::reindexProject(wxEvtHandler* target) {
    SymbolDatabase& database = SymbolDatabase::instance();
    database.clearProjectSymbols();
    database.loadScriptBinding(projectScriptBinding());
    queueRequest(Rebuild, {}, nullptr, false);
    requestProjectSymbolUpdate(target);
}

void LuaAnalysisManager::cancelRequests(wxEvtHandler* target) {
    std::lock_guard<CriticalSection> guard(queueLock);
    for (size_t i = queue.size(); i-- > 0;)
        if (queue[i]->target == target) queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
    if (currentRequest && currentRequest->target == target) currentRequest->target = nullptr;
}

void LuaAnalysisManager::restart() {
    workerThread.stopFlag = 1;
    wakeEvent.signal();
    workerThread.join();
    {
        std::lock_guard<CriticalSection> guard(queueLock);
        queue.clear();
        currentRequest.reset();
    }
    const ProjectModel& project = ProjectModel::instance();
    std::vector<std::string> sourcePaths;
    project.getSourcePaths(sourcePaths);
    std::string joined;
    for (const std::string& path : sourcePaths) joined += path;

    SymbolDatabase& database = SymbolDatabase::instance();
    database.clearProjectSymbols();
    database.loadScriptBinding(projectScriptBinding());
    const int32_t checksum = HashUtil::computeChecksum(joined.data(), static_cast<int32_t>(joined.size()));
    // Keyed like the project's cache file: by name and project file, so two projects of one name
    // do not share an entry.
    const std::string key = SymbolDatabase::cacheFileName(project.projectName, project.projectFilePath);
    auto known = projectSourceHashes.find(key);
    if (known == projectSourceHashes.end() || known->second == checksum)
        database.loadCache(project.projectName, project.projectFilePath);
    projectSourceHashes[key] = checksum;
    suppressBuiltinTableErrors = !project.builtInTableWriteProtection;

    // The worker is stopped: nothing else touches the checker now.
    workerThread.stopFlag = 0;
    startWorker();
    queueRequest(Rebuild, {}, nullptr, true);
}

bool LuaAnalysisManager::isIdle() {
    std::lock_guard<CriticalSection> guard(queueLock);
    return queue.empty() && !currentRequest;
}

void LuaAnalysisManager::workerEntry(void* self, std::atomic<uint8_t>* stopFlag) {
    static_cast<LuaAnalysisManager*>(self)->workerLoop(stopFlag);
}

size_t LuaAnalysisManager::retiredCheckerCount() {
    std::lock_guard<std::mutex> guard(retiredLock);
    return retired.size();
}

void LuaAnalysisManager::cleanupEntry(void* self, std::atomic<uint8_t>* stopFlag) {
    static_cast<LuaAnalysisManager*>(self)->cleanupLoop(stopFlag);
}

void LuaAnalysisManager::cleanupLoop(std::atomic<uint8_t>*) {
    std::unique_lock<std::mutex> lock(retiredLock);
    for (;;) {
        if (retired.empty()) {
            if (cleanupStopping) return;
            retiredChanged.wait(lock);
            continue;
        }
        if (!cleanupStopping) {
            if (!workerIdle) {
                retiredChanged.wait(lock);
                continue;
            }
            const auto due = workerIdleSince + cleanupQuietTime;
            if (std::chrono::steady_clock::now() < due) {
                retiredChanged.wait_until(lock, due);
                continue;
            }
        }
        RetiredChecker oldest = std::move(retired.front());
        retired.erase(retired.begin());
        lock.unlock();
        oldest.bridge.reset();  // it points into its checker
        oldest.frontend.reset();
        lock.lock();
    }
}

void LuaAnalysisManager::retireChecker(std::unique_ptr<GlobalSymbolBridge> bridge,
                                       std::unique_ptr<Luau::Frontend> checker) {
    RetiredChecker excess;
    {
        std::lock_guard<std::mutex> guard(retiredLock);
        retired.push_back({std::move(bridge), std::move(checker)});
        if (retired.size() > maxRetiredCheckers) {
            excess = std::move(retired.front());
            retired.erase(retired.begin());
        }
    }
    retiredChanged.notify_all();
    excess.bridge.reset();
    excess.frontend.reset();
}

void LuaAnalysisManager::setWorkerIdle(bool idle) {
    {
        std::lock_guard<std::mutex> guard(retiredLock);
        if (idle && !workerIdle) workerIdleSince = std::chrono::steady_clock::now();
        workerIdle = idle;
    }
    retiredChanged.notify_all();
}

void LuaAnalysisManager::rebuildFrontend() {
    if (symbolBridge || frontend) retireChecker(std::move(symbolBridge), std::move(frontend));
    // Read before the bridge registers the trees: a change made meanwhile counts as newer.
    const uint64_t treesVersion = SymbolDatabase::instance().luaTreesVersion;
    frontend = std::make_unique<Luau::Frontend>(&fileResolver, &configResolver, frontendOptions());
    symbolBridge = std::make_unique<GlobalSymbolBridge>(*frontend);
    checkerTreesVersion = treesVersion;
    checkerUntouched = true;
}

bool LuaAnalysisManager::checkerIsCurrent() {
    return checkerUntouched && checkerTreesVersion == SymbolDatabase::instance().luaTreesVersion;
}

void LuaAnalysisManager::workerLoop(std::atomic<uint8_t>* stopFlag) {
    while (true) {
        wakeEvent.wait();
        if (*stopFlag) return;
        AnalysisRequest* request = nullptr;
        {
            std::lock_guard<CriticalSection> guard(queueLock);
            if (!queue.empty()) {
                currentRequest = std::move(queue.front());
                queue.erase(queue.begin());
            }
            request = currentRequest.get();
        }
        if (!request) continue;
        setWorkerIdle(false);

        wxEvent* event = nullptr;
        // The request's kind and files are the worker's alone; only its target is shared.
        if (request->listProjectFiles) {
            // Listed without workLock: a walk can take long and the call stack view waits for it.
            const bool listed = SearchEngine::instance().listFilePaths(request->listRoots, Lua, request->files,
                                                                       [stopFlag] { return *stopFlag != 0; });
            if (!listed) {
                // Stopped for a new project or the end: the files are not known, nothing is sent.
                std::lock_guard<CriticalSection> guard(queueLock);
                currentRequest.reset();
                return;
            }
        }
        const std::vector<std::string>& files = request->files;
        if (request->kind == Rebuild) {
            std::lock_guard<CriticalSection> work(workLock);
            rebuildFrontend();
        } else if (request->kind == UpdateSymbols) {
            {
                std::lock_guard<CriticalSection> work(workLock);
                const size_t extracted = updateFileSymbols(files, stopFlag);
                // Nothing extracted into a store the checker already registers (a project
                // reopened with its cache): the rebuild would make the same checker again.
                if (files.size() >= 2 && !(extracted == 0 && checkerIsCurrent())) {
                    rebuildFrontend();
                } else if (files.size() == 1) {
                    checkerUntouched = false;
                    symbolBridge->updateFileGlobals(files.front());
                }
            }
            auto* update = new LuaSymbolUpdateEvent(EVT_LUA_SYMBOL_UPDATE, 0);
            update->files = files;
            update->severalFiles = files.size() >= 2;
            event = update;
        } else if (request->kind == AnalyzeContent) {
            std::vector<Diagnostic> results;
            bool stopped = false;
            for (const std::string& file : files) {
                {
                    std::lock_guard<CriticalSection> work(workLock);
                    checkerUntouched = false;
                    analyzeFile(*frontend, fileResolver, suppressBuiltinTableErrors, file, results);
                }
                if (*stopFlag) {
                    stopped = true;
                    break;
                }
            }
            if (stopped) {
                // Abandoned: the window receives nothing, and the request is freed.
                std::lock_guard<CriticalSection> guard(queueLock);
                currentRequest.reset();
                return;
            }
            auto* analysis = new ContentAnalysisEvent(EVT_CONTENT_ANALYSIS, 0);
            analysis->files = files;
            analysis->diagnostics = std::move(results);
            event = analysis;
        }

        bool idle = false;
        {
            std::lock_guard<CriticalSection> guard(queueLock);
            if (event) {
                if (currentRequest->target)
                    currentRequest->target->QueueEvent(event);
                else
                    delete event;
            }
            currentRequest.reset();
            if (!queue.empty())
                wakeEvent.signal();
            else
                idle = true;
        }
        if (idle) setWorkerIdle(true);
    }
}

size_t LuaAnalysisManager::updateFileSymbols(const std::vector<std::string>& paths,
                                             const std::atomic<uint8_t>* stopFlag) {
    for (int attempt = 1;; ++attempt) {
        bool interrupted = false;
        const size_t extracted = extractAndStore(paths, stopFlag, interrupted);
        if (!interrupted || *stopFlag) return extracted;
        if (attempt == extractionAttempts) {
            LOG_WARNING("Warning: [LuaAnalysis] the project's symbols kept changing during %zu symbol updates of %zu "
                        "files; nothing was stored.\n",
                        size_t(attempt), paths.size());
            return 0;
        }
    }
}

size_t LuaAnalysisManager::extractAndStore(const std::vector<std::string>& paths,
                                           const std::atomic<uint8_t>* stopFlag, bool& interrupted) {
    SymbolDatabase& database = SymbolDatabase::instance();
    // databaseLock is held only to collect (the files, then the stored globals the files reach,
    // copied) and to store: the passes change copies, which go back with the new trees. Whatever
    // is freed is freed after the lock is released, which these declarations outlive.
    ForeignGlobals foreign;
    std::vector<LuaSymbol*> replaced;
    std::vector<std::unique_ptr<SymbolFile>> goneRecords;
    std::vector<ExtractedFile> files;
    struct Release {
        std::vector<LuaSymbol*>& replaced;
        std::vector<ExtractedFile>& files;
        ~Release() {
            discardExtraction(files);
            for (LuaSymbol* root : replaced) delete root;
        }
    } release{replaced, files};

    // The stored roots' names and ids: the stored roots themselves are read only under the lock.
    std::vector<std::unique_ptr<LuaSymbol>> oldRoots;
    std::vector<std::string> workPaths;
    std::unordered_set<const LuaSymbol*> extractedRoots;
    uint64_t treesVersion = 0;
    {
        std::lock_guard<CriticalSection> databaseGuard(database.databaseLock);
        std::vector<LuaSymbol*> roots;
        database.selectFilesToUpdate(paths, roots, &goneRecords);
        treesVersion = database.luaTreesVersion;
        extractedRoots.insert(roots.begin(), roots.end());
        std::unordered_map<const LuaSymbol*, const std::string*> pathOfRoot;
        for (const LuaSymbol* root : roots) pathOfRoot.emplace(root, &root->name);
        // A renamed file's root still carries its old name; its record's path is the file.
        for (const auto& record : database.luaFiles) {
            auto entry = pathOfRoot.find(record->globals);
            if (entry != pathOfRoot.end()) entry->second = &record->path;
        }
        std::set<std::string> taken;
        for (const LuaSymbol* root : roots) {
            const std::string& path = *pathOfRoot[root];
            // Parsing a path again frees the syntax tree an earlier entry of the same path still uses.
            if (!taken.insert(path).second) continue;
            oldRoots.push_back(
                std::make_unique<LuaSymbol>(root->name, LuaSymbol::TYPE_ANY, LuaSymbol::SYMBOL_ROOT, root->fileId));
            workPaths.push_back(path);
        }
    }
    // The globals of the files that keep their trees, in short holds: a project may hold tens of
    // thousands. A tree freed meanwhile (a project re-indexed, a file renamed away) may be one of
    // the roots: start again from the selection.
    GlobalNameMap globalNames;
    SymbolDatabase::StoredGlobalsCursor cursor;
    if (!database.inLockSlices(treesVersion, [&](std::chrono::steady_clock::time_point until) {
            return database.collectStoredGlobals(extractedRoots, globalNames, cursor, until);
        })) {
        interrupted = true;
        return 0;
    }
    foreign.setAside(globalNames);
    if (!workPaths.empty()) {
        checkerUntouched = false;
        // Reading and parsing are most of an extraction and independent per file: they run on
        // several threads first, so the loop below finds every file read and parsed.
        fileResolver.loadSourceFiles(workPaths, runParallel);
        for (const std::string& path : workPaths) frontend->markDirty(path);
        frontend->parseModules(workPaths, runParallel);
    }

    files.reserve(workPaths.size());
    for (size_t i = 0; i < workPaths.size(); ++i) {
        if (*stopFlag) return 0;
        const std::string& path = workPaths[i];
        ExtractedFile file;
        file.oldRoot = oldRoots[i].get();
        file.path = path;
        file.source = fileResolver.getSourceFile(path);
        if (!frontend->getCheckResult(path, false, false)) {
            std::vector<Luau::ModuleName> buildQueue;
            frontend->parseGraph(buildQueue, path, false);
        }
        if (const Luau::SourceModule* module = frontend->getSourceModule(path)) file.module = module->root;
        files.push_back(file);
    }
    if (files.empty()) return 0;
    // The walks of the first pass read only their own file; the merge decides which file
    // defines a global, in request order.
    runParallel(files.size(), [&files](size_t i) { scanFileGlobals(files[i]); });
    for (ExtractedFile& file : files) mergeFileGlobals(file, globalNames);
    foreign.findReached(files);
    if (!database.inLockSlices(treesVersion, [&](std::chrono::steady_clock::time_point until) {
            return foreign.copyReached(globalNames, until);
        })) {
        interrupted = true;
        return 0;
    }
    finishExtraction(files, globalNames);
    std::vector<LuaSymbol*> globalsRoots, tokenRoots;
    {
        std::lock_guard<CriticalSection> databaseGuard(database.databaseLock);
        if (database.luaTreesVersion != treesVersion) {
            interrupted = true;
            return 0;
        }
        foreign.giveBack();
        for (ExtractedFile& file : files) {
            globalsRoots.push_back(file.globalsRoot);
            tokenRoots.push_back(file.tokenRoot);
            file.globalsRoot = nullptr;
            file.tokenRoot = nullptr;
        }
        database.storeFileSymbols(globalsRoots, tokenRoots, &replaced);
    }
    return files.size();
}
