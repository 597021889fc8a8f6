// The frame's part of the settings file: window place, tool notebooks, docking perspective,
// recent lists and the small state of other windows; and the shortcuts applied to the UI.
#include "app/dravik/project/ui/ErrorListCtrl.h"
#include "app/dravik/project/ui/FilesTreeCtrl.h"
#include "app/dravik/project/ui/ProjectExplorerCtrl.h"
#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/frame/CorvaneDravikFrame.h"
#include "app/dravik/search/ui/FindReplaceDialog.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/shell/ShortcutRegistry.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/FileUtil.h"
#include "base/StringUtil.h"
#include "base/xml/DomXMLFile.h"

#include <wx/aui/framemanager.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <algorithm>
#include <strings.h>

namespace {
// A missing key reads as empty text, so callers cannot tell it from a blank value. The null test
// is needed because a std::string must not be built from a null pointer.
std::string value(DomXMLFile& document, const char* key) {
    const char* text = document.getValue(key);
    return text ? text : "";
}

// Missing or empty text gives 0. Unlike selectionValue, the end of the parsed number is not looked
// at, so trailing text goes unnoticed.
int32_t intValue(DomXMLFile& document, const char* key) {
    int32_t number = 0;
    const char* text = document.getValue(key);
    if (text && *text) StringUtil::parseInt(text, number);
    return number;
}

// A page index: used when the text ends after the number or continues with '.', else 0.
int32_t selectionValue(DomXMLFile& document, const char* key) {
    const char* text = document.getValue(key);
    if (!text || !*text) return 0;
    int32_t number = 0;
    const char* end = StringUtil::parseInt(text, number);
    // A null end means that no number was read. "2" and "2.0" give page 2, while "2px" gives 0,
    // the first page.
    if (!end || (*end != '\0' && *end != '.')) return 0;
    return number;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    StringUtil::split(text, ";", parts, true, false);
    return parts;
}

// Each title is followed by the separator, the last one too: pages "Log" and "Watch" give
// "Log;Watch;". LoadLayout splits at the same character, so a page title must not contain ';'.
std::string joinTitles(wxAuiNotebook* notebook) {
    std::string text;
    for (size_t i = 0; i < notebook->GetPageCount(); ++i) text += notebook->GetPageText(i).utf8_string() + ";";
    return text;
}

void setInt(DomXMLFile& document, const char* key, long number) {
    document.setValue(key, std::to_string(number).c_str());
}
}  // namespace

namespace AuiLayoutUtil {
// Replaces out with the manager's present layout and notes each pane's best size in comparew and
// compareh. LoadLayout calls it before a stored layout is applied, so the result describes the
// program's own defaults. The scale passed is one over the display's, which keeps the sizes
// independent of the display.
void capturePerspective(wxAuiManager& manager, float scale, std::vector<AuiPaneLayout>& out) {
    out.clear();
    parsePerspective(manager.SavePerspective().utf8_string(), scale, out);
    for (AuiPaneLayout& entry : out) {
        // Only pane entries have a pane in the manager to ask; dock sizes and other entries keep
        // what the parser gave them.
        if (!entry.isPane) continue;
        wxAuiPaneInfo& pane = manager.GetPane(wxString::FromUTF8(entry.name));
        if (!pane.IsOk()) continue;
        entry.comparew = scaleSize(pane.best_size.x, scale);
        entry.compareh = scaleSize(pane.best_size.y, scale);
    }
}

}  // namespace AuiLayoutUtil

