#include "app/dravik/analysis/xml/XmlSchemaValidator.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"
#include "base/io/net/CurlHTTPSRequest.h"

namespace {

// libxml2 error codes, by number: the names differ between versions of its header.
constexpr int tagNameMismatch = 76;
constexpr int unexpectedElement = 1871;

// Thread priority outside the named ones: normal.
constexpr int normalPriority = 5;

// Compact: short text nodes are kept inside the node instead of in separate allocations or the
// dictionary; the tree is only read, never changed.
constexpr int parseOptions = XML_PARSE_RECOVER | XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_COMPACT;
constexpr const char* schemaInstanceUrl = "http://www.w3.org/2001/XMLSchema-instance";

// The validator whose worker runs on this thread: libxml2's callbacks report to it.
thread_local XmlSchemaValidator* activeValidator = nullptr;

void onStructuredError(void* context, xmlErrorPtr error) {
    if (context && error) static_cast<XmlSchemaValidator*>(context)->onXmlError(error, DiagnosticKind::Error);
}

// The generic callbacks receive a format and its arguments, so the line, code and names are taken
// from libxml2's last error of this thread instead.
void reportLastError(void* context, int32_t kind) {
    if (const xmlError* error = xmlGetLastError())
        if (context) static_cast<XmlSchemaValidator*>(context)->onXmlError(error, kind);
}

void onGenericError(void* context, const char*, ...) { reportLastError(context, DiagnosticKind::Error); }
void onGenericWarning(void* context, const char*, ...) { reportLastError(context, DiagnosticKind::Warning); }

// Every external entity, external DTD, schema include, import and redefine comes here: nothing is
// loaded, and the refusal is reported against the file being read.
xmlParserInputPtr refuseExternalLoad(const char* url, const char*, xmlParserCtxtPtr) {
    // libxml2 gives the loader no context of ours, so the thread's validator is found through
    // activeValidator. On a thread without one the load is refused silently; null tells libxml2
    // that there is no input.
    if (activeValidator) activeValidator->onRefusedLoad(url);
    return nullptr;
}

void installRefusingLoader() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalLoad);
    });
}

void dropByteOrderMark(std::string& text) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
}

// A relative value is taken from the folder of the document that names it. getSchemaEntry tests
// for the same "http" prefix, so the two must change together.
std::string schemaLocationFor(const std::string& path, const std::string& value) {
    if (value.starts_with("http")) return value;
    std::string folder;
    PathUtil::getDirectory(path, folder);
    std::string location;
    PathUtil::getCleanPath(PathUtil::join(folder, value), location);
    return location;
}

