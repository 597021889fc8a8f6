#include <algorithm>
#include "base/StringUtil.h"
#include <cctype>
#include <cstring>
#include <stdexcept>

#include <boost/regex.hpp>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "app/dravik/search/SearchRegex.h"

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

// Boost.Regex 1.74 never returns from compiling a possessive repeat followed by a comment group
// and more ("a++(?#x)b"); such an expression is treated as one that does not compile.
bool hangsTheParser(const std::string& pattern) {
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (inClass) {
            if (c == ']') inClass = false;
            continue;
        }
        if (c == '[') {
            inClass = true;
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
            continue;
        }
        if (std::strchr("+*?}", c) && pattern.compare(i + 1, 4, "+(?#") == 0) return true;
    }
    return false;
}

bool hasByteAbove7F(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// A backslash and this byte stand for the byte itself: punctuation, except Boost's word and buffer
// anchors "\\<", "\\>", "\\`" and "\\'".
bool isLiteralEscape(char c) {
    return c != 0 && !std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("<>`'", c);
}

// Constructs whose meaning is the same for PCRE2 and for Boost's Perl/ECMAScript grammar; an
// expression with anything else stays on Boost. Escapes: classes, boundaries, control letters,
// group references 1-9 and escaped punctuation; groups: plain, non-capturing and look-around;
// counted repeats only in their full "{n}", "{n,}", "{n,m}" form. Ignoring case, no byte of 0x80
// or above, and class ranges with a letter at an end only within one case ("[a-f]", "[A-F]"):
// Boost folds a range's ends and then compares ("[A-z]" loses "[\\]^_`"), PCRE2 adds the other
// case of each member.
bool fastEngineCanRun(const std::string& pattern, bool ignoreCase) {
    if (ignoreCase && hasByteAbove7F(pattern)) return false;
    auto isUpper = [](int c) { return c >= 'A' && c <= 'Z'; };
    auto isLower = [](int c) { return c >= 'a' && c <= 'z'; };
    auto caseSafeRange = [&](int from, int to) {
        if (from < 0 || to < 0) return false;  // an escape at an end
        if (!isUpper(from) && !isLower(from) && !isUpper(to) && !isLower(to)) return true;
        return (isUpper(from) && isUpper(to)) || (isLower(from) && isLower(to));
    };
    int classMember = -1;  // the last plain member of the open class, -1 after an escape or at its start
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto escapeOk = [&](char c) {
        if (std::strchr("dDwWsSbnrtf", c) && c != 0) return true;  // not \B: Boost never matches it at a text end
        if (c >= '1' && c <= '9') return true;
        return isLiteralEscape(c);
    };
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 >= pattern.size() || !escapeOk(pattern[i + 1])) return false;
            // A group reference is one digit: "\11" is read differently by the two.
            if (isDigit(pattern[i + 1]) && (inClass || (i + 2 < pattern.size() && isDigit(pattern[i + 2]))))
                return false;
            // A range with an escaped end ("[\\[-z]") is judged as unsafe when case is ignored.
            if (inClass && ignoreCase && i + 2 < pattern.size() && pattern[i + 2] == '-' && i + 3 < pattern.size() &&
                pattern[i + 3] != ']')
                return false;
            classMember = -1;
            ++i;
            continue;
        }
        if (inClass) {
            if (c == '[' && i + 1 < pattern.size() &&
                (pattern[i + 1] == ':' || pattern[i + 1] == '=' || pattern[i + 1] == '.'))
                return false;
            if (c == ']') {
                inClass = false;
                continue;
            }
            if (c == '-' && classMember >= 0 && i + 1 < pattern.size() && pattern[i + 1] != ']') {
                const int to = pattern[i + 1] == '\\' ? -1 : static_cast<unsigned char>(pattern[i + 1]);
                if (ignoreCase && !caseSafeRange(classMember, to)) return false;
                classMember = -1;
                if (to >= 0) ++i;  // the range's end is consumed with it
                continue;
            }
            classMember = static_cast<unsigned char>(c);
            continue;
        }
        if (c == '[') {
            inClass = true;
            classMember = -1;
            // A ']' right after '[' or '[^' is a member.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') {
                ++i;
                classMember = ']';
            }
            continue;
        }
        if (c == '(' && i + 1 < pattern.size() && pattern[i + 1] == '?') {
            const std::string rest = pattern.substr(i + 2, 2);
            if (!(rest.rfind(":", 0) == 0 || rest.rfind("=", 0) == 0 || rest.rfind("!", 0) == 0 || rest == "<=" ||
                  rest == "<!"))
                return false;
            continue;
        }
        if (c == '{') {
            size_t j = i + 1;
            const size_t digits = j;
            while (j < pattern.size() && isDigit(pattern[j])) ++j;
            if (j == digits) return false;
            if (j < pattern.size() && pattern[j] == ',') {
                ++j;
                while (j < pattern.size() && isDigit(pattern[j])) ++j;
            }
            if (j >= pattern.size() || pattern[j] != '}') return false;
            i = j;
            continue;
        }
        if (c == '}') return false;
        // Possessive repeats ("a++", "a*+", "a?+", "a{2}+").
        if (c == '+' && i > 0 &&
            (pattern[i - 1] == '+' || pattern[i - 1] == '*' || pattern[i - 1] == '?' || pattern[i - 1] == '}') &&
            !(i > 1 && pattern[i - 2] == '\\'))
            return false;
    }
    return !inClass;
}

