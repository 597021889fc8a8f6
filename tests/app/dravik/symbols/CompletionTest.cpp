// The completion engine, the current document's scopes and outline, and the definition and
// function look-ups, on small trees built by hand and on the XML fixture project.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "app/dravik/symbols/SymbolTrees.h"

using S = LuaSymbol;
using C = CompletionCandidate;
using namespace symtest;

namespace {

const std::string gameDir = DRAVIK_TEST_DATA_DIR "/xmlproject/gamedata/";

// Reads in binary mode, so that offsets into the text equal the byte offsets the tests use as
// carets. A missing file gives an empty text.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Stores a file with an empty token tree, so completions come from its symbols alone. Storing a
// path a second time replaces the file's earlier tree.
void store(SymbolDatabase& db, LuaSymbol* globals) {
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    std::vector<LuaSymbol*> g{globals};
    std::vector<LuaSymbol*> t{root("")};
    db.storeFileSymbols(g, t);
}

// Position and length give the range that the scope and function look-ups work with. The symbol is
// returned so that parameters, locals and inner functions can be attached to it.
LuaSymbol* function(LuaSymbol* parent, const std::string& name, uint16_t flags, int32_t position, int32_t length) {
    LuaSymbol* symbol = child(parent, name, S::TYPE_FUNCTION, flags);
    symbol->position = position;
    symbol->length = length;
    return symbol;
}

// Keeps the order of the items, so one comparison checks the ranking as well as the content.
std::vector<std::string> texts(const std::vector<CompletionItem>& items) {
    std::vector<std::string> out;
    for (const CompletionItem& item : items) out.push_back(item.text);
    return out;
}

// Builds a path from ready parts, each a name and the separator typed after it. The last part has
// separator 0: it is the name still being typed, and may be empty.
SymbolPath pathOf(std::vector<SymbolPathPart> parts, int32_t position) {
    SymbolPath path;
    path.parts = std::move(parts);
    path.position = position;
    return path;
}

// Receives XML caret contexts on the calling thread.
class RecordingTarget : public wxEvtHandler {
public:
    // Takes ownership of the event, as wxEvtHandler::QueueEvent does, and keeps it instead of
    // queuing it. The tests can thus inspect events right after the call, without an event loop.
    void QueueEvent(wxEvent* event) override { events.emplace_back(event); }
    std::vector<std::unique_ptr<wxEvent>> events;
};

}  // namespace

TEST(CompletionRanking, ScoresAndMatchClasses) {
    struct Case {
        const char* name;
        const char* typed;
        float score;
        uint32_t matchClass;
    };
    // The first two scores agree with the Jaro-Winkler measure. For "getP", (4/11 + 4/4 + 1) / 3 =
    // 0.788, and four shared leading letters close 40 percent of the gap to 1, giving 0.873. For
    // "getp" the P does not match, so (3/11 + 3/4 + 1) / 3 = 0.674 stays as it is.
    const Case cases[] = {
        {"getPosition", "getP", 0.873f, C::MATCH_PREFIX},
        {"getPosition", "getp", 0.674f, C::MATCH_PREFIX_NOCASE},  // not above 0.7: not boosted
        {"getSpeed", "getSped", 0.979f, 0},
        {"getSpeed", "getSpeed", 1.0f, C::MATCH_EXACT},
        {"get", "getSpeed", 0.0f, 0},  // shorter than the typed text
        {"anything", "", 1.0f, 0},
    };
    for (const Case& c : cases) {
        LuaSymbol symbol(c.name, S::TYPE_FUNCTION, S::SYMBOL_GLOBAL, 0);
        C candidate(&symbol, 2);
        candidate.sortKey |= C::MATCH_EXACT;  // an earlier ranking's class is cleared
        // The typed text goes in twice, as typed and in lower case, because a prefix in the same
        // case and one that differs only in case get separate classes.
        SymbolDatabase::rankCandidate(candidate, c.typed, S::toLowerName(c.typed));
        EXPECT_NEAR(candidate.score, c.score, 0.002f) << c.name << " / " << c.typed;
        EXPECT_EQ(candidate.sortKey & C::MATCH_MASK, c.matchClass) << c.name << " / " << c.typed;
        // The 2 given to the constructor must survive: ranking replaces the match bits of the sort
        // key and leaves the others alone.
        EXPECT_EQ(candidate.sortKey & ~C::MATCH_MASK, 2u);
    }
    // An exact token match has its own class, below an exact symbol match.
    LuaSymbol token("speed", S::TYPE_ANY, S::SYMBOL_TOKEN, 0);
    C tokenCandidate(&token, 1);
    SymbolDatabase::rankCandidate(tokenCandidate, "speed", "speed");
    EXPECT_EQ(tokenCandidate.sortKey & C::MATCH_MASK, C::MATCH_EXACT_TOKEN);
}

