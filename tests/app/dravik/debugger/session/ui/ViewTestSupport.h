#pragma once
// Variable windows in a shown frame: answers built from small tables, a recording link behind a
// registry of the test's own, real input events, and the event loop pumped until a condition holds.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "app/dravik/debugger/protocol/ScriptOwned.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/VariableRequests.h"
#include "app/dravik/debugger/session/ui/VariableTreeView.h"
#include "support/PumpUntil.h"
#include "support/RecordingLink.h"
#include "support/ShownWindow.h"

namespace ViewTest {

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

struct Entry {
    ScriptKey key;
    ScriptValue value;
};
inline Entry named(const char* name, ScriptValue value) { return Entry{ScriptKey::makeString(name), value}; }
inline ScriptValue number(double v) { return ScriptValue::makeNumber(v); }
inline ScriptValue text(const char* v) { return ScriptValue::makeString(v); }
inline ScriptValue table(uint64_t id, std::initializer_list<Entry> entries) {
    std::vector<ScriptKeyValue> pairs;
    for (const Entry& e : entries) pairs.push_back(ScriptKeyValue{e.key, e.value});
    auto* array = new ScriptKeyValue[pairs.size()];
    for (size_t i = 0; i < pairs.size(); ++i) array[i] = pairs[i];
    ScriptValue value;
    value.type = ScriptValueType::Table;
    value.table.count = uint32_t(pairs.size());
    value.table.id = id;
    value.table.entries = pairs.empty() ? nullptr : array;
    value.table.label = nullptr;
    value.table.secondText = nullptr;
    if (pairs.empty()) delete[] array;
    return value;
}
// A table whose entries were not sent.
inline ScriptValue unloaded(uint64_t id, uint32_t count) { return ScriptValue::makeTable(id, count); }
// A whole-scope answer (nil key) of the given top-level variables.
inline OwnedScriptKeyValue scope(std::initializer_list<Entry> entries) {
    ScriptKeyValue pair;
    pair.value = table(1, entries);
    return OwnedScriptKeyValue::adopt(pair);
}
inline OwnedScriptKeyValue keyed(const ScriptKey& key, ScriptValue value) {
    ScriptKeyValue pair;
    pair.key = key;
    pair.key.deepCopy();
    pair.value = value;
    return OwnedScriptKeyValue::adopt(pair);
}
inline OwnedScriptKey path(const std::string& text) {
    ScriptKey key;
    EXPECT_TRUE(ScriptValueUtil::parsePath(text.data(), text.data() + text.size(), key)) << text;
    return OwnedScriptKey::adopt(key);
}

inline std::vector<std::string> rowNames(const VariableTreeView& view) {
    std::vector<std::string> names;
    for (const auto& row : view.GetRows()) names.push_back(view.NameText(row));
    return names;
}

// A locals or globals source: records "path depth".
struct RecordingSource : IVariableSource {
    std::vector<std::string> requests;
    void requestValue(const ScriptKey& p, uint32_t depth) override {
        requests.push_back(RecordingLink::keyText(p) + " " + std::to_string(depth));
    }
};

// Screenshot of the whole virtual display into the build folder (looked at by hand).
inline void screenshot(const std::string& name) {
    pumpEvents();
    wxMilliSleep(200);
    pumpEvents();
    wxExecute("import -window root " + std::string(DRAVIK_BINARY_DIR) + "/" + name + ".png", wxEXEC_SYNC);
}

class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        link.connected = true;
        registry.setInterface(&link);
        registry.setPaused(true);
        frame = new wxFrame(nullptr, wxID_ANY, "variables", wxPoint(40, 40), wxSize(900, 500));
        ASSERT_TRUE(TestSupport::showWindow(frame));
    }
    void TearDown() override {
        frame->Destroy();
        pumpEvents();
    }
    // A real click (or double-click) at a point of the window's client area.
    void click(wxWindow* window, wxPoint at, bool twice = false, int modifiers = 0) {
        // Two clicks closer than the double-click time would make one double-click.
        const wxLongLong since = wxGetLocalTimeMillis() - lastClick_;
        if (since < 700) wxMilliSleep(unsigned(700 - since.GetLo()));
        wxUIActionSimulator sim;
        frame->Raise();
        sim.MouseMove(window->ClientToScreen(at));
        settle();
        if (modifiers & wxMOD_SHIFT) sim.KeyDown(WXK_SHIFT);
        if (modifiers & wxMOD_CONTROL) sim.KeyDown(WXK_CONTROL);
        if (twice)
            sim.MouseDblClick();
        else
            sim.MouseClick();
        if (modifiers & wxMOD_CONTROL) sim.KeyUp(WXK_CONTROL);
        if (modifiers & wxMOD_SHIFT) sim.KeyUp(WXK_SHIFT);
        settle();
        lastClick_ = wxGetLocalTimeMillis();
    }
    // Input goes through the X server: give it a moment on a busy machine, then run the loop.
    static void settle() {
        pumpEvents();
        wxMilliSleep(40);
        pumpEvents();
    }
    void key(int code, int modifiers = 0) {
        wxUIActionSimulator sim;
        sim.Char(code, modifiers);
        settle();
    }
    void type(const std::string& text) {
        wxUIActionSimulator sim;
        sim.Text(text.c_str());
        settle();
    }
    // The point in the middle of a row's cell (column 1 Name, 2 Value, 3 Type).
    static wxPoint cellPoint(const VariableTreeView& view, int row, int column) {
        const int left = column == 1 ? view.GetRows()[size_t(row)].textX : view.GetEdge(column - 2);
        const int right = view.GetEdge(column - 1);
        return wxPoint((left + right) / 2, view.GetHeaderHeight() + (row - view.GetTopRow()) * view.GetRowHeight() +
                                               view.GetRowHeight() / 2);
    }
    static wxPoint expanderPoint(const VariableTreeView& view, int row) {
        const auto& r = view.GetRows()[size_t(row)];
        return wxPoint(
            r.indentX + view.GetRowHeight() / 2,
            view.GetHeaderHeight() + (row - view.GetTopRow()) * view.GetRowHeight() + view.GetRowHeight() / 2);
    }

    RecordingLink link;
    VariableRequestRegistry registry;
    wxFrame* frame = nullptr;
    wxLongLong lastClick_ = 0;
};

}  // namespace ViewTest
