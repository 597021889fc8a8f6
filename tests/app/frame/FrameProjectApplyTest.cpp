// A project whose search root is a folder that takes long to walk, applied in the real frame with
// the program's own analysis: the window keeps handling events while the project's Lua files are
// listed, the analysis gets exactly the files `find` sees, and a newer project stops the walk.

#include "FrameTestSupport.h"

#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"

#include "support/LinkedLevels.h"
#include "support/Screenshot.h"

#include <wx/statusbr.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using TestSupport::findFiles;

class FrameProjectApply : public FrameFixture {
protected:
    struct Update {
        Clock::time_point at;
        std::set<std::string> files;
    };

    void TearDown() override {
        ticker.Stop();
        closeFrame();
        SearchEngine::instance().setRoots(nullptr, {});
        ProjectModel::instance().reset();
    }

    // A project in <root><name>/ with its own folder as the source and, unless empty, gameSource
    // as the game's source folder, a search root too.
    std::string writeProject(const std::string& name, const std::string& gameSource) {
        const std::string mod = root + name + "/";
        fs::create_directories(mod + "scripts");
        writeFile(mod + "main.lua", "print('main')\n");
        writeFile(mod + "scripts/util.lua", "function util() end\n");
        const std::string path = mod + name + ".dvp";
        const std::string game =
            gameSource.empty() ? "" : "    <gameSourceDirectory>" + gameSource + "</gameSourceDirectory>\n";
        writeFile(path,
                  "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"no\" ?>\n"
                  "<corvaneDravikProject version=\"1\"" + freeProjectPorts() + ">\n"
                      "    <projectName>" + name + "</projectName>\n"
                      "    <projectSources><source path=\"./\" /></projectSources>\n" + game +
                      "</corvaneDravikProject>\n");
        return path;
    }

    // Records the frame's symbol updates and a 10 ms timer's ticks from here on.
    void watch() {
        frame->Bind(EVT_LUA_SYMBOL_UPDATE, [this](wxCommandEvent& event) {
            const auto& update = static_cast<LuaSymbolUpdateEvent&>(event);
            updates.push_back({Clock::now(), {update.files.begin(), update.files.end()}});
            event.Skip();
        });
        ticker.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ticks.push_back(Clock::now()); });
        ticker.Start(10);
    }

    // The longest time in [from, to] in which the event loop ran no timer tick, the time of the
    // test's own screenshot not counted.
    std::chrono::milliseconds longestStall(Clock::time_point from, Clock::time_point to) const {
        Clock::duration longest{};
        Clock::time_point last = from;
        auto gap = [&](Clock::time_point end) {
            Clock::duration length = end - last;
            const Clock::time_point overlapFrom = std::max(last, shotFrom), overlapTo = std::min(end, shotTo);
            if (overlapTo > overlapFrom) length -= overlapTo - overlapFrom;
            longest = std::max(longest, length);
            last = end;
        };
        for (Clock::time_point tick : ticks)
            if (tick > from && tick <= to) gap(tick);
        gap(to);
        return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
    }

    static long long ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

    wxTimer ticker;
    std::vector<Clock::time_point> ticks;
    std::vector<Update> updates;
    Clock::time_point shotFrom, shotTo;
};

TEST_F(FrameProjectApply, TheWindowKeepsRunningWhileAHugeSearchRootIsListedAndANewerProjectStopsIt) {
    const std::string huge = TestSupport::writeLinkedLevels(root + "huge/", 16, 60);
    const std::string big = writeProject("big", huge);
    const std::string small = writeProject("small", "");
    const std::set<std::string> bigFiles = findFiles({root + "big/", huge}, "*.lua");
    const std::set<std::string> smallFiles = findFiles({root + "small/"}, "*.lua");
    ASSERT_EQ(bigFiles.size(), 3u);
    ASSERT_EQ(smallFiles.size(), 2u);
    openFrame();
    watch();

    // The whole listing: from the open to the symbol update of the project's Lua files.
    const Clock::time_point opened = Clock::now();
    ASSERT_TRUE(frame->OpenProject(big));
    const Clock::time_point returned = Clock::now();
    // The window as the user sees it while the listing runs: the project applied and shown.
    ASSERT_TRUE(pumpUntil([&] { return Clock::now() - returned > std::chrono::milliseconds(300); }));
    shotFrom = Clock::now();
    if (updates.empty()) TestSupport::screenshotOf(frame, "project-apply-listing.png");
    shotTo = Clock::now();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(3).utf8_string().rfind("Listening on port ", 0), 0u);
    ASSERT_TRUE(pumpUntil([&] { return !updates.empty(); }, std::chrono::minutes(4)));
    const Clock::time_point listed = updates.front().at;
    EXPECT_EQ(updates.front().files, bigFiles);
    const long long listing = ms(listed - opened);
    // Too small a folder would show nothing: the walk must take a good while on this machine.
    ASSERT_GE(listing, 1000) << "the linked levels are walked too fast to tell a stalled window";
    const long long stall = longestStall(opened, listed).count();
    EXPECT_LT(stall, listing / 4) << "open took " << ms(returned - opened) << " ms, the listing " << listing << " ms";

    // The big project again, and before its listing ends the small one: the small one's files
    // come soon, the big one's never.
    updates.clear();
    const Clock::time_point again = Clock::now();
    ASSERT_TRUE(frame->OpenProject(big));
    ASSERT_TRUE(pumpUntil([&] { return Clock::now() - again > std::chrono::milliseconds(200); }));
    ASSERT_TRUE(updates.empty()) << "the big project was listed in " << ms(Clock::now() - again) << " ms";
    ASSERT_TRUE(frame->OpenProject(small));
    ASSERT_TRUE(pumpUntil([&] { return !updates.empty(); }));
    EXPECT_LT(ms(updates.front().at - again), listing / 2);
    ASSERT_TRUE(pumpUntil([&] { return Clock::now() - updates.front().at > std::chrono::milliseconds(500); }));
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates.front().files, smallFiles);
}
