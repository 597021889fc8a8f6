// The breakpoint manager against a recording link and a recording window: what the game is
// told, line shifts, markers, checksums and the per-user data round trip.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>

#include "SessionFakes.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "support/TempDir.h"
#include "base/xml/DomXMLFile.h"
#include "support/RecordingLink.h"

namespace {

// The checksum as the game computes it, written out here independently of HashUtil:
// signed bytes times (position + 119), summed in 32 bits.
uint32_t referenceChecksum(const std::string& bytes) {
    // Unsigned, so that overflow wraps in a defined way. Examples: 'A' (65) at position 0 adds 65
    // * 119 = 7735, while the byte 0xC3 counts as -61 and lowers the sum.
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) sum += uint32_t(int32_t(int8_t(bytes[i])) * int32_t(i + 119));
    return sum;
}

// The caller gets ownership of the key. The tests pass it on to the manager or into a breakpoint
// and do not clear it themselves.
ScriptKey parse(const char* text) {
    ScriptKey key;
    EXPECT_TRUE(ScriptValueUtil::parsePath(text, text + std::strlen(text), key));
    return key;
}

class BreakpointManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.setInterface(&link);
        manager.addListener(&window);
        dir.write("a.lua", "local a = 1\nlocal b = 2\nreturn a + b\n");
        dir.write("b.lua", "print('b')\n");
        a = dir / "a.lua";
        b = dir / "b.lua";
    }
    // New breakpoints are appended, so the last entry is the one added most recently.
    uint32_t lastId() const { return manager.getEntries().back().id; }
    // Gives the lines in entry order, which need not be ascending; callers that compare against a
    // sorted list must sort first.
    std::vector<uint32_t> lines(const std::string& path) const {
        std::vector<uint32_t> out;
        for (const auto& e : manager.getEntries())
            if (e.path == path) out.push_back(e.line);
        return out;
    }

    TempDir dir;
    std::string a, b;
    RecordingLink link;
    RecordingBreakpointWindow window;
    // Declared last and so destroyed first, while the link and the window it was given pointers to
    // still exist.
    BreakpointManager manager;
};

}  // namespace

