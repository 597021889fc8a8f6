#pragma once
// Style runs for shading-language text: comments, strings, numbers, keywords of up to four
// classes, function names and parentheses coloured by nesting depth. The owning editor maps the
// 13 style slots to its own style numbers, adds the keyword blocks of the syntax-highlight store
// and applies the runs it gets back. One instance per editor, UI thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct StyleRun {
    int16_t style = 0;  // a slot while runs are produced, the slot's style number at the end
    uint32_t length = 0;
};

// Keyword words compiled into a compact table: the children of a node occupy consecutive
// records, linked by sibling indices. Indices are 16-bit, so the table holds at most 32,767
// records; a bigger word set is refused at finalize.
class KeywordTrie {
public:
    static constexpr int slotCount = 13;
    static constexpr int16_t noEntry = -1;
    static constexpr size_t maxEntries = 32767;
    enum Slot : int {
        Default = 0,
        Keyword1 = 1,
        Keyword4 = 4,
        String = 5,
        Number = 6,
        LineComment = 7,
        BlockComment = 8,
        Function = 9,
        Paren0 = 10,
    };

    struct Entry {
        int16_t slot = noEntry;
        int16_t firstChild = noEntry;
        int16_t nextSibling = noEntry;
        uint8_t character = 0;
    };

    KeywordTrie();
    ~KeywordTrie();
    KeywordTrie(const KeywordTrie&) = delete;
    KeywordTrie& operator=(const KeywordTrie&) = delete;

    // Slot 0 also gives its style to every slot that is still unset.
    void setStyle(int slot, int16_t style);
    // Blank-separated words, under the highest slot that has this style.
    void addKeywords(std::string_view words, int16_t style);
    // Compiles the words added since the last call, replacing the table. False (and an empty
    // table, with a log line) when the words need more records than 16-bit indices reach.
    bool finalize();
    // The slot of a keyword, or 0 when the word is none.
    int lookup(const char* word, size_t length) const;

    const std::vector<Entry>& getEntries() const { return entries; }
    int16_t styleOf(int slot) const { return styleOfSlot[slot]; }

protected:
    struct Node {
        int16_t slot = noEntry;
        uint8_t character = 0;
        int16_t entryIndex = noEntry;
        std::vector<std::unique_ptr<Node>> children;
    };
    static size_t countNodes(const Node& node);

    int16_t styleOfSlot[slotCount];
    std::unique_ptr<Node> buildTree;
    std::vector<Entry> entries;
};

class ShaderTokenizer : public KeywordTrie {
public:
    enum TokenKind {
        Word = 0,
        Operator = 1,
        NumberToken = 2,
        LineCommentToken = 3,
        BlockCommentToken = 4,
        StringToken = 5
    };

    // Appends runs that cover the whole text; startStyle is the style in force where it begins
    // (a comment or string that runs on from earlier text). Nothing while slot 0 is unset.
    void tokenize(std::string_view text, int16_t startStyle, std::vector<StyleRun>& runs);
    bool nextToken(std::string_view text, TokenKind& kind, uint32_t& length);
    void emitRun(std::vector<StyleRun>& runs, int slot, uint32_t start, uint32_t length);

    uint32_t scanPosition = 0;
    uint32_t coveredLength = 0;
};
