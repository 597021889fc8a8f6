#pragma once
// A configurable text preprocessor for shading-language sources. The syntax (how macro calls,
// argument lists, directives, comments and strings are written) comes from a PreprocessorSyntax;
// the preprocessor expands user macros with positional or named parameters, dispatches
// directives by name to PreprocessorMetaMacro handlers, keeps a stack of conditional states,
// follows nested input (macro values, expanded strings, included files) as a stack of frames and
// keeps the output's line numbers in step with the input by newlines or "#line" lines. Errors and
// warnings go to the log with the file name and line.
//
// Every ArenaString here grows in the calling thread's current arena: push one (ArenaScope) that
// outlives the preprocessor's macro table before the first run.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dravik/shadertools/ArenaString.h"

class File;
class Preprocessor;

// 256-bit character set.
struct CharSet {
    uint32_t bits[8] = {};
    bool contains(unsigned char c) const { return (bits[c >> 5] >> (c & 31)) & 1u; }
    void add(unsigned char c) { bits[c >> 5] |= 1u << (c & 31); }
};

// Builds a set from a pattern: literal bytes (0x20-0x7F, 0xA0-0xFF), ranges "a-c" and the
// special codes 1, 3, 5, 6, 7, 9 and 10; other codes log a warning and end the building.
void buildCharSet(const char* pattern, CharSet& out);

// The default operator, bracket and identifier sets, built at start-up.
const CharSet& defaultOperatorChars();
const CharSet& defaultBracketChars();
const CharSet& defaultIdentifierChars();

// A comment or string. flags[context]: exactly 1: not recognised; bit 1: the text between the
// delimiters is written; bit 2: the delimiters are written; bit 4: the text is macro-expanded
// first; 0: a comment, nothing is written. Context 0 is ordinary text and directive arguments,
// context 1 the arguments of a macro call.
struct CommentSpec {
    const char* start = "";
    const char* end = "";
    char escapeChar = 0;
    char warnChar = 0;
    int32_t flags[3] = {};
};

// Patterns are NUL-terminated; a byte with bit 5 or 6 set stands for itself, any other byte is a
// special code (low five bits) negated by bit 7: 1 one or more blanks, 2 zero or more blanks, 3
// one or more white-space characters, 4 zero or more, 5 a letter, 6 a letter or white space, 7 a
// digit, 8 an identifier character, 9 a tab, 10 a newline (or the start of a line at position 0,
// or the end of the input as the pattern's last byte), 11 an operator, 12 an operator or bracket.
struct PreprocessorSyntax {
    const char* macroStart = "";
    const char* macroEnd = "";
    const char* argStart = "";
    const char* argSeparator = "";
    const char* argEnd = "";
    const char* argRefPrefix = "";
    char quoteChar = 0;
    const char* stackChars = "";
    const char* unstackChars = "";
    const char* metaStart = "";
    const char* metaEnd = "";
    const char* metaArgStart = "";
    const char* metaArgSeparator = "";
    const char* metaArgEnd = "";
    const char* metaStackChars = "";
    const char* metaUnstackChars = "";
    std::vector<CommentSpec> commentSpecs;
    CharSet operatorChars;
    CharSet bracketChars;
    CharSet identifierChars;
};

// A directive handler. Positions are relative to the current frame's read position; argument
// spans are half-open. Failures are signalled through the preprocessor's failed flag.
class PreprocessorMetaMacro {
public:
    virtual ~PreprocessorMetaMacro() = default;
    virtual bool execute(Preprocessor& preprocessor, uint32_t arg1Start, uint32_t arg1End, uint32_t arg2Start,
                         uint32_t arg2End, int32_t argCount, uint32_t paramCount, const uint32_t* paramStarts,
                         const uint32_t* paramEnds) = 0;
    // 0, 1 or 2 declared arguments.
    virtual int32_t argumentCount() const = 0;
};

struct Macro {
    static constexpr int32_t ARGS_DEFINED_OPERATOR = -2;
    static constexpr int32_t ARGS_NONE = -1;

