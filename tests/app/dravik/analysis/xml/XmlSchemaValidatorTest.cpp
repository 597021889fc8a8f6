// The XML schema validator: schema caching, local and downloaded schemas (a local HTTPS server
// that records every request), error marking, to-do comments, verdicts against xmllint, outside
// loads refused, and reset and detach while a request runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <wx/event.h>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/xml/XmlSchemaValidator.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "base/io/net/CurlHTTPSRequest.h"
#include "base/net/TlsTestServer.h"
#include "support/LogCapture.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace {

// Receives the validator's events on its worker thread.
class RecordingTarget : public wxEvtHandler {
public:
    // Replaces the wxWidgets event queue, since no event loop runs in these tests. QueueEvent
    // hands over ownership, so the event goes straight into a unique_ptr. The cast holds because
    // the validator queues only ContentAnalysisEvents to this target.
    void QueueEvent(wxEvent* event) override {
        std::lock_guard<std::mutex> guard(lock_);
        events_.emplace_back(static_cast<ContentAnalysisEvent*>(event));
        arrived_.notify_all();
    }
    // The next result, waiting for it (ctest bounds the wait).
    std::unique_ptr<ContentAnalysisEvent> next() {
        std::unique_lock<std::mutex> guard(lock_);
        // Returns at once when a result is already there. The condition is tested under the lock,
        // so a result that comes between test and wait is not missed.
        arrived_.wait(guard, [&] { return !events_.empty(); });
        auto event = std::move(events_.front());
        // Taking from the front hands the results out in the order they arrived.
        events_.erase(events_.begin());
        return event;
    }
    // Counts the results that next has not yet taken.
    size_t count() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::unique_ptr<ContentAnalysisEvent>> events_;
};

// One authority and one server certificate signed by it. The folder is a member because the
// authority's file has to exist for as long as servers are started with it.
struct Certificates {
    TempDir folder;
    testtls::KeyPair authority;
    testtls::KeyPair server;
    std::string authorityFile;
    // The order matters: the authority is made first, without an issuer, and then signs the
    // server's certificate. Only the authority's certificate is written to the file, which the
    // client loads to accept the server.
    Certificates() {
        authority = testtls::makeCertificate({"Dravik Test CA", {}, true}, nullptr);
        // A TLS client looks for the host of its URL among these names, so the address and
        // localhost are both listed.
        server = testtls::makeCertificate({"127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}}, &authority);
        authorityFile = folder / "ca.pem";
        testtls::writePem(authorityFile, authority.certificate);
    }
};

// Made on first use and then shared by the tests of this process, so the keys are generated once.
Certificates& certificates() {
    static Certificates made;
    return made;
}

// A server that answers "/schema.xsd" with a schema, "/missing.xsd" with 404, anything else 404,
// and records every request line; "/held.xsd" waits until released.
class SchemaServer {
public:
    explicit SchemaServer(std::string schema) : schema_(std::move(schema)) {
        // The layer (and its trusted certificates) lives as long as the server.
        EXPECT_TRUE(CurlHTTPSRequest::startLayer());
        // The return value is the number of certificates taken from the file, here one.
        EXPECT_EQ(CurlHTTPSRequest::addTrustedCertificateFile(certificates().authorityFile.c_str()), 1u);
        // Runs on the server's side, not on the test's thread, so whatever it shares with the test
        // is read and written under lock_. It captures this, so the server has to stop before the
        // object goes.
        server_.setHandler([this](const std::string& head, const std::string&) {
            // Cuts the request head at the first carriage return, which leaves a line such as "GET
            // /schema.xsd HTTP/1.1".
            const std::string line = head.substr(0, head.find('\r'));
            std::unique_lock<std::mutex> guard(lock_);
            requests_.push_back(line);
            heads_.push_back(head);
            // The request is recorded and announced before it is answered, so waitForRequest can
            // return while "/held.xsd" is still waiting for its reply.
            changed_.notify_all();
            if (line.find("/held.xsd") != std::string::npos) {
                // The wait gives up the lock, so other requests, the getters and release can go on
                // meanwhile. Once released_ is set it stays set, and later requests for this path
                // are answered without waiting.
                changed_.wait(guard, [&] { return released_; });
                return std::make_pair(200, schema_);
            }
            if (line.find("/schema.xsd") != std::string::npos) return std::make_pair(200, schema_);
            return std::make_pair(404, std::string("not here"));
        });
        // Started last, when the handler is in place.
        EXPECT_TRUE(server_.start(certificates().server));
    }
    std::string url(const std::string& path) const { return server_.url(path); }
    // Gives tests access to answers the handler does not make, such as the streamed one for
    // "/huge.xsd".
    testtls::TlsTestServer& server() { return server_; }
    // Returns a copy taken under the lock, so the caller can read it while further requests come
    // in.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    std::vector<std::string> heads() {
        std::lock_guard<std::mutex> guard(lock_);
        return heads_;
    }
    // Blocks until a recorded request line contains the part. Requests recorded before the call
    // count too, so it does not matter which comes first.
    void waitForRequest(const std::string& part) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] {
            for (const std::string& line : requests_)
                if (line.find(part) != std::string::npos) return true;
            return false;
        });
    }
    // Sets the flag under the lock and then wakes the waiting handlers. Calling it twice does no
    // harm, which the destructor relies on after a test has released already.
    void release() {
        std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
        changed_.notify_all();
    }
    // The order is needed: release first, so that no handler is left waiting while the server
    // stops; then the server, so that no handler runs when the members go; the request layer last.
    ~SchemaServer() {
        release();
        server_.stop();
        CurlHTTPSRequest::stopLayer();
    }