TEST(CompletionEngine, DuplicateNamesShortenTheListWithoutRefill) {
    SymbolDatabase db;
    LuaSymbol* globals = root("/p/a.lua");
    for (int i = 0; i < 150; ++i) {
        const int n = i < 20 ? i % 10 : i;  // names 0..9 twice among the first 20
        child(globals, "name" + std::to_string(n), S::TYPE_ANY, S::SYMBOL_GLOBAL);
    }
    store(db, globals);
    db.setCurrentDocument("/p/a.lua", 0);
    std::vector<CompletionItem> items;
    db.computeCompletion(pathOf({{"", 0}}, 0), items);
    // The list is cut to 100 candidates before duplicates are removed. Those 100 hold name0 to
    // name9 twice and name20 to name99 once, so 90 remain, although 140 different names exist.
    // Nothing typed means equal scores, so the order of declaration stays.
    ASSERT_EQ(items.size(), 90u);
    EXPECT_EQ(items[0].text, "name0");
    EXPECT_EQ(items[10].text, "name20");
    EXPECT_EQ(items.back().text, "name99");
    // An item's id holds the result slot in its upper 16 bits and the index within the result in
    // its lower 16.
    for (uint32_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].id, i);  // slot 0
    // The next result goes to the next slot; empty entries follow the last item.
    db.computeCompletion(pathOf({{"name24", 0}}, 0), items);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, "name24");
    EXPECT_EQ(items[0].id >> 16, 1u);
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    // Slot 0 is still intact after the second completion: index 89 is its last item and index 90
    // an empty entry. An id outside the ring, by slot 5 or by index 100, gives a null pointer
    // instead.
    EXPECT_EQ(db.resultEntry(90)->source, C::SOURCE_NONE);
    EXPECT_EQ(db.resultEntry(89)->name, "name99");
    EXPECT_EQ(db.resultEntry(5u << 16), nullptr);
    EXPECT_EQ(db.resultEntry(100), nullptr);
}

