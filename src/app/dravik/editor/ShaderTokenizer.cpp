/*
 * Splits shader text into tokens and produces runs of style and length for colouring it. Keywords
 * are first gathered in a linked tree, then finalize flattens that into an array which lookup
 * walks for each word. The order matters: styles are set before keywords are added, since a
 * keyword is stored by the slot its style occupies, and finalize comes before any lookup. While
 * tokenizing, runs carry slot numbers, and these become styles only at the very end.
 */
#include "app/dravik/editor/ShaderTokenizer.h"

#include "base/Log.h"

#include <cstring>
#include <deque>

namespace {

// The values are single bits so that one test can accept several classes, as in Letter | Digit.
enum CharClass : uint8_t { Other = 0, Space = 1, Digit = 2, Letter = 4, OperatorChar = 8 };

struct CharTable {
    uint8_t classes[256] = {};
    CharTable() {
        for (char c : std::string_view(" \t\n\v\f\r")) classes[uint8_t(c)] |= Space;
        for (int c = '0'; c <= '9'; ++c) classes[c] |= Digit;
        for (int c = 'a'; c <= 'z'; ++c) classes[c] |= Letter;
        for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= Letter;
        classes[uint8_t('_')] |= Letter;
        // Parentheses, braces, commas and quotes are left out, which keeps them from being drawn
        // into a preceding operator token.
        for (char c : std::string_view("!=+-<>:/.;*%&|^?")) classes[uint8_t(c)] |= OperatorChar;
    }
};
const CharTable table;

// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
inline bool is(char c, uint8_t mask) { return (table.classes[uint8_t(c)] & mask) != 0; }

}  // namespace

KeywordTrie::KeywordTrie() : buildTree(std::make_unique<Node>()) {
    // Marks each slot as not set, which setStyle relies on when it hands out the default.
    for (int16_t& style : styleOfSlot) style = noEntry;
}

KeywordTrie::~KeywordTrie() = default;

void KeywordTrie::setStyle(int slot, int16_t style) {
    if (slot < 0 || slot >= slotCount) return;
    styleOfSlot[slot] = style;
    // Slots not set so far take over the default style. A later call for such a slot still
    // overrides it, while a second default leaves the other slots alone.
    if (slot == Default)
        for (int16_t& other : styleOfSlot)
            if (other == noEntry) other = style;
}

void KeywordTrie::addKeywords(std::string_view words, int16_t style) {
    int slot = noEntry;
    // Searches from the top, so when slots 1 and 3 share the style and no higher one has it, the
    // words go to slot 3. Without a match the words are stored with noEntry, which lookup reports
    // as 0.
    for (int i = slotCount - 1; i >= 0; --i) {
        if (styleOfSlot[i] == style) {
            slot = i;
            break;
        }
    }
    if (words.empty()) return;
    Node* root = buildTree.get();
    Node* node = root;
    for (char c : words) {
        if (c == ' ') {
            // The root check makes leading and doubled blanks harmless. A word added twice keeps
            // the slot given last.
            if (node != root) node->slot = int16_t(slot);
            node = root;
            continue;
        }
        Node* next = nullptr;
        for (auto& child : node->children) {
            if (child->character == uint8_t(c)) {
                next = child.get();
                break;
            }
        }
        // Words share their common beginning: "float" takes five nodes and "flat" then adds only
        // two.
        if (!next) {
            node->children.push_back(std::make_unique<Node>());
            next = node->children.back().get();
            next->character = uint8_t(c);
        }
        node = next;
    }
    // The last word has no blank after it, so it is closed here.
    if (node != root) node->slot = int16_t(slot);
}

// Does not count the node passed in; for the root that is right, as it stands for no character.
size_t KeywordTrie::countNodes(const Node& node) {
    size_t count = node.children.size();
    for (const auto& child : node.children) count += countNodes(*child);
    return count;
}

