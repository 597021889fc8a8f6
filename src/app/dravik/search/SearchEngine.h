#pragma once
// The process-wide search engine: lists the files under the project roots (zip archives
// included), finds files by name for the quick-open dialog, searches and replaces text, and reads
// files for the editors. Long work runs on one worker thread fed by a FIFO queue; results go back
// as events queued to the window that asked, which then takes them out by request id.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/dravik/search/SearchTypes.h"
#include "base/Thread.h"
#include "base/WaitObject.h"

// Where a request's progress and end are announced. The windows' side queues the program's
// search events (SearchProgressEvent, SearchFinishedEvent, SearchFindFilesFinishedEvent) to its
// ISearchReplyHandler; calls come from the worker thread and must only queue.
class ISearchReplyHandler {
public:
    virtual ~ISearchReplyHandler() = default;
    virtual void queueProgress(float progress) = 0;
    virtual void queueFinished(int requestId) = 0;
    virtual void queueFindFilesFinished(int requestId) = 0;
};

enum SearchRequestKind : int32_t { Reindex = 0, FindFiles = 1, SearchText = 2 };
enum SearchRequestState : int32_t { Created = 0, Queued = 1, Running = 2, Done = 3 };

struct SearchRequest {
    int id = 0;
    SearchRequestKind kind = Reindex;
    SearchRequestState state = Created;
    SearchParameters parameters;
    std::vector<std::string> roots;
    std::vector<SearchFileEntry> openDocuments;
    std::vector<SearchMatch> matches;
    ISearchReplyHandler* replyHandler = nullptr;
    // Set by cancel while the worker runs it: its results are dropped instead of kept.
    std::atomic<bool> cancelled{false};
    // Set when the reply handler is about to be destroyed: nothing more is queued to it.
    std::atomic<bool> handlerDropped{false};
};

// What the engine reads of the editor notebook: every text editor whose file is loaded, in the
// notebook's registry order. Called on the UI thread only.
struct OpenDocumentInfo {
    std::string path;
    std::string text;  // UTF-8
    bool isCurrent = false;
};
class ISearchDocumentSource {
public:
    virtual ~ISearchDocumentSource() = default;
    virtual void getLoadedDocuments(std::vector<OpenDocumentInfo>& out) = 0;
};

// What the engine reads of the open project.
class ISearchProjectSource {
public:
    virtual ~ISearchProjectSource() = default;
    virtual void getSourcePaths(std::vector<std::string>& out) = 0;
    // The exclude setting: paths separated by ';'.
    virtual std::string getExcludePaths() = 0;
};

// The threads a text search shares its files over (SearchWorker.cpp).
class SearchPool;
struct SearchPoolDeleter {
    void operator()(SearchPool* pool) const;
};

class SearchEngine {
public:
    static SearchEngine& instance();

    SearchEngine();
    // With a pool of that many threads for text searches (0: the worker searches alone);
    // benchmarks and tests compare the two.
    explicit SearchEngine(unsigned poolThreads);
    ~SearchEngine();
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    // Project side, set by the main frame.
    void setDocumentSource(ISearchDocumentSource* source);
    void setProjectSource(ISearchProjectSource* source);
    void setRoots(ISearchReplyHandler* window, const std::vector<std::string>& roots);

    void startSearch(const SearchParameters& parameters);
    void cancel();
    // Moves a finished request's parameters and matches out; false (outputs untouched) when no
    // finished request has that id.
    bool takeResults(int requestId, SearchParameters& parameters, std::vector<SearchMatch>& matches);
    void requestReindex();
    // Adds a plain file to the index at once (a file the program just made), so quick open finds
    // it before the next re-index.
    void addIndexedFile(const std::string& path);
    // A find-files request for the quick-open dialog, answered to `replyHandler`. Returns its id.
    [[nodiscard]] int requestFindFiles(const SearchParameters& parameters, ISearchReplyHandler* replyHandler);
    // Called by a window before it is destroyed: no request naming it is queued, running or kept
    // afterwards, so nothing is ever queued to a dead handler.
    void dropRequestsFor(ISearchReplyHandler* handler);

    bool hasFile(const std::string& path);
    // The text of a plain file or an archive entry. When a listed file (an archive entry) is there
    // but cannot be read (too large, damaged), entry names it with an empty text and false is
    // returned.
    bool readFile(const std::string& path, SearchFileEntry& entry);
    void listProjectFiles(const SearchParameters& parameters, std::vector<SearchFileEntry>& out);
    // The paths of the project's files of these kinds (a FileKind mask), as the analyses ask.
    [[nodiscard]] std::vector<std::string> listProjectFilePaths(int32_t fileKinds);
    // The same listing under the given roots, on any thread: a walk of a large folder takes long,
    // so the analyses list on their own workers with the roots taken when they were asked. False,
    // with out incomplete, when cancelled (asked before each folder) returned true.
    [[nodiscard]] bool listFilePaths(const std::vector<std::string>& roots, int32_t fileKinds,
                                     std::vector<std::string>& out, const std::function<bool()>& cancelled = {});