// The literal bytes every match of the expression starts with: its leading plain characters (after
// a "^"), less the last one when a "?", "*" or "{" repeat follows it, also across comment groups
// ("n(?#x)?" is "n?"). Nothing for an expression with an alternative ('|') anywhere outside its
// comment groups, since a match may then start another way, nor with a "\\K", which moves the
// start of a match past them.
std::string requiredStart(const std::string& pattern) {
    bool inClass = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A comment group runs to its first ')': a '[' inside it opens no class.
        if (!inClass && pattern.compare(i, 3, "(?#") == 0) {
            const size_t close = pattern.find(')', i);
            if (close == std::string::npos) return {};
            i = close;
            continue;
        }
        if (pattern[i] == '\\') {
            if (i + 1 < pattern.size() && pattern[i + 1] == 'K') return {};
            ++i;
            continue;
        }
        if (inClass) {
            if (pattern[i] == ']') inClass = false;
            continue;
        }
        if (pattern[i] == '[')
            inClass = true;
        else if (pattern[i] == '|')
            return {};
    }
    std::string out;
    size_t i = pattern.size() > 0 && pattern[0] == '^' ? 1 : 0;
    for (; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            if (i + 1 >= pattern.size() || !isLiteralEscape(pattern[i + 1])) break;
            out += pattern[++i];
            continue;
        }
        if (std::strchr(".[]()|*+?{}^$", c)) break;
        out += c;
    }
    while (pattern.compare(i, 3, "(?#") == 0) {
        const size_t close = pattern.find(')', i);
        if (close == std::string::npos) return {};
        i = close + 1;
    }
    if (!out.empty() && i < pattern.size() && (pattern[i] == '?' || pattern[i] == '*' || pattern[i] == '{'))
        out.pop_back();
    return out;
}

// Work PCRE2 may spend in one search call before the text is given up as too complex. About a
// tenth of a second of backtracking; ordinary expressions stay far below it on any text.
constexpr uint32_t pcreMatchLimit = 5'000'000;

struct PcreThreadState {
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;
    pcre2_match_data* data = nullptr;
    PcreThreadState() {
        context = pcre2_match_context_create(nullptr);
        stack = pcre2_jit_stack_create(64 * 1024, 1024 * 1024, nullptr);
        if (context && stack) pcre2_jit_stack_assign(context, nullptr, stack);
        if (context) pcre2_set_match_limit(context, pcreMatchLimit);
        data = pcre2_match_data_create(1, nullptr);
    }
    ~PcreThreadState() {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
    }
};

PcreThreadState& pcreThreadState() {
    thread_local PcreThreadState state;
    return state;
}

const boost::match_flag_type regexMatchFlags = boost::match_default | boost::match_not_dot_newline;

}  // namespace

struct SearchRegex::BoostHolder {
    boost::regex expr;
};

