// The frame's timer pumps the debug session: a game (debugpeer) connecting, naming its platform,
// pausing and leaving shows in the status bar and the debug toolbar of the real window.
#include "FrameTestSupport.h"

#include "app/dravik/commands/CommandIds.h"
#include "debugpeer/DebugPeer.h"

#include <wx/statusbr.h>
#include <wx/toolbar.h>


class FrameDebugSessionTest : public FrameFixture {};

TEST_F(FrameDebugSessionTest, ConnectionPlatformPauseAndDisconnectShowInTheFrame) {
    CorvaneDravikFrame* window = openFrame();
    session->getInterface().setDiscoveryPort(0);
    wxStatusBar* status = window->GetStatusBar();
    wxToolBar* tools = window->GetDebugToolbar();
    EXPECT_EQ(status->GetStatusText(1), "Remote Target: Not connected (Press F10 on target to connect)");

    debugpeer::DebugPeer game;
    ASSERT_TRUE(game.connect(session->getInterface().boundConnectionPort()));
    ASSERT_TRUE(pumpUntil([&] { return game.isConnected() && session->getInterface().hasClientSocket(); }));
    ASSERT_TRUE(game.sendGreeting(4));
    ASSERT_TRUE(pumpUntil([&] { return session->isConnected(); }));
    EXPECT_TRUE(tools->GetToolEnabled(ID_STOP_DEBUG));

    TargetPlatformMessage platform;
    platform.platform = 5;
    ASSERT_TRUE(game.send(DebugMessageType::TargetPlatform, platform));
    ASSERT_TRUE(pumpUntil([&] { return status->GetStatusText(1).Contains("Nintendo Switch on "); }))
        << status->GetStatusText(1);

    PausedMessage paused;
    paused.file = "scripts/main.lua";
    paused.line = 3;
    ASSERT_TRUE(game.send(DebugMessageType::Paused, paused));
    ASSERT_TRUE(pumpUntil([&] { return tools->GetToolEnabled(ID_STEP_OVER); }));
    EXPECT_FALSE(tools->GetToolEnabled(ID_BREAK_ALL));
    // The transfer rate replaces "N/C" once the first second of the session has passed.
    ASSERT_TRUE(pumpUntil([&] { return status->GetStatusText(4).StartsWith("D: "); })) << status->GetStatusText(4);
    EXPECT_TRUE(status->GetStatusText(4).Matches("D: *.* KB/s, U: *.* KB/s"));
    window->Raise();
    pump();
    std::system(("import -window root '" + std::string(DRAVIK_BINARY_DIR) + "/frame_debug_session.png' 2>/dev/null").c_str());

    game.close();
    ASSERT_TRUE(pumpUntil([&] { return !session->isConnected(); }));
    EXPECT_EQ(status->GetStatusText(1), "Remote Target: Not connected (Press F10 on target to connect)");
    EXPECT_FALSE(tools->GetToolEnabled(ID_STEP_OVER));
    EXPECT_FALSE(tools->GetToolEnabled(ID_STOP_DEBUG));
}
