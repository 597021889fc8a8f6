// Every message of both directions: encode, decode, encode again; the bytes must match and the
// decoded fields must be the ones put in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/dravik/debugger/protocol/DebugMessages.h"

using namespace TCPDebugUtil;

namespace {
// Read by roundTrip to pick the direction for the whole-packet check. Both tests that call
// roundTrip set it first, so neither depends on the order in which they run.
bool fromGameDirection = true;

// Wraps a payload writer in a complete packet. failed() is checked before the packet is finished,
// so a writing error is reported here and not as a later mismatch.
std::vector<uint8_t> encodeBytes(uint8_t type, const std::function<void(BitStream&)>& write) {
    auto packet = createPacket(type);
    write(*packet);
    EXPECT_FALSE(packet->failed());
    uint32_t n = finishPacket(*packet);
    return {packet->data(), packet->data() + n};
}

// Encodes original, reads it back, lets check look at the decoded fields, then encodes the decoded
// message and compares the bytes. The comparison covers wire fields that check does not look at.
// check is still needed, because a field left out by both writer and reader would give equal
// bytes.
template <typename Message>
void roundTrip(DebugMessageType type, const Message& original, const std::function<void(const Message&)>& check,
               WireContext context = {}) {
    SCOPED_TRACE(debugMessageTypeName(uint8_t(type), true));
    auto first = encodeBytes(uint8_t(type), [&](BitStream& p) { original.write(p, context); });
    BitStream in(first.data(), uint32_t(first.size()), false);
    uint32_t length = 0;
    uint8_t t = 0;
    // A failed ASSERT returns from this helper alone, so the calling test goes on to its next
    // message.
    ASSERT_TRUE(in.readUInt32(length));
    ASSERT_TRUE(in.readUInt8(t));
    EXPECT_EQ(length, first.size());
    EXPECT_EQ(t, uint8_t(type));
    Message decoded;
    ASSERT_TRUE(decoded.read(in, context));
    // Bit fields may leave the payload ending inside a byte, so up to 7 fill bits can remain.
    // Eight or more would mean that the reader skipped something the writer sent.
    EXPECT_LT(in.bitsLeft(), 8u) << "the whole payload is consumed";
    check(decoded);
    auto second = encodeBytes(uint8_t(type), [&](BitStream& p) { decoded.write(p, context); });
    EXPECT_EQ(first, second);

    // The whole-packet decoder of this direction accepts it.
    BitStream whole(first.data(), uint32_t(first.size()), false);
    // This needs a fresh stream, because in already stands at the end of the payload and
    // decodePacket starts at the length.
    EXPECT_TRUE(DebugMessages::decodePacket(whole, fromGameDirection, context));
}

// A value of every type, tables nested, references and unknown types included.
ScriptValue richTable() {
    ScriptKeyValue inner[2];
    inner[0].key = ScriptKey::makeNumber(1);
    inner[0].value = ScriptValue::makeInt(-7);
    inner[1].key = ScriptKey::makeBoolean(true);
    inner[1].value = ScriptValue::makeFloat(0.5f);
    ScriptKeyValue e[10];
    e[0].key = ScriptKey::makeString("name");
    e[0].value = ScriptValue::makeString("text");
    e[1].key = ScriptKey::makeTableKey(12);
    // The id takes 40 bits, so a reader that kept just 32 could not reproduce the bytes. Both
    // texts are set here, while the outer table leaves them out.
    e[1].value = ScriptValue::makeTable(0xABCDEF0123ull, inner, 2, "Label", "Second");
    e[2].key = ScriptKey::makeFunctionKey(13);
    e[2].value = ScriptValue::makeFunction(0, 41, "$profile$scripts/a.lua");
    e[3].key = ScriptKey::makeNumber(2.5);
    e[3].value = ScriptValue::makeFunction(1, 0, "[C]");
    e[4].key = ScriptKey::makeString("ref");
    e[4].value = ScriptValue::makeReference(0);
    e[5].key = ScriptKey::makeString("custom");
    e[5].value = ScriptValue::makeCustom("Vector3", "(1, 2, 3)");
    e[6].key = ScriptKey::makeString("b");
    e[6].value = ScriptValue::makeBoolean(false);
    e[7].key = ScriptKey::makeString("n");
    // Far outside the range of a float, so a reader that went through one could not reproduce the
    // value.
    e[7].value = ScriptValue::makeNumber(-1e300);
    e[8].key = ScriptKey::makeString("unsent");
    // Count 3 with no entries goes out as -3, side by side with tables that do send theirs.
    e[8].value = ScriptValue::makeTable(5, 3);
    // Neither number is a known type. The decoder has to accept them and keep the numbers, or the
    // second encoding would differ from the first.
    e[9].key.type = static_cast<ScriptKeyType>(77);
    e[9].value.type = static_cast<ScriptValueType>(200);
    return ScriptValue::makeTable(1, e, 10);
}

ScriptKey richPath() {
    // This path becomes the third element of the outer one, so the reader has to finish its two
    // keys before it goes on to the last outer key.
    ScriptKey inner[2] = {ScriptKey::makeString("x"), ScriptKey::makeNumber(3)};
    ScriptKey k[4] = {ScriptKey::makeString("a"), ScriptKey::makeBoolean(false), ScriptKey::makePath(inner, 2),
                      ScriptKey::makeTableKey(4)};
    return ScriptKey::makePath(k, 4);
}

Breakpoint lineBreakpoint() {
    Breakpoint b;
    b.id = 3;
    b.file = "$profile$scripts/main.lua";
    b.line = 120;
    b.checksum = 0xCAFEBABE;
    // The condition is count >= 10, and the hit count must equal 5. Because the comparators are
    // non-zero, their operands go on the wire too; the golden SetBreakpoint bytes in PacketTest
    // show that nothing follows a zero comparator.
    b.conditionComparator = BreakpointComparatorGreaterEqual;
    b.conditionVariable = ScriptKey::makeString("count");
    b.conditionValue = ScriptValue::makeInt(10);
    b.hitComparator = BreakpointComparatorEqual;
    b.hitCount = 5;
    return b;
}

Breakpoint dataBreakpoint() {
    Breakpoint b;
    b.id = 4;
    // Data breakpoints name a variable by its path, so file and line stay at their defaults. The
    // nested path puts the key reader to work inside a breakpoint.
    b.isData = true;
    b.variable = richPath();
    return b;
}
}  // namespace

