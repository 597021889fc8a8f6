#include "app/dravik/shadertools/StringArithmetic.h"

#include <climits>
#include <cstring>
#include <vector>

#include "base/Log.h"

namespace {

enum Level {
    LOGICAL_OR,
    LOGICAL_AND,
    BIT_OR,
    BIT_XOR,
    BIT_AND,
    NOT_EQUAL,
    EQUAL,
    GREATER_EQUAL,
    GREATER,
    LESS_EQUAL,
    LESS,
    PLUS,
    MINUS,
    TIMES,
    DIVIDE,
    MODULO,
    LEVEL_COUNT
};

const char* const levelOperators[LEVEL_COUNT] = {
    "||", "&&", "|", "^", "&", "!=", "==", ">=", ">", "<=", "<", "+", "-", "*", "/", "%"};

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isComparison(int level) { return level >= NOT_EQUAL && level <= LESS; }

int32_t wrap(uint32_t value) { return static_cast<int32_t>(value); }

// A whole-text number: decimal, 0x/0X hexadecimal or leading-0 octal, saturated to int32.
bool parseNumber(const char* text, uint32_t start, uint32_t end, int32_t& value) {
    uint32_t base = 10;
    uint32_t p = start;
    if (end - start >= 2 && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        base = 16;
        p += 2;
        if (p == end) return false;
    } else if (text[p] == '0') {
        base = 8;
    }
    int64_t result = 0;
    for (; p < end; ++p) {
        char c = text[p];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (digit >= static_cast<int>(base)) return false;
        if (result <= INT32_MAX) result = result * base + digit;  // beyond the limit it only saturates
    }
    value = result > INT32_MAX ? INT32_MAX : static_cast<int32_t>(result);
    return true;
}

int32_t compareStrings(int level, const char* text, uint32_t leftStart, uint32_t leftEnd, uint32_t rightStart,
                       uint32_t rightEnd) {
    while (leftEnd > leftStart && isTrimmed(text[leftEnd - 1])) --leftEnd;
    while (rightStart < rightEnd && isTrimmed(text[rightStart])) ++rightStart;
    const uint32_t leftLength = leftEnd - leftStart;
    const uint32_t rightLength = rightEnd - rightStart;
    const uint32_t common = leftLength < rightLength ? leftLength : rightLength;
    const int c = common == 0 ? 0 : std::memcmp(text + leftStart, text + rightStart, common);
    switch (level) {
        case NOT_EQUAL: return leftLength != rightLength || c != 0 ? 1 : 0;
        case EQUAL: return leftLength == rightLength && c == 0 ? 1 : 0;
        case GREATER_EQUAL: return c > 0 || (c == 0 && leftLength >= rightLength) ? 1 : 0;
        case GREATER: return c > 0 || (c == 0 && leftLength > rightLength) ? 1 : 0;
        case LESS_EQUAL: return c < 0 || (c == 0 && leftLength <= rightLength) ? 1 : 0;
        default: return c < 0 || (c == 0 && leftLength < rightLength) ? 1 : 0;
    }
}

bool evaluate(const char* text, uint32_t start, uint32_t end, int32_t& value, uint32_t depth);

bool evaluatePrimary(const char* text, uint32_t start, uint32_t end, int32_t& value, uint32_t depth) {
    int32_t inner;
    switch (text[start]) {
        case '~':
            if (!evaluate(text, start + 1, end, inner, depth + 1)) return false;
            value = ~inner;
            return true;
        case '!':
            if (!evaluate(text, start + 1, end, inner, depth + 1)) return false;
            value = inner == 0 ? 1 : 0;
            return true;
        case '-':
            if (!evaluate(text, start + 1, end, inner, depth + 1)) return false;
            value = wrap(0u - static_cast<uint32_t>(inner));
            return true;
        default: break;
    }
    static const char lengthPrefix[] = "length(";
    const uint32_t prefixLength = sizeof(lengthPrefix) - 1;
    if (end - start >= prefixLength + 1 && std::memcmp(text + start, lengthPrefix, prefixLength) == 0 &&
        text[end - 1] == ')') {
        value = static_cast<int32_t>(end - 1 - (start + prefixLength));
        return true;
    }
    if (text[start] == '(') {
        if (end - start < 2 || text[end - 1] != ')') return false;
        return evaluate(text, start + 1, end - 1, value, depth + 1);
    }
    return parseNumber(text, start, end, value);
}

// The value of one operator applied to evaluated operands (both known to be numbers).
int32_t combine(int level, int32_t left, int32_t right) {
    const uint32_t a = static_cast<uint32_t>(left), b = static_cast<uint32_t>(right);
    switch (level) {
        case LOGICAL_OR: return left != 0 || right != 0 ? 1 : 0;
        case LOGICAL_AND: return left != 0 && right != 0 ? 1 : 0;
        case BIT_OR: return left | right;
        case BIT_XOR: return left ^ right;
        case BIT_AND: return left & right;
        case NOT_EQUAL: return left != right ? 1 : 0;
        case EQUAL: return left == right ? 1 : 0;
        case GREATER_EQUAL: return left >= right ? 1 : 0;
        case GREATER: return left > right ? 1 : 0;
        case LESS_EQUAL: return left <= right ? 1 : 0;
        case LESS: return left < right ? 1 : 0;
        case PLUS: return wrap(a + b);
        case MINUS: return wrap(a - b);
        case TIMES: return wrap(a * b);
        case DIVIDE:
            if (right == 0) {
                LOG_WARNING("Warning: Dividing by zero in string arithmetic evaluation.\n");
                return 0;
            }
            // The one quotient 32 bits cannot hold wraps instead of trapping.
            return left == INT32_MIN && right == -1 ? INT32_MIN : left / right;
        default:
            if (right == 0) {
                LOG_WARNING("Warning: Modulo with zero in string arithmetic evaluation.\n");
                return 0;
            }
            return right == -1 ? 0 : left % right;
    }
}

uint32_t trimEnd(const char* text, uint32_t start, uint32_t end) {
    while (end > start && isTrimmed(text[end - 1])) --end;
    return end;
}

bool evaluate(const char* text, uint32_t start, uint32_t end, int32_t& value, uint32_t depth) {
    if (depth > MAX_STRING_ARITHMETIC_DEPTH) return false;
    while (start < end && isTrimmed(text[start])) ++start;
    end = trimEnd(text, start, end);
    if (start == end) return false;

    // One scan from the right lists, for every level, its operators at parenthesis depth 0 up to
    // the point where the depth first drops below 0 (operators beyond it are abandoned, as a scan
    // per level would). The left side of a split scans exactly like the rest of this scan, so the
    // whole left-associative chain is taken from these lists in a loop; only right sides, signs
    // and parentheses nest, and only nesting counts against the depth bound.
    std::vector<uint32_t> positions[LEVEL_COUNT];
    int32_t parenthesisDepth = 0;
    for (uint32_t i = end; i-- > start;) {
        const char c = text[i];
        if (c == ')') {
            ++parenthesisDepth;
            continue;
        }
        if (c == '(') {
            if (--parenthesisDepth < 0) break;
            continue;
        }
        if (parenthesisDepth != 0) continue;
        // The levels whose operator begins with c (at most two).
        int candidates[2];
        int candidateCount = 0;
        switch (c) {
            case '|':
                candidates[candidateCount++] = LOGICAL_OR;
                candidates[candidateCount++] = BIT_OR;
                break;
            case '&':
                candidates[candidateCount++] = LOGICAL_AND;
                candidates[candidateCount++] = BIT_AND;
                break;
            case '^': candidates[candidateCount++] = BIT_XOR; break;
            case '!': candidates[candidateCount++] = NOT_EQUAL; break;
            case '=': candidates[candidateCount++] = EQUAL; break;
            case '>':
                candidates[candidateCount++] = GREATER_EQUAL;
                candidates[candidateCount++] = GREATER;
                break;
            case '<':
                candidates[candidateCount++] = LESS_EQUAL;
                candidates[candidateCount++] = LESS;
                break;
            case '+': candidates[candidateCount++] = PLUS; break;
            case '-': candidates[candidateCount++] = MINUS; break;
            case '*': candidates[candidateCount++] = TIMES; break;
            case '/': candidates[candidateCount++] = DIVIDE; break;
            case '%': candidates[candidateCount++] = MODULO; break;
            default: break;
        }
        for (int k = 0; k < candidateCount; ++k) {
            const char* op = levelOperators[candidates[k]];
            if (op[1] != 0 && (i + 1 >= end || text[i + 1] != op[1])) continue;
            positions[candidates[k]].push_back(i);  // in falling order
        }
    }

    // Walk down the left spine: each step splits [start, rangeEnd) at the rightmost operator of
    // the lowest level that stands inside it.
    struct Split {
        int level;
        uint32_t at;
        uint32_t rangeEnd;
    };
    std::vector<Split> spine;
    size_t next[LEVEL_COUNT] = {};
    uint32_t rangeEnd = end;
    while (rangeEnd > start) {
        int level = -1;
        for (int l = 0; l < LEVEL_COUNT; ++l) {
            const std::vector<uint32_t>& list = positions[l];
            const uint32_t width = levelOperators[l][1] != 0 ? 2 : 1;
            // A two-character operator must lie wholly inside the range; a '-' at its start is a sign.
            while (next[l] < list.size() &&
                   (list[next[l]] + width > rangeEnd || (l == MINUS && list[next[l]] == start))) {
                ++next[l];
            }
            if (level < 0 && next[l] < list.size()) level = l;
        }
        if (level < 0) break;
        const uint32_t at = positions[level][next[level]];
        spine.push_back({level, at, rangeEnd});
        rangeEnd = trimEnd(text, start, at);
    }
    if (spine.empty()) return evaluatePrimary(text, start, end, value, depth);

    // Fold from the innermost split outwards, in the order the recursive definition evaluates the
    // sides (left before right; both sides always, for their warnings).
    bool ok = rangeEnd > start && evaluatePrimary(text, start, rangeEnd, value, depth);
    for (size_t k = spine.size(); k-- > 0;) {
        const Split& split = spine[k];
        const uint32_t rightStart = split.at + static_cast<uint32_t>(std::strlen(levelOperators[split.level]));
        int32_t right = 0;
        const bool rightOk = evaluate(text, rightStart, split.rangeEnd, right, depth + 1);
        if (ok && rightOk) {
            value = combine(split.level, value, right);
        } else if (isComparison(split.level)) {
            value = compareStrings(split.level, text, start, split.at, rightStart, split.rangeEnd);
            ok = true;
        } else {
            ok = false;
        }
    }
    return ok;
}

}  // namespace

bool evaluateStringArithmetic(const char* text, uint32_t start, uint32_t end, int32_t& value) {
    if (text == nullptr || end <= start) return false;
    // Parentheses nested beyond the bound cannot evaluate; saying so at once keeps a hostile
    // 100,000-deep text from being rescanned at every level.
    int32_t depth = 0;
    for (uint32_t i = start; i < end; ++i) {
        if (text[i] == '(' && ++depth > static_cast<int32_t>(MAX_STRING_ARITHMETIC_DEPTH)) return false;
        if (text[i] == ')') --depth;
    }
    int32_t result;
    if (!evaluate(text, start, end, result, 0)) return false;
    value = result;
    return true;
}