private:
    std::string schema_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::vector<std::string> heads_;
    bool released_ = false;
    // Declared last and so destroyed first, while the lock and the lists its handler uses still
    // exist.
    testtls::TlsTestServer server_;
};

// Allows an items element with any number of item children, each of which must have a name
// attribute. A crate child, or an item without a name, is an error.
const char* itemSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="items">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="item" minOccurs="0" maxOccurs="unbounded">
          <xs:complexType>
            <xs:attribute name="name" type="xs:string" use="required"/>
          </xs:complexType>
        </xs:element>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

std::string document(const std::string& schema, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<items xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:noNamespaceSchemaLocation=\"" +
           schema + "\">\n" + body + "</items>\n";
}

// Sends one request and blocks until its result is there. The target can live on the stack because
// a request is answered with a single event, which is taken before the function returns.
std::vector<Diagnostic> validate(XmlSchemaValidator& validator, const std::vector<std::string>& files) {
    RecordingTarget target;
    validator.requestValidation(files, &target);
    auto event = target.next();
    // The result carries the file list of its request, unchanged and in order.
    EXPECT_EQ(event->files, files);
    return event->diagnostics;
}

// Picks the findings of exactly this path and keeps their order, so index 0 below is the first one
// reported for the file.
std::vector<Diagnostic> of(const std::vector<Diagnostic>& all, const std::string& file) {
    std::vector<Diagnostic> picked;
    for (const Diagnostic& d : all)
        if (d.file == file) picked.push_back(d);
    return picked;
}

// Warnings count as errors here, while to-do entries do not, so a document with nothing but a
// to-do comment passes.
bool hasError(const std::vector<Diagnostic>& diagnostics) {
    for (const Diagnostic& d : diagnostics)
        if (d.kind == DiagnosticKind::Error || d.kind == DiagnosticKind::Warning) return true;
    return false;
}

std::string allText(const std::vector<Diagnostic>& diagnostics) {
    std::string text;
    for (const Diagnostic& d : diagnostics)
        text += d.file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + "-" +
                std::to_string(d.endColumn) + " [" + std::to_string(d.kind) + "] " + d.message + "\n";
    return text;
}

// Sets access and modification time to the same second. The assertion can leave only this
// function; the calling test runs on but is marked as failed.
void setTime(const std::string& path, time_t seconds) {
    struct utimbuf times {
        seconds, seconds
    };
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// xmllint's verdict on the same files: true when the document is valid against the schema.
bool xmllintValid(const std::string& schema, const std::string& file) {
    std::string output;
    // Exit status 0 is xmllint's verdict "valid"; any other status counts as not valid. With
    // --nonet it fetches nothing from the network, and the output is read but not used.
    return testsupport::runProgram({"xmllint", "--noout", "--nonet", "--schema", schema, file}, output) == 0;
}

// A schema is stored under its location plus "_schema", which keeps it apart from a document at
// the same path. Returns null when no such record exists. The caller holds databaseLock, also for
// as long as it uses the record.
const XmlSymbolFile* schemaRecord(SymbolDatabase& db, const std::string& location) {
    auto it = db.xmlFilesByPath.find(location + "_schema");
    return it == db.xmlFilesByPath.end() ? nullptr : it->second;
}

}  // namespace

