/*
 * Builds help page addresses and opens them, either through a replaceable callback held in one
 * function-local static or, when none is set, in the system browser.
 */
#include "app/dravik/shell/AppLinks.h"

#include "app/common/Browser.h"


#include <cstdlib>

namespace {
std::function<void(const std::string&)>& opener() {
    static std::function<void(const std::string&)> current;
    return current;
}

std::string host(const char* variable, const char* fallback) {
    // A variable set to empty text counts as unset.
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}
}  // namespace

namespace AppLinks {
std::string documentationUrl(const std::string& pathAndAnchor) {
    // Nothing is inserted after the host, so the path must bring its own leading slash.
    return "https://" + host("DRAVIK_DOCUMENTATION_HOST", "docs.corvane-engine.com") + pathAndAnchor;
}

std::string forumUrl(const std::string& path) {
    return "https://" + host("DRAVIK_FORUM_HOST", "forum.corvane-engine.com") + path;
}

void open(const std::string& url) {
    if (opener()) {
        opener()(url);
        return;
    }
    static_cast<void>(SystemUtil::openInBrowser(url));  // a failure is logged with the address
}

// Passing an empty function restores the browser launch.
void setOpener(std::function<void(const std::string&)> newOpener) { opener() = std::move(newOpener); }
}  // namespace AppLinks
