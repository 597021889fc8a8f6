/*
 * Implements the standard directives as handlers that keep no state of their own and act on the
 * Preprocessor passed to execute. A handler receives argument spans, reads them through spanText,
 * collectText or expansion, then changes the macro table, condition stack, line bookkeeping or
 * output. The conditional directives share one state per nesting level: 0 is live text, 1 is
 * skipped but still open to a later #elif or #else, 2 is skipped until #endif. An execute that
 * returns false has the failed flag set as well. addStandardDirectives enters the handlers by name
 * and has to run before a source can use them.
 */
#include "app/dravik/shadertools/PreprocessorMetaMacros.h"

#include <cstring>
#include <string>

#include "app/dravik/shadertools/StringArithmetic.h"

namespace {

// Returns a view into the caller's text, so that text must outlive the result. Text made up of
// nothing but the listed characters comes back empty.
std::string_view trimmed(std::string_view text, const char* characters = " \t\n") {
    while (!text.empty() && std::strchr(characters, text.front()) != nullptr) text.remove_prefix(1);
    while (!text.empty() && std::strchr(characters, text.back()) != nullptr) text.remove_suffix(1);
    return text;
}

// strchr also finds the terminating NUL of the list, so a zero character is ruled out first. A
// null list contains nothing.
bool inList(const char* list, char c) { return c != 0 && list != nullptr && std::strchr(list, c) != nullptr; }

// The expression of if, elif and eval: with two arguments the separator is part of it.
uint32_t expressionEnd(uint32_t arg1End, uint32_t arg2End, int32_t argCount) {
    // With arguments at [4,7) and [8,12) the result is 12, so the caller evaluates [4,12) and the
    // separator at 7 is kept.
    return argCount == 2 ? arg2End : arg1End;
}

// Expands a span of the current frame into out. The span is copied out first because positions
// only have meaning relative to the current frame, while the expansion reads its text as nested
// input.
void expandSpan(Preprocessor& pp, uint32_t start, uint32_t end, ArenaString& out, bool syncByNewlines = false) {
    const std::string text = pp.spanText(start, end);
    pp.expandToString(text.data(), static_cast<uint32_t>(text.size()), false, 0, out, syncByNewlines);
}

// Returns false when the text is not an arithmetic expression. The length is passed explicitly, so
// slices of a larger string work without a terminator.
bool evaluate(std::string_view text, int32_t& value) {
    return evaluateStringArithmetic(text.data(), 0, static_cast<uint32_t>(text.size()), value);
}

// Whether a value holds a positional reference (prefix and a digit 1-9; quoted characters do not count).
bool holdsArgumentReference(Preprocessor& pp, std::string_view value) {
    const PreprocessorSyntax& syntax = pp.syntax();
    const char* prefix = syntax.argRefPrefix;
    const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // The quote character and the one after it are passed together, so a quoted prefix cannot
        // start a reference.
        if (syntax.quoteChar != 0 && value[i] == syntax.quoteChar) {
            ++i;
            continue;
        }
        // With the prefix "$", the value "a$1" matches at index 1 and "$0" does not, as references
        // count from 1. A null or empty prefix makes a bare digit from 1 to 9 count as a
        // reference.
        if (value.compare(i, prefixLength, prefix ? prefix : "") == 0 && i + prefixLength < value.size()) {
            const char digit = value[i + prefixLength];
            if (digit >= '1' && digit <= '9') return true;
        }
    }
    return false;
}

