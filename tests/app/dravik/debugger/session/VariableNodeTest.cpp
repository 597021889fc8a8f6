// The variable tree model: building, merging with change marks, requests for expanded tables,
// sorting, filtering and paths.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/VariableNode.h"

namespace {

// Nothing is released here: the pair goes into a larger value, and the test hands the outermost
// one to an owning wrapper.
ScriptKeyValue kv(ScriptKey key, ScriptValue value) {
    ScriptKeyValue pair;
    pair.key = key;
    pair.value = value;
    return pair;
}
ScriptKeyValue kv(const char* name, ScriptValue value) { return kv(ScriptKey::makeString(name), value); }

// A table with its entries (moved in).
ScriptValue table(uint64_t id, std::vector<ScriptKeyValue> entries) {
    // The vector dies when this returns, so the table cannot go on pointing at its storage.
    return ScriptValue::makeTable(id, entries.data(), uint32_t(entries.size()));
}

// Keeps the order of the children, so a comparison checks placement as well as content. A string
// key appears bare, a number key 2 as "[2.000000]".
std::vector<std::string> keysOf(const VariableNode& node) {
    std::vector<std::string> keys;
    for (const auto& child : node.children) keys.push_back(ScriptValueUtil::keyToString(child->key.get(), false));
    return keys;
}

// The owned key lives just for the lookup. The returned pointer belongs to the tree and is good
// until a merge removes that node.
VariableNode* child(VariableNode& node, const char* name) {
    OwnedScriptKey key = OwnedScriptKey::adopt(ScriptKey::makeString(name));
    return node.findChild(key.get());
}

// Merges a whole answer into the root the way a view does: the table list of the answer, all
// depths.
void mergeAnswer(VariableNode& root, OwnedScriptValue& answer, VariableNode::ChangedList* changed,
                 VariableNode::RequestQueue* queue = nullptr) {
    // The list points into the answer, so the answer must stay alive during the merge, and a list
    // from one answer must not be used with another.
    std::vector<ScriptValue*> tables;
    ScriptValueUtil::collectTables(&answer.get(), tables);
    root.merge(answer.get(), 0, VariableNode::noDepthLimit, &tables, changed, queue);
}

// Sorted, so tests do not depend on the order in which the merge marks nodes.
std::vector<std::string> namesOf(const VariableNode::ChangedList& changed) {
    std::vector<std::string> names;
    for (const VariableNode* n : changed) names.push_back(ScriptValueUtil::keyToString(n->key.get(), false));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Three answers go into one root, so each step is judged against what the previous one left
// behind. The first passes no change list and is expected to leave its nodes unmarked.
TEST(VariableNode, MergeSequenceMarksOnlyRealDifferences) {
    auto root = VariableNode::makeRoot();
    OwnedScriptValue first =
        OwnedScriptValue::adopt(table(1, {kv("a", ScriptValue::makeNumber(1)), kv("b", ScriptValue::makeString("x")),
                                          kv("c", table(2, {kv("d", ScriptValue::makeInt(4))}))}));
    mergeAnswer(*root, first, nullptr);
    EXPECT_EQ(keysOf(*root), (std::vector<std::string>{"a", "b", "c"}));
    for (const auto& c : root->children) EXPECT_FALSE(c->has(VariableNode::Changed));
    // The address is kept to prove later that the merge reused this node instead of building an
    // equal one. A view that holds node pointers depends on that.
    VariableNode* kept = child(*root, "b");
    VariableNode* table_c = child(*root, "c");
    ASSERT_TRUE(table_c->has(VariableNode::Expandable));
    EXPECT_EQ(keysOf(*table_c), std::vector<std::string>{"d"});
    // The entries live on as child nodes, while the table value keeps its id and count.
    EXPECT_EQ(table_c->value->table.entries, nullptr) << "node values never hold entries";

    // a changes, c goes, e comes, b stays: the same node.
    OwnedScriptValue second =
        OwnedScriptValue::adopt(table(1, {kv("e", ScriptValue::makeNumber(5)), kv("b", ScriptValue::makeString("x")),
                                          kv("a", ScriptValue::makeNumber(2))}));
    VariableNode::ChangedList changed;
    mergeAnswer(*root, second, &changed);
    // The answer arrives as e, b, a, but a and b hold their old places, c is dropped because it is
    // absent, and e goes to the end.
    EXPECT_EQ(keysOf(*root), (std::vector<std::string>{"a", "b", "e"})) << "kept in place, new ones appended";
    EXPECT_EQ(child(*root, "b"), kept);
    // a went from 1 to 2 and e is new. b has an equal string, and the removed c has no node left
    // to list.
    EXPECT_EQ(namesOf(changed), (std::vector<std::string>{"a", "e"}));

    // A value turning nil is replaced unmarked; a table whose identity changes but whose count
    // stays is unmarked too; the string "x" to "X" is a change (case counts).
    OwnedScriptValue third = OwnedScriptValue::adopt(
        table(9, {kv("e", ScriptValue{}), kv("b", ScriptValue::makeString("X")), kv("a", ScriptValue::makeNumber(2))}));
    // The list still holds the last merge's pointers and the merge appends to it, so it is emptied
    // to see this answer alone.
    changed.clear();
    mergeAnswer(*root, third, &changed);
    // Here e goes from 5 to nil, a stays 2 and the root's id goes from 1 to 9; none of these is
    // listed.
    EXPECT_EQ(namesOf(changed), (std::vector<std::string>{"b"}));
    // A nil entry that is present in the answer keeps its node; only a key missing from the answer
    // removes one.
    EXPECT_EQ(child(*root, "e")->value->type, ScriptValueType::Nil);
}

TEST(VariableNode, ExpandedTablesAreQueuedCollapsedOnesUnloaded) {
    auto root = VariableNode::makeRoot();
    OwnedScriptValue first =
        OwnedScriptValue::adopt(table(1, {kv("open", table(2, {kv("x", ScriptValue::makeNumber(1))})),
                                          kv("closed", table(3, {kv("y", ScriptValue::makeNumber(1))}))}));
    mergeAnswer(*root, first, nullptr);
    VariableNode* open = child(*root, "open");
    VariableNode* closed = child(*root, "closed");
    // Set by hand in place of a view opening the row. This flag alone makes the two tables behave
    // differently in the next merge.
    open->flags |= VariableNode::Expanded;
    VariableNode* x = child(*open, "x");

    // Counts without entries.
    OwnedScriptValue second = OwnedScriptValue::adopt(
        table(1, {kv("open", ScriptValue::makeTable(2, 1)), kv("closed", ScriptValue::makeTable(3, 1))}));
    VariableNode::ChangedList changed;
    VariableNode::RequestQueue queue;
    mergeAnswer(*root, second, &changed, &queue);
    // Both tables report one entry but bring none. Only the open one needs its contents now, so it
    // alone is queued, with the path to ask for.
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].node, open);
    EXPECT_EQ(ScriptValueUtil::keyToString(queue[0].path.get(), false), "open");
    EXPECT_EQ(child(*open, "x"), x) << "kept until the entries come";
    EXPECT_TRUE(closed->children.empty());
    EXPECT_TRUE(closed->has(VariableNode::Unloaded));
    // Ids and counts are the same as before, so a table arriving without its entries is no change
    // in itself.
    EXPECT_TRUE(changed.empty());

