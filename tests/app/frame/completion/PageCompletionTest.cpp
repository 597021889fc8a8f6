// Completion lists typed into the pages of a small project in the real frame: a method's locals
// and self after another script was saved, XML attribute lists that follow the element being
// written and the move from a start tag into shader code, and "Add/Update Lua Doc" on a method
// that returns self.
#include "app/frame/FrameTestSupport.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>

#include <wx/menu.h>

#include "app/dravik/commands/CommandIds.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/symbols/ui/PopupAutoComplete.h"
#include "support/RunProgram.h"
#include "support/Screenshot.h"

namespace {

class PageCompletionTest : public FrameFixture {
protected:
    void TearDown() override {
        FrameFixture::TearDown();
        SearchEngine::instance().setRoots(nullptr, {});
        ProjectModel::instance().reset();
    }

    // The frame with a copy of the project (its folder is base), once its scripts are in the
    // symbol database. Data files of the program folder are read when the frame starts.
    [[nodiscard]] bool openPagesProject() {
        for (const char* name : {"shaderBuiltins.xml", "snippetsXml.xml"})
            writeFile(program + name, readFile(std::string(DRAVIK_SOURCE_DIR) + "/src/app/dravik/data/" + name));
        const std::string project = copyFixtureProject("pages");
        base = root + "pages/";
        openFrame();
        if (!frame->OpenProject(project)) return false;
        SymbolDatabase& db = SymbolDatabase::instance();
        return pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            return db.classMap.count("Car") != 0;
        });
    }

    // A page of the project, current and focused, with its text as on disk.
    TextEditBase* page(const std::string& relative) { return openCurrentPage(base + relative, readFile(base + relative)); }

    static void key(int code, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator().Char(code, modifiers);
        pump();
    }

    // The open completion list once it shows a result whose first row is first.
    static PopupAutoComplete* shownList(TextEditBase* editor, const std::string& first) {
        PopupAutoComplete* list = nullptr;
        const bool shown = pumpUntil([&] {
            list = dynamic_cast<PopupAutoComplete*>(editor->GetPopup());
            return list && list->IsShown() && list->itemList->itemCount > 0 && list->itemList->items[0].text == first;
        });
        return shown ? list : nullptr;
    }

    // The rows of the open completion list once one has arrived.
    static std::vector<std::string> shownRows(TextEditBase* editor) {
        PopupAutoComplete* list = nullptr;
        pumpUntil([&] {
            list = dynamic_cast<PopupAutoComplete*>(editor->GetPopup());
            return list && list->IsShown() && list->itemList->itemCount > 0;
        });
        std::vector<std::string> rows;
        if (list && list->IsShown())
            for (const CompletionItem& item : list->itemList->items) rows.push_back(item.text);
        return rows;
    }

    static std::string rowsText(const std::vector<std::string>& rows) {
        std::string text;
        for (const std::string& row : rows) text += row + " ";
        return text;
    }

    std::string base;
};

// The locals Lua's own compiler lists for the innermost function around a line of a script.
std::set<std::string> compilerLocalsAt(const std::string& script, int line) {
    std::string listing;
    EXPECT_EQ(testsupport::runProgram({"luac5.1", "-l", "-l", "-p", script}, listing), 0) << listing;
    std::set<std::string> names;
    int bestSpan = -1;
    std::set<std::string> current;
    bool inside = false, reading = false;
    int span = 0;
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        if (text.rfind("function <", 0) == 0) {
            reading = false;
            const size_t colon = text.rfind(':', text.find('>'));
            int first = 0, last = 0;
            inside = colon != std::string::npos && std::sscanf(text.c_str() + colon + 1, "%d,%d", &first, &last) == 2 &&
                     first <= line && line <= last;
            span = last - first;
        } else if (text.rfind("locals (", 0) == 0) {
            reading = inside && (bestSpan < 0 || span < bestSpan);
            if (reading) {
                bestSpan = span;
                names.clear();
            }
        } else if (reading && !text.empty() && text[0] == '\t') {
            std::istringstream fields(text);
            int index = 0;
            std::string name;
            if (fields >> index >> name) names.insert(name);
        } else {
            reading = false;
        }
    }
    return names;
}

}  // namespace

// Another script changed, the page switched, Save All: the method's locals and self are still
// offered, as Lua's compiler lists them.
TEST_F(PageCompletionTest, LocalsAndSelfAfterSaveAllOfAnotherScript) {
    ASSERT_TRUE(openPagesProject());
    TextEditBase* garage = page("scripts/garage.lua");
    ASSERT_NE(garage, nullptr);
    garage->GotoPos(garage->GetLength());
    typeKeys("g_garageDoors = 4");
    key(WXK_ESCAPE);
    ASSERT_TRUE(garage->IsModified());

    const std::string script = base + "scripts/car.lua";
    TextEditBase* car = page("scripts/car.lua");
    ASSERT_NE(car, nullptr);
    SymbolDatabase& db = SymbolDatabase::instance();
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.currentDocumentPath == script && !db.functionScopes.empty();
    }));

    key('S', wxMOD_CONTROL | wxMOD_SHIFT);  // Save All
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.getLuaFile(base + "scripts/garage.lua")->globals->findChild("g_garageDoors") != nullptr;
    }));
    EXPECT_FALSE(garage->IsModified());
    EXPECT_EQ(frame->GetEditorNotebook()->currentEditor, car);

    // Ctrl+Space on the empty line of Car:drive.
    const std::string text = readFile(script);
    const int blank = int(text.find("speed * 2\n\n") + 10);
    car->GotoPos(blank);
    pump();
    key(' ', wxMOD_CONTROL);
    const std::vector<std::string> rows = shownRows(car);
    const std::set<std::string> locals = compilerLocalsAt(script, car->LineFromPosition(blank) + 1);
    EXPECT_EQ(locals, (std::set<std::string>{"self", "speed", "distance"}));
    // The names of the file are offered anyway (as names used in it); the method's locals and
    // self come first.
    ASSERT_GE(rows.size(), locals.size());
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.begin() + std::ptrdiff_t(locals.size())), locals)
        << rowsText(rows);
    TestSupport::screenshotOf(frame, "page-completion-locals-after-save-all.png");
}

