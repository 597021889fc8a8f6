#include "app/dravik/shadertools/StringArithmetic.h"

#include <climits>
#include <cstring>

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

bool evaluate(const char* text, uint32_t start, uint32_t end, int32_t& value, uint32_t depth) {
    if (depth > MAX_STRING_ARITHMETIC_DEPTH) return false;
    while (start < end && isTrimmed(text[start])) ++start;
    while (end > start && isTrimmed(text[end - 1])) --end;
    if (start == end) return false;

    // One scan from the right finds, for every level, its rightmost operator at depth 0 that
    // lies before (to the right of) the point where the depth first drops below 0; a level whose
    // operator only stands beyond that point is abandoned, as a scan per level would.
    uint32_t splitAt[LEVEL_COUNT];
    bool found[LEVEL_COUNT] = {};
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
            const int level = candidates[k];
            if (found[level]) continue;
            const char* op = levelOperators[level];
            if (op[1] != 0 && (i + 1 >= end || text[i + 1] != op[1])) continue;
            if (level == MINUS && i == start) continue;  // a sign, handled by the primary
            found[level] = true;
            splitAt[level] = i;
        }
        if (found[LOGICAL_OR]) break;  // the lowest level splits whatever lies further left
    }

    for (int level = 0; level < LEVEL_COUNT; ++level) {
        if (!found[level]) continue;
        const uint32_t leftEnd = splitAt[level];
        const uint32_t rightStart = splitAt[level] + static_cast<uint32_t>(std::strlen(levelOperators[level]));
        int32_t left = 0, right = 0;
        const bool leftOk = evaluate(text, start, leftEnd, left, depth + 1);
        const bool rightOk = evaluate(text, rightStart, end, right, depth + 1);
        if (!leftOk || !rightOk) {
            if (!isComparison(level)) return false;
            value = compareStrings(level, text, start, leftEnd, rightStart, end);
            return true;
        }
        const uint32_t a = static_cast<uint32_t>(left), b = static_cast<uint32_t>(right);
        switch (level) {
            case LOGICAL_OR: value = left != 0 || right != 0 ? 1 : 0; break;
            case LOGICAL_AND: value = left != 0 && right != 0 ? 1 : 0; break;
            case BIT_OR: value = left | right; break;
            case BIT_XOR: value = left ^ right; break;
            case BIT_AND: value = left & right; break;
            case NOT_EQUAL: value = left != right ? 1 : 0; break;
            case EQUAL: value = left == right ? 1 : 0; break;
            case GREATER_EQUAL: value = left >= right ? 1 : 0; break;
            case GREATER: value = left > right ? 1 : 0; break;
            case LESS_EQUAL: value = left <= right ? 1 : 0; break;
            case LESS: value = left < right ? 1 : 0; break;
            case PLUS: value = wrap(a + b); break;
            case MINUS: value = wrap(a - b); break;
            case TIMES: value = wrap(a * b); break;
            case DIVIDE:
                if (right == 0) {
                    LOG_WARNING("Warning: Dividing by zero in string arithmetic evaluation.\n");
                    value = 0;
                } else if (left == INT32_MIN && right == -1) {
                    value = INT32_MIN;  // the one quotient 32 bits cannot hold: wraps instead of trapping
                } else {
                    value = left / right;
                }
                break;
            default:
                if (right == 0) {
                    LOG_WARNING("Warning: Modulo with zero in string arithmetic evaluation.\n");
                    value = 0;
                } else if (right == -1) {
                    value = 0;
                } else {
                    value = left % right;
                }
                break;
        }
        return true;
    }
    return evaluatePrimary(text, start, end, value, depth);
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
