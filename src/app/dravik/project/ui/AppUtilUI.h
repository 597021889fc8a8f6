#pragma once

#include "app/dravik/commands/CommandIds.h"

#include <string>

class wxMenu;
class wxWindow;

// Window helpers that several windows share: the modal file and folder choosers and the "SVN"
// context submenu.
namespace AppUtil {

// The SVN submenu's items carry the commands' ids (ID_SVN_DIFF ... ID_SVN_ADD of CommandIds.h),
// handled by the window that shows the menu.

// A new SVN submenu ("Diff" and "Blame" only for a file); the caller's menu takes it over.
wxMenu* appendSvnMenu(bool forFile);
// Enables the items present in an SVN submenu from an item-status report.
void enableSvnMenuItems(wxMenu* menu, bool inWorkingCopy, bool versioned, bool modified);

// Paths go in and come out as UTF-8 with '/' separators; an empty result means the user
// cancelled.
std::string chooseDirectory(wxWindow* parent, const std::string& message, const std::string& defaultPath);
// style: the toolkit's file-dialog flags (wxFD_OPEN, wxFD_FILE_MUST_EXIST, wxFD_SAVE, ...).
// filterIndex (may be null) receives the chosen filter on OK.
std::string chooseFile(wxWindow* parent, const std::string& message, const std::string& wildcard, long style,
                       int* filterIndex, const std::string* defaultPath);

}  // namespace AppUtil