TEST_F(BreakpointManagerTest, TellsTheGameOrTheLinkByConnectionAndEnabledState) {
    struct Case {
        bool connected;
        std::function<void(BreakpointManager&, uint32_t)> operation;
        const char* expectedCall;  // "%u" is the id
        const char* expectedEvent;
    };
    // Connected, a change goes to the game as set or remove; disconnected, the link only keeps it
    // for later as store or forget. toggleEnabled on an enabled entry must act just like
    // disableBreakpoint. The enable rows disable the entry first, because enabling an enabled one
    // does nothing.
    std::vector<Case> cases = {
        {true, [](BreakpointManager& m, uint32_t id) { m.disableBreakpoint(id); }, "remove %u", "changed"},
        {false, [](BreakpointManager& m, uint32_t id) { m.disableBreakpoint(id); }, "forget %u", "changed"},
        {true, [](BreakpointManager& m, uint32_t id) { m.toggleEnabled(id); }, "remove %u", "changed"},
        {false, [](BreakpointManager& m, uint32_t id) { m.toggleEnabled(id); }, "forget %u", "changed"},
        {true, [](BreakpointManager& m, uint32_t id) { m.removeBreakpoint(id); }, "remove %u", "removed"},
        {false, [](BreakpointManager& m, uint32_t id) { m.removeBreakpoint(id); }, "forget %u", "removed"},
        {true,
         [](BreakpointManager& m, uint32_t id) {
             m.disableBreakpoint(id);
             m.enableBreakpoint(id);
         },
         "set %u line 1", "changed"},
        {false,
         [](BreakpointManager& m, uint32_t id) {
             m.disableBreakpoint(id);
             m.enableBreakpoint(id);
         },
         "store %u line 1", "changed"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        manager.setConnected(c.connected);
        // Connecting may itself record calls, and at(0) below must be the one made by adding the
        // breakpoint.
        link.calls.clear();
        manager.addLineBreakpoint(a, 1);
        uint32_t id = lastId();
        EXPECT_EQ(link.calls.at(0), (c.connected ? "set " : "store ") + std::to_string(id) + " line 1") << i;
        window.events.clear();
        link.calls.clear();
        c.operation(manager, id);
        char expected[64];
        std::snprintf(expected, sizeof expected, c.expectedCall, id);
        // Only the last call is compared, since the enable rows also record the remove or forget
        // of their first step.
        EXPECT_EQ(link.calls.back(), expected) << i;
        EXPECT_EQ(window.events.back(), std::string(c.expectedEvent) + " " + std::to_string(id)) << i;
        // Without this the next row's breakpoint on the same file and line would be ignored as a
        // duplicate, and at(0) would fail.
        manager.removeAll();
    }
    // Already in the wanted state, or an unknown id: nothing at all.
    manager.setConnected(false);
    manager.addLineBreakpoint(a, 1);
    link.calls.clear();
    window.events.clear();
    manager.enableBreakpoint(lastId());
    manager.disableBreakpoint(999999);
    manager.removeBreakpoint(999999);
    manager.addLineBreakpoint(a, 1);  // same file and line again
    EXPECT_TRUE(link.calls.empty());
    EXPECT_TRUE(window.events.empty());
    EXPECT_EQ(manager.getEntries().size(), 1u);
}

TEST_F(BreakpointManagerTest, DataBreakpointOnAKnownVariableIsEnabledAgain) {
    manager.addDataBreakpoint(parse("player.hp"));
    uint32_t id = lastId();
    manager.disableBreakpoint(id);
    window.events.clear();
    manager.addDataBreakpoint(parse("player.hp"));  // the new path is freed (ASan checks)
    EXPECT_EQ(manager.getEntries().size(), 1u);
    EXPECT_TRUE(manager.getEntries()[0].enabled);
    // Exactly one "changed" and no event for a new entry: the known one is switched on again under
    // its old id.
    EXPECT_EQ(window.events, (std::vector<std::string>{"changed " + std::to_string(id)}));
    // Disabling made the link forget the breakpoint, so enabling must store it again, or the next
    // game would not know it.
    EXPECT_EQ(link.storedIds(), (std::vector<uint32_t>{id}));
    manager.addDataBreakpoint(parse("player.HP"));  // other case: another variable
    EXPECT_EQ(manager.getEntries().size(), 2u);
}

TEST_F(BreakpointManagerTest, ShiftLinesMovesAndRemoves) {
    struct Case {
        uint32_t at;
        int32_t delta;
        std::vector<uint32_t> before, after;
        size_t removed;
        bool atLineStart = false;
    };
    std::vector<Case> cases = {
        {10, 3, {10, 11}, {10, 14}, 0},              // inserted after line 10
        {10, 3, {9, 10, 11}, {9, 13, 14}, 0, true},  // inserted at the start of line 10: it moves too
        {0, 1, {0, 1}, {1, 2}, 0, true},             // the same on the first line
        {10, -2, {10, 11, 12}, {10, 10}, 1, true},   // a deletion is not an insertion
        {10, -2, {10, 11, 12}, {10, 10}, 1},         // line 11 deleted, 12 moves up onto 10
        {0, -2, {0, 1, 2, 3}, {0, 0, 1}, 1},         // the line at `at` stays
        {4000000000u, -5, {4000000003u}, {}, 1},     // no wrap near the top of the range
        {5, 0, {5, 6}, {5, 6}, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        manager.removeAll();
        for (uint32_t line : c.before) manager.addLineBreakpoint(a, line);
        manager.addLineBreakpoint(b, 11);  // another file never moves
        link.calls.clear();
        window.events.clear();
        manager.shiftLines(a, c.at, c.delta, c.atLineStart);
        std::vector<uint32_t> after = lines(a);
        // Entry order is not line order after adding and shifting, and the expected lists are
        // ascending.
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, c.after) << i;
        EXPECT_EQ(lines(b), std::vector<uint32_t>{11}) << i;
        EXPECT_EQ(window.count("removed"), c.removed) << i;
        // The rows run disconnected, so a deleted line is forgotten by the link and not removed
        // from a game.
        EXPECT_EQ(link.count("forget"), c.removed) << i;
        EXPECT_EQ(link.count("set"), 0u) << "nothing is sent for a shift";
    }
    // Connected: moves are not sent (the game moves its own), removals are.
    manager.removeAll();
    manager.addLineBreakpoint(a, 11);
    manager.addLineBreakpoint(a, 20);
    manager.setConnected(true);
    link.calls.clear();
    manager.shiftLines(a, 10, -2);
    EXPECT_EQ(link.calls, (std::vector<std::string>{"remove " + std::to_string(manager.getEntries()[0].id - 1)}));
    EXPECT_EQ(lines(a), std::vector<uint32_t>{18});
}

TEST_F(BreakpointManagerTest, Markers) {
    struct Case {
        bool connected, enabled, condition, hit;
        uint32_t remote;  // 0: not reported, 1: the same as the local file, 2: another version
        uint32_t marker;
    };
    // The markers 1 to 3 mean enabled, disabled and a differing script version. A difference
    // outranks the enabled state, but counts only while connected: the sixth row has one and still
    // gives 1. A condition or a hit count adds 3, which leads to 4, 5 and 6.
    std::vector<Case> cases = {
        {false, true, false, false, 0, 1}, {false, false, false, false, 0, 2}, {true, true, false, false, 2, 3},
        {true, false, false, false, 2, 3}, {true, true, false, false, 1, 1},   {false, true, false, false, 2, 1},
        {true, true, true, false, 0, 4},   {true, false, false, true, 0, 5},   {true, true, false, true, 2, 6},
        {false, true, false, true, 2, 4},
    };
    const uint32_t local = manager.getFileChecksum(a);
    // 0 stands for a file that cannot be read, so a local checksum of 0 would make the comparisons
    // below meaningless.
    ASSERT_NE(local, 0u);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        manager.removeAll();
        // The breakpoint has to start without a remote checksum. One added while connected takes
        // the last reported value at once, and setRemoteScripts does not replace a value already
        // set, so an earlier row's mismatch would stay.
        manager.setConnected(false);
        manager.addLineBreakpoint(a, 3);
        uint32_t id = lastId();
        if (!c.enabled) manager.disableBreakpoint(id);
        if (c.condition || c.hit) {
            Breakpoint edited = *manager.findEntry(id);
            // The assignment above copied pointers that the manager still owns. After deepCopy the
            // edited record has its own, which updateBreakpoint takes over, so the test does not
            // clear it.
            edited.deepCopy();
            if (c.condition) {
                edited.conditionComparator = BreakpointComparatorEqual;
                edited.conditionVariable.clear();
                edited.conditionVariable = ScriptKey::makeString("x");
            }
            if (c.hit) {
                edited.hitComparator = BreakpointComparatorGreater;
                edited.hitCount = 2;
            }
            manager.updateBreakpoint(edited);
        }
        manager.setConnected(c.connected);
        // Any value other than the local checksum stands for another version; adding one is
        // enough.
        if (c.remote) manager.setRemoteScripts({{a, c.remote == 1 ? local : local + 1}});
        EXPECT_EQ(manager.getMarker(*manager.findEntry(id)), c.marker) << i;
    }
}

