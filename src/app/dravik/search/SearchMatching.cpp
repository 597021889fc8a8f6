#include <algorithm>
#include "base/StringUtil.h"
#include <cstring>
#include <stdexcept>

#include <boost/regex.hpp>

#include "app/dravik/search/SearchTypes.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool wholeWordOk(const std::string& text, size_t p, size_t n) {
    if (p > 0 && !isBlank(text[p - 1])) return false;
    if (p + n < text.size() && !isBlank(text[p + n])) return false;
    return true;
}

struct Range {
    size_t start;
    size_t end;
};

Range rangeOf(const SearchParameters& sp, const std::string& text) {
    if (!sp.inSelection) return {0, text.size()};
    size_t s = size_t(std::max(0, sp.rangeStart));
    size_t e = size_t(std::max(0, sp.rangeEnd));
    return {std::min(s, text.size()), std::min(e, text.size())};
}

constexpr auto npos = std::string::npos;

// Forward substring search (glibc's memmem is much faster than a first-byte scan on long texts).
size_t findForward(const std::string& text, const std::string& needle, size_t from) {
    if (from > text.size()) return npos;
    const void* hit = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return hit ? size_t(static_cast<const char*>(hit) - text.data()) : npos;
}

// Regular-expression matches of one text, as (position in the whole text, length) with groups.
struct RegexHit {
    size_t position;
    size_t length;
};

boost::regex compile(const SearchParameters& sp) {
    boost::regex::flag_type flags = boost::regex::ECMAScript;
    if (!sp.matchCase) flags = flags | boost::regex::icase;
    return boost::regex(sp.preparedFindText(), flags);
}

const boost::match_flag_type regexMatchFlags = boost::match_default | boost::match_not_dot_newline;

// Every iterator match of the expression over the searched part of the text.
std::vector<RegexHit> regexHits(const SearchParameters& sp, const boost::regex& expr, const std::string& text) {
    size_t offset = 0;
    size_t count = text.size();
    if (sp.inSelection) {
        offset = std::min(size_t(std::max(0, sp.rangeStart)), text.size());
        size_t end = size_t(std::max(0, sp.rangeEnd)) + 1;
        count = std::min(end, text.size()) > offset ? std::min(end, text.size()) - offset : 0;
    }
    std::vector<RegexHit> hits;
    auto begin = text.begin() + std::ptrdiff_t(offset);
    auto end = begin + std::ptrdiff_t(count);
    for (boost::sregex_iterator it(begin, end, expr, regexMatchFlags), last; it != last; ++it)
        hits.push_back({offset + size_t(it->position()), size_t(it->length())});
    return hits;
}

// The expression applied again to the match's own bytes, every match within them replaced.
std::string regexReplacement(const boost::regex& expr, const std::string& matched, const std::string& pattern) {
    std::string out;
    size_t copied = 0;
    for (boost::sregex_iterator it(matched.begin(), matched.end(), expr, regexMatchFlags), last; it != last; ++it) {
        const auto& m = *it;
        size_t pos = size_t(m.position());
        out.append(matched, copied, pos - copied);
        std::vector<std::pair<size_t, size_t>> groups;
        for (size_t g = 1; g < m.size(); ++g)
            groups.emplace_back(m[g].matched ? size_t(m[g].first - matched.begin()) : npos, m[g].matched ? size_t(m[g].length()) : 0);
        out += SearchUtil::formatReplacement(pattern, matched, pos, size_t(m.length()), groups);
        copied = pos + size_t(m.length());
    }
    out.append(matched, std::min(copied, matched.size()), npos);
    return out;
}

SearchMatch regexMatch(const SearchParameters& sp, const boost::regex& expr, const std::string& text, const RegexHit& h,
                       bool withReplacement) {
    if (!withReplacement) return SearchUtil::makeMatch(int(h.position), int(h.length), text);
    std::string matched = text.substr(h.position, h.length);
    return SearchUtil::makeReplaceMatch(int(h.position), int(h.length), text,
                                        regexReplacement(expr, matched, sp.preparedReplaceText()));
}

}  // namespace

std::string SearchParameters::effectiveFindText() const {
    return mode == Extended ? SearchUtil::unescape(findText) : findText;
}

std::string SearchParameters::preparedFindText() const {
    std::string t = effectiveFindText();
    if (mode != RegularExpression && !matchCase) StringUtil::toLower(t);
    return t;
}

std::string SearchParameters::preparedReplaceText() const {
    return mode == Normal ? replaceText : SearchUtil::unescape(replaceText);
}

