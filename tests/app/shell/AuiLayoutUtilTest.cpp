/*
 * Checks that a window layout string can be split into entries, scaled and written back without
 * loss. One sample string feeds parsePerspective, which fills a vector of entries, and
 * buildPerspective turns such a vector back into text. Both take a scale factor, so a parse by
 * 1/1.5 followed by a build by 1.5 has to give the starting sizes again.
 */
#include "app/dravik/layout/AuiLayoutUtil.h"

#include <gtest/gtest.h>

namespace {
const char* const sample =
    "layout2|name=Project Browser;caption=Project Browser;state=2099196;dir=4;layer=0;row=1;pos=0;prop=100000;"
    "bestw=300;besth=120;minw=-1;minh=-1;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=450;floath=-1|"
    "dock_size(4,0,1)=302|";
}

TEST(AuiLayoutUtil, ParsesPanesDockSizesAndOtherEntries) {
    std::vector<AuiPaneLayout> entries;
    AuiLayoutUtil::parsePerspective(sample, 1.0f, entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].isPane);
    EXPECT_EQ(entries[0].raw, "layout2");
    const AuiPaneLayout& pane = entries[1];
    EXPECT_TRUE(pane.isPane);
    EXPECT_EQ(pane.name, "Project Browser");
    EXPECT_EQ(pane.caption, "Project Browser");
    EXPECT_EQ(pane.state, 2099196);
    EXPECT_EQ(pane.dir, 4);
    EXPECT_EQ(pane.row, 1);  // the "row" inside "Project Browser" is no row item
    EXPECT_EQ(pane.prop, 100000);
    EXPECT_EQ(pane.bestw, 300);
    EXPECT_EQ(pane.floatw, 450);
    // The sample has no compare fields, so this is the value a pane keeps when the text doesn't
    // set one.
    EXPECT_EQ(pane.comparew, -1);
    EXPECT_TRUE(entries[2].isDockSize);
    // For a dock size the name is the first number in the parentheses, while raw keeps the whole
    // entry for writing back.
    EXPECT_EQ(entries[2].name, "4");
    EXPECT_EQ(entries[2].raw, "dock_size(4,0,1)=302");
}

TEST(AuiLayoutUtil, ScalesSizesButNotPositionsOrDockSizes) {
    std::vector<AuiPaneLayout> entries;
    AuiLayoutUtil::parsePerspective(sample, 1.0f / 1.5f, entries);
    EXPECT_EQ(entries[1].bestw, 200);
    EXPECT_EQ(entries[1].besth, 80);
    // -1 is kept as it is and not scaled; the build below therefore writes it back unchanged.
    EXPECT_EQ(entries[1].minw, -1);
    EXPECT_EQ(entries[1].floatx, -1);
    std::string text = AuiLayoutUtil::buildPerspective(entries, 1.5f, false);
    EXPECT_NE(text.find("bestw=300;besth=120;"), std::string::npos);
    EXPECT_NE(text.find("dock_size(4,0,1)=302|"), std::string::npos);
    EXPECT_EQ(text.find("comparew"), std::string::npos);
}

TEST(AuiLayoutUtil, StoredSizesDoNotDriftOverManyRuns) {
    for (float scale : {1.25f, 1.5f, 1.75f, 2.0f}) {
        for (int size = 50; size < 400; size += 7) {
            int stored = AuiLayoutUtil::scaleSize(size, 1.0f / scale);
            int loaded = AuiLayoutUtil::scaleSize(stored, scale);
            int storedAgain = AuiLayoutUtil::scaleSize(loaded, 1.0f / scale);
            // Only the stored value has to be stable, not the loaded one. Size 57 at 2.0 can't be
            // halved to a whole number, so it loads as an even number, yet storing that again
            // gives the same half.
            EXPECT_EQ(storedAgain, stored) << size << " at " << scale;
        }
    }
}

TEST(AuiLayoutUtil, BuildWritesCompareFieldsOnRequestAndRoundTrips) {
    std::vector<AuiPaneLayout> entries;
    AuiLayoutUtil::parsePerspective(sample, 1.0f, entries);
    entries[1].comparew = 250;
    entries[1].compareh = 100;
    std::string stored = AuiLayoutUtil::buildPerspective(entries, 1.0f, true);
    EXPECT_NE(stored.find(";floath=-1;comparew=250;compareh=100|"), std::string::npos);
    std::vector<AuiPaneLayout> again;
    AuiLayoutUtil::parsePerspective(stored, 1.0f, again);
    // Comparing the whole text covers field order and the entries that aren't panes as well.
    EXPECT_EQ(AuiLayoutUtil::buildPerspective(again, 1.0f, true), stored);
    EXPECT_EQ(again[1].comparew, 250);
}