// Shared by define and defeval once the name is known and the value made.
bool defineWithParameters(Preprocessor& pp, std::string_view name, std::string_view value, uint32_t paramCount,
                          const uint32_t* paramStarts, const uint32_t* paramEnds, const char* namedArgsError) {
    // Any earlier definition is dropped first, so defining a name again replaces its value and its
    // parameters together.
    pp.undefineMacro(name);
    Macro* macro = new Macro();
    macro->name.assign(name);
    macro->value.assign(value);
    macro->noComments = pp.currentNoComments() ? 1 : 0;
    // The macro table owns the macro from here on. The pointer is still used below to fill in the
    // argument mode and the parameter names.
    pp.defineMacro(macro);
    if (paramCount == 0) {
        // Without a parameter list the body decides how the macro is called. With the prefix "$",
        // the body "a$1" gives mode 0 and takes positional arguments, while the body "3" gives
        // ARGS_NONE and the name expands without a list.
        macro->argMode = holdsArgumentReference(pp, value) ? 0 : Macro::ARGS_NONE;
        return true;
    }
    // Empty brackets after the name arrive as one blank parameter, not as none, so that case is
    // told apart here before the span is checked as an identifier.
    if (paramCount == 1) {
        uint32_t s = paramStarts[0], e = paramEnds[0];
        pp.trimSpan(s, e);
        if (s == e) {
            macro->argMode = 0;  // an empty parameter list
            return true;
        }
    }
    macro->argMode = static_cast<int32_t>(paramCount);
    for (uint32_t i = 0; i < paramCount; ++i) {
        uint32_t s = paramStarts[i], e = paramEnds[i];
        pp.trimSpan(s, e);
        if (!pp.isIdentifierSpan(s, e)) {
            pp.reportError(namedArgsError);
            return false;
        }
        // Names are stored in the order they were declared, so paramNames[i] belongs to the
        // parameter at position i.
        ArenaString parameter;
        parameter.assign(pp.spanText(s, e));
        macro->paramNames.push_back(std::move(parameter));
    }
    return true;
}

}  // namespace

bool PreprocessorMetaMacroDefine::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t arg2Start,
                                          uint32_t arg2End, int32_t argCount, uint32_t paramCount,
                                          const uint32_t* paramStarts, const uint32_t* paramEnds) {
    if (pp.isSkipping()) return true;
    pp.trimSpan(arg1Start, arg1End);
    if (!pp.isIdentifierSpan(arg1Start, arg1End)) {
        pp.reportError("#define requires an identifier");
        return false;
    }
    ArenaString value;
    // The body is collected without being expanded, so macros named in it take the values they
    // have when this macro is used. With no second argument the value stays empty and the name
    // still counts as defined.
    if (argCount >= 2) pp.collectText(arg2Start, arg2End, 0, value);
    return defineWithParameters(pp, pp.spanText(arg1Start, arg1End), value.view(), paramCount, paramStarts, paramEnds,
                                "#define with named args needs identifiers as arg names");
}

bool PreprocessorMetaMacroDefeval::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t arg2Start,
                                           uint32_t arg2End, int32_t argCount, uint32_t paramCount,
                                           const uint32_t* paramStarts, const uint32_t* paramEnds) {
    if (pp.isSkipping()) return true;
    pp.trimSpan(arg1Start, arg1End);
    if (!pp.isIdentifierSpan(arg1Start, arg1End)) {
        pp.reportError("#defeval requires an identifier");
        return false;
    }
    ArenaString value;
    // Unlike #define, the value is expanded now, so later changes to the macros it mentions no
    // longer affect it.
    if (argCount >= 2) expandSpan(pp, arg2Start, arg2End, value);
    // A value that expands to exactly this word cancels the directive. The return comes before the
    // old definition is removed, so an existing macro of that name keeps its value.
    if (value.view() == "#undefeval") return true;
    return defineWithParameters(pp, pp.spanText(arg1Start, arg1End), value.view(), paramCount, paramStarts, paramEnds,
                                "#defeval with named args needs identifiers as arg names");
}

bool PreprocessorMetaMacroUndef::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t, uint32_t,
                                         int32_t argCount, uint32_t, const uint32_t*, const uint32_t*) {
    if (pp.isSkipping()) return true;
    if (argCount == 2) pp.reportWarning("extra argument to #undef ignored");
    pp.trimSpan(arg1Start, arg1End);
    if (!pp.isIdentifierSpan(arg1Start, arg1End)) {
        pp.reportError("#undef requires an identififier");
        return false;
    }
    // The name is taken from the source as written and is not expanded, otherwise a macro would be
    // replaced by its value before it could be removed.
    pp.undefineMacro(pp.spanText(arg1Start, arg1End));
    return true;
}

