/*
 * Text copied to the clipboard must read back unchanged, even when empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/common/Clipboard.h"
#include "support/ClipboardText.h"

using TestSupport::clipboardText;

TEST(Clipboard, CopiesUnicodeTextAndEmptyText) {
    // The literal is split before the e, which would otherwise be read as part of the hex escape.
    const std::string samples[] = {"plain",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e \xE2\x82\xAC \xE4\xB8\xAD",
                                   ""};
    for (const std::string& s : samples) {
        ASSERT_TRUE(SystemUtil::copyTextToClipboard(s)) << s;
        EXPECT_EQ(clipboardText(), s);
    }
}
