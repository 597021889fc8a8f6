// The owning holders: one free per record, deep copies, cheap moves. Run under ASan, a double
// free or a leak in any of these paths fails the test binary.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/dravik/debugger/protocol/ScriptOwned.h"

namespace {
// The key array is only borrowed from the vector, but the strings in it are never cleared here, so
// the returned path has to own them: one clear() of the result frees the elements and their texts.
ScriptKey path(std::initializer_list<const char*> names) {
    std::vector<ScriptKey> keys;
    for (const char* n : names) keys.push_back(ScriptKey::makeString(n));
    return ScriptKey::makePath(keys.data(), uint32_t(keys.size()));
}

// Builds table 1 ("player") with one entry "stats", itself table 7 holding hp = 10 and [1] = a
// Vec3 custom value. Two levels are needed to show that copying and freeing reach below the first
// entry array.
ScriptValue nestedTable() {
    ScriptKeyValue inner[2];
    inner[0].key = ScriptKey::makeString("hp");
    inner[0].value = ScriptValue::makeNumber(10);
    inner[1].key = ScriptKey::makeNumber(1);
    inner[1].value = ScriptValue::makeCustom("Vec3", "(1, 2, 3)");
    ScriptKeyValue outer[1];
    outer[0].key = ScriptKey::makeString("stats");
    outer[0].value = ScriptValue::makeTable(7, inner, 2, "stats label", "type");
    return ScriptValue::makeTable(1, outer, 1, "player");
}
}  // namespace

TEST(ScriptOwned, CopiesAreDeepAndIndependent) {
    OwnedScriptValue original = OwnedScriptValue::adopt(nestedTable());
    OwnedScriptValue copy = original;
    ASSERT_EQ(copy->type, ScriptValueType::Table);
    EXPECT_NE(copy->table.entries, original->table.entries);
    EXPECT_NE(copy->table.label, original->table.label);
    EXPECT_EQ(copy->compare(*original, false, true), 0);
    // A copy that duplicated just the outer entries would still share this inner array, and
    // reset() below would leave it dangling.
    EXPECT_NE(copy->table.entries[0].value.table.entries, original->table.entries[0].value.table.entries);
    original.reset();
    EXPECT_EQ(original->type, ScriptValueType::Nil);
    // The copy still reads its own texts after the original freed everything.
    EXPECT_STREQ(copy->table.entries[0].value.table.entries[1].value.custom.typeName, "Vec3");

    OwnedScriptKey key = OwnedScriptKey::copyOf(ScriptKey::makeNumber(3));
    OwnedScriptKey other = OwnedScriptKey::adopt(path({"a", "b"}));
    key = other;  // frees the old record, copies the path
    EXPECT_EQ(key->compare(*other, true), 0);
    EXPECT_NE(key->path.elements, other->path.elements);
    // An assignment that frees its target before copying would read its own freed path here.
    key = key;  // self-assignment keeps the record
    EXPECT_EQ(key->path.count, 2u);
}

TEST(ScriptOwned, MovesHandOverWithoutCopying) {
    ScriptKey raw = path({"player", "stats", "hp"});
    // Remembers the address of the element array; finding it again in a, b and finally the
    // released key proves that no step copied it.
    ScriptKey* elements = raw.path.elements;
    OwnedScriptKey a = OwnedScriptKey::adopt(raw);
    EXPECT_EQ(raw.type, ScriptKeyType::Nil) << "the source no longer owns anything";
    OwnedScriptKey b = std::move(a);
    EXPECT_EQ(b->path.elements, elements);
    EXPECT_EQ(a->type, ScriptKeyType::Nil);

    std::vector<OwnedScriptKeyValue> pairs;
    for (int i = 0; i < 100; ++i) {  // growth moves the holders
        ScriptKeyValue pair;
        pair.key = ScriptKey::makeString("k");
        pair.value = ScriptValue::makeString("v");
        pairs.push_back(OwnedScriptKeyValue::adopt(pair));
    }
    // Drops 50 pairs from the middle: the 40 behind them, 60 to 99, are move-assigned down to 10
    // to 49, over holders that still own a record and must free it first.
    pairs.erase(pairs.begin() + 10, pairs.begin() + 60);
    EXPECT_EQ(pairs.size(), 50u);
    EXPECT_STREQ(pairs.back()->value.string, "v");

    ScriptKey released = b.release();
    EXPECT_EQ(released.path.elements, elements);
    EXPECT_EQ(b->type, ScriptKeyType::Nil);
    released.clear();  // the caller frees what it took
}

TEST(ScriptOwned, BreakpointOwnsItsKeysAndValue) {
    Breakpoint source;
    source.id = 4;
    source.isData = true;
    source.variable = path({"player", "hp"});
    source.conditionVariable = ScriptKey::makeString("x");
    source.conditionValue = ScriptValue::makeString("hello");
    source.conditionComparator = BreakpointComparatorEqual;
    OwnedBreakpoint copy = OwnedBreakpoint::copyOf(source);
    // Clearing the source straight after copyOf shows that the copy shares neither the path, the
    // condition key nor the value text.
    source.clear();
    EXPECT_EQ(copy->variable.path.count, 2u);
    EXPECT_STREQ(copy->variable.path.elements[1].string, "hp");
    EXPECT_STREQ(copy->conditionValue.string, "hello");
    std::vector<OwnedBreakpoint> list;
    list.push_back(copy);
    // The list now has one deep copy and one moved holder. Erasing the first moves the second onto
    // its place, so list[0] ends up with the record that began in copy.
    list.push_back(std::move(copy));
    list.erase(list.begin());
    EXPECT_STREQ(list[0]->conditionVariable.string, "x");
}
