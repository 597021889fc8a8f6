// The symbol store under load while the real editor popups read its completion results: one
// thread stores the current document's Lua trees again and again, one loads an XML schema and
// reads a document against it, one reloads the script binding; meanwhile the UI thread asks the
// search-symbols worker for completions and call tips, and the completion list, its information
// popup, a call tip and a stand-alone information popup (fed with items several results old)
// turn the items they got back into ring entries; edits, look-ups and the console's focus come
// and go on the UI thread as they do in the program. Under AddressSanitizer no popup may read an
// entry whose tree was freed; under ThreadSanitizer nothing may be touched without the lock;
// and at no time may a popup show another symbol than the item it was given.
//
// The run is short by default; DRAVIK_STRESS_ROUNDS sets the number of UI rounds (the sanitizer
// script asks for more).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/frame.h>
#include <wx/textctrl.h>

#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "app/dravik/symbols/ui/InsertSnippetEvent.h"
#include "app/dravik/symbols/ui/PopupAutoComplete.h"
#include "app/dravik/symbols/ui/PopupCallTip.h"
#include "app/dravik/symbols/ui/PopupSymbolInfo.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"

using S = LuaSymbol;
using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

const std::string dataDir = std::string(DRAVIK_SOURCE_DIR) + "/tests/app/dravik/symbols/data/";
const std::string gameDir = dataDir + "xmlproject/gamedata/";
const std::string schemaPath = gameDir + "schemas/level.xsd";
const std::string levelPath = gameDir + "maps/level.xml";
const std::string luaPath = "/stress/vehicles.lua";
const std::string otherLuaPath = "/stress/other.lua";

