#pragma once
// Validates the project's XML files against the XML Schemas they name, on its own worker
// ("Corvane Xml Analysis Worker Thread"), and hands every file and changed schema to the symbol
// database on the way. Results go back as one ContentAnalysisEvent per request.
//
// Nothing outside the project is read on a document's behalf: libxml2 resolves no external
// entity, DTD, schema include or import (each refusal is a diagnostic) and fetches nothing; the
// only download is the schema a document names, over HTTPS.
//
// The validator is the program's only libxml2 user: libxml2's external-entity loader is
// process-wide, and the validator installs one that refuses every load.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/dravik/analysis/Diagnostic.h"
#include "base/CriticalSection.h"
#include "base/Thread.h"
#include "base/WaitObject.h"

class wxEvtHandler;
class SymbolDatabase;
struct _xmlError;
struct _xmlSchema;

class XmlSchemaValidator {
public:
    // The referer sent with schema downloads: the maker's web site.
    static constexpr const char* referer = "https://www.corvane-engine.com/";
    static constexpr uint32_t downloadAttempts = 3;
    static constexpr uint32_t downloadTimeoutSeconds = 5;
    // Largest schema reply taken; a larger one fails the download.
    static constexpr uint64_t schemaReplyLimit = 16u << 20;

    // The program's validator, made on first use.
    static XmlSchemaValidator& instance();

    explicit XmlSchemaValidator(SymbolDatabase& symbols);
    // Stops and joins the worker, then frees the queue and the caches.
    ~XmlSchemaValidator();
    XmlSchemaValidator(const XmlSchemaValidator&) = delete;
    XmlSchemaValidator& operator=(const XmlSchemaValidator&) = delete;

    // Queues the files; the result comes to target as one ContentAnalysisEvent.
    void requestValidation(const std::vector<std::string>& files, wxEvtHandler* target);
    // No result reaches target after this returns.
    void detachTarget(wxEvtHandler* target);
    // A new project: drops the queued requests at once; the worker forgets every schema before
    // its next request (never while one runs), so all schemas are read and parsed anew.
    void reset();

    // Test hooks: requests queued and not yet finished; schema parses done so far.
    [[nodiscard]] size_t pendingRequests();
    [[nodiscard]] uint32_t schemaParseCount() const { return schemaParses_.load(); }

private:
    struct Request {
        std::vector<std::string> files;
        wxEvtHandler* target = nullptr;  // null once detached; guarded by queueLock
    };
    // A document whose symbols the symbols thread builds while the worker validates it.
    struct SymbolJob {
        std::string path;
        std::shared_ptr<const std::string> text;
    };
    struct SchemaCacheEntry {
        std::string location;
        std::string text;
        int64_t modificationTime = 0;
        bool isUrl = false;
        bool loaded = false;
        bool changed = false;
        void refresh();
    };

    static void workerEntry(void* self, std::atomic<uint8_t>* stopFlag);
    void workerLoop(std::atomic<uint8_t>* stopFlag);
    static void symbolsEntry(void* self, std::atomic<uint8_t>* stopFlag);
    void symbolsLoop();
    // Hands a document to the symbols thread (waits while its queue is full).
    void queueSymbols(const std::string& path, std::shared_ptr<const std::string> text);
    // Returns once every document handed over has its symbols stored.
    void waitForSymbols();
    void clearCaches();
    void validateFile(const std::string& path);
    [[nodiscard]] SchemaCacheEntry* getSchemaEntry(const std::string& location);
    [[nodiscard]] _xmlSchema* getSchema(const std::string& path, const std::string& location);
    void collectTodos(void* document);

public:
    // libxml2's callbacks land here (on the worker).
    void onXmlError(const _xmlError* error, int32_t kind);
    void onRefusedLoad(const char* url);

private:
    SymbolDatabase& symbols_;
    Thread workerThread;
    WaitObject wakeEvent{WaitObject::Type::AutoResetEvent};
    CriticalSection queueLock;
    std::vector<std::unique_ptr<Request>> queue;
    std::unique_ptr<Request> currentRequest;
    bool resetPending_ = false;  // guarded by queueLock

    // Worker only.
    std::map<std::string, std::unique_ptr<SchemaCacheEntry>> schemaEntries;
    std::vector<Diagnostic> diagnostics;
    std::map<std::string, _xmlSchema*> parsedSchemas;
    std::set<const SchemaCacheEntry*> retriedSchemas;
    std::string currentFile;
    // The document's text (or, while a schema is parsed, the schema's) that positions refer to.
    std::string_view currentText;
    bool lineTableBuilt = false;
    std::vector<uint32_t> lineStarts;
    std::atomic<uint32_t> schemaParses_{0};

    // The symbols thread: documents' symbols are built beside their validation, in order, and
    // stored before the request's result is delivered.
    static constexpr size_t symbolQueueLimit = 8;
    Thread symbolsThread;
    std::mutex symbolsLock;
    std::condition_variable symbolsChanged;
    std::deque<SymbolJob> symbolJobs;  // guarded by symbolsLock
    bool symbolsBusy = false;          // guarded by symbolsLock
    bool symbolsStop = false;          // guarded by symbolsLock
};
