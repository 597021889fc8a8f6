// The main window's speed, one run under a 24-bit display
// (xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/bench_frame):
//  1. Step to locals shown: the stand-in game paused in a function of 50 locals; Step Over posted
//     to the real frame until the locals panel holds (and has painted) the changed value. Next to
//     a bare TCPDebugInterface doing that step's round trip with a second game: the step, then
//     the locals and globals the program asks for at every pause, until the locals answer is in.
//     Median of 200 steps each. Goal: under 20 ms, a few ticks from the raw link.
//  2. Variable tree fill: a 100,000-entry table in the globals panel: the first fill of a new
//     panel, the same answer merged again in that pause, the same answer at the next pause (after
//     the view was blanked and emptied as the game ran on), a filter keystroke, each painted,
//     next to decoding that answer's packet; a paint and a one-line scroll next to the same in a 100-entry view.
//     Median of 5 (paint and scroll: of 30). Goals: under 100 ms and within 5x the decode; paint
//     and scroll within 1.5x.
//  3. Start to usable frame: exec of dravik on a copy of the sample project until its frame is
//     mapped and answers input (its event loop answers a window-manager ping), next to a bare
//     wxWidgets program's empty frame measured alike. Median of 5 each. Goal: under 1 s.
// Usage: bench_frame [steps|tree|start]... (all three when none is named)

#include "../support/WxBench.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/srchctrl.h>

#include "StartupBench.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/debugger/TCPDebugInterface.h"
#include "app/dravik/debugger/protocol/DebugMessages.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/debugger/session/ui/CallstackGrid.h"
#include "app/dravik/debugger/session/ui/VariablePanel.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "base/ProcessLauncher.h"
#include "base/io/FileLoaderRegistry.h"
#include "support/FreePort.h"
#include "support/GlobalsTable.h"
#include "support/RecordingLink.h"
#include "support/RecordingListener.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void pump() {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
}

bool pumpUntil(const std::function<bool()>& done, double limitMs = 30000) {
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > limitMs) return false;
        pump();
    }
    return true;
}

void row(const char* what, double ours, const char* referenceName, double reference, const char* goal) {
    std::printf("  %-34s %9.2f ms   %-30s %9.2f ms   x%-6.2f %s\n", what, ours, referenceName, reference,
                reference > 0 ? ours / reference : 0.0, goal);
}

// Answers every modal dialog (the paused script's line-ending question) with No.
class AnswerNo : public wxModalDialogHook {
public:
    AnswerNo() { Register(); }
    ~AnswerNo() override { Unregister(); }

protected:
    int Enter(wxDialog*) override { return wxID_NO; }
    void Exit(wxDialog*) override {}
};

// ------------------------------------------------------------------ 1. step to locals shown

constexpr int localCount = 50;
constexpr int stepCount = 200;
// 0-based line of the first assignment: a comment, "function work()", then the 50 locals.
constexpr uint32_t firstStepLine = 2 + localCount;

// A function of 50 locals and then one assignment per line, so that every Step Over changes
// exactly one of them: step i changes v(i % 50 + 1) to its start value plus (i / 50 + 1).
std::string stepScript() {
    std::string text = "-- Step Over benchmark: 50 locals, one changes per line.\nfunction work()\n";
    for (int k = 1; k <= localCount; ++k) text += "  local v" + std::to_string(k) + " = " + std::to_string(k) + "\n";
    for (int i = 0; i < stepCount + 20; ++i) {
        const std::string name = "v" + std::to_string(i % localCount + 1);
        text += "  " + name + " = " + name + " + 1\n";
    }
    text += "  while true do coroutine.yield() end\nend\nwork()\n";
    return text;
}

std::string expectedAfterStep(int step) {
    return ScriptValueUtil::valueToString(ScriptValue::makeNumber(double(step % localCount + 1 + step / localCount + 1)));
}

std::string localName(int step) { return "v" + std::to_string(step % localCount + 1); }