bool KeywordTrie::finalize() {
    Node* root = buildTree.get();
    // With no new keywords the existing table is left as it is.
    if (root->children.empty()) return true;
    entries.clear();
    const size_t needed = countNodes(*root);
    // Entry indexes are stored as int16_t, so the count is checked before any is narrowed. The
    // table is already empty at this point, so after a failure lookup finds nothing.
    if (needed > maxEntries) {
        LOG_ERROR(
            "Error: %zu keyword characters are more than the keyword table holds (%zu); no keywords are coloured.\n",
            needed, maxEntries);
        buildTree = std::make_unique<Node>();
        return false;
    }
    entries.reserve(needed);
    // Going breadth-first puts siblings next to each other. For "if in do" the entries are i, d,
    // f, n, o: i at 0 has its sibling at 1 and its first child at 2, and d has its first child at
    // 4.
    std::deque<Node*> queue{root};
    while (!queue.empty()) {
        Node* node = queue.front();
        queue.pop_front();
        // The children of this node are appended next, so the current size is the index of the
        // first one.
        if (node != root) entries[size_t(node->entryIndex)].firstChild = int16_t(entries.size());
        for (size_t i = 0; i < node->children.size(); ++i) {
            Node* child = node->children[i].get();
            child->entryIndex = int16_t(entries.size());
            Entry entry;
            entry.slot = child->slot;
            entry.nextSibling = i + 1 < node->children.size() ? int16_t(entries.size() + 1) : noEntry;
            entry.character = child->character;
            entries.push_back(entry);
            if (!child->children.empty()) queue.push_back(child);
        }
    }
    // Starting from an empty tree means that keywords added later replace the table at the next
    // finalize and do not extend it.
    buildTree = std::make_unique<Node>();
    return true;
}

// Follows siblings until the character matches, then goes down to the children. Returns 0 for a
// word that is not a keyword, including one that leaves the stored paths before its end.
int KeywordTrie::lookup(const char* word, size_t length) const {
    if (entries.empty() || length == 0) return 0;
    const Entry* base = entries.data();
    int index = 0;
    for (size_t i = 0;; ++i) {
        const uint8_t c = uint8_t(word[i]);
        while (index != noEntry && base[index].character != c) index = base[index].nextSibling;
        if (index == noEntry) return 0;
        if (i + 1 == length) {
            int slot = base[index].slot;
            return slot == noEntry ? 0 : slot;
        }
        index = base[index].firstChild;
        if (index == noEntry) return 0;
    }
}

bool ShaderTokenizer::nextToken(std::string_view text, TokenKind& kind, uint32_t& length) {
    const char* s = text.data();
    const size_t n = text.size();
    size_t p = scanPosition;
    while (p < n && is(s[p], Space)) ++p;
    if (p >= n) {
        scanPosition = uint32_t(p);
        return false;
    }
    const size_t start = p;
    // Length counts from after the skipped white space, so the caller can get the token's start as
    // scanPosition minus length.
    auto finish = [&](TokenKind k, size_t end) {
        kind = k;
        length = uint32_t(end - start);
        scanPosition = uint32_t(end);
        return true;
    };
    if (n - p >= 2 && s[p] == '/' && s[p + 1] == '*') {
        const void* close = n - p >= 4 ? memmem(s + p + 2, n - p - 2, "*/", 2) : nullptr;
        return finish(BlockCommentToken, close ? size_t(static_cast<const char*>(close) - s) + 2 : n);
    }
    if (n - p >= 2 && s[p] == '/' && s[p + 1] == '/') {
        const void* lf = std::memchr(s + p, '\n', n - p);
        // The line feed is not part of the token and is later covered as default text.
        return finish(LineCommentToken, lf ? size_t(static_cast<const char*>(lf) - s) : n);
    }
    if (s[p] == '"') {
        const void* quote = std::memchr(s + p + 1, '"', n - p - 1);
        // A string may span lines, and without a closing quote it takes the rest of the text.
        return finish(StringToken, quote ? size_t(static_cast<const char*>(quote) - s) + 1 : n);
    }
    TokenKind k;
    if (is(s[p], Digit)) {
        size_t q = p + 1;
        while (q < n && (is(s[q], Digit) || s[q] == '.')) ++q;
        // Looks past digits and points first: "3.5" before a blank is a number, while "4x4" is
        // rescanned as one word.
        if (q < n && is(s[q], Letter)) {
            k = Word;  // a number that runs into a letter is a word from its first digit
            p = start + 1;
            while (p < n && is(s[p], Letter | Digit)) ++p;
        } else {
            k = NumberToken;
            p = q;
        }
    } else if (is(s[p], Letter | Digit) || s[p] == '#') {
        // A '#' can only begin a word, so "#define" is one token.
        k = Word;
        ++p;
        while (p < n && is(s[p], Letter | Digit)) ++p;
    } else {
        // The first character may be anything not handled above, but only operator characters can
        // follow. Thus "))" is two tokens and ")*" is one.
        k = Operator;
        ++p;
        while (p < n && is(s[p], OperatorChar)) ++p;
    }
    // Only a token that something follows is taken; the tail stays default text.
    if (p >= n) {
        // Going back to the start leaves the tail uncovered: in "x = y" the y gets no token and
        // tokenize fills it in as default. Comments and strings have returned earlier and do reach
        // the end.
        scanPosition = uint32_t(start);
        return false;
    }
    return finish(k, p);
}

