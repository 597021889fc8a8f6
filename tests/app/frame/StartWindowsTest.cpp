// The real program's windows when it starts, as the X server and the window manager have them:
// read with xdotool, xwininfo and xprop, not through the toolkit.
#include "support/DravikProcess.h"
#include "support/FreePort.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string output(const std::vector<std::string>& command) {
    std::string text;
    testsupport::runProgram(command, text, false);
    return text;
}

// The first window of the program whose title matches the pattern (a regular expression); empty
// when there is none yet.
std::string findWindow(pid_t program, const std::string& pattern) {
    std::istringstream ids(output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program), "--name",
                                   pattern}));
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
