// The LuaDoc viewer's model: grouping, the search texts and the filter, the symbol names it
// selects, the signatures and the look-up of a node's symbol.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "app/dravik/symbols/LuadocTree.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolTrees.h"
#include "support/LuadocFixture.h"

using S = LuaSymbol;
using Match = LuadocTree::FilterMatch;

namespace {

// Tests the tree behind the LuaDoc viewer, from filled symbol store to displayed text. SetUp
// parses an engine binding, the built-ins and shader exports into a SymbolDatabase; a test then
// builds a node tree from it, and filters it, finds nodes by symbol name or goes from a node back
// to its symbol for a signature. Each test gets its own fixture object, so symbols that one test
// stores do not reach another. Node references and pointers are good only while the root they come
// from lives.
class LuadocTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lock is held for the whole fill and released when SetUp returns, before the test
        // body runs.
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        const char* binding = TestSupport::luadocBinding;
        const char* builtins = TestSupport::luadocBuiltins;
        const char* shaders = TestSupport::luadocShaderExports;
        // Bindings and built-ins go through the same parser but into separate files of the store;
        // the nodes' fromBuiltins flag tells them apart later. A failed ASSERT here keeps the test
        // body from running.
        ASSERT_TRUE(SymbolDatabase::parseScriptBinding(binding, std::strlen(binding), *db.engineApiFile.globals));
        ASSERT_TRUE(SymbolDatabase::parseScriptBinding(builtins, std::strlen(builtins), *db.builtinsFile.globals));
        ASSERT_TRUE(SymbolDatabase::parseShaderExports(shaders, std::strlen(shaders), db.shaderExports));
        // An engine integer is neither a table nor a function: not listed.
        symtest::child(db.engineApiFile.globals, "CV_PRODUCT_ID", S::TYPE_STRING, S::SYMBOL_GLOBAL);
    }

    static std::vector<std::string> names(const LuadocTreeNode& node) {
        std::vector<std::string> out;
        for (const LuadocTreeNode& child : node.children) out.push_back(child.name);
        return out;
    }

    // Returns the first child of that name. When there is none it records a failure and hands out
    // a static empty node, so the caller's reference stays valid and the test goes on to its next
    // check.
    static const LuadocTreeNode& named(const LuadocTreeNode& node, const std::string& name) {
        for (const LuadocTreeNode& child : node.children)
            if (child.name == name) return child;
        ADD_FAILURE() << "no node " << name;
        static const LuadocTreeNode none;
        return none;
    }

    SymbolDatabase db;
};

}  // namespace

TEST_F(LuadocTreeTest, GroupsByCategoryInByteOrderThenTablesOfConstants) {
    LuadocTreeNode root;
    LuadocTree::buildLuaNodes(db, root);
    // Upper-case letters sort before lower-case ones by byte, so "Vehicles" precedes
    // "getPositionOfCamera". "Color" would sort after "Camera" but stands last, because tables of
    // constants follow the groups.
    EXPECT_EQ(names(root), (std::vector<std::string>{"Basic", "Camera", "Debug", "Mathematics", "Vehicles",
                                                     "getPositionOfCamera", "log", "Color"}));

    const LuadocTreeNode& vehicles = named(root, "Vehicles");
    EXPECT_EQ(vehicles.nodeKind, LuadocTreeNode::KIND_LUA_GROUP);
    EXPECT_EQ(vehicles.lowerName, "vehicles");
    ASSERT_EQ(names(vehicles), std::vector<std::string>{"Vehicle"});
    const LuadocTreeNode& vehicle = vehicles.children[0];
    EXPECT_EQ(vehicle.nodeKind, LuadocTreeNode::KIND_LUA_GROUP);  // a table
    EXPECT_EQ(vehicle.fullName, "Vehicle");
    EXPECT_EQ(names(vehicle), (std::vector<std::string>{"getPosition", "setSpeed", "spawn"}));
    // The separator comes from the symbol: a method is written with ':', a static function such as
    // spawn with '.'.
    EXPECT_EQ(vehicle.children[0].fullName, "Vehicle:getPosition");
    EXPECT_EQ(vehicle.children[2].fullName, "Vehicle.spawn");
    EXPECT_EQ(vehicle.children[0].nodeKind, LuadocTreeNode::KIND_LUA_SYMBOL);
    EXPECT_FALSE(vehicle.fromBuiltins);
    EXPECT_TRUE(named(named(root, "Mathematics"), "math").fromBuiltins);

    // The search texts: a function's words and its parameters' and results' names; a group's
    // name followed by its members' texts.
    const LuadocTreeNode& log = named(named(root, "log"), "log");
    // The parts are joined without separators and in lower case: "log", "writes a line", "format"
    // and "...".
    EXPECT_EQ(log.searchText, "logwrites a lineformat...");
    EXPECT_EQ(vehicle.children[0].searchText, "getpositionwhere the vehicle is");  // one level copied
    EXPECT_EQ(vehicles.searchText, "vehicles" + vehicle.searchText);
    EXPECT_EQ(vehicle.searchText, "vehicle" + vehicle.children[0].searchText + vehicle.children[1].searchText +
                                      vehicle.children[2].searchText);

    const LuadocTreeNode& color = named(root, "Color");
    EXPECT_EQ(color.nodeKind, LuadocTreeNode::KIND_LUA_GROUP);
    EXPECT_TRUE(color.children.empty());
    // Constants get no nodes of their own, but their names RED and GREEN are in the table's text,
    // so a filter for one still finds the table.
    EXPECT_EQ(color.searchText, "colorredgreen");
}