// Restores the frame from the settings file. The order matters in two places: the tool notebooks
// get their pages before a page is selected, and the default panes are captured before the stored
// perspective replaces them.
void CorvaneDravikFrame::LoadLayout(DomXMLFile& settings) {
    int32_t x = intValue(settings, "dravik.windowLayout#x");
    int32_t y = intValue(settings, "dravik.windowLayout#y");
    int32_t width = intValue(settings, "dravik.windowLayout#width");
    int32_t height = intValue(settings, "dravik.windowLayout#height");
    // Moved before maximizing, because a window maximizes on the display it stands on. SaveLayout
    // stores a maximized frame's display corner for this purpose.
    Move(x, y);
    // The frame never opens smaller than 1280 by 720. Missing sizes read as 0 and give that
    // minimum; a stored 1000 by 900 opens as 1280 by 900.
    if (StringUtil::equalsNoCase(value(settings, "dravik.windowLayout#maximize"), "true"))
        Maximize(true);
    else
        SetSize(std::max(width, 1280), std::max(height, 720));

    std::string content1 = value(settings, "dravik.windowLayout#note1Content");
    std::string content2 = value(settings, "dravik.windowLayout#note2Content");
    // One empty list is a valid state, as all pages may sit in the other notebook. Only when both
    // are empty, as with a new settings file, is the default set of pages used.
    if (!content1.empty() || !content2.empty()) {
        FillToolNotebooks(splitList(content1), toolNotebook1_);
        FillToolNotebooks(splitList(content2), toolNotebook2_);
        errorList_->UpdatePageBitmap();
    } else {
        ResetToolNotebooks();
    }
    int32_t selection1 = selectionValue(settings, "dravik.windowLayout#note1Sel");
    int32_t selection2 = selectionValue(settings, "dravik.windowLayout#note2Sel");
    // The sign is tested before the cast, since -1 would turn into a huge size_t. SaveLayout
    // writes -1 for a notebook without pages, and a stored index may also lie past the pages
    // restored now.
    if (selection1 >= 0 && static_cast<size_t>(selection1) < toolNotebook1_->GetPageCount())
        toolNotebook1_->SetSelection(selection1);
    if (selection2 >= 0 && static_cast<size_t>(selection2) < toolNotebook2_->GetPageCount())
        toolNotebook2_->SetSelection(selection2);

    projectExplorer_->SetFilterState(value(settings, "dravik.windowLayout#projectExplorer"));
    // Tested for presence first: intValue would read a missing mask as 0 and overwrite the list's
    // own setting.
    if (!value(settings, "dravik.windowLayout#errorList").empty())
        errorList_->SetFilterMask(intValue(settings, "dravik.windowLayout#errorList"));

    // SaveLayout writes the recent lists back to front, so the entry at the front of the list is
    // added last here. Paths that fail the type check are left out, as is the empty piece a
    // trailing ';' may give.
    for (const std::string& path : splitList(value(settings, "dravik.recentFiles")))
        if (!path.empty() && FileUtil::getPathType(path.c_str()) == 1) AddRecentFile(path);
    for (const std::string& path : splitList(value(settings, "dravik.recentProjects")))
        if (!path.empty() && FileUtil::getPathType(path.c_str()) == 1) AddRecentProject(path);

    float scale = GetScaleFactor(this);
    // Must run before LoadPerspective below, after which the manager would report the user's
    // layout. SaveLayout needs defaultPanes_ as well.
    AuiLayoutUtil::capturePerspective(aui_, 1.0f / scale, defaultPanes_);
    std::string perspective = value(settings, "dravik.windowLayout#perspective");
    if (!perspective.empty()) {
        // Starts from the defaults and takes over only stored entries with a matching name. A pane
        // added to the program since the save keeps its default place, and a stored pane the
        // program no longer has is ignored.
        std::vector<AuiPaneLayout> working = defaultPanes_;
        std::vector<AuiPaneLayout> stored;
        AuiLayoutUtil::parsePerspective(perspective, 1.0f, stored);
        for (AuiPaneLayout& pane : working) {
            if (!pane.isPane && !pane.isDockSize) continue;
            auto match = std::find_if(stored.begin(), stored.end(),
                                      [&](const AuiPaneLayout& entry) { return entry.name == pane.name; });
            if (match == stored.end()) continue;
            // A stored pane counts only if it was saved against the same default size as today's.
            // Saved against 300 by 200 with a default now of 350 by 200, it is discarded and the
            // default stays. A -1 in either field means that no size was recorded and passes as a
            // match. Dock sizes are taken over without this test.
            bool sameDefault = match->comparew == -1 || match->compareh == -1 ||
                               (match->comparew == pane.comparew && match->compareh == pane.compareh);
            if (pane.isDockSize || sameDefault) {
                // Set aside because the assignment copies the whole stored entry, while the
                // compare sizes must go on describing the present defaults.
                int32_t comparew = pane.comparew, compareh = pane.compareh;
                pane = *match;
                pane.comparew = comparew;
                pane.compareh = compareh;
            }
        }
        // The entries are in display-independent units up to here and get the display's scale as
        // the text is built. The final true makes the manager lay out the panes at once.
        aui_.LoadPerspective(wxString::FromUTF8(AuiLayoutUtil::buildPerspective(working, scale, false)), true);
    }

    // Anything but "false" shows the dialog, so a settings file without the key does too.
    showGettingStarted_ = !StringUtil::equalsNoCase(value(settings, "dravik.gettingStartedDialog#show"), "false");
    ShortcutRegistry::instance().load(settings, "dravik");
    changelogHash_ = value(settings, "dravik.changelog.hash");
    changelogLineCount_ = value(settings, "dravik.changelog.line_count");
    EnvSettings::load(EnvSettings::instance(), settings);
    // The editors apply the switches here once they exist.
    findReplace_->LoadSettings(settings);
}