    // The entries of the unloaded table arrive unmarked; those of the loaded one marked.
    OwnedScriptValue third =
        OwnedScriptValue::adopt(table(1, {kv("open", table(2, {kv("x", ScriptValue::makeNumber(7))})),
                                          kv("closed", table(3, {kv("y", ScriptValue::makeNumber(8))}))}));
    mergeAnswer(*root, third, &changed, &queue);
    // x goes from 1 to 7 against a node that was kept. y goes from 1 to 8 too, but its old node
    // was dropped when the table was unloaded, so there is nothing to compare with.
    EXPECT_EQ(namesOf(changed), std::vector<std::string>{"x"});
    EXPECT_FALSE(closed->has(VariableNode::Unloaded));
    EXPECT_EQ(keysOf(*closed), std::vector<std::string>{"y"});

    // A table that became empty or a plain value loses its children and its expander.
    OwnedScriptValue fourth = OwnedScriptValue::adopt(
        table(1, {kv("open", ScriptValue::makeNumber(1)), kv("closed", ScriptValue::makeTable(3, 0))}));
    mergeAnswer(*root, fourth, nullptr);
    // The saved x pointer is dead from here on; the open and closed nodes themselves survive, as
    // their keys are still in the answer.
    EXPECT_TRUE(open->children.empty());
    EXPECT_FALSE(open->has(VariableNode::Expandable | VariableNode::Expanded | VariableNode::Unloaded));
    EXPECT_FALSE(closed->has(VariableNode::Expandable));
}

