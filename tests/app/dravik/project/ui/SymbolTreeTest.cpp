/*
 * Tests the symbol tree control in a shown window by sending it outline events, reading its items
 * back as indented text and clicking them with a simulated mouse. The fixture also fills a symbol
 * database with the same document, since a click takes its target position from there and not from
 * the outline. Navigation is observed at the frame, where the control's events arrive and are
 * recorded. Tests touch the current document only under databaseLock and the notify window only
 * under requestLock.
 */
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/srchctrl.h>
#include <wx/uiaction.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/dravik/project/ui/SymbolTreeCtrl.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"
#include "support/ShownWindow.h"

namespace {

// Each part carries the separator that follows its name, and the last part carries 0: {"Vehicle",
// '.'}, {"draw", 0} is Vehicle.draw.
SymbolPath path(std::initializer_list<std::pair<const char*, char>> parts) {
    SymbolPath out;
    for (const auto& [name, separator] : parts) out.parts.push_back({name, separator});
    return out;
}

// Path and children are taken by value and moved in, so a whole outline can be written as one
// nested expression.
DocumentOutlineNode node(SymbolPath symbolPath, int32_t kind, const char* text,
                         std::vector<DocumentOutlineNode> children = {}) {
    DocumentOutlineNode out;
    out.path = std::move(symbolPath);
    out.kind = kind;
    out.text = text;
    out.children = std::move(children);
    return out;
}

// The labels of the items, depth-first, indented; "+" marks an expanded item, "*" the selection.
void listItems(wxTreeCtrl* tree, const wxTreeItemId& parent, int depth, std::string& out) {
    // The cookie holds the position of one iteration, so each level of the recursion needs its
    // own.
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
         item = tree->GetNextChild(parent, cookie)) {
        // Children are listed even below a folded item, so the text shows the whole tree and the
        // marks show its state. At depth 1 an expanded, selected item reads "  name+*".
        out += std::string(size_t(depth) * 2, ' ') + tree->GetItemText(item).utf8_string() +
               (tree->IsExpanded(item) ? "+" : "") + (tree->IsSelected(item) ? "*" : "") + "\n";
        listItems(tree, item, depth + 1, out);
    }
}

// Searches depth-first and returns the first match, so of two items with the same label only the
// upper one can be found. Without a match the id is invalid.
wxTreeItemId findItem(wxTreeCtrl* tree, const wxTreeItemId& parent, const std::string& label) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
         item = tree->GetNextChild(parent, cookie)) {
        if (tree->GetItemText(item).utf8_string() == label) return item;
        if (wxTreeItemId found = findItem(tree, item, label); found.IsOk()) return found;
    }
    return {};
}

// The text the positions below count in: a non-ASCII letter before each symbol, so a character
// count and a byte count differ.
const std::string luaText =
    "-- Fahrzeug für die Straße\n"
    "Vehicle = {}\n"
    "function Vehicle.updateAll() end\n"
    "function Vehicle:onUpdate() end\n"
    "-- é\n"
    "function Vehicle.draw() end\n"
    "local function helper() end\n";

// Gives the byte offset of the first occurrence, so the text must be long enough to be unique:
// "Vehicle" alone would find the table. A text that does not occur gives -1.
int32_t bytesTo(const std::string& text) { return int32_t(luaText.find(text)); }

