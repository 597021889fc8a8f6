// The script console: the wrapping rule, Ctrl+Return from real keys (a plain Return adds a
// line, white space alone sends nothing), the echo, and answers printed two levels deep.
#include "app/dravik/debugger/session/ui/ViewTestSupport.h"

#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>

#include "app/dravik/debugger/session/DebugEvents.h"
#include "app/dravik/debugger/session/ui/ConsoleCtrl.h"
#include "app/dravik/shell/DravikEvents.h"

using namespace ViewTest;

namespace {

class Console : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        console = new ConsoleCtrl(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(console, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        // The test frame answers as the main frame does without a game.
        frame->Bind(EVT_RUN_CONSOLE_COMMAND, [this](RunConsoleCommandEvent& e) { sent.push_back(e.command); });
        pumpEvents();
    }
    std::string output() { return console->GetOutput()->GetValue().utf8_string(); }
    ConsoleCtrl* console = nullptr;
    std::vector<std::string> sent;
};

TEST_F(Console, WrapsOnlySingleLinesWithoutReturnPrintOrEquals) {
    const std::pair<std::string, std::string> cases[] = {
        {"x", "return x"},
        {"player.health", "return player.health"},
        {"a = 5", "a = 5"},
        {"a == 5", "a == 5"},
        {"print(a)", "print(a)"},
        {"printTable(t)", "printTable(t)"},
        {"returnValue", "returnValue"},
        {"local a = 1\na", "local a = 1\na"},
    };
    for (const auto& [typed, wire] : cases) {
        sent.clear();
        console->RunCommand(typed);
        EXPECT_EQ(sent, std::vector<std::string>{wire}) << typed;
        EXPECT_EQ(console->GetLastCommand(), typed);
        // The echo shows the command as typed, never the prefix.
        EXPECT_EQ(output().substr(output().size() - typed.size() - 3), "> " + typed + "\n");
    }
}

TEST_F(Console, CtrlReturnSubmitsTheTrimmedInput) {
    console->GetInput()->SetFocus();
    pumpEvents();
    type("  player.health  ");
    key(WXK_RETURN);  // a plain Return adds a line
    EXPECT_TRUE(sent.empty());
    key(WXK_RETURN, wxMOD_CONTROL);
    EXPECT_EQ(sent, std::vector<std::string>{"return player.health"});
    EXPECT_EQ(console->GetInput()->GetText(), "");
    EXPECT_EQ(output(), "> player.health\n");
    // White space alone sends nothing and stays in the input.
    type("   ");
    key(WXK_RETURN, wxMOD_CONTROL);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(console->GetInput()->GetText(), "   ");
}

TEST_F(Console, AnswersPrintTablesTwoLevelsDeep) {
    console->RunCommand("t");
    ScriptValue inner = table(3, {named("deep", table(4, {named("x", number(1))})), named("empty", table(5, {}))});
    OwnedScriptKeyValue answer = keyed(ScriptKey{}, table(2, {named("level1", inner)}));
    VariableGetFullDataEvent event(EVT_VARIABLE_GET_FULL_DATA);
    event.entryCount = 1;
    event.entries = &answer.get();
    console->GetEventHandler()->ProcessEvent(event);
    const std::string shown = output();
    EXPECT_EQ(shown.substr(0, 4), "> t\n");
    EXPECT_NE(shown.find("level1: {"), std::string::npos) << shown;
    EXPECT_NE(shown.find("deep: {...}"), std::string::npos) << shown;
    EXPECT_NE(shown.find("empty: {}"), std::string::npos) << shown;
    screenshot("script_console");
    // An answer without entries prints nothing.
    const std::string before = output();
    VariableGetFullDataEvent none(EVT_VARIABLE_GET_FULL_DATA);
    console->GetEventHandler()->ProcessEvent(none);
    EXPECT_EQ(output(), before);
}

// Dragged with the real mouse down to the bottom, the sash leaves the input one line: it neither
// vanishes nor takes the input away.
TEST_F(Console, TheInputStaysOneLineHighWhenItsSashIsDraggedToTheBottom) {
    auto* splitter = static_cast<wxSplitterWindow*>(console->GetInput()->GetParent());
    ASSERT_TRUE(pumpUntil([&] { return splitter->GetSashPosition() > splitter->GetClientSize().y / 2; }));
    const wxPoint sash = splitter->ClientToScreen(
        wxPoint(splitter->GetClientSize().x / 2, splitter->GetSashPosition() + splitter->GetSashSize() / 2));
    wxUIActionSimulator mouse;
    mouse.MouseMove(sash);
    settle();
    mouse.MouseDown();
    settle();
    for (int step = 1; step <= 10; ++step) {
        mouse.MouseMove(sash + wxPoint(0, step * (splitter->GetClientSize().y - splitter->GetSashPosition()) / 10 + 40));
        settle();
    }
    mouse.MouseUp();
    settle();
    EXPECT_TRUE(splitter->IsSplit());
    EXPECT_GE(console->GetInput()->GetClientSize().y, console->GetInput()->TextHeight(0));
    screenshot("script_console_sash_at_bottom");
}

}  // namespace
