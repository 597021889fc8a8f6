// The request registry and the generic source against a recording link and recording windows.
#include <gtest/gtest.h>

#include <memory>

#include "SessionFakes.h"
#include "app/dravik/debugger/session/VariableRequests.h"
#include "support/RecordingLink.h"

namespace {

struct RecordingVariableWindow : wxEvtHandler {
    std::vector<std::string> answers;  // "<count> <first key>"
    RecordingVariableWindow() {
        Bind(EVT_VARIABLE_GET_FULL_DATA, [this](VariableGetFullDataEvent& e) {
            // The event carries the count and the entries in two forms, and both must agree. A
            // failed ASSERT leaves just this handler, so the answer would then be missing from the
            // list.
            ASSERT_EQ(e.GetInt(), e.entryCount);
            ASSERT_EQ(e.GetClientData(), e.entries);
            // The first entry is read only if there is one; an empty answer is recorded as "0 -".
            std::string first = e.entryCount ? RecordingLink::keyText(e.entries[0].key) : "-";
            answers.push_back(std::to_string(e.entryCount) + " " + first);
        });
    }
};

ScriptKeyValue answer(const char* key) {
    ScriptKeyValue pair;
    pair.key = ScriptKey::makeString(key);
    pair.value = ScriptValue::makeNumber(1);
    return pair;
}

}  // namespace

// A refused request must return false, leave nothing pending and send nothing, so all three are
// checked for each row.
TEST(VariableRequestRegistry, SendsOnlyWhenPausedAndConnected) {
    struct Case {
        bool linkSet, paused, connected, sent;
    };
    // The first row meets all conditions and is the one that sends. The next three each break a
    // single condition, so each is shown to be enough to refuse; the last breaks two.
    std::vector<Case> cases = {{true, true, true, true},
                               {false, true, true, false},
                               {true, false, true, false},
                               {true, true, false, false},
                               {true, false, false, false}};
    for (const Case& c : cases) {
        RecordingLink link;
        link.connected = c.connected;
        // A new registry for each row starts its ids at 0 again, which the expected text relies
        // on.
        VariableRequestRegistry registry;
        if (c.linkSet) registry.setInterface(&link);
        registry.setPaused(c.paused);
        // Shows up as "depth 2" in the recorded call: the registry adds the stack depth, the
        // caller does not pass it.
        registry.setStackDepth(2);
        RecordingVariableWindow window;
        ScriptKey path = ScriptKey::makeString("player");
        EXPECT_EQ(registry.requestFullData(path, &window), c.sent);
        // This key has no owning wrapper and must be released by hand. The pending entry checked
        // next does not depend on it.
        path.clear();
        EXPECT_EQ(registry.pendingCount(), c.sent ? 1u : 0u);
        EXPECT_EQ(link.calls,
                  c.sent ? std::vector<std::string>{"fulldata 0 player depth 2 flags 1"} : std::vector<std::string>{});
    }
}