const ScriptKeyValue* tableEntry(const ScriptValue& table, const std::string& name) {
    if (table.type != ScriptValueType::Table || !table.table.entries) return nullptr;
    for (uint32_t i = 0; i < table.table.count; ++i) {
        const ScriptKeyValue& e = table.table.entries[i];
        if (e.key.type == ScriptKeyType::String && name == e.key.string) return &e;
    }
    return nullptr;
}

// The bare link: a listener that asks what the program asks at each pause.
struct BareSession : RecordingListener {
    TCPDebugInterface* link = nullptr;
    int localsAnswers = 0;
    bool paused = false;
    void onPaused(const char* file, uint32_t line, double elapsed, const char* error, uint8_t flag) override {
        paused = true;
        RecordingListener::onPaused(file, line, elapsed, error, flag);
    }
    void onResumed() override { paused = false; }
    void onCallstack(uint32_t count, const CallstackFrame* stack) override {
        RecordingListener::onCallstack(count, stack);
        const ScriptKey wholeScope{};
        link->requestLocals(0, wholeScope);
        link->requestGlobals(wholeScope);
    }
    void onLocals(uint32_t word, ScriptKeyValue* pair) override {
        RecordingListener::onLocals(word, pair);
        locals = OwnedScriptKeyValue::copyOf(*pair);
        ++localsAnswers;
    }
    OwnedScriptKeyValue locals;
    bool onConnectionRequest(uint32_t, uint16_t, uint8_t, bool&, bool&, bool&) override { return false; }
};

std::vector<double> bareLinkSteps(const std::string& scripts, const std::string& gamestub) {
    std::vector<double> times;
    TCPDebugInterface link(0, 0x7F000001);
    link.setDiscoveryPort(0);
    BareSession session;
    session.link = &link;
    link.setListener(&session);
    Breakpoint breakpoint;
    breakpoint.id = 1;
    breakpoint.file = scripts + "main.lua";
    breakpoint.line = firstStepLine;
    link.storeBreakpoint(breakpoint);
    ProcessLauncher game;
    const std::string arguments = "-scripts \"" + scripts + "\" -frames -1 -frameMs 1 -debuggerAddress localhost:" +
                                  std::to_string(link.boundConnectionPort()) +
                                  " -autoConnectDebugger -scriptOptimizationLevel 1";
    if (!game.start(gamestub.c_str(), arguments.c_str(), nullptr, ProcessLauncher::EndWithLauncher)) {
        std::printf("  cannot start %s\n", gamestub.c_str());
        return times;
    }
    const auto give = Clock::now();
    while (!(session.paused && session.localsAnswers > 0) && msSince(give) < 30000) link.update();
    if (!session.paused) {
        std::printf("  the bare link's game never paused\n");
        return times;
    }
    for (int step = 0; step < stepCount; ++step) {
        const int answers = session.localsAnswers;
        const std::string name = localName(step), expected = expectedAfterStep(step);
        const auto start = Clock::now();
        link.stepOver();
        bool done = false;
        while (!done && msSince(start) < 10000) {
            link.update();
            if (session.localsAnswers > answers) {
                const ScriptKeyValue* entry = tableEntry(session.locals->value, name);
                done = entry && ScriptValueUtil::valueToString(entry->value) == expected;
            }
        }
        if (!done) {
            std::printf("  the bare link's step %d did not show %s = %s\n", step, name.c_str(), expected.c_str());
            break;
        }
        times.push_back(msSince(start));
    }
    link.stopDebugging();
    for (int i = 0; i < 20; ++i) link.update();
    return times;
}

