#pragma once
// Runs the static analysis of the project's Lua scripts on one worker, "Corvane Symbols Worker
// Thread": re-extracting files' symbols into the symbol database, computing files' diagnostics and
// rebuilding the checker. Windows queue requests on the UI thread and get the results as
// LuaSymbolUpdateEvent and ContentAnalysisEvent queued to their handler.
//
// Locks, in this order only: workLock (checker, bridge, source cache), the symbol database's
// databaseLock, its requestLock. queueLock (queue, current request, targets) is never held
// together with workLock by the worker.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "app/dravik/analysis/Diagnostic.h"
#include "app/dravik/analysis/GlobalSymbolBridge.h"
#include "app/dravik/analysis/LuaSourceFile.h"
#include "base/CriticalSection.h"
#include "base/Thread.h"
#include "base/WaitObject.h"

class wxEvtHandler;

enum AnalysisRequestKind : int32_t { Rebuild = 1, UpdateSymbols = 2, AnalyzeContent = 3 };

struct AnalysisRequest {
    int32_t kind = Rebuild;
    int32_t reserved = 0;
    std::vector<std::string> files;
    wxEvtHandler* target = nullptr;  // null once the window has gone
    // An UpdateSymbols request of the project's Lua files: the worker lists them under these
    // roots into `files` first.
    bool listProjectFiles = false;
    std::vector<std::string> listRoots;
};

class LuaAnalysisManager {
public:
    // The process-wide manager, built (and its worker started) on first use.
    static LuaAnalysisManager& instance();

    LuaAnalysisManager();
    // Stops the worker and frees every request, the checker and the resolvers.
    ~LuaAnalysisManager();
    LuaAnalysisManager(const LuaAnalysisManager&) = delete;
    LuaAnalysisManager& operator=(const LuaAnalysisManager&) = delete;

    // UI thread; each returns at once.
    void requestSymbolUpdate(const std::vector<std::string>& files, wxEvtHandler* target);
    void requestContentAnalysis(const std::vector<std::string>& files, wxEvtHandler* target);
    // A symbol update of every Lua file under the search engine's current roots. The worker lists
    // them (a walk of a large folder takes long); a restart stops the listing, and then the
    // window receives nothing.
    void requestProjectSymbolUpdate(wxEvtHandler* target);
    // Empties the project's symbols, reloads the engine API and queues a rebuild, then a symbol
    // update of every Lua file of the project.
    void reindexProject(wxEvtHandler* target);
    // Drops the window's queued requests and detaches it from the running one.
    void cancelRequests(wxEvtHandler* target);
    // After a project was opened or created: stops the worker, reloads the engine API and, when
    // the project's source folders are unchanged since it was last open, its symbol cache, then
    // starts again with a rebuild queued.
    void restart();

    // True when no request is queued or running (for tests and diagnostics).
    [[nodiscard]] bool isIdle();
    // Replaced checkers not freed yet (for tests and diagnostics).
    [[nodiscard]] size_t retiredCheckerCount();
    // The script-binding file of the open project: its selected installation's, or its own.
    [[nodiscard]] static std::string projectScriptBinding();

    CriticalSection workLock;
    CriticalSection queueLock;
    // Guarded by workLock.
    LuaFileResolver fileResolver;
    LuaConfigResolver configResolver;
    std::unique_ptr<Luau::Frontend> frontend;
    std::unique_ptr<GlobalSymbolBridge> symbolBridge;
    // Guarded by queueLock.
    std::vector<std::unique_ptr<AnalysisRequest>> queue;
    std::unique_ptr<AnalysisRequest> currentRequest;
    // UI thread.
    std::map<std::string, int32_t> projectSourceHashes;
    std::atomic<bool> suppressBuiltinTableErrors{true};

    // Checker options of every frontend the manager builds.
    [[nodiscard]] static Luau::FrontendOptions frontendOptions();

private:
    static void workerEntry(void* self, std::atomic<uint8_t>* stopFlag);
    static void cleanupEntry(void* self, std::atomic<uint8_t>* stopFlag);
    void workerLoop(std::atomic<uint8_t>* stopFlag);
    void startWorker();
    void queueRequest(std::unique_ptr<AnalysisRequest> request, bool wake);
    void queueRequest(int32_t kind, const std::vector<std::string>& files, wxEvtHandler* target, bool wake);
    // Replaces the checker and the bridge; caller holds workLock.
    void rebuildFrontend();
    // Caller holds workLock. Returns how many files were extracted.
    size_t updateFileSymbols(const std::vector<std::string>& files, const std::atomic<uint8_t>* stopFlag);
    // One attempt of updateFileSymbols; interrupted when another thread replaced the store's
    // trees between its holds of the database lock (nothing is stored then).
    size_t extractAndStore(const std::vector<std::string>& paths, const std::atomic<uint8_t>* stopFlag,
                           bool& interrupted);
    // True when the checker was built since it last parsed, checked or bound anything and the
    // store's Lua trees have not changed since: a rebuild would make the same checker again.
    [[nodiscard]] bool checkerIsCurrent();
    // Hands the checker and bridge a rebuild replaced to the cleanup thread.
    void retireChecker(std::unique_ptr<GlobalSymbolBridge> bridge, std::unique_ptr<Luau::Frontend> checker);
    // The worker tells the cleanup thread when it takes a request and when it has none left.
    void setWorkerIdle(bool idle);
    void cleanupLoop(std::atomic<uint8_t>* stopFlag);

    Thread workerThread;
    // Checkers a rebuild replaced, freed on their own thread once the worker has been idle for a
    // moment: freeing a large type graph takes about as long as building one, and freeing next
    // to the worker's own work would make both wait on the allocator.
    struct RetiredChecker {
        std::unique_ptr<GlobalSymbolBridge> bridge;
        std::unique_ptr<Luau::Frontend> frontend;
    };
    std::mutex retiredLock;
    std::condition_variable retiredChanged;
    std::vector<RetiredChecker> retired;  // guarded by retiredLock, oldest first
    bool workerIdle = true;               // guarded by retiredLock
    std::chrono::steady_clock::time_point workerIdleSince;  // guarded by retiredLock
    bool cleanupStopping = false;         // guarded by retiredLock
    Thread cleanupThread;
    // Guarded by workLock.
    bool checkerUntouched = false;
    uint64_t checkerTreesVersion = 0;
    WaitObject wakeEvent{WaitObject::Type::AutoResetEvent};
};