TEST(XmlSchemaValidator, LocalSchemaCachedUntilTouchedAndVerdictsAgreeWithXmllint) {
    TempDir dir;
    dir.write("schemas/items.xsd", itemSchema);
    dir.write("maps/good.xml", document("../schemas/items.xsd", "  <item name=\"a\"/>\n"));
    // The same kind of document behind a UTF-8 byte-order mark, which must not disturb parsing.
    dir.write("maps/second.xml", "\xEF\xBB\xBF" + document("../schemas/items.xsd", "  <item name=\"b\"/>\n"));
    dir.write("maps/unexpected.xml", document("../schemas/items.xsd", "  <item name=\"a\"/>\n  <crate/>\n"));
    dir.write("maps/mismatch.xml", document("../schemas/items.xsd", "  <item name=\"a\"></itme>\n"));
    dir.write("maps/missing.xml", document("../schemas/absent.xsd", ""));
    // Names no schema, so it can give only its to-do comments: one with text and one in lower case
    // with nothing after the colon.
    dir.write("maps/none.xml", "<items><!-- TODO: fix the crates --><!--todo:--></items>\n");
    SymbolDatabase db;
    XmlSchemaValidator validator(db);

    // The checks below go by index: 0 to 3 name the schema that exists, 4 names a missing one, 5
    // names none, and 6 was never written.
    const std::vector<std::string> files{
        dir / "maps/good.xml",    dir / "maps/second.xml", dir / "maps/unexpected.xml", dir / "maps/mismatch.xml",
        dir / "maps/missing.xml", dir / "maps/none.xml",   dir / "maps/unreadable.xml"};
    const std::vector<Diagnostic> results = validate(validator, files);
    SCOPED_TRACE(allText(results));
    // Several documents name the same schema, and one parse served them all.
    EXPECT_EQ(validator.schemaParseCount(), 1u);

    EXPECT_TRUE(of(results, files[0]).empty());
    EXPECT_TRUE(of(results, files[1]).empty());

    // The unexpected element is marked on its name.
    const auto unexpected = of(results, files[2]);
    ASSERT_EQ(unexpected.size(), 1u);
    EXPECT_EQ(unexpected[0].line, 3);
    EXPECT_EQ(unexpected[0].column, 3);
    EXPECT_EQ(unexpected[0].endColumn, 8);

    // The mismatching closing tag is marked on its name.
    const auto mismatch = of(results, files[3]);
    // Further errors may follow the first in a document that does not parse, so only the first is
    // examined.
    ASSERT_FALSE(mismatch.empty());
    EXPECT_NE(mismatch[0].message.find("mismatch"), std::string::npos);
    EXPECT_EQ(mismatch[0].line, 2);
    // In "  <item name=\"a\"></itme>" the opening tag ends at column 16 and "</" takes 17 and 18,
    // so the closing name runs from 19 to just before 23.
    EXPECT_EQ(mismatch[0].column, 19);
    EXPECT_EQ(mismatch[0].endColumn, 23);

    const auto missing = of(results, files[4]);
    // The items element is empty, so the schema path is all there is to report.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].message, "Invalid schema path: " + dir.path() + "schemas/absent.xsd");

    const auto todos = of(results, files[5]);
    ASSERT_EQ(todos.size(), 2u);
    EXPECT_EQ(todos[0].kind, DiagnosticKind::Todo);
    EXPECT_EQ(todos[0].line, 0);
    std::vector<std::string> messages{todos[0].message, todos[1].message};
    // Sorted so that the check does not depend on the order of the two entries; the colon comes
    // before the letter f. The comment without text is reported as ":".
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{":", "fix the crates"}));

    const auto unreadable = of(results, files[6]);
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].message, "Unable to load the file '" + files[6] + "'.");

    // The same verdicts as xmllint for the files that name a readable schema.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(!hasError(of(results, files[i])), xmllintValid(dir / "schemas/items.xsd", files[i])) << files[i];

    // The schema's symbols were loaded from its resolved location.
    const std::string location = dir / "schemas/items.xsd";
    {
        // The lock is held only within this block. The validation further down stores symbols in
        // the same database from the worker thread and would wait forever if the test still held
        // it.
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        const XmlSymbolFile* record = schemaRecord(db, location);
        ASSERT_NE(record, nullptr);
        // The root is a holder without a counterpart in the schema; its one child is the top-level
        // element the schema declares.
        ASSERT_EQ(record->root->children.size(), 1u);
        EXPECT_EQ(record->root->children[0]->name, "items");
        // The document's record refers to its schema by key, the same key schemaRecord looks up.
        EXPECT_EQ(db.getXmlFile(files[0])->schemaKey, location + "_schema");
    }

    // Unchanged: not parsed again. Touched: read, parsed and its symbols loaded again.
    (void)validate(validator, {files[0]});
    EXPECT_EQ(validator.schemaParseCount(), 1u);
    std::string changed = itemSchema;
    // The 12 characters replaced are name="items" with its quotes. After this the schema no longer
    // declares the root element the documents use.
    changed.replace(changed.find("name=\"items\""), 12, "name=\"things\"");
    dir.write("schemas/items.xsd", changed);
    // Must come after the write, which sets the time anew. Ten seconds ahead keeps the new time
    // apart from the first one even where times are stored in whole seconds.
    setTime(location, time(nullptr) + 10);
    const auto afterTouch = validate(validator, {files[0]});
    EXPECT_EQ(validator.schemaParseCount(), 2u);
    EXPECT_TRUE(hasError(afterTouch));
    EXPECT_FALSE(xmllintValid(location, files[0]));
    // Held to the end of the test. It is declared after the database and the validator, so it is
    // released before either is destroyed.
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    EXPECT_EQ(schemaRecord(db, location)->root->children[0]->name, "things");
}

