/*
 * Drives the shared navigation history through pushes and back and forward steps, and watches both
 * its entries and the events it sends. The fixture empties the history and points its target at a
 * recorder, which counts change events and notes each jump as file@position. The tests then
 * compare the current entry with the recorded jumps, since a step that can't move must leave both
 * alone.
 */
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/NavigationHistory.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <string>
#include <vector>

namespace {
// Records what the history sends to its target.
class Recorder : public wxEvtHandler {
public:
    Recorder() {
        Bind(EVT_NAVIGATION_HISTORY_CHANGED, [this](wxCommandEvent&) { ++changes; });
        Bind(EVT_GO_TO_FILE_LOCATION, [this](GoToFileLocationEvent& event) {
            jumps.push_back(event.file + "@" + std::to_string(event.value));
            EXPECT_FALSE(event.isLine);
            // Sampled inside the handler, because the flag is down again once goBack returns.
            // While it is up, push records nothing, so a jump can't add itself to the history.
            suspendedDuringJump = NavigationHistory::instance().suspended;
        });
    }
    int changes = 0;
    std::vector<std::string> jumps;
    bool suspendedDuringJump = false;
};

class NavigationHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        history.clear();
        history.suspended = false;
        history.target = &recorder;
    }
    // The history is a singleton that outlives the fixture, so it must let go of the recorder
    // before that member is destroyed.
    void TearDown() override { history.target = nullptr; }

    // Needs at least one recorded place, as the index isn't checked.
    std::string current() const { return history.entries[history.currentIndex].file; }

    wxInitializer init;
    NavigationHistory& history = NavigationHistory::instance();
    Recorder recorder;
};
}  // namespace

TEST_F(NavigationHistoryTest, BackAndForwardWalkTheRecordedPlaces) {
    history.push("src/a.lua", 10, 100);
    history.push("src/b.lua", 5, 50);
    history.push("src/c.lua", 7, 70);
    history.goBack(1);
    EXPECT_EQ(current(), "src/b.lua");
    history.goBack(1);
    EXPECT_EQ(current(), "src/a.lua");
    // Already at the oldest place: the entry stays and no third jump is sent.
    history.goBack(1);
    EXPECT_EQ(current(), "src/a.lua");
    EXPECT_EQ(recorder.jumps, (std::vector<std::string>{"src/b.lua@50", "src/a.lua@100"}));
    EXPECT_TRUE(recorder.suspendedDuringJump);
    EXPECT_FALSE(history.suspended);

    history.goForward(1);
    EXPECT_EQ(current(), "src/b.lua");
    history.push("src/d.lua", 1, 1);  // gives up c
    size_t jumps = recorder.jumps.size();
    history.goForward(1);
    EXPECT_EQ(current(), "src/d.lua");
    EXPECT_EQ(recorder.jumps.size(), jumps);
}

TEST_F(NavigationHistoryTest, SameFileAndLineOnlyUpdatesThePosition) {
    history.push("a.lua", 3, 30);
    // Line and position equal those of a.lua, so only the file name makes this a new place.
    history.push("b.lua", 3, 30);
    int changes = recorder.changes;
    history.push("b.lua", 3, 35);
    EXPECT_EQ(recorder.changes, changes);
    EXPECT_EQ(history.entries[history.currentIndex].position, 35);
    history.goBack(1);
    EXPECT_EQ(current(), "a.lua");
    history.goForward(1);
    EXPECT_EQ(recorder.jumps.back(), "b.lua@35");
}

TEST_F(NavigationHistoryTest, FirstRecordingRaisesNoChangeEventTheSecondDoes) {
    history.push("a.lua", 0, 0);
    EXPECT_EQ(recorder.changes, 0);
    // Same file but another line, which counts as a new place.
    history.push("a.lua", 1, 9);
    EXPECT_EQ(recorder.changes, 1);
}

TEST_F(NavigationHistoryTest, OnlyTheLast28PlacesAreReachable) {
    for (int i = 0; i < 40; ++i) history.push("f" + std::to_string(i) + ".lua", i, i);
    // 30 steps back from f39 would be f9, but the walk stops at the oldest reachable place.
    history.goBack(30);
    EXPECT_EQ(current(), "f12.lua");  // 40 - 28
    history.goBack(1);
    EXPECT_EQ(current(), "f12.lua");
    history.goForward(100);
    EXPECT_EQ(current(), "f39.lua");
}

TEST_F(NavigationHistoryTest, NothingIsRecordedWhileSuspended) {
    history.suspended = true;
    EXPECT_FALSE(history.push("a.lua", 1, 1));
    EXPECT_TRUE(history.empty());
}

TEST_F(NavigationHistoryTest, LabelsShowTheFileNameAndTheLineFromZero) {
    history.push("C:/mods/scripts/main.lua", 0, 0);
    EXPECT_EQ(history.entries[history.currentIndex].label, "main.lua: 0");
}
