/*
 * Checks the Subversion menu that AppUtil builds for a file or a folder, and which of its items
 * are enabled for a given working copy status. The helpers read a menu back as plain label lists,
 * so a test compares order and content in one step. Each menu goes into a unique_ptr, because a
 * wxMenu attached to no menu bar or parent menu belongs to its creator.
 */
#include <gtest/gtest.h>

#include <memory>

#include <wx/menu.h>

#include "app/dravik/project/ui/AppUtilUI.h"

namespace {

// GetItemLabelText drops mnemonics and the shortcut text, so the comparison holds for the bare
// words, in menu order.
std::vector<std::string> labels(wxMenu* menu) {
    std::vector<std::string> out;
    for (wxMenuItem* item : menu->GetMenuItems()) out.push_back(item->GetItemLabelText().utf8_string());
    return out;
}

std::vector<std::string> enabled(wxMenu* menu) {
    std::vector<std::string> out;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsEnabled()) out.push_back(item->GetItemLabelText().utf8_string());
    }
    return out;
}

TEST(SvnMenu, ItemsForFilesAndFolders) {
    std::unique_ptr<wxMenu> file(AppUtil::appendSvnMenu(true));
    EXPECT_EQ(labels(file.get()), (std::vector<std::string>{"Diff", "Show Log", "Commit", "Update", "Blame", "Revert",
                                                            "Delete", "Lock", "Add"}));
    // The label lists say nothing about ids; this lookup ties the Blame id to its label.
    EXPECT_EQ(file->FindItem(ID_SVN_BLAME)->GetItemLabelText(), "Blame");
    std::unique_ptr<wxMenu> folder(AppUtil::appendSvnMenu(false));
    EXPECT_EQ(labels(folder.get()),
              (std::vector<std::string>{"Show Log", "Commit", "Update", "Revert", "Delete", "Lock", "Add"}));
}

TEST(SvnMenu, EnablingFollowsTheItemStatus) {
    struct Case {
        bool inWorkingCopy, versioned, modified;
        std::vector<std::string> file, folder;
    };
    // Expected labels per status, in menu order. With all three flags set everything but Add is
    // enabled; clearing modified takes away Commit and Revert, while Diff stays.
    const Case cases[] = {
        {false, false, false, {"Delete", "Add"}, {"Delete", "Add"}},
        // Scheduled for addition: in the working copy and modified, not yet versioned.
        {true, false, true, {"Commit", "Revert", "Delete"}, {"Commit", "Revert", "Delete"}},
        {true,
         true,
         true,
         {"Diff", "Show Log", "Commit", "Update", "Blame", "Revert", "Delete", "Lock"},
         {"Show Log", "Commit", "Update", "Revert", "Delete", "Lock"}},
        {true,
         true,
         false,
         {"Diff", "Show Log", "Update", "Blame", "Delete", "Lock"},
         {"Show Log", "Update", "Delete", "Lock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inWorkingCopy << c.versioned << c.modified);
        // A new menu for each case keeps the enabled state of the previous one from leaking in.
        std::unique_ptr<wxMenu> file(AppUtil::appendSvnMenu(true));
        AppUtil::enableSvnMenuItems(file.get(), c.inWorkingCopy, c.versioned, c.modified);
        EXPECT_EQ(enabled(file.get()), c.file);
        std::unique_ptr<wxMenu> folder(AppUtil::appendSvnMenu(false));
        AppUtil::enableSvnMenuItems(folder.get(), c.inWorkingCopy, c.versioned, c.modified);
        EXPECT_EQ(enabled(folder.get()), c.folder);
    }
}

}  // namespace
