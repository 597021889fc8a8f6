#pragma once
// A real TextEditBase in a shown frame, files in a temporary folder, the event loop pumped until
// a condition holds, and test doubles for the popups and the version control.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/SymbolPath.h"
#include "support/PumpUntil.h"
#include "support/ShownWindow.h"
#include "support/TempDir.h"

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using TestSupport::pumpEvents;

inline bool hasIndicatorAt(TextEditBase* editor, int indicator, int position) {
    return (editor->IndicatorAllOnFor(position) & (1 << indicator)) != 0;
}
using TestSupport::pumpUntil;

inline std::vector<uint32_t> linesOf(const std::string& path) {
    std::vector<uint32_t> lines;
    for (const auto& e : BreakpointManager::instance().getEntries())
        if (e.path == path) lines.push_back(e.line);
    return lines;
}

// Pixels of a grey (equal channels, darker than the background) in the 110 pixels starting 10
// after the end of the line, where a paused editor draws the elapsed time.
inline int greyPixelsAfterLine(TextEditBase* editor, const wxImage& shot, int line) {
    const wxPoint end = editor->PointFromPosition(editor->GetLineEndPosition(line));
    const int lineHeight = editor->TextHeight(line);
    int grey = 0;
    for (int y = std::max(end.y, 0); y < end.y + lineHeight && y < shot.GetHeight(); ++y)
        for (int x = end.x + 10; x < end.x + 120 && x < shot.GetWidth(); ++x) {
            const int r = shot.GetRed(x, y);
            if (r == shot.GetGreen(x, y) && r == shot.GetBlue(x, y) && r < 230) ++grey;
        }
    return grey;
}

inline wxPoint marginPoint(TextEditBase* editor, int line) {
    const int x = editor->GetMarginWidth(0) + editor->GetMarginWidth(1) / 2;
    const int y = editor->PointFromPosition(editor->PositionFromLine(line)).y + editor->TextHeight(line) / 2;
    return wxPoint(x, y);
}

// Clicks the margin beside a line until done() holds: another program on the display may take
// the pointer or cover the window for a moment.
inline bool clickUntil(wxFrame* frame, TextEditBase* editor, int line, const std::function<bool()>& done) {
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 20; ++attempt) {
        frame->Raise();
        pumpEvents();
        sim.MouseMove(editor->ClientToScreen(marginPoint(editor, line)));
        pumpEvents();
        sim.MouseClick();
        for (int i = 0; i < 30 && !done(); ++i) {
            pumpEvents();
            wxMilliSleep(10);
        }
        if (done()) return true;
    }
    return false;
}

// A plain text popup standing in for the popup family.
class FakePopups : public EditorPopupProvider {
public:
    wxWindow* createPopup(TextEditBase& editor, int kind) override {
        created.push_back(kind);
        auto* popup = new wxPopupWindow(&editor, wxBORDER_SIMPLE);
        new wxTextCtrl(popup, wxID_ANY, "", wxDefaultPosition, wxSize(300, 40), wxTE_MULTILINE | wxTE_READONLY);
        return popup;
    }
    void showText(wxWindow* popup, const std::string& text, const wxPoint& screenPoint) override {
        shownText = text;
        shownAt = screenPoint;
        popup->Move(screenPoint);
    }
    std::vector<int> created;
    std::string shownText;
    wxPoint shownAt;
};

// Records what the language editors ask of the popups.
class RecordingPopups : public FakePopups {
public:
    void requestCallTip(wxWindow*, const SymbolPath& path, int argumentIndex, const wxPoint&) override {
        callTips.push_back(path.toString() + "#" + std::to_string(argumentIndex));
    }
    void requestCompletion(wxWindow*, const SymbolPath& path, const wxPoint&,
                           const std::vector<std::string>& leaveOut) override {
        completions.push_back(path);
        leftOut = leaveOut;
    }
    void showSymbolInfo(wxWindow*, const SymbolPath& path, const wxPoint&) override { symbolInfos.push_back(path); }
    std::vector<std::string> callTips;
    std::vector<SymbolPath> completions;
    std::vector<std::string> leftOut;
    std::vector<SymbolPath> symbolInfos;
};

// Right-clicks the client point of the editor until its context menu opens; the labels of the
// top-level menu (with their mnemonics when asked), after inspect has seen the menu, which then
// closes with Escape.
inline std::vector<std::string> contextMenuLabels(wxFrame* frame, TextEditBase* editor, const wxPoint& client,
                                                  bool withMnemonics = false,
                                                  const std::function<void(wxMenu*)>& inspect = {}) {
    struct State {
        std::vector<std::string> labels;
        bool active = true;
    };
    auto state = std::make_shared<State>();
    // Bound after the editor's own handler, so it runs first: it looks once the menu is complete.
    editor->Bind(wxEVT_MENU_OPEN, [state, editor, withMnemonics, inspect](wxMenuEvent& event) {
        event.Skip();
        wxMenu* menu = event.GetMenu();
        if (!state->active || !menu || menu->GetParent()) return;
        editor->CallAfter([state, menu, withMnemonics, inspect] {
            if (!state->active) return;
            state->labels.clear();
            for (wxMenuItem* item : menu->GetMenuItems())
                if (!item->IsSeparator())
                    state->labels.push_back(
                        (withMnemonics ? item->GetItemLabel() : item->GetItemLabelText()).utf8_string());
            if (inspect) inspect(menu);
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
    });
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 10 && state->labels.empty(); ++attempt) {
        frame->Raise();
        sim.MouseMove(editor->ClientToScreen(client));
        pumpEvents();
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        pumpUntil([&] { return !state->labels.empty(); }, std::chrono::milliseconds(1000));
    }
    state->active = false;
    return state->labels;
}

class FakeVersionControl : public EditorVersionControl {
public:
    bool isVersioned(const std::string& path) override { return versioned; }
    void queryItemStatus(const std::string& path) override { queried.push_back(path); }
    bool versioned = true;
    std::vector<std::string> queried;
};

// An editor whose breakpoints may not sit on lines that begin with "--" (as the Lua editor's
// rule for comment lines), so the validation has something to drop.
class TestEditor : public TextEditBase {
public:
    using TextEditBase::TextEditBase;
    bool CanSetBreakpoint(int line) override { return !GetLine(line).StartsWith("--"); }
    void FillContextMenu(wxMenu* menu) override { menu->Append(wxID_HIGHEST + 1, "Own item"); }
    void RequestAnalysis() override { ++analysisRequests; }
    int analysisRequests = 0;
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        BreakpointManager::instance().removeAll();
        BreakpointManager::instance().setConnected(false);
        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxPoint(620, 320), wxSize(900, 600));
        ASSERT_TRUE(TestSupport::showWindow(frame));
    }
    void TearDown() override {
        TextEditBase::SetPopupProvider(nullptr);
        TextEditBase::SetVersionControl(nullptr);
        frame->Destroy();
        pumpEvents();
        BreakpointManager::instance().removeAll();
        BreakpointManager::instance().setConnected(false);
    }
    TestEditor* open(const std::string& name, const std::string& content, bool breakpoints = true) {
        dir.write(name, content);
        auto* editor = new TestEditor(dir / name, frame, wxID_ANY, breakpoints);
        frame->SendSizeEvent();
        EXPECT_TRUE(editor->LoadFile());
        pumpEvents();
        return editor;
    }
    std::string text(TextEditBase* editor) {
        const wxCharBuffer raw = editor->GetTextRaw();
        return raw.data() ? raw.data() : "";
    }

    TempDir dir;
    wxFrame* frame = nullptr;
};
