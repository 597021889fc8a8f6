/*
 * Checks how the plain records ScriptKey and ScriptValue are compared, copied and freed. Assigning
 * such a record copies its pointers only; deepCopy() then gives the copy its own texts, entries
 * and path elements, and clear() frees them and leaves Nil. Since nothing is freed automatically,
 * each test must clear an owning record exactly once, and a record handed to makePath or makeTable
 * is freed through the result. The comparison tests run pairs in both directions, because the
 * order is also used for sorting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <limits>
#include <vector>

#include "app/dravik/debugger/protocol/ScriptValue.h"

namespace {
// Most comparisons promise only a direction, not a size: a result of 3 and a result of 1 both
// become 1 here.
int sign(int32_t v) { return (v > 0) - (v < 0); }

ScriptKey path(std::initializer_list<const char*> names) {
    std::vector<ScriptKey> keys;
    for (const char* n : names) keys.push_back(ScriptKey::makeString(n));
    return ScriptKey::makePath(keys.data(), uint32_t(keys.size()));
}
}  // namespace

TEST(ScriptKeyCompare, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ScriptKey a, b;
        bool exact;
        int expected;  // sign
    };
    // NaN is neither smaller nor greater than any number, so it compares as equal. The byte 0xC3
    // must count as 195, above 'a' (97); read as a signed char it would be -61 and sort first. The
    // ids 0 and 0xFFFFFFFF would come out the wrong way round if their 32-bit difference were
    // taken as signed.
    std::vector<Case> cases = {
        {ScriptKey::makeNumber(nan), ScriptKey::makeNumber(nan), false, 0},
        {ScriptKey::makeNumber(nan), ScriptKey::makeNumber(1.0), false, 0},
        {ScriptKey::makeNumber(1.0), ScriptKey::makeNumber(2.0), false, -1},
        {ScriptKey::makeNumber(2.0), ScriptKey::makeNumber(1.0), false, 1},
        {ScriptKey::makeString("Abc"), ScriptKey::makeString("abc"), false, 0},
        {ScriptKey::makeString("Abc"), ScriptKey::makeString("abc"), true, -1},
        {ScriptKey::makeString("b"), ScriptKey::makeString("A"), false, 1},
        {ScriptKey::makeString("\xC3"), ScriptKey::makeString("a"), true, 1},  // unsigned bytes
        {ScriptKey::makeBoolean(false), ScriptKey::makeBoolean(true), false, -1},
        {ScriptKey::makeTableKey(0), ScriptKey::makeTableKey(0xFFFFFFFFu), false, -1},  // no wrap
        {ScriptKey::makeFunctionKey(0xFFFFFFFFu), ScriptKey::makeFunctionKey(1), false, 1},
        {path({"a", "b"}), path({"a", "b", "c"}), false, -1},
        {path({"a", "B"}), path({"a", "b"}), false, 0},
        {path({"a", "B"}), path({"a", "b"}), true, -1},
        {ScriptKey{}, ScriptKey{}, false, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Taken by reference so that clear() empties the stored records and not temporary copies.
        Case& c = cases[i];
        EXPECT_EQ(sign(c.a.compare(c.b, c.exact)), c.expected) << "case " << i;
        // Swapping the operands must flip the sign; a comparison that breaks this cannot be used
        // for sorting.
        EXPECT_EQ(sign(c.b.compare(c.a, c.exact)), -c.expected) << "case " << i << " reversed";
        c.a.clear();
        c.b.clear();
    }
    ScriptKey p = path({"a", "b"});
    ScriptKey s = ScriptKey::makeString("x");
    EXPECT_EQ(p.compare(s, false), 3) << "different types: 6 - 3";
    p.clear();
    s.clear();
}

TEST(ScriptKeyCompare, UnknownTypesCompareEqualAndCopyAsNoOps) {
    ScriptKey a, b;
    // Type 9 has no known payload. The types are equal, so the difference is 0, and the differing
    // raw values 1 and 2 must not be looked at even in an exact comparison.
    a.type = b.type = static_cast<ScriptKeyType>(9);
    a.raw = 1;
    b.raw = 2;
    EXPECT_EQ(a.compare(b, true), 0);
    ScriptKey c = a;
    c.deepCopy();
    c.clear();
    EXPECT_EQ(c.type, ScriptKeyType::Nil);
}

TEST(ScriptKeyCompare, SortingMixedKeysIsConsistent) {
    // A strict weak order: std::sort with the comparison must leave a sorted sequence, and the
    // type extremes must not wrap around.
    std::vector<ScriptKey> keys;
    // The ids straddle the signed limit: 0x80000000 read as a signed number is negative and would
    // sort before 1.
    keys.push_back(ScriptKey::makeTableKey(0x80000000u));
    keys.push_back(ScriptKey::makeTableKey(1));
    keys.push_back(ScriptKey::makeTableKey(0x7FFFFFFFu));
    keys.push_back(ScriptKey::makeString("b"));
    keys.push_back(ScriptKey::makeString("A"));
    keys.push_back(ScriptKey::makeNumber(3));
    keys.push_back(ScriptKey::makeNumber(-1));
    ScriptKey odd;
    // As a signed number this type is -1 and would sort before Number; the check on keys.back()
    // requires it to come last.
    odd.type = static_cast<ScriptKeyType>(0xFFFFFFFFu);
    keys.push_back(odd);
    std::sort(keys.begin(), keys.end(), [](const ScriptKey& a, const ScriptKey& b) { return a.compare(b, false) < 0; });
    // Compares each key with all later ones, not just its neighbour, so an order that is not
    // transitive shows up as well.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j) EXPECT_LE(keys[i].compare(keys[j], false), 0) << i << "," << j;
    EXPECT_EQ(keys.front().type, ScriptKeyType::Number);
    EXPECT_EQ(keys.back().type, static_cast<ScriptKeyType>(0xFFFFFFFFu));
    // Two numbers and two strings come first, which puts the three table keys at 4 to 6 in
    // unsigned id order.
    EXPECT_EQ(keys[4].id, 1u);
    EXPECT_EQ(keys[5].id, 0x7FFFFFFFu);
    EXPECT_EQ(keys[6].id, 0x80000000u);
    // Sorting only rearranged the records, so each string still belongs to one key and is freed
    // once.
    for (ScriptKey& k : keys) k.clear();
}

TEST(ScriptValueCompare, Table) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ScriptValue a, b;
        bool tablesEqual, exact;
        int expected;
    };
    // INT32_MIN minus INT32_MAX wraps around to 1, so subtracting would give the wrong sign. For
    // functions the first argument outranks the second, (0, 5) before (1, 0), and the source is
    // compared with case even when exact is false. With tablesEqual the ids 1 and 2 do not matter,
    // but the entry counts 4 and 5 still do.
    std::vector<Case> cases = {
        {ScriptValue{}, ScriptValue{}, false, false, 0},
        {ScriptValue::makeNumber(nan), ScriptValue::makeNumber(5), false, false, 0},
        {ScriptValue::makeFloat(std::nanf("")), ScriptValue::makeFloat(5), false, false, 0},
        {ScriptValue::makeFloat(1), ScriptValue::makeFloat(2), false, false, -1},
        {ScriptValue::makeInt(INT32_MIN), ScriptValue::makeInt(INT32_MAX), false, false, -1},
        {ScriptValue::makePointer(0xFFFFFFFFFFFFFFFFull), ScriptValue::makePointer(1), false, false, 1},
        {ScriptValue::makeReference(0), ScriptValue::makeReference(0xFFFFFFFFu), false, false, -1},
        {ScriptValue::makeString("X"), ScriptValue::makeString("x"), false, false, 0},
        {ScriptValue::makeString("X"), ScriptValue::makeString("x"), false, true, -1},
        {ScriptValue::makeCustom("T", "X"), ScriptValue::makeCustom("T", "x"), false, false, 0},
        {ScriptValue::makeCustom("T", "x"), ScriptValue::makeCustom("t", "x"), false, false, -1},  // type names exact
        {ScriptValue::makeFunction(0, 5, "a"), ScriptValue::makeFunction(1, 0, "a"), false, false, -1},
        {ScriptValue::makeFunction(0, 5, "a"), ScriptValue::makeFunction(0, 6, "a"), false, false, -1},
        {ScriptValue::makeFunction(0, 5, "A"), ScriptValue::makeFunction(0, 5, "a"), false, false, -1},
        {ScriptValue::makeTable(1, 5), ScriptValue::makeTable(2, 5), true, false, 0},
        {ScriptValue::makeTable(1, 4), ScriptValue::makeTable(2, 5), true, false, -1},
        {ScriptValue::makeNumber(1), ScriptValue::makeString("1"), false, false, -1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Case& c = cases[i];
        EXPECT_EQ(sign(c.a.compare(c.b, c.tablesEqual, c.exact)), c.expected) << "case " << i;
        EXPECT_EQ(sign(c.b.compare(c.a, c.tablesEqual, c.exact)), -c.expected) << "case " << i << " reversed";
        c.a.clear(true);
        c.b.clear(true);
    }
}

TEST(ScriptValueCompare, TablesWithoutEntriesOrderByRecordIdentity) {
    // One array gives the two records a fixed address order. The counts tie at 5 and there are no
    // entries to look at, yet with tablesEqual off two distinct records must not compare as equal.
    ScriptValue t[2] = {ScriptValue::makeTable(1, 5), ScriptValue::makeTable(2, 5)};
    EXPECT_EQ(t[0].compare(t[0], false, false), 0);
    EXPECT_EQ(t[0].compare(t[1], false, false), -1);
    EXPECT_EQ(t[1].compare(t[0], false, false), 1);
    t[0].clear(true);
    t[1].clear(true);
}

TEST(ScriptValueCompare, ExpandedTablesCompareKeysOnly) {
    auto table = [](double v1, bool withEntries) {
        ScriptKeyValue e[2];
        e[0].key = ScriptKey::makeString("a");
        e[0].value = ScriptValue::makeNumber(v1);
        e[1].key = ScriptKey::makeNumber(2);
        e[1].value = ScriptValue::makeString("s");
        if (!withEntries) {
            // makeTable(7, 2) gets just an id and a count, so the entries built above would leak
            // unless they are freed here.
            e[0].clear(true);
            e[1].clear(true);
            return ScriptValue::makeTable(7, 2);
        }
        return ScriptValue::makeTable(7, e, 2);
    };
    ScriptValue a = table(1, true), b = table(99, true), c = table(1, false);
    // The first entries hold 1 and 99 under the same key "a", and the result is still 0.
    EXPECT_EQ(a.compare(b, false, true), 0) << "entry values are not compared";
    // Id 7 and count 2 are the same on both sides, so only the missing entry array decides.
    EXPECT_EQ(c.compare(a, false, false), -1) << "the table without entries is smaller";
    EXPECT_EQ(a.compare(c, false, false), 1);
    a.clear(true);
    b.clear(true);
    c.clear(true);
}

TEST(ScriptValueCopy, DeepCopyOwnsEverything) {
    ScriptKeyValue e[1];
    e[0].key = ScriptKey::makeString("k");
    e[0].value = ScriptValue::makeFunction(0, 3, "f.lua");
    ScriptValue original = ScriptValue::makeTable(42, e, 1, "Label", "Second");
    // Until deepCopy() runs, both records point to the same entries and texts; clearing both at
    // this point would free them twice.
    ScriptValue copy = original;
    copy.deepCopy();
    EXPECT_NE(copy.table.entries, original.table.entries);
    EXPECT_NE(copy.table.label, original.table.label);
    EXPECT_NE(copy.table.entries[0].key.string, original.table.entries[0].key.string);
    EXPECT_NE(copy.table.entries[0].value.function.source, original.table.entries[0].value.function.source);
    EXPECT_EQ(copy.compare(original, true, true), 0);
    original.clear(true);  // the copy must survive this (ASan checks)
    EXPECT_STREQ(copy.table.label, "Label");
    EXPECT_STREQ(copy.table.secondText, "Second");
    EXPECT_STREQ(copy.table.entries[0].value.function.source, "f.lua");
    copy.clear(true);
    EXPECT_EQ(copy.type, ScriptValueType::Nil);

    ScriptKey p = path({"a", "b"});
    ScriptKey q = p;
    q.deepCopy();
    // Frees the source path first, so that reading q afterwards would touch freed memory if an
    // element or its string were still shared.
    p.clear();
    EXPECT_STREQ(q.path.elements[1].string, "b");
    q.clear();
}

TEST(ScriptValueCopy, TableWithoutEntriesCopiesTextsOnly) {
    // The count says 5 but there is no entry array. Copying and clearing must go by the pointer,
    // because a loop over the count would read through null.
    ScriptValue t = ScriptValue::makeTable(1, 5, "L", nullptr);
    ScriptValue c = t;
    c.deepCopy();
    EXPECT_EQ(c.table.entries, nullptr);
    EXPECT_NE(c.table.label, t.table.label);
    EXPECT_EQ(c.table.secondText, nullptr);
    t.clear(true);
    c.clear(true);
    EXPECT_EQ(c.type, ScriptValueType::Nil);
}

TEST(ScriptValueCopy, ClearWithoutReleasingTextsLeavesThemAlone) {
    char* text = ScriptText::duplicate("moved");
    ScriptValue v;
    v.type = ScriptValueType::String;
    v.string = text;
    // With false the value forgets its text without freeing it, for callers that have passed the
    // pointer on; the test therefore still owns the text and releases it below.
    v.clear(false);
    EXPECT_EQ(v.type, ScriptValueType::Nil);
    EXPECT_STREQ(text, "moved");
    ScriptText::release(text);
}

TEST(ScriptKeyCompare, NamesWithoutCaseOrderAsTheCLibraryDoes) {
    // The C library's strcasecmp in the "C" locale folds ASCII letters only and puts a prefix
    // first: the order of the variable views' names, checked pair by pair both ways.
    const char* names[] = {"",      "a",   "A",   "ab", "aB",     "abc", "b",         "Z",         "_", "[",
                           "a_b",   "aZ",  "a[",  "x1", "x10",    "X2",  "\xC3\xA9t", "\xC3\x89t", "~", "variable_10",
                           "Variable_9", "variable_100"};
    for (const char* x : names)
        for (const char* y : names) {
            ScriptKey a = ScriptKey::makeString(x), b = ScriptKey::makeString(y);
            EXPECT_EQ(sign(a.compare(b, false)), sign(strcasecmp(x, y))) << '"' << x << "\" / \"" << y << '"';
            EXPECT_EQ(sign(a.compare(b, true)), sign(std::strcmp(x, y))) << '"' << x << "\" / \"" << y << '"';
            a.clear();
            b.clear();
        }
}