TEST_F(BreakpointManagerTest, ChecksumOncePerModificationTimeAndRemoteOnlyWhereUnset) {
    const std::string content = "local a = 1\nlocal b = 2\nreturn a + b\n";
    EXPECT_EQ(manager.getFileChecksum(a), referenceChecksum(content));
    // Same size, same time, other bytes: the cached value is still given.
    struct stat before;
    // Keeps the file's times so that they can be put back after the rewrite, which makes the
    // change invisible to a check by modification time.
    ASSERT_EQ(stat(a.c_str(), &before), 0);
    dir.write("a.lua", "LOCAL A = 1\nlocal b = 2\nreturn a + b\n");
    utimbuf times{before.st_atime, before.st_mtime};
    ASSERT_EQ(utime(a.c_str(), &times), 0);
    EXPECT_EQ(manager.getFileChecksum(a), referenceChecksum(content));
    // A missing file gives 0 instead of an error; this is what the manager can recognise it by.
    EXPECT_EQ(manager.getFileChecksum(dir / "missing.lua"), 0u);

    manager.setConnected(true);
    manager.addLineBreakpoint(a, 1);
    manager.addLineBreakpoint(b, 1);
    // Only a.lua is reported, so the entry for b.lua stays unset and can still take a value from
    // the second report.
    manager.setRemoteScripts({{a, 77}});
    EXPECT_EQ(manager.getEntries()[0].remoteChecksum, 77u);
    window.events.clear();
    manager.setRemoteScripts({{a, 88}, {b, 99}});
    EXPECT_EQ(manager.getEntries()[0].remoteChecksum, 77u) << "already known";
    EXPECT_EQ(manager.getEntries()[1].remoteChecksum, 99u);
    // No event is sent for a.lua, whose value did not change, so the window redraws just the one
    // entry.
    EXPECT_EQ(window.events, (std::vector<std::string>{"changed " + std::to_string(manager.getEntries()[1].id)}));
    manager.addLineBreakpoint(b, 5);  // connected: the known remote checksum at once
    EXPECT_EQ(manager.getEntries()[2].remoteChecksum, 99u);
}