TEST(RoundTrip, MessagesFromTheGame) {
    fromGameDirection = true;
    roundTrip<TargetPlatformMessage>(DebugMessageType::TargetPlatform, TargetPlatformMessage{6},
                                     [](const auto& m) { EXPECT_EQ(m.platform, 6); });
    PausedMessage paused;
    paused.file = "scripts/a.lua";
    paused.line = 17;
    // 3.25 is exact in binary, so the comparison can be exact. The value comes back only with a
    // context version of 3 or later, which the default context must therefore have.
    paused.elapsedMs = 3.25;
    paused.error = "attempt to index nil";
    paused.flag = 1;
    roundTrip<PausedMessage>(DebugMessageType::Paused, paused, [](const auto& m) {
        EXPECT_EQ(m.file, "scripts/a.lua");
        EXPECT_EQ(m.error, "attempt to index nil");
        EXPECT_EQ(m.elapsedMs, 3.25);
    });
    roundTrip<EmptyMessage>(DebugMessageType::Resumed, EmptyMessage{}, [](const auto&) {});

    // Both types carry the same LocalsMessage layout, so one body covers them.
    for (auto type : {DebugMessageType::Locals, DebugMessageType::LocalsUpdate}) {
        LocalsMessage locals;
        locals.word = 77;
        locals.pair.key = richPath();
        locals.pair.value = richTable();
        roundTrip<LocalsMessage>(type, locals, [](const LocalsMessage& m) {
            EXPECT_EQ(m.word, 77u);
            EXPECT_EQ(m.pair.key.path.count, 4u);
            // Guards the indexing below, which goes up to entry 9. A failure leaves this lambda
            // alone, and roundTrip then still compares the bytes.
            ASSERT_EQ(m.pair.value.table.count, 10u);
            EXPECT_STREQ(m.pair.value.table.entries[1].value.table.label, "Label");
            EXPECT_EQ(m.pair.value.table.entries[1].value.table.entries[0].value.intValue, -7);
            EXPECT_EQ(m.pair.value.table.entries[8].value.table.count, 3u);
            EXPECT_EQ(m.pair.value.table.entries[9].value.type, static_cast<ScriptValueType>(200));
        });
    }
    for (auto type : {DebugMessageType::Globals, DebugMessageType::GlobalsUpdate}) {
        GlobalsMessage globals;
        globals.pair.value = richTable();
        roundTrip<GlobalsMessage>(type, globals, [](const GlobalsMessage& m) {
            // A value must compare equal to itself even with the unknown types 77 and 200 inside
            // it.
            EXPECT_EQ(m.pair.value.compare(m.pair.value, true, true), 0);
            EXPECT_STREQ(m.pair.value.table.entries[5].value.custom.typeName, "Vector3");
        });
    }

    CallstackMessage stack;
    // The fields are kind, source, line and function name. The second frame has an empty name and
    // the third an empty source, which must not shift the fields that follow.
    stack.frames = {{0, "$profile$a.lua", 3, "update"}, {3, "C:/x.lua", 0, ""}, {1, "", 0, "[C]"}};
    roundTrip<CallstackMessage>(DebugMessageType::Callstack, stack, [](const CallstackMessage& m) {
        ASSERT_EQ(m.frames.size(), 3u);
        EXPECT_EQ(m.frames[0].functionName, "update");
        EXPECT_EQ(m.frames[1].kind, 3);
    });
    // A callstack without frames is valid: a count of 0 must decode to an empty list and not count
    // as a failure.
    roundTrip<CallstackMessage>(DebugMessageType::Callstack, CallstackMessage{},
                                [](const CallstackMessage& m) { EXPECT_TRUE(m.frames.empty()); });

    FullDataMessage full;
    full.requestId = 9;
    full.pairs.resize(2);
    full.pairs[0].key = ScriptKey::makeString("a");
    full.pairs[0].value = ScriptValue::makeNumber(5);
    full.pairs[1].key = ScriptKey::makeString("t");
    full.pairs[1].value = richTable();
    roundTrip<FullDataMessage>(DebugMessageType::FullData, full, [](const FullDataMessage& m) {
        EXPECT_EQ(m.requestId, 9u);
        EXPECT_EQ(m.pairs.size(), 2u);
    });

    roundTrip<DocumentTextMessage>(DebugMessageType::DocumentText, DocumentTextMessage{"DPU:main", "mov r0, r1\n"},
                                   [](const auto& m) { EXPECT_EQ(m.content, "mov r0, r1\n"); });
    roundTrip<BreakpointMovedMessage>(DebugMessageType::BreakpointMoved, BreakpointMovedMessage{5, 12},
                                      [](const auto& m) { EXPECT_EQ(m.line, 12u); });

    MemoryTrackerStreamMessage memory;
    MemoryRecord name;
    name.tag = MemoryRecord::Name;
    name.nameId = 1;
    name.name = "alloc.lua";
    // fileNameId refers to the Name record above. functionNameId 2 has no such record, and the
    // packet must still decode: the ids travel as plain numbers.
    MemoryRecord alloc;
    alloc.tag = MemoryRecord::Alloc;
    alloc.size = 64;
    alloc.address = 0x7FFF00001000ull;
    alloc.fileNameId = 1;
    alloc.line = 10;
    alloc.functionNameId = 2;
    MemoryRecord freed;
    freed.tag = MemoryRecord::Free;
    freed.address = 0x7FFF00001000ull;
    // A Free whose newAddress stays 0 is a plain free; with newSize and newAddress set, it
    // describes a block that moved. Both share one tag, and the checks below tell them apart by
    // newAddress.
    MemoryRecord moved = freed;
    moved.newSize = 128;
    moved.newAddress = 0x7FFF00002000ull;
    MemoryRecord refresh;
    refresh.tag = MemoryRecord::Refresh;
    MemoryRecord unknown;
    // Not a known tag. It must still come back as a record of its own, since it is one of the six
    // counted below.
    unknown.tag = 'z';
    memory.records = {name, alloc, freed, moved, refresh, unknown};
    roundTrip<MemoryTrackerStreamMessage>(DebugMessageType::MemoryTrackerStream, memory, [](const auto& m) {
        ASSERT_EQ(m.records.size(), 6u);
        EXPECT_EQ(m.records[2].newAddress, 0u);
        EXPECT_EQ(m.records[3].newAddress, 0x7FFF00002000ull);
    });

    roundTrip<FileOpenMessage>(DebugMessageType::FileOpen, FileOpenMessage{1, 2, "scripts/a.lua"},
                               [](const auto& m) { EXPECT_EQ(m.handle, 2u); });
    roundTrip<FileCloseMessage>(DebugMessageType::FileClose, FileCloseMessage{2},
                                [](const auto& m) { EXPECT_EQ(m.handle, 2u); });
    // 1ull << 40 does not fit in 32 bits, so the offset has to stay 64 bits wide on the whole way.
    roundTrip<FileReadMessage>(DebugMessageType::FileRead, FileReadMessage{3, 2, 1ull << 40, 4096},
                               [](const auto& m) { EXPECT_EQ(m.offset, 1ull << 40); });
    roundTrip<FileListMessage>(DebugMessageType::FileList, FileListMessage{4, "scripts"},
                               [](const auto& m) { EXPECT_EQ(m.folder, "scripts"); });
    roundTrip<FileExistsMessage>(DebugMessageType::FileExists, FileExistsMessage{5, "x.lua"},
                                 [](const auto& m) { EXPECT_EQ(m.requestId, 5u); });
    ScriptListMessage list;
    // 0xFFFFFFFF is the largest 32-bit value and has to travel as a plain number, not as a marker.
    list.scripts = {{"a.lua", 1}, {"b/c.lua", 0xFFFFFFFF}};
    roundTrip<ScriptListMessage>(DebugMessageType::ScriptList, list,
                                 [](const auto& m) { EXPECT_EQ(m.scripts[1].name, "b/c.lua"); });
    for (auto type : {DebugMessageType::LogMessage, DebugMessageType::LogWarning, DebugMessageType::LogError})
        roundTrip<LogTextMessage>(type, LogTextMessage{"line\n"}, [](const auto& m) { EXPECT_EQ(m.text, "line\n"); });
}