    ArenaString name;
    ArenaString value;            // the unexpanded body
    int32_t argMode = ARGS_NONE;  // -2 defined, -1 no list, 0 positional, n > 0 named
    std::vector<ArenaString> paramNames;
    uint8_t noComments = 0;
};

// Chunked output text; the first chunk is the owner's.
class OutputChunkList {
public:
    static constexpr uint32_t CHUNK_SIZE = 65536;

    OutputChunkList(char* firstChunk, uint32_t firstCapacity);
    ~OutputChunkList();
    OutputChunkList(const OutputChunkList&) = delete;
    OutputChunkList& operator=(const OutputChunkList&) = delete;

    void append(const char* data, uint32_t count);
    // Frees every chunk but the first and empties the first.
    void release();
    std::string toString() const;
    uint64_t size() const;

private:
    struct Chunk {
        char* data;
        uint32_t used;
        uint32_t capacity;
        Chunk* next;
    };
    Chunk first;
    Chunk* last;
};

struct PreprocessorOutput {
    explicit PreprocessorOutput(OutputChunkList& chunkList) : chunks(&chunkList) {}
    OutputChunkList* chunks;
    ArenaString name;
    uint32_t line = 1;
    bool emitLineDirectives = false;
    bool syncByNewlines = false;
    bool atLineStart = true;
};

class Preprocessor {
public:
    static constexpr uint32_t MAX_CONDITION_DEPTH = 49;
    static constexpr uint32_t MAX_MACRO_ARGUMENTS = 100;
    // Nested frames (macro values, expanded texts, included files) beyond this depth are an error:
    // a macro that calls itself or a file that includes itself stops here.
    static constexpr uint32_t MAX_FRAME_DEPTH = 200;
    // A line gap that synchronisation fills with newlines at most; a larger jump ("#line 100000000")
    // gets a "#line" line when those are on and is otherwise left unfilled.
    static constexpr uint32_t MAX_SYNC_NEWLINES = 65536;

    // (path, quoted, name of the including frame, out text) -> found.
    using IncludeCallback =
        std::function<bool(const std::string& path, bool quoted, const char* includingName, std::string& text)>;

    Preprocessor();
    ~Preprocessor();
    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    // ---- set-up ----
    void setSyntax(const PreprocessorSyntax* syntax) { syntax_ = syntax; }
    void setWarningsEnabled(bool enabled) { warningsEnabled = enabled; }
    void setKeepComments(bool keep) { keepComments = keep; }
    void setIncludeCallback(IncludeCallback callback) { includeCallback = std::move(callback); }
    // A bound on the processing steps of one run, nested texts included (0, the default: none).
    // Callers that take hostile input set it: loops and macros that expand into each other can
    // otherwise grow the work exponentially.
    void setStepLimit(uint64_t limit) { stepLimit = limit; }
    // Enters a handler (not owned) under its name.
    void addMetaMacro(std::string_view name, PreprocessorMetaMacro* handler);
    // Enters the 15 standard directives.
    void addStandardDirectives();
    // The first frame: a text (copied) or a File it streams from (not owned), writing to output.
    void setInput(std::string_view text, std::string_view name, PreprocessorOutput& output);
    void setInputFile(File* source, std::string_view name, PreprocessorOutput& output);

    // Processes the current frame to its end. False when there is no input, no arena on the
    // thread's arena stack, or an error was reported (the output then ends with "Preprocessor
    // failed, check log").
    [[nodiscard]] bool run();

    bool hasFailed() const { return failed; }
    void clearFailed() { failed = false; }

