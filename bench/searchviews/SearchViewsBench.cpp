// The search windows, one run under a display (xvfb-run):
//  - quick open: from a change of the dialog's text to its filled list, on an index of 100,000
//    generated files, next to `fzf --filter` on the same paths (process start included);
//  - results view: ShowResults of 100,000 hits in 5,000 files, next to a bare styled-text control
//    given the same final text in one SetText.
// Each figure is the best of three. Usage: bench_search_views [folder for the generated tree]

#include "../support/WxBench.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/search/ui/OpenFileFastDialog.h"
#include "app/dravik/search/ui/SearchEvents.h"
#include "app/dravik/search/ui/SearchResultCtrl.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

const char* const words[] = {"vehicle", "speed", "ctrl",   "mission", "player", "weapon", "ui",    "dlg",
                             "terrain", "audio", "camera", "spawn",   "quest",  "npc",    "cargo", "radio"};
constexpr size_t wordCount = sizeof(words) / sizeof(words[0]);

// 100,000 empty files in 1,000 folders, of the kinds the index keeps: half Lua, 30 % XML, 20 % scenes.
std::vector<std::string> makeTree(const fs::path& dir) {
    // The path list is computed on every call, even when the files exist already, because the
    // caller needs it for fzf. The fixed seed makes it name the files that an earlier run created.
    std::vector<std::string> paths;
    std::mt19937 rng(11);
    // Ten entries picked with equal chance, so repeating an extension sets its share.
    const char* const extensions[] = {".lua", ".lua", ".lua", ".lua",   ".lua",
                                      ".xml", ".xml", ".xml", ".scena", ".scena"};
    for (int folder = 0; folder < 1000; ++folder) {
        // Folder 18, for example, becomes ctrl/speed_18: 18 % 16 picks the first word and 18 / 16
        // the second. The number at the end keeps all folders distinct.
        const std::string sub = std::string(words[folder % wordCount]) + "/" + words[(folder / wordCount) % wordCount] +
                                "_" + std::to_string(folder);
        for (int file = 0; file < 100; ++file) {
            // The number runs from 0 to 99999 over the whole tree, so no two files share a name,
            // whatever words are drawn.
            std::string name = std::string(words[rng() % wordCount]) + "_" + words[rng() % wordCount] + "_" +
                               std::to_string(folder * 100 + file) + extensions[rng() % 10];
            paths.push_back((dir / "mod" / sub / name).string());
        }
    }
    // The marker follows the last file, so an interrupted build is continued by the next run,
    // which creates every path again.
    if (!fs::exists(dir / "done")) {
        for (const std::string& path : paths) {
            fs::create_directories(fs::path(path).parent_path());
            std::ofstream(path, std::ios::binary);
        }
        std::ofstream(dir / "done");
    }
    return paths;
}

// Gives the wall time, or -1 if the command could not run, was killed or failed.
double timeCommand(const std::string& command) {
    const auto t0 = Clock::now();
    const int status = std::system(command.c_str());
    // fzf ends with 1 when nothing matched.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    return seconds(t0, Clock::now());
}