TEST(RoundTrip, MessagesToTheGame) {
    fromGameDirection = false;
    // These messages have no payload: the packet is the 5-byte header, and both encodings must
    // give just that.
    for (auto type :
         {DebugMessageType::KeepAlive, DebugMessageType::Continue, DebugMessageType::BreakAll, DebugMessageType::Detach,
          DebugMessageType::StopDebugging, DebugMessageType::StepInto, DebugMessageType::StepOver,
          DebugMessageType::StepOut, DebugMessageType::Message31, DebugMessageType::RequestScriptList})
        roundTrip<EmptyMessage>(type, EmptyMessage{}, [](const auto&) {});

    FileOpenReplyMessage open;
    open.requestId = 1;
    open.size = 10;
    open.modificationTime = 133000000000000000ull;
    // Ten bytes for a size of 10, so the first chunk already holds the whole file.
    open.firstChunk = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    roundTrip<FileOpenReplyMessage>(DebugMessageType::FileOpenReply, open,
                                    [](const auto& m) { EXPECT_EQ(m.firstChunk.size(), 10u); });
    // A refused request is still a well-formed reply: the status tells the outcome, and the empty
    // chunk must not make decoding fail.
    roundTrip<FileOpenReplyMessage>(DebugMessageType::FileOpenReply, FileOpenReplyMessage{2, FileServiceOff, 0, 0, {}},
                                    [](const auto& m) { EXPECT_EQ(m.status, FileServiceOff); });
    FileReadReplyMessage read;
    read.requestId = 3;
    read.offset = 16384;
    // 300 is more than one byte can count; a length cut to 8 bits would come back as 44.
    read.data.assign(300, 0x5A);
    roundTrip<FileReadReplyMessage>(DebugMessageType::FileReadReply, read,
                                    [](const auto& m) { EXPECT_EQ(m.data.size(), 300u); });
    roundTrip<FileReadReplyMessage>(DebugMessageType::FileReadReply, FileReadReplyMessage{4, FileServiceFailed, 0, {}},
                                    [](const auto& m) { EXPECT_EQ(m.status, FileServiceFailed); });
    FileListReplyMessage listReply;
    listReply.requestId = 5;
    listReply.entries = {{"a.lua", 1, 10, 1}, {"sub", 2, 0, 2}};
    roundTrip<FileListReplyMessage>(DebugMessageType::FileListReply, listReply,
                                    [](const auto& m) { EXPECT_EQ(m.entries[1].kind, 2); });
    roundTrip<FileExistsReplyMessage>(DebugMessageType::FileExistsReply, FileExistsReplyMessage{6, 1},
                                      [](const auto& m) { EXPECT_EQ(m.exists, 1); });

    SetBreakpointMessage set;
    set.breakpoint = lineBreakpoint();
    roundTrip<SetBreakpointMessage>(DebugMessageType::SetBreakpoint, set, [](const SetBreakpointMessage& m) {
        EXPECT_EQ(m.breakpoint.file, "$profile$scripts/main.lua");
        EXPECT_EQ(m.breakpoint.conditionComparator, uint32_t(BreakpointComparatorGreaterEqual));
        EXPECT_EQ(m.breakpoint.conditionValue.intValue, 10);
        EXPECT_EQ(m.breakpoint.hitCount, 5u);
    });
    SetBreakpointMessage setData;
    setData.breakpoint = dataBreakpoint();
    roundTrip<SetBreakpointMessage>(DebugMessageType::SetBreakpoint, setData, [](const SetBreakpointMessage& m) {
        EXPECT_TRUE(m.breakpoint.isData);
        EXPECT_EQ(m.breakpoint.variable.path.count, 4u);
    });
    roundTrip<RemoveBreakpointMessage>(DebugMessageType::RemoveBreakpoint, RemoveBreakpointMessage{7},
                                       [](const auto& m) { EXPECT_EQ(m.id, 7u); });
    roundTrip<SwitchThreadMessage>(DebugMessageType::SwitchThread, SwitchThreadMessage{1},
                                   [](const auto& m) { EXPECT_EQ(m.direction, 1); });
    roundTrip<SetDebugTypeMessage>(DebugMessageType::SetDebugType, SetDebugTypeMessage{1},
                                   [](const auto& m) { EXPECT_EQ(m.viewKind, 1); });
    RequestLocalsMessage locals;
    locals.stackDepth = 2;
    locals.path = richPath();
    roundTrip<RequestLocalsMessage>(DebugMessageType::RequestLocals, locals,
                                    [](const auto& m) { EXPECT_EQ(m.path.path.elements[2].path.count, 2u); });
    // path is left at its default, nil, which is a valid key on the wire and not a missing field.
    RequestGlobalsMessage globals;
    roundTrip<RequestGlobalsMessage>(DebugMessageType::RequestGlobals, globals,
                                     [](const auto& m) { EXPECT_EQ(m.path.type, ScriptKeyType::Nil); });
    SetLocalMessage setLocal;
    setLocal.stackDepth = 1;
    setLocal.pair.key = ScriptKey::makeString("x");
    // The default context maps no path, so the $profile$ marker has to come back as it went in.
    setLocal.pair.value = ScriptValue::makeFunction(0, 1, "$profile$f.lua");
    roundTrip<SetLocalMessage>(DebugMessageType::SetLocal, setLocal,
                               [](const auto& m) { EXPECT_STREQ(m.pair.value.function.source, "$profile$f.lua"); });
    SetGlobalMessage setGlobal;
    setGlobal.pair.key = ScriptKey::makeString("g");
    setGlobal.pair.value = ScriptValue::makeString("v");
    roundTrip<SetGlobalMessage>(DebugMessageType::SetGlobal, setGlobal,
                                [](const auto& m) { EXPECT_STREQ(m.pair.value.string, "v"); });
    roundTrip<ReloadScriptMessage>(DebugMessageType::ReloadScript, ReloadScriptMessage{"$profile$a.lua"},
                                   [](const auto& m) { EXPECT_EQ(m.path, "$profile$a.lua"); });
    RequestFullDataMessage fullData;
    fullData.requestId = 8;
    fullData.stackDepth = 1;
    fullData.flags = 1;
    fullData.paths.push_back(richPath());
    fullData.paths.push_back(ScriptKey::makeString("g"));
    roundTrip<RequestFullDataMessage>(DebugMessageType::RequestFullData, fullData, [](const auto& m) {
        EXPECT_EQ(m.paths.size(), 2u);
        EXPECT_EQ(m.flags, 1u);
    });
    roundTrip<RunConsoleCommandMessage>(DebugMessageType::RunConsoleCommand, RunConsoleCommandMessage{9, "print(1)"},
                                        [](const auto& m) { EXPECT_EQ(m.command, "print(1)"); });
    HelloMessage hello;
    // Two flags are set and attachMemoryTracker stays false, so swapping it with either of the
    // others would show in the checks.
    hello.attachDebugger = true;
    hello.serveFiles = true;
    // The list mixes both kinds. The second breakpoint decodes properly only if the reader took
    // exactly the bits of the first, condition and hit count included.
    hello.breakpoints.push_back(lineBreakpoint());
    hello.breakpoints.push_back(dataBreakpoint());
    roundTrip<HelloMessage>(DebugMessageType::Hello, hello, [](const HelloMessage& m) {
        EXPECT_TRUE(m.attachDebugger);
        EXPECT_FALSE(m.attachMemoryTracker);
        EXPECT_TRUE(m.serveFiles);
        ASSERT_EQ(m.breakpoints.size(), 2u);
        EXPECT_EQ(m.breakpoints[0].line, 120u);
        EXPECT_TRUE(m.breakpoints[1].isData);
    });
    roundTrip<RequestDocumentTextMessage>(DebugMessageType::RequestDocumentText, RequestDocumentTextMessage{"DPU:x"},
                                          [](const auto& m) { EXPECT_EQ(m.name, "DPU:x"); });
}