std::vector<double> frameSteps(const std::string& root, const std::string& scripts, const std::string& gamestub) {
    std::vector<double> times;
    const std::string program = root + "bin/", profile = root + "profile/", game = root + "game/";
    for (const std::string& folder : {program, profile, game}) fs::create_directories(folder);
    const std::string settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dravik>\n</dravik>\n";
    writeFile(program + "dravik.xml", settings);
    writeFile(profile + "dravik.xml", settings);
    writeFile(game + "VERSION", "1\n");
    writeFile(scripts + "VERSION", "1\n");
    const std::string project = root + "bench.dvp";
    writeFile(project,
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
              "<corvaneDravikProject version=\"1\" connectionPort=\"" +
                  std::to_string(TestSupport::freePort(SOCK_STREAM)) + "\" listeningPort=\"" +
                  std::to_string(TestSupport::freePort(SOCK_DGRAM)) +
                  "\">\n"
                  "    <projectName>Step Bench</projectName>\n"
                  "    <projectSources><source path=\"scripts/\" /></projectSources>\n"
                  "    <gameSourceDirectory>scripts/</gameSourceDirectory>\n"
                  "    <launchWorkingDirectory>" +
                  game + "</launchWorkingDirectory>\n    <launchExecutable>" + gamestub +
                  "</launchExecutable>\n    <launchProfiles>\n"
                  "        <launchProfile name=\"bench\" parameters=\"-scripts &quot;" +
                  scripts +
                  "&quot; -frames -1 -frameMs 1\" />\n"
                  "    </launchProfiles>\n</corvaneDravikProject>\n");

    AnswerNo answers;
    auto session = std::make_unique<CorvaneDravik>(program, profile, 0, 0x7F000001);
    auto* frame = new CorvaneDravikFrame(program, profile, "", session.get());
    frame->SetSize(1280, 900);
    frame->Show();
    pump();
    auto cleanUp = [&] {
        if (frame->GetLastGamePid() > 0) {
            ::kill(pid_t(frame->GetLastGamePid()), SIGKILL);
            ::waitpid(pid_t(frame->GetLastGamePid()), nullptr, 0);
        }
        delete frame;
        session.reset();
        BreakpointManager::instance().removeAll();
        ProjectModel::instance().reset();
        for (int i = 0; i < 5; ++i) pump();
    };
    if (!frame->OpenProject(project)) {
        std::printf("  the frame did not open the project\n");
        cleanUp();
        return times;
    }
    BreakpointManager::instance().addLineBreakpoint(scripts + "main.lua", firstStepLine);
    frame->ShowToolWindow(ID_VIEW_LOCALS);
    auto* locals = dynamic_cast<VariablePanel*>(frame->GetToolPanel("Locals"));
    VariableTreeView* view = locals->GetView();
    auto shownValue = [&](const std::string& name) -> std::string {
        for (const auto& r : view->GetRows())
            if (view->NameText(r) == name) return ScriptValueUtil::valueToString(r.node->value.get());
        return "";
    };
    wxCommandEvent run(wxEVT_MENU, ID_RUN);
    frame->GetEventHandler()->ProcessEvent(run);
    if (!pumpUntil([&] { return frame->IsPaused() && shownValue("v1") == "1.000000"; })) {
        std::printf("  the frame's game never paused in the function of 50 locals\n");
        cleanUp();
        return times;
    }
    for (int i = 0; i < 20; ++i) pump();  // the first pause's own work (the script opening) settles
    for (int step = 0; step < stepCount; ++step) {
        const std::string name = localName(step), expected = expectedAfterStep(step);
        const auto start = Clock::now();
        wxCommandEvent over(wxEVT_MENU, ID_STEP_OVER);
        frame->GetEventHandler()->ProcessEvent(over);
        if (!pumpUntil([&] { return frame->IsPaused() && shownValue(name) == expected; }, 10000)) {
            std::printf("  step %d did not show %s = %s\n", step, name.c_str(), expected.c_str());
            break;
        }
        view->Update();  // painted
        times.push_back(msSince(start));
    }
    cleanUp();
    return times;
}