TEST(VariableNode, ReferencesKeysAndTheKeyRow) {
    auto root = VariableNode::makeRoot();
    // References by the pre-order table list: 0 the answer itself, 1 "t", 2 "u".
    OwnedScriptValue answer = OwnedScriptValue::adopt(table(
        1, {kv("t", table(2, {kv("inner", ScriptValue::makeNumber(1))})), kv("u", table(3, {})),
            kv("same", ScriptValue::makeReference(1)), kv("beyond", ScriptValue::makeReference(5)),
            kv("a", ScriptValue::makeNumber(1)), kv("A", ScriptValue::makeNumber(2)),
            kv(ScriptKey::makeTableKey(42), table(4, {kv("p", table(5, {kv("q", ScriptValue::makeNumber(0))}))}))}));
    mergeAnswer(*root, answer, nullptr);
    VariableNode* same = child(*root, "same");
    EXPECT_EQ(same->value->type, ScriptValueType::Table);
    // Reference 1 picks "t", so the node takes that table's id 2 and gets its own child nodes for
    // the same entries.
    EXPECT_EQ(same->value->table.id, 2u);
    EXPECT_EQ(keysOf(*same), std::vector<std::string>{"inner"});
    // The answer holds five tables, ids 1 to 5 at indexes 0 to 4. Index 5 is one past the end, so
    // the reference stays as it came instead of being resolved.
    EXPECT_EQ(child(*root, "beyond")->value->type, ScriptValueType::Reference);
    EXPECT_NE(child(*root, "a"), child(*root, "A")) << "keys compare with case";

    OwnedScriptKey tableKey = OwnedScriptKey::adopt(ScriptKey::makeTableKey(42));
    VariableNode* keyed = root->findChild(tableKey.get());
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(keyed->keyRow, nullptr);
    // The flags are compared as a whole, so one more or one fewer on the key row fails here.
    EXPECT_EQ(keyed->keyRow->flags, 0x1Au);
    OwnedScriptKey otherTableKey = OwnedScriptKey::adopt(ScriptKey::makeTableKey(43));
    EXPECT_EQ(keyed->findChild(otherTableKey.get()), keyed->keyRow.get()) << "an unknown table key finds the key row";

    // Two levels below the key row: three elements, the table key first.
    OwnedScriptValue keyTable =
        OwnedScriptValue::adopt(table(6, {kv("k1", table(7, {kv("k2", ScriptValue::makeNumber(3))}))}));
    // This answer contains no references, so no table list is needed.
    keyed->keyRow->merge(keyTable.get(), 0, VariableNode::noDepthLimit, nullptr, nullptr, nullptr);
    VariableNode* k2 = child(*child(*keyed->keyRow, "k1"), "k2");
    OwnedScriptKey path = k2->getPath();
    ASSERT_EQ(path->type, ScriptKeyType::Path);
    // The elements are table key 42, k1 and k2: the key row itself adds none.
    ASSERT_EQ(path->path.count, 3u);
    EXPECT_EQ(path->path.elements[0].type, ScriptKeyType::TableKey);
    EXPECT_EQ(path->path.elements[0].id, 42u);
    EXPECT_STREQ(path->path.elements[2].string, "k2");
    // A path through the table's value has the same shape as one through its key row, so the first
    // element does not tell the two apart.
    OwnedScriptKey q = child(*child(*keyed, "p"), "q")->getPath();
    ASSERT_EQ(q->path.count, 3u);
    EXPECT_EQ(q->path.elements[0].type, ScriptKeyType::TableKey);
    // The root has no key of its own, so code that sends a path must expect nil here.
    EXPECT_EQ(root->getPath()->type, ScriptKeyType::Nil);
    EXPECT_EQ(child(*root, "a")->getPath()->type, ScriptKeyType::String) << "one element is the key itself";

    // The node keyed by a table keeps its expander (and stays open) when a merge brings a plain
    // value: its key row is still there to show.
    keyed->flags |= VariableNode::Expanded;
    OwnedScriptValue plain = OwnedScriptValue::adopt(ScriptValue::makeNumber(3));
    keyed->merge(plain.get(), 1, VariableNode::noDepthLimit, nullptr, nullptr, nullptr);
    EXPECT_TRUE(keyed->has(VariableNode::Expandable | VariableNode::Expanded));
    // p and q are gone with the old value, while the key row is held outside the children and is
    // not touched by this.
    EXPECT_TRUE(keyed->children.empty());
}