    // Listing, used by the worker and by listProjectFiles: the roots' folders (a few of them at a
    // time), the files of known kinds and the archives' entries, in the order of a walk that lists
    // each folder's entries sorted and goes into a subfolder where it is listed. A link to a folder
    // already on the way to it is not followed, and a walk stays on its root's file system (a
    // mount below the root, or a link to another file system, is not entered). It stops after
    // listingEntryLimit entries (folders, files and archive entries) with one log line; what was
    // listed by then stands. False, with out incomplete, when cancelled (asked before each folder)
    // returned true.
    bool indexRoots(const std::vector<std::string>& roots, std::vector<IndexedFile>& out,
                    const std::function<bool()>& cancelled = {});
    // A root such as "/" holds millions of entries; a listing takes no more (tests lower it).
    static inline std::atomic<size_t> listingEntryLimit{1000000};
    // The same walk handing out what it lists as it goes: `listed` is called on a walk thread with
    // each folder's or archive's files (in no particular order; it may move them) and fills one
    // number per file, or SIZE_MAX for a file it does not take. `order` gets the numbers in the
    // order indexRoots gives. False, with order incomplete, when cancelled.
    using ListedFiles = std::function<void(std::vector<IndexedFile>& files, std::vector<size_t>& numbers)>;
    bool walkRoots(const std::vector<std::string>& roots, const ListedFiles& listed, std::vector<size_t>& order,
                   const std::function<bool()>& cancelled = {});
    static void listArchive(const std::string& archivePath, std::vector<IndexedFile>& out);
    void collectOpenDocuments(std::vector<SearchFileEntry>& out);
    void collectFiles(const SearchParameters& parameters, const std::vector<std::string>& roots,
                      const std::vector<SearchFileEntry>& openDocuments, std::vector<SearchFileEntry>& out);
    // The folders a search walks (false: it covers open documents only, or nothing), and those
    // documents.
    bool foldersSearched(const SearchParameters& parameters, const std::vector<std::string>& roots,
                         std::vector<std::string>& list);
    static void documentsSearched(const SearchParameters& parameters,
                                  const std::vector<SearchFileEntry>& openDocuments, std::vector<SearchFileEntry>& out);
    // A listed file as a search of these kinds reads it (an open document in its current text);
    // false when the search does not cover its kind. Moves file's texts out.
    static bool searchedEntry(IndexedFile& file, int32_t fileKinds, const std::vector<SearchFileEntry>& openDocuments,
                              SearchFileEntry& out);
    static bool readEntryContent(const SearchFileEntry& entry, std::string& text);
    bool locateFile(const std::string& path, SearchFileEntry& entry);
    void findFiles(SearchRequest& request);

    // For tests and diagnostics.
    std::vector<std::string> getRoots();
    std::vector<IndexedFile> getIndexSnapshot();
    bool isIdle();

private:
    static void workerEntry(void* userData, std::atomic<uint8_t>* stopFlag);
    void workerLoop(std::atomic<uint8_t>* stopFlag);
    void handle(SearchRequest& request, std::atomic<uint8_t>* stopFlag);
    void runTextSearch(SearchRequest& request, const std::atomic<uint8_t>* stopFlag);
    void finish(std::unique_ptr<SearchRequest> request, bool findFilesEvent);
    std::unique_ptr<SearchRequest> makeRequest(SearchRequestKind kind);
    void queue(std::unique_ptr<SearchRequest> request);
    void dropAllRequests();
    std::vector<std::string> excludeCopy();
    std::vector<std::string> modFoldersCopy();
    void refreshExcludePaths();
    void startPool(unsigned threads);

    static std::atomic<int> nextRequestId;

    std::mutex queueLock;
    std::deque<std::unique_ptr<SearchRequest>> pending;
    std::vector<std::unique_ptr<SearchRequest>> finished;
    SearchRequest* running = nullptr;  // under queueLock
    std::condition_variable runningDone;

    std::mutex indexLock;
    std::vector<IndexedFile> fileIndex;

    std::mutex rootsLock;
    std::vector<std::string> roots;
    ISearchReplyHandler* replyWindow = nullptr;
    std::mutex modFoldersLock;
    std::vector<std::string> currentModFolders;
    std::mutex excludeLock;
    std::vector<std::string> excludePaths;

    ISearchDocumentSource* documentSource = nullptr;
    ISearchProjectSource* projectSource = nullptr;

    WaitObject wakeEvent;
    WaitObject cancelDoneEvent;
    std::atomic<uint8_t> cancelFlag{0};
    std::atomic<uint8_t> busyFlag{0};
    std::unique_ptr<SearchPool, SearchPoolDeleter> pool;
    Thread worker;
};