// Calls must come in ascending order of start. Whatever lies between the covered part and start,
// such as white space, becomes default text first, so the run lengths always add up to
// coveredLength.
void ShaderTokenizer::emitRun(std::vector<StyleRun>& runs, int slot, uint32_t start, uint32_t length) {
    if (start > coveredLength) {
        const uint32_t gap = start - coveredLength;
        if (!runs.empty() && runs.back().style == Default)
            runs.back().length += gap;
        else
            runs.push_back(StyleRun{int16_t(Default), gap});
    }
    // Adjacent pieces with the same slot grow one run, which keeps the list short.
    if (!runs.empty() && runs.back().style == slot)
        runs.back().length += length;
    else
        runs.push_back(StyleRun{int16_t(slot), length});
    coveredLength = start + length;
}

void ShaderTokenizer::tokenize(std::string_view text, int16_t startStyle, std::vector<StyleRun>& runs) {
    if (styleOfSlot[Default] == noEntry) return;
    scanPosition = 0;
    coveredLength = 0;
    // Runs of this call never merge into runs already in the list.
    std::vector<StyleRun> separate;
    // An empty list is filled directly; otherwise the runs are collected aside and appended at the
    // end.
    std::vector<StyleRun>& own = runs.empty() ? runs : separate;
    own.reserve(text.size() / 4 + 4);

    // Finds what kind of text startStyle continues. If several slots share that style the lowest
    // one decides, so a comment style also used by a lower slot would not be continued as a
    // comment.
    int startSlot = -1;
    for (int i = 0; i < slotCount; ++i) {
        if (styleOfSlot[i] == startStyle) {
            startSlot = i;
            break;
        }
    }
    const char* s = text.data();
    const size_t n = text.size();
    auto through = [&](const void* hit, size_t extra) {
        return hit ? size_t(static_cast<const char*>(hit) - s) + extra : n;
    };
    size_t continued = 0;
    if (startSlot == BlockComment)
        continued = through(memmem(s, n, "*/", 2), 2);
    else if (startSlot == LineComment)
        continued = through(std::memchr(s, '\n', n), 1);
    else if (startSlot == String)
        continued = through(std::memchr(s, '"', n), 1);
    if (continued > 0) {
        emitRun(own, startSlot, 0, uint32_t(continued));
        scanPosition = uint32_t(continued);
    }

    // Nesting cycles through three slots, so a fourth open parenthesis looks like the first. A
    // depth of -1 gives index 2.
    int depth = 0;
    TokenKind kind;
    uint32_t length;
    while (nextToken(text, kind, length)) {
        const uint32_t start = scanPosition - length;
        switch (kind) {
            case Word: {
                int slot = lookup(s + start, length);
                // Only a word that is no keyword and has the parenthesis directly after it counts
                // as a function, so "if(" keeps its keyword slot.
                if (slot == 0 && scanPosition < n && s[scanPosition] == '(') slot = Function;
                emitRun(own, slot, start, length);
                break;
            }
            case Operator:
                // Only parentheses get runs of their own; other operator characters are left as a
                // gap that turns into default text.
                for (uint32_t i = 0; i < length; ++i) {
                    const char c = s[start + i];
                    if (c == '(') {
                        emitRun(own, Paren0 + (depth % 3 + 3) % 3, start + i, 1);
                        ++depth;
                    } else if (c == ')') {
                        // Lowered before the slot is chosen, so a closing parenthesis matches its
                        // opening one.
                        --depth;
                        // More ')' than '(' make the depth negative; the slot stays one of the three.
                        emitRun(own, Paren0 + (depth % 3 + 3) % 3, start + i, 1);
                    }
                }
                break;
            case NumberToken: emitRun(own, Number, start, length); break;
            case LineCommentToken: emitRun(own, LineComment, start, length); break;
            case BlockCommentToken: emitRun(own, BlockComment, start, length); break;
            case StringToken: emitRun(own, String, start, length); break;
        }
    }
    // Covers trailing white space and the token that was not taken, so the runs add up to the full
    // text length.
    if (coveredLength < n) {
        if (!own.empty() && own.back().style == Default)
            own.back().length += uint32_t(n - coveredLength);
        else
            own.push_back(StyleRun{int16_t(Default), uint32_t(n - coveredLength)});
        coveredLength = uint32_t(n);
    }
    // Done last because merging and gap filling compare slots. Neighbouring runs can therefore end
    // up with equal styles.
    for (StyleRun& run : own) run.style = styleOfSlot[run.style];
    if (&own != &runs) runs.insert(runs.end(), own.begin(), own.end());
}