void stepBench(const std::string& gamestub) {
    std::printf("Step to locals shown (Step Over in a function of %d locals, median of %d steps)\n", localCount,
                stepCount);
    TempDir folder;
    const std::string scripts = folder.path() + "scripts/";
    fs::create_directories(scripts);
    writeFile(scripts + "main.lua", stepScript());
    const std::vector<double> bare = bareLinkSteps(scripts, gamestub);
    const std::vector<double> ours = frameSteps(folder.path(), scripts, gamestub);
    if (bare.size() != size_t(stepCount) || ours.size() != size_t(stepCount)) {
        std::printf("  incomplete: %zu frame steps, %zu bare link steps\n", ours.size(), bare.size());
        return;
    }
    const double m = median(ours);
    row("frame: step -> locals painted", m, "bare link round trip", median(bare),
        m < 20 ? "goal < 20 ms: met" : "goal < 20 ms: MISSED");
    std::printf("  (frame: fastest %.2f ms, slowest %.2f ms; bare link: fastest %.2f ms, slowest %.2f ms)\n",
                *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()),
                *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
}

// ------------------------------------------------------------------ 2. variable tree fill

// A globals answer carrying a table of n entries, as the game sends the whole global scope.
std::unique_ptr<BitStream> globalsPacket(uint32_t n, uint32_t& bytes) {
    ScriptKeyValue pair = TestSupport::bigGlobalsTable(n);
    auto packet = TCPDebugUtil::createPacket(DebugMessageType::Globals);
    GlobalsMessage::writeFields(*packet, {}, pair);
    bytes = TCPDebugUtil::finishPacket(*packet);
    pair.clear(true);
    return packet;
}

// Decodes the answer as the link does, timed.
std::unique_ptr<GlobalsMessage> decode(const BitStream& packet, uint32_t bytes, double* ms) {
    auto message = std::make_unique<GlobalsMessage>();
    const auto start = Clock::now();
    BitStream in(packet.data(), bytes, false);
    in.setReadPos(40);
    const bool ok = message->read(in, {});
    if (ms) *ms = msSince(start);
    if (!ok) std::printf("  the packet did not decode\n");
    return message;
}

struct TreeWindow {
    wxFrame* frame = nullptr;
    VariablePanel* panel = nullptr;
};

// Stands in for the session's globals source, which hands each request to the link.
struct CountingSource : IVariableSource {
    size_t requests = 0;
    void requestValue(const ScriptKey&, uint32_t) override { ++requests; }
};

TreeWindow treeWindow(VariableRequestRegistry& registry, IVariableSource& source, const char* title) {
    TreeWindow window;
    window.frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(700, 600));
    window.panel = new VariablePanel(window.frame, &source, 1, registry, "Globals");
    window.frame->Show();
    pump();
    return window;
}

double paintOnce(VariableTreeView* view) {
    const auto start = Clock::now();
    view->Refresh();
    view->Update();
    return msSince(start);
}

double scrollOnce(VariableTreeView* view, bool down) {
    const auto start = Clock::now();
    wxScrollWinEvent scroll(down ? wxEVT_SCROLLWIN_LINEDOWN : wxEVT_SCROLLWIN_LINEUP, 0, wxVERTICAL);
    scroll.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(scroll);
    view->Update();
    return msSince(start);
}

