#pragma once
// The compiled regular expression of one search, shared by the threads that search its files.
//
// Expressions are ECMAScript as the present engine (Boost.Regex, whose ECMAScript grammar is its
// Perl grammar) reads them, with '^', '$' and '.' working per line. Most expressions run on
// PCRE2's JIT with the same meaning on texts whose lines end in '\n' alone; case folding is
// ASCII for both. Expressions with constructs whose meaning could differ between the two, and
// texts holding a '\r' or a form feed (line breaks that PCRE2 cannot be told to treat as Boost
// does), go through Boost.
//
// Matching is bounded: PCRE2 by its match limit, Boost by its own state limit; a text that
// reaches the bound ends with TooComplex and keeps the matches found before it.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/dravik/search/SearchTypes.h"

struct RegexHit {
    size_t position;
    size_t length;
};

class SearchRegex {
public:
    enum class Outcome { Done, TooComplex, Stopped };

    // Compiles the prepared find text of the parameters; valid() is false when the present
    // engine does not accept it. allowFast false keeps every text on Boost, and allowPrefilter
    // false runs Boost on every text (tests compare with both).
    explicit SearchRegex(const SearchParameters& parameters, bool allowFast = true, bool allowPrefilter = true);
    ~SearchRegex();
    SearchRegex(const SearchRegex&) = delete;
    SearchRegex& operator=(const SearchRegex&) = delete;

    bool valid() const { return valid_; }
    // True when texts without a '\r' or a form feed run on PCRE2.
    bool fast() const { return code_ != nullptr; }

    // Every iterator match (successive, non-overlapping) over text[offset, offset + count),
    // positions in the whole text. stop, when given, is looked at between matches.
    Outcome hits(const std::string& text, size_t offset, size_t count, std::vector<RegexHit>& out,
                 const std::atomic<bool>* stop = nullptr) const;

    // The expression applied again to the matched bytes alone, each match within them replaced
    // by the ECMAScript replacement pattern.
    std::string replacement(const std::string& matched, const std::string& pattern) const;

private:
    Outcome boostHits(const std::string& text, size_t offset, size_t count, std::vector<RegexHit>& out,
                      const std::atomic<bool>* stop) const;

    struct BoostHolder;
    std::unique_ptr<BoostHolder> boost_;
    // Bytes every match begins with (lower-cased when case is ignored); a text without them has
    // no match and is not given to Boost. Empty when the expression has no such fixed start.
    std::string requiredStart_;
    bool ignoreCase_ = false;
    void* code_ = nullptr;  // pcre2_code_8
    bool valid_ = false;
};

// The matchers with an expression compiled once (null outside RegularExpression mode). What they
// add is what SearchParameters::findAll, findNext and findPrevious add.
SearchRegex::Outcome findAllWith(const SearchParameters& parameters, const SearchRegex* regex, const std::string& text,
                                 std::vector<SearchMatch>& matches, const std::atomic<bool>* stop = nullptr);
SearchRegex::Outcome findNextWith(const SearchParameters& parameters, const SearchRegex* regex, const std::string& text,
                                  std::vector<SearchMatch>& matches);
SearchRegex::Outcome findPreviousWith(const SearchParameters& parameters, const SearchRegex* regex,
                                      const std::string& text, std::vector<SearchMatch>& matches);