// Indexes the tree, then times each query twice over: in the dialog, from the text change to the
// handled finish event, and in fzf as a whole process. Everything runs on the main thread, which
// dispatches the events itself because no main loop is running.
void quickOpen(const fs::path& dir) {
    const std::vector<std::string> paths = makeTree(dir);
    // The list lies beside the "mod" folder, not in it, so it stays out of the indexed root.
    const std::string list = (dir / "paths.txt").string();
    {
        // The enclosing block closes the stream, so the list is completely written before fzf
        // reads it.
        std::ofstream out(list, std::ios::binary);
        for (const std::string& path : paths) out << path << '\n';
    }
    SearchEngine& engine = SearchEngine::instance();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 700));
    frame->Show();
    auto* dialog = new OpenFileFastDialog(frame);
    bool finished = false;
    // Runs before the dialog's own handler, which then fills the list in the same dispatch.
    dialog->Bind(EVT_SEARCH_FIND_FILES_FINISHED, [&](SearchFindFilesFinishedEvent& event) {
        finished = true;
        // Without Skip the event would end here and the dialog's own handler would never fill the
        // list.
        event.Skip();
    });
    // Taken before both setRoots and ShowAt, so the printed time covers the reindex that the
    // dialog requests as well.
    const auto indexStart = Clock::now();
    engine.setRoots(nullptr, {(dir / "mod").string() + "/"});
    dialog->ShowAt(wxPoint(0, 0));  // asks for a reindex too
    while (!engine.isIdle()) wxMilliSleep(5);
    const double indexTime = seconds(indexStart, Clock::now());
    std::printf("quick open on %zu files (index built in %.2f s)\n", engine.getIndexSnapshot().size(), indexTime);
    std::printf("  %-22s %10s %8s %12s %8s\n", "text", "ours ms", "rows", "fzf ms", "ratio");

    // A common word, two words, one file's whole name, every Lua file, nothing.
    const std::string oneName = fs::path(paths[47111]).stem().string();
    // Path 47111 is file 11 of folder 471, and its stem ends in that unique number, so this query
    // names one file.
    const std::vector<std::string> queries = {"vehicle", "speed_ctrl", oneName, "lua", "zzzz"};
    double worst = 0;
    for (const std::string& query : queries) {
        double ours = 1e9;
        unsigned rows = 0;
        for (int run = 0; run < 3; ++run) {
            // ChangeValue sends no text event, unlike SetValue below, so emptying the field does
            // not itself count as a keystroke.
            dialog->GetTextField()->ChangeValue(wxEmptyString);
            // Events left from the previous run are handled before the flag is reset; otherwise a
            // late finish event could end the next measurement at once.
            wxTheApp->ProcessPendingEvents();
            finished = false;
            const auto t0 = Clock::now();
            dialog->GetTextField()->SetValue(wxString::FromUTF8(query));  // one keystroke's text event
            while (!finished) wxTheApp->ProcessPendingEvents();
            // The flag is set in the middle of a dispatch, but the loop sees it only after
            // ProcessPendingEvents returns, so the filling of the list is included.
            ours = std::min(ours, seconds(t0, Clock::now()));
            rows = dialog->GetList()->GetCount();
        }
        double fzf = 1e9;
        for (int run = 0; run < 3; ++run)
            fzf = std::min(fzf, timeCommand("fzf --filter '" + query + "' < '" + list + "' > /dev/null"));
        // A failed fzf run gives -1, which std::min keeps. The ratio is then 0 and leaves the
        // worst one unchanged.
        const double ratio = fzf > 0 ? ours / fzf : 0;
        worst = std::max(worst, ratio);
        std::printf("  %-22s %10.2f %8u %12.2f %8.2f\n", query.c_str(), ours * 1e3, rows, fzf * 1e3, ratio);
    }
    std::printf("  worst ratio %.2f (goal <= 2)\n", worst);
    dialog->Destroy();
    frame->Destroy();
    // Takes the generated tree out of the shared engine again before the next benchmark.
    engine.setRoots(nullptr, {});
    wxTheApp->ProcessPendingEvents();
}