namespace {
// Shared by #ifdef (wanted is true) and #ifndef (wanted is false).
bool conditionalOnDefinition(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, int32_t argCount, bool wanted,
                             const char* extraWarning, const char* identifierError) {
    // The level is pushed even inside a skipped branch, so that the matching #endif closes this
    // level and not an enclosing one. When the new level is already skipping, the name is not
    // looked at.
    pp.pushCondition();
    if (pp.isSkipping()) return true;
    if (argCount == 2) pp.reportWarning(extraWarning);
    pp.trimSpan(arg1Start, arg1End);
    if (!pp.isIdentifierSpan(arg1Start, arg1End)) {
        pp.reportError(identifierError);
        return false;
    }
    const bool defined = pp.findMacro(pp.spanText(arg1Start, arg1End)) != nullptr;
    // For #ifdef a defined name gives true == true and state 0. For #ifndef the same name gives
    // true == false and state 1, which leaves a following #elif or #else free to take over.
    pp.setConditionState(defined == wanted ? 0 : 1);
    return true;
}
}  // namespace

bool PreprocessorMetaMacroIfdef::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t, uint32_t,
                                         int32_t argCount, uint32_t, const uint32_t*, const uint32_t*) {
    return conditionalOnDefinition(pp, arg1Start, arg1End, argCount, true, "extra argument to #ifdef ignored",
                                   "#ifdef requires an identififier");
}

bool PreprocessorMetaMacroIfndef::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t, uint32_t,
                                          int32_t argCount, uint32_t, const uint32_t*, const uint32_t*) {
    return conditionalOnDefinition(pp, arg1Start, arg1End, argCount, false, "extra argument to #ifndef ignored",
                                   "#ifndef requires an identififier");
}

bool PreprocessorMetaMacroIf::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t,
                                      uint32_t arg2End, int32_t argCount, uint32_t, const uint32_t*, const uint32_t*) {
    // Pushed before the skip test, as in conditionalOnDefinition, to keep nested #if and #endif
    // pairs balanced. A condition in skipped text is never evaluated, so it cannot raise errors
    // there.
    pp.pushCondition();
    if (pp.isSkipping()) return true;
    const int32_t value = pp.evaluateCondition(arg1Start, expressionEnd(arg1End, arg2End, argCount));
    // Only a positive value opens the branch. A negative one counts as false, which differs from
    // C.
    pp.setConditionState(value <= 0 ? 1 : 0);
    return !pp.hasFailed();
}

bool PreprocessorMetaMacroElif::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t,
                                        uint32_t arg2End, int32_t argCount, uint32_t, const uint32_t*,
                                        const uint32_t*) {
    const uint32_t depth = pp.getConditionDepth();
    if (depth == 0) {
        pp.reportError("#elif without #if");
        return false;
    }
    // When the enclosing level is skipped, no branch here may open, so the state stays as it is
    // and the condition is not evaluated.
    if (pp.getConditionState(depth - 1) != 0) return true;
    if (pp.getConditionState(depth) == 1) {
        // The level is made live while the condition is evaluated, because directives and
        // expansion consult isSkipping. The result then replaces this temporary state.
        pp.setConditionState(0);
        const int32_t value = pp.evaluateCondition(arg1Start, expressionEnd(arg1End, arg2End, argCount));
        pp.setConditionState(value <= 0 ? 1 : 0);
    } else {
        // A branch has already been taken (state 0) or the group is already finished (state 2).
        // State 2 keeps later #elif and #else branches closed even if their conditions hold.
        pp.setConditionState(2);
    }
    return !pp.hasFailed();
}