// Offset of the last what lying wholly within [start, end), or npos.
size_t lastWithin(std::string_view text, std::string_view what, size_t start, size_t end) {
    // The latest possible start is end minus the length: a name of 4 with end 20 may start at 16
    // and fills 16 to 19. The length test keeps that subtraction from going below zero.
    if (what.empty() || end < what.size() || end > text.size()) return std::string::npos;
    const size_t at = text.rfind(what, end - what.size());
    return at != std::string::npos && at >= start ? at : std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

XmlSchemaValidator& XmlSchemaValidator::instance() {
    static XmlSchemaValidator validator(SymbolDatabase::instance());
    return validator;
}

XmlSchemaValidator::XmlSchemaValidator(SymbolDatabase& symbols) : symbols_(symbols) {
    installRefusingLoader();
    symbolsThread.start(&XmlSchemaValidator::symbolsEntry, this, "Corvane Xml Symbols Thread", normalPriority,
                        0x100000);
    workerThread.start(&XmlSchemaValidator::workerEntry, this, "Corvane Xml Analysis Worker Thread", normalPriority,
                       0x100000);
}

XmlSchemaValidator::~XmlSchemaValidator() {
    // The worker goes first: it may be waiting for the symbols thread to take or finish a job and
    // would never return if that thread had already left. A request in progress is run to its end,
    // as the flag is looked at only after a wake-up.
    workerThread.stopFlag.store(1);
    wakeEvent.signal();
    workerThread.join();
    {
        std::lock_guard<std::mutex> guard(symbolsLock);
        symbolsStop = true;
    }
    symbolsChanged.notify_all();
    symbolsThread.join();
    {
        std::lock_guard<CriticalSection> guard(queueLock);
        queue.clear();
        currentRequest.reset();
    }
    clearCaches();
}

// parsedSchemas owns its schemas and holds null for one that failed to parse. retriedSchemas
// points into schemaEntries, so the two are emptied together. Runs on the worker between requests,
// or after it has been joined.
void XmlSchemaValidator::clearCaches() {
    for (auto& [location, schema] : parsedSchemas)
        if (schema) xmlSchemaFree(schema);
    parsedSchemas.clear();
    retriedSchemas.clear();
    schemaEntries.clear();
}

// ---------------------------------------------------------------------------------------------
// Requests (UI thread)

void XmlSchemaValidator::requestValidation(const std::vector<std::string>& files, wxEvtHandler* target) {
    {
        std::lock_guard<CriticalSection> guard(queueLock);
        auto request = std::make_unique<Request>();
        request->files = files;
        request->target = target;
        queue.push_back(std::move(request));
    }
    wakeEvent.signal();
}

// Requests stay in place with a null target: the worker drops a waiting one and finishes a running
// one without sending. The worker also sends under queueLock, so no event is queued to the target
// once this returns.
void XmlSchemaValidator::detachTarget(wxEvtHandler* target) {
    std::lock_guard<CriticalSection> guard(queueLock);
    for (auto& request : queue)
        if (request->target == target) request->target = nullptr;
    if (currentRequest && currentRequest->target == target) currentRequest->target = nullptr;
}

void XmlSchemaValidator::reset() {
    std::lock_guard<CriticalSection> guard(queueLock);
    queue.clear();
    // The caches may be in use by a running request: the worker clears them before its next one.
    resetPending_ = true;
}

size_t XmlSchemaValidator::pendingRequests() {
    std::lock_guard<CriticalSection> guard(queueLock);
    return queue.size() + (currentRequest ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Worker

void XmlSchemaValidator::workerEntry(void* self, std::atomic<uint8_t>* stopFlag) {
    activeValidator = static_cast<XmlSchemaValidator*>(self);
    static_cast<XmlSchemaValidator*>(self)->workerLoop(stopFlag);
    activeValidator = nullptr;
}

void XmlSchemaValidator::workerLoop(std::atomic<uint8_t>* stopFlag) {
    while (true) {
        // One wake-up can stand for several requests, so a pass takes one and signals again if
        // more are waiting.
        wakeEvent.wait();
        if (stopFlag->load()) return;
        bool clear = false;
        Request* request = nullptr;
        {
            std::lock_guard<CriticalSection> guard(queueLock);
            clear = resetPending_;
            resetPending_ = false;
            if (!queue.empty()) {
                currentRequest = std::move(queue.front());
                queue.erase(queue.begin());
                request = currentRequest.get();
            }
        }
        if (clear) clearCaches();
        if (!request) continue;
        {
            std::lock_guard<CriticalSection> guard(queueLock);
            if (!request->target) {
                currentRequest.reset();
                if (!queue.empty()) wakeEvent.signal();
                continue;
            }
        }

        std::vector<Diagnostic> results;
        diagnostics.clear();
        retriedSchemas.clear();
        for (const std::string& file : request->files) {
            validateFile(file);
            // Sorted per file, by kind and then line, so the files keep the request's order;
            // stable, so errors of one line stay in the order reported.
            std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
                return a.kind != b.kind ? a.kind < b.kind : a.line < b.line;
            });
            results.insert(results.end(), diagnostics.begin(), diagnostics.end());
            diagnostics.clear();
        }

        // The result reports the documents: their symbols are in the store before it leaves.
        waitForSymbols();
        std::lock_guard<CriticalSection> guard(queueLock);
        // Tested and sent under one hold of the lock: between the two, detachTarget could
        // otherwise return and the window be destroyed. The handler takes ownership of the event.
        if (request->target) {
            auto* event = new ContentAnalysisEvent(EVT_CONTENT_ANALYSIS);
            event->files = request->files;
            event->diagnostics = std::move(results);
            request->target->QueueEvent(event);
        }
        currentRequest.reset();
        if (!queue.empty()) wakeEvent.signal();
    }
}

void XmlSchemaValidator::validateFile(const std::string& path) {
    char* data = nullptr;
    uint32_t size = 0;
    if (FileUtil::getPathType(path) != 1 || !FileUtil::readFile(path.c_str(), &data, &size)) {
        Diagnostic unreadable;
        unreadable.file = path;
        unreadable.message = "Unable to load the file '" + path + "'.";
        diagnostics.push_back(std::move(unreadable));
        return;
    }
    const bool marked = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
    auto text = std::make_shared<const std::string>(data + (marked ? 3 : 0), size - (marked ? 3 : 0));
    delete[] data;

    // The document's symbols are built beside the validation: they share nothing but the text.
    queueSymbols(path, text);

    // Set before parsing, because the callbacks run inside the libxml2 calls below. The line table
    // still belongs to an earlier text and is marked for rebuilding.
    currentFile = path;
    currentText = *text;
    // The text may go with the symbols thread's copy: nothing refers to it past this file.
    struct ForgetText {
        std::string_view& view;
        ~ForgetText() { view = {}; }
    } forgetText{currentText};
    lineTableBuilt = false;
    xmlSetStructuredErrorFunc(this, onStructuredError);

    xmlParserCtxtPtr context = xmlNewParserCtxt();
    xmlDocPtr document = context ? xmlCtxtReadMemory(context, currentText.data(), int(currentText.size()),
                                                     schemaInstanceUrl, nullptr, parseOptions)
                                 : nullptr;
    if (!document) {
        reportLastError(this, DiagnosticKind::Error);
        if (context) xmlFreeParserCtxt(context);
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        return;
    }

    if (context->wellFormed) {
        std::string location;
        for (xmlNodePtr node = document->children; node && location.empty(); node = node->next)
            for (xmlAttrPtr attribute = node->type == XML_ELEMENT_NODE ? node->properties : nullptr; attribute;
                 attribute = attribute->next)
                if (attribute->name &&
                    std::strcmp(reinterpret_cast<const char*>(attribute->name), "noNamespaceSchemaLocation") == 0) {
                    // The name is compared without its prefix, so whichever prefix the document
                    // binds will do. The value is a copy made by libxml2 and goes back with
                    // xmlFree.
                    xmlChar* value = xmlNodeListGetString(document, attribute->children, 1);
                    if (value) location = schemaLocationFor(path, reinterpret_cast<const char*>(value));
                    xmlFree(value);
                    break;
                }
        if (xmlSchemaPtr schema = getSchema(path, location)) {
            xmlSchemaValidCtxtPtr validation = xmlSchemaNewValidCtxt(schema);
            if (validation) {
                // getSchema returned a schema with the structured handler off, so these two
                // callbacks are used and warnings keep a kind of their own.
                xmlSchemaSetValidErrors(validation, onGenericError, onGenericWarning, this);
                (void)xmlSchemaValidateDoc(validation, document);
                xmlSchemaFreeValidCtxt(validation);
            }
        }
    }

    collectTodos(document);
    xmlFreeDoc(document);
    xmlFreeParserCtxt(context);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

void XmlSchemaValidator::collectTodos(void* doc) {
    std::vector<xmlNodePtr> work;
    for (xmlNodePtr node = static_cast<xmlDocPtr>(doc)->children; node; node = node->next) work.push_back(node);
    while (!work.empty()) {
        xmlNodePtr node = work.back();
        work.pop_back();
        if (node->type == XML_COMMENT_NODE && node->content) {
            const std::string content(reinterpret_cast<const char*>(node->content));
            const size_t at = StringUtil::toLowerCopy(content).find("todo");
            if (at != std::string::npos) {
                size_t rest = at + 4;
                if (rest < content.size() && content[rest] == ':' && content.size() - rest >= 2) ++rest;
                Diagnostic todo;
                todo.file = currentFile;
                todo.message = StringUtil::trim(std::string_view(content).substr(rest));
                todo.line = int32_t(node->line) - 1;
                todo.kind = DiagnosticKind::Todo;
                diagnostics.push_back(std::move(todo));
            }
        }
        if (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE)
            for (xmlNodePtr child = node->children; child; child = child->next) work.push_back(child);
    }
}

// ---------------------------------------------------------------------------------------------
// Symbols thread

void XmlSchemaValidator::symbolsEntry(void* self, std::atomic<uint8_t>*) {
    // The stop flag is unused: this thread sleeps on symbolsChanged and is ended by symbolsStop.
    static_cast<XmlSchemaValidator*>(self)->symbolsLoop();
}

void XmlSchemaValidator::symbolsLoop() {
    std::unique_lock<std::mutex> guard(symbolsLock);
    while (true) {
        symbolsChanged.wait(guard, [&] { return symbolsStop || !symbolJobs.empty(); });
        if (symbolJobs.empty()) return;
        SymbolJob job = std::move(symbolJobs.front());
        symbolJobs.pop_front();
        // Set before the lock is released: the queue may now be empty while this job is still
        // being stored, and waitForSymbols has to see that.
        symbolsBusy = true;
        guard.unlock();
        symbols_.updateXmlFile(job.path, *job.text);
        job = SymbolJob();
        guard.lock();
        symbolsBusy = false;
        symbolsChanged.notify_all();
    }
}

void XmlSchemaValidator::queueSymbols(const std::string& path, std::shared_ptr<const std::string> text) {
    {
        std::unique_lock<std::mutex> guard(symbolsLock);
        // Bounded, so that a slow document holds back the reading instead of filling memory.
        symbolsChanged.wait(guard, [&] { return symbolJobs.size() < symbolQueueLimit; });
        symbolJobs.push_back(SymbolJob{path, std::move(text)});
    }
    symbolsChanged.notify_all();
}

void XmlSchemaValidator::waitForSymbols() {
    std::unique_lock<std::mutex> guard(symbolsLock);
    symbolsChanged.wait(guard, [&] { return symbolJobs.empty() && !symbolsBusy; });
}

// ---------------------------------------------------------------------------------------------
// Schemas

void XmlSchemaValidator::SchemaCacheEntry::refresh() {
    // Cleared first, so every early return that has no text to offer leaves the entry unusable.
    // The changed flag is set here and cleared by getSchema once it takes the new text.
    loaded = false;
    if (isUrl) {
        // Schemas are fetched over HTTPS only; anything else is not fetched at all.
        if (location.starts_with("https://")) {
            CurlHTTPSRequest request;
            if (request.init()) {
                request.setUserAgent("Corvane Engine");
                request.setReferer(XmlSchemaValidator::referer);
                request.setTimeout(downloadTimeoutSeconds);
                request.setReplyLimit(schemaReplyLimit);
                // The body is new for each attempt, so nothing of a failed reply is kept. A URL
                // has no time stamp here: each successful refresh downloads the text again and
                // sets changed, which makes getSchema parse again.
                for (uint32_t attempt = 0; attempt < downloadAttempts; ++attempt) {
                    std::string body;
                    uint32_t status = 0;
                    if (request.get(location.c_str(), &body, &status) && !body.empty() &&
                        (status == 200 || status == 206)) {
                        text = std::move(body);
                        loaded = true;
                        changed = true;
                        return;
                    }
                }
            }
        }
        LOG_MESSAGE("Failed to download xml schema file from %s.\n", location.c_str());
        text.clear();
        return;
    }
    if (location.empty() || FileUtil::getPathType(location) != 1) return;
    const int64_t time = FileUtil::getModificationTime(location);
    if (time != modificationTime) {
        NativeFile file;
        if (!file.open(location.c_str(), NativeFile::modeRead, false)) {
            LOG_MESSAGE("Failed to read xml schema file from %s.\n", location.c_str());
            return;
        }
        const int64_t size = file.getSize();
        std::string read;
        if (size >= 0 && size <= INT32_MAX) read.resize(size_t(size));
        if (size < 0 || size > INT32_MAX || (size > 0 && file.read(read.data(), uint32_t(size)) != int32_t(size))) {
            // A corrupt file or disk is the user's to know about.
            if (errno == EIO) FileLoaderRegistry::instance().notifyIOError(location.c_str(), false);
            LOG_MESSAGE("Failed to read xml schema file from %s.\n", location.c_str());
            return;
        }
        text = std::move(read);
        // Stored after a complete read, so a file that could not be read is tried again at the
        // next refresh.
        modificationTime = time;
        dropByteOrderMark(text);
        changed = true;
    }
    loaded = true;
}

XmlSchemaValidator::SchemaCacheEntry* XmlSchemaValidator::getSchemaEntry(const std::string& location) {
    if (location.empty()) return nullptr;
    // The entry is made once and refreshed at every call. It lives behind a pointer, so its
    // address, kept in retriedSchemas, holds while the map grows.
    auto& entry = schemaEntries[location];
    if (!entry) {
        entry = std::make_unique<SchemaCacheEntry>();
        entry->location = location;
        entry->isUrl = location.starts_with("http");
    }
    entry->refresh();
    return entry.get();
}

xmlSchemaPtr XmlSchemaValidator::getSchema(const std::string& path, const std::string& location) {
    SchemaCacheEntry* entry = getSchemaEntry(location);
    // While a structured handler is set, libxml2 prefers it to the generic callbacks. It stays off
    // when a schema is returned, for the validation that follows, and is set again on each path
    // that returns null.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!entry || !entry->loaded) {
        if (!location.empty()) {
            Diagnostic invalid;
            invalid.file = path;
            invalid.message = "Invalid schema path: " + location;
            diagnostics.push_back(std::move(invalid));
        }
        xmlSetStructuredErrorFunc(this, onStructuredError);
        return nullptr;
    }
    bool parse = false;
    auto cached = parsedSchemas.find(location);
    if (cached == parsedSchemas.end()) {
        parse = true;
    } else if (!cached->second) {
        // insert tells whether the schema is new to this request's retries. When a later request
        // has three files naming an unchanged schema that failed, the first parses it again and
        // reports its errors; the other two get null at once.
        parse = retriedSchemas.insert(entry).second;
    }
    // New text goes to the symbol database and makes the schema parsed from the old text useless,
    // so that one is freed and its slot set to null before the new parse.
    if (entry->changed) {
        entry->changed = false;
        symbols_.loadSchema(location, entry->text);
        if (cached != parsedSchemas.end() && cached->second) {
            xmlSchemaFree(cached->second);
            cached->second = nullptr;
        }
        parse = true;
    }
    if (!parse) {
        xmlSchemaPtr schema = cached->second;
        if (!schema) xmlSetStructuredErrorFunc(this, onStructuredError);
        return schema;
    }

    xmlSchemaPtr schema = nullptr;
    if (!entry->text.empty()) {
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewMemParserCtxt(entry->text.data(), int(entry->text.size()));
        if (parser) {
            xmlSchemaSetParserErrors(parser, onGenericError, onGenericWarning, this);
            // Errors found now lie in the schema, so the current file, text and line table are
            // switched to it and back again afterwards; otherwise they would be looked up in the
            // document.
            const std::string savedFile = std::move(currentFile);
            const std::string_view savedText = currentText;
            currentFile = location;
            currentText = entry->text;
            lineTableBuilt = false;
            schema = xmlSchemaParse(parser);
            schemaParses_.fetch_add(1);
            xmlSchemaFreeParserCtxt(parser);
            currentFile = savedFile;
            currentText = savedText;
            lineTableBuilt = false;
        }
    }
    // A failure is stored too, as null: that is how the next call tells it from a schema never
    // parsed.
    parsedSchemas[location] = schema;
    if (!schema) xmlSetStructuredErrorFunc(this, onStructuredError);
    return schema;
}

// ---------------------------------------------------------------------------------------------
// Error reports

void XmlSchemaValidator::onRefusedLoad(const char* url) {
    Diagnostic refused;
    // While a schema is parsed currentFile is the schema, so a refused include is reported there
    // and not at the document.
    refused.file = currentFile;
    refused.message = std::string("External resource not loaded: ") + (url ? url : "");
    diagnostics.push_back(std::move(refused));
}

void XmlSchemaValidator::onXmlError(const xmlError* error, int32_t kind) {
    // Built at the first error of a text, so a file without errors costs nothing. The table holds
    // the offset of each line: "a\nbc\n" gives 0, 2 and 5.
    if (!lineTableBuilt) {
        lineStarts.assign(1, 0);
        for (size_t i = 0; i < currentText.size(); ++i)
            if (currentText[i] == '\n') lineStarts.push_back(uint32_t(i + 1));
        lineTableBuilt = true;
    }
    Diagnostic diagnostic;
    diagnostic.file = currentFile;
    diagnostic.kind = kind;
    diagnostic.message = StringUtil::trim(error->message ? error->message : "");
    diagnostic.line = error->line - 1;

    std::vector<std::string> names;
    if (error->str1) {
        names.emplace_back(error->str1);
        if (error->str2) names.emplace_back(error->str2);
        if (error->str3) names.emplace_back(error->str3);
    } else {
        // Without extra strings the names are read from the message's quotes, last pair first:
        // "Tag 'ab' in 'cd'" gives cd and then ab, with three names at most.
        const std::string& message = diagnostic.message;
        size_t end = message.size();
        while (names.size() < 3) {
            const size_t close = end == 0 ? std::string::npos : message.rfind('\'', end - 1);
            if (close == std::string::npos || close == 0) break;
            const size_t open = message.rfind('\'', close - 1);
            if (open == std::string::npos) break;
            names.push_back(message.substr(open + 1, close - open - 1));
            end = open;
        }
    }

    const int64_t lineCount = int64_t(lineStarts.size());
    bool found = false;
    if (error->int2 != 0) {
        // int2 is taken as the column, from 1, just past the name. With 9 and the name "door" the
        // end is 8 and the name has to stand at columns 4 to 7 of the line; after a tag mismatch
        // it ends one earlier. A name that does not stand there is passed over and the next tried.
        int64_t endColumn = int64_t(error->int2) - 1;
        if (error->code == tagNameMismatch) --endColumn;
        std::vector<int64_t> candidates;
        if (error->int1 >= 1 && error->int1 <= lineCount) candidates.push_back(error->int1 - 1);
        if (error->line >= 1 && error->line <= lineCount) candidates.push_back(error->line - 1);
        for (int64_t line : candidates) {
            for (const std::string& name : names) {
                if (name.empty()) continue;
                const int64_t offset = int64_t(lineStarts[size_t(line)]) + endColumn - int64_t(name.size());
                if (offset >= 0 && size_t(offset) + name.size() <= currentText.size() &&
                    currentText.compare(size_t(offset), name.size(), name) == 0) {
                    diagnostic.line = int32_t(line);
                    diagnostic.column = int32_t(endColumn - int64_t(name.size()));
                    diagnostic.endColumn = int32_t(endColumn);
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
    }
    if (!found) {
        const int64_t lastLine = error->int1 != 0 ? error->int1 : error->line;
        const size_t end = lastLine >= 0 && lastLine < lineCount ? lineStarts[size_t(lastLine)] : currentText.size();
        size_t start = 0;
        const auto* node = static_cast<const xmlNode*>(error->node);
        if (node && node->name) {
            const std::string tag = "<" + std::string(reinterpret_cast<const char*>(node->name));
            const size_t at = end >= 1 ? currentText.rfind(tag, end) : std::string::npos;
            if (at != std::string::npos) start = at;
        }
        for (const std::string& name : names) {
            if (name.empty()) continue;
            size_t at = std::string::npos;
            // For this code the name is looked for first as a tag, so the same word in a value
            // does not win; the increment steps over the bracket.
            if (error->code == unexpectedElement) {
                at = lastWithin(currentText, "<" + name, start, end);
                if (at != std::string::npos) ++at;
            }
            if (at == std::string::npos) at = lastWithin(currentText, name, start, end);
            if (at == std::string::npos) continue;
            const size_t line =
                size_t(std::upper_bound(lineStarts.begin(), lineStarts.end(), uint32_t(at)) - lineStarts.begin()) - 1;
            diagnostic.line = int32_t(line);
            diagnostic.column = int32_t(at - lineStarts[line]);
            diagnostic.endColumn = diagnostic.column + int32_t(name.size());
            break;
        }
    }
    diagnostics.push_back(std::move(diagnostic));
}
