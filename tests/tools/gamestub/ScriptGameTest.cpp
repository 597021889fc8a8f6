// The script runner against a program that lives in the test: breakpoints, stepping, variables,
// console, threads, logs, memory records, script list, file service and bad messages.

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <limits>
#include <map>

#include "FakeProgram.h"
#include "base/HashUtil.h"
#include "support/TempDir.h"
#include "gamestub/CodeLines.h"
#include "gamestub/ScriptGame.h"

namespace {

const char* const mainLua =
    "local util = require \"util\"\n"                                                      // 0
    "local player = { name = \"hero\", stats = { hp = 10, mp = 3 }, tags = { \"a\" } }\n"  // 1
    "local total = util.sum(player.stats.hp, player.stats.mp)\n"                           // 2
    "print(\"total\", total)\n"                                                            // 3
    "\n"                                                                                   // 4
    "-- the end\n"                                                                         // 5
    "printWarning(\"hp\", player.stats.hp)\n"                                              // 6
    "print(\"done\", total)\n";                                                            // 7

const char* const utilLua =
    "local M = {}\n"          // 0
    "\n"                      // 1
    "function M.sum(a, b)\n"  // 2
    "  local s = a + b\n"     // 3
    "  return s\n"            // 4
    "end\n"                   // 5
    "\n"                      // 6
    "return M\n";             // 7

using Files = std::map<std::string, std::string>;

// Holds one game and the fake program at the other end of its link. Members are destroyed in
// reverse order, so the game goes before the directory its scripts are read from. Tests look at
// program after run(), which relies on the game keeping the channel until it is destroyed itself.
class Harness {
public:
    // File names are relative to the temporary directory, and gamePrefix is put before them in
    // messages, so "main.lua" is "scripts/main.lua" to the debugger. A test may pass its own
    // config, but the three fields set here replace whatever it put in them.
    explicit Harness(std::map<std::string, std::string> files, GameConfig config = {}) {
        for (auto& [name, text] : files) dir.write(name, text);
        config.gamePrefix = "scripts/";
        config.echoLog = false;
        config.replyTimeoutMs = 2000;
        game = std::make_unique<ScriptGame>(config, std::make_unique<DiskScriptSource>(dir.path()));
        auto fake = std::make_unique<FakeProgram>();
        // The raw pointer is taken before ownership moves into channel, and later from there into
        // the game. It never owns the object.
        program = fake.get();
        channel = std::move(fake);
    }
    // Queues the Hello and hands the link to the game.
    bool attach(std::vector<Breakpoint> breakpoints = {}, bool memory = false, bool files = false) {
        // The first argument marks the debugger as attached. The channel is moved away on the next
        // line, so a harness can attach once, and the Hello has to be queued before that.
        program->pushHello(true, memory, files, std::move(breakpoints));
        return game->attach(std::move(channel));
    }
    // lua_tonumber gives 0 for nil and for values that are not numbers, so an unset global reads
    // as 0. Expectations therefore need a value other than 0 to prove that a line ran. The pop
    // leaves the Lua stack as it was found.
    double global(const char* name) {
        lua_getglobal(game->state(), name);
        double v = lua_tonumber(game->state(), -1);
        lua_pop(game->state(), 1);
        return v;
    }

    TempDir dir;
    std::unique_ptr<ScriptGame> game;
    FakeProgram* program = nullptr;
    std::unique_ptr<GameChannel> channel;
};

// Finds a string key in a table value. Null means one of three things: the value is no table, the
// table was sent with its size but without entries, or the name is absent. The result points into
// the message, so it is valid only as long as that message keeps its entries.
const ScriptKeyValue* entry(const ScriptValue& table, const char* name) {
    if (table.type != ScriptValueType::Table || !table.table.entries) return nullptr;
    for (uint32_t i = 0; i < table.table.count; ++i) {
        const ScriptKeyValue& e = table.table.entries[i];
        if (e.key.type == ScriptKeyType::String && std::string(e.key.string) == name) return &e;
    }
    return nullptr;
}

template <typename Message>
void pushKeyed(FakeProgram& p, DebugMessageType type, Message& m) {
    p.push(type, m);
}

}  // namespace

