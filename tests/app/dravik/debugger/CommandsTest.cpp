/*
 * Plays the game's side of the debugger connection and checks what arrives there. Breakpoints
 * stored before a connection travel in the Hello message, while commands given on a live
 * connection become one packet each, whose type and, for many, payload are checked. The peer
 * connects first and then reads packets in the order the commands were given. Breakpoints, keys
 * and values built here hold their own data and are released with clear().
 */
#include "LinkFixture.h"

#include <cstring>

using debugpeer::DebugPeer;
using debugpeer::Packet;

namespace {
// The result owns its condition key and value, so the caller must clear() it. The condition reads
// x == "hello"; the tests vary only id and line.
Breakpoint lineBreakpoint(uint32_t id, uint32_t line) {
    Breakpoint b;
    b.id = id;
    b.file = "/home/dev/Game/scripts/a.lua";
    b.line = line;
    b.conditionComparator = BreakpointComparatorEqual;
    b.conditionVariable = ScriptKey::makeString("x");
    b.conditionValue = ScriptValue::makeString("hello");
    return b;
}
}  // namespace

TEST_F(LinkTest, StoredBreakpointsTravelInTheNextHello) {
    link->setProfileRoot("/home/dev/Game/");
    {
        // a and a2 share id 1 but differ in line, 10 against 11, so the line seen in the Hello
        // tells which of the two was kept.
        Breakpoint a = lineBreakpoint(1, 10), b = lineBreakpoint(2, 20), a2 = lineBreakpoint(1, 11),
                   c = lineBreakpoint(3, 30);
        link->storeBreakpoint(a);
        link->storeBreakpoint(b);
        link->storeBreakpoint(a2);  // same id: replaces in place
        link->storeBreakpoint(c);
        link->forgetBreakpoint(3);
        a.clear();
        b.clear();
        a2.clear();
        c.clear();  // the stored copies own their keys and values (ASan checks)
    }
    // Four stores leave two entries: id 1 was replaced, not added again, and id 3 was forgotten.
    EXPECT_EQ(link->storedBreakpointCount(), 2u);
    DebugPeer peer;
    HelloMessage hello;
    ASSERT_TRUE(connect(peer, &hello));
    ASSERT_EQ(hello.breakpoints.size(), 2u);
    EXPECT_EQ(hello.breakpoints[0].id, 1u);
    EXPECT_EQ(hello.breakpoints[0].line, 11u);
    // The profile root "/home/dev/Game/" is cut from the path and "$profile$" put in its place.
    // The root's final slash goes with it, so none follows the marker.
    EXPECT_EQ(hello.breakpoints[0].file, "$profile$scripts/a.lua");
    EXPECT_STREQ(hello.breakpoints[0].conditionValue.string, "hello");
    EXPECT_EQ(hello.breakpoints[1].id, 2u);
    EXPECT_EQ(link->storedBreakpointCount(), 0u) << "emptied by the Hello";
}

TEST_F(LinkTest, StoredDataBreakpointKeepsItsOwnKeysAndCondition) {
    // The caller frees its breakpoint at once; the Hello still carries the keys and the value,
    // byte for byte what a direct set-breakpoint message would carry.
    auto makeBreakpoint = [] {
        Breakpoint b;
        b.id = 7;
        b.isData = true;
        ScriptKey elements[2] = {ScriptKey::makeString("player"), ScriptKey::makeNumber(2)};
        b.variable = ScriptKey::makePath(elements, 2);
        ScriptKey condition[2] = {ScriptKey::makeString("player"), ScriptKey::makeString("hp")};
        b.conditionVariable = ScriptKey::makePath(condition, 2);
        b.conditionValue = ScriptValue::makeCustom("Vec3", "(1, 2, 3)");
        b.conditionComparator = BreakpointComparatorGreater;
        b.hitCount = 3;
        b.hitComparator = BreakpointComparatorGreaterEqual;
        return b;
    };
    {
        Breakpoint stored = makeBreakpoint();
        link->storeBreakpoint(stored);
        // Cleared before the peer connects, so what the Hello carries can come only from the
        // link's own copy.
        stored.clear();
    }
    DebugPeer peer;
    HelloMessage hello;
    ASSERT_TRUE(connect(peer, &hello));
    ASSERT_EQ(hello.breakpoints.size(), 1u);
    Breakpoint expected = makeBreakpoint();
    const Breakpoint& got = hello.breakpoints[0];
    EXPECT_EQ(got.variable.compare(expected.variable, true), 0);
    EXPECT_EQ(got.conditionVariable.compare(expected.conditionVariable, true), 0);
    EXPECT_EQ(got.conditionValue.compare(expected.conditionValue, false, true), 0);
    EXPECT_EQ(got.hitCount, 3u);

    // Writing both breakpoints through the same function with equal contexts makes the comparison
    // cover each field that writeFields sends, also those not checked one by one above.
    BitStream direct, fromHello;
    SetBreakpointMessage::writeFields(direct, WireContext{}, expected);
    SetBreakpointMessage::writeFields(fromHello, WireContext{}, got);
    // The lengths are in bits and must agree before the bytes are compared. Adding 7 before
    // dividing by 8 rounds up, so 13 bits count as 2 bytes and a partly filled last byte is
    // compared too.
    ASSERT_EQ(direct.writePos(), fromHello.writePos());
    EXPECT_EQ(std::memcmp(direct.data(), fromHello.data(), (direct.writePos() + 7) / 8), 0);
    expected.clear();
}

