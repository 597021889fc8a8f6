// The commands of a fresh start, read from the running frame and compared byte for byte with
// goldens taken before the commands were given names: every menu item, tool, default shortcut and
// event-table entry (in search order, handlers told apart by identity), and the settings file that
// the first exit saves. Set DRAVIK_UPDATE_GOLDEN=1 to rewrite the goldens after an intended change.
#include "FrameTestSupport.h"

#include "app/dravik/controls/SplitButton.h"
#include "app/dravik/search/ui/SearchEvents.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/ShortcutRegistry.h"

#include <wx/aui/auibook.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <map>
#include <vector>

namespace {
const std::string goldenDir = std::string(DRAVIK_TEST_DATA_DIR) + "/golden/";

// Event type values are handed out at run time, so the numbers themselves could differ from build
// to build; the golden stores these names instead. A type that isn't listed is written as
// "unknown", and two unlisted types can then be told apart only by their ids and handlers.
std::string eventTypeName(wxEventType type) {
    // Built inside the function, so the entries take the values the event type variables have at
    // the time of the call, when static initialisation is over.
    const std::pair<wxEventType, const char*> names[] = {
        {wxEVT_MENU, "menu"},
        {wxEVT_BUTTON, "button"},
        {wxEVT_TIMER, "timer"},
        {wxEVT_CLOSE_WINDOW, "close"},
        {wxEVT_AUINOTEBOOK_ALLOW_DND, "notebook-allow-dnd"},
        {wxEVT_AUINOTEBOOK_PAGE_CHANGED, "notebook-page-changed"},
        {wxEVT_AUINOTEBOOK_PAGE_CLOSE, "notebook-page-close"},
        {EVT_LUA_SYMBOL_UPDATE, "EVT_LUA_SYMBOL_UPDATE"},
        {EVT_CONTENT_ANALYSIS, "EVT_CONTENT_ANALYSIS"},
        {EVT_SEARCH_FINISHED, "EVT_SEARCH_FINISHED"},
        {EVT_SEARCH_PROGRESS, "EVT_SEARCH_PROGRESS"},
        {EVT_GO_TO_FILE_LOCATION, "EVT_GO_TO_FILE_LOCATION"},
        {EVT_OPEN_LUADOC_FOR_SYMBOL, "EVT_OPEN_LUADOC_FOR_SYMBOL"},
        {EVT_ADD_TO_WATCH, "EVT_ADD_TO_WATCH"},
        {EVT_SET_DEBUG_TYPE, "EVT_SET_DEBUG_TYPE"},
        {EVT_NAVIGATION_HISTORY_CHANGED, "EVT_NAVIGATION_HISTORY_CHANGED"},
        {EVT_OPEN_FILE, "EVT_OPEN_FILE"},
        {EVT_RENAME_FILE, "EVT_RENAME_FILE"},
        {EVT_DELETE_FILE, "EVT_DELETE_FILE"},
        {EVT_RUN_CONSOLE_COMMAND, "EVT_RUN_CONSOLE_COMMAND"},
        {EVT_REPORT_ERROR, "EVT_REPORT_ERROR"},
        {EVT_XML_CONTEXT, "EVT_XML_CONTEXT"},
        {EVT_CHANGE_CALLSTACK_DEPTH, "EVT_CHANGE_CALLSTACK_DEPTH"},
        {EVT_SAVE_PROJECT, "EVT_SAVE_PROJECT"},
        {EVT_SAVE_FILE, "EVT_SAVE_FILE"},
        {EVT_STATUS_SEARCH_ANIMATION, "EVT_STATUS_SEARCH_ANIMATION"},
        {EVT_SVN_PENDING_CHANGES, "EVT_SVN_PENDING_CHANGES"},
        {EVT_SVN_PATHS_VALIDATED, "EVT_SVN_PATHS_VALIDATED"},
        {EVT_SVN_UPDATE_DONE, "EVT_SVN_UPDATE_DONE"},
        {EVT_SVN_COMMIT_DONE, "EVT_SVN_COMMIT_DONE"},
        {EVT_SVN_REVERT_DONE, "EVT_SVN_REVERT_DONE"},
        {EVT_SVN_RENAME_DONE, "EVT_SVN_RENAME_DONE"},
        {EVT_SVN_DELETE_DONE, "EVT_SVN_DELETE_DONE"},
        {EVT_SVN_ITEM_STATUS, "EVT_SVN_ITEM_STATUS"},
        {EVT_SVN_LOCK_DONE, "EVT_SVN_LOCK_DONE"},
        {EVT_SVN_UNLOCK_DONE, "EVT_SVN_UNLOCK_DONE"},
        {EVT_SVN_ADD_DONE, "EVT_SVN_ADD_DONE"},
    };
    for (const auto& [known, name] : names)
        if (known == type) return name;
    return "unknown";
}

// Writes one line per item and goes down into submenus by calling itself with a longer path. Item
// order is part of the output, so moving an item changes the golden as much as renaming it does.
void dumpMenu(wxMenu* menu, const std::string& path, std::ostringstream& out) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) {
            out << path << " | sep\n";
            continue;
        }
        // GetItemLabel keeps the mnemonic '&' and the accelerator after the tab, so a changed
        // shortcut key shows up here as well.
        out << path << " | " << item->GetId() << " | " << item->GetItemLabel().utf8_string() << " | "
            << item->GetHelp().utf8_string() << " | kind " << item->GetKind() << "\n";
        // The line of the submenu itself comes first, then its items. The path takes the label
        // text without mnemonic and accelerator, so an item of a submenu "&Recent" under "&File"
        // is listed under "&File > Recent".
        if (item->IsSubMenu()) dumpMenu(item->GetSubMenu(), path + " > " + item->GetItemLabelText().utf8_string(), out);
    }
}