// A new child's attributes are completed in the element's content; then the element's own start
// tag offers the element's attributes.
TEST_F(PageCompletionTest, XmlAttributesFollowTheElementBeingWritten) {
    ASSERT_TRUE(openPagesProject());
    TextEditBase* editor = page("data/vehicles.xml");
    ASSERT_NE(editor, nullptr);
    SymbolDatabase& db = SymbolDatabase::instance();
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.currentSchemaFile != nullptr;
    }));
    const std::string wheel = "<wheel size=\"16\"/>";
    editor->GotoPos(int(readFile(base + "data/vehicles.xml").find(wheel) + wheel.size()));
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.currentXmlNode && db.currentXmlNode->name == "vehicle";
    }));
    typeKeys(" <engine p");
    ASSERT_NE(shownList(editor, "power"), nullptr) << rowsText(shownRows(editor));
    key(WXK_TAB);
    ASSERT_TRUE(pumpUntil([&] { return editor->GetText().utf8_string().find("<engine power=\"") != std::string::npos; }))
        << editor->GetText().utf8_string();
    key(WXK_ESCAPE);

    const std::string tag = "<vehicle name=\"car\"";
    editor->GotoPos(int(editor->GetText().utf8_string().find(tag) + tag.size()));
    pump();
    typeKeys(" co");
    EXPECT_NE(shownList(editor, "color"), nullptr) << rowsText(shownRows(editor));
    TestSupport::screenshotOf(frame, "page-completion-xml-parent-tag.png");
}

// Right after a completion in a CodeInjection start tag, the caret moves into its CDATA block:
// the list offers shading-language names there.
TEST_F(PageCompletionTest, ShaderCodeAfterACompletionInTheStartTag) {
    ASSERT_TRUE(openPagesProject());
    TextEditBase* editor = page("data/tint.xml");
    ASSERT_NE(editor, nullptr);
    SymbolDatabase& db = SymbolDatabase::instance();
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.currentSchemaFile != nullptr && db.currentShaderFile != nullptr &&
               !db.currentShaderFile->blocks.empty();
    }));
    const std::string text = readFile(base + "data/tint.xml");
    const int inTag = int(text.find("\"><![CDATA[") + 1);
    editor->GotoPos(inTag);
    pump();
    typeKeys(" pa");
    ASSERT_NE(shownList(editor, "pass"), nullptr) << rowsText(shownRows(editor));
    key(WXK_ESCAPE);

    // The typed " pa" moved the block by three.
    editor->GotoPos(int(text.find("c = ") + 4 + 3));
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return db.documentMode == SymbolDatabase::MODE_XML_CODE_INJECTION;
    }));
    typeKeys("sat");
    EXPECT_NE(shownList(editor, "saturate"), nullptr) << rowsText(shownRows(editor));
    TestSupport::screenshotOf(frame, "page-completion-shader-code.png");
}

// "Add/Update Lua Doc" on methods documented by hand keeps their documented return values where
// the method still returns that many: a return of self is documented as the class, and a
// second documented value that is no longer returned goes.
TEST_F(PageCompletionTest, AddUpdateLuaDocKeepsTheDocumentedReturns) {
    ASSERT_TRUE(openPagesProject());
    auto* editor = dynamic_cast<TextEditLua*>(page("scripts/car.lua"));
    ASSERT_NE(editor, nullptr);
    const std::string original = readFile(base + "scripts/car.lua");
    SymbolDatabase& db = SymbolDatabase::instance();
    ASSERT_TRUE(pumpUntil([&] {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        return !db.functionScopes.empty();
    }));
    struct Case {
        const char* function;
        const char* block;  // the block above it after the command
    };
    const Case cases[] = {
        {"function Car:init(",
         "---Makes a car ready to drive.\n-- @param string name its name\n-- @return Car car the new car\n"},
        {"function Car:position(", "---Where the car is.\n-- @return number x east\n"},
    };
    for (const Case& c : cases) {
        const std::string definition = c.function;
        const int name = int(original.find(definition) + definition.find(':') + 2);
        editor->GotoPos(name);
        wxMenu menu;
        editor->FillContextMenu(&menu);
        ASSERT_NE(menu.FindItem(ID_EDITOR_UPDATE_LUA_DOC), nullptr) << c.function;
        wxCommandEvent command(wxEVT_MENU, ID_EDITOR_UPDATE_LUA_DOC);
        editor->GetEventHandler()->ProcessEvent(command);
        const std::string result = editor->GetText().utf8_string();
        const size_t at = result.find(definition);
        ASSERT_NE(at, std::string::npos);
        const size_t blockStart = result.rfind("---", at);
        ASSERT_NE(blockStart, std::string::npos);
        EXPECT_EQ(result.substr(blockStart, at - blockStart), c.block) << c.function;
        editor->Undo();
        EXPECT_EQ(editor->GetText().utf8_string(), original) << c.function;
    }
}