TEST(XmlSchemaValidator, DownloadedSchemas) {
    // Declared before the validator and so destroyed after it: the request layer is still up while
    // the validator shuts down.
    SchemaServer server(itemSchema);
    TempDir dir;
    dir.write("ok.xml", document(server.url("/schema.xsd"), "<item name=\"a\"/>\n"));
    dir.write("ok2.xml", document(server.url("/schema.xsd"), "<crate/>\n"));
    dir.write("gone.xml", document(server.url("/missing.xsd"), ""));
    const std::string plain = "http://127.0.0.1:1/schema.xsd";
    dir.write("plain.xml", document(plain, ""));
    SymbolDatabase db;
    XmlSchemaValidator validator(db);
    // Has to exist before the failing downloads, whose log lines are read from it.
    SharedLogCapture log;

    // Downloaded for every file that names it; a first success makes one request per file.
    const auto results = validate(validator, {dir / "ok.xml", dir / "ok2.xml"});
    SCOPED_TRACE(allText(results));
    EXPECT_TRUE(of(results, dir / "ok.xml").empty());
    EXPECT_TRUE(hasError(of(results, dir / "ok2.xml")));
    auto requests = server.requests();
    // Two files name the same address and two requests are made: a downloaded schema is not reused
    // for the next file, unlike a local one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "GET /schema.xsd HTTP/1.1");
    const std::string head = server.heads()[0];
    EXPECT_NE(head.find("User-Agent: Corvane Engine"), std::string::npos);
    EXPECT_NE(head.find(std::string("Referer: ") + XmlSchemaValidator::referer), std::string::npos);

    // 404: three attempts, then the log line and "Invalid schema path: ".
    const auto gone = validate(validator, {dir / "gone.xml"});
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].message, "Invalid schema path: " + server.url("/missing.xsd"));
    requests = server.requests();
    // Counts over all requests so far, so the two for "/schema.xsd" have to be told apart by their
    // line.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /missing.xsd HTTP/1.1"), 3);
    EXPECT_NE(log.text().find("Failed to download xml schema file from " + server.url("/missing.xsd") + ".\n"),
              std::string::npos);

    // A reply over the size limit fails the download; nothing more than the limit is read.
    server.server().streamAnswer("/huge.xsd", XmlSchemaValidator::schemaReplyLimit + 1, false);
    // The streamed reply is one byte longer than the limit, the smallest size that must fail.
    dir.write("huge.xml", document(server.url("/huge.xsd"), ""));
    const auto huge = validate(validator, {dir / "huge.xml"});
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].message, "Invalid schema path: " + server.url("/huge.xsd"));
    EXPECT_NE(log.text().find("Failed to download xml schema file from " + server.url("/huge.xsd") + ".\n"),
              std::string::npos);
    // Three attempts, each allowed the limit plus 1 MiB for data already sent when the client
    // breaks off.
    EXPECT_LE(server.server().streamedBytes(), 3 * (XmlSchemaValidator::schemaReplyLimit + (1u << 20)));

    // Plain http is never fetched.
    const auto insecure = validate(validator, {dir / "plain.xml"});
    ASSERT_EQ(insecure.size(), 1u);
    EXPECT_EQ(insecure[0].message, "Invalid schema path: " + plain);
    EXPECT_NE(log.text().find("Failed to download xml schema file from " + plain + ".\n"), std::string::npos);
    // The total is the two downloads plus the three attempts at the missing file. The streamed
    // answer does not pass through the recording handler, and the plain address added nothing.
    EXPECT_EQ(server.requests().size(), 5u);
}