// The window, the control in it and a database that holds vehicle.lua as the current document. The
// Lua symbols and the outline sent by sendLuaOutline are built separately and agree on paths,
// except for helper, which only the outline has.
struct SymbolTreeFixture : ::testing::Test {
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "outline", wxPoint(40, 40), wxSize(320, 480));
        // The control is a child of the frame and is destroyed with it. It works on the fixture's
        // database, which outlives it.
        outline = new SymbolTreeCtrl(frame, &database);
        tree = outline->GetTree();
        // Events from the control travel up to the frame. A visit reads file@value followed by L
        // for a line or P for a position.
        frame->Bind(EVT_GO_TO_FILE_LOCATION, [this](GoToFileLocationEvent& e) {
            visits.push_back(e.file + "@" + std::to_string(e.value) + (e.isLine ? "L" : "P"));
        });
        frame->Bind(EVT_XML_CONTEXT, [this](NavigationSymbolEvent&) { ++contextsAtFrame; });
        // Simulated clicks need a window that is really on the screen.
        ASSERT_TRUE(TestSupport::showWindow(frame));

        // The Lua file the database holds as the current document.
        auto* vehicle = new LuaSymbol("Vehicle", LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_GLOBAL, 1);
        vehicle->position = bytesTo("Vehicle = {}");
        // These two are static and written with a dot; onUpdate below has no flag and is written
        // with a colon. Their positions point at the start of the full name in luaText.
        for (const char* name : {"updateAll", "draw"}) {
            auto* function = new LuaSymbol(name, LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_STATIC, 1);
            function->position = bytesTo(std::string("Vehicle.") + name);
            vehicle->addChild(function);
        }
        auto* method = new LuaSymbol("onUpdate", LuaSymbol::TYPE_FUNCTION, 0, 1);
        method->position = bytesTo("Vehicle:onUpdate");
        vehicle->addChild(method);
        luaFile.path = document;
        // The nameless root holds the global symbols. The local function helper is left out, so a
        // click on its item finds no target.
        luaFile.globals = new LuaSymbol("", LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_ROOT, 1);
        luaFile.globals->addChild(vehicle);
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        database.documentMode = SymbolDatabase::MODE_LUA;
        database.currentDocumentPath = document;
        database.currentLuaFile = &luaFile;
    }
    // Destroying a frame is deferred, so events are pumped to let the control go while the
    // database still exists. The file pointers are cleared because luaFile, declared after the
    // database, is destroyed before it.
    void TearDown() override {
        frame->Destroy();
        TestSupport::pumpEvents();
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        database.currentLuaFile = nullptr;
        database.currentXmlFile = nullptr;
    }

    // ProcessEvent handles the outline before it returns, so the tree can be checked right
    // afterwards without pumping events.
    void sendLuaOutline() {
        NavigationSymbolEvent event(EVT_DOCUMENT_SYMBOLS);
        event.text = document;
        event.node.children.push_back(
            node(path({{"Vehicle", 0}}), DocumentOutlineNode::KIND_FUNCTION, "Vehicle",
                 {node(path({{"Vehicle", '.'}, {"updateAll", 0}}), DocumentOutlineNode::KIND_STATIC_FUNCTION,
                       "Vehicle.updateAll"),
                  node(path({{"Vehicle", ':'}, {"onUpdate", 0}}), DocumentOutlineNode::KIND_FUNCTION, "Vehicle:onUpdate"),
                  node(path({{"Vehicle", '.'}, {"draw", 0}}), DocumentOutlineNode::KIND_STATIC_FUNCTION, "Vehicle.draw")}));
        event.node.children.push_back(node(path({{"helper", 0}}), DocumentOutlineNode::KIND_FUNCTION, "helper"));
        outline->GetEventHandler()->ProcessEvent(event);
    }
    // Lists what lies below the root; the root itself does not appear.
    std::string items() {
        std::string out;
        listItems(tree, tree->GetRootItem(), 0, out);
        return out;
    }
    void typeFilter(const char* text) {
        outline->GetSearchCtrl()->SetValue(text);  // sends the text event as typing does
        TestSupport::pumpEvents();
    }
    void click(const wxTreeItemId& item) {
        wxRect rect;
        // Asks for the rectangle of the label only. It fails when the item is not visible, for
        // instance inside a folded parent.
        ASSERT_TRUE(tree->GetBoundingRect(item, rect, true));
        wxUIActionSimulator mouse;
        // Aims four pixels into the label at half its height, converted to screen coordinates for
        // the simulator.
        mouse.MouseMove(tree->ClientToScreen(rect.GetPosition() + wxPoint(4, rect.height / 2)));
        // The movement is handled before the button goes down, so that the click arrives at the
        // new place.
        TestSupport::pumpEvents();
        mouse.MouseClick();
        TestSupport::pumpEvents();
    }

    const std::string document = "/project/scripts/vehicle.lua";
    SymbolDatabase database;
    SymbolFile luaFile;
    wxFrame* frame = nullptr;
    SymbolTreeCtrl* outline = nullptr;
    wxTreeCtrl* tree = nullptr;
    // Navigation requests that reached the frame, oldest first.
    std::vector<std::string> visits;
    int contextsAtFrame = 0;
};

TEST_F(SymbolTreeFixture, RegistersAsNotifyWindowAndLeavesOnDestruction) {
    {
        // The lock is given back before the control is destroyed, because its destruction changes
        // notifyWindow.
        std::lock_guard<CriticalSection> lock(database.requestLock);
        EXPECT_EQ(database.notifyWindow, static_cast<wxEvtHandler*>(outline));
    }
    // Destroy deletes a child window at once, unlike a frame, so the result can be checked without
    // pumping events.
    outline->Destroy();
    std::lock_guard<CriticalSection> lock(database.requestLock);
    EXPECT_EQ(database.notifyWindow, nullptr);
}

