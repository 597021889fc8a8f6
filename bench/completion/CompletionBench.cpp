// Completion latency on the generated 100,000-line project of the symbol benchmarks and its
// 2,000-function binding (engine class 0 named "Vehicle"), plus a schema of 500 elements: the
// time from requestCompletion to the AutocompleteFinishedEvent handled on the asking thread, for
// a root prefix, "self:" in a method, an engine class's members and an XML element. Each timed
// request is the last keystroke of its text: the request before it (untimed) holds the text
// without its last character, as when typing. Next to it, in the same run, Debian's
// `fzf --filter` as a process over the same candidate names and typed text.
// Usage: bench_completion [requests per case] [fzf runs per case]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dravik/analysis/manager/LuaAnalysisManager.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "../support/LuaBenchProject.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

using Clock = std::chrono::steady_clock;

namespace {

// Takes the worker's events as a window's queue does and hands them to the waiting thread,
// which delivers them to the bound handler.
class Receiver : public wxEvtHandler {
public:
    Receiver() {
        Bind(EVT_AUTOCOMPLETE_FINISHED, [this](AutocompleteFinishedEvent& event) {
            delivered = Clock::now();
            items = std::move(event.items);
        });
        Bind(EVT_DOCUMENT_SYMBOLS, [](NavigationSymbolEvent&) {});
        Bind(EVT_XML_CONTEXT, [](NavigationSymbolEvent&) {});
    }
    void QueueEvent(wxEvent* event) override {
        std::lock_guard<std::mutex> guard(lock_);
        queued_.emplace_back(event);
        arrived_.notify_all();
    }
    // Waits for the next event of the type and delivers it here; other events are dropped.
    void deliver(wxEventType type) {
        while (true) {
            std::unique_ptr<wxEvent> event;
            {
                std::unique_lock<std::mutex> guard(lock_);
                arrived_.wait(guard, [&] { return !queued_.empty(); });
                event = std::move(queued_.front());
                queued_.pop_front();
            }
            if (event->GetEventType() != type) continue;
            ProcessEvent(*event);
            return;
        }
    }

    Clock::time_point delivered;
    std::vector<CompletionItem> items;

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::unique_ptr<wxEvent>> queued_;
};

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return {};
    const size_t p99 = std::min(ms.size() - 1, (ms.size() * 99 + 99) / 100 - 1);
    return {ms[ms.size() / 2], ms[p99]};
}

double msSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Case {
    std::string title;
    std::string document;
    int32_t caret = 0;
    std::string typed;
    std::string expected;  // an item the list must hold, or the run is wrong
};

struct CaseResult {
    Figures ours;
    Figures fzf;
    size_t candidates = 0;
    size_t items = 0;
    bool fzfRan = false;
};

void makeCurrent(SymbolDatabase& database, Receiver& outline, const std::string& document, int32_t caret) {
    database.requestDocumentSymbols(document, caret);
    outline.deliver(EVT_DOCUMENT_SYMBOLS);
}