// Goes by position, so the order of the tools counts. A separator is no control and therefore
// appears as "tool".
void dumpToolbar(const char* name, wxToolBar* toolbar, std::ostringstream& out) {
    for (size_t i = 0; i < toolbar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
        out << name << " | " << tool->GetId() << " | " << (tool->IsControl() ? "control" : "tool") << " | "
            << tool->GetLabel().utf8_string() << " | " << tool->GetShortHelp().utf8_string() << "\n";
    }
}

// The static event table of a window, which wxWidgets keeps protected.
struct EventTableReader : wxEvtHandler {
    // Access to a protected member is allowed when it is named through the derived class, yet the
    // resulting pointer has the type of a wxEvtHandler member and can be applied to a handler of
    // another class. The call is virtual, so it returns the table of the handler's real class.
    static const wxEventTable* of(const wxEvtHandler* handler) {
        return (handler->*(&EventTableReader::GetEventTable))();
    }
};

// The frame's whole command surface as text.
std::string describeCommands(CorvaneDravikFrame* frame) {
    std::ostringstream out;
    out << "# menus: menu | id | label | help | kind\n";
    wxMenuBar* bar = frame->GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) dumpMenu(bar->GetMenu(i), bar->GetMenuLabel(i).utf8_string(), out);

    out << "# toolbars: toolbar | id | kind | label | tooltip\n";
    dumpToolbar("navigation", frame->GetNavigationToolbar(), out);
    dumpToolbar("file", frame->GetFileToolbar(), out);
    dumpToolbar("debug", frame->GetDebugToolbar(), out);
    dumpToolbar("svn", frame->GetSvnToolbar(), out);
    dumpToolbar("script", frame->GetScriptToolbar(), out);
    out << "navigation buttons | back " << frame->GetNavigationButton(false)->GetId() << " | forward "
        << frame->GetNavigationButton(true)->GetId() << "\n";
    out << "tool notebooks | " << frame->GetToolNotebook(1)->GetId() << " | " << frame->GetToolNotebook(2)->GetId()
        << "\n";

    out << "# default shortcuts: name | label | flags | key | command | context | alternative\n";
    for (const ShortcutEntry& entry : ShortcutRegistry::instance().entries())
        out << entry.name << " | " << entry.label << " | " << entry.binding.GetFlags() << " | "
            << entry.binding.GetKeyCode() << " | " << entry.binding.GetCommand() << " | " << entry.contextMask << " | "
            << entry.alternative.GetFlags() << "," << entry.alternative.GetKeyCode() << ","
            << entry.alternative.GetCommand() << "\n";

    out << "# event table in search order: type | first id | last id | handler\n";
    // This is the table of the frame's own class. Tables of its base classes and handlers added
    // with Bind are not walked.
    const wxEventTable* table = EventTableReader::of(frame);
    std::vector<const wxEventFunctor*> handlers;
    // The table has no stored length; its last entry is a terminator with a null m_fn.
    for (const wxEventTableEntry* entry = table->entries; entry->m_fn; ++entry) {
        // Handlers are told apart by identity: the n-th distinct handler of the table is "hn".
        size_t handler = handlers.size();
        // The index starts as "new" and is replaced when a known functor matches. Entries with the
        // handlers A, B, A come out as h0, h1, h0, so the text depends on which entries share a
        // handler and not on addresses.
        for (size_t h = 0; h < handlers.size(); ++h)
            if (handlers[h]->IsMatching(*entry->m_fn)) handler = h;
        if (handler == handlers.size()) handlers.push_back(entry->m_fn);
        out << eventTypeName(entry->m_eventType) << " | " << entry->m_id << " | " << entry->m_lastId << " | h"
            << handler << "\n";
    }
    return out.str();
}

// With the update variable set to exactly "1" the golden is overwritten and nothing is compared,
// so such a run passes whatever the text is. Both directions use binary mode, which keeps line
// endings byte for byte.
void compareWithGolden(const std::string& name, const std::string& actual) {
    const std::string path = goldenDir + name;
    if (const char* update = std::getenv("DRAVIK_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    // A failed ASSERT leaves just this function, not the calling test; both tests therefore make
    // the comparison their last step.
    ASSERT_TRUE(file.good()) << "missing golden " << path;
    std::ostringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(actual, expected.str()) << "differs from " << path;
}

class CommandGoldenTest : public FrameFixture {};
}  // namespace

TEST_F(CommandGoldenTest, CommandsOfAFreshStartAreAsBefore) {
    openFrame();
    compareWithGolden("commands.txt", describeCommands(frame));
}

TEST_F(CommandGoldenTest, SettingsSavedByAFreshStartAreAsBefore) {
    openFrame();
    // The settings are written while the frame closes, so the file can be read only after this
    // call.
    closeFrame();
    compareWithGolden("dravik.xml", readFile(profile + "dravik.xml"));
}