TEST(CompletionEngine, SelfInsideAMethodOffersMethodsBeforeStatics) {
    SymbolDatabase db;
    LuaSymbol* globals = root("/p/c.lua");
    LuaSymbol* cls = child(globals, "C", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    child(cls, "create", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC);
    // The method covers offsets 10 to 110, so the caret at 50 lies inside it and the one at 200
    // does not. The members are declared in mixed order so that grouping them by kind becomes
    // visible.
    LuaSymbol* run = function(cls, "run", S::SYMBOL_GLOBAL, 10, 100);
    child(run, "self", S::TYPE_TABLE, S::SYMBOL_LOCAL);
    child(run, "count", S::TYPE_INTEGER, S::SYMBOL_LOCAL | S::SYMBOL_PARAMETER)->position = 20;
    child(cls, "speed", S::TYPE_FLOAT, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC);
    child(cls, "stop", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    store(db, globals);
    db.setCurrentDocument("/p/c.lua", 0);

    std::vector<CompletionItem> items;
    db.computeCompletion(pathOf({{"", 0}}, 50), items);
    ASSERT_GE(items.size(), 3u);
    // Locals and self first (priority 4); the local "self" is not offered as a local.
    EXPECT_EQ(items[0].text, "count");
    EXPECT_EQ(items[1].text, "self");
    EXPECT_EQ(items[2].text, "C");
    EXPECT_EQ(items[2].icon, 3);

    db.computeCompletion(SymbolPath("self:", 50), items);
    // After a colon the methods come first and the statics second, each group in its order of
    // declaration. The same four members appear after a dot with the groups swapped.
    EXPECT_EQ(texts(items), (std::vector<std::string>{"run", "stop", "create", "speed"}));
    EXPECT_EQ(items[0].owner, "C:");
    EXPECT_EQ(items[0].icon, 1);
    EXPECT_EQ(items[2].owner, "C.");
    EXPECT_EQ(items[2].icon, 0);
    // Only a child flagged as a parameter puts the caret between the parentheses. Here that is
    // "count"; "self" is a plain local and would not do so by itself.
    EXPECT_EQ(db.buildInsertText(items[0]), "run($0)");  // has a parameter
    EXPECT_EQ(db.buildInsertText(items[1]), "stop()");
    EXPECT_EQ(db.buildInsertText(items[3]), "speed");

    // After '.', statics outrank methods.
    db.computeCompletion(SymbolPath("C.", 50), items);
    EXPECT_EQ(texts(items), (std::vector<std::string>{"create", "speed", "run", "stop"}));
    // Outside the method there is no self.
    db.computeCompletion(SymbolPath("se", 200), items);
    for (const CompletionItem& item : items) EXPECT_NE(item.text, "self");
}

TEST(CompletionEngine, ClassChainsThatLoopEnd) {
    SymbolDatabase db;
    LuaSymbol* globals = root("/p/loop.lua");
    LuaSymbol* a = child(globals, "A", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    child(a, "fromA", S::TYPE_ANY, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC);
    a->classNames = {"B"};
    LuaSymbol* b = child(globals, "B", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    child(b, "fromB", S::TYPE_ANY, S::SYMBOL_GLOBAL | S::SYMBOL_STATIC);
    // B names both A and itself, so the chain contains a loop through two classes and one through
    // a single class. A search that did not remember the classes it had visited would never finish
    // or would list members twice.
    b->classNames = {"A", "B"};
    store(db, globals);
    db.setCurrentDocument("/p/loop.lua", 0);
    std::vector<CompletionItem> items;
    db.computeCompletion(SymbolPath("A.", 0), items);
    EXPECT_EQ(texts(items), (std::vector<std::string>{"fromA", "fromB"}));
}

TEST(CompletionEngine, ItemsOfAReplacedTreeYieldNothing) {
    SymbolDatabase db;
    LuaSymbol* globals = root("/p/a.lua");
    child(globals, "getSpeed", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    store(db, globals);
    db.setCurrentDocument("/p/a.lua", 0);
    std::vector<CompletionItem> items;
    db.computeCompletion(SymbolPath("getS", 0), items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(db.buildInsertText(items[0]), "getSpeed()");
    // The analysis stores the file again: the old tree is freed, and with it what the levels
    // and the ring pointed at.
    store(db, root("/p/a.lua"));
    // The item is a copy held by the caller and still carries its old id and text. The insert text
    // is looked up by id in the ring, whose entry was cleared, so the result is empty instead of a
    // read through a freed symbol.
    EXPECT_EQ(db.buildInsertText(items[0]), "");
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        EXPECT_EQ(db.resultEntry(items[0].id)->source, C::SOURCE_NONE);
        EXPECT_TRUE(db.completionLevels.empty());
    }
    // The new tree has no symbols, so the levels gathered anew offer nothing.
    db.computeCompletion(SymbolPath("getS", 0), items);
    EXPECT_TRUE(items.empty());
}

TEST(CompletionEngine, InsertTextsOfXmlSnippetAndShaderEntries) {
    SymbolDatabase db;
    XmlSymbol attribute("name", XmlSymbol::XML_ATTRIBUTE);
    attribute.defaultValue = "def";
    XmlSymbol plainAttribute("name", XmlSymbol::XML_ATTRIBUTE);
    XmlSymbol element("name", XmlSymbol::XML_ELEMENT);
    element.addChild(new XmlSymbol("id", XmlSymbol::XML_ATTRIBUTE), false);
    XmlSymbol bare("name", XmlSymbol::XML_ELEMENT);
    XmlSymbol value("red", XmlSymbol::XML_VALUE);
    value.defaultValue = "c:";
    Snippet snippet{"fori", "loop", "for i = 1, ${1:n} do\n\t$0\nend", ""};
    ShaderSymbol shaderFunction("f", "void", ShaderSymbol::SHADER_FUNCTION);
    ShaderSymbol shaderVariable("v", "float4", ShaderSymbol::SHADER_VARIABLE);
    struct Case {
        C candidate;
        const char* text;
        int32_t icon;
    };
    // An attribute's default becomes a placeholder to type over; without one the caret goes
    // between the quotes. An element with attributes is written self-closing with the caret after
    // its name, one without gets an end tag and the caret in its content. A value is its default
    // text followed by its name, and a snippet is inserted unchanged.
    const Case cases[] = {
        {C(&attribute), "name=\"${1:def}\"$0", 7}, {C(&plainAttribute), "name=\"$0\"", 7},
        {C(&element), "<name$0 />", 6},          {C(&bare), "<name>$0</name>", 6},
        {C(&value), "c:red", 8},                 {C(&snippet, 1), "for i = 1, ${1:n} do\n\t$0\nend", 5},
        {C(&shaderFunction), "f()", 9},          {C(&shaderVariable), "v", 10},
        {C(), "", 0},
    };
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            // Writes the candidate straight into slot 2 of the ring, so each source can be tested
            // without a document that would produce it. The id built below must name the same slot
            // and index, since buildInsertText finds the candidate through it.
            db.resultRing[2][i] = cases[i].candidate;
        }
        CompletionItem item;
        cases[i].candidate.toItem(item, i | (2u << 16));
        EXPECT_EQ(db.buildInsertText(item), cases[i].text) << i;
        EXPECT_EQ(item.icon, cases[i].icon) << i;
        EXPECT_EQ(item.text, cases[i].candidate.name);
    }
    CompletionItem outOfRange;
    // No slot 7 exists, and an id that leads to no entry must give an empty text.
    outOfRange.id = 7u << 16;
    EXPECT_EQ(db.buildInsertText(outOfRange), "");
}

TEST(DocumentContext, ScopesAreInnermostAndExclusive) {
    SymbolDatabase db;
    LuaSymbol* globals = root("/p/s.lua");
    // The ranges are A 10 to 210, B 20 to 170, D 30 to 130 and E 300 to 350. D lies in B and B in
    // A, while E stands alone.
    LuaSymbol* a = function(globals, "A", S::SYMBOL_GLOBAL, 10, 200);
    LuaSymbol* b = function(a, "B", S::SYMBOL_LOCAL, 20, 150);
    function(b, "D", S::SYMBOL_LOCAL, 30, 100);
    function(globals, "E", S::SYMBOL_GLOBAL, 300, 50);
    store(db, globals);
    db.setCurrentDocument("/p/s.lua", 0);
    // Moves the caret and names the resulting scope, or gives "-" when currentScope is negative.
    // The lambda takes no lock itself, so the guard below has to be in place before its first
    // call.
    auto scopeAt = [&](int32_t caret) {
        db.updateScope(pathOf({{"x", 0}}, caret));
        return db.currentScope < 0 ? std::string("-") : db.functionScopes[size_t(db.currentScope)]->name;
    };
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    ASSERT_EQ(db.functionScopes.size(), 4u);
    EXPECT_EQ(scopeAt(320), "E");
    EXPECT_EQ(scopeAt(50), "D");   // coming from a later function
    EXPECT_EQ(scopeAt(25), "B");
    EXPECT_EQ(scopeAt(50), "D");
    EXPECT_EQ(scopeAt(30), "B");   // on D's first character: not inside D
    EXPECT_EQ(scopeAt(10), "-");   // on A's first character
    EXPECT_EQ(scopeAt(210), "-");  // A's end is outside it too
    // Offset 140 is past D's end at 130 but before B's at 170. The caret was outside all functions
    // just before, so the search must also work with no current scope to start from.
    EXPECT_EQ(scopeAt(140), "B");
}

TEST(DocumentContext, LuaOutlineNestsFunctionsAndSkipsTables) {
    SymbolDatabase db;
    LuaSymbol* globals = root("/p/t.lua");
    LuaSymbol* t = child(globals, "T", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    LuaSymbol* f = function(t, "f", S::SYMBOL_GLOBAL | S::SYMBOL_STATIC, 10, 100);
    // This parameter has a function type but is no function defined in the file, so it must not
    // become a node under f.
    child(f, "a", S::TYPE_FUNCTION, S::SYMBOL_PARAMETER);
    function(f, "g", S::SYMBOL_LOCAL, 30, 20);
    function(globals, "generated", S::SYMBOL_GLOBAL | S::SYMBOL_GENERATED, 200, 5);
    store(db, globals);
    db.setCurrentDocument("/p/t.lua", 0);
    DocumentOutlineNode outline;
    std::string text;
    db.buildDocumentOutline(outline, text);
    EXPECT_EQ(text, "/p/t.lua");
    ASSERT_EQ(outline.children.size(), 1u);
    const DocumentOutlineNode& node = outline.children[0];
    EXPECT_EQ(node.text, "f");
    EXPECT_EQ(node.kind, DocumentOutlineNode::KIND_STATIC_FUNCTION);
    // The table T gets no node of its own, yet it stays in the path of its function, which is
    // needed to address the function by its full name.
    EXPECT_EQ(node.path.toString(), "T.f");
    ASSERT_EQ(node.children.size(), 1u);
    EXPECT_EQ(node.children[0].text, "g");
    EXPECT_EQ(node.children[0].kind, DocumentOutlineNode::KIND_FUNCTION);
}

TEST(DocumentContext, FindDefinitionOrder) {
    SymbolDatabase db;
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        // The engine API and the built-ins live in files of their own, apart from the Lua files
        // stored below. A definition found there reports no file path.
        child(db.engineApiFile.globals, "Vehicle", S::TYPE_TABLE, S::SYMBOL_GLOBAL | S::SYMBOL_BINDING);
        child(db.engineApiFile.globals, "print", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL | S::SYMBOL_BINDING);
        child(db.builtinsFile.globals, "pairs", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL);
    }
    LuaSymbol* other = root("/p/other.lua");
    child(other, "helper", S::TYPE_FUNCTION, S::SYMBOL_GLOBAL)->position = 40;
    child(other, "limit", S::TYPE_FLOAT, S::SYMBOL_LOCAL)->position = 8;  // local limit = math.huge
    store(db, other);
    LuaSymbol* library = root("/p/lib.lua");
    function(library, "limit", S::SYMBOL_GLOBAL | S::SYMBOL_DOCUMENTABLE, 70, 30);
    store(db, library);
    LuaSymbol* current = root("/p/cur.lua");
    LuaSymbol* main = function(current, "main", S::SYMBOL_GLOBAL, 0, 100);
    child(main, "speed", S::TYPE_FLOAT, S::SYMBOL_LOCAL)->position = 12;
    LuaSymbol* inner = function(main, "inner", S::SYMBOL_LOCAL, 30, 30);
    // At caret 45 the innermost function has a "speed" of its own, but as a return value it is no
    // definition. The next function out has none, so the search must go on to the local of main.
    child(function(inner, "innermost", S::SYMBOL_LOCAL, 40, 10), "speed", S::TYPE_ANY, S::SYMBOL_RETURN);
    // This entry stops the ordinary search although it has no position to jump to, so "print" is
    // reported as not found. With engineFirst set, the engine API is asked before the current file
    // and its entry is returned.
    child(current, "print", S::TYPE_ANY, S::SYMBOL_GLOBAL);  // assigned, no position
    store(db, current);
    db.setCurrentDocument("/p/cur.lua", 0);

    struct Case {
        const char* path;
        int32_t caret;
        bool engineFirst;
        bool found;
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"speed", 50, false, true, "speed", "/p/cur.lua"},       // local of the scope at the caret
        {"speed", 35, false, true, "speed", "/p/cur.lua"},       // of the function around it
        {"speed", 45, false, true, "speed", "/p/cur.lua"},       // two functions out, past a return value
        {"limit", 50, false, true, "limit", "/p/lib.lua"},       // a global, not another file's local
        {"helper", 50, false, true, "helper", "/p/other.lua"},   // another file's global
        {"Vehicle", 50, false, true, "Vehicle", "unchanged"},    // engine API: file path unchanged
        {"pairs", 50, false, true, "pairs", "unchanged"},        // built-ins last
        {"print", 50, false, false, "", "unchanged"},            // the file declares it without a position
        {"print", 50, true, true, "print", "unchanged"},         // engine API first
        {"missing", 50, false, false, "", "unchanged"},
    };
    for (const Case& c : cases) {
        LuaSymbol out;
        // Preset with a marker, so the test can tell a path left alone from one that was set. The
        // output symbol is new in each turn, so a failed look-up cannot show the name found
        // before.
        std::string file = "unchanged";
        EXPECT_EQ(db.findDefinition(SymbolPath(c.path, c.caret), out, file, c.engineFirst), c.found) << c.path;
        EXPECT_EQ(out.name, c.name) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }
}

TEST(DocumentContext, FindFunctionAt) {
    SymbolDatabase db;
    LuaSymbol* globals = root("/p/f.lua");
    LuaSymbol* t = child(globals, "T", S::TYPE_TABLE, S::SYMBOL_GLOBAL);
    function(t, "first", S::SYMBOL_GLOBAL, 10, 30);
    LuaSymbol* second = function(globals, "second", S::SYMBOL_GLOBAL, 50, 100);
    function(second, "inner", S::SYMBOL_LOCAL, 60, 20);
    store(db, globals);
    struct Case {
        int32_t position;
        const char* name;
    };
    // The answer is the last function that starts at or before the position; where it ends does
    // not matter. Thus 45 gives "first", which ended at 40, and 500 gives "inner", which ended at
    // 80. Before the first start at 10 there is none.
    const Case cases[] = {{5, ""}, {10, "first"}, {45, "first"}, {55, "second"}, {60, "inner"}, {500, "inner"}};
    for (const Case& c : cases) {
        LuaSymbol out;
        // A case with an empty name expects the look-up to fail, so the name also serves as the
        // expected result.
        EXPECT_EQ(db.findFunctionAt("/p/f.lua", c.position, out), *c.name != 0) << c.position;
        EXPECT_EQ(out.name, c.name) << c.position;
    }
}

TEST(DocumentContext, XmlRootLevelStartsAtTheCaretNode) {
    SymbolDatabase db;
    const std::string level = gameDir + "maps/level.xml";
    db.loadSchema(gameDir + "schemas/level.xsd", readText(gameDir + "schemas/level.xsd"));
    db.updateXmlFile(level, readText(level));
    RecordingTarget outline;
    db.setNotifyWindow(&outline);
    // Offsets in the fixture: "Items" at 172 (name to 177), its first Item at 179.
    struct Case {
        int32_t caret;
        const char* path;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {178, "", {"Spawn", "Item"}},         // inside Items' content: its children
        {174, "", {"Light", "Items"}},        // on Items' name: its siblings
        {178, "Items", {"Items", "Light"}},   // the path names the node: its siblings
        {178, "Item#", {"hidden", "secret", "tint", "kind"}},
        {178, "Item#kind>", {"sword", "bow", "melee", "ranged", "thrown"}},
    };
    for (const Case& c : cases) {
        db.setCurrentDocument(level, c.caret);
        SymbolPath path;
        std::string text = c.path;
        size_t start = 0;
        // Cuts the text after each separator and keeps that separator with the name before it:
        // "Item#kind>" becomes Item with '#', kind with '>' and an empty last part. An empty text
        // still gives one empty part, which asks for the level at the caret itself.
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '#' || text[i] == '>') {
                path.parts.push_back({text.substr(start, i - start), text[i]});
                start = i + 1;
            }
        path.parts.push_back({text.substr(start), 0});
        path.position = c.caret;
        std::vector<CompletionItem> items;
        db.computeCompletion(path, items);
        EXPECT_EQ(texts(items), c.expected) << c.caret << " " << c.path;
    }
    // The recording target was declared after the database and is destroyed before it, so the
    // database must not keep the pointer.
    db.setNotifyWindow(nullptr);
}

TEST(DocumentContext, XmlCaretContextComesFromTheNearestListedNode) {
    SymbolDatabase db;
    const std::string level = gameDir + "maps/level.xml";
    db.updateXmlFile(level, readText(level));
    RecordingTarget outline;
    db.setNotifyWindow(&outline);
    db.setCurrentDocument(level, 0);  // before every node: no context
    EXPECT_TRUE(outline.events.empty());
    db.updateXmlCaret(305);  // inside Color (unlisted) of the first Light
    // Color has no node in the outline, so the event carries the node of the Light around it for
    // selection, while its text still names the full path down to Color.
    ASSERT_EQ(outline.events.size(), 1u);
    auto* context = dynamic_cast<NavigationSymbolEvent*>(outline.events[0].get());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetEventType(), EVT_XML_CONTEXT);
    EXPECT_EQ(context->node.path.toString(), "Level.Light");
    EXPECT_EQ(context->node.kind, DocumentOutlineNode::KIND_XML_NODE);
    EXPECT_EQ(context->text, "Level.Light.Color");
    db.updateXmlCaret(307);  // the same node: nothing
    EXPECT_EQ(outline.events.size(), 1u);
    db.updateXmlCaret(340);  // the second Light
    ASSERT_EQ(outline.events.size(), 2u);
    // The number in parentheses tells siblings of the same name apart. It counts from zero and is
    // left out for the first one.
    EXPECT_EQ(static_cast<NavigationSymbolEvent*>(outline.events[1].get())->text, "Level.Light(1)");
    db.setNotifyWindow(nullptr);
}