TEST_F(BreakpointManagerTest, SavedFileUpdatesChecksumsAndAnUnreadableOneRemovesEverywhere) {
    manager.addLineBreakpoint(a, 1);
    manager.addLineBreakpoint(a, 2);
    manager.disableBreakpoint(lastId());
    manager.addDataBreakpoint(parse("x"));
    dir.write("a.lua", "changed\n");
    link.calls.clear();
    manager.onFileSaved(a);  // written within the same second: still read again
    EXPECT_EQ(manager.getEntries()[0].checksum, referenceChecksum("changed\n"));
    EXPECT_EQ(manager.getEntries()[1].checksum, referenceChecksum("changed\n"));
    // A save passes the enabled entry to the link again with its new checksum, while the disabled
    // one is forgotten, so it cannot come back through a save.
    EXPECT_EQ(link.count("store"), 1u);
    EXPECT_EQ(link.count("forget"), 1u);

    std::filesystem::remove(a);
    // Both ids are read before the save because the entries are gone afterwards.
    uint32_t first = manager.getEntries()[0].id, second = manager.getEntries()[1].id;
    link.calls.clear();
    window.events.clear();
    manager.onFileSaved(a);
    EXPECT_EQ(manager.getEntries().size(), 1u) << "only the data breakpoint is left";
    // The later entry is removed first: going from the back, an erase does not shift the entries
    // still to be visited.
    EXPECT_EQ(window.events,
              (std::vector<std::string>{"removed " + std::to_string(second), "removed " + std::to_string(first)}));
    EXPECT_TRUE(link.saw("forget " + std::to_string(first)));
    EXPECT_EQ(link.storedBreakpoint(first), nullptr) << "the next game never stops there";
}