TEST_F(LuadocTreeTest, ShaderExportsFormTwoGroups) {
    LuadocTreeNode root;
    LuadocTree::buildShaderNodes(db, root);
    ASSERT_EQ(names(root), (std::vector<std::string>{"Functions", "Insert points"}));
    EXPECT_EQ(names(root.children[0]), std::vector<std::string>{"blendLayers"});
    EXPECT_EQ(names(root.children[1]), std::vector<std::string>{"onGetPosition"});
    const LuadocTreeNode& blend = root.children[0].children[0];
    EXPECT_EQ(blend.nodeKind, LuadocTreeNode::KIND_SHADER_FUNCTION);
    EXPECT_EQ(root.children[1].children[0].nodeKind, LuadocTreeNode::KIND_INSERT_POINT);
    // Shader nodes carry no lower-case name, unlike the Lua groups, so only their search text can
    // be matched against lower-cased input.
    EXPECT_TRUE(blend.lowerName.empty());
    EXPECT_EQ(blend.searchText, "blendlayersbaseresultweightmask");
    // A shader group's text holds its members' texts alone; "insert points" itself is not part of
    // it, whereas a Lua group starts with its own name.
    EXPECT_EQ(root.children[1].searchText, "ongetpositionposition");

    ShaderSymbol function;
    ASSERT_TRUE(db.findShaderSymbol("blendLayers", function));
    EXPECT_EQ(LuadocTree::shaderSignature(function),
              "float3 blendLayers(float3 base, float3 result, float weight, float mask)");
    std::vector<std::string> modes;
    for (const ShaderSymbol* parameter : function.children)
        modes.push_back(LuadocTree::shaderParameterMode(parameter->kind));
    // The modes follow the parameter order: base is "in", result "in/out", weight "out", and mask
    // has none, which gives an empty text. The signature above leaves them out.
    EXPECT_EQ(modes, (std::vector<std::string>{"in", "in/out", "out", ""}));
}

TEST_F(LuadocTreeTest, TheFilterListsNamesWhollyAndWordsPartly) {
    LuadocTreeNode root;
    LuadocTree::buildLuaNodes(db, root);
    const LuadocTreeNode& vehicles = named(root, "Vehicles");
    const LuadocTreeNode& vehicle = vehicles.children[0];
    struct Case {
        const LuadocTreeNode* node;
        const char* filter;
        // With this set, "getpos" gives "Vehicles" the full match that it otherwise gets only for
        // an empty filter.
        bool showAll;
        Match expected;
    };
    // ShownWithAll needs the filter in the node's own name, an empty filter or showAll. Shown
    // means that only the search text contains it, and Hidden that neither does. For "getpos", the
    // function getPosition is therefore listed wholly, its group partly and its sibling setSpeed
    // not at all.
    const Case cases[] = {
        {&vehicles, "", false, Match::ShownWithAll},
        {&vehicles, "getpos", true, Match::ShownWithAll},
        {&vehicles, "getpos", false, Match::Shown},  // a member's name
        {&vehicle.children[0], "getpos", false, Match::ShownWithAll},
        {&vehicle.children[1], "getpos", false, Match::Hidden},
        {&named(root, "Camera"), "getpos", false, Match::Shown},  // a member's description
        {&named(root, "getPositionOfCamera"), "getpos", false, Match::ShownWithAll},
        {&named(root, "Basic"), "getpos", false, Match::Hidden},
        {&vehicles, "GETPOS", false, Match::Hidden},  // the box's text arrives lower-cased
    };
    for (const Case& c : cases)
        EXPECT_EQ(LuadocTree::matchFilter(*c.node, c.filter, c.showAll), c.expected) << c.node->name << " " << c.filter;
}