TEST(DocumentContext, ResolveXmlSymbolFindsTheAttribute) {
    SymbolDatabase db;
    const std::string level = gameDir + "maps/level.xml";
    XmlSymbol out("", 0);
    EXPECT_FALSE(db.resolveXmlSymbol(SymbolPath("Level", 0), out));  // no schema yet
    db.loadSchema(gameDir + "schemas/level.xsd", readText(gameDir + "schemas/level.xsd"));
    db.updateXmlFile(level, readText(level));
    db.setCurrentDocument(level, 178);
    EXPECT_TRUE(db.resolveXmlSymbol(pathOf({{"Item", '#'}, {"kind", 0}}, 178), out));
    EXPECT_EQ(out.name, "kind");
    EXPECT_FALSE(out.kind & XmlSymbol::XML_REQUIRED);
    // An attribute is found by its whole name; a beginning such as "kin", which would do for a
    // completion, is not enough here.
    EXPECT_FALSE(db.resolveXmlSymbol(pathOf({{"Item", '#'}, {"kin", 0}}, 178), out));
    // In Level's content, before Items: Level's required attribute.
    EXPECT_TRUE(db.resolveXmlSymbol(pathOf({{"Level", '#'}, {"name", 0}}, 165), out));
    EXPECT_EQ(out.name, "name");
    EXPECT_TRUE(out.kind & XmlSymbol::XML_REQUIRED);
    std::lock_guard<CriticalSection> guard(db.databaseLock);
    ASSERT_NE(db.currentXmlNode, nullptr);
    // The look-up above used offset 165, in front of Items, while the document's caret stayed at
    // 178. It may move the caret node for its own search but has to restore it, or later
    // completions would start from the wrong element.
    EXPECT_EQ(db.currentXmlNode->name, "Items");  // the caret node is put back
}

