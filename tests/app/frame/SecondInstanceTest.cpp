// Starts the real program twice: the second start hands its file to the first and ends.
#include "support/DravikProcess.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts the program in folder (the working folder of the test when empty), with only its data
// and runtime folders set.
pid_t start(const std::string& home, const std::string& runtime, const std::string& argument,
            const std::string& folder = "") {
    TestSupport::DravikFolders folders;
    folders.data = home;
    folders.runtime = runtime;
    return TestSupport::startDravik(folders, argument.empty() ? std::vector<std::string>{} : std::vector{argument},
                                    folder);
}

// The toolkit's exit code when the application's start-up declines to run the main loop.
constexpr int endedWithoutMainLoop = 255;

int waitFor(pid_t child, int seconds) { return TestSupport::waitForDravik(child, seconds); }
int endSession(pid_t child) { return TestSupport::endDravikSession(child); }

}  // namespace

// A home folder and a private runtime folder of its own, and the names the program makes in them.
class SecondInstance : public ::testing::Test {
protected:
    void SetUp() override {
        folder.mkdir("data");
        folder.mkdir("run");
        chmod(runtime.c_str(), 0700);
    }
    // A project of its own for the first start on free ports, so the program never listens on the
    // default ports another program or test may hold (0 is no port: it would fall back to those).
    std::string writeProject(const std::string& folderName, const std::string& fileName, const std::string& name) {
        folder.mkdir(folderName);
        const std::string path = root + "/" + folderName + "/" + fileName;
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                               "<corvaneDravikProject version=\"1\" connectionPort=\""
                            << TestSupport::freePort(SOCK_STREAM) << "\" listeningPort=\""
                            << TestSupport::freePort(SOCK_DGRAM) << "\">\n    <projectName>" << name
                            << "</projectName>\n"
                               "    <projectSources><source path=\"./\" /></projectSources>\n"
                               "</corvaneDravikProject>\n";
        return path;
    }
    TempDir folder;
    const std::string root = folder.path().substr(0, folder.path().size() - 1);
    const std::string home = root + "/data", runtime = root + "/run";
    const std::string profile = home + "/Corvane Dravik 10.0.0/";
    const std::string socket = runtime + "/Corvane Dravik 10.0.0.openFile";
};

TEST_F(SecondInstance, HandsItsFileToTheRunningInstanceAndEnds) {
    pid_t first = start(home, runtime, writeProject("base", "base.dvp", "Base"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return access(socket.c_str(), F_OK) == 0; }))
        << "first instance did not start";
    EXPECT_EQ(access((profile + "dravik.xml").c_str(), F_OK), 0);
    EXPECT_EQ(access((profile + "symbolCache").c_str(), F_OK), 0);  // the symbol database's built-ins loaded

    // A relative name is handed over as the absolute name in the second start's working folder.
    std::system(
        ("mkdir -p '" + root + "/scripts' && printf 'print(1)\\n' > '" + root + "/scripts/Main.lua'").c_str());
    pid_t second = start(home, runtime, "scripts/Main.lua", root);
    EXPECT_EQ(waitFor(second, 30), endedWithoutMainLoop);
    // The answer came only after the file was handled: the hand-off file is gone already.
    EXPECT_NE(access((profile + "tempOpenFile.txt").c_str(), F_OK), 0);

    pid_t third = start(home, runtime, root + "/notes.md");  // not a document: only raises the window
    EXPECT_EQ(waitFor(third, 30), endedWithoutMainLoop);
    EXPECT_EQ(waitFor(first, 0), -1);  // the first instance still runs

    // The end of the session closes the window like a user: the settings are written. The
    // handed-over file opened in a tab, so it is a recent file.
    EXPECT_EQ(endSession(first), 0);
    std::string settings = readFile(profile + "dravik.xml");
    EXPECT_NE(settings.find("windowLayout"), std::string::npos);
    EXPECT_NE(settings.find(root + "/scripts/Main.lua"), std::string::npos) << settings;
}

TEST_F(SecondInstance, AProjectHandedOverOpensInTheRunningInstance) {
    const std::string project = writeProject("mod", "x.dvp", "Handed Over");

    pid_t first = start(home, runtime, writeProject("base", "base.dvp", "Base"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return access(socket.c_str(), F_OK) == 0; }))
        << "first instance did not start";
    // Given by a relative name in another folder, as a file manager or a shell would.
    pid_t second = start(home, runtime, "x.dvp", root + "/mod");
    EXPECT_EQ(waitFor(second, 30), endedWithoutMainLoop);
    EXPECT_EQ(waitFor(first, 0), -1);

    // The first instance has the project open: closing writes it as the open and recent project.
    EXPECT_EQ(endSession(first), 0);
    const std::string settings = readFile(profile + "dravik.xml");
    EXPECT_NE(settings.find("<project file=\"" + project + "\"/>"), std::string::npos) << settings;
}
