/*
 * Pins the contents of the shading language tables: the operator simplification rules, the
 * function translation rows and the interned words. The tests read the tables by fixed index and
 * compare sizes, first and last rows and some rows between, so adding, removing or moving a row
 * makes them fail. The word table is one instance shared by the whole process, and its expected
 * size holds only while no other test has added a new word to it.
 */
#include "app/dravik/shadertools/ShadingLanguageTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "app/dravik/shadertools/ArenaString.h"
#include "app/dravik/shadertools/Preprocessor.h"
#include "app/dravik/shadertools/ShaderToolsStartUp.h"

namespace {

using namespace ShadingLanguageTables;

// The bits are ignored for CONSTANT_NONE, since an absent constant has no value. Floats are
// compared by bit pattern, so 0.0f and -0.0f count as different.
bool same(const Constant& a, uint32_t kind, uint32_t bits) {
    return a.kind == kind && (kind == CONSTANT_NONE || a.bits == bits);
}

TEST(ShadingLanguageTablesTest, RuleTablesHaveTheirRowsInOrder) {
    const auto& identity = identityRules();
    // The size is asserted, not just expected, because the lines below index into the table.
    ASSERT_EQ(74u, identity.size());
    EXPECT_EQ(128u, identity.front().operation);
    EXPECT_TRUE(same(identity.front().left, CONSTANT_FLOAT, std::bit_cast<uint32_t>(0.0f)));
    EXPECT_TRUE(same(identity.front().right, CONSTANT_NONE, 0));
    EXPECT_EQ(180u, identity.back().operation);
    EXPECT_TRUE(same(identity.back().left, CONSTANT_BOOL, 0));  // 180 lists right before left
    EXPECT_TRUE(same(identity.back().right, CONSTANT_NONE, 0));
    EXPECT_TRUE(same(identity[identity.size() - 2].right, CONSTANT_BOOL, 0));
    // Integer family B and D constants have kind 8; the and-row's constant is -1.
    int andRows = 0;
    // The and-operation has one row with its constant on the left and one with it on the right,
    // hence the count of two. x & -1 is x because -1 has all bits set. The loop also makes sure
    // that operations 132 and 142 have no identity row.
    for (const RuleRow& row : identity) {
        if (row.operation == 153) {
            const Constant& c = row.left.kind != CONSTANT_NONE ? row.left : row.right;
            EXPECT_TRUE(same(c, CONSTANT_INT_B, 0xFFFFFFFFu));
            ++andRows;
        }
        EXPECT_NE(132u, row.operation);
        EXPECT_NE(142u, row.operation);
    }
    EXPECT_EQ(2, andRows);
    // The code order: 138..141 then 148..151 before the bitwise codes.
    EXPECT_EQ(148u, identity[18].operation);
    EXPECT_EQ(143u, identity[36].operation);

    // Here a row carries a result too: when one operand equals the row's constant, the result no
    // longer depends on the other one, as true or x is true whatever x is.
    const auto& absorbing = absorbingRules();
    ASSERT_EQ(32u, absorbing.size());
    EXPECT_EQ(130u, absorbing.front().operation);
    EXPECT_TRUE(same(absorbing.front().left, CONSTANT_FLOAT, std::bit_cast<uint32_t>(0.0f)));
    EXPECT_TRUE(same(absorbing.front().result, CONSTANT_FLOAT, std::bit_cast<uint32_t>(0.0f)));
    EXPECT_EQ(179u, absorbing.back().operation);
    EXPECT_TRUE(same(absorbing.back().left, CONSTANT_BOOL, 1));  // 179: right row first
    EXPECT_TRUE(same(absorbing.back().result, CONSTANT_BOOL, 1));
    EXPECT_TRUE(same(absorbing[absorbing.size() - 2].right, CONSTANT_BOOL, 1));
    EXPECT_EQ(144u, absorbing[14].operation);
    EXPECT_TRUE(same(absorbing[14].result, CONSTANT_INT_A, 0xFFFFFFFFu));

    // These rows are for an operation whose two operands are the same, so only the result matters.
    // x ^ x gives the constant 0, while a result of CONSTANT_NONE stands for the operand itself.
    const auto& self = selfRules();
    ASSERT_EQ(27u, self.size());
    EXPECT_EQ(129u, self.front().operation);
    EXPECT_TRUE(same(self.front().result, CONSTANT_FLOAT, std::bit_cast<uint32_t>(0.0f)));
    EXPECT_EQ(180u, self.back().operation);
    EXPECT_TRUE(same(self.back().result, CONSTANT_INT_A, 0));  // as the table has it, not a boolean
    EXPECT_EQ(145u, self[14].operation);
    EXPECT_TRUE(same(self[14].result, CONSTANT_INT_B, 0));  // family A's xor with a kind-8 result
    EXPECT_EQ(143u, self[12].operation);
    EXPECT_TRUE(same(self[12].result, CONSTANT_NONE, 0));  // itself
}

// The markers %0, %1 and %2 are the places of the call's arguments, so a fetch with the arguments
// buf and i reads buf[i]. A row without arguments has a pattern without markers.
TEST(ShadingLanguageTablesTest, TranslationTable) {
    const TranslationRow* rows = translationTable();
    EXPECT_STREQ("structBufferFetch", rows[0].name);
    EXPECT_EQ(2u, rows[0].argumentCount);
    EXPECT_STREQ("%0[%1]", rows[0].pattern);
    EXPECT_STREQ("atomic_fetch_min_explicit((threadgroup atomic_int *)&%0[%1], %2, memory_order_relaxed)",
                 rows[9].pattern);
    EXPECT_STREQ("getSubGroupSize", rows[12].name);
    EXPECT_STREQ("SysVar_subGroupSize", rows[12].pattern);
    EXPECT_STREQ("SysVar_subGroupInvocation", rows[13].pattern);
    EXPECT_EQ(0u, rows[13].argumentCount);
    // The row after the last one has null pointers and marks the end, so code that walks the table
    // needs no count.
    EXPECT_EQ(nullptr, rows[14].name);
    EXPECT_EQ(nullptr, rows[14].pattern);
    EXPECT_EQ(0u, rows[14].argumentCount);
}

TEST(ShadingLanguageTablesTest, InternedWords) {
    // The list has 211 words but the table 207 entries, because four words repeat earlier ones and
    // get no new entry. That is why bitCount is word 210 in the list and entry 206 in the table.
    EXPECT_EQ(211u, internedWordCount());
    EXPECT_STREQ("auto", internedWord(0));
    EXPECT_STREQ("bitCount", internedWord(210));
    InternedStringTable& table = InternedStringTable::instance();
    EXPECT_EQ(207u, table.size());
    EXPECT_EQ("case", table.entry(1).view());
    EXPECT_EQ(1, table.find("case"));
    EXPECT_EQ("virtual", table.entry(33).view());
    EXPECT_EQ("AppendStructuredBuffer", table.entry(34).view());
    EXPECT_EQ("bitCount", table.entry(206).view());
    // Interning a known word again returns its first index and adds nothing.
    auto again = table.intern("case");
    EXPECT_FALSE(again.inserted);
    EXPECT_EQ(1u, again.index);
    EXPECT_EQ(207u, table.size());
    for (uint32_t i = 0; i < table.size(); ++i) {
        // The stored hash must be the one nameHash computes, or a lookup that hashes the name
        // would miss the entry.
        EXPECT_EQ(ShaderStrings::nameHash(table.entry(i).view()), table.hash(i));
    }
}

}  // namespace

// Besides the flag, two characters are looked up, so a set that was left empty or filled
// completely would be noticed.
TEST(ShaderToolsStartUp, ReportsTheStartUpTablesBuilt) {
    // What the program checks at start: the default sets and the tables hold their contents.
    EXPECT_TRUE(ShaderToolsStartUp::tablesBuilt());
    EXPECT_TRUE(defaultIdentifierChars().contains('7'));
    EXPECT_FALSE(defaultIdentifierChars().contains('-'));
}