// Puts every kind of outside reference used here into one request: external entities by file and
// by network, an external DTD, a parameter entity, a schema's import and include, and an entity
// that grows by nesting. What was loaded would show as the marker text or as a request at the
// server.
TEST(XmlSchemaValidator, NothingOutsideIsLoaded) {
    // Stands in the text file alone, so finding it in a message or a symbol means the file was
    // read.
    const std::string marker = "MARKER_7f3a_SECRET";
    SchemaServer server(itemSchema);
    TempDir dir;
    dir.write("secret.txt", marker);
    // The import points to the server and the include to the text file, so both ways out of a
    // schema are tried.
    dir.write("schemas/importing.xsd", R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:import namespace="urn:other" schemaLocation=")" +
                                           server.url("/imported.xsd") + R"("/>
  <xs:include schemaLocation=")" + dir.path() +
                                           R"(secret.txt"/>
  <xs:element name="items"/>
</xs:schema>
)");
    const std::string fileEntity = "<?xml version=\"1.0\"?>\n<!DOCTYPE items [<!ENTITY leak SYSTEM \"file://" +
                                   dir.path() + "secret.txt\">]>\n<items>&leak;</items>\n";
    const std::string netEntity = "<?xml version=\"1.0\"?>\n<!DOCTYPE items [<!ENTITY leak SYSTEM \"" +
                                  server.url("/entity") + "\">]>\n<items>&leak;</items>\n";
    const std::string externalDtd =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE items SYSTEM \"" + server.url("/dtd") + "\">\n<items/>\n";
    // A parameter entity is used inside the DTD itself, so it would be loaded even if no element
    // refers to it.
    const std::string parameterEntity = "<?xml version=\"1.0\"?>\n<!DOCTYPE items [<!ENTITY % p SYSTEM \"" +
                                        server.url("/parameter") + "\"> %p;]>\n<items/>\n";
    // Each entity refers ten times to the one before: l1 holds 10 copies of "lol", l2 100, and l12
    // 10 to the power of 12, about 3 million million characters if written out in full.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE items [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 12; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int k = 0; k < 10; ++k) refs += "&l" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    laughs += "]>\n<items>&l12;</items>\n";
    dir.write("file.xml", fileEntity);
    dir.write("net.xml", netEntity);
    dir.write("dtd.xml", externalDtd);
    dir.write("parameter.xml", parameterEntity);
    dir.write("laughs.xml", laughs);
    dir.write("imports.xml", document("schemas/importing.xsd", ""));
    SymbolDatabase db;
    XmlSchemaValidator validator(db);

    const std::vector<std::string> files{dir / "file.xml",      dir / "net.xml",    dir / "dtd.xml",
                                         dir / "parameter.xml", dir / "laughs.xml", dir / "imports.xml"};
    const auto results = validate(validator, files);
    const std::string text = allText(results);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find(marker), std::string::npos);
    // This is the check that covers dtd.xml, which is not among the files below that must carry a
    // refusal message.
    EXPECT_TRUE(server.requests().empty());
    // Each external load was refused with a diagnostic on the file that asked for it (the
    // schema's import on the schema).
    for (const std::string& file : {files[0], files[1], files[3], dir / "schemas/importing.xsd"}) {
        bool refused = false;
        for (const Diagnostic& d : of(results, file))
            refused = refused || d.message.starts_with("External resource not loaded: ");
        EXPECT_TRUE(refused) << file;
    }
    // The nested entities must end in an error, and the result arriving at all shows that they
    // were not expanded in full.
    EXPECT_TRUE(hasError(of(results, files[4])));

    // Nor did any symbol take the marker in.
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    for (const auto& record : db.xmlFiles) {
        // Walks the tree with a list of its own instead of recursion, and so visits each symbol of
        // each stored file once.
        std::vector<const XmlSymbol*> work{record->root};
        while (!work.empty()) {
            const XmlSymbol* node = work.back();
            work.pop_back();
            EXPECT_EQ(node->name.find(marker), std::string::npos);
            EXPECT_EQ(node->documentation.find(marker), std::string::npos);
            for (const XmlSymbol* child : node->children) work.push_back(child);
        }
    }
}