TEST(ScriptGame, BreakpointCallstackVariablesSetLocalStepOverAndLogs) {
    Harness h(Files{{"main.lua", mainLua}, {"util.lua", utilLua}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause& pause) {
        // The pause being handled is already in p.pauses, so size 1 is the first stop and size 2
        // the one after the step. Whatever is pushed here is answered in the order of pushing, and
        // the last message lets the script go on.
        if (p.pauses.size() == 1) {
            RequestLocalsMessage locals;
            // Depth 0 is the innermost frame, sum, so 1 is the main chunk that called it.
            locals.stackDepth = 1;
            p.push(DebugMessageType::RequestLocals, locals);
            RequestFullDataMessage full;
            full.requestId = 7;
            full.stackDepth = 1;
            full.flags = 1;
            // The answer keeps this order: pairs[0] holds player and pairs[1] holds player.stats.
            full.paths.push_back(pathKey({"player"}));
            full.paths.push_back(pathKey({"player", "stats"}));
            p.push(DebugMessageType::RequestFullData, full);
            // Must come before StepOver. The script waits ahead of "local s = a + b", so the new a
            // enters that sum: 100 + 3 = 103 instead of 13.
            SetLocalMessage set;
            set.stackDepth = 0;
            set.pair.key = pathKey({"a"});
            set.pair.value = ScriptValue::makeNumber(100);
            p.push(DebugMessageType::SetLocal, set);
            p.pushEmpty(DebugMessageType::StepOver);
        } else if (p.pauses.size() == 2) {
            RequestLocalsMessage locals;
            locals.stackDepth = 0;
            p.push(DebugMessageType::RequestLocals, locals);
            p.pushEmpty(DebugMessageType::Continue);
        }
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/util.lua", 3)}));
    EXPECT_EQ(0, h.game->run());
    FakeProgram& p = *h.program;
    ASSERT_FALSE(p.malformedFromGame);
    ASSERT_EQ(p.platforms.size(), 1u);

    ASSERT_EQ(p.pauses.size(), 2u);
    EXPECT_EQ(p.pauses[0].file, "scripts/util.lua");
    EXPECT_EQ(p.pauses[0].line, 3u);
    EXPECT_EQ(p.pauses[0].error, "");
    ASSERT_EQ(p.pauses[0].stack.size(), 2u);
    EXPECT_EQ(p.pauses[0].stack[0].kind, 0);
    EXPECT_EQ(p.pauses[0].stack[0].source, "scripts/util.lua");
    EXPECT_EQ(p.pauses[0].stack[0].line, 3u);
    EXPECT_EQ(p.pauses[0].stack[0].functionName, "sum");
    EXPECT_EQ(p.pauses[0].stack[1].source, "scripts/main.lua");
    // An outer frame reports the line of its call in progress, here the call of util.sum.
    EXPECT_EQ(p.pauses[0].stack[1].line, 2u);
    EXPECT_EQ(p.pauses[1].file, "scripts/util.lua");
    EXPECT_EQ(p.pauses[1].line, 4u);  // stepped over to "return s"
    // One resume for StepOver and one for Continue.
    EXPECT_EQ(p.resumes, 2u);

    // Locals of the main chunk: tables with their size but without entries.
    ASSERT_GE(p.locals.size(), 3u);
    // Three messages land in locals: [0] answers the request for the main chunk, [1] answers
    // SetLocal, and [2] answers the request made at the second pause.
    const ScriptValue& scope = p.locals[0]->pair.value;
    EXPECT_EQ(p.locals[0]->pair.key.type, ScriptKeyType::Nil);
    const ScriptKeyValue* player = entry(scope, "player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->value.type, ScriptValueType::Table);
    // The three keys are name, stats and tags. The count travels even though entries is null, so
    // the two must not be taken as a pair.
    EXPECT_EQ(player->value.table.count, 3u);
    EXPECT_EQ(player->value.table.entries, nullptr);
    EXPECT_NE(entry(scope, "util"), nullptr);

    // Full data: one level per request, two levels deep.
    ASSERT_EQ(p.fullData.size(), 1u);
    EXPECT_EQ(p.fullData[0]->requestId, 7u);
    ASSERT_EQ(p.fullData[0]->pairs.size(), 2u);
    const ScriptValue& playerValue = p.fullData[0]->pairs[0].value;
    ASSERT_NE(entry(playerValue, "name"), nullptr);
    EXPECT_STREQ(entry(playerValue, "name")->value.string, "hero");
    const ScriptKeyValue* stats = entry(playerValue, "stats");
    ASSERT_NE(stats, nullptr);
    // The count is 2 for hp and mp, but their values come through the second path, since each path
    // is expanded by one level.
    EXPECT_EQ(stats->value.table.count, 2u);
    EXPECT_EQ(stats->value.table.entries, nullptr);
    const ScriptValue& statsValue = p.fullData[0]->pairs[1].value;
    EXPECT_EQ(p.fullData[0]->pairs[1].key.type, ScriptKeyType::Path);
    ASSERT_NE(entry(statsValue, "hp"), nullptr);
    EXPECT_EQ(entry(statsValue, "hp")->value.number, 10.0);
    EXPECT_EQ(entry(statsValue, "mp")->value.number, 3.0);

    // The set local answered with a locals update, and the step saw a = 100, s = 103.
    EXPECT_EQ(p.localsTypes[1], uint8_t(DebugMessageType::LocalsUpdate));
    // The update carries the scope after the change, so the new value can be read from it without
    // another request.
    ASSERT_NE(entry(p.locals[1]->pair.value, "a"), nullptr);
    EXPECT_EQ(entry(p.locals[1]->pair.value, "a")->value.number, 100.0);
    ASSERT_NE(entry(p.locals[2]->pair.value, "s"), nullptr);
    EXPECT_EQ(entry(p.locals[2]->pair.value, "s")->value.number, 103.0);

    // Log lines at their levels, in order.
    std::vector<std::pair<uint8_t, std::string>> expected = {
        {42, "total\t103\n"}, {43, "Warning: hp\t10\n"}, {42, "done\t103\n"}, {42, "[gamestub] scripts finished\n"}};
    // The warning still shows hp as 10: SetLocal changed the parameter a inside sum, not the table
    // field it was copied from. Both total lines show 103, because total is computed once from the
    // changed sum.
    EXPECT_EQ(p.logs, expected);
    EXPECT_FALSE(p.isOpen());
}

TEST(ScriptGame, BreakpointOnBlankLineMovesToNextCodeLine) {
    Harness h(Files{{"main.lua", mainLua}, {"util.lua", utilLua}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) { p.pushEmpty(DebugMessageType::Continue); };
    ASSERT_TRUE(h.attach({lineBreakpoint(4, "SCRIPTS\\Main.lua", 4)}));
    h.game->run();
    // The debugger is told of the new place under the breakpoint's own id, so it can move its
    // marker to match.
    ASSERT_EQ(h.program->moved.size(), 1u);
    EXPECT_EQ(h.program->moved[0].id, 4u);
    EXPECT_EQ(h.program->moved[0].line, 6u);
    ASSERT_EQ(h.program->pauses.size(), 1u);
    EXPECT_EQ(h.program->pauses[0].line, 6u);
}

TEST(ScriptGame, ConditionsAndHitCounts) {
    const char* loop =
        "for i = 1, 5 do\n"
        "  local v = i * 10\n"
        "end\n";
    // A comparator of 0 means that this part is not used: no condition in the first pair of
    // fields, no hit count in the second.
    struct Case {
        const char* name;
        uint32_t comparator;
        ScriptValue value;
        uint32_t hitComparator;
        uint32_t hitCount;
        std::vector<double> stopsAt;  // values of i at each stop
    };
    // In the combined case the condition i >= 2 holds for i = 2, 3, 4 and 5, which count as hits 1
    // to 4, and "at most 2" keeps i = 2 and 3. If each pass counted, i = 2 would be hit 2 and i =
    // 3 hit 3, leaving just {2}. In the last case a number is compared with a string, which Lua
    // refuses, so there is no stop and the script still runs through.
    std::vector<Case> cases = {
        {"equal", BreakpointComparatorEqual, ScriptValue::makeNumber(3), 0, 0, {3}},
        {"greater", BreakpointComparatorGreater, ScriptValue::makeNumber(3), 0, 0, {4, 5}},
        {"not equal int", BreakpointComparatorNotEqual, ScriptValue::makeInt(5), 0, 0, {1, 2, 3, 4}},
        {"hit count equal", 0, ScriptValue{}, BreakpointComparatorEqual, 2, {2}},
        {"hit count at least", 0, ScriptValue{}, BreakpointComparatorGreaterEqual, 4, {4, 5}},
        {"hits counted when the condition holds",
         BreakpointComparatorGreaterEqual,
         ScriptValue::makeNumber(2),
         BreakpointComparatorLessEqual,
         2,
         {2, 3}},
        {"refused comparison never holds", BreakpointComparatorLess, ScriptValue::makeString("x"), 0, 0, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own harness, so hit counts and Lua state do not carry over from the
        // case before.
        Harness h(Files{{"main.lua", loop}});
        std::vector<double> stops;
        h.program->onPause = [&](FakeProgram& p, const RecordedPause&) {
            RequestFullDataMessage full;
            full.requestId = 1;
            // The loop variable is asked for at each stop, so the answers list the passes that
            // stopped rather than just how many there were.
            full.paths.push_back(pathKey({"i"}));
            p.push(DebugMessageType::RequestFullData, full);
            p.pushEmpty(DebugMessageType::Continue);
        };
        Breakpoint bp = lineBreakpoint(9, "scripts/main.lua", 1);
        bp.conditionComparator = c.comparator;
        // The cases without a comparator leave the variable unset too, so their breakpoints depend
        // on hits alone.
        if (c.comparator) bp.conditionVariable = pathKey({"i"});
        bp.conditionValue = c.value;
        bp.hitComparator = c.hitComparator;
        bp.hitCount = c.hitCount;
        ASSERT_TRUE(h.attach({bp}));
        h.game->run();
        // Each stop made one request with one path, so each answer holds one pair and the order of
        // answers is the order of stops.
        for (auto& answer : h.program->fullData) stops.push_back(answer->pairs[0].value.number);
        EXPECT_EQ(stops, c.stopsAt);
    }
}

TEST(ScriptGame, DataBreakpointStopsWhenTheValueChanges) {
    // score does not exist at first, so writing 0 is a change from nil. The pass with i = 1 adds 0
    // and changes nothing, i = 2 adds 5, and i = 3 adds 0 again, which makes two changes in all.
    Harness h(Files{{"main.lua",
                     "score = 0\n"
                     "for i = 1, 3 do\n"
                     "  score = score + (i == 2 and 5 or 0)\n"
                     "end\n"
                     "print(score)\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) { p.pushEmpty(DebugMessageType::Continue); };
    Breakpoint bp;
    bp.id = 3;
    bp.isData = true;
    // A data breakpoint watches a path and needs no file or line.
    bp.variable = pathKey({"score"});
    ASSERT_TRUE(h.attach({bp}));
    h.game->run();
    ASSERT_EQ(h.program->pauses.size(), 2u);  // nil -> 0, then 0 -> 5
    EXPECT_EQ(h.program->pauses[0].line, 1u);
    EXPECT_EQ(h.program->pauses[1].line, 1u);  // back at the loop head after the change
}

TEST(ScriptGame, StepIntoAndOut) {
    Harness h(Files{{"main.lua",
                     "local function inner(x)\n"
                     "  local y = x + 1\n"
                     "  return y\n"
                     "end\n"
                     "local r = inner(1)\n"
                     "print(r)\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        if (p.pauses.size() == 1)
            p.pushEmpty(DebugMessageType::StepInto);
        else if (p.pauses.size() == 2)
            p.pushEmpty(DebugMessageType::StepOut);
        else
            p.pushEmpty(DebugMessageType::Continue);
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 4)}));
    h.game->run();
    ASSERT_EQ(h.program->pauses.size(), 3u);
    EXPECT_EQ(h.program->pauses[1].line, 1u);
    EXPECT_EQ(h.program->pauses[1].stack.size(), 2u);
    EXPECT_EQ(h.program->pauses[1].stack[0].functionName, "inner");
    EXPECT_EQ(h.program->pauses[2].stack.size(), 1u);
    EXPECT_GE(h.program->pauses[2].line, 4u);
}

TEST(ScriptGame, AFunctionItsCallerDoesNotNameIsSentAsUnknown) {
    // Called through pcall (C code): Lua knows no name for it, as for the engine's callbacks.
    Harness h(Files{{"main.lua",
                     "pcall(function()\n"
                     "  local z = 1\n"
                     "end)\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) { p.pushEmpty(DebugMessageType::Continue); };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 1)}));
    h.game->run();
    ASSERT_EQ(h.program->pauses.size(), 1u);
    const auto& stack = h.program->pauses[0].stack;
    // From the inside out: the anonymous function, pcall itself as a C frame, and the main chunk.
    // C frames are kept, so they count when a stack depth is chosen.
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack[0].functionName, "<unknown>");
    EXPECT_EQ(stack[1].source, "[C]");
    // pcall has a name because Lua code calls it by one. The function it runs is called from C,
    // where there is no name to find.
    EXPECT_EQ(stack[1].functionName, "pcall");
    EXPECT_EQ(stack[2].functionName, "main chunk");
}

TEST(ScriptGame, ConsoleChunksAnswerWithTheirResults) {
    Harness h(Files{{"main.lua", "counter = 41\nlocal stop = true\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        // The four commands cover several results, a runtime error, a syntax error and a statement
        // without results. Their order matters: the first must read counter as 41 before the last
        // one sets it to 7.
        for (auto [id, text] :
             std::vector<std::pair<uint32_t, const char*>>{{1, "return counter + 1, 'x', {a = {b = {c = 1}}}"},
                                                           {2, "return nosuch.field"},
                                                           {3, "return +"},
                                                           {4, "counter = 7"}}) {
            RunConsoleCommandMessage m;
            m.requestId = id;
            m.command = text;
            p.push(DebugMessageType::RunConsoleCommand, m);
        }
        p.pushEmpty(DebugMessageType::Continue);
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 1)}));
    h.game->run();
    auto& answers = h.program->fullData;
    // Each command gets an answer, also when it fails or returns nothing, so a request is not left
    // waiting.
    ASSERT_EQ(answers.size(), 4u);
    ASSERT_EQ(answers[0]->pairs.size(), 3u);
    EXPECT_EQ(answers[0]->pairs[0].value.number, 42.0);
    EXPECT_STREQ(answers[0]->pairs[1].value.string, "x");
    const ScriptKeyValue* a = entry(answers[0]->pairs[2].value, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(entry(a->value, "b"), nullptr);  // two levels travel for the console
    EXPECT_EQ(entry(a->value, "b")->value.table.entries, nullptr);
    // A failed command answers with a single string in place of its results, and the commands
    // after it still run.
    ASSERT_EQ(answers[1]->pairs.size(), 1u);
    EXPECT_NE(std::string(answers[1]->pairs[0].value.string).find("Error: "), std::string::npos);
    EXPECT_NE(std::string(answers[2]->pairs[0].value.string).find("Error: "), std::string::npos);
    EXPECT_EQ(answers[3]->pairs.size(), 0u);
    // Commands run in the game's own globals, so the assignment is still there after the script
    // has ended.
    EXPECT_EQ(h.global("counter"), 7.0);
}

TEST(ScriptGame, SwitchThreadShowsEachCoroutine) {
    Harness h(Files{{"main.lua",
                     "local co = coroutine.create(function()\n"
                     "  local inCo = 1\n"
                     "  coroutine.yield()\n"
                     "end)\n"
                     "coroutine.resume(co)\n"
                     "local here = 2\n"
                     "print(here)\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        if (p.pauses.size() == 1) {
            SwitchThreadMessage next;
            // There are two threads here, the main one and the coroutine. One step forward shows
            // the coroutine and a second wraps round to the main thread.
            next.direction = 1;
            p.push(DebugMessageType::SwitchThread, next);
        } else if (p.pauses.size() == 2) {
            RequestLocalsMessage locals;
            // Frame 0 of the waiting coroutine is the C function yield, so its Lua function with
            // inCo is at depth 1.
            locals.stackDepth = 1;
            p.push(DebugMessageType::RequestLocals, locals);
            SwitchThreadMessage next;
            next.direction = 1;
            p.push(DebugMessageType::SwitchThread, next);
        } else {
            p.pushEmpty(DebugMessageType::Continue);
        }
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 5)}));
    h.game->run();
    auto& pauses = h.program->pauses;
    ASSERT_EQ(pauses.size(), 3u);
    // The innermost frame is C code and has no line, so the pause takes its line from the Lua
    // frame below it.
    EXPECT_EQ(pauses[1].line, 2u);  // the coroutine waits in its yield
    ASSERT_EQ(pauses[1].stack.size(), 2u);
    EXPECT_EQ(pauses[1].stack[0].source, "[C]");
    ASSERT_EQ(h.program->locals.size(), 1u);
    ASSERT_NE(entry(h.program->locals[0]->pair.value, "inCo"), nullptr);
    EXPECT_EQ(pauses[2].line, 5u);  // back on the main thread
    // Switching threads sends a new pause without resuming. Three pauses therefore go with one
    // resume, the final Continue.
    EXPECT_EQ(h.program->resumes, 1u);
}

TEST(ScriptGame, ErrorsPauseWithTheirTextThenLogAtErrorLevel) {
    Harness h(Files{{"main.lua", "local x = nil\nprint(x.field)\nprint('never')\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) { p.pushEmpty(DebugMessageType::Continue); };
    // No breakpoint is set, so the pause can come from nothing but the error.
    ASSERT_TRUE(h.attach());
    h.game->run();
    ASSERT_EQ(h.program->pauses.size(), 1u);
    // The pause counts lines from 0 while Lua's own message counts from 1, so the same line is 1
    // here and 2 in the log text below.
    EXPECT_EQ(h.program->pauses[0].line, 1u);
    EXPECT_NE(h.program->pauses[0].error.find("attempt to index"), std::string::npos);
    ASSERT_GE(h.program->logs.size(), 1u);
    EXPECT_EQ(h.program->logs[0].first, 44);
    // rfind with position 0 finds the text at the very start or not at all, so this is a test for
    // a prefix.
    EXPECT_EQ(h.program->logs[0].second.rfind("Error: scripts/main.lua:2:", 0), 0u);
}

TEST(ScriptGame, GlobalsSetGlobalAndStop) {
    Harness h(Files{{"main.lua", "level = 1\nlocal a = 1\nreached = true\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        // The request comes before the change, so its answer must still show the old value 1.
        RequestGlobalsMessage globals;
        globals.path = pathKey({"level"});
        p.push(DebugMessageType::RequestGlobals, globals);
        SetGlobalMessage set;
        set.pair.key = pathKey({"level"});
        set.pair.value = ScriptValue::makeString("two");
        p.push(DebugMessageType::SetGlobal, set);
        p.pushEmpty(DebugMessageType::StopDebugging);
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 1)}));
    EXPECT_EQ(0, h.game->run());
    // One message answers the request and the other answers SetGlobal, in that order.
    ASSERT_EQ(h.program->globals.size(), 2u);
    EXPECT_EQ(h.program->globals[0]->pair.value.number, 1.0);
    // The two answers differ in shape: the request for a path brought the value itself, while the
    // update carries a table in which level is one entry. The type has also changed, from number
    // to string.
    const ScriptKeyValue* level = entry(h.program->globals[1]->pair.value, "level");
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(level->value.string, "two");
    lua_getglobal(h.game->state(), "reached");
    EXPECT_TRUE(lua_isnil(h.game->state(), -1));  // stopped before the last line
    lua_pop(h.game->state(), 1);
}

TEST(ScriptGame, MalformedMessageEndsTheLinkAndTheGameRunsOn) {
    Harness h(Files{{"main.lua", "local a = 1\nfinished = 1\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        // RequestLocals whose path claims four billion elements.
        auto packet = TCPDebugUtil::createPacket(DebugMessageType::RequestLocals);
        // The packet is written by hand because a message object could not hold such a count. It
        // has the stack depth, the key type and the count, and then ends without a single element.
        packet->writeUInt32(0);
        packet->writeUInt8(uint8_t(ScriptKeyType::Path));
        packet->writeUInt32(0xFFFFFFFFu);
        p.pushPacket(*packet);
        // This Continue sits behind the bad message and must not be acted on, which the resume
        // count of 0 below confirms.
        p.pushEmpty(DebugMessageType::Continue);
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 0)}));
    EXPECT_EQ(0, h.game->run());
    EXPECT_FALSE(h.program->isOpen());
    ASSERT_FALSE(h.program->logs.empty());
    // The reason is logged before the link closes, so it still reaches the program as its last
    // line.
    EXPECT_NE(h.program->logs.back().second.find("malformed RequestLocals"), std::string::npos);
    EXPECT_EQ(h.program->resumes, 0u);
    EXPECT_EQ(h.global("finished"), 1.0);
}

TEST(ScriptGame, MemoryRecordsNameTheAllocatingScript) {
    Harness h(Files{{"main.lua", "local t = {}\nfor i = 1, 100 do t[i] = {i} end\n"}});
    ASSERT_TRUE(h.attach({}, true));
    h.game->run();
    auto& records = h.program->memory;
    ASSERT_FALSE(records.empty());
    std::map<uint32_t, std::string> names;
    size_t allocs = 0, fromMain = 0, inLoop = 0;
    for (const MemoryRecord& r : records) {
        // Files are named once and referred to by id afterwards, so the records have to be read in
        // order. An id that has not been named yet gives an empty string and does not match.
        if (r.tag == MemoryRecord::Name) names[r.nameId] = r.name;
        if (r.tag == MemoryRecord::Alloc) {
            ++allocs;
            // An id of 0 means that no script is known for the allocation.
            if (r.fileNameId && names[r.fileNameId] == "scripts/main.lua") ++fromMain;
            if (r.line == 2) ++inLoop;  // lines as the editor numbers them
        }
    }
    // The loop makes 100 small tables, and each needs at least one allocation. The limit is a
    // lower bound because Lua may also allocate for their contents and for the growing table t.
    EXPECT_GE(inLoop, 100u);
    EXPECT_GT(allocs, 100u);
    EXPECT_GE(fromMain, 100u);
    EXPECT_EQ(records.back().tag, MemoryRecord::Refresh);
}

TEST(ScriptGame, ScriptListAndDocumentText) {
    Harness h(Files{{"main.lua", mainLua}, {"util.lua", utilLua}, {"sub/extra.lua", "return 1\n"}, {"notes.txt", "x"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        p.pushEmpty(DebugMessageType::RequestScriptList);
        RequestDocumentTextMessage doc;
        doc.name = "scripts/util.lua";
        p.push(DebugMessageType::RequestDocumentText, doc);
        p.pushEmpty(DebugMessageType::Continue);
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 1)}));
    h.game->run();
    auto& scripts = h.program->scripts;
    // Four files exist, but notes.txt is no script and is left out. extra.lua is listed although
    // nothing loads it, so the list comes from the script source and not from what has run.
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].name, "scripts/main.lua");
    // The length leaves out the terminating zero, so the checksum covers just the bytes of the
    // file.
    EXPECT_EQ(scripts[0].checksum, uint32_t(HashUtil::computeChecksum(mainLua, int32_t(strlen(mainLua)))));
    EXPECT_EQ(scripts[1].name, "scripts/sub/extra.lua");
    EXPECT_EQ(scripts[2].checksum, uint32_t(HashUtil::computeChecksum(utilLua, int32_t(strlen(utilLua)))));
    ASSERT_EQ(h.program->documents.size(), 1u);
    EXPECT_EQ(h.program->documents[0].content, utilLua);
}

TEST(ScriptGame, BreakpointOnChangedSourceIsReported) {
    Harness h(Files{{"main.lua", mainLua}, {"util.lua", utilLua}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        Breakpoint bp = lineBreakpoint(2, "scripts/main.lua", 7);
        // This checksum does not match the text of main.lua. The breakpoint is still set and still
        // stops, and the mismatch is just logged.
        bp.checksum = 12345;
        p.push(DebugMessageType::SetBreakpoint, SetBreakpointMessage{});  // id 0, no file: harmless
        auto packet = TCPDebugUtil::createPacket(DebugMessageType::SetBreakpoint);
        // The fields are written into the packet here, so bp may be cleared before the packet is
        // handled.
        SetBreakpointMessage::writeFields(*packet, p.wire, bp);
        p.pushPacket(*packet);
        bp.clear();
        RemoveBreakpointMessage remove;
        // The handler runs at both stops and so sends all this twice. The second round sets id 2
        // again and removes an id that is already gone, and neither adds a stop.
        remove.id = 1;
        p.push(DebugMessageType::RemoveBreakpoint, remove);
        p.pushEmpty(DebugMessageType::Continue);
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/util.lua", 3)}));
    h.game->run();
    ASSERT_EQ(h.program->pauses.size(), 2u);  // util.lua once (removed), then main.lua line 7
    EXPECT_EQ(h.program->pauses[1].file, "scripts/main.lua");
    EXPECT_EQ(h.program->pauses[1].line, 7u);
    EXPECT_NE(h.program->logText().find("differs from the script the game runs"), std::string::npos);
}

TEST(ScriptGame, ScriptsComeThroughTheFileService) {
    std::map<std::string, std::string> served = {{"main.lua", mainLua}, {"util.lua", utilLua}};
    GameConfig config;
    config.scriptsFromDebugger = true;
    // With an empty directory, a script that runs must have come through the messages answered
    // below.
    Harness h(Files{}, config);  // nothing on disk
    int reads = 0;
    // Keeps the text behind each open handle. The game picks the handle and sends it with the open
    // request, so reads and closes can be matched to it here.
    std::map<uint32_t, std::string> open;
    h.program->onFileRequest = [&](FakeProgram& p, uint8_t type, BitStream& in) {
        switch (DebugMessageType(type)) {
            case DebugMessageType::FileExists: {
                FileExistsMessage m;
                m.read(in, p.wire);
                FileExistsReplyMessage r;
                r.requestId = m.requestId;
                // The names in these requests come without the "scripts/" prefix, since they have
                // to match the keys of served.
                r.exists = served.count(m.name) ? 1 : 0;
                p.push(DebugMessageType::FileExistsReply, r);
                break;
            }
            case DebugMessageType::FileOpen: {
                FileOpenMessage m;
                m.read(in, p.wire);
                FileOpenReplyMessage r;
                r.requestId = m.requestId;
                r.status = served.count(m.name) ? FileServiceOk : FileServiceFailed;
                if (r.status == FileServiceOk) {
                    open[m.handle] = served[m.name];
                    r.size = served[m.name].size();
                    // The first chunk holds just 16 bytes of a longer text, which forces the game
                    // to fetch the rest with FileRead. Both scripts are longer than that; a
                    // shorter one would make this range run past its end.
                    r.firstChunk.assign(served[m.name].begin(), served[m.name].begin() + 16);
                }
                p.push(DebugMessageType::FileOpenReply, r);
                break;
            }
            case DebugMessageType::FileRead: {
                FileReadMessage m;
                m.read(in, p.wire);
                ++reads;
                FileReadReplyMessage r;
                r.requestId = m.requestId;
                r.offset = m.offset;
                const std::string& text = open[m.handle];
                // The range is not checked, so this relies on the game asking for no more than
                // what remains: offset plus length must not pass the size sent in the open reply.
                r.data.assign(text.begin() + long(m.offset), text.begin() + long(m.offset + m.length));
                p.push(DebugMessageType::FileReadReply, r);
                break;
            }
            case DebugMessageType::FileClose: {
                FileCloseMessage m;
                m.read(in, p.wire);
                open.erase(m.handle);
                break;
            }
            default: break;
        }
    };
    ASSERT_TRUE(h.attach({}, false, true));
    EXPECT_EQ(0, h.game->run());
    // One read for each of the two scripts: everything after the first chunk is fetched in a
    // single request.
    EXPECT_EQ(reads, 2);
    // An entry left over here would be a file the game opened and did not close.
    EXPECT_TRUE(open.empty());
    EXPECT_NE(h.program->logText().find("total\t13\n"), std::string::npos);
}

TEST(CodeLines, LinesOfEveryNestedFunction) {
    std::set<uint32_t> lines;
    ASSERT_TRUE(CodeLines::compute(utilLua, "@util.lua", lines));
    EXPECT_EQ(lines, (std::set<uint32_t>{0, 2, 3, 4, 5, 7}));
    EXPECT_FALSE(CodeLines::compute("local = 1", "@bad.lua", lines));
    std::set<uint32_t> fromDump;
    // The dump breaks off after five bytes, inside its header, and must be refused instead of
    // being read past its end. The length is given explicitly, so exactly these bytes are passed.
    EXPECT_FALSE(CodeLines::parseDump(std::string("\x1bLua\x51", 5), fromDump));
}

TEST(ScriptGame, BreakAllWhileRunningDetachAndReload) {
    Harness h(Files{{"main.lua",
                     "loaded = (loaded or 0) + 1\n"
                     "local x = 0\n"
                     "for i = 1, 200000 do x = x + i end\n"
                     "total = x\n"},
                    {"other.lua", "reloaded = (reloaded or 0) + 1\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        ReloadScriptMessage reload;
        reload.path = "$profile$scripts/other.lua";  // the program's form of a path it cannot place
        p.push(DebugMessageType::ReloadScript, reload);
        // A path that leads out of the script directory is refused with a log line, and the
        // messages after it are still handled.
        reload.path = "../outside.lua";
        p.push(DebugMessageType::ReloadScript, reload);
        p.pushEmpty(DebugMessageType::Detach);
    };
    ASSERT_TRUE(h.attach());
    h.program->pushEmpty(DebugMessageType::BreakAll);  // arrives while the loop runs
    EXPECT_EQ(0, h.game->run());
    // The line of this pause is not checked, because it depends on how far the script has come
    // when the message is seen.
    ASSERT_EQ(h.program->pauses.size(), 1u);
    EXPECT_EQ(h.program->pauses[0].file, "scripts/main.lua");
    EXPECT_EQ(h.global("reloaded"), 1.0);
    // Reloading runs the named script alone: other.lua ran once, and main.lua was not started
    // again.
    EXPECT_EQ(h.global("loaded"), 1.0);
    EXPECT_EQ(h.global("total"), 200000.0 * 200001.0 / 2);  // ran on after the detach
    EXPECT_FALSE(h.program->isOpen());
    // Detach closes the link, so the script goes on without a resume being reported.
    EXPECT_EQ(h.program->resumes, 0u);
    std::string log = h.program->logText();
    EXPECT_NE(log.find("[gamestub] reloaded scripts/other.lua"), std::string::npos);
    EXPECT_NE(log.find("cannot reload ../outside.lua"), std::string::npos);
}

TEST(ScriptGame, WithoutDebuggerAttachedBreakpointsAreIgnoredButLogsFlow) {
    Harness h(Files{{"main.lua", "local a = 1\nprint('hi', a)\n"}});
    h.program->pushHello(false, false, false, {lineBreakpoint(1, "scripts/main.lua", 1)});
    ASSERT_TRUE(h.game->attach(std::move(h.channel)));
    h.game->run();
    EXPECT_TRUE(h.program->pauses.empty());
    EXPECT_EQ(h.program->logText(), "hi\t1\n[gamestub] scripts finished\n");
}

TEST(ScriptGame, ProtocolVersionTwoPausesWithoutElapsedTime) {
    GameConfig config;
    config.protocolVersion = 2;
    Harness h(Files{{"main.lua", "local a = 1\nlocal b = 2\n"}}, config);
    // Both ends must use the same version, since it decides the layout of a message. It is set
    // before the Hello goes out, so the whole exchange follows it.
    h.program->wire.protocolVersion = 2;
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) { p.pushEmpty(DebugMessageType::Continue); };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 1)}));
    h.game->run();
    ASSERT_EQ(h.program->pauses.size(), 1u);
    EXPECT_EQ(h.program->pauses[0].line, 1u);
    // The error text and the stack come through intact only if both sides agree on the fields of
    // the pause.
    EXPECT_EQ(h.program->pauses[0].error, "");
    EXPECT_EQ(h.program->pauses[0].stack.size(), 1u);
    EXPECT_FALSE(h.program->malformedFromGame);
}

TEST(ScriptGame, LocalsAreRefusedWhileRunning) {
    Harness h(Files{{"main.lua", "level = 1\nfor i = 1, 100000 do local x = i end\n"}});
    // There is no breakpoint and no pause handler, so both messages below meet a running script,
    // and the long loop gives the game time to take them.
    ASSERT_TRUE(h.attach());
    SetLocalMessage set;
    set.pair.key = pathKey({"level"});
    set.pair.value = ScriptValue::makeNumber(9);
    h.program->push(DebugMessageType::SetLocal, set);  // arrives while the loop runs
    RequestLocalsMessage ask;
    ask.path = pathKey({"level"});
    h.program->push(DebugMessageType::RequestLocals, ask);
    h.game->run();
    EXPECT_EQ(h.global("level"), 1.0);
    // Both messages are answered with Nil rather than with silence, so the program does not wait
    // for a reply. The first answers SetLocal and the second RequestLocals.
    ASSERT_EQ(h.program->locals.size(), 2u);
    EXPECT_EQ(h.program->locals[0]->pair.value.type, ScriptValueType::Nil);
    EXPECT_EQ(h.program->locals[1]->pair.value.type, ScriptValueType::Nil);
    EXPECT_NE(h.program->logText().find("cannot set local"), std::string::npos);
}

TEST(ScriptGame, UpvaluesShowBesideLocalsAndCanBeSet) {
    Harness h(Files{{"main.lua",
                     "local count, shadow = 5, 'outer'\n"
                     "local function bump(shadow)\n"
                     "  count = count + 1\n"
                     "  return shadow\n"
                     "end\n"
                     "bump('inner')\n"
                     "result = count\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        RequestLocalsMessage locals;
        p.push(DebugMessageType::RequestLocals, locals);
        SetLocalMessage set;
        // count belongs to the main chunk and is an upvalue inside bump. It is set by name just
        // like a local of the paused function.
        set.pair.key = pathKey({"count"});
        set.pair.value = ScriptValue::makeNumber(40);
        p.push(DebugMessageType::SetLocal, set);
        p.pushEmpty(DebugMessageType::Continue);
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 2)}));
    h.game->run();
    ASSERT_EQ(h.program->locals.size(), 2u);
    const ScriptValue& scope = h.program->locals[0]->pair.value;
    ASSERT_NE(entry(scope, "count"), nullptr);
    EXPECT_EQ(entry(scope, "count")->value.number, 5.0);
    ASSERT_NE(entry(scope, "shadow"), nullptr);
    EXPECT_STREQ(entry(scope, "shadow")->value.string, "inner");  // the parameter, not the upvalue
    // The stop comes before "count = count + 1", so 40 becomes 41. The main chunk reads the same
    // variable afterwards, which shows that the upvalue itself was written and not a copy.
    EXPECT_EQ(h.global("result"), 41.0);
}

TEST(ScriptGame, NaNKeysAreRefusedWithoutALuaErrorThroughTheGame) {
    // Lua raises an error for a NaN table index; the game must refuse the key instead.
    Harness h(Files{{"main.lua", "t = {}\nlocal a = 1\nfinished = 1\n"}});
    h.program->onPause = [](FakeProgram& p, const RecordedPause&) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The NaN is tried in two places: as the last step of a path into a table, and further
        // down as the whole key of a global.
        ScriptKey inTable[2] = {ScriptKey::makeString("t"), ScriptKey::makeNumber(nan)};
        SetLocalMessage local;
        local.pair.key = ScriptKey::makePath(inTable, 2);
        local.pair.value = ScriptValue::makeNumber(1);
        p.push(DebugMessageType::SetLocal, local);
        SetGlobalMessage global;
        global.pair.key = ScriptKey::makeNumber(nan);
        global.pair.value = ScriptValue::makeNumber(2);
        p.push(DebugMessageType::SetGlobal, global);
        p.pushEmpty(DebugMessageType::Continue);
    };
    ASSERT_TRUE(h.attach({lineBreakpoint(1, "scripts/main.lua", 1)}));
    // An error raised outside a protected call would make Lua end the process, so reaching this
    // result and the finished flag shows that both keys were turned down before Lua saw them as an
    // index.
    EXPECT_EQ(0, h.game->run());
    EXPECT_EQ(h.global("finished"), 1.0);
    EXPECT_FALSE(h.program->malformedFromGame);
}