TEST_F(SymbolTreeFixture, FilterInAnyCaseKeepsAncestorsAndClearingRestores) {
    sendLuaOutline();
    const std::string whole = "Vehicle+\n  Vehicle.updateAll\n  Vehicle:onUpdate\n  Vehicle.draw\nhelper\n";
    EXPECT_EQ(items(), whole);
    EXPECT_EQ(outline->GetDocumentPath(), document);
    typeFilter("upd");
    // "Vehicle" does not contain "upd" and stays only as the parent of two matches, while draw and
    // helper disappear.
    EXPECT_EQ(items(), "Vehicle+\n  Vehicle.updateAll\n  Vehicle:onUpdate\n");
    typeFilter("UPD");
    EXPECT_EQ(items(), "Vehicle+\n  Vehicle.updateAll\n  Vehicle:onUpdate\n");
    typeFilter("nothing");
    EXPECT_EQ(items(), "");
    typeFilter("");
    EXPECT_EQ(items(), whole);
    // A static function shows the cube with the triangle.
    EXPECT_EQ(tree->GetItemImage(findItem(tree, tree->GetRootItem(), "Vehicle.draw")), 1);
    // The method written with a colon has the plain function kind and so the other picture.
    EXPECT_EQ(tree->GetItemImage(findItem(tree, tree->GetRootItem(), "Vehicle:onUpdate")), 0);
    TestSupport::screenshotOf(frame, "symbol-outline.png");
}

TEST_F(SymbolTreeFixture, AClickLandsOnTheSymbolsByteOffsetAndAgainOnTheSelectedItem) {
    sendLuaOutline();
    click(findItem(tree, tree->GetRootItem(), "Vehicle.draw"));
    ASSERT_EQ(visits.size(), 1u);
    // The byte offset: "für", "Straße" and "é" are two bytes each before it.
    EXPECT_EQ(visits[0], document + "@" + std::to_string(bytesTo("Vehicle.draw")) + "P");
    EXPECT_EQ(bytesTo("Vehicle.draw"), int32_t(wxString::FromUTF8(luaText).find("Vehicle.draw")) + 3);
    wxMilliSleep(700);  // a later click, not the second half of a double click
    // The item is already selected, so the selection does not change; the second visit shows that
    // the click itself navigates.
    click(findItem(tree, tree->GetRootItem(), "Vehicle.draw"));
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[1], visits[0]);
    click(findItem(tree, tree->GetRootItem(), "Vehicle:onUpdate"));
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[2], document + "@" + std::to_string(bytesTo("Vehicle:onUpdate")) + "P");
}

// Takes away one condition for navigating at a time and puts it back: the document, the mode, then
// the symbol. The last click succeeds, which shows that the earlier ones failed for those reasons
// and not for a missed item.
TEST_F(SymbolTreeFixture, NoNavigationWhileAnotherDocumentIsCurrentOrTheSymbolIsGone) {
    sendLuaOutline();
    {
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        // The tree still shows vehicle.lua, but the database now holds another file, whose
        // positions would not fit.
        database.currentDocumentPath = "/project/scripts/other.lua";
    }
    click(findItem(tree, tree->GetRootItem(), "Vehicle.draw"));
    EXPECT_TRUE(visits.empty());
    {
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        database.currentDocumentPath = document;
        // The path matches again, but the database is not in Lua mode.
        database.documentMode = SymbolDatabase::MODE_CONSOLE;
    }
    click(findItem(tree, tree->GetRootItem(), "Vehicle.updateAll"));
    EXPECT_TRUE(visits.empty());
    {
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        database.documentMode = SymbolDatabase::MODE_LUA;
    }
    // "helper" is local: the globals do not resolve it, so nothing happens.
    click(findItem(tree, tree->GetRootItem(), "helper"));
    EXPECT_TRUE(visits.empty());
    click(findItem(tree, tree->GetRootItem(), "Vehicle.updateAll"));
    EXPECT_EQ(visits.size(), 1u);
}

