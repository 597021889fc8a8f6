#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dravik/editor/ShaderTokenizer.h"
#include "support/LogCapture.h"

namespace {

// Style numbers are 100 + slot, so every run shows the slot it came from.
void configure(ShaderTokenizer& t) {
    t.setStyle(0, 100);
    for (int slot = 5; slot <= 12; ++slot) t.setStyle(slot, int16_t(100 + slot));
    t.setStyle(1, 101);
    t.addKeywords("float4 int int2", 101);
    t.setStyle(2, 102);
    t.addKeywords("  return   discard ", 102);
    ASSERT_TRUE(t.finalize());
}

using Runs = std::vector<std::pair<int, uint32_t>>;  // (slot, length)

Runs run(ShaderTokenizer& t, const std::string& text, int16_t startStyle = 100) {
    std::vector<StyleRun> runs;
    t.tokenize(text, startStyle, runs);
    Runs out;
    for (const StyleRun& r : runs) out.emplace_back(r.style - 100, r.length);
    return out;
}

}  // namespace

TEST(ShaderTokenizer, RunsOfTheScanner) {
    ShaderTokenizer t;
    configure(t);
    struct Case {
        const char* text;
        int16_t startStyle;
        Runs expected;
    };
    const Case cases[] = {
        {"float4 color\n", 100, {{1, 6}, {0, 7}}},
        {"foo(bar(x))\n", 100, {{9, 3}, {10, 1}, {9, 3}, {11, 1}, {0, 1}, {11, 1}, {10, 1}, {0, 1}}},
        {"1.5f;\n", 100, {{0, 6}}},  // a digit run ended by a letter is a word
        {"12.5 x\n", 100, {{6, 4}, {0, 3}}},
        {"x = int", 100, {{0, 7}}},           // a keyword at the very end stays default
        {"(a)", 100, {{10, 1}, {0, 2}}},      // so does a closing parenthesis there
        {"ab*/ x\n", 108, {{8, 4}, {0, 3}}},  // runs on from a block comment
        {"a\" return\n", 105, {{5, 2}, {0, 1}, {2, 6}, {0, 1}}},
        {"rest\nint x\n", 107, {{7, 5}, {1, 3}, {0, 3}}},
        {"x /*abc", 100, {{0, 2}, {8, 5}}},  // unterminated comment and string run to the end
        {"x \"abc", 100, {{0, 2}, {5, 4}}},
        {"/*/ still */x\n", 100, {{8, 12}, {0, 2}}},  // "/*/" does not close
        {"a // note\nb\n", 100, {{0, 2}, {7, 7}, {0, 3}}},
        {"#define X\n", 100, {{0, 10}}},
        {"int2x(1)\n", 100, {{9, 5}, {10, 1}, {6, 1}, {10, 1}, {0, 1}}},
        {"", 100, {}},
        {"   ", 100, {{0, 3}}},
        // More ')' than '(': the depth goes negative and the slot stays one of the three.
        {"a))(\n", 100, {{0, 1}, {12, 1}, {11, 2}, {0, 1}}},
        {")))))))\n", 100, {{12, 1}, {11, 1}, {10, 1}, {12, 1}, {11, 1}, {10, 1}, {12, 1}, {0, 1}}},
        {"return(1);\n", 100, {{2, 6}, {10, 1}, {6, 1}, {10, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Runs got = run(t, c.text, c.startStyle);
        EXPECT_EQ(got, c.expected);
        uint32_t total = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            total += got[i].second;
            if (i > 0) {
                EXPECT_NE(got[i].first, got[i - 1].first);
            }
        }
        EXPECT_EQ(total, std::string(c.text).size());
    }
}

TEST(ShaderTokenizer, UnconfiguredProducesNothingAndAppendsWithoutMerging) {
    ShaderTokenizer bare;
    std::vector<StyleRun> runs;
    bare.tokenize("int x;\n", 0, runs);
    EXPECT_TRUE(runs.empty());

    ShaderTokenizer t;
    configure(t);
    runs = {StyleRun{100, 5}};
    t.tokenize("x y\n", 100, runs);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].length, 4u);
}

TEST(KeywordTrie, LaterSlotWinsAndFinalizeRebuilds) {
    ShaderTokenizer t;
    t.setStyle(0, 0);
    t.setStyle(1, 1);
    t.addKeywords("int int2", 1);
    t.setStyle(2, 2);
    t.addKeywords("int", 2);
    ASSERT_TRUE(t.finalize());
    EXPECT_EQ(t.lookup("int2", 4), 1);
    EXPECT_EQ(t.lookup("int", 3), 2);
    EXPECT_EQ(t.lookup("in", 2), 0);
    EXPECT_EQ(t.lookup("int23", 5), 0);

    // Words given before a second finalisation are found; the first table is rebuilt, not kept.
    t.addKeywords("int int2", 1);
    t.addKeywords("half", 2);
    ASSERT_TRUE(t.finalize());
    EXPECT_EQ(t.lookup("half", 4), 2);
    EXPECT_EQ(t.lookup("int", 3), 1);

    // The compiled layout: the root's children from record 0, siblings chained, -1 at the ends.
    ShaderTokenizer small;
    small.setStyle(0, 0);
    small.setStyle(1, 1);
    small.addKeywords("ab ac b", 1);
    ASSERT_TRUE(small.finalize());
    const auto& e = small.getEntries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].character, 'a');
    EXPECT_EQ(e[0].nextSibling, 1);
    EXPECT_EQ(e[0].firstChild, 2);
    EXPECT_EQ(e[1].character, 'b');
    EXPECT_EQ(e[1].slot, 1);
    EXPECT_EQ(e[1].nextSibling, -1);
    EXPECT_EQ(e[2].character, 'b');
    EXPECT_EQ(e[3].character, 'c');
    EXPECT_EQ(e[3].nextSibling, -1);
}

TEST(KeywordTrie, TableBeyondSixteenBitIndicesIsRefused) {
    ShaderTokenizer t;
    t.setStyle(0, 0);
    t.setStyle(1, 1);
    std::string words;
    for (int i = 0; i < 20000; ++i) words += "w" + std::to_string(i * 7919 % 1000003) + "q ";
    t.addKeywords(words, 1);
    LogCapture log;
    EXPECT_FALSE(t.finalize());
    EXPECT_NE(log.lines.find("keyword table"), std::string::npos);
    EXPECT_TRUE(t.getEntries().empty());
    EXPECT_EQ(t.lookup("w0q", 3), 0);
    // The tokenizer still works, without keywords.
    std::vector<StyleRun> runs;
    t.tokenize("w0q x\n", 0, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].length, 6u);
}