void treeBench() {
    constexpr uint32_t bigCount = 100000, smallCount = 100;
    constexpr int fills = 5, paints = 30;
    std::printf("Variable tree fill (globals panel, %u entries; median of %d, paint and scroll of %d)\n", bigCount,
                fills, paints);
    // The registry talks to a link that only records: one request of the filter's fetches goes out
    // at a time, as with a paused game.
    RecordingLink link;
    link.connected = true;
    VariableRequestRegistry registry;
    registry.setInterface(&link);
    registry.setPaused(true);

    uint32_t bigBytes = 0, smallBytes = 0;
    auto bigPacket = globalsPacket(bigCount, bigBytes);
    auto smallPacket = globalsPacket(smallCount, smallBytes);
    CountingSource source;
    TreeWindow small = treeWindow(registry, source, "100 globals");
    TreeWindow big;
    const uint32_t noLimit = UINT32_MAX;

    std::vector<double> decodeTimes, firstFill, again, nextPause, keystroke;
    for (int rep = 0; rep < fills; ++rep) {
        // A new globals panel each time: its first answer marks nothing.
        if (big.frame) big.frame->Destroy();
        pump();
        big = treeWindow(registry, source, "100,000 globals");
        VariableTreeView* view = big.panel->GetView();
        double ms = 0;
        auto first = decode(*bigPacket, bigBytes, &ms);
        decodeTimes.push_back(ms);
        auto start = Clock::now();
        view->SetVariables(first->pair, noLimit);
        view->Update();
        firstFill.push_back(msSince(start));

        // The same answer once more in the same pause (the game asked again): merged into the
        // tree it already fills.
        auto same = decode(*bigPacket, bigBytes, nullptr);
        start = Clock::now();
        view->SetVariables(same->pair, noLimit);
        view->Update();
        again.push_back(msSince(start));

        // The next pause: the game ran on (the frame blanked the view, the session emptied it),
        // then the same answer comes again and every variable counts as changed.
        view->Blank();
        view->SetVariables(ScriptKeyValue{}, noLimit);
        pump();
        auto next = decode(*bigPacket, bigBytes, nullptr);
        start = Clock::now();
        view->SetVariables(next->pair, noLimit);
        view->Update();
        nextPause.push_back(msSince(start));

        // One character in the search box.
        start = Clock::now();
        big.panel->GetSearchCtrl()->SetValue("7");
        view->Update();
        keystroke.push_back(msSince(start));
        big.panel->GetSearchCtrl()->SetValue("");
        pump();
    }
    VariableTreeView* view = big.panel->GetView();
    const double decodeMs = median(decodeTimes);
    auto verdict = [&](double ms) {
        return ms < 100 && ms <= 5 * decodeMs ? "goal < 100 ms, <= 5x: met" : "goal < 100 ms, <= 5x: MISSED";
    };
    row("first fill (merge + paint)", median(firstFill), "decode of its packet", decodeMs, verdict(median(firstFill)));
    row("same answer again, same pause", median(again), "decode of its packet", decodeMs, verdict(median(again)));
    row("same answer at the next pause", median(nextPause), "decode of its packet", decodeMs, verdict(median(nextPause)));
    row("filter keystroke", median(keystroke), "decode of its packet", decodeMs, verdict(median(keystroke)));
    std::printf("  (the packet: %u bytes; %zu rows shown)\n", bigBytes, view->GetRows().size());

    // Paint and scroll: the full view next to a 100-entry one of the same size.
    auto smallAnswer = decode(*smallPacket, smallBytes, nullptr);
    small.panel->GetView()->SetVariables(smallAnswer->pair, noLimit);
    pump();
    std::vector<double> bigPaint, smallPaint, bigScroll, smallScroll;
    for (int i = 0; i < paints; ++i) {
        bigPaint.push_back(paintOnce(view));
        smallPaint.push_back(paintOnce(small.panel->GetView()));
        bigScroll.push_back(scrollOnce(view, i % 2 == 0));
        smallScroll.push_back(scrollOnce(small.panel->GetView(), i % 2 == 0));
    }
    const double paint = median(bigPaint), paintRef = median(smallPaint);
    const double scroll = median(bigScroll), scrollRef = median(smallScroll);
    row("paint", paint, "paint of a 100-entry view", paintRef, paint <= 1.5 * paintRef ? "goal <= 1.5x: met" : "goal <= 1.5x: MISSED");
    row("scroll one line", scroll, "scroll of a 100-entry view", scrollRef,
        scroll <= 1.5 * scrollRef ? "goal <= 1.5x: met" : "goal <= 1.5x: MISSED");
    big.frame->Destroy();
    small.frame->Destroy();
    pump();
}

// ------------------------------------------------------------------ 3. start to usable frame