// Functions under keys that are no names (statements["::"] = function) have no path that could be
// written; a click on one still lands on its key, also where two tables use the same key and
// for a function inside one. Once the symbols no longer agree with the outline, nothing happens.
TEST_F(SymbolTreeFixture, FunctionsUnderKeysThatAreNoNamesLandOnTheirKeys) {
    // The positions in this test count in this text and not in luaText, although the document path
    // stays the same.
    const std::string handlers =
        "local statements = {}\n"
        "statements[\"if\"] = function() end\n"
        "statements[\"::\"] = function() local function inner() end end\n"
        "local suffix = {}\n"
        "suffix[\"::\"] = function() end\n";
    const auto at = [&](const char* text) { return int32_t(handlers.find(text)); };
    auto table = [&](const char* name) {
        auto* symbol = new LuaSymbol(name, LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_LOCAL, 0);
        symbol->position = at(name);
        return symbol;
    };
    auto function = [&](LuaSymbol* parent, const char* name, uint16_t flags, int32_t position) {
        auto* symbol = new LuaSymbol(name, LuaSymbol::TYPE_FUNCTION, flags, 0);
        symbol->position = position;
        parent->addChild(symbol);
        return symbol;
    };
    // Both flags are set on the functions stored under a key; inner is only local.
    constexpr uint16_t member = LuaSymbol::SYMBOL_GLOBAL | LuaSymbol::SYMBOL_STATIC;
    LuaSymbol* statements = table("statements");
    function(statements, "if", member, at("\"if\""));
    LuaSymbol* colons = function(statements, "::", member, at("\"::\""));
    function(colons, "inner", LuaSymbol::SYMBOL_LOCAL, at("inner"));
    LuaSymbol* suffix = table("suffix");
    // "suffix[" is seven characters long, so this is the opening quote of the second "::" key.
    // Searching for the key itself would find the one in statements.
    function(suffix, "::", member, at("suffix[") + 7);
    NavigationSymbolEvent event(EVT_DOCUMENT_SYMBOLS);
    {
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        luaFile.globals->addChild(statements);
        luaFile.globals->addChild(suffix);
    }
    // Here the outline comes from the database itself, so its nodes carry whatever it provides for
    // keys that cannot be written as a path.
    database.buildDocumentOutline(event.node, event.text);
    outline->GetEventHandler()->ProcessEvent(event);
    // The tables have no items of their own. Their functions stand at the top level under bare
    // names, in the order the symbols were added, and inner sits below the function that contains
    // it.
    EXPECT_EQ(items(), "updateAll\ndraw\nonUpdate\nif\n::+\n  inner\n::\n");

    // findItem would return the upper "::" both times, so the two items are collected in tree
    // order: first the one from statements, then the one from suffix.
    std::vector<wxTreeItemId> colonItems;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie))
        if (tree->GetItemText(item) == "::") colonItems.push_back(item);
    ASSERT_EQ(colonItems.size(), 2u);
    // The lower "::" is clicked first. A lookup by key alone would stop at the one in statements
    // and give the wrong position.
    const struct {
        wxTreeItemId item;
        int32_t position;
    } clicks[] = {
        {colonItems[1], at("suffix[") + 7},
        {findItem(tree, tree->GetRootItem(), "inner"), at("inner")},
        {colonItems[0], at("\"::\"")},
        {findItem(tree, tree->GetRootItem(), "if"), at("\"if\"")},
    };
    for (const auto& c : clicks) {
        click(c.item);
        wxMilliSleep(700);  // the next click is no double click
    }
    std::vector<std::string> expected;
    for (const auto& c : clicks) expected.push_back(document + "@" + std::to_string(c.position) + "P");
    EXPECT_EQ(visits, expected);

    // The symbols changed under the outline: the key is another now.
    {
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        // The item in the tree still stands for "::", which suffix no longer has.
        suffix->children[0]->name = "[";
    }
    click(colonItems[1]);
    EXPECT_EQ(visits.size(), expected.size());
}