bool PreprocessorMetaMacroElse::execute(Preprocessor& pp, uint32_t, uint32_t, uint32_t, uint32_t, int32_t argCount,
                                        uint32_t, const uint32_t*, const uint32_t*) {
    if (!pp.isSkipping() && argCount != 0) pp.reportWarning("extra argument to #else ignored");
    const uint32_t depth = pp.getConditionDepth();
    // The branch flips only if the enclosing level is live; otherwise an #else inside a skipped
    // block would switch text on.
    if (depth > 0 && pp.getConditionState(depth - 1) == 0) {
        // State 2 is deliberately left alone. In #if 1, #elif 1, #else the state goes 0, 2, 2, so
        // the last branch stays skipped.
        const int32_t state = pp.getConditionState(depth);
        if (state == 0)
            pp.setConditionState(1);
        else if (state == 1)
            pp.setConditionState(0);
    }
    return true;
}

bool PreprocessorMetaMacroEndif::execute(Preprocessor& pp, uint32_t, uint32_t, uint32_t, uint32_t, int32_t argCount,
                                         uint32_t, const uint32_t*, const uint32_t*) {
    // Tested before the pop, so the warning depends on the branch being closed and not on the one
    // that becomes current afterwards.
    if (!pp.isSkipping() && argCount != 0) pp.reportWarning("extra argument to #endif ignored");
    // Pops in skipped text too, matching the push that the opening directive made there.
    pp.popCondition();
    return !pp.hasFailed();
}

bool PreprocessorMetaMacroEval::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t,
                                        uint32_t arg2End, int32_t argCount, uint32_t, const uint32_t*,
                                        const uint32_t*) {
    if (pp.isSkipping()) return true;
    ArenaString expanded;
    // Macros are expanded before the arithmetic, so the expression may be built from macro values.
    expandSpan(pp, arg1Start, expressionEnd(arg1End, arg2End, argCount), expanded);
    int32_t value = 0;
    if (evaluate(expanded.view(), value)) {
        pp.write(std::to_string(value));
        return true;
    }
    // Text that is not arithmetic is expanded a second time and written as text, so macro calls
    // produced by the first expansion are resolved as well.
    ArenaString again;
    pp.expandToString(expanded.c_str(), expanded.size(), false, 0, again, false);
    pp.write(again.view());
    return true;
}

