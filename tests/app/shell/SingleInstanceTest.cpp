/*
 * Locks and messages between program instances are tested against a private runtime folder, so an
 * instance running on the machine cannot interfere. A lock admits one holder per name. A server
 * listens under a name, accepts a message and replies, and the sender's call returns true only
 * after such an exchange.
 */
#include "base/platform/SingleInstance.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
class SingleInstanceTest : public ::testing::Test {
protected:
    TempDir folder;
    // The folder path ends in a slash, which is cut off here. The members initialise in this
    // order, so the folder exists before the environment points to it.
    const std::string dir = folder.path().substr(0, folder.path().size() - 1);
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.c_str()};
};
}  // namespace

TEST_F(SingleInstanceTest, OneHolderPerNameOtherNamesRunAlongside) {
    SingleInstance::Lock first, second, otherVersion;
    EXPECT_TRUE(first.acquire("Corvane Dravik 10.0.0"));
    EXPECT_FALSE(second.acquire("Corvane Dravik 10.0.0"));
    EXPECT_TRUE(otherVersion.acquire("Corvane Dravik 10.0.1"));
    first.release();
    EXPECT_TRUE(second.acquire("Corvane Dravik 10.0.0"));
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersCanEnterIsRefused) {
    // Mode 0755 lets other users enter the folder, which is enough for both the lock and the
    // folder lookup to refuse it.
    chmod(dir.c_str(), 0755);
    SingleInstance::Lock lock;
    EXPECT_FALSE(lock.acquire("Corvane Dravik 10.0.0"));
    EXPECT_EQ(SingleInstance::runtimeFolder(), "");
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(SingleInstance::runtimeFolder(), dir + "/");
}

TEST_F(SingleInstanceTest, TheSenderWaitsUntilTheMessageWasHandled) {
    SingleInstance::Server server;
    ASSERT_TRUE(server.listen("Corvane Dravik 10.0.0"));
    bool handled = false;
    std::thread runningInstance([&] {
        std::string message;
        int connection = -1;
        // Accept gives a negative value while nobody has connected, so this polls up to 500 times
        // at 10 ms, about five seconds.
        for (int i = 0; i < 500 && connection < 0; ++i) {
            connection = server.accept(message);
            if (connection < 0) usleep(10000);
        }
        ASSERT_GE(connection, 0);
        EXPECT_EQ(message, "CorvaneDravik.openFile");
        // Set before the reply, so a sender that really waits returns only after the handling is
        // done.
        handled = true;
        SingleInstance::Server::reply(connection);
    });
    EXPECT_TRUE(SingleInstance::send("Corvane Dravik 10.0.0", "CorvaneDravik.openFile"));
    runningInstance.join();
    EXPECT_TRUE(handled);
    EXPECT_FALSE(SingleInstance::send("Corvane Dravik 10.0.1", "CorvaneDravik.openFile"));
}

TEST_F(SingleInstanceTest, ASenderWaitsForAnInstanceThatIsStillStarting) {
    SingleInstance::Server server;
    std::thread startingInstance([&] {
        // The sender starts about 200 ms before anyone listens and has to keep trying instead of
        // failing at once.
        usleep(200 * 1000);
        ASSERT_TRUE(server.listen("Corvane Dravik 10.0.0"));
        std::string message;
        int connection = -1;
        for (int i = 0; i < 500 && connection < 0; ++i) {
            connection = server.accept(message);
            if (connection < 0) usleep(10000);
        }
        SingleInstance::Server::reply(connection);
    });
    EXPECT_TRUE(SingleInstance::send("Corvane Dravik 10.0.0", "CorvaneDravik.raise", 5000, 5000));
    startingInstance.join();
}

TEST_F(SingleInstanceTest, NoListenerMeansNothingWasHandled) {
    EXPECT_FALSE(SingleInstance::send("Corvane Dravik 10.0.0", "CorvaneDravik.raise", 100));
}
