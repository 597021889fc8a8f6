// The session controller pumps the debugger link on every update and its connected state
// follows the link: a game (debugpeer) connects, the frame hears of it, the game's script list
// is asked for, and the state falls back when the game goes.
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/session/SessionFrame.h"
#include "debugpeer/DebugPeer.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace {
// Stands in for the main window and logs the calls that matter here as short strings in order of
// arrival, so a test can compare the sequence. The other overrides do nothing or return an empty
// or false result.
struct ConnectionFrame : SessionFrame {
    std::vector<std::string> calls;
    void LoadLayout(DomXMLFile&) override {}
    void SaveLayout(DomXMLFile&) override {}
    bool OpenProject(const std::string&) override { return false; }
    std::string GetProjectFilePath() const override { return {}; }
    wxWindow* GetFrameWindow() override { return nullptr; }
    void SetConnectedState(bool connected) override { calls.push_back(connected ? "connected" : "disconnected"); }
    void UpdateTargetStatus() override { calls.push_back("target"); }
    void AddTargetOutput(const char* file, uint32_t line, double, const char*, uint8_t) override {
        calls.push_back("paused " + std::string(file) + ":" + std::to_string(line));
    }
    void SetRunState(bool, bool, bool) override {}
    bool ShowConnectionRequest(uint32_t, uint16_t, uint8_t, bool&, bool&, bool&) override { return false; }
    void WithdrawConnectionRequest(uint32_t) override {}
    void SetVariables(VariableTree, const ScriptKeyValue&, int32_t) override {}
    void BlankVariables() override {}
    void SetCallstack(uint32_t, const CallstackFrame*) override {}
    void ClearExecutionPoints() override {}
    void SetDocumentText(const char*, const char*) override {}
    void AppendLogText(const char* text, uint32_t length) override {
        // Takes the length from the argument, so the text needn't end in a null character.
        calls.push_back("log " + std::string(text, length));
    }
    void RefreshMemoryGrids() override {}
};

// Runs the session's update while waiting for the condition. Nothing else in the test pumps the
// session, so a plain wait would never see the link move on.
bool pumpUntil(CorvaneDravik& session, const std::function<bool()>& done) {
    return TestSupport::waitUntil(done, [&] { session.update(); });
}
}  // namespace

TEST(SessionControllerLink, UpdatePumpsTheLinkAndConnectedFollowsIt) {
    TempDir folders;
    folders.mkdir("program");
    folders.mkdir("profile");
    ConnectionFrame frame;
    CorvaneDravik session(folders / "program/", folders / "profile/", 0, 0x7F000001);
    session.getInterface().setDiscoveryPort(0);
    // The frame has to be set before the game connects, or it would miss the first state change.
    session.setFrame(&frame);
    EXPECT_FALSE(session.isConnected());

    debugpeer::DebugPeer game;
    // Asks the session for the port it really bound instead of assuming a number.
    ASSERT_TRUE(game.connect(session.getInterface().boundConnectionPort()));
    // Waits for both ends, since the peer may see the connection before the session has taken its
    // socket.
    ASSERT_TRUE(pumpUntil(session, [&] { return game.isConnected() && session.getInterface().hasClientSocket(); }));
    ASSERT_TRUE(game.sendGreeting(4));
    ASSERT_TRUE(pumpUntil(session, [&] { return session.isConnected(); }));
    // The whole list is compared, so the connection must have been reported once and nothing else
    // logged before it.
    EXPECT_EQ(frame.calls, std::vector<std::string>{"connected"});
    EXPECT_TRUE(BreakpointManager::instance().isConnected());

    // Hello, then the script list request of the new connection.
    std::vector<DebugMessageType> received;
    debugpeer::Packet packet;
    ASSERT_TRUE(pumpUntil(session, [&] {
        while (game.poll(packet)) received.push_back(packet.messageType());
        return received.size() >= 2;
    }));
    EXPECT_EQ(received[0], DebugMessageType::Hello);
    EXPECT_EQ(received[1], DebugMessageType::RequestScriptList);

    // A game message is dispatched by the controller's update.
    PausedMessage paused;
    paused.file = "scripts/main.lua";
    paused.line = 7;
    ASSERT_TRUE(game.send(DebugMessageType::Paused, paused));
    // The first entry is still "connected" from above, so the paused call is the second one.
    ASSERT_TRUE(pumpUntil(session, [&] { return frame.calls.size() >= 2; }));
    EXPECT_EQ(frame.calls[1], "paused scripts/main.lua:7");

    game.close();
    // The session learns of the closed peer only through its own updates, so the state has to be
    // waited for.
    ASSERT_TRUE(pumpUntil(session, [&] { return !session.isConnected(); }));
    EXPECT_EQ(frame.calls.back(), "disconnected");
    EXPECT_FALSE(BreakpointManager::instance().isConnected());
    // Detaches the frame before the locals are destroyed. The session is declared after the frame
    // and so goes first.
    session.setFrame(nullptr);
}