TEST_F(LinkTest, EveryCommandReachesTheGame) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    link->setProfileRoot("/home/dev/Game/");
    Breakpoint bp = lineBreakpoint(9, 5);
    ScriptKey path = ScriptKey::makeString("player");
    ScriptKeyValue pair;
    pair.key = ScriptKey::makeString("hp");
    pair.value = ScriptValue::makeInt(100);

    // One row per command: the call to make, the packet type it must produce and a check of the
    // payload. A null check means that only the type is tested.
    struct Step {
        std::function<void()> command;
        DebugMessageType type;
        std::function<void(Packet&)> check;
    };
    // The rows run from top to bottom on one connection, so stopDebugging, which closes it, has to
    // stay last. The lambdas hold references to bp, path and pair, which therefore must not be
    // cleared before the loop is over.
    const std::vector<Step> steps = {
        {[&] { link->setBreakpoint(bp); }, DebugMessageType::SetBreakpoint,
         [](Packet& p) {
             SetBreakpointMessage m;
             ASSERT_TRUE(p.read(m));
             EXPECT_EQ(m.breakpoint.id, 9u);
             EXPECT_EQ(m.breakpoint.file, "$profile$scripts/a.lua");
         }},
        {[&] { link->removeBreakpoint(9); }, DebugMessageType::RemoveBreakpoint,
         [](Packet& p) {
             RemoveBreakpointMessage m;
             ASSERT_TRUE(p.read(m));
             EXPECT_EQ(m.id, 9u);
         }},
        {[&] { link->breakAll(); }, DebugMessageType::BreakAll, nullptr},
        {[&] { link->continueExecution(); }, DebugMessageType::Continue, nullptr},
        {[&] { link->stepInto(); }, DebugMessageType::StepInto, nullptr},
        {[&] { link->stepOver(); }, DebugMessageType::StepOver, nullptr},
        {[&] { link->stepOut(); }, DebugMessageType::StepOut, nullptr},
        {[&] { link->sendMessage31(); }, DebugMessageType::Message31, nullptr},
        {[&] { link->switchThread(-1); }, DebugMessageType::SwitchThread,
         [](Packet& p) {
             SwitchThreadMessage m;
             ASSERT_TRUE(p.read(m));
             EXPECT_EQ(m.direction, -1);
         }},
        {[&] { link->setDebugType(1); }, DebugMessageType::SetDebugType,
         [](Packet& p) {
             SetDebugTypeMessage m;
             ASSERT_TRUE(p.read(m));
             EXPECT_EQ(m.viewKind, 1);
         }},
        {[&] { link->requestLocals(2, path); }, DebugMessageType::RequestLocals,
         [](Packet& p) {
             RequestLocalsMessage m;
             ASSERT_TRUE(p.read(m));
             EXPECT_EQ(m.stackDepth, 2u);
             EXPECT_STREQ(m.path.string, "player");
         }},
        {[&] { link->requestGlobals(path); }, DebugMessageType::RequestGlobals, nullptr},
        {[&] { link->requestFullData(5, 1, &path, 1, 1); }, DebugMessageType::RequestFullData,
         [](Packet& p) {
             RequestFullDataMessage m;
             ASSERT_TRUE(p.read(m));
             EXPECT_EQ(m.requestId, 5u);
             EXPECT_EQ(m.paths.size(), 1u);
         }},
        {[&] { link->setLocal(70000, pair); }, DebugMessageType::SetLocal,
         [](Packet& p) {
             SetLocalMessage m;
             ASSERT_TRUE(p.read(m));
             // Only the low 16 bits of the depth come through: 70000 - 65536 = 4464.
             EXPECT_EQ(m.stackDepth, 4464u);
             EXPECT_EQ(m.pair.value.intValue, 100);
         }},
        {[&] { link->setGlobal(pair); }, DebugMessageType::SetGlobal, nullptr},
        {[&] { link->runConsoleCommand(6, "print(1)"); }, DebugMessageType::RunConsoleCommand,
         [](Packet& p) {
             RunConsoleCommandMessage m;
             ASSERT_TRUE(p.read(m));
             EXPECT_EQ(m.command, "print(1)");
         }},
        {[&] { link->reloadScript("/home/dev/Game/x.lua"); }, DebugMessageType::ReloadScript,
         [](Packet& p) {
             ReloadScriptMessage m;
             ASSERT_TRUE(p.read(m));
             EXPECT_EQ(m.path, "$profile$x.lua");
         }},
        {[&] { link->requestScriptList(); }, DebugMessageType::RequestScriptList, nullptr},
        {[&] { link->requestDocumentText("DPU:y"); }, DebugMessageType::RequestDocumentText, nullptr},
        {[&] { link->stopDebugging(); }, DebugMessageType::StopDebugging, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(debugMessageTypeName(uint8_t(step.type), false));
        step.command();
        Packet p;
        // Each command must send just one packet: a surplus one would be read by the next step and
        // fail its type test.
        ASSERT_TRUE(next(peer, p));
        EXPECT_EQ(p.messageType(), step.type);
        if (step.check) step.check(p);
    }
    EXPECT_FALSE(link->hasClientSocket()) << "stopDebugging closes the connection";
    EXPECT_TRUE(closedByIde(peer));
    bp.clear();
    path.clear();
    pair.clear(true);
}

TEST_F(LinkTest, DestructionSendsDetach) {
    DebugPeer peer;
    ASSERT_TRUE(connect(peer));
    // The link is gone after this, so the loop below polls the peer directly. It makes at most
    // 2000 tries, 1 ms apart, because the packet may arrive a little after the destructor has
    // returned.
    link.reset();
    Packet p;
    bool got = false;
    for (int i = 0; i < 2000 && !got; ++i) {
        got = peer.poll(p);
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(p.messageType(), DebugMessageType::Detach);
}