// Times our results control against a plain one that receives the same finished text, so the ratio
// shows what building and styling the results costs.
void resultsView() {
    // 100,000 hits in 5,000 files, 20 a file, in the engine's order (by file, then position).
    std::vector<SearchMatch> matches;
    matches.reserve(100000);
    std::mt19937 rng(5);
    for (int file = 0; file < 5000; ++file) {
        const std::string path = "/home/user/mods/scripts/" + std::string(words[file % wordCount]) + "/" +
                                 words[(file / 7) % wordCount] + "_" + std::to_string(file) + ".lua";
        int line = 1;
        for (int hit = 0; hit < 20; ++hit) {
            // Steps of 1 to 40 keep the lines of a file rising, so no two hits share one.
            line += 1 + int(rng() % 40);
            SearchMatch m;
            m.path = path;
            m.line = line;
            m.lineText = "    local vehicle = spawnVehicle(\"truck_" + std::to_string(rng() % 1000) + "\", position)";
            // Counted from zero: four spaces and "local " come before "vehicle", which is seven
            // letters long.
            m.column = 10;
            m.length = 7;
            m.matchedText = "vehicle";
            matches.push_back(std::move(m));
        }
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 700));
    auto* view = new SearchResultCtrl(frame);
    auto* plain = new wxStyledTextCtrl(frame, wxID_ANY);
    // The reference should not spend time recording undo steps for its text.
    plain->SetUndoCollection(false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    sizer->Add(plain, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    // Handles the events queued by showing the frame before any timing begins.
    wxTheApp->ProcessPendingEvents();

    double ours = 1e9, withOlder = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Cleared outside the timed part, so each first ShowResults starts from an empty view.
        view->ClearAllSearches();
        auto t0 = Clock::now();
        view->ShowResults(matches, "vehicle");
        ours = std::min(ours, seconds(t0, Clock::now()));
        // A second search on top of it: the first is folded to its header.
        t0 = Clock::now();
        view->ShowResults(matches, "vehicle");
        withOlder = std::min(withOlder, seconds(t0, Clock::now()));
    }
    // The last run left two searches in the view. The reference text must hold one, to match what
    // the first figure measured.
    view->ClearAllSearches();
    view->ShowResults(matches, "vehicle");
    const wxString text = view->GetText();
    const size_t bytes = size_t(view->GetLength());
    double setText = 1e9;
    for (int run = 0; run < 3; ++run) {
        plain->ClearAll();
        const auto t0 = Clock::now();
        plain->SetText(text);
        setText = std::min(setText, seconds(t0, Clock::now()));
    }
    std::printf("results view, %zu hits in 5000 files (%d lines, %.1f MB)\n", matches.size(), view->GetLineCount(),
                double(bytes) / (1 << 20));
    std::printf("  SearchResultCtrl::ShowResults       %8.1f ms\n", ours * 1e3);
    std::printf("  ShowResults with an older search    %8.1f ms\n", withOlder * 1e3);
    // SetText has to convert the wxString to UTF-8 first. Here the conversion is done before the
    // clock starts, so the gap between the two figures is roughly its cost.
    double setTextRaw = 1e9;
    const std::string raw = text.utf8_string();
    for (int run = 0; run < 3; ++run) {
        plain->ClearAll();
        const auto t0 = Clock::now();
        plain->SetTextRaw(raw.c_str());
        setTextRaw = std::min(setTextRaw, seconds(t0, Clock::now()));
    }
    std::printf("  bare control, one SetText           %8.1f ms   (reference; ratio %.2f, goal <= 3)\n", setText * 1e3,
                ours / setText);
    std::printf("  bare control, one SetTextRaw (UTF-8) %7.1f ms   (ratio %.2f)\n", setTextRaw * 1e3,
                ours / setTextRaw);
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

}  // namespace

int main(int argc, char** argv) {
    wxDisableAsserts();  // as the program does
    // No window can be created before the toolkit is up, so this precedes both benchmarks.
    if (!BenchSupport::startWx(argc, argv, "bench_search_views")) return 1;
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "dravik_search_views_bench";
    fs::create_directories(dir);
    // Checked up front, since a missing fzf would otherwise only show up as failed timings after
    // the tree had been built.
    if (std::system("command -v fzf > /dev/null") != 0) {
        std::fprintf(stderr, "fzf is missing (Debian package fzf)\n");
        return 1;
    }
    quickOpen(dir);
    resultsView();
    // wxEntry is not used here, so the shutdown steps are called by hand, after both benchmarks
    // have destroyed their frames.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