// Levels kept while the caret stays in one element are rebuilt when the element they were
// gathered below changes (a child's tag, then the element's own start tag) and when the caret
// moves between XML and a code-injection block.
TEST(DocumentContext, XmlLevelsFollowTheStartNodeAndTheMode) {
    SymbolDatabase db;
    const std::string level = gameDir + "maps/level.xml";
    db.loadSchema(gameDir + "schemas/level.xsd", readText(gameDir + "schemas/level.xsd"));
    db.updateXmlFile(level, readText(level));
    const int32_t inLevel = 169;  // Level's content, before Items
    db.setCurrentDocument(level, inLevel);
    std::vector<CompletionItem> items;
    // A new child Light being written, then Level's own start tag.
    db.computeCompletion(pathOf({{"Light", '#'}, {"", 0}}, inLevel), items);
    const std::vector<std::string> lightAttributes = texts(items);
    // Light's attributes must be gone when Level's own start tag is completed, and back when Light
    // is named again. The caret offset is the same in the three calls, so a check of the caret
    // alone would keep outdated levels.
    EXPECT_NE(std::find(lightAttributes.begin(), lightAttributes.end(), "type"), lightAttributes.end());
    db.computeCompletion(pathOf({{"Level", '#'}, {"", 0}}, inLevel), items);
    EXPECT_EQ(texts(items), std::vector<std::string>{"name"});
    db.computeCompletion(pathOf({{"Light", '#'}, {"ty", 0}}, inLevel), items);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, "type");

    // Shader code right after a completion in its CodeInjection start tag.
    db.xmlSnippets.push_back({"sattag", "An XML snippet", "<sat/>", ""});
    const std::string builtins = "<shaderExport><function name=\"saturate\" type=\"float\"/></shaderExport>";
    ASSERT_TRUE(SymbolDatabase::parseShaderExports(builtins.data(), builtins.size(), db.shaderBuiltins));
    const std::string tint = "/p/tint.xml";
    const std::string text =
        "<CustomShader>\n  <CodeInjection position=\"FS_MAIN\"><![CDATA[\nfloat4 c = \n]]></CodeInjection>\n"
        "</CustomShader>\n";
    db.updateXmlFile(tint, text);
    // One past the quote that ends the position attribute, so the caret is still inside the start
    // tag, before its closing bracket. The other offset lies just behind "c = ", within the CDATA
    // text.
    const auto inTag = int32_t(text.find("\"><![CDATA[") + 1);
    const auto inCode = int32_t(text.find("c = ") + 4);
    db.setCurrentDocument(tint, inTag);
    db.computeCompletion(pathOf({{"CodeInjection", '#'}, {"po", 0}}, inTag), items);
    // Moves only the caret. Setting the document anew could drop the kept levels by itself and
    // hide whether the change of mode does so.
    db.updateXmlCaret(inCode);
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        ASSERT_EQ(db.documentMode, SymbolDatabase::MODE_XML_CODE_INJECTION);
    }
    db.computeCompletion(pathOf({{"sat", 0}}, inCode), items);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, "saturate");
    for (const CompletionItem& item : items) EXPECT_NE(item.text, "sattag");
    // And back in the start tag, the XML names again.
    db.updateXmlCaret(inTag);
    db.computeCompletion(pathOf({{"CodeInjection", '#'}, {"sat", 0}}, inTag), items);
    // The exact list shows that the shader names are gone again, not merely ranked lower.
    EXPECT_EQ(texts(items), std::vector<std::string>{"sattag"});
}
