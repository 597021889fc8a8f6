#pragma once
// The clipboard, through the GUI toolkit. Call on the UI thread.

#include <string_view>

namespace SystemUtil {

// Puts UTF-8 text on the clipboard as Unicode text; false when the clipboard cannot be opened
// or refuses the data.
bool copyTextToClipboard(std::string_view text);

}  // namespace SystemUtil
