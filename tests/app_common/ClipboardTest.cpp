#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <string>

#include "app/common/Clipboard.h"

namespace {

std::string clipboardText() {
    wxClipboardLocker locker;
    if (!locker) return "<no clipboard>";
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return "<no text>";
    return std::string(data.GetText().utf8_str());
}

}  // namespace

TEST(Clipboard, CopiesUnicodeTextAndEmptyText) {
    const std::string samples[] = {"plain",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e \xE2\x82\xAC \xE4\xB8\xAD",
                                   ""};
    for (const std::string& s : samples) {
        ASSERT_TRUE(SystemUtil::copyTextToClipboard(s)) << s;
        EXPECT_EQ(clipboardText(), s);
    }
}
