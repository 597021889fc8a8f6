/*
 * Builds and updates the SVN submenu and wraps the two modal choosers. A window gets its menu from
 * appendSvnMenu and later passes it to enableSvnMenuItems with the flags of a status report; the
 * two are tied together only by the command ids. The choosers block until the dialog closes and
 * convert between UTF-8 text and the toolkit's strings.
 */
#include "app/dravik/project/ui/AppUtilUI.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include "base/PathUtil.h"

namespace AppUtil {

wxMenu* appendSvnMenu(bool forFile) {
    auto* menu = new wxMenu;
    if (forFile) menu->Append(ID_SVN_DIFF, "Diff");
    menu->Append(ID_SVN_LOG, "Show Log");
    menu->Append(ID_SVN_COMMIT, "Commit");
    menu->Append(ID_SVN_UPDATE, "Update");
    if (forFile) menu->Append(ID_SVN_BLAME, "Blame");
    menu->Append(ID_SVN_REVERT, "Revert");
    menu->Append(ID_SVN_DELETE, "Delete");
    menu->Append(ID_SVN_LOCK, "Lock");
    menu->Append(ID_SVN_ADD, "Add");
    return menu;
}

// Add is offered only outside a working copy; Commit and Revert need a modified item inside one.
void enableSvnMenuItems(wxMenu* menu, bool inWorkingCopy, bool versioned, bool modified) {
    const struct {
        int id;
        bool enabled;
    } rules[] = {
        {ID_SVN_DIFF, versioned},
        {ID_SVN_LOG, versioned},
        {ID_SVN_UPDATE, versioned},
        {ID_SVN_BLAME, versioned},
        {ID_SVN_LOCK, versioned},
        {ID_SVN_COMMIT, inWorkingCopy && modified},
        {ID_SVN_REVERT, inWorkingCopy && modified},
        {ID_SVN_DELETE, true},
        {ID_SVN_ADD, !inWorkingCopy},
    };
    for (const auto& rule : rules) {
        // A folder's menu has no Diff or Blame, and wxMenu::Enable expects an id that exists.
        if (menu->FindItem(rule.id) != nullptr) menu->Enable(rule.id, rule.enabled);
    }
}

std::string chooseDirectory(wxWindow* parent, const std::string& message, const std::string& defaultPath) {
    wxDirDialog dialog(parent, wxString::FromUTF8(message), wxString::FromUTF8(defaultPath), wxDD_DEFAULT_STYLE,
                       wxDefaultPosition, wxDefaultSize, "dirDialog");
    if (dialog.ShowModal() != wxID_OK) return std::string();
    return PathUtil::getNormalizedSeparators(dialog.GetPath().utf8_string());
}

std::string chooseFile(wxWindow* parent, const std::string& message, const std::string& wildcard, long style,
                       int* filterIndex, const std::string* defaultPath) {
    std::string folder;
    std::string file;
    // "/proj/src/a.lua" opens in "/proj/src/" with "a.lua" filled in. A path ending in '/' sets
    // only the folder, one without '/' only the name.
    if (defaultPath != nullptr) {
        const size_t slash = defaultPath->rfind('/');
        if (slash == std::string::npos) {
            file = *defaultPath;
        } else {
            folder = defaultPath->substr(0, slash + 1);
            file = defaultPath->substr(slash + 1);
        }
    }
    wxFileDialog dialog(parent, wxString::FromUTF8(message), wxString::FromUTF8(folder), wxString::FromUTF8(file),
                        wxString::FromUTF8(wildcard), style, wxDefaultPosition, wxDefaultSize, "fileDialog");
    if (dialog.ShowModal() != wxID_OK) return std::string();
    // On cancel the caller's value is left untouched.
    if (filterIndex != nullptr) *filterIndex = dialog.GetFilterIndex();
    return PathUtil::getNormalizedSeparators(dialog.GetPath().utf8_string());
}

}  // namespace AppUtil