TEST_F(LuadocTreeTest, SymbolNamesFindTheirNodes) {
    LuadocTreeNode root;
    LuadocTree::buildLuaNodes(db, root);
    struct Case {
        const char* name;
        const char* found;  // full name of the node; null: none
    };
    // A member that is not in the tree falls back to its table, but an unknown table gives null
    // even if the member's name exists elsewhere: "Nothing:getPosition" must not end up at
    // Vehicle.
    const Case cases[] = {
        {"Vehicle:getPosition", "Vehicle:getPosition"},
        {"Vehicle.spawn", "Vehicle.spawn"},
        {"Vehicle:missing", "Vehicle"},  // the class itself
        {"Vehicle", "Vehicle"},
        {"Color", "Color"},
        {"Color.RED", "Color"},  // constants are no nodes
        {"print", "print"},
        {"log", "log"},  // the function, not its group of the same name
        {"Vehicles", "Vehicles"},
        {"Nothing:getPosition", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const LuadocTreeNode* node = LuadocTree::findSymbolNode(root, c.name);
        // The null case is settled before the assertion that guards the use of the node.
        if (!c.found) {
            EXPECT_EQ(node, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->fullName, c.found) << c.name;
    }
}

TEST_F(LuadocTreeTest, SignaturesWriteTheVariadicTailOnce) {
    LuadocTreeNode root;
    LuadocTree::buildLuaNodes(db, root);
    struct Case {
        const char* name;
        const char* signature;
    };
    // Types stand before names, and "..." has no type. Results are left out: getPosition has three
    // children, yet only its parameter "index" appears.
    const Case cases[] = {
        {"log", "log(string format, ...)"},
        {"printAll", "printAll(...)"},
        {"Vehicle:getPosition", "Vehicle:getPosition(integer index)"},
        {"Vehicle.spawn", "Vehicle.spawn()"},
        {"math.floor", "math.floor(float x)"},
    };
    for (const Case& c : cases) {
        const LuadocTreeNode* node = LuadocTree::findSymbolNode(root, c.name);
        ASSERT_NE(node, nullptr) << c.name;
        LuaSymbol symbol;
        ASSERT_TRUE(LuadocTree::findLuaSymbol(db, *node, symbol)) << c.name;
        EXPECT_EQ(LuadocTree::luaSignature(symbol, node->fullName), c.signature);
    }
    // A variadic function built by hand without its "..." parameter reads the same.
    LuaSymbol bare("f", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL | S::SYMBOL_VARIADIC, 0);
    EXPECT_EQ(LuadocTree::luaSignature(bare, "f"), "f(...)");
    bare.addChild(new LuaSymbol("n", S::TYPE_INTEGER, S::SYMBOL_PARAMETER, 0));
    EXPECT_EQ(LuadocTree::luaSignature(bare, "f"), "f(integer n, ...)");
}

TEST_F(LuadocTreeTest, ABuiltInShowsItselfThoughAProjectFileDeclaresItsName) {
    // A project script with a global function "print" at a position: go-to-definition from the
    // editor finds it first; the viewer's built-in node must still show the built-in.
    LuaSymbol* globals = symtest::root("/project/main.lua");
    LuaSymbol* own = symtest::child(globals, "print", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    own->position = 10;
    own->description = "the project's own";
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        std::vector<LuaSymbol*> g{globals};
        std::vector<LuaSymbol*> t{symtest::root("")};
        db.storeFileSymbols(g, t);
    }
    LuadocTreeNode root;
    LuadocTree::buildLuaNodes(db, root);
    const LuadocTreeNode* node = LuadocTree::findSymbolNode(root, "print");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->fromBuiltins);
    LuaSymbol symbol;
    ASSERT_TRUE(LuadocTree::findLuaSymbol(db, *node, symbol));
    // "Prints" is the built-in's description; "the project's own" here would mean that the look-up
    // had followed the name instead of the node's origin.
    EXPECT_EQ(symbol.description, "Prints");
    ASSERT_EQ(symbol.children.size(), 1u);
    EXPECT_EQ(symbol.children[0]->name, "...");

    // An engine node still goes through the engine API first, with its parameters and results.
    const LuadocTreeNode* method = LuadocTree::findSymbolNode(root, "Vehicle:getPosition");
    ASSERT_NE(method, nullptr);
    // "symbol" still holds the one child of "print". A count of 3 rather than 4 below shows that
    // the look-up replaces the record's content.
    ASSERT_TRUE(LuadocTree::findLuaSymbol(db, *method, symbol));
    EXPECT_EQ(symbol.description, "Where the vehicle is");
    EXPECT_EQ(symbol.children.size(), 3u);

    // A node whose symbol the store lost finds nothing.
    LuadocTreeNode gone;
    gone.fullName = "Vanished:call";
    EXPECT_FALSE(LuadocTree::findLuaSymbol(db, gone, symbol));
    gone.fromBuiltins = true;
    EXPECT_FALSE(LuadocTree::findLuaSymbol(db, gone, symbol));
}