// Puts the frame back, once, when its first move on the screen ends somewhere other than
// startPlace_. Later moves are left alone, so the user can drag the frame freely.
void CorvaneDravikFrame::OnFirstPlacement(wxMoveEvent& event) {
    event.Skip();
    // Moves before the frame is on the screen are the frame's own.
    if (!startPlacePending_ || !IsShownOnScreen()) return;
    // Cleared before Move, which can raise another move event and enter this handler again.
    startPlacePending_ = false;
    if (event.GetPosition() != startPlace_ && !IsMaximized()) Move(startPlace_);
}

// Writes what LoadLayout reads, under the same keys; a key changed in one must be changed in the
// other.
void CorvaneDravikFrame::SaveLayout(DomXMLFile& settings) {
    wxPoint position = GetPosition();
    // A maximized window's own position may lie slightly outside its display, so the display's
    // usable corner is stored instead. On a second display starting at 1920,0 that is 1920,0, and
    // the next start maximizes there. If no display is found, the window's position is kept.
    if (IsMaximized()) {
        int display = wxDisplay::GetFromWindow(this);
        if (display != wxNOT_FOUND) position = wxDisplay(display).GetClientArea().GetTopLeft();
    }
    wxSize size = GetSize();
    setInt(settings, "dravik.windowLayout#x", position.x);
    setInt(settings, "dravik.windowLayout#y", position.y);
    setInt(settings, "dravik.windowLayout#width", std::max(size.x, 1280));
    setInt(settings, "dravik.windowLayout#height", std::max(size.y, 720));
    settings.setValue("dravik.windowLayout#maximize", IsMaximized() ? "true" : "false");
    settings.setValue("dravik.windowLayout#note1Content", joinTitles(toolNotebook1_).c_str());
    settings.setValue("dravik.windowLayout#note2Content", joinTitles(toolNotebook2_).c_str());
    setInt(settings, "dravik.windowLayout#note1Sel", toolNotebook1_->GetSelection());
    setInt(settings, "dravik.windowLayout#note2Sel", toolNotebook2_->GetSelection());
    settings.setValue("dravik.windowLayout#projectExplorer", projectExplorer_->GetFilterState().c_str());
    setInt(settings, "dravik.windowLayout#errorList", errorList_->GetFilterMask());
    EnvSettings::save(EnvSettings::instance(), settings);

    // Written last entry first: a list holding C, B, A becomes "A;B;C;". LoadLayout adds them in
    // that order, so C is again the latest added.
    std::string files, projects;
    for (auto entry = recentFiles_.rbegin(); entry != recentFiles_.rend(); ++entry) files += entry->first + ";";
    for (auto entry = recentProjects_.rbegin(); entry != recentProjects_.rend(); ++entry)
        projects += entry->first + ";";
    settings.setValue("dravik.recentFiles", files.c_str());
    settings.setValue("dravik.recentProjects", projects.c_str());

    float scale = GetScaleFactor(this);
    std::vector<AuiPaneLayout> current;
    // Dividing by the display scale makes the sizes independent of the display, which is why
    // buildPerspective below gets a scale of 1.
    AuiLayoutUtil::parsePerspective(aui_.SavePerspective().utf8_string(), 1.0f / scale, current);
    for (AuiPaneLayout& pane : current) {
        if (!pane.isPane) continue;
        // Records the default size each pane was saved against, not its present size; LoadLayout
        // compares it to decide whether the stored pane still applies. A pane without a default
        // entry keeps the values from the parser.
        for (const AuiPaneLayout& fallback : defaultPanes_) {
            if (fallback.isPane && fallback.name == pane.name) {
                pane.comparew = fallback.comparew;
                pane.compareh = fallback.compareh;
                break;
            }
        }
    }
    settings.setValue("dravik.windowLayout#perspective", AuiLayoutUtil::buildPerspective(current, 1.0f, true).c_str());
    settings.setValue("dravik.gettingStartedDialog#show", showGettingStarted_ ? "true" : "false");
    settings.setValue("dravik.changelog.hash", changelogHash_.c_str());
    settings.setValue("dravik.changelog.line_count", changelogLineCount_.c_str());
    findReplace_->SaveSettings(settings);
    ShortcutRegistry::instance().save(settings, "dravik");
    const ProjectModel& project = ProjectModel::instance();
    if (!project.projectFilePath.empty())
        SymbolDatabase::instance().saveCache(project.projectName, project.projectFilePath);
}