    // ---- operations of the directive handlers (positions relative to the read position) ----
    char peek(uint32_t position);
    void advance(uint32_t count);
    uint32_t skipIdentifier(uint32_t position);
    bool match(const char* pattern, uint32_t& position);
    void collectText(uint32_t start, uint32_t end, int context, ArenaString& out);
    bool isBlank(uint32_t start, uint32_t end);
    void expandToString(const char* text, uint32_t length, bool atLineStart, int context, ArenaString& out,
                        bool syncByNewlines);
    void runIncludedText(const char* text, uint32_t length, std::string_view name);
    Macro* findMacro(std::string_view name) const;
    // Takes the macro (created with new).
    void defineMacro(Macro* macro);
    void undefineMacro(std::string_view name);
    int32_t evaluateCondition(uint32_t start, uint32_t end);
    void pushCondition();
    void popCondition();
    bool isSkipping() const { return conditionStates[conditionDepth] != 0; }
    uint32_t getConditionDepth() const { return conditionDepth; }
    int32_t getConditionState(uint32_t depth) const { return conditionStates[depth]; }
    void setConditionState(int32_t state) { conditionStates[conditionDepth] = state; }
    void write(const char* text, uint32_t count);
    void write(std::string_view text) { write(text.data(), static_cast<uint32_t>(text.size())); }
    void writeChar(char c) { write(&c, 1); }
    void sync(std::string_view name, uint32_t line);
    void reportError(const char* message);
    void reportWarning(const char* message);

    // The span [start, end) of the current frame, with blanks, tabs and newlines trimmed.
    void trimSpan(uint32_t& start, uint32_t& end);
    bool isIdentifierSpan(uint32_t start, uint32_t end);
    std::string spanText(uint32_t start, uint32_t end);

    const PreprocessorSyntax& syntax() const { return *syntax_; }
    bool currentNoComments() const;
    // The current frame's name and line bookkeeping (line, pushline, popline).
    std::string_view currentName() const;
    void setCurrentName(std::string_view name);
    uint32_t currentReadLine() const;
    void setCurrentReadLine(uint32_t line);
    std::string_view outputName() const;
    void pushLine();
    [[nodiscard]] bool popLine();
    bool hasIncludeCallback() const { return static_cast<bool>(includeCallback); }
    bool callInclude(const std::string& path, bool quoted, std::string& text);

private:
    struct InputFrame;
    struct MacroCall;
    template <class T>
    struct NameTable {
        struct Entry {
            ArenaString name;
            T* value;
        };
        std::vector<Entry> entries;
        std::vector<uint32_t> hashes;
        int32_t find(std::string_view name) const;
    };

    void step();
    uint32_t skipCommentOrString(const CommentSpec& spec, uint32_t position, int32_t flag);
    bool tryMetaMacro();
    int32_t parseMetaArguments(uint32_t position, bool defineLike, uint32_t& arg1Start, uint32_t& arg1End,
                               uint32_t& arg2Start, uint32_t& arg2End, uint32_t& end,
                               std::vector<uint32_t>& paramStarts, std::vector<uint32_t>& paramEnds);
    bool parseMacroCall(uint32_t position, int context, bool lookup, MacroCall& call);
    bool tryMacroCall();
    // Passes one comment or string (of the specs the context recognises) starting at position;
    // its end, or position when none starts there.
    uint32_t skipCommentUnit(uint32_t position, int context, bool pureOnly);
    enum class ArgumentStop { Separator, End, EndOfInput };
    ArgumentStop scanArgument(uint32_t& position, int context, const char* stackChars, const char* unstackChars,
                              const char* separator, const char* endPattern, uint32_t& argumentEnd, uint32_t& resume);
    bool enterFrame();
    void runNested(InputFrame& frame);
    void fillFrame(InputFrame& frame);
    char frameChar(const InputFrame& frame, uint32_t position) const;
    bool ensureFileChars(InputFrame& frame, uint32_t count);
    void writeRaw(PreprocessorOutput& output, const char* text, uint32_t count);

    NameTable<PreprocessorMetaMacro> metaMacros;
    NameTable<Macro> macros;
    const PreprocessorSyntax* syntax_ = nullptr;
    InputFrame* frame = nullptr;
    InputFrame* rootFrame = nullptr;
    IncludeCallback includeCallback;
    struct LineEntry {
        ArenaString name;
        uint32_t line;
    };
    std::vector<LineEntry> lineStack;
    bool warningsEnabled = false;
    int32_t conditionStates[MAX_CONDITION_DEPTH + 1] = {};
    uint32_t conditionDepth = 0;
    bool keepComments = false;
    bool failed = false;
    uint32_t frameDepth = 0;
    uint64_t stepLimit = 0;
    uint64_t steps = 0;
};
