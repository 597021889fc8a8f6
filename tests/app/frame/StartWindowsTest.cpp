// The real program's windows when it starts, as the X server and the window manager have them:
// read with xdotool, xwininfo and xprop, not through the toolkit.
#include "support/DravikProcess.h"
#include "support/FreePort.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string output(const std::vector<std::string>& command) {
    std::string text;
    testsupport::runProgram(command, text, false);
    return text;
}

// The first window of the program whose title matches the pattern (a regular expression); empty
// when there is none yet.
std::string findWindow(pid_t program, const std::string& pattern) {
    std::istringstream ids(output({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(program),
                                   "--name", pattern}));
    std::string id;
    ids >> id;
    return id;
}

// The top-left corner of the window with its window manager's frame: the client window's place on
// the screen less the frame's left and top extents.
wxPoint outerCorner(const std::string& window) {
    const std::string info = output({"xwininfo", "-id", window});
    int x = 0, y = 0, left = 0, right = 0, top = 0;
    const size_t ax = info.find("Absolute upper-left X:"), ay = info.find("Absolute upper-left Y:");
    if (ax == std::string::npos || ay == std::string::npos) return wxDefaultPosition;
    std::sscanf(info.c_str() + ax, "Absolute upper-left X: %d", &x);
    std::sscanf(info.c_str() + ay, "Absolute upper-left Y: %d", &y);
    const std::string extents = output({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
    const size_t equals = extents.find('=');
    if (equals != std::string::npos) std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d", &left, &right, &top);
    return wxPoint(x - left, y - top);
}

// The window manager's stacking order of its windows, bottom to top.
std::vector<unsigned long> stackingOrder() {
    const std::string text = output({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<unsigned long> windows;
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
        windows.push_back(std::stoul(text.substr(at), nullptr, 16));
    return windows;
}

class StartWindows : public ::testing::Test {
protected:
    void SetUp() override { folders = TestSupport::makeDravikFolders(root); }
    void TearDown() override {
        if (program > 0) TestSupport::endDravikSession(program);
    }
    void writeSettings(const std::string& text) {
        std::filesystem::create_directories(folders.profile());
        std::ofstream(folders.profile() + "dravik.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dravik>"
                                                        << text << "</dravik>\n";
    }
    // A project on free ports, so the program never listens on the ports another program holds.
    std::string writeProject() {
        const std::string path = root + "/game.dvp";
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                               "<corvaneDravikProject version=\"1\" connectionPort=\""
                            << TestSupport::freePort(SOCK_STREAM) << "\" listeningPort=\""
                            << TestSupport::freePort(SOCK_DGRAM)
                            << "\">\n    <projectName>Game</projectName>\n"
                               "    <projectSources><source path=\"./\" /></projectSources>\n"
                               "</corvaneDravikProject>\n";
        return path;
    }
    std::string mainWindow() {
        std::string window;
        EXPECT_TRUE(TestSupport::waitUntil([&] {
            window = findWindow(program, " - Corvane Dravik 10\\.0\\.0 - ");
            return !window.empty();
        })) << "the main window did not show";
        return window;
    }

    TempDir folder;
    const std::string root = folder.path().substr(0, folder.path().size() - 1);
    TestSupport::DravikFolders folders;
    pid_t program = -1;
};

}  // namespace

// The main window is the first window of the run when the welcome window stays hidden: the one
// whose asked-for place a window manager does not take.
TEST_F(StartWindows, TheMainWindowOpensWhereItWasClosed) {
    writeSettings(
        "<windowLayout x=\"300\" y=\"200\" width=\"1280\" height=\"720\"/><gettingStartedDialog show=\"false\"/>");
    program = TestSupport::startDravik(folders, {writeProject()});
    const std::string window = mainWindow();
    ASSERT_FALSE(window.empty());
    wxPoint corner;
    EXPECT_TRUE(TestSupport::waitUntil([&] { return (corner = outerCorner(window)) == wxPoint(300, 200); }))
        << corner.x << "," << corner.y;
}

// The welcome window (shown at start-up unless the user turned it off) comes up in front of the
// main window, with the focus. The changelog is marked as seen (its digest by md5sum), so its
// window does not come up in front of both.
TEST_F(StartWindows, TheWelcomeWindowComesUpInFrontOfTheMainWindow) {
    const std::string changelog = std::string(DRAVIK_BINARY_DIR) + "/bin/changelog.txt";
    const std::string digest = output({"md5sum", changelog}).substr(0, 32);
    ASSERT_EQ(digest.size(), 32u);
    std::ifstream file(changelog, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    writeSettings("<changelog><hash>" + digest + "</hash><line_count>" +
                  std::to_string(std::count(text.begin(), text.end(), '\n')) + "</line_count></changelog>");
    program = TestSupport::startDravik(folders, {writeProject()});
    const std::string window = mainWindow();
    std::string welcome;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        welcome = findWindow(program, "^Welcome to Corvane Dravik$");
        return !welcome.empty();
    })) << "the welcome window did not show";
    const unsigned long mainId = std::stoul(window), welcomeId = std::stoul(welcome);
    auto place = [](const std::vector<unsigned long>& order, unsigned long id) {
        return std::find(order.begin(), order.end(), id) - order.begin();
    };
    std::vector<unsigned long> order;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        order = stackingOrder();
        return place(order, mainId) < long(order.size()) && place(order, welcomeId) < long(order.size());
    })) << "the window manager does not list both windows";
    // Both are managed; the manager has settled their order once the focus is handed out.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    order = stackingOrder();
    EXPECT_GT(place(order, welcomeId), place(order, mainId));
    const std::string active = output({"xdotool", "getactivewindow"});
    EXPECT_EQ(std::stoul(active.empty() ? "0" : active), welcomeId);
    output({"import", "-window", "root", std::string(DRAVIK_BINARY_DIR) + "/screenshots/start-windows-welcome.png"});
}
