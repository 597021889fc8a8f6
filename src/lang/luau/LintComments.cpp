// Comment directives ("--!"): unknown ones, misplaced ones, and nolint names that no lint has.
#include "lang/luau/LintContext.h"

#include <algorithm>
#include <string_view>

namespace Luau {

namespace {

// ---- comment directives ---------------------------------------------------------------------

size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    // Row zero: building the first j characters of b from nothing takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        prev.swap(cur);
    }
    // The swap leaves the newest row in prev. When a is empty the loop never runs, and the initial
    // row already holds the answer, b.size().
    return prev[b.size()];
}

// The closest of the words when it is near enough to be a likely typo.
const char* suggest(std::string_view word, const char* const* words, size_t count) {
    constexpr size_t kMaxDistance = 4;
    // The work grows with the product of both lengths, so overlong words are turned away before
    // any table is built.
    if (word.size() > 64) return nullptr;
    size_t best = kMaxDistance;
    const char* match = nullptr;
    for (size_t i = 0; i < count; ++i) {
        size_t d = editDistance(word, words[i]);
        // The limit is inclusive and shrinks with each match. For "strct" against the directives,
        // "nonstrict" is taken at distance 4 and then replaced by "strict" at distance 1. On a tie
        // the later word wins.
        if (d <= best) {
            best = d;
            match = words[i];
        }
    }
    return match;
}

// Every lint's name, indexed by its code.
const std::vector<const char*>& lintNames() {
    // Built once, on the first call, so the pointer that lintComments takes into the vector stays
    // valid.
    static const std::vector<const char*> names = [] {
        std::vector<const char*> all;
        for (int code = 0; code < LintWarning::Code__Count; ++code)
            all.push_back(LintWarning::getName(LintWarning::Code(code)));
        return all;
    }();
    return names;
}

}  // namespace

// Emits at most one warning per directive. Nothing is switched on or off here; the directives are
// just checked for form.
void lintComments(LintContext& context, const std::vector<HotComment>& hotcomments) {
    // Candidates for a suggestion. "optimize" and "native" are accepted further down but are not
    // offered as corrections.
    static const char* const kDirectives[] = {"nolint", "nocheck", "nonstrict", "strict"};
    // Shared by the three mode words, so "strict" followed by "nonstrict" is reported too.
    bool seenMode = false;
    for (const HotComment& hc : hotcomments) {
        // "--! text" (a blank after the mark) is an ordinary remark
        if (hc.content.empty() || hc.content[0] == ' ' || hc.content[0] == '\t') continue;
        if (!hc.header) {
            context.emit(LintWarning::Code_CommentDirective, hc.location,
                         "Comment directive is ignored because it is placed after the first non-comment token");
            continue;
        }
        size_t space = hc.content.find_first_of(" \t");
        // With no blank, space is npos and substr takes the whole text. The view is not
        // null-terminated, which is why the messages print it with an explicit length.
        std::string_view first = std::string_view(hc.content).substr(0, space);
        if (first == "nolint") {
            size_t notspace =
                space == std::string::npos ? std::string::npos : hc.content.find_first_not_of(" \t", space);
            if (notspace == std::string::npos) continue;  // switches every lint off
            // The rest of the line counts as a single name, so two names in one directive are
            // looked up together as one.
            std::string rule = hc.content.substr(notspace);
            if (LintWarning::parseName(rule.c_str()) != LintWarning::Code_Unknown) continue;
            // The pointer and the count both skip entry 0, so the name of code 0 can't be
            // suggested.
            if (const char* s = suggest(rule, lintNames().data() + 1, lintNames().size() - 1))
                context.emit(LintWarning::Code_CommentDirective, hc.location,
                             format("nolint directive refers to unknown lint rule '%.200s'; did you mean '%s'?",
                                    rule.c_str(), s));
            else
                context.emit(LintWarning::Code_CommentDirective, hc.location,
                             format("nolint directive refers to unknown lint rule '%.200s'", rule.c_str()));
        } else if (first == "nocheck" || first == "nonstrict" || first == "strict") {
            // A mode word with something after it doesn't set seenMode, so a correct one that
            // follows is not called a repeat.
            if (space != std::string::npos)
                context.emit(LintWarning::Code_CommentDirective, hc.location,
                             "Comment directive with the type checking mode has extra symbols at the end of the line");
            else if (seenMode)
                context.emit(LintWarning::Code_CommentDirective, hc.location,
                             "Comment directive with the type checking mode has already been used");
            else
                seenMode = true;
        } else if (first == "optimize" || first == "native")
            ;  // compiler directives
        else if (const char* s = suggest(first, kDirectives, std::size(kDirectives)))
            context.emit(LintWarning::Code_CommentDirective, hc.location,
                         format("Unknown comment directive '%.*s'; did you mean '%s'?",
                                int(std::min<size_t>(first.size(), 200)), first.data(), s));
        else
            context.emit(
                LintWarning::Code_CommentDirective, hc.location,
                format("Unknown comment directive '%.*s'", int(std::min<size_t>(first.size(), 200)), first.data()));
    }
}

}  // namespace Luau