bool PreprocessorMetaMacroFor::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t arg2Start,
                                       uint32_t arg2End, int32_t argCount, uint32_t, const uint32_t*, const uint32_t*) {
    if (argCount < 2) {
        pp.reportError("#for needs 2 parameters");
        return false;
    }
    if (pp.isSkipping()) return true;
    const char* invalid = "#for invalid param format";
    pp.trimSpan(arg1Start, arg1End);
    ArenaString headText;
    // The head is expanded before it is split, so the bounds, the step and even the whole head may
    // come from macros.
    expandSpan(pp, arg1Start, arg1End, headText);
    std::string_view head = headText.view();
    const PreprocessorSyntax& syntax = pp.syntax();
    if (head.empty()) {
        pp.reportError(invalid);
        return false;
    }
    // Brackets around the head are optional, but an opening one needs a closing one at the very
    // end. "(i=0,3)" becomes "i=0,3".
    if (inList(syntax.metaStackChars, head.front())) {
        if (head.size() < 2 || !inList(syntax.metaUnstackChars, head.back())) {
            pp.reportError(invalid);
            return false;
        }
        head = head.substr(1, head.size() - 2);
    }
    // For "i=0,3" the equals sign is at 1 and the comma at 3, giving the name "i", start 0 and end
    // 3. The upper bound is required, so a head without a comma after the equals sign is rejected.
    const size_t equals = head.find('=');
    const size_t firstComma = equals == std::string_view::npos ? std::string_view::npos : head.find(',', equals + 1);
    if (firstComma == std::string_view::npos) {
        pp.reportError(invalid);
        return false;
    }
    const size_t secondComma = head.find(',', firstComma + 1);
    const std::string name(trimmed(head.substr(0, equals), " \t\n\r"));
    // The step stays 1 when there is no second comma. A step of 0 is refused below because the
    // counter would never reach its end.
    int32_t start = 0, end = 0, step = 1;
    const bool ok =
        !name.empty() && evaluate(head.substr(equals + 1, firstComma - equals - 1), start) &&
        evaluate(head.substr(firstComma + 1, secondComma == std::string_view::npos ? std::string_view::npos
                                                                                   : secondComma - firstComma - 1),
                 end) &&
        (secondComma == std::string_view::npos || evaluate(head.substr(secondComma + 1), step)) && step != 0;
    if (!ok) {
        pp.reportError(invalid);
        return false;
    }
    if (pp.findMacro(name) != nullptr) {
        // The earlier definition is not saved, so the name is undefined once the loop is over,
        // even if the loop makes no passes.
        pp.undefineMacro(name);
        pp.reportWarning("#for loop variable already defined");
    }
    // A 64-bit counter: a bound within one step of the 32-bit limits ends the loop there.
    for (int64_t v = start; step > 0 ? v <= end : v >= end; v += step) {
        // The end is inclusive: "i=0,3" makes four passes, "i=10,0,-5" passes 10, 5 and 0, and
        // "i=3,0" makes none. The table takes ownership of the counter and each pass removes it
        // again, so each needs a new macro.
        Macro* counter = new Macro();
        counter->name.assign(name);
        counter->value.assign(std::to_string(v));
        counter->argMode = 0;
        counter->noComments = pp.currentNoComments() ? 1 : 0;
        pp.defineMacro(counter);
        ArenaString body;
        // The body is expanded anew on each pass, since the counter's current value has to be
        // substituted into it.
        expandSpan(pp, arg2Start, arg2End, body, true);
        std::string_view text = body.view();
        // Brackets around the body are removed after expansion. A closing one is removed only if
        // an opening one was found, so a body that merely ends in a bracket keeps it.
        if (!text.empty() && inList(syntax.metaStackChars, text.front())) {
            text.remove_prefix(1);
            if (!text.empty() && inList(syntax.metaUnstackChars, text.back())) text.remove_suffix(1);
        }
        if (!text.empty()) {
            // The output is brought in step with the current input line before each copy, as the
            // previous copy may have moved the output's line count on.
            pp.sync(pp.outputName(), pp.currentReadLine());
            if (!pp.isSkipping()) pp.write(text);
        }
        // Removed before the failure test, so the counter does not stay in the table when an error
        // ends the loop early.
        pp.undefineMacro(name);
        if (pp.hasFailed()) return false;
    }
    return true;
}

bool PreprocessorMetaMacroLine::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t arg2Start,
                                        uint32_t arg2End, int32_t argCount, uint32_t, const uint32_t*,
                                        const uint32_t*) {
    std::string name(pp.currentName());
    uint32_t expressionStart = arg1Start, expressionStop = arg1End;
    // With two arguments the first is the name and the second the line. With one, the argument is
    // the line and the current name is kept.
    if (argCount == 2) {
        pp.trimSpan(arg1Start, arg1End);
        std::string text = pp.spanText(arg1Start, arg1End);
        if (!text.empty() && text.front() == '"') text.erase(0, 1);
        if (!text.empty() && text.back() == '"') text.pop_back();
        name = text;
        expressionStart = arg2Start;
        expressionStop = arg2End;
    }
    // Evaluated even inside a skipped branch.
    pp.pushCondition();
    // If the push itself failed there is no temporary level, so setting the state would alter the
    // enclosing branch.
    if (pp.hasFailed()) return false;
    pp.setConditionState(0);
    const int32_t value = pp.evaluateCondition(expressionStart, expressionStop);
    pp.popCondition();
    pp.setCurrentName(name);
    pp.setCurrentReadLine(static_cast<uint32_t>(value) - 1);
    return !pp.hasFailed();
}