SearchRegex::SearchRegex(const SearchParameters& sp, bool allowFast, bool allowPrefilter)
    : boost_(std::make_unique<BoostHolder>()) {
    const std::string pattern = sp.preparedFindText();
    if (allowPrefilter) {
        requiredStart_ = requiredStart(pattern);
        ignoreCase_ = !sp.matchCase;
        // Lower-casing the text is ASCII only; Boost's own folding decides about other bytes.
        if (ignoreCase_ && hasByteAbove7F(requiredStart_)) requiredStart_.clear();
        if (ignoreCase_) StringUtil::toLower(requiredStart_);
    }
    if (hangsTheParser(pattern)) return;
    try {
        boost::regex::flag_type flags = boost::regex::ECMAScript;
        if (!sp.matchCase) flags = flags | boost::regex::icase;
        boost_->expr = boost::regex(pattern, flags);
        valid_ = true;
    } catch (const std::runtime_error&) {
        return;  // the present engine refuses it: no matches, as before
    }
    if (!allowFast || !fastEngineCanRun(pattern, !sp.matchCase)) return;
    // "^" also after a newline that ends the text, as in Boost.
    uint32_t options = PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_NO_UTF_CHECK;
    if (!sp.matchCase) options |= PCRE2_CASELESS;
    pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
    if (compileContext) pcre2_set_newline(compileContext, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                     &offset, compileContext);
    pcre2_compile_context_free(compileContext);
    if (!code) return;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without a JIT it still runs, interpreted
    code_ = code;
}

SearchRegex::~SearchRegex() { pcre2_code_free(static_cast<pcre2_code*>(code_)); }

SearchRegex::Outcome SearchRegex::hits(const std::string& text, size_t offset, size_t count, std::vector<RegexHit>& out,
                                       const std::atomic<bool>* stop) const {
    if (!valid_) return Outcome::Done;
    const char* subject = text.data() + offset;
    // Only '\n' ends a line for PCRE2 here; Boost also breaks lines at '\r' and '\f' (but not
    // inside "\r\n"), which PCRE2 cannot be told exactly, so such texts stay on Boost.
    if (!code_ || std::memchr(subject, '\r', count) || std::memchr(subject, '\f', count))
        return boostHits(text, offset, count, out, stop);
    PcreThreadState& state = pcreThreadState();
    if (!state.data) return boostHits(text, offset, count, out, stop);
    auto* code = static_cast<pcre2_code*>(code_);
    // Boost's iterator: after an empty match the next search starts at the same place but may
    // not match empty there (PCRE2_NOTEMPTY_ATSTART).
    size_t at = 0;
    uint32_t flags = 0;
    while (at <= count) {
        if (stop && stop->load(std::memory_order_relaxed)) return Outcome::Stopped;
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), count, at, flags | PCRE2_NO_UTF_CHECK,
                                   state.data, state.context);
        if (rc == PCRE2_ERROR_NOMATCH) return Outcome::Done;
        if (rc < 0) return Outcome::TooComplex;  // match or stack limit
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
        const size_t start = ovector[0], end = ovector[1];
        if (end < start) return Outcome::TooComplex;  // \K tricks; not in the accepted grammar
        out.push_back({offset + start, end - start});
        at = end;
        flags = start == end ? PCRE2_NOTEMPTY_ATSTART : 0;
    }
    return Outcome::Done;
}