// Stops the worker in the middle of a request, takes away its caches, its receiver and the request
// queued behind it, then lets it go on. Nothing may be delivered, and the next request must start
// afresh.
TEST(XmlSchemaValidator, ResetAndDetachWhileARequestRuns) {
    SchemaServer server(itemSchema);
    TempDir dir;
    dir.write("schemas/items.xsd", itemSchema);
    dir.write("local.xml", document("schemas/items.xsd", ""));
    dir.write("held.xml", document(server.url("/held.xsd"), ""));
    SymbolDatabase db;
    XmlSchemaValidator validator(db);
    (void)validate(validator, {dir / "local.xml"});
    // Fills the schema cache, so that there is something for the reset to empty.
    EXPECT_EQ(validator.schemaParseCount(), 1u);

    // Both targets are destroyed before the validator, as they are declared after it. The test
    // therefore waits until no request is pending before it ends.
    RecordingTarget held;
    RecordingTarget queued;
    // The local document stands on both sides of the held one, so the worker uses the schema cache
    // before the reset and needs it again after it.
    validator.requestValidation({dir / "local.xml", dir / "held.xml", dir / "local.xml"}, &held);
    validator.requestValidation({dir / "local.xml"}, &queued);
    // Without this wait the reset could come before the worker has begun, and the request would
    // just be dropped from the queue.
    server.waitForRequest("/held.xsd");
    // The worker is inside the request and uses the caches.
    validator.reset();
    validator.detachTarget(&held);
    // Two requests were pending. The reset dropped the queued one; the running one counts until
    // the worker is through with it.
    EXPECT_EQ(validator.pendingRequests(), 1u);
    server.release();
    while (validator.pendingRequests() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(held.count(), 0u);
    EXPECT_EQ(queued.count(), 0u);  // dropped by the reset

    // The next request starts from empty caches: the local schema is read and parsed again.
    const uint32_t before = validator.schemaParseCount();
    const auto results = validate(validator, {dir / "local.xml"});
    EXPECT_TRUE(results.empty()) << allText(results);
    EXPECT_EQ(validator.schemaParseCount(), before + 1);
}

TEST(XmlSchemaValidator, RequestOfADetachedWindowIsDropped) {
    SchemaServer server(itemSchema);
    TempDir dir;
    dir.write("a.xml", "<a/>");
    dir.write("held.xml", document(server.url("/held.xsd"), ""));
    SymbolDatabase db;
    XmlSchemaValidator validator(db);
    RecordingTarget first;
    RecordingTarget gone;
    // Keeps the worker busy, so that the next request is certain to wait in the queue.
    validator.requestValidation({dir / "held.xml"}, &first);
    server.waitForRequest("/held.xsd");
    // Queued behind the running request, detached before the worker reaches it.
    validator.requestValidation({dir / "a.xml"}, &gone);
    validator.detachTarget(&gone);
    server.release();
    // Detaching one target leaves the other alone: the held request still delivers its result, and
    // the document is valid once its schema has arrived.
    EXPECT_TRUE(first.next()->diagnostics.empty());
    (void)validate(validator, {dir / "a.xml"});
    // Requests are taken in order, so when the later validation has answered, the worker is past
    // the place of the dropped one and the count is final.
    EXPECT_EQ(gone.count(), 0u);
}

// Symbols are built beside the validation: when the result arrives, every document of the
// request has its tree in the store, the largest one and a last one whose symbols take far
// longer to read than its validation (a shader library included many times over).
TEST(XmlSchemaValidator, EveryDocumentsSymbolsAreStoredWhenTheResultArrives) {
    TempDir dir;
    dir.write("schemas/items.xsd", itemSchema);
    // A mebibyte of empty lines before one short function makes each reading of the library slow
    // while yielding a single symbol.
    dir.write("shaders/lib.fx", std::string(1 << 20, '\n') + "float marker(float a) { return a; }\n");
    // Two hundred inclusions of about 1 MiB each come to some 200 MiB of text to go through.
    constexpr size_t includes = 200;
    std::string code;
    for (size_t i = 0; i < includes; ++i) code += "#include \"$lib.fx\"\n";
    // Names no schema and is tiny itself, so its validation is done long before its symbols are.
    dir.write("shaders/slow.xml", "<CustomShader><LodLevel><CodeInjections><CodeInjection position=\"LIB_FUNCTION\">"
                                  "<![CDATA[" + code + "]]></CodeInjection></CodeInjections></LodLevel></CustomShader>\n");
    std::vector<std::string> files;
    std::vector<size_t> itemCounts;
    for (size_t i = 0; i < 24; ++i) {
        // The documents get 1, 2, 3 and so on up to 23 items, and the last of the 24 gets 40000.
        const size_t items = i + 1 == 24 ? 40000 : i + 1;
        std::string body;
        for (size_t n = 0; n < items; ++n) body += "  <item name=\"i" + std::to_string(n) + "\"/>\n";
        const std::string name = "maps/doc" + std::to_string(i) + ".xml";
        // The first starts with a byte-order mark: positions count from the text after it.
        dir.write(name, (i == 0 ? "\xEF\xBB\xBF" : "") + document("../schemas/items.xsd", body));
        files.push_back(dir / name);
        itemCounts.push_back(items);
    }
    // Put last, so that no later document gives its symbols time to finish.
    files.push_back(dir / "shaders/slow.xml");
    SymbolDatabase db;
    XmlSchemaValidator validator(db);
    const auto results = validate(validator, files);
    EXPECT_TRUE(results.empty()) << allText(results);

    // Taken as soon as the result is in, with no further wait, so a tree still being built would
    // be missing here.
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    for (size_t i = 0; i < itemCounts.size(); ++i) {
        SCOPED_TRACE(files[i]);
        auto it = db.xmlFilesByPath.find(files[i]);
        ASSERT_NE(it, db.xmlFilesByPath.end());
        const XmlSymbol* root = it->second->root;
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->children.size(), 1u);
        const XmlSymbol* items = root->children[0];
        EXPECT_EQ(items->name, "items");
        EXPECT_EQ(items->position, 23);  // "<?xml version=\"1.0\"?>\n<" before it
        // Stops the test on a wrong count. Each document has at least one item, so the last child
        // read next exists.
        ASSERT_EQ(items->children.size(), itemCounts[i]);
        // The index counts from 0: the last of 40000 items has 39999.
        EXPECT_EQ(items->children.back()->index, itemCounts[i] - 1);
        EXPECT_EQ(it->second->schemaKey, dir / "schemas/items.xsd_schema");
    }
    // A shader document is kept in a table of its own, apart from the XML files.
    auto shader = db.shaderFilesByPath.find(dir / "shaders/slow.xml");
    ASSERT_NE(shader, db.shaderFilesByPath.end());
    size_t markers = 0;
    // The comparison adds 1 for each match. An included function appears once per inclusion, so
    // all 200 are expected although they come from one file.
    for (const ShaderSymbol* symbol : shader->second->root.children) markers += symbol->name == "marker";
    EXPECT_EQ(markers, includes);
}