int stressRounds() {
    const char* text = std::getenv("DRAVIK_STRESS_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 60;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every Lua symbol of the fixture (the binding's functions and the stored trees) is described as
// "about <name>", and every name belongs to one symbol, so what a popup shows for an item can be
// checked against the item's own name.
std::string about(const std::string& name) { return "about " + name; }

// The engine API: f and class Vehicle's constructor and methods.
const char* const bindingText = R"(<?xml version="1.0" encoding="utf-8"?>
<scriptBinding>
  <function name="f" category="Counting" desc="about f">
    <input>
      <param name="name" type="string" desc="about name"/>
      <param name="scale" type="float" desc="about scale"/>
    </input>
    <output><param name="count" type="integer" desc="about count"/></output>
  </function>
  <function name="Vehicle.create" category="Vehicles" desc="about create">
    <input><param name="model" type="string" desc="about model"/></input>
    <output><param name="vehicle" type="Vehicle" desc="about vehicle"/></output>
  </function>
  <function name="Vehicle:getPosition" category="Vehicles" desc="about getPosition">
    <output><param name="x" type="float" desc="about x"/></output>
  </function>
  <function name="Vehicle:setSpeed" category="Vehicles" desc="about setSpeed">
    <input><param name="speed" type="float" desc="about speed"/></input>
  </function>
  <function name="Vehicle:attach" category="Vehicles" desc="about attach">
    <input><param name="part" type="string" desc="about part"/></input>
  </function>
</scriptBinding>
)";

// The insert text of each name the Lua side can offer (functions with parameters get "($0)"); at
// the caret (30, inside Vehicle's method load) the locals dt and self come first.
const std::map<std::string, std::string>& luaInsertTexts() {
    static const std::map<std::string, std::string> texts = [] {
        std::map<std::string, std::string> t = {
            {"f", "f($0)"},          {"create", "create($0)"}, {"getPosition", "getPosition()"},
            {"setSpeed", "setSpeed($0)"}, {"attach", "attach($0)"}, {"Vehicle", "Vehicle"},
            {"car", "car"},          {"load", "load($0)"},     {"honk", "honk()"},
            {"wheels", "wheels"},    {"elsewhere", "elsewhere()"}, {"token", "token"},
            {"dt", "dt"},            {"self", "self"},
        };
        for (int i = 0; i < 40; ++i) {
            const std::string name = "gear" + std::to_string(i);
            t[name] = name + (i % 2 ? "($0)" : "()");
        }
        return t;
    }();
    return texts;
}

LuaSymbol* add(LuaSymbol* parent, const std::string& name, uint16_t type, uint16_t flags) {
    auto* symbol = new LuaSymbol(name, type, flags, 0);
    symbol->description = about(name);
    parent->addChild(symbol);
    return symbol;
}

// The current document: class table Vehicle (method load(dt), static honk() and wheels), an
// instance car, and forty global functions gear0..gear39 (the odd ones take a parameter).
LuaSymbol* documentTree(int generation) {
    auto* globals = new LuaSymbol(luaPath, S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    LuaSymbol* vehicle = add(globals, "Vehicle", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    vehicle->position = 10 + generation % 7;
    vehicle->length = 200;
    LuaSymbol* load = add(vehicle, "load", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    load->position = 20;
    load->length = 40;
    add(load, "dt", S::TYPE_FLOAT, S::SYMBOL_LOCAL | S::SYMBOL_PARAMETER);
    add(vehicle, "honk", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC);
    add(vehicle, "wheels", S::TYPE_INTEGER, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC);
    LuaSymbol* car = add(globals, "car", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    car->classNames = {"Vehicle"};
    car->position = 300;
    car->length = 30;
    for (int i = 0; i < 40; ++i) {
        LuaSymbol* gear = add(globals, "gear" + std::to_string(i), S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
        if (i % 2) add(gear, "n", S::TYPE_INTEGER, S::SYMBOL_LOCAL | S::SYMBOL_PARAMETER);
    }
    return globals;
}

void storeLuaFiles(SymbolDatabase& db, int generation) {
    std::lock_guard<CriticalSection> lock(db.databaseLock);
    auto* otherGlobals = new LuaSymbol(otherLuaPath, S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    add(otherGlobals, "elsewhere", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    auto* tokens = new LuaSymbol(std::string_view(), S::TYPE_ANY, S::SYMBOL_ROOT, 0);
    tokens->addChild(new LuaSymbol("token", S::TYPE_ANY, S::SYMBOL_TOKEN, 0));
    std::vector<LuaSymbol*> g{documentTree(generation), otherGlobals};
    std::vector<LuaSymbol*> t{tokens, new LuaSymbol(std::string_view(), S::TYPE_ANY, S::SYMBOL_ROOT, 0)};
    db.storeFileSymbols(g, t);
}

bool isLuaIcon(int32_t icon) { return icon >= 0 && icon <= 3; }
bool isXmlIcon(int32_t icon) { return icon >= 6 && icon <= 8; }

// What an information popup shows for a Lua item: the item's own description, or (its entry
// emptied by a replacement, or the symbol without one) no description at all.
bool expectOwnDescription(const PopupSymbolInfo& info, const CompletionItem& item) {
    const std::string& text = info.GetShownText().text;
    if (text.rfind("Description: ", 0) != 0) return false;
    // Inside a method "self" stands for its class table.
    const std::string described = item.text == "self" ? "Vehicle" : item.text;
    EXPECT_EQ(text.rfind("Description: " + about(described) + "\n", 0), 0u)
        << "the information of another symbol for " << item.text << ": " << text;
    return true;
}

// An insert text is empty (the entry was emptied) or the item's own.
void expectOwnInsertText(const std::string& text, const CompletionItem& item) {
    if (text.empty()) return;
    if (isLuaIcon(item.icon) || item.icon == 4) {
        const auto& texts = luaInsertTexts();
        const auto known = texts.find(item.text);
        if (known != texts.end()) {
            EXPECT_EQ(text, known->second);
        } else {
            // The engine's globals that every binding gets: plain names.
            EXPECT_EQ(text, item.text);
            EXPECT_EQ(item.text.rfind("CV_", 0), 0u) << item.text;
        }
    } else if (isXmlIcon(item.icon)) {
        EXPECT_NE(text.find(item.text), std::string::npos) << text << " for " << item.text;
    }
}

// The editor side: destroys the completion list on a close request for it (or id 0), hides the
// call tip on one for it (id 0 closes it too), and counts the insertions.
class Editor : public wxTextCtrl {
public:
    explicit Editor(wxWindow* parent) : wxTextCtrl(parent, wxID_ANY, "editor") {
        Bind(EVT_POPUP_CLOSE_REQUEST, [this](wxCommandEvent& e) {
            if (list && (e.GetId() == 0 || e.GetId() == list->GetId())) {
                list->Destroy();
                list = nullptr;
            }
            if (tip && (e.GetId() == 0 || e.GetId() == tip->GetId())) tip->Hide();
        });
        Bind(EVT_INSERT_SNIPPET, [this](wxCommandEvent&) { ++insertions; });
    }
    PopupAutoComplete* list = nullptr;
    PopupCallTip* tip = nullptr;
    int insertions = 0;
};

class PopupStress : public ::testing::Test {
protected:
    void SetUp() override {
        bindingPath = folder / "binding.xml";
        folder.write("binding.xml", bindingText);
        frame = new wxFrame(nullptr, wxID_ANY, "stress", wxPoint(20, 20), wxSize(900, 600));
        editor = new Editor(frame);
        frame->Show();
        pumpEvents();
        editor->tip = new PopupCallTip(editor);
        info = new PopupSymbolInfo(frame);
        info->closeWhenMouseLeaves = false;
        SymbolDatabase& db = SymbolDatabase::instance();
        db.setNotifyWindow(&outline);
        outline.Bind(EVT_DOCUMENT_SYMBOLS, [this](NavigationSymbolEvent&) { ++outlines; });
        db.loadScriptBinding(bindingPath);
        storeLuaFiles(db, 0);
        db.loadSchema(schemaPath, readText(schemaPath));
        db.updateXmlFile(levelPath, readText(levelPath));
        showDocument(luaPath, 30);
    }
    void TearDown() override {
        SymbolDatabase& db = SymbolDatabase::instance();
        frame->Destroy();
        pumpEvents();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return db.pendingRequestCount() == 0; }));
        db.setNotifyWindow(nullptr);
        pumpEvents();
    }

    // Makes the document current and waits until the worker has served it.
    void showDocument(const std::string& path, int32_t caret) {
        SymbolDatabase& db = SymbolDatabase::instance();
        db.requestDocumentSymbols(path, caret);
        ASSERT_TRUE(pumpUntil([&] {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            return db.currentDocumentPath == path &&
                   db.documentMode == (path == luaPath ? SymbolDatabase::MODE_LUA : SymbolDatabase::MODE_XML);
        }));
    }

    PopupAutoComplete* openList(const SymbolPath& path) {
        auto* popup = new PopupAutoComplete(editor, {});
        popup->kind = PopupWindowBase::AutoComplete;
        popup->requestPosition = path.position;
        popup->typedLength = path.parts.empty() ? 0 : int32_t(path.parts.back().name.size());
        popup->Move(editor->ClientToScreen(wxPoint(10, 40)));
        popup->Bind(EVT_AUTOCOMPLETE_FINISHED, [this](AutocompleteFinishedEvent& e) {
            ++listResults;
            lastItems.push_front(e.items);
            if (lastItems.size() > 4) lastItems.pop_back();
            e.Skip();
        });
        editor->list = popup;
        popup->requestId = SymbolDatabase::instance().requestCompletion(path, popup);
        return popup;
    }

    // The list shows its result: moves the selection through its rows (each move fills the
    // information popup from the ring) and takes the insert text of the selected row.
    void readList() {
        PopupAutoComplete* list = editor->list;
        if (!list || list->itemList->itemCount == 0) return;
        for (int step = 0; step < 3 && editor->list; ++step) {
            const auto& rows = list->itemList->items;
            const CompletionItem& selected = rows[size_t(list->itemList->selection)];
            if (list->infoPopup->hasContent && isLuaIcon(selected.icon)) {
                if (expectOwnDescription(*list->infoPopup, selected)) ++infoShown;
            }
            const std::string insert = list->itemList->GetSelectedInsertText();
            expectOwnInsertText(insert, selected);
            if (!insert.empty()) ++insertChecks;
            (void)list->HandleKey(WXK_DOWN);
        }
    }

    // The stand-alone popup reads items of older results: their entries may have been reused
    // by later completions or emptied by a replaced tree.
    void readOldItems() {
        for (const std::vector<CompletionItem>& items : lastItems)
            for (size_t i = 0; i < items.size(); i += 7) {
                info->ShowCompletionItemInfo(items[i]);
                if (info->hasContent && isLuaIcon(items[i].icon) && expectOwnDescription(*info, items[i])) ++infoShown;
            }
    }

    TempDir folder;
    std::string bindingPath;
    wxFrame* frame = nullptr;
    Editor* editor = nullptr;
    PopupSymbolInfo* info = nullptr;
    wxEvtHandler outline;
    int outlines = 0;
    int listResults = 0;
    int infoShown = 0;
    int insertChecks = 0;
    std::deque<std::vector<CompletionItem>> lastItems;
};

TEST_F(PopupStress, PopupsReadTheRingWhileTreesAreReplaced) {
    SymbolDatabase& db = SymbolDatabase::instance();
    const std::string schemaText = readText(schemaPath);
    const std::string levelText = readText(levelPath);
    std::atomic<bool> done{false};
    std::atomic<int> stores{0}, schemas{0}, bindings{0};
    std::thread analysis([&] {
        for (int i = 1; !done; ++i) {
            storeLuaFiles(db, i);
            ++stores;
            // In bursts with pauses, so that the popups also read entries still whole, not only
            // emptied ones.
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 8 == 0 ? 30 : 1));
        }
    });
    std::thread xml([&] {
        for (int i = 0; !done; ++i) {
            if (i % 2 == 0) db.loadSchema(schemaPath, schemaText);
            db.updateXmlFile(levelPath, levelText);
            ++schemas;
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 4 == 0 ? 30 : 2));
        }
    });
    std::thread binding([&] {
        for (int i = 0; !done; ++i) {
            db.loadScriptBinding(bindingPath);
            ++bindings;
            std::this_thread::sleep_for(std::chrono::milliseconds(i % 4 == 0 ? 30 : 3));
        }
    });

    const SymbolPath luaPaths[] = {SymbolPath("", 30),         SymbolPath("Vehicle:", 30), SymbolPath("Vehicle.", 30),
                                   SymbolPath("car:", 30),     SymbolPath("ge", 30),       SymbolPath("Vehicle.cr", 30)};
    const SymbolPath xmlPaths[] = {SymbolPath("", 186), SymbolPath("It", 186), SymbolPath("Light", 300)};
    // The call tip's callees: a binding function, a static member and a name nothing has.
    const std::pair<SymbolPath, std::string> callees[] = {
        {SymbolPath("f", 30), "[integer count] f(string name, float scale)\n"},
        {SymbolPath("Vehicle.create", 30), "[Vehicle vehicle] create(string model)\n"},
        {SymbolPath("zzqx", 30), ""},
    };
    const int rounds = stressRounds();
    int tipsShown = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool xmlRound = round % 10 >= 7;
        if (round % 10 == 0) showDocument(luaPath, 30);
        if (round % 10 == 7) showDocument(levelPath, 186);
        const SymbolPath& path = xmlRound ? xmlPaths[size_t(round) % std::size(xmlPaths)]
                                          : luaPaths[size_t(round) % std::size(luaPaths)];
        if (PopupAutoComplete* open = editor->list) {
            // Typing on with the list open: the editor cancels the request and asks again.
            db.cancelRequest(open->requestId);
            open->requestId = db.requestCompletion(path, open);
        } else {
            PopupAutoComplete* list = openList(path);
            // Now and then the list goes before its result: the worker must not queue to it.
            if (round % 9 == 4) {
                editor->list = nullptr;
                list->Destroy();
            }
        }
        PopupCallTip* tip = editor->tip;
        const auto& [callee, signature] = callees[size_t(round) % std::size(callees)];
        if (!xmlRound) {
            tip->Hide();
            tip->RequestCallTip(callee, 1, editor->ClientToScreen(wxPoint(10, 200)));
        }
        const int resultsBefore = listResults;
        EXPECT_TRUE(pumpUntil([&] { return (!editor->list || listResults > resultsBefore) && tip->requestId == -1; }));
        pumpEvents();  // the close requests queued by the results
        if (!xmlRound && tip->IsShown()) {
            ++tipsShown;
            EXPECT_FALSE(signature.empty()) << "a call tip for " << callee.toString();
            EXPECT_EQ(tip->GetShownText().text.rfind(signature, 0), 0u) << tip->GetShownText().text;
        }
        readList();
        readOldItems();
        if (editor->list && round % 3 == 2) {
            // Tab chooses the selected row: the insertion reads the ring once more.
            (void)editor->list->HandleKey(WXK_TAB);
            pumpEvents();
        }
        // A synchronous resolution on the UI thread as the XML editor's hover does.
        info->ShowXmlSymbol(SymbolPath("Item#kind", 186), editor->ClientToScreen(wxPoint(300, 40)));
        // What the editors, go-to-definition and the call stack do on the UI thread: an edit
        // and its undo shift the positions, then look-ups copy symbols out.
        db.shiftPositions(xmlRound ? levelPath : luaPath, 25, 3);
        db.shiftPositions(xmlRound ? levelPath : luaPath, 25, -3);
        LuaSymbol found;
        std::string foundPath;
        if (db.findDefinition(SymbolPath("car:load", 30), found, foundPath, false)) {
            EXPECT_EQ(found.name, "load");
        }
        if (db.findFunctionAt(luaPath, 30, found)) {
            EXPECT_EQ(found.name, "load");
        }
        if (!xmlRound && round % 10 == 5) {
            // The console's input line takes the focus for one completion of globals.
            db.setConsoleActive(true);
            if (editor->list) {
                db.cancelRequest(editor->list->requestId);
                editor->list->requestId = db.requestCompletion(SymbolPath("ge", 0), editor->list);
            }
            pumpEvents();
            db.setConsoleActive(false);
        }
    }
    done = true;
    analysis.join();
    xml.join();
    binding.join();
    EXPECT_GT(stores.load(), 0);
    EXPECT_GT(schemas.load(), 0);
    EXPECT_GT(bindings.load(), 0);
    EXPECT_GT(listResults, 0);
    EXPECT_GT(outlines, 0);
    std::printf("stress: %d rounds, %d stores, %d schema loads, %d binding loads, %d results, %d descriptions and "
                "%d insert texts read, %d call tips, %d insertions\n",
                rounds, stores.load(), schemas.load(), bindings.load(), listResults, infoShown, insertChecks,
                tipsShown, editor->insertions);

    // At rest the same popups show what the store holds: "Vehicle:" lists the methods with their
    // owners, Down shows the second row's information and gives its insert text, and the call tip
    // shows f's signature with the second parameter emphasised.
    showDocument(luaPath, 30);
    if (editor->list) {
        editor->list->Destroy();
        editor->list = nullptr;
    }
    const int before = listResults;
    PopupAutoComplete* list = openList(SymbolPath("Vehicle:", 30));
    // A new call tip: the old one asks again only for another path than its last.
    editor->tip->Destroy();
    editor->tip = new PopupCallTip(editor);
    editor->tip->RequestCallTip(SymbolPath("f", 30), 1, editor->ClientToScreen(wxPoint(10, 300)));
    ASSERT_TRUE(pumpUntil([&] { return listResults > before && editor->tip->requestId == -1; }));
    pumpEvents();
    ASSERT_EQ(editor->list, list);
    ASSERT_GE(list->itemList->itemCount, 2);
    (void)list->HandleKey(WXK_DOWN);
    const CompletionItem& second = list->itemList->items[1];
    EXPECT_EQ(second.owner, "Vehicle:");
    EXPECT_EQ(list->infoPopup->GetShownText().text.rfind("Description: " + about(second.text) + "\n", 0), 0u)
        << list->infoPopup->GetShownText().text;
    EXPECT_EQ(list->itemList->GetSelectedInsertText(), luaInsertTexts().at(second.text));
    ASSERT_TRUE(editor->tip->IsShown());
    EXPECT_EQ(editor->tip->GetShownText().text.rfind(std::get<1>(callees[0]), 0), 0u);
    info->Hide();
    const wxImage shot = TestSupport::screenshotOf(frame, "symbols-stress-at-rest.png");
    (void)TestSupport::screenImage().SaveFile(std::string(DRAVIK_BINARY_DIR) + "/screenshots/symbols-stress-screen.png",
                                             wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(shot.IsOk());
}

}  // namespace