bool runCase(SymbolDatabase& database, Receiver& outline, const Case& c, int requests, int fzfRuns,
             const TempDir& dir, CaseResult& result) {
    makeCurrent(database, outline, c.document, c.caret);
    Receiver popup;
    const SymbolPath timed(c.typed, c.caret);
    const SymbolPath before(std::string_view(c.typed).substr(0, c.typed.size() - 1), c.caret);
    std::vector<double> ms;
    for (int i = 0; i < requests; ++i) {
        (void)database.requestCompletion(before, &popup);
        popup.deliver(EVT_AUTOCOMPLETE_FINISHED);
        const Clock::time_point start = Clock::now();
        (void)database.requestCompletion(timed, &popup);
        popup.deliver(EVT_AUTOCOMPLETE_FINISHED);
        ms.push_back(msSince(start, popup.delivered));
    }
    result.ours = figures(ms);
    result.items = popup.items.size();
    if (std::none_of(popup.items.begin(), popup.items.end(),
                     [&](const CompletionItem& item) { return item.text == c.expected; })) {
        std::fprintf(stderr, "%s: the list lacks \"%s\"\n", c.title.c_str(), c.expected.c_str());
        return false;
    }

    // The names the last request ranked, one per line, as fzf reads its candidates.
    std::string names;
    {
        std::lock_guard<CriticalSection> guard(database.databaseLock);
        const CompletionLevel& level = database.completionLevels.back();
        result.candidates = level.candidates.size();
        for (const CompletionCandidate& candidate : level.candidates) names += candidate.name + "\n";
    }
    const std::string listName = "candidates.txt";
    dir.write(listName, names);
    const std::string query = timed.parts.back().name;
    std::vector<double> fzfMs;
    for (int i = 0; i < fzfRuns; ++i) {
        std::string output;
        const Clock::time_point start = Clock::now();
        const int rc = testsupport::runProgram({"fzf", "--filter=" + query}, output, false, dir / listName);
        const Clock::time_point end = Clock::now();
        if (rc != 0 && rc != 1) return true;  // fzf missing: our figures stand alone
        fzfMs.push_back(msSince(start, end));
    }
    result.fzf = figures(fzfMs);
    result.fzfRan = !fzfMs.empty();
    return true;
}