// One tree is sorted by each mode in turn, so every order is reached from the one before it and
// not from the order received.
TEST(VariableNode, SortModes) {
    auto root = VariableNode::makeRoot();
    OwnedScriptValue answer = OwnedScriptValue::adopt(table(
        1, {kv("b", ScriptValue::makeString("Zed")), kv("C", ScriptValue::makeNumber(3)),
            kv("a", ScriptValue::makeBoolean(true)), kv(ScriptKey::makeNumber(2), ScriptValue::makeString("apple")),
            kv("d", table(2, {kv("y", ScriptValue::makeNumber(2)), kv("X", ScriptValue::makeNumber(1))}))}));
    mergeAnswer(*root, answer, nullptr);
    struct Case {
        uint32_t mode;
        std::vector<std::string> order, inner;
    };
    // The modes come in pairs, ascending and then the exact reverse: 1 and 2 by key, 3 and 4 by
    // value, 5 and 6 by value type. In mode 3 "apple" goes before "Zed" because case is ignored;
    // with case, "Z" would come first.
    std::vector<Case> cases = {
        {1, {"[2.000000]", "a", "b", "C", "d"}, {"X", "y"}},  // numbers before strings; no case
        {2, {"d", "C", "b", "a", "[2.000000]"}, {"y", "X"}},
        {3, {"C", "a", "[2.000000]", "b", "d"}, {"X", "y"}},  // number < boolean < string (no case) < table
        {4, {"d", "b", "[2.000000]", "a", "C"}, {"y", "X"}},
        {5, {"C", "a", "b", "[2.000000]", "d"}, {}},
        {6, {"d", "b", "[2.000000]", "a", "C"}, {}},
    };
    for (const Case& c : cases) {
        root->sortChildren(c.mode);
        std::vector<std::string> order = keysOf(*root);
        if (c.mode >= 5) {
            // Equal types have no defined order: compare the type sequence only.
            std::vector<ScriptValueType> types;
            // The check relies on the numeric order of the ScriptValueType enumerators, so
            // reordering them changes what modes 5 and 6 mean.
            for (const auto& n : root->children) types.push_back(n->value->type);
            EXPECT_TRUE(c.mode == 5 ? std::is_sorted(types.begin(), types.end())
                                    : std::is_sorted(types.rbegin(), types.rend()))
                << c.mode;
            // The number C and the table d are the only ones of their type, so the two ends are
            // certain; the two strings in the middle may swap. The inner lists stay empty for
            // these modes and are not compared.
            EXPECT_EQ(order.front(), c.order.front()) << c.mode;
            EXPECT_EQ(order.back(), c.order.back()) << c.mode;
        } else {
            EXPECT_EQ(order, c.order) << c.mode;
            EXPECT_EQ(keysOf(*child(*root, "d")), c.inner) << c.mode;
        }
        EXPECT_EQ(child(*root, "d")->sortMode, c.mode) << "the whole subtree takes the mode";
    }
    // A merge re-sorts with the node's own mode.
    root->sortChildren(1);
    OwnedScriptValue again =
        OwnedScriptValue::adopt(table(1, {kv("z", ScriptValue::makeNumber(0)), kv("B", ScriptValue::makeNumber(0))}));
    mergeAnswer(*root, again, nullptr);
    // z was received first, so plain appending would leave z, B. The new B does not reuse the old
    // b, since lookup is by exact case.
    EXPECT_EQ(keysOf(*root), (std::vector<std::string>{"B", "z"}));
}

