// The real program with a project whose game source folder holds the user's home folder, as
// "/home" does: it refuses to serve it, says so in a box on screen and in its log file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/DravikProcess.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

bool windowShown(const std::string& title) {
    return std::system(("xdotool search --onlyvisible --name '" + title + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(ServedRootEndToEnd, AGameSourceFolderHoldingTheHomeFolderIsNotServed) {
    TempDir folder;
    const std::string root = folder.path().substr(0, folder.path().size() - 1);
    const TestSupport::DravikFolders folders = TestSupport::makeDravikFolders(root);
    // What a device could read through such a folder.
    fs::create_directories(folders.home + "/.ssh");
    std::ofstream(folders.home + "/.ssh/id_ed25519") << "key";
    fs::create_directories(root + "/project");
    std::ofstream(root + "/project/main.lua") << "print(1)\n";
    std::ofstream(root + "/project/served.dvp")
        << "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
        << "<corvaneDravikProject version=\"1\" connectionPort=\"" << TestSupport::freePort(SOCK_STREAM)
        << "\" listeningPort=\"" << TestSupport::freePort(SOCK_DGRAM) << "\" builtInTableWriteProtection=\"true\">\n"
        << "    <projectName>Served Root</projectName>\n"
        << "    <projectSources><source path=\"./\" /></projectSources>\n"
        << "    <excludePaths></excludePaths>\n"
        // The folder above the home folder.
        << "    <gameSourceDirectory>" << root << "</gameSourceDirectory>\n"
        << "</corvaneDravikProject>\n";

    const pid_t program = TestSupport::startDravik(folders, {root + "/project/served.dvp"});
    const bool told = TestSupport::waitUntil([] { return windowShown("Files not served"); }, {},
                                             std::chrono::seconds(60));
    const std::string log = folder.read("data/Corvane Dravik 10.0.0/dravik_log.txt");
    TestSupport::endDravikSession(program);
    EXPECT_TRUE(told) << "no \"Files not served\" box";
    EXPECT_NE(log.find("Warning: The game source folder " + root), std::string::npos) << log;
    EXPECT_NE(log.find("is not served to the device (\"Serve Files To Device\"): it is the home folder or contains it"),
              std::string::npos)
        << log;
}
