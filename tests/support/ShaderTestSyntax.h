#pragma once
// A C-like syntax for the shader preprocessor, used by its tests and its fuzz target: macros are
// bare identifiers with "(a, b)" argument lists and "$1" positional references, directives are
// lines "#name args", "//" and "/* */" comments vanish, "..." strings pass through unexpanded,
// and "<% ... %>" has its inside expanded and written without the delimiters.

#include <string>
#include <string_view>

#include "app/dravik/shadertools/ArenaString.h"
#include "app/dravik/shadertools/Preprocessor.h"

inline const PreprocessorSyntax& cLikeShaderSyntax() {
    static const PreprocessorSyntax syntax = [] {
        PreprocessorSyntax s;
        s.argStart = "(";
        s.argSeparator = ",";
        s.argEnd = ")";
        s.argRefPrefix = "$";
        s.quoteChar = '\\';
        s.stackChars = "([{";
        s.unstackChars = ")]}";
        s.metaStart = "\x0A\x02#";  // a line start (or newline), blanks, '#'
        s.metaEnd = "\x02\x0A";     // blanks, then the end of the line or input
        s.metaArgStart = "\x01";
        s.metaArgSeparator = "\x01";
        s.metaArgEnd = "\x02\x0A";
        s.metaStackChars = "([";
        s.metaUnstackChars = ")]";
        s.commentSpecs.push_back({"//", "\x0A", 0, 0, {0, 0, 0}});
        s.commentSpecs.push_back({"/*", "*/", 0, 0, {0, 0, 0}});
        s.commentSpecs.push_back({"\"", "\"", '\\', '\n', {3, 3, 3}});
        s.commentSpecs.push_back({"<%", "%>", 0, 0, {5, 1, 1}});
        s.operatorChars = defaultOperatorChars();
        s.bracketChars = defaultBracketChars();
        s.identifierChars = defaultIdentifierChars();
        return s;
    }();
    return syntax;
}

// One preprocessor with its arena, fed text after text; the macro table and the condition and
// line stacks persist between runs, as they do in the preprocessor.
class ShaderPreprocessorRunner {
public:
    enum class LineKeeping { None, Newlines, LineDirectives };

    explicit ShaderPreprocessorRunner(LineKeeping lineKeeping = LineKeeping::None)
        : arena(4096, 16, 16, 4), scope(arena), keeping(lineKeeping) {
        preprocessor.setSyntax(&cLikeShaderSyntax());
        preprocessor.addStandardDirectives();
        preprocessor.setWarningsEnabled(true);
    }

    // Runs text as file name; the output text, and ok set to run's result.
    std::string run(std::string_view text, bool* ok = nullptr, std::string_view name = "test.vsl") {
        char first[1024];
        OutputChunkList chunks(first, sizeof(first));
        PreprocessorOutput output(chunks);
        output.emitLineDirectives = keeping == LineKeeping::LineDirectives;
        output.syncByNewlines = keeping == LineKeeping::Newlines;
        preprocessor.setInput(text, name, output);
        bool result = preprocessor.run();
        if (ok != nullptr) *ok = result;
        return chunks.toString();
    }

    ArenaAllocator arena;
    ArenaScope scope;
    LineKeeping keeping;
    Preprocessor preprocessor;
};