// Filters run one after another on the same tree, so each call also has to undo what the one
// before it did.
TEST(VariableNode, FilterOpensAndClosesWhatItOpened) {
    auto root = VariableNode::makeRoot();
    OwnedScriptValue answer = OwnedScriptValue::adopt(
        table(1, {kv("player", table(2, {kv("body", table(3, {kv("position", ScriptValue::makeNumber(1)),
                                                              kv("size", ScriptValue::makeNumber(2))}))})),
                  kv("mine", table(4, {kv("leaf", ScriptValue::makeNumber(3))})),
                  kv("_G", table(5, {kv("inner", table(6, {kv("Position", ScriptValue::makeNumber(1))}))})),
                  kv("other", ScriptValue::makeString("x"))}));
    mergeAnswer(*root, answer, nullptr);
    VariableNode* player = child(*root, "player");
    VariableNode* body = child(*player, "body");
    VariableNode* mine = child(*root, "mine");
    VariableNode* globals = child(*root, "_G");
    VariableNode* inner = child(*globals, "inner");
    mine->flags |= VariableNode::Expanded;  // opened by the developer
    // One bit per value type, at the position of its enumerator; 0x7FF sets bits 0 to 10.
    const uint32_t everyType = 0x7FF;

    root->applyFilter(everyType, "pos", false, false);
    const uint32_t opened = VariableNode::Expanded | VariableNode::ExpandedByFilter;
    // Compared with the whole mask because both bits must be set: the first opens the row, the
    // second records that the filter did it.
    EXPECT_EQ(player->flags & opened, opened);
    EXPECT_EQ(body->flags & opened, opened);
    EXPECT_FALSE(child(*body, "position")->has(VariableNode::HiddenByText | VariableNode::ContextOnly));
    EXPECT_TRUE(child(*body, "size")->has(VariableNode::HiddenByText));
    EXPECT_TRUE(player->has(VariableNode::ContextOnly)) << "shown for its descendant";
    EXPECT_TRUE(child(*root, "other")->has(VariableNode::HiddenByText));
    // Hiding a row does not close it: mine keeps its Expanded flag and is open again when the
    // filter is cleared.
    EXPECT_TRUE(mine->has(VariableNode::HiddenByText));
    EXPECT_FALSE(inner->has(VariableNode::Expanded)) << "nothing under _G opens its ancestors";
    EXPECT_FALSE(globals->has(VariableNode::Expanded));
    EXPECT_FALSE(child(*inner, "Position")->has(VariableNode::HiddenByText)) << "matches without case";

    // Only the type mask: tables whose children are all hidden by type hide too.
    root->applyFilter(1u << uint32_t(ScriptValueType::String), "", false, false);
    // position and size are numbers and fall outside the mask, which leaves body with nothing to
    // show and then player as well. The result passes up through both levels.
    EXPECT_TRUE(player->has(VariableNode::HiddenByType));
    EXPECT_FALSE(child(*root, "other")->has(VariableNode::HiddenByType));

    root->applyFilter(everyType, "", false, false);
    // Only rows carrying the filter's own mark are closed. mine was opened without that mark, so
    // it is left alone.
    EXPECT_FALSE(player->has(VariableNode::Expanded | VariableNode::ExpandedByFilter));
    EXPECT_FALSE(body->has(VariableNode::Expanded | VariableNode::ExpandedByFilter));
    EXPECT_TRUE(mine->has(VariableNode::Expanded)) << "the developer's stays open";
    EXPECT_FALSE(player->has(VariableNode::HiddenByText | VariableNode::ContextOnly | VariableNode::HiddenByType));
}

TEST(VariableNode, MergingALargeTableAgainKeepsNodesAndOrder) {
    // 100,000 entries merged twice: each child finds its entry through the key buckets (a scan
    // per child would take about 5e9 key comparisons here).
    constexpr uint32_t count = 100000;
    // UINT32_MAX means no changed entry and ascending order. Another index reverses the order and
    // gives that one entry a new value.
    auto build = [](uint32_t changedIndex) {
        std::vector<ScriptKeyValue> entries;
        entries.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            // Mixed key kinds, received in a different order each time.
            uint32_t n = changedIndex == UINT32_MAX ? i : count - 1 - i;
            // Odd numbers become number keys and even ones strings such as "k0", so both kinds go
            // through the lookup in one merge.
            ScriptKey key =
                (n % 2) ? ScriptKey::makeNumber(n) : ScriptKey::makeString(("k" + std::to_string(n)).c_str());
            // The other values are zero or more, so -1 is sure to differ from what the first
            // answer held.
            entries.push_back(kv(key, ScriptValue::makeNumber(n == changedIndex ? -1.0 : double(n))));
        }
        return OwnedScriptValue::adopt(table(1, std::move(entries)));
    };
    auto root = VariableNode::makeRoot();
    OwnedScriptValue first = build(UINT32_MAX);
    mergeAnswer(*root, first, nullptr);
    ASSERT_EQ(root->children.size(), count);
    // The addresses of the two ends are kept. A reversed answer would swap them if the merge
    // followed the order received.
    VariableNode* firstNode = root->children[0].get();
    VariableNode* lastNode = root->children[count - 1].get();
    // Entry 777 is now sent at position 99222, that is 99999 - 777, far from its node's place, so
    // matching by position would fail.
    OwnedScriptValue second = build(777);
    VariableNode::ChangedList changed;
    mergeAnswer(*root, second, &changed);
    ASSERT_EQ(root->children.size(), count);
    EXPECT_EQ(root->children[0].get(), firstNode) << "children keep their place and identity";
    EXPECT_EQ(root->children[count - 1].get(), lastNode);
    // Moving nearly all entries counts as no change; only the one new value does.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]->value->number, -1.0);
    EXPECT_EQ(changed[0]->key->number, 777.0);
}
