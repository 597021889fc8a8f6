// The real program with a project whose one script defines 50,000 globals in 5 MB, its page
// restored at start: the window is up at once, and the page answers keys while the script is
// analysed and after it. Keys come through xdotool; that they were answered is read from the
// display: Shift+Down and Ctrl+C make the program the clipboard's owner, and the copied lines are
// read back. The same probes against a bare styled-text control show what the display and the
// probes take by themselves.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <wx/clipbrd.h>

#include "app/dravik/project/AppUtil.h"
#include "app/dravik/shell/ChangelogState.h"
#include "base/SystemUtil.h"
#include "support/ClipboardText.h"
#include "support/DravikProcess.h"
#include "support/FreePort.h"
#include "support/ManyGlobals.h"
#include "support/PumpUntil.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool windowNamed(const std::string& name) {
    return std::system(("xdotool search --onlyvisible --name '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}
bool windowShown() { return windowNamed("Dravik"); }

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void setClipboard(const std::string& text) {
    wxClipboardLocker locker;
    if (!!locker) wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
}

// How long each probe took to be answered, in milliseconds.
struct KeyAnswers {
    std::vector<double> took;
    [[nodiscard]] double slowest() const { return took.empty() ? 0 : *std::max_element(took.begin(), took.end()); }
    [[nodiscard]] double median() const {
        std::vector<double> sorted = took;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

// About four times a second for a while, the window named so gets Shift+Down, which selects one
// more line (an arrow key: the page also highlights the word at the caret), and Ctrl+C. Both keys
// are answered once the program owns the display's clipboard, which this test takes before each
// probe; the text copied must then be the lines selected so far.
KeyAnswers probeKeys(Display* display, const std::string& window, const std::set<std::string>& lines,
                     std::chrono::seconds duration) {
    KeyAnswers result;
    EXPECT_EQ(
        std::system(("xdotool search --onlyvisible --name '" + window + "' windowactivate --sync key Home").c_str()),
        0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const auto until = Clock::now() + duration;
    for (int probe = 1; Clock::now() < until; ++probe) {
        setClipboard("probe " + std::to_string(probe));
        const Window before = XGetSelectionOwner(display, clipboard);
        const auto sent = Clock::now();
        EXPECT_EQ(std::system("xdotool key --delay 0 shift+Down ctrl+c"), 0);
        const bool answered = TestSupport::waitUntil([&] { return XGetSelectionOwner(display, clipboard) != before; });
        const double took = millisecondsSince(sent);
        EXPECT_TRUE(answered) << window << ": probe " << probe << " was not answered";
        if (!answered) break;
        std::istringstream copied(TestSupport::clipboardText());
        int count = 0;
        for (std::string line; std::getline(copied, line); ++count)
            EXPECT_TRUE(lines.count(line)) << window << ": probe " << probe << " copied " << line.substr(0, 80);
        EXPECT_EQ(count, probe) << window;
        result.took.push_back(took);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return result;
}

}  // namespace

TEST(LargeLuaEndToEnd, AScriptOfManyGlobalsShowsTheWindowAtOnceAndItsPageAnswersKeys) {
    TempDir folder;
    const std::string root = folder.path().substr(0, folder.path().size() - 1);
    const TestSupport::DravikFolders folders = TestSupport::makeDravikFolders(root);

    // The program's template settings, with its changelog seen and the welcome window off: nothing
    // but the frame takes the keys.
    std::string digest;
    int32_t lineCount = 0;
    {
        std::ifstream in(std::string(DRAVIK_BINARY_DIR) + "/bin/changelog.txt", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        (void)ChangelogState::evaluate(bytes.str(), digest, lineCount);
    }
    fs::create_directories(folders.profile());
    std::ofstream(folders.profile() + "dravik.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dravik>\n  <changelog><hash>" << digest
        << "</hash><line_count>" << lineCount << "</line_count></changelog>\n"
        << "  <gettingStartedDialog show=\"false\"/>\n</dravik>\n";

    const std::string text = testsupport::manyGlobalsLua(50000, false);
    ASSERT_GT(text.size(), 5000000u);
    folder.write("project/scripts/globals.lua", text);
    const std::string script = root + "/project/scripts/globals.lua";
    const std::string project = root + "/project/big.dvp";
    folder.write("project/big.dvp",
                 "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                 "<corvaneDravikProject version=\"1\" connectionPort=\"" +
                     std::to_string(TestSupport::freePort(SOCK_STREAM)) + "\" listeningPort=\"" +
                     std::to_string(TestSupport::freePort(SOCK_DGRAM)) +
                     "\" builtInTableWriteProtection=\"true\">\n"
                     "    <projectName>Big</projectName>\n"
                     "    <projectSources><source path=\"scripts/\" /></projectSources>\n"
                     "    <excludePaths></excludePaths>\n</corvaneDravikProject>\n");
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    std::string user;
    ASSERT_TRUE(SystemUtil::getUserName(user));
    std::ofstream(AppUtil::makeUserDataPath(project, host, user))
        << "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n<corvaneDebuggerProjectUserData>\n"
           "  <openFiles><file filename=\""
        << script << "\" line=\"2000\" isSelected=\"1\"/></openFiles>\n</corvaneDebuggerProjectUserData>\n";

    const auto started = Clock::now();
    const pid_t program = TestSupport::startDravik(folders, {project});
    ASSERT_TRUE(TestSupport::pumpUntil(windowShown, std::chrono::seconds(120)));
    const double shownAfter = millisecondsSince(started);
    EXPECT_LT(shownAfter, 2000.0) << "the window showed after " << shownAfter << " ms";

    // Probes from the start of the analysis of the script to well after it.
    std::set<std::string> lines;
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.insert(line);
    }
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const KeyAnswers ours = probeKeys(display, "Dravik", lines, std::chrono::seconds(12));
    EXPECT_EQ(TestSupport::endDravikSession(program), 0);

    // The same probes against a bare styled-text control showing the same file: what the display
    // and the probes themselves take.
    const pid_t bare = TestSupport::startProgram(BARE_TEXT_PAGE, folders, {script, "2000"});
    ASSERT_TRUE(TestSupport::pumpUntil([] { return windowNamed("Bare page"); }, std::chrono::seconds(60)));
    const KeyAnswers reference = probeKeys(display, "Bare page", lines, std::chrono::seconds(4));
    XCloseDisplay(display);
    kill(bare, SIGTERM);
    TestSupport::waitForDravik(bare, 10);

    std::printf(
        "window after %.0f ms; keys answered %zu times, median %.1f ms, slowest %.1f ms "
        "(a bare control: median %.1f ms, slowest %.1f ms)\n",
        shownAfter, ours.took.size(), ours.median(), ours.slowest(), reference.median(), reference.slowest());
    EXPECT_GE(ours.took.size(), 20u);
    EXPECT_LT(ours.median(), 100.0) << "keys are answered after " << ours.median() << " ms";
    // Not a speed check: a page that waits for the analysis (seconds) fails it.
    EXPECT_LT(ours.slowest(), 1000.0) << "a key waited " << ours.slowest() << " ms";
}