TEST_F(BreakpointManagerTest, SaveLoadRoundTrip) {
    // data breakpoint with a value condition and a hit count; an enabled and a disabled line
    // breakpoint, the disabled one with a string condition.
    manager.addDataBreakpoint(parse("player.hp"));
    {
        // Entries keep the order in which they were added: 0 is the data breakpoint, 1 the line in
        // a.lua and 2 the one in b.lua. The indexes below and the order in the saved file rely on
        // it.
        Breakpoint edited = manager.getEntries()[0];
        edited.deepCopy();
        edited.conditionVariable = parse("limits.max");
        edited.conditionValue = ScriptValue::makeNumber(5);
        edited.conditionComparator = BreakpointComparatorGreater;
        edited.hitComparator = BreakpointComparatorGreaterEqual;
        edited.hitCount = 3;
        manager.updateBreakpoint(edited);
    }
    manager.addLineBreakpoint(a, 7);
    manager.addLineBreakpoint(b, 2);
    {
        Breakpoint edited = manager.getEntries()[2];
        edited.deepCopy();
        edited.conditionVariable = parse("name");
        edited.conditionValue = ScriptValue::makeString("hero");
        edited.conditionComparator = BreakpointComparatorNotEqual;
        manager.updateBreakpoint(edited);
    }
    // Disabled only after its condition was set, to show that a disabled breakpoint keeps the
    // condition and that it is saved.
    manager.disableBreakpoint(manager.getEntries()[2].id);

    DomXMLFile saved;
    ASSERT_TRUE(saved.create((dir / "user.xml").c_str(), "corvaneDebuggerProjectUserData"));
    manager.save(saved);
    // Comparators and value types are written as numbers: Greater is 3, GreaterEqual 4 and
    // NotEqual 2, and type 1 is a Number, 3 a String. A breakpoint without conditions gets no
    // child elements. The checksum is not saved. Renumbering one of these enums would change the
    // meaning of files already on disk.
    const std::string body =
        "<corvaneDebuggerProjectUserData>\n"
        "    <breakpoints>\n"
        "        <breakpoint variable=\"player.hp\" enabled=\"true\">\n"
        "            <conditionExpr variable=\"limits.max\" comparator=\"3\" type=\"1\" value=\"5.000000\"/>\n"
        "            <conditionHitCount comparator=\"4\" value=\"3\"/>\n"
        "        </breakpoint>\n"
        "        <breakpoint filename=\"" +
        a +
        "\" line=\"7\" enabled=\"true\"/>\n"
        "        <breakpoint filename=\"" +
        b +
        "\" line=\"2\" enabled=\"false\">\n"
        "            <conditionExpr variable=\"name\" comparator=\"2\" type=\"3\" value=\"hero\"/>\n"
        "        </breakpoint>\n"
        "    </breakpoints>\n"
        "</corvaneDebuggerProjectUserData>\n";
    const std::string expected = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n" + body;
    EXPECT_EQ(saved.toText(), expected);

    // Loaded while a game is connected: nothing is sent, only the enabled ones are stored.
    BreakpointManager loaded;
    RecordingLink otherLink;
    RecordingBreakpointWindow otherWindow;
    loaded.setInterface(&otherLink);
    loaded.addListener(&otherWindow);
    loaded.setConnected(true);
    DomXMLFile document;
    // Parses the body alone, without the byte order mark and the XML declaration, so loading must
    // not depend on them.
    ASSERT_TRUE(document.parse(body.data(), body.size(), "user.xml", true));
    loaded.load(document);
    // Loading reports one reset for the whole list, not an event per breakpoint.
    EXPECT_EQ(otherWindow.events, (std::vector<std::string>{"reset 0"}));
    ASSERT_EQ(loaded.getEntries().size(), 3u);
    EXPECT_EQ(otherLink.count("set"), 0u);
    // The third breakpoint is disabled and must be missing here, or the next game would stop at
    // it.
    EXPECT_EQ(otherLink.storedIds(), (std::vector<uint32_t>{loaded.getEntries()[0].id, loaded.getEntries()[1].id}));
    const auto& data = loaded.getEntries()[0];
    EXPECT_TRUE(data.isData);
    EXPECT_EQ(ScriptValueUtil::keyToString(data.variable, false), "player.hp");
    EXPECT_EQ(data.conditionComparator, 3u);
    EXPECT_EQ(data.conditionValue.type, ScriptValueType::Number);
    EXPECT_EQ(data.conditionValue.number, 5.0);
    EXPECT_EQ(data.hitComparator, 4u);
    EXPECT_EQ(data.hitCount, 3u);
    const auto& disabled = loaded.getEntries()[2];
    EXPECT_FALSE(disabled.enabled);
    EXPECT_EQ(disabled.path, b);
    EXPECT_EQ(disabled.line, 2u);
    // The file holds no checksum, so this one was computed from b.lua on disk during the load.
    EXPECT_EQ(disabled.checksum, referenceChecksum("print('b')\n"));
    EXPECT_STREQ(disabled.conditionValue.string, "hero");
    DomXMLFile again;
    ASSERT_TRUE(again.create((dir / "again.xml").c_str(), "corvaneDebuggerProjectUserData"));
    loaded.save(again);
    // The second save must match byte for byte, which also covers fields not checked one by one
    // above, such as the string condition's variable.
    EXPECT_EQ(again.toText(), expected);
}