void SearchParameters::findAll(const std::string& text, std::vector<SearchMatch>& matches) const {
    if (mode == RegularExpression) {
        try {
            boost::regex expr = compile(*this);
            for (const RegexHit& h : regexHits(*this, expr, text)) {
                if (wholeWord && !wholeWordOk(text, h.position, h.length)) continue;
                matches.push_back(regexMatch(*this, expr, text, h, operation == ReplaceAll));
            }
        } catch (const std::runtime_error&) {
            // A bad or too complex expression ends this text; what was found stays.
        }
        return;
    }
    const std::string needle = preparedFindText();
    const std::string replacement = preparedReplaceText();
    if (needle.empty()) return;
    const Range r = rangeOf(*this, text);
    const size_t n = needle.size();
    size_t pos = findForward(text, needle, r.start);
    while (pos != npos && pos + n <= r.end) {
        if (wholeWord && !wholeWordOk(text, pos, n)) {
            pos = findForward(text, needle, pos + 1);
            continue;
        }
        matches.push_back(SearchUtil::makeReplaceMatch(int(pos), int(n), text, replacement));
        pos = findForward(text, needle, pos + n);
    }
}

void SearchParameters::findNext(const std::string& text, std::vector<SearchMatch>& matches) const {
    const size_t caret = size_t(std::max(0, selectionEnd));
    if (mode == RegularExpression) {
        try {
            boost::regex expr = compile(*this);
            const RegexHit* first = nullptr;
            const RegexHit* result = nullptr;
            std::vector<RegexHit> hits = regexHits(*this, expr, text);
            for (const RegexHit& h : hits) {
                if (wholeWord && !wholeWordOk(text, h.position, h.length)) continue;
                if (!first) first = &h;
                if (h.position >= caret) {
                    result = &h;
                    break;
                }
            }
            if (!result) result = first;
            if (result) matches.push_back(regexMatch(*this, expr, text, *result, operation == Replace));
        } catch (const std::runtime_error&) {
        }
        return;
    }
    const std::string needle = preparedFindText();
    if (needle.empty()) return;
    const Range r = rangeOf(*this, text);
    const size_t n = needle.size();
    auto add = [&](size_t pos) { matches.push_back(SearchUtil::makeReplaceMatch(int(pos), int(n), text, preparedReplaceText())); };
    for (size_t pos = findForward(text, needle, caret); pos != npos; pos = findForward(text, needle, pos + n)) {
        if (pos + n > r.end) break;
        if (wholeWord && !wholeWordOk(text, pos, n)) continue;
        return add(pos);
    }
    for (size_t pos = findForward(text, needle, r.start); pos != npos; pos = findForward(text, needle, pos + n)) {
        if (pos > caret) break;
        if (wholeWord && !wholeWordOk(text, pos, n)) continue;
        return add(pos);
    }
}

void SearchParameters::findPrevious(const std::string& text, std::vector<SearchMatch>& matches) const {
    const Range r = rangeOf(*this, text);
    const size_t t = selectionStart == 0 ? r.end : size_t(std::max(0, selectionStart));
    if (mode == RegularExpression) {
        try {
            boost::regex expr = compile(*this);
            std::vector<RegexHit> hits = regexHits(*this, expr, text);
            const RegexHit* lastKept = nullptr;
            const RegexHit* result = nullptr;
            bool reached = false;
            for (const RegexHit& h : hits) {
                if (!reached && h.position + h.length >= t) {
                    reached = true;
                    if (lastKept) {
                        result = lastKept;
                        break;
                    }
                }
                if (wholeWord && !wholeWordOk(text, h.position, h.length)) continue;
                lastKept = &h;
            }
            if (!result) result = lastKept;
            if (result) matches.push_back(regexMatch(*this, expr, text, *result, operation == Replace));
        } catch (const std::runtime_error&) {
        }
        return;
    }
    const std::string needle = preparedFindText();
    if (needle.empty() || needle.size() > text.size()) return;
    const size_t n = needle.size();
    const size_t lastStart = text.size() - n;
    auto add = [&](size_t pos) { matches.push_back(SearchUtil::makeReplaceMatch(int(pos), int(n), text, preparedReplaceText())); };
    // First pass: backwards from t.
    size_t from = std::min(t, lastStart);
    for (size_t pos = text.rfind(needle, from); pos != npos;) {
        if (pos < r.start) break;
        if (pos != t && (!wholeWord || wholeWordOk(text, pos, n))) return add(pos);
        if (pos == 0) break;
        pos = text.rfind(needle, pos - 1);
    }
    // Wrap around: backwards from the range end, down to t minus the find text's length.
    const size_t floor = t > n ? t - n : 0;
    from = std::min(r.end, lastStart);
    for (size_t pos = text.rfind(needle, from); pos != npos;) {
        if (pos < floor) break;
        if (!wholeWord || wholeWordOk(text, pos, n)) return add(pos);
        if (pos == 0) break;
        pos = text.rfind(needle, pos - 1);
    }
}