bool PreprocessorMetaMacroPushLine::execute(Preprocessor& pp, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, uint32_t,
                                            const uint32_t*, const uint32_t*) {
    // Neither this nor #popline tests isSkipping, so pairs inside a skipped branch still balance.
    pp.pushLine();
    return true;
}

bool PreprocessorMetaMacroPopLine::execute(Preprocessor& pp, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, uint32_t,
                                           const uint32_t*, const uint32_t*) {
    // popLine reports an empty stack by returning false, which means a #popline without an earlier
    // #pushline.
    if (!pp.popLine()) {
        pp.reportError("#popline is mismatched");
        return false;
    }
    return true;
}

bool PreprocessorMetaMacroInclude::execute(Preprocessor& pp, uint32_t arg1Start, uint32_t arg1End, uint32_t, uint32_t,
                                           int32_t, uint32_t, const uint32_t*, const uint32_t*) {
    if (pp.isSkipping()) return true;
    pp.trimSpan(arg1Start, arg1End);
    std::string path = pp.spanText(arg1Start, arg1End);
    bool quoted = false;
    // The delimiters are removed and only the quoted flag tells the callback which form was used.
    // A path with neither form is passed on unchanged as unquoted.
    if (!path.empty() && path.front() == '"') {
        path.erase(0, 1);
        if (!path.empty() && path.back() == '"') path.pop_back();
        quoted = true;
    } else if (!path.empty() && path.front() == '<') {
        path.erase(0, 1);
        if (!path.empty() && path.back() == '>') path.pop_back();
    }
    std::string text;
    if (pp.callInclude(path, quoted, text)) {
        // Carriage returns are dropped so that lines end in a plain newline, the character the
        // syntax patterns and line counting work with.
        std::string clean;
        clean.reserve(text.size());
        for (char c : text) {
            if (c != '\r') clean.push_back(c);
        }
        pp.writeChar('\n');
        // The copy must stay alive until the nested run returns. The path becomes the name of the
        // included frame.
        pp.runIncludedText(clean.data(), static_cast<uint32_t>(clean.size()), path);
        return !pp.hasFailed();
    }
    std::string message = "#include file not found: " + path;
    if (message.size() > 511) message.resize(511);
    pp.reportError(message.c_str());
    return false;
}

void Preprocessor::addStandardDirectives() {
    // addMetaMacro does not take ownership, so the handlers are static and outlive the
    // preprocessors that use them. One set can serve several preprocessors because what a
    // directive changes is kept in the Preprocessor it is given.
    static PreprocessorMetaMacroDefine define;
    static PreprocessorMetaMacroUndef undef;
    static PreprocessorMetaMacroIfdef ifdef;
    static PreprocessorMetaMacroIfndef ifndef;
    static PreprocessorMetaMacroElse elseDirective;
    static PreprocessorMetaMacroEndif endif;
    static PreprocessorMetaMacroIf ifDirective;
    static PreprocessorMetaMacroElif elif;
    static PreprocessorMetaMacroEval eval;
    static PreprocessorMetaMacroDefeval defeval;
    static PreprocessorMetaMacroFor forDirective;
    static PreprocessorMetaMacroLine line;
    static PreprocessorMetaMacroPushLine pushline;
    static PreprocessorMetaMacroPopLine popline;
    static PreprocessorMetaMacroInclude include;
    addMetaMacro("define", &define);
    addMetaMacro("undef", &undef);
    addMetaMacro("ifdef", &ifdef);
    addMetaMacro("ifndef", &ifndef);
    addMetaMacro("else", &elseDirective);
    addMetaMacro("endif", &endif);
    addMetaMacro("if", &ifDirective);
    addMetaMacro("elif", &elif);
    addMetaMacro("eval", &eval);
    addMetaMacro("defeval", &defeval);
    addMetaMacro("for", &forDirective);
    addMetaMacro("line", &line);
    addMetaMacro("pushline", &pushline);
    addMetaMacro("popline", &popline);
    addMetaMacro("include", &include);
}