TEST_F(BreakpointManagerTest, EveryConditionTypeTheDialogOffersSurvivesSaveAndLoad) {
    struct Case {
        ScriptValueType type;
        const char* value;  // as typed in the dialog's value field
        const char* saved;  // the type attribute written
    };
    // The dialog offers number, bool, string and void ("x == nil").
    const Case cases[] = {
        {ScriptValueType::Number, "2.5", "1"},
        {ScriptValueType::Boolean, "true", "2"},
        {ScriptValueType::String, "hero", "3"},
        {ScriptValueType::Nil, "nil", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        // Neither this manager nor the loaded one is given a link or a listener, so adding,
        // updating, saving and loading have to work without them.
        BreakpointManager original;
        original.addLineBreakpoint(a, 2);
        Breakpoint edited = original.getEntries()[0];
        edited.deepCopy();
        edited.conditionVariable = parse("x");
        ScriptValue value;
        ASSERT_TRUE(ScriptValueUtil::parseValue(c.value, c.type, value));
        // The value's string passes to edited and from there to the manager, so value must not be
        // cleared here.
        edited.conditionValue = value;
        edited.conditionComparator = BreakpointComparatorEqual;
        original.updateBreakpoint(edited);

        DomXMLFile saved;
        ASSERT_TRUE(saved.create((dir / "user.xml").c_str(), "corvaneDebuggerProjectUserData"));
        original.save(saved);
        const std::string text = saved.toText();
        EXPECT_NE(text.find(std::string("type=\"") + c.saved + "\""), std::string::npos) << text;

        BreakpointManager loaded;
        DomXMLFile document;
        ASSERT_TRUE(document.parse(text.data(), text.size(), "user.xml", true));
        loaded.load(document);
        ASSERT_EQ(loaded.getEntries().size(), 1u);
        const Breakpoint& entry = loaded.getEntries()[0];
        EXPECT_EQ(entry.conditionComparator, uint32_t(BreakpointComparatorEqual));
        EXPECT_EQ(ScriptValueUtil::keyToString(entry.conditionVariable, false), "x");
        EXPECT_EQ(entry.conditionValue.type, c.type);
        // Compared as text because the payload lies in a different field for each of the four
        // types.
        EXPECT_EQ(ScriptValueUtil::valueToString(entry.conditionValue),
                  ScriptValueUtil::valueToString(original.getEntries()[0].conditionValue));
        // Saved again, the file is the same.
        DomXMLFile again;
        ASSERT_TRUE(again.create((dir / "again.xml").c_str(), "corvaneDebuggerProjectUserData"));
        loaded.save(again);
        EXPECT_EQ(again.toText(), text);
    }
}

TEST_F(BreakpointManagerTest, AConditionTypeThatIsNoNumberOrOutOfRangeDropsTheCondition) {
    // The empty text and "x" contain no number, "1x" has one followed by other characters, and 11
    // and -1 lie outside the known types. In these cases the comparator becomes 0, meaning no
    // condition, while the breakpoint itself is kept.
    for (const char* type : {"", "x", "11", "-1", "1x"}) {
        SCOPED_TRACE(type);
        const std::string text = "<corvaneDebuggerProjectUserData><breakpoints><breakpoint filename=\"" + a +
                                 "\" line=\"2\" enabled=\"true\"><conditionExpr variable=\"x\" comparator=\"1\" "
                                 "type=\"" + std::string(type) + "\" value=\"nil\"/></breakpoint>"
                                 "</breakpoints></corvaneDebuggerProjectUserData>";
        BreakpointManager loaded;
        DomXMLFile document;
        ASSERT_TRUE(document.parse(text.data(), text.size(), "user.xml", true));
        loaded.load(document);
        ASSERT_EQ(loaded.getEntries().size(), 1u);
        EXPECT_EQ(loaded.getEntries()[0].conditionComparator, 0u);
    }
}

TEST_F(BreakpointManagerTest, LoadParseRules) {
    const std::string text =
        "<corvaneDebuggerProjectUserData><breakpoints>"
        "<breakpoint filename=\"" +
        a +
        "\" line=\"0b1100.5\" enabled=\"TRUE\">"
        "<conditionExpr variable=\"x\" comparator=\"1\" type=\"2\" value=\"maybe\"/></breakpoint>"
        "<breakpoint filename=\"" +
        dir / "gone.lua" +
        "\" line=\"3\" enabled=\"true\"/>"
        "<breakpoint filename=\"" +
        a +
        "\" line=\"12x\" enabled=\"yes\">"
        "<conditionHitCount comparator=\"0x5\" value=\"-2\"/></breakpoint>"
        "<other filename=\"" +
        b +
        "\" line=\"0b101\"/>"
        "<breakpoint variable=\"a:b\" enabled=\"true\"/>"
        "<breakpoint variable=\"player.hp\"/>"
        "</breakpoints></corvaneDebuggerProjectUserData>";
    DomXMLFile document;
    ASSERT_TRUE(document.parse(text.data(), text.size(), "user.xml", true));
    manager.load(document);
    const auto& entries = manager.getEntries();
    // Six elements of any name are counted; the keys name breakpoint(0) to breakpoint(5).
    ASSERT_EQ(entries.size(), 3u) << "the missing file and the bad path are skipped";
    EXPECT_EQ(entries[0].line, 12u);
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_EQ(entries[0].conditionComparator, 0u) << "a value that does not parse drops the condition";
    EXPECT_EQ(entries[0].conditionVariable.type, ScriptKeyType::Nil);
    EXPECT_EQ(entries[1].line, 0u);
    EXPECT_FALSE(entries[1].enabled);
    EXPECT_EQ(entries[1].hitComparator, 5u);
    // -2 is kept as its unsigned 32-bit pattern, 4294967294, and not clamped to 0.
    EXPECT_EQ(uint32_t(entries[1].hitCount), uint32_t(-2));
    EXPECT_TRUE(entries[2].isData);
    EXPECT_FALSE(entries[2].enabled) << "no enabled key";
    // Every index took an id, the skipped ones too.
    EXPECT_EQ(entries[1].id, entries[0].id + 2);
    EXPECT_EQ(entries[2].id, entries[1].id + 2);
}