// The cursor's place in an XML file arrives as a context event. It selects the matching item,
// unfolds its layer and folds the other one, but must not navigate, or following the cursor would
// move it.
TEST_F(SymbolTreeFixture, XmlContextSelectsWithoutNavigatingAndFoldsOtherCollapsibleElements) {
    const std::string xml = "/project/maps/map.xml";
    XmlSymbolFile file(xml);
    auto* map = new XmlSymbol("map", XmlSymbol::XML_ELEMENT);
    map->position = 40;
    for (int i = 0; i < 2; ++i) {
        auto* layer = new XmlSymbol("layer", XmlSymbol::XML_ELEMENT);
        // The layers lie at 60 and 100 and their tiles at 70 and 110, so each element can be told
        // apart by its position.
        layer->position = 60 + i * 40;
        auto* tile = new XmlSymbol("tile", XmlSymbol::XML_ELEMENT);
        tile->position = 70 + i * 40;
        layer->addChild(tile, true);
        map->addChild(layer, true);
    }
    file.root->addChild(map, true);
    {
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        database.documentMode = SymbolDatabase::MODE_XML;
        database.currentDocumentPath = xml;
        database.currentXmlFile = &file;
    }
    NavigationSymbolEvent symbols(EVT_DOCUMENT_SYMBOLS);
    symbols.text = xml;
    // The second layer is addressed as layer(1), while the first has no index. The tile labels
    // differ from the "tile" in their paths, so an item can only be found by its path.
    auto layer = [](int i) {
        const std::string name = i ? "layer(1)" : "layer";
        return node(path({{"map", '.'}, {name.c_str(), 0}}), DocumentOutlineNode::KIND_XML_NODE_COLLAPSED,
                    i ? "layer(1)" : "layer",
                    {node(path({{"map", '.'}, {name.c_str(), '.'}, {"tile", 0}}), DocumentOutlineNode::KIND_XML_NODE,
                          i ? "tile #2" : "tile #1")});
    };
    symbols.node.children.push_back(
        node(path({{"map", 0}}), DocumentOutlineNode::KIND_XML_NODE, "map", {layer(0), layer(1)}));
    outline->GetEventHandler()->ProcessEvent(symbols);
    // The layers have the collapsed kind and start folded; their tiles are listed but carry no
    // marks above them.
    EXPECT_EQ(items(), "map+\n  layer\n    tile #1\n  layer(1)\n    tile #2\n");

    NavigationSymbolEvent context(EVT_XML_CONTEXT);
    context.node.path = path({{"map", '.'}, {"layer(1)", '.'}, {"tile", 0}});
    outline->GetEventHandler()->ProcessEvent(context);
    EXPECT_EQ(items(), "map+\n  layer\n    tile #1\n  layer(1)+\n    tile #2*\n");
    EXPECT_TRUE(visits.empty());
    // The control passes the event on after handling it, so the frame counts it too.
    EXPECT_EQ(contextsAtFrame, 1);

    // Moving into the other layer folds the first one up again.
    context.node.path = path({{"map", '.'}, {"layer", '.'}, {"tile", 0}});
    outline->GetEventHandler()->ProcessEvent(context);
    EXPECT_EQ(items(), "map+\n  layer+\n    tile #1*\n  layer(1)\n    tile #2\n");
    // A path that is not in the outline leaves the selection; the frame still hears of it.
    context.node.path = path({{"map", '.'}, {"gone", 0}});
    outline->GetEventHandler()->ProcessEvent(context);
    EXPECT_EQ(items(), "map+\n  layer+\n    tile #1*\n  layer(1)\n    tile #2\n");
    // Three contexts were sent and three arrived, including the one whose path has no item.
    EXPECT_EQ(contextsAtFrame, 3);

    // After a filter change the context selects the item of the new tree.
    typeFilter("tile #2");
    context.node.path = path({{"map", '.'}, {"layer(1)", '.'}, {"tile", 0}});
    outline->GetEventHandler()->ProcessEvent(context);
    // Filtering has replaced the items, so the path must lead to the new ones. layer(1) is kept as
    // the parent of the match and unfolded.
    EXPECT_EQ(items(), "map+\n  layer(1)+\n    tile #2*\n");
    EXPECT_TRUE(visits.empty());

    // A click on an element goes to its text position in the XML tree.
    click(findItem(tree, tree->GetRootItem(), "layer(1)"));
    ASSERT_EQ(visits.size(), 1u);
    // The second layer was placed at 60 + 40 = 100.
    EXPECT_EQ(visits[0], xml + "@100P");
    // The file is a local of this test and is gone before TearDown runs, so the database must let
    // go of it here.
    std::lock_guard<CriticalSection> lock(database.databaseLock);
    database.currentXmlFile = nullptr;
}

// "v" would match Vehicle, so a filter typed after Clear shows whether the old outline is still
// kept somewhere and comes back.
TEST_F(SymbolTreeFixture, ClearForgetsTheDocument) {
    sendLuaOutline();
    outline->Clear();
    EXPECT_EQ(items(), "");
    EXPECT_EQ(outline->GetDocumentPath(), "");
    typeFilter("v");
    EXPECT_EQ(items(), "");
}

}  // namespace