SearchRegex::Outcome SearchRegex::boostHits(const std::string& text, size_t offset, size_t count,
                                            std::vector<RegexHit>& out, const std::atomic<bool>* stop) const {
    auto begin = text.begin() + std::ptrdiff_t(offset);
    auto end = begin + std::ptrdiff_t(count);
    try {
        if (requiredStart_.empty()) {
            for (boost::sregex_iterator it(begin, end, boost_->expr, regexMatchFlags), last; it != last; ++it) {
                out.push_back({offset + size_t(it->position()), size_t(it->length())});
                if (stop && stop->load(std::memory_order_relaxed)) return Outcome::Stopped;
            }
            return Outcome::Done;
        }
        // Every match starts with the fixed start, so no match starts before its next occurrence:
        // Boost searches from there (seeing the bytes before it, as its iterator does after a
        // match). Matches are never empty, so this gives exactly the iterator's matches.
        const char* span = text.data() + offset;
        const char* haystack = span;
        thread_local std::string lowered;
        if (ignoreCase_) {
            lowered.assign(span, count);
            StringUtil::toLower(lowered);
            haystack = lowered.data();
        }
        struct Trim {
            ~Trim() {
                if (lowered.capacity() > (16u << 20)) std::string().swap(lowered);
            }
        } trim;
        size_t at = 0;
        boost::smatch m;
        while (at < count) {
            const void* hit = ::memmem(haystack + at, count - at, requiredStart_.data(), requiredStart_.size());
            if (!hit) break;
            const size_t from = size_t(static_cast<const char*>(hit) - haystack);
            const boost::match_flag_type flags = from > 0 ? regexMatchFlags | boost::match_prev_avail : regexMatchFlags;
            if (!boost::regex_search(begin + std::ptrdiff_t(from), end, m, boost_->expr, flags)) break;
            const size_t position = size_t(m[0].first - begin), length = size_t(m[0].length());
            out.push_back({offset + position, length});
            if (stop && stop->load(std::memory_order_relaxed)) return Outcome::Stopped;
            at = position + (length > 0 ? length : 1);
        }
    } catch (const std::runtime_error&) {
        return Outcome::TooComplex;
    }
    return Outcome::Done;
}

std::string SearchRegex::replacement(const std::string& matched, const std::string& pattern) const {
    std::string out;
    size_t copied = 0;
    for (boost::sregex_iterator it(matched.begin(), matched.end(), boost_->expr, regexMatchFlags), last; it != last;
         ++it) {
        const auto& m = *it;
        size_t pos = size_t(m.position());
        out.append(matched, copied, pos - copied);
        std::vector<std::pair<size_t, size_t>> groups;
        for (size_t g = 1; g < m.size(); ++g)
            groups.emplace_back(m[g].matched ? size_t(m[g].first - matched.begin()) : npos,
                                m[g].matched ? size_t(m[g].length()) : 0);
        out += SearchUtil::formatReplacement(pattern, matched, pos, size_t(m.length()), groups);
        copied = pos + size_t(m.length());
    }
    out.append(matched, std::min(copied, matched.size()), npos);
    return out;
}