// A schema whose root element "world" takes any of 500 elements of one attribute type.
std::string schemaText(std::vector<std::string>& elements) {
    const char* kinds[] = {"vehicle", "light", "sound",   "trigger", "spawn",  "camera",  "door",
                           "item",    "npc",   "path",    "zone",    "effect", "decal",   "water",
                           "terrain", "weather", "mission", "marker", "physics", "anim"};
    const char* roles[] = {"Point", "Group",  "Source", "Volume", "Set",   "Link",  "Node",  "Probe", "Area",
                           "Config", "Emitter", "Target", "Rule",  "Track", "Layer", "State", "Slot",  "Anchor",
                           "Brush", "Tag",    "Hint",   "Proxy",  "Region", "Limit", "Event"};
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
        "  <xs:complexType name=\"entry\">\n"
        "    <xs:attribute name=\"name\" type=\"xs:string\" use=\"required\"/>\n"
        "    <xs:attribute name=\"id\" type=\"xs:integer\"/>\n  </xs:complexType>\n"
        "  <xs:element name=\"world\">\n    <xs:complexType>\n      <xs:choice minOccurs=\"0\" "
        "maxOccurs=\"unbounded\">\n";
    for (const char* kind : kinds)
        for (const char* role : roles) {
            elements.push_back(std::string(kind) + role);
            xml += "        <xs:element name=\"" + elements.back() + "\" type=\"entry\"/>\n";
        }
    return xml + "      </xs:choice>\n    </xs:complexType>\n  </xs:element>\n</xs:schema>\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int fzfRuns = argc > 2 ? std::max(0, std::atoi(argv[2])) : 1000;

    TempDir dir;
    BenchSupport::LuaBenchProject generated;
    generated.firstEngineClass = "Vehicle";
    std::vector<std::string> files;
    const size_t lines = generated.write(dir, files);

    generated.openAsProject(dir);
    SymbolDatabase& database = SymbolDatabase::instance();
    dir.mkdir("profile");
    database.loadBuiltins(DRAVIK_PROGRAM_DIR, dir / "profile");
    LuaAnalysisManager& manager = LuaAnalysisManager::instance();
    manager.restart();
    manager.requestSymbolUpdate(files, nullptr);
    while (!manager.isIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    size_t storedFiles = 0, storedClasses = 0;
    {
        std::lock_guard<CriticalSection> guard(database.databaseLock);
        storedFiles = database.luaFiles.size();
        storedClasses = database.classMap.size();
    }
    if (storedFiles != files.size()) {
        std::fprintf(stderr, "the store holds %zu of the %zu files\n", storedFiles, files.size());
        return 1;
    }

    std::vector<std::string> elements;
    const std::string schemaPath = dir / "schemas/world.xsd";
    const std::string schema = schemaText(elements);
    dir.write("schemas/world.xsd", schema);
    std::string level = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<world "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xsi:noNamespaceSchemaLocation=\"../schemas/world.xsd\">\n";
    for (size_t i = 0; i < elements.size(); i += 5)
        level += "  <" + elements[i] + " name=\"n" + std::to_string(i) + "\" id=\"" + std::to_string(i) + "\"/>\n";
    const int32_t xmlCaret = int32_t(level.size()) + 2;  // the blank line's indent, inside world
    level += "  \n</world>\n";
    dir.write("maps/level.xml", level);
    database.loadSchema(schemaPath, schema);
    database.updateXmlFile(dir / "maps/level.xml", level);

    // The caret in file 100: at its end (outside every function), and inside a method of a class
    // whose chain of base classes reaches back to file 0.
    const std::string scriptPath = files[100];
    const std::string script = dir.read("scripts/file100.lua");
    const std::string method = "function " + generated.className(100, 2) + ":step3(amount)";
    const int32_t inMethod = int32_t(script.find("return total", script.find(method)));

    Receiver outline;
    database.setNotifyWindow(&outline);
    const std::vector<Case> cases = {
        {"root prefix \"ge\"", scriptPath, int32_t(script.size()), "ge", "getmetatable"},
        {"\"self:\" in a method", scriptPath, inMethod, "self:", "step0"},
        {"engine class \"Vehicle.\"", scriptPath, int32_t(script.size()), "Vehicle.", "call0"},
        {"XML element \"veh\"", dir / "maps/level.xml", xmlCaret, "veh", "vehicleGroup"},
    };

    std::printf("project: %zu files, %zu lines (%zu classes stored); binding: %d engine functions; schema: %zu "
                "elements\n",
                files.size(), lines, storedClasses, generated.engineClasses * generated.engineMethods, elements.size());
    std::printf("ours: requestCompletion to the AutocompleteFinishedEvent handled on the asking thread (worker "
                "thread, lock, gather and rank, queue, wake-up); %d requests per case, each the last keystroke of "
                "its text\n",
                requests);
    std::printf("fzf:  `fzf --filter=<typed>` as a process (start, read the same candidate names from standard "
                "input, filter and sort, write, exit); %d runs per case\n\n",
                fzfRuns);
    std::printf("%-26s %10s %6s | %10s %9s | %10s %9s\n", "case", "candidates", "items", "ours med", "p99",
                "fzf med", "p99");
    bool goals = true;
    for (const Case& c : cases) {
        CaseResult result;
        if (!runCase(database, outline, c, requests, fzfRuns, dir, result)) return 1;
        std::printf("%-26s %10zu %6zu | %7.3f ms %6.3f ms", c.title.c_str(), result.candidates, result.items,
                    result.ours.median, result.ours.p99);
        if (result.fzfRan)
            std::printf(" | %7.3f ms %6.3f ms\n", result.fzf.median, result.fzf.p99);
        else
            std::printf(" | fzf not run (Debian package fzf)\n");
        goals = goals && result.ours.median < 5.0 && result.ours.p99 < 16.0 &&
                (!result.fzfRan || result.ours.median <= result.fzf.median);
    }
    database.setNotifyWindow(nullptr);
    // What of fzf's time is its start and exit: the same call on an empty list.
    dir.write("empty.txt", "");
    std::vector<double> startMs;
    for (int i = 0; i < fzfRuns; ++i) {
        std::string output;
        const Clock::time_point start = Clock::now();
        const int rc = testsupport::runProgram({"fzf", "--filter=ge"}, output, false, dir / "empty.txt");
        if (rc != 0 && rc != 1) break;
        startMs.push_back(msSince(start, Clock::now()));
    }
    if (!startMs.empty()) {
        const Figures start = figures(startMs);
        std::printf("%-26s %10d %6d | %10s %9s | %7.3f ms %6.3f ms\n", "fzf on an empty list", 0, 0, "", "",
                    start.median, start.p99);
    }
    std::printf("\ngoals (median under 5 ms, 99th percentile under 16 ms, median no slower than fzf's): %s\n",
                goals ? "met" : "missed");
    return 0;
}