// Copies the registry's shortcuts to the menus, the toolbars and the accelerator table, all for
// the same context. The ids are grouped by the menu or toolbar that is searched for them.
void CorvaneDravikFrame::ApplyShortcuts() {
    ShortcutRegistry& registry = ShortcutRegistry::instance();
    struct MenuIds {
        wxMenu* menu;
        std::vector<int> ids;
    };
    std::vector<int> editIds = {ID_UNDO, ID_REDO, ID_FIND};
    // The ranges rely on the order of the command ids: an id inserted between ID_REPLACE and
    // ID_LINE_DOWN joins this group and is looked up in the edit menu. The debug and fold ranges
    // below work the same way.
    for (int id = ID_REPLACE; id <= ID_LINE_DOWN; ++id) editIds.push_back(id);
    std::vector<int> debugIds;
    for (int id = ID_RUN; id <= ID_TOGGLE_BREAKPOINT; ++id) debugIds.push_back(id);
    debugIds.push_back(ID_RELOAD_SCRIPT);
    std::vector<int> foldIds = {ID_FOLD, ID_UNFOLD, ID_FOLD_ALL, ID_UNFOLD_ALL};
    for (int id = ID_FOLD_LEVEL_1; id <= ID_FOLD_LEVEL_6; ++id) foldIds.push_back(id);
    const MenuIds menus[] = {
        {fileMenu_, {ID_NEW_FILE, ID_OPEN_FILE, ID_SAVE, ID_SAVE_ALL, ID_EXIT}},
        {editMenu_, editIds},
        {viewMenu_, {ID_NAV_BACK, ID_NAV_FORWARD}},
        {debugMenu_, debugIds},
        {codeFoldingMenu_, foldIds},
        {windowMenu_, {ID_CLOSE_TAB, ID_REOPEN_TAB}},
    };
    for (const MenuIds& group : menus)
        for (int id : group.ids) registry.applyToMenuItem(group.menu->FindItem(id), shortcutContext_);

    struct ToolIds {
        wxToolBar* toolbar;
        std::vector<int> ids;
    };
    const ToolIds toolbars[] = {
        {navigationToolbar_, {ID_COMMENT, ID_UNCOMMENT}},
        {fileToolbar_, {ID_NEW_FILE, ID_OPEN_FILE, ID_SAVE, ID_SAVE_ALL, ID_UNDO, ID_REDO}},
        {debugToolbar_,
         {ID_RUN, ID_STOP_DEBUG, ID_BREAK_ALL, ID_STEP_IN, ID_STEP_OVER, ID_STEP_OUT, ID_THREAD_NEXT, ID_THREAD_PREV}},
    };
    for (const ToolIds& group : toolbars) {
        for (int id : group.ids)
            registry.applyToTool(const_cast<wxToolBarToolBase*>(group.toolbar->FindById(id)), shortcutContext_);
        // Once for each toolbar, after all its tools have changed, so that it is laid out again
        // with them.
        group.toolbar->Realize();
    }
    // Replaces the frame's earlier table as a whole, so keys from a previous call do not linger in
    // it.
    SetAcceleratorTable(registry.buildAcceleratorTable(shortcutContext_));
}
