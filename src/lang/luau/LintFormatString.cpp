// Format strings, patterns and date formats given to the string and os libraries.
#include "lang/luau/LintContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Luau {

namespace {

// ---- format strings and patterns ------------------------------------------------------------

class LintFormatString : public AstVisitor {
public:
    explicit LintFormatString(LintContext& contextArg) : context(contextArg) {}

    // Setting bit 0x20 folds upper case onto lower case, and characters below 'a' wrap to large
    // unsigned values, so one comparison covers both ends of the range.
    static bool isAlpha(char ch) { return unsigned((ch | ' ') - 'a') < 26; }
    static bool isDigit(char ch) { return unsigned(ch - '0') < 10; }

    static const char* checkStringFormat(std::string_view s) {
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '%') continue;
            ++i;
            // "%%" is a literal percent sign; the loop increment steps past its second character.
            if (i < s.size() && s[i] == '%') continue;
            while (i < s.size() && s[i] && std::strchr("-+ #0", s[i])) ++i;
            // Width, and precision below, take at most two digits. In "%123d" the 3 is left over
            // and is then rejected as the specifier.
            for (int k = 0; k < 2 && i < s.size() && isDigit(s[i]); ++k) ++i;
            if (i < s.size() && s[i] == '.') {
                ++i;
                for (int k = 0; k < 2 && i < s.size() && isDigit(s[i]); ++k) ++i;
            }
            if (i == s.size()) return "unfinished format specifier";
            // strchr also matches the terminating zero of its list, so a zero character in the
            // string has to be ruled out first.
            if (!s[i] || !std::strchr("cdiouxXeEfgGqs", s[i]))
                return "invalid format specifier: must be a string format specifier or %";
        }
        return nullptr;
    }

    // With fixed set, as for packsize, formats whose length depends on the data are refused.
    static const char* checkStringPack(std::string_view s, bool fixed) {
        for (size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (!c || !std::strchr("<>=!bBhHlLjJTiIfdnczsxX ", c))
                return "unexpected character; must be a pack specifier or space";
            // The other options may leave their size out, but "c" has no default.
            if (c == 'c' && (i + 1 == s.size() || !isDigit(s[i + 1])))
                return "fixed-sized string format must specify the size";
            if (c == 'X' && (i + 1 == s.size() || (s[i + 1] && std::strchr("<>=!zX ", s[i + 1]))))
                return "X must be followed by a size specifier";
            if (fixed && (c == 'z' || c == 's')) return "pack specifier must be fixed-size";
            if ((c == '!' || c == 'i' || c == 'I' || c == 'c' || c == 's') && i + 1 < s.size() && isDigit(s[i + 1])) {
                unsigned v = 0;
                // Stops before v * 10 + 9 could pass INT_MAX. A digit still waiting after the loop
                // means the number is too large.
                while (i + 1 < s.size() && isDigit(s[i + 1]) && v <= (INT_MAX - 9) / 10) {
                    v = v * 10 + unsigned(s[i + 1] - '0');
                    ++i;
                }
                if (i + 1 < s.size() && isDigit(s[i + 1])) return "size specifier is too large";
                // "c" gives a string length and may be any size, zero included; for the others the
                // number is a byte count from 1 to 16, so "i16" passes and "i17" does not.
                if (c != 'c' && (v == 0 || v > 16)) return "integer size must be in range [1,16]";
            }
        }
        return nullptr;
    }

    static constexpr const char* kMagic = "^$()%.[]*+-?)";
    static constexpr const char* kClasses = "acdglpsuwxz";

    // Checks the inside of a set, without its brackets. checkStringMatch has already found the end
    // of it.
    static const char* checkMatchSet(std::string_view s) {
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%') {
                ++i;
                if (i == s.size()) return "unfinished character class";
                if (isDigit(s[i])) return "sets can not contain capture references";
                if (isAlpha(s[i])) {
                    // The class letters are listed in lower case; folding the letter also admits
                    // the upper-case inverses such as %A.
                    if (!std::strchr(kClasses, s[i] | ' '))
                        return "invalid character class, must refer to a defined class or its inverse";
                } else if (!s[i] || !std::strchr(kMagic, s[i]))
                    return "expected a magic character after %";
                // A range needs single characters at both ends, so an escape is refused directly
                // before a '-' and, in the branch below, directly after one.
                if (i + 1 < s.size() && s[i + 1] == '-') return "character range can't include character sets";
            } else if (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '%')
                return "character range can't include character sets";
        }
        return nullptr;
    }

    static const char* checkStringMatch(std::string_view s, int* outCaptures = nullptr) {
        // Numbers of the captures opened but not yet closed, innermost last; total counts all
        // those opened so far.
        std::vector<int> open;
        int total = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%') {
                ++i;
                if (i == s.size()) return "unfinished character class";
                if (isDigit(s[i])) {
                    if (s[i] == '0') return "invalid capture reference, must be 1-9";
                    int index = s[i] - '0';
                    // "(a)%1" passes. In "%1(a)" total is still 0 at the reference, and in "(a%1)"
                    // capture 1 is still open, so both are refused.
                    if (index > total) return "invalid capture reference, must refer to a valid capture";
                    for (int o : open)
                        if (o == index) return "invalid capture reference, must refer to a closed capture";
                } else if (isAlpha(s[i])) {
                    if (s[i] == 'b') {
                        if (i + 2 >= s.size()) return "missing brace characters for balanced match";
                        // Skips the two delimiters of %b; otherwise the "(" of "%b()" would be
                        // counted as a capture.
                        i += 2;
                    } else if (s[i] == 'f') {
                        // Looks ahead without advancing, so that the next round of the loop parses
                        // the set itself.
                        if (i + 1 >= s.size() || s[i + 1] != '[') return "missing set after a frontier pattern";
                    } else if (!std::strchr(kClasses, s[i] | ' '))
                        return "invalid character class, must refer to a defined class or its inverse";
                } else if (!s[i] || !std::strchr(kMagic, s[i]))
                    return "expected a magic character after %";
            } else if (s[i] == '[') {
                size_t j = i + 1;
                if (j < s.size() && s[j] == '^') ++j;
                // A "]" straight after "[" or "[^" is a member of the set and does not close it.
                if (j < s.size() && s[j] == ']') ++j;
                while (j < s.size() && s[j] != ']') {
                    // Steps over an escaped character, so the "]" in "[%]x]" does not end the set
                    // and checkMatchSet receives "%]x".
                    if (j + 1 < s.size() && s[j] == '%') ++j;
                    ++j;
                }
                if (j >= s.size()) return "expected ] at the end of the string to close a set";
                if (const char* e = checkMatchSet(s.substr(i + 1, j - i - 1))) return e;
                // Leaves i on the closing bracket, and the loop increment moves past it.
                i = j;
            } else if (s[i] == '(') {
                ++total;
                open.push_back(total);
            } else if (s[i] == ')') {
                if (open.empty()) return "unexpected ) without a matching (";
                open.pop_back();
            }
        }
        if (!open.empty()) return "expected ) at the end of the string to close a capture";
        // Written on success alone; after an error the caller keeps the value it started with.
        if (outCaptures) *outCaptures = total;
        return nullptr;
    }

    // A negative captures means the count is unknown, and then just the form of the references is
    // checked. With two captures "%2" passes and "%3" does not.
    static const char* checkStringReplace(std::string_view s, int captures) {
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '%') continue;
            ++i;
            if (i == s.size()) return "unfinished replacement";
            if (s[i] != '%' && !isDigit(s[i])) return "unexpected replacement character; must be a digit or %";
            if (isDigit(s[i]) && captures >= 0 && s[i] - '0' > captures)
                return "invalid capture index, must refer to pattern capture";
        }
        return nullptr;
    }

    // Text outside the % sequences is not interpreted, apart from the refusal of zero characters.
    static const char* checkDateFormat(std::string_view s) {
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%') {
                ++i;
                if (i == s.size()) return "unfinished replacement";
                if (s[i] != '%' && (!s[i] || !std::strchr("aAbBcdHIjmMpSUwWxXyYzZ", s[i])))
                    return "unexpected replacement character; must be a date format specifier or %";
            }
            if (i < s.size() && s[i] == 0) return "date format can not contain null characters";
        }
        return nullptr;
    }

    void warn(AstExprConstantString* at, const char* what, const char* error) {
        context.emit(LintWarning::Code_FormatString, at->location, format("%s: %s", what, error));
    }

    // `self` is the string operated on; `args` the arguments after it
    void matchStringCall(std::string_view name, AstExpr* self, const std::vector<AstExpr*>& args) {
        if (name == "format") {
            if (AstExprConstantString* fmt = self->as<AstExprConstantString>())
                if (const char* e = checkStringFormat(fmt->view())) warn(fmt, "Invalid format string", e);
        } else if (name == "pack" || name == "packsize" || name == "unpack") {
            if (AstExprConstantString* fmt = self->as<AstExprConstantString>())
                if (const char* e = checkStringPack(fmt->view(), name == "packsize"))
                    warn(fmt, "Invalid pack format", e);
        } else if ((name == "match" || name == "gmatch") && !args.empty()) {
            if (AstExprConstantString* pat = args[0]->as<AstExprConstantString>())
                if (const char* e = checkStringMatch(pat->view())) warn(pat, "Invalid match pattern", e);
        } else if (name == "find" && args.size() >= 3) {
            // find with a plain flag of true searches for the text itself
            AstExprConstantBool* plain = args[2]->as<AstExprConstantBool>();
            // The arguments after the subject are pattern, start and plain flag. The pattern is
            // checked if the flag is a literal false, since a computed flag might be true at run
            // time.
            if (plain && !plain->value)
                if (AstExprConstantString* pat = args[0]->as<AstExprConstantString>())
                    if (const char* e = checkStringMatch(pat->view())) warn(pat, "Invalid match pattern", e);
        } else if (name == "gsub" && args.size() > 1) {
            // Stays -1 if the pattern is not a constant or has an error, which turns off the upper
            // bound in checkStringReplace.
            int captures = -1;
            if (AstExprConstantString* pat = args[0]->as<AstExprConstantString>())
                if (const char* e = checkStringMatch(pat->view(), &captures)) warn(pat, "Invalid match pattern", e);
            if (AstExprConstantString* rep = args[1]->as<AstExprConstantString>())
                if (const char* e = checkStringReplace(rep->view(), captures))
                    warn(rep, "Invalid match replacement", e);
        }
    }

    // Handles both `("%d"):format(x)` and `string.format("%d", x)`, bringing them to the same
    // shape: the subject string first, then the remaining arguments.
    bool visit(AstExprCall* node) override {
        AstExprIndexName* func = node->func->as<AstExprIndexName>();
        if (!func) return true;
        if (node->self) {
            AstExpr* self = stripGroups(func->expr);
            // A method call is considered just on a literal, because any other receiver might not
            // be a string and could have its own method of that name.
            if (self->is<AstExprConstantString>())
                matchStringCall(func->index.value, self, std::vector<AstExpr*>(node->args.begin(), node->args.end()));
            return true;
        }
        // The library has to be a global; a local variable named string is a different kind of
        // node and is passed over.
        AstExprGlobal* lib = func->expr->as<AstExprGlobal>();
        if (!lib) return true;
        if (lib->name == "string" && node->args.size > 0)
            matchStringCall(func->index.value, node->args[0],
                            std::vector<AstExpr*>(node->args.begin() + 1, node->args.end()));
        else if (lib->name == "os" && func->index == "date" && node->args.size > 0)
            if (AstExprConstantString* fmt = node->args[0]->as<AstExprConstantString>())
                if (const char* e = checkDateFormat(fmt->view())) warn(fmt, "Invalid date format", e);
        // Continues into the arguments, where further calls may be nested.
        return true;
    }

private:
    LintContext& context;
};

}  // namespace

void runFormatString(LintContext& context, AstStat* root) {
    LintFormatString pass(context);
    root->visit(&pass);
}

}  // namespace Luau