// The values an attribute's simple type enumerates are offered after the attribute, whether or not
// the type carries an annotation; xmllint accepts a document holding each of them and refuses one
// holding a value outside them.
TEST(XmlSchemaValidator, EnumeratedAttributeValuesAreOfferedWithOrWithoutAnAnnotation) {
    // The three attributes cover a type written in place, a named type and a type with
    // documentation. None of them is required, so an item without attributes is valid.
    const char* schema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="sizeType">
    <xs:restriction base="xs:string">
      <xs:enumeration value="small"/>
      <xs:enumeration value="large"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:element name="items">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="item" minOccurs="0" maxOccurs="unbounded">
          <xs:complexType>
            <xs:attribute name="kind">
              <xs:simpleType>
                <xs:restriction base="xs:string">
                  <xs:enumeration value="sword"/>
                  <xs:enumeration value="bow"/>
                </xs:restriction>
              </xs:simpleType>
            </xs:attribute>
            <xs:attribute name="size" type="sizeType"/>
            <xs:attribute name="grip">
              <xs:simpleType>
                <xs:annotation><xs:documentation>How it is held.</xs:documentation></xs:annotation>
                <xs:restriction base="xs:string">
                  <xs:enumeration value="left"/>
                  <xs:enumeration value="right"/>
                </xs:restriction>
              </xs:simpleType>
            </xs:attribute>
          </xs:complexType>
        </xs:element>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";
    // The values stand in the order of the schema, and the comparison below depends on that order
    // too.
    struct Case {
        const char* attribute;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"kind", {"sword", "bow"}},    // anonymous type, no annotation
        {"size", {"small", "large"}},  // named type, no annotation
        {"grip", {"left", "right"}},   // anonymous type with its documentation
    };
    TempDir dir;
    dir.write("schemas/items.xsd", schema);
    const std::string text = document("../schemas/items.xsd", "  <item/>\n");
    dir.write("maps/level.xml", text);
    const std::string level = dir / "maps/level.xml";
    SymbolDatabase db;
    XmlSchemaValidator validator(db);
    // Validating the document loads the symbols of its schema, which the completion below draws
    // on.
    const auto results = validate(validator, {level});
    ASSERT_TRUE(results.empty()) << allText(results);

    // The search text includes the closing slash, so it can match only the item in the body and
    // not the root element. The offset is that of its opening bracket.
    const auto caret = int32_t(text.find("<item/>"));  // in the content of items
    // Completion depends on which document is current: through it the schema and the element
    // around the caret are found.
    db.setCurrentDocument(level, caret);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        SymbolPath path;
        // The last part is empty, as if nothing had been typed after the attribute yet, so the
        // whole list of values is expected and not a selection.
        path.parts = {{"item", '#'}, {c.attribute, '>'}, {"", 0}};
        path.position = caret;
        std::vector<CompletionItem> items;
        db.computeCompletion(path, items);
        std::vector<std::string> offered;
        for (const CompletionItem& item : items) offered.push_back(item.text);
        EXPECT_EQ(offered, c.values);
        // xmllint's verdict on each value offered, and on one that is not.
        for (const std::string& value : offered) {
            // The same file is written again for each value. Only xmllint reads it, so the
            // validator's results and symbols are not affected.
            dir.write("maps/value.xml", document("../schemas/items.xsd",
                                                 "  <item " + std::string(c.attribute) + "=\"" + value + "\"/>\n"));
            EXPECT_TRUE(xmllintValid(dir / "schemas/items.xsd", dir / "maps/value.xml")) << value;
        }
        dir.write("maps/value.xml",
                  document("../schemas/items.xsd", "  <item " + std::string(c.attribute) + "=\"other\"/>\n"));
        // The value "other" is in none of the three lists. The refusal shows that xmllint really
        // checks the attribute and does not accept every value.
        EXPECT_FALSE(xmllintValid(dir / "schemas/items.xsd", dir / "maps/value.xml"));
    }
}