// Three windows ask for the same path, so only the request id can tell their answers apart.
TEST(VariableRequestRegistry, AnswersReachOnlyTheAskingWindow) {
    RecordingLink link;
    link.connected = true;
    VariableRequestRegistry registry;
    registry.setInterface(&link);
    registry.setPaused(true);
    RecordingVariableWindow first, second;
    auto gone = std::make_unique<RecordingVariableWindow>();
    OwnedScriptKey path = OwnedScriptKey::adopt(ScriptKey::makeString("player"));
    ASSERT_TRUE(registry.requestFullData(path.get(), &first));
    ASSERT_TRUE(registry.requestFullData(path.get(), &second));
    ASSERT_TRUE(registry.requestFullData(path.get(), gone.get()));
    EXPECT_EQ(link.calls,
              (std::vector<std::string>{"fulldata 0 player depth 0 flags 1", "fulldata 1 player depth 0 flags 1",
                                        "fulldata 2 player depth 0 flags 1"}));
    // Has to come before the window is destroyed, because the registry keeps the pointer for the
    // pending request 2.
    registry.removeRequester(gone.get());
    gone.reset();  // an answer for it now would touch freed memory (ASan)

    OwnedScriptKeyValue a = OwnedScriptKeyValue::adopt(answer("for second"));
    OwnedScriptKeyValue b = OwnedScriptKeyValue::adopt(answer("for first"));
    // Request 1 is answered before request 0: answers may come in any order.
    EXPECT_TRUE(registry.deliver(1, 1, &a.get()));
    EXPECT_FALSE(registry.deliver(1, 1, &a.get())) << "answered once";
    EXPECT_FALSE(registry.deliver(2, 1, &a.get())) << "its window is gone";
    EXPECT_FALSE(registry.deliver(77, 1, &a.get())) << "never asked";
    EXPECT_TRUE(registry.deliver(0, 1, &b.get()));
    EXPECT_EQ(first.answers, std::vector<std::string>{"1 for first"});
    EXPECT_EQ(second.answers, std::vector<std::string>{"1 for second"});
    // Requests 0 and 1 ended by delivery, request 2 by removing its window. The refused deliveries
    // changed nothing.
    EXPECT_EQ(registry.pendingCount(), 0u);

    // A console command registers while the game runs; ids keep growing.
    registry.setPaused(false);
    // Registering alone does not look at the pause state, unlike requestFullData. Ids 0 to 2 are
    // used up, so this one is 3 although nothing was pending.
    EXPECT_EQ(registry.registerRequest(&first), 3u);
    EXPECT_FALSE(registry.requestFullData(path.get(), &first));
    // The refused request in between took no id, so the next one is 4 and not 5.
    EXPECT_EQ(registry.registerRequest(&first), 4u);
}

TEST(GenericVariableSource, RegistersItsRequestsWithBaseAndPath) {
    RecordingLink link;
    link.connected = true;
    VariableRequestRegistry registry;
    registry.setInterface(&link);
    registry.setPaused(true);
    RecordingVariableWindow inspector;
    ScriptKey baseElements[2] = {ScriptKey::makeString("player"), ScriptKey::makeString("stats")};
    // The last argument makes this source drop the first element of a longer path before it
    // appends the rest to its base.
    GenericVariableSource nested(registry, &inspector, OwnedScriptKey::adopt(ScriptKey::makePath(baseElements, 2)),
                                 true);
    // An empty base leaves the requested path as it is.
    GenericVariableSource plain(registry, &inspector, OwnedScriptKey{});

    ScriptKey pathElements[3] = {ScriptKey::makeString("skipped"), ScriptKey::makeString("hp"),
                                 ScriptKey::makeNumber(1)};
    OwnedScriptKey path = OwnedScriptKey::adopt(ScriptKey::makePath(pathElements, 3));
    OwnedScriptKey single = OwnedScriptKey::adopt(ScriptKey::makeString("mp"));
    nested.requestValue(path.get(), 3);
    nested.requestValue(single.get(), 0);
    plain.requestValue(single.get(), 1);
    // From skipped, hp, 1 the first element is dropped and the rest follows player.stats. The
    // single key mp is kept although the same source drops first elements, since nothing would be
    // left of it otherwise.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"fulldata 0 player.stats.hp[1.000000] depth 3 flags 1",
                                                    "fulldata 1 player.stats.mp depth 0 flags 1",
                                                    "fulldata 2 mp depth 1 flags 1"}));
    EXPECT_EQ(registry.pendingCount(), 3u);
    OwnedScriptKeyValue value = OwnedScriptKeyValue::adopt(answer("hp"));
    EXPECT_TRUE(registry.deliver(0, 1, &value.get()));
    // The source takes no part in delivery: the registry sends the answer straight to the window
    // given at construction.
    EXPECT_EQ(inspector.answers, std::vector<std::string>{"1 hp"});
    // Not paused: nothing is sent or registered.
    registry.setPaused(false);
    plain.requestValue(single.get(), 0);
    // Still the three earlier calls, so the request made while running left no trace on the link.
    EXPECT_EQ(link.calls.size(), 3u);
    EXPECT_STREQ(nested.basePath().path.elements[1].string, "stats") << "the base path is still owned";
}
