// XML benchmark: a generated project of XML documents that name one local schema, validated by
// the validator (which also builds every document's symbols) and by `xmllint --noout --schema`
// on the same files; then the symbols of one large document (updateXmlFile) next to xmllint
// parsing it. Figures from one run; the goals are 1.5x xmllint for the project and 100 ms for
// the large document's symbols.
// Usage: bench_xml [folder] [document count] [bytes per document] [large document bytes]

#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <wx/event.h>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/xml/XmlSchemaValidator.h"
#include "app/dravik/symbols/SymbolDatabase.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Turns the validator's answer, which comes as an event, into a blocking call: the code that asked
// sleeps in wait() until QueueEvent has stored a result. There is one slot, so each request has to
// be waited for before the next is made with the same object.
class Waiter : public wxEvtHandler {
public:
    // Overriding this keeps the event out of wxWidgets' pending list, so no event loop has to run.
    // The handler owns a queued event, hence the unique_ptr. The cast is unchecked: only a
    // ContentAnalysisEvent may be sent here.
    void QueueEvent(wxEvent* event) override {
        std::lock_guard<std::mutex> guard(lock_);
        result_.reset(static_cast<ContentAnalysisEvent*>(event));
        done_.notify_all();
    }
    std::unique_ptr<ContentAnalysisEvent> wait() {
        std::unique_lock<std::mutex> guard(lock_);
        // The predicate covers an event that arrived before the wait began, as well as spurious
        // wake-ups.
        done_.wait(guard, [&] { return result_ != nullptr; });
        // Moving the result out leaves the slot null, so the next wait() blocks for a new event.
        return std::move(result_);
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    std::unique_ptr<ContentAnalysisEvent> result_;
};

// Has to agree with what makeDocument writes: the three kinds, a positive id, and one position
// before the components.
const char* schema = R"(<?xml version="1.0" encoding="utf-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="kind">
    <xs:restriction base="xs:string">
      <xs:enumeration value="crate"/><xs:enumeration value="lamp"/><xs:enumeration value="door"/>
    </xs:restriction>
  </xs:simpleType>
  <xs:complexType name="entity">
    <xs:sequence>
      <xs:element name="position" type="xs:string"/>
      <xs:element name="component" minOccurs="0" maxOccurs="unbounded">
        <xs:complexType>
          <xs:attribute name="name" type="xs:string" use="required"/>
          <xs:attribute name="value" type="xs:decimal"/>
        </xs:complexType>
      </xs:element>
    </xs:sequence>
    <xs:attribute name="id" type="xs:positiveInteger" use="required"/>
    <xs:attribute name="kind" type="kind" use="required"/>
  </xs:complexType>
  <xs:element name="level">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="entity" type="entity" minOccurs="0" maxOccurs="unbounded"/>
      </xs:sequence>
      <xs:attribute name="name" type="xs:string"/>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

std::string makeDocument(std::mt19937& rng, size_t bytes) {
    static const char* kinds[] = {"crate", "lamp", "door"};
    // The schema path is relative to the document, so documents must lie in a folder beside
    // "schemas", as "maps" does.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<level xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:noNamespaceSchemaLocation=\"../schemas/level.xsd\" name=\"generated\">\n";
    // The size is checked before each entity, so a text ends up slightly over the requested bytes.
    // Ids start at 1 because xs:positiveInteger excludes 0.
    for (int id = 1; text.size() < bytes; ++id) {
        text += "  <entity id=\"" + std::to_string(id) + "\" kind=\"" + kinds[rng() % 3] + "\">\n";
        text +=
            "    <position>" + std::to_string(rng() % 1000) + " 0 " + std::to_string(rng() % 1000) + "</position>\n";
        for (int c = 0; c < 3; ++c)
            text += "    <component name=\"c" + std::to_string(c) + "\" value=\"" + std::to_string(rng() % 100) +
                    ".5\"/>\n";
        text += "  </entity>\n";
    }
    text += "</level>\n";
    return text;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Runs a command line (our own fixed words and generated paths) and returns its wall time.
double timeCommand(const std::vector<std::string>& arguments) {
    // Output still buffered at the fork would exist in both processes, and the child's freopen
    // would write it a second time.
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The pointers refer to the strings in arguments, which outlive the execvp call; execvp
        // needs the closing null.
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and buffers copied from
        // the parent, and 127 tells the parent that the command did not run.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double taken = seconds(start);
    // Other exit codes still give a time, since xmllint also exits non-zero when it finds a
    // document invalid.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
    return taken;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "dravik-bench-xml";
    // Must be at least 1, because the warm-up request takes files[0].
    const int count = argc > 2 ? std::atoi(argv[2]) : 500;
    const size_t bytes = argc > 3 ? size_t(std::atoll(argv[3])) : 40000;
    const size_t largeBytes = argc > 4 ? size_t(std::atoll(argv[4])) : 5u << 20;

    // The folder is wiped here and again at the end, so the argument must name one that holds
    // nothing else.
    fs::remove_all(folder);
    fs::create_directories(folder / "schemas");
    fs::create_directories(folder / "maps");
    std::ofstream(folder / "schemas/level.xsd") << schema;
    // The fixed seed makes runs with the same arguments produce the same documents, so their
    // figures can be compared.
    std::mt19937 rng(7);
    std::vector<std::string> files;
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        const std::string text = makeDocument(rng, bytes);
        total += text.size();
        files.push_back((folder / "maps" / ("level" + std::to_string(i) + ".xml")).string());
        std::ofstream(files.back(), std::ios::binary) << text;
    }
    const std::string large = (folder / "maps/large.xml").string();
    const std::string largeText = makeDocument(rng, largeBytes);
    std::ofstream(large, std::ios::binary) << largeText;

    SymbolDatabase symbols;
    XmlSchemaValidator validator(symbols);
    Waiter waiter;
    // The first run reads and parses the schema; both tools then work from warm files.
    validator.requestValidation({files[0]}, &waiter);
    (void)waiter.wait();

    // The time runs from the request until the event arrives, so it includes any queueing inside
    // the validator.
    auto start = Clock::now();
    validator.requestValidation(files, &waiter);
    const auto result = waiter.wait();
    const double ours = seconds(start);

    // One process checks all the files, so its start-up and the reading of the schema given here
    // count once.
    std::vector<std::string> lint{"xmllint", "--noout", "--nonet", "--schema", (folder / "schemas/level.xsd").string()};
    lint.insert(lint.end(), files.begin(), files.end());
    const double reference = timeCommand(lint);

    std::printf("project: %d documents, %.1f MB, %zu findings\n", count, double(total) / 1e6,
                result->diagnostics.size());
    std::printf("  validator (with symbols)  %8.3f s\n", ours);
    if (reference >= 0)
        std::printf("  xmllint --schema          %8.3f s   ratio %.2fx (goal 1.5x)\n", reference, ours / reference);
    else
        std::printf("  xmllint not found\n");

    constexpr int rounds = 5;
    // Keeping the fastest round leaves out delays from other work on the machine; the first round
    // always replaces this start value.
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        start = Clock::now();
        symbols.updateXmlFile(large, largeText);
        best = std::min(best, seconds(start));
    }
    // This time includes starting the process and reading the file, while updateXmlFile gets its
    // text from memory.
    const double lintLarge = timeCommand({"xmllint", "--noout", "--nonet", large});
    std::printf("large document: %.1f MB\n", double(largeText.size()) / 1e6);
    std::printf("  updateXmlFile (best of %d) %7.1f ms (goal 100 ms)\n", rounds, best * 1e3);
    if (lintLarge >= 0) std::printf("  xmllint --noout (parse)   %7.1f ms\n", lintLarge * 1e3);
    fs::remove_all(folder);
    return 0;
}