void startBench() {
    constexpr int runs = 5;
    std::printf("Start to usable frame (exec -> frame mapped -> answering input; median of %d)\n", runs);
    TempDir folder;
    // The checkout's layout: the sample, the game sources' VERSION and the built stand-in game.
    const std::string checkout = folder.path() + "checkout/";
    const std::string source = DRAVIK_SOURCE_DIR;
    fs::create_directories(checkout + "tools/gamestub");
    fs::create_directories(checkout + "build/bin");
    fs::copy(source + "/tools/gamestub/sample", checkout + "tools/gamestub/sample", fs::copy_options::recursive);
    fs::copy_file(source + "/tools/gamestub/VERSION", checkout + "tools/gamestub/VERSION");
    fs::create_symlink(std::string(DRAVIK_BINARY_DIR) + "/bin/gamestub", checkout + "build/bin/gamestub");
    const std::string sample = checkout + "tools/gamestub/sample/sample.dvp";
    for (const auto& entry : fs::directory_iterator(checkout + "tools/gamestub/sample"))
        if (entry.path().extension() == ".dvpu") fs::remove(entry.path());
    std::string text = readFile(sample);
    // Free ports in place of the defaults, which a running dravik may hold.
    if (auto at = text.find("61407"); at != std::string::npos)
        text.replace(at, 5, std::to_string(TestSupport::freePort(SOCK_STREAM)));
    if (auto at = text.find("61408"); at != std::string::npos)
        text.replace(at, 5, std::to_string(TestSupport::freePort(SOCK_DGRAM)));
    writeFile(sample, text);
    fs::create_directories(folder.path() + "data");
    fs::create_directories(folder.path() + "run");
    ::chmod((folder.path() + "run").c_str(), 0700);
    const std::vector<std::pair<std::string, std::string>> environment = {{"XDG_DATA_HOME", folder.path() + "data"},
                                                                          {"XDG_RUNTIME_DIR", folder.path() + "run"}};
    const std::vector<std::string> dravik = {std::string(DRAVIK_BINARY_DIR) + "/bin/dravik", sample};
    const std::vector<std::string> bare = {std::string(DRAVIK_BINARY_DIR) + "/bench/bench_bare_frame"};

    // A first start of each, not counted: the profile is made, the files are in the cache.
    StartupFigure warm = measureStartup(dravik, environment, " - Corvane Dravik ", folder.path());
    if (!warm.ok) {
        std::printf("  dravik: %s\n", warm.error.c_str());
        return;
    }
    (void)measureStartup(bare, environment, "Bare frame", folder.path());
    // The first start shows the changelog (modal) and remembers it: the counted starts are the
    // everyday ones, with the frame itself taking input.
    const std::string settings = readFile(folder.path() + "data/Corvane Dravik 10.0.0/dravik.xml");
    if (settings.find("<hash></hash>") != std::string::npos || settings.find("<hash>") == std::string::npos)
        std::printf("  note: the changelog was not remembered; each counted start shows it\n");
    std::vector<double> ourMapped, ourUsable, bareMapped, bareUsable;
    for (int i = 0; i < runs; ++i) {
        StartupFigure ours = measureStartup(dravik, environment, " - Corvane Dravik ", folder.path());
        StartupFigure reference = measureStartup(bare, environment, "Bare frame", folder.path());
        if (!ours.ok || !reference.ok) {
            std::printf("  run %d: %s %s\n", i, ours.error.c_str(), reference.error.c_str());
            return;
        }
        ourMapped.push_back(ours.mappedMs);
        ourUsable.push_back(ours.usableMs);
        bareMapped.push_back(reference.mappedMs);
        bareUsable.push_back(reference.usableMs);
    }
    row("dravik on the sample: mapped", median(ourMapped), "bare wxWidgets frame: mapped", median(bareMapped), "");
    const double usable = median(ourUsable);
    row("dravik on the sample: usable", usable, "bare wxWidgets frame: usable", median(bareUsable),
        usable < 1000 ? "goal < 1 s: met" : "goal < 1 s: MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> parts;
    for (int i = 1; i < argc; ++i) parts.push_back(argv[i]);
    auto wanted = [&](const char* part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    if (!BenchSupport::startWx(argc, argv, "bench_frame")) return 1;
    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
    const std::string gamestub = std::string(DRAVIK_BINARY_DIR) + "/bin/gamestub";
    if (wanted("steps")) stepBench(gamestub);
    if (wanted("tree")) treeBench();
    if (wanted("start")) startBench();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
