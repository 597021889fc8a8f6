#pragma once
// The web pages the Help menu opens. The host names are settings of our own: the environment
// variables DRAVIK_DOCUMENTATION_HOST and DRAVIK_FORUM_HOST override the defaults.

#include <functional>
#include <string>

namespace AppLinks {
std::string documentationUrl(const std::string& pathAndAnchor);
std::string forumUrl(const std::string& path);
// Opens an https address in the default browser; a failure is logged with the address.
void open(const std::string& url);
// Replaces the browser launch (tests record the addresses instead).
void setOpener(std::function<void(const std::string&)> opener);
}  // namespace AppLinks