TEST(RoundTrip, ProfileRootMapsFunctionSourcesAndFrames) {
    const std::string root = "/home/dev/Game/";
    // The IDE side holds the profile root and does the mapping; the game side has none and passes
    // text through. Reading with game therefore shows what ide put on the wire, and writing with
    // game sends the marker untouched. ide points to root, so root must outlive it.
    WireContext ide{&root, 4};
    WireContext game{nullptr, 4};

    // IDE -> game: a function value's source and a breakpoint's file are collapsed.
    SetBreakpointMessage set;
    set.breakpoint = lineBreakpoint();
    // Differs from the root in letter case ("game" for "Game") and still has to match.
    set.breakpoint.file = "/home/dev/game/scripts/main.lua";
    set.breakpoint.conditionValue.clear(true);
    set.breakpoint.conditionValue = ScriptValue::makeFunction(0, 1, "/HOME/dev/Game/f.lua");
    auto p = createPacket(DebugMessageType::SetBreakpoint);
    set.write(*p, ide);
    finishPacket(*p);
    // Skips the 40 header bits, so that read starts at the payload.
    p->setReadPos(40);
    SetBreakpointMessage seen;
    ASSERT_TRUE(seen.read(*p, game));
    EXPECT_EQ(seen.breakpoint.file, "$profile$scripts/main.lua");
    EXPECT_STREQ(seen.breakpoint.conditionValue.function.source, "$profile$f.lua");

    // game -> IDE: frames of kind 0 and function sources of flag 0 are expanded, others not.
    CallstackMessage stack;
    // Both sources carry the marker, so the kind alone decides: 0 is expanded and 3 is left as it
    // is.
    stack.frames = {{0, "$profile$a.lua", 1, "f"}, {3, "$profile$b.lua", 2, "g"}};
    auto q = createPacket(DebugMessageType::Callstack);
    stack.write(*q, game);
    // This packet is not finished first. Reading starts behind the length, so its value plays no
    // part.
    q->setReadPos(40);
    CallstackMessage got;
    ASSERT_TRUE(got.read(*q, ide));
    EXPECT_EQ(got.frames[0].source, "/home/dev/Game/a.lua");
    EXPECT_EQ(got.frames[1].source, "$profile$b.lua");

    GlobalsMessage globals;
    // The marker is recognised whatever its letter case, and the expanded path takes the spelling
    // of root.
    globals.pair.value = ScriptValue::makeFunction(0, 1, "$Profile$c.lua");
    auto r = createPacket(DebugMessageType::Globals);
    globals.write(*r, game);
    r->setReadPos(40);
    GlobalsMessage back;
    ASSERT_TRUE(back.read(*r, ide));
    EXPECT_STREQ(back.pair.value.function.source, "/home/dev/Game/c.lua");
}
