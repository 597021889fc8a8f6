/*
 * Builds the rule tables and interns the reserved words before main, through the constructor of
 * one static object. The raw rows come from the included .inc file: rule rows are copied into
 * vectors, while the translation rows are completed in place and handed out directly. After that
 * the accessors only return what was built, so callers in other files must not rely on them during
 * their own static initialisation.
 */
#include "app/dravik/shadertools/ShadingLanguageTables.h"

#include <bit>

#include "app/dravik/shadertools/ArenaString.h"

namespace ShadingLanguageTables {

namespace {

struct RuleRowDefinition {
    uint32_t operation;
    Constant left;
    Constant right;
    Constant result;
};

#include "app/dravik/shadertools/ShadingLanguageTables.inc"

// These three stay above startUp, as objects in one file are initialised in order of definition.
std::vector<RuleRow> identity;
std::vector<RuleRow> absorbing;
std::vector<RuleRow> self;

template <size_t N>
void fill(std::vector<RuleRow>& table, const RuleRowDefinition (&rows)[N]) {
    table.reserve(N);
    for (const RuleRowDefinition& row : rows) table.push_back({row.operation, row.left, row.right, row.result});
}

// Runs during static initialisation, in the order the tables depend on nothing but themselves.
struct StartUp {
    StartUp() {
        fill(identity, identityRows);
        fill(absorbing, absorbingRows);
        fill(self, selfRows);
        const size_t rows = sizeof(translationRows) / sizeof(translationRows[0]);
        // The last three rows are reserved for this step: with 10 rows, 7 and 8 receive their
        // patterns and 9 becomes the end row.
        translationRows[rows - 3].pattern = "SysVar_subGroupSize";
        translationRows[rows - 2].pattern = "SysVar_subGroupInvocation";
        translationRows[rows - 1] = {nullptr, 0, nullptr};
        InternedStringTable& interned = InternedStringTable::instance();
        for (const char* word : internedWords) interned.intern(word);
    }
} startUp;

}  // namespace

const std::vector<RuleRow>& identityRules() { return identity; }
const std::vector<RuleRow>& absorbingRules() { return absorbing; }
const std::vector<RuleRow>& selfRules() { return self; }
const TranslationRow* translationTable() { return translationRows; }
uint32_t internedWordCount() { return sizeof(internedWords) / sizeof(internedWords[0]); }
const char* internedWord(uint32_t index) { return index < internedWordCount() ? internedWords[index] : nullptr; }

}  // namespace ShadingLanguageTables
