#pragma once
// Web addresses in the user's browser, through the GUI toolkit (the desktop's handler, then
// xdg-open). Call on the UI thread.

#include <string>

namespace SystemUtil {

// Opens the address in the default browser. When no browser could be started (a machine
// without xdg-open), the address is logged so the user can open it by hand, and the result is
// false.
bool openInBrowser(const std::string& url);

}  // namespace SystemUtil