namespace {

// The searched part of the text in RegularExpression mode: one byte more than the plain range.
void regexSpan(const SearchParameters& sp, const std::string& text, size_t& offset, size_t& count) {
    offset = 0;
    count = text.size();
    if (sp.inSelection) {
        offset = std::min(size_t(std::max(0, sp.rangeStart)), text.size());
        size_t end = size_t(std::max(0, sp.rangeEnd)) + 1;
        count = std::min(end, text.size()) > offset ? std::min(end, text.size()) - offset : 0;
    }
}

SearchMatch regexMatch(const SearchParameters& sp, const SearchRegex& regex, const std::string& text, const RegexHit& h,
                       bool withReplacement) {
    if (!withReplacement) return SearchUtil::makeMatch(int(h.position), int(h.length), text);
    std::string matched = text.substr(h.position, h.length);
    std::string replacement;
    try {
        replacement = regex.replacement(matched, sp.preparedReplaceText());
    } catch (const std::runtime_error&) {
        replacement = matched;
    }
    return SearchUtil::makeReplaceMatch(int(h.position), int(h.length), text, replacement);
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

SearchRegex::Outcome findAllWith(const SearchParameters& sp, const SearchRegex* regex, const std::string& text,
                                 std::vector<SearchMatch>& matches, const std::atomic<bool>* stop) {
    const bool wholeWord = sp.wholeWord;
    if (sp.mode == RegularExpression) {
        if (!regex) return SearchRegex::Outcome::Done;
        // A bad or too complex expression ends this text; what was found stays.
        size_t offset, count;
        regexSpan(sp, text, offset, count);
        std::vector<RegexHit> hits;
        const SearchRegex::Outcome outcome = regex->hits(text, offset, count, hits, stop);
        for (const RegexHit& h : hits) {
            if (wholeWord && !wholeWordOk(text, h.position, h.length)) continue;
            matches.push_back(regexMatch(sp, *regex, text, h, sp.operation == ReplaceAll));
        }
        return outcome;
    }
    const std::string needle = sp.preparedFindText();
    const std::string replacement = sp.preparedReplaceText();
    if (needle.empty()) return SearchRegex::Outcome::Done;
    const Range r = rangeOf(sp, text);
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
    return SearchRegex::Outcome::Done;
}

SearchRegex::Outcome findNextWith(const SearchParameters& sp, const SearchRegex* regex, const std::string& text,
                                  std::vector<SearchMatch>& matches) {
    const bool wholeWord = sp.wholeWord;
    const size_t caret = size_t(std::max(0, sp.selectionEnd));
    if (sp.mode == RegularExpression) {
        if (!regex) return SearchRegex::Outcome::Done;
        {
            const RegexHit* first = nullptr;
            const RegexHit* result = nullptr;
            size_t offset, count;
            regexSpan(sp, text, offset, count);
            std::vector<RegexHit> hits;
            const SearchRegex::Outcome outcome = regex->hits(text, offset, count, hits);
            // A text given up part way keeps what it found: none of it, for a single result.
            if (outcome != SearchRegex::Outcome::Done) return outcome;
            for (const RegexHit& h : hits) {
                if (wholeWord && !wholeWordOk(text, h.position, h.length)) continue;
                if (!first) first = &h;
                if (h.position >= caret) {
                    result = &h;
                    break;
                }
            }
            if (!result) result = first;
            if (result) matches.push_back(regexMatch(sp, *regex, text, *result, sp.operation == Replace));
        }
        return SearchRegex::Outcome::Done;
    }
    const std::string needle = sp.preparedFindText();
    if (needle.empty()) return SearchRegex::Outcome::Done;
    const Range r = rangeOf(sp, text);
    const size_t n = needle.size();
    auto add = [&](size_t pos) {
        matches.push_back(SearchUtil::makeReplaceMatch(int(pos), int(n), text, sp.preparedReplaceText()));
        return SearchRegex::Outcome::Done;
    };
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
    return SearchRegex::Outcome::Done;
}

SearchRegex::Outcome findPreviousWith(const SearchParameters& sp, const SearchRegex* regex, const std::string& text,
                                      std::vector<SearchMatch>& matches) {
    const bool wholeWord = sp.wholeWord;
    const Range r = rangeOf(sp, text);
    const size_t t = sp.selectionStart == 0 ? r.end : size_t(std::max(0, sp.selectionStart));
    if (sp.mode == RegularExpression) {
        if (!regex) return SearchRegex::Outcome::Done;
        {
            size_t offset, count;
            regexSpan(sp, text, offset, count);
            std::vector<RegexHit> hits;
            const SearchRegex::Outcome outcome = regex->hits(text, offset, count, hits);
            if (outcome != SearchRegex::Outcome::Done) return outcome;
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
            if (result) matches.push_back(regexMatch(sp, *regex, text, *result, sp.operation == Replace));
        }
        return SearchRegex::Outcome::Done;
    }
    const std::string needle = sp.preparedFindText();
    if (needle.empty() || needle.size() > text.size()) return SearchRegex::Outcome::Done;
    const size_t n = needle.size();
    const size_t lastStart = text.size() - n;
    auto add = [&](size_t pos) {
        matches.push_back(SearchUtil::makeReplaceMatch(int(pos), int(n), text, sp.preparedReplaceText()));
        return SearchRegex::Outcome::Done;
    };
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
    return SearchRegex::Outcome::Done;
}

void SearchParameters::findAll(const std::string& text, std::vector<SearchMatch>& matches) const {
    std::unique_ptr<SearchRegex> regex;
    if (mode == RegularExpression) regex = std::make_unique<SearchRegex>(*this);
    (void)findAllWith(*this, regex.get(), text, matches);  // a text given up keeps what it found
}

void SearchParameters::findNext(const std::string& text, std::vector<SearchMatch>& matches) const {
    std::unique_ptr<SearchRegex> regex;
    if (mode == RegularExpression) regex = std::make_unique<SearchRegex>(*this);
    (void)findNextWith(*this, regex.get(), text, matches);
}

void SearchParameters::findPrevious(const std::string& text, std::vector<SearchMatch>& matches) const {
    std::unique_ptr<SearchRegex> regex;
    if (mode == RegularExpression) regex = std::make_unique<SearchRegex>(*this);
    (void)findPreviousWith(*this, regex.get(), text, matches);
}
