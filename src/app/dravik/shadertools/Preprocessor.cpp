/*
 * Expands directives and macro calls in a text and writes the result to an output, one step at a
 * time. The delimiters are patterns taken from syntax_, and positions passed between methods are
 * offsets from the current frame's read position, so they are valid only until the next advance().
 * step() tries a comment or string, a directive, a macro call, an argument reference and then
 * ordinary text; the parse methods look ahead with peek() and the branch that matched writes and
 * advances. Macro values, arguments and included texts run in nested frames, with macros,
 * conditions and the failed flag shared between them. Input, syntax and an arena on the thread
 * must be in place before run().
 */
#include "app/dravik/shadertools/Preprocessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dravik/shadertools/StringArithmetic.h"
#include "base/Log.h"
#include "base/io/File.h"

// ---- character sets ----

void buildCharSet(const char* pattern, CharSet& out) {
    // Adds to out and does not clear it. A byte with one of the bits 0x60 set is a literal member;
    // the others are codes for whole groups of characters, numbered as in matchPattern. A null
    // pattern adds nothing.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    auto isMember = [](unsigned char b) { return (b & 0x60) != 0; };
    while (p != nullptr && *p != 0) {
        const unsigned char b = *p;
        if (isMember(b)) {
            // "a-f" adds a to f. The upper end must not be below the lower: in "+-*" the '*' is
            // 0x2A and the '+' 0x2B, so that text means three single members.
            if (p[1] == '-' && p[2] != 0 && isMember(p[2]) && p[2] >= b) {
                for (unsigned c = b; c <= p[2]; ++c) out.add(static_cast<unsigned char>(c));
            } else {
                out.add(b);
            }
            ++p;  // after a range '-' and its last byte are taken again as members
            continue;
        }
        // The walk stops here, but members added before this point stay in the set.
        if ((b & 0x80) != 0) {
            LOG_WARNING("Warning: Negated special sequences not allowed in charset specifications.\n");
            return;
        }
        switch (b & 0x1F) {
            case 1:
                out.add(' ');
                out.add('\t');
                break;
            case 3:
                out.add(' ');
                out.add('\t');
                out.add('\n');
                break;
            case 5:
                for (unsigned c = 'A'; c <= 'Z'; ++c) out.add(static_cast<unsigned char>(c));
                for (unsigned c = 'a'; c <= 'z'; ++c) out.add(static_cast<unsigned char>(c));
                break;
            case 6:
                out.add(' ');
                out.add('\t');
                out.add('\n');
                for (unsigned c = 'A'; c <= 'Z'; ++c) out.add(static_cast<unsigned char>(c));
                for (unsigned c = 'a'; c <= 'z'; ++c) out.add(static_cast<unsigned char>(c));
                break;
            case 7:
                for (unsigned c = '0'; c <= '9'; ++c) out.add(static_cast<unsigned char>(c));
                break;
            case 9: out.add('\t'); break;
            case 10: out.add('\n'); break;
            // These codes make no sense inside a set: 2 and 4 stand for runs that may be empty,
            // and 8, 11 and 12 refer to the character sets of a syntax.
            case 2:
            case 4:
            case 8:
            case 11:
            case 12: LOG_WARNING("Warning: Special sequence not allowed in charset specifications.\n"); return;
            default: break;  // codes without a set are skipped
        }
        ++p;
    }
}

namespace {

// Fills the three sets once, during static initialization, so the accessors below must not be used
// from static constructors of other source files.
struct DefaultCharSets {
    CharSet operators, brackets, identifiers;
    DefaultCharSets() {
        buildCharSet("+-*/\\^<>=`~:.?@#&!%|", operators);
        buildCharSet("()[]{}", brackets);
        // Code 5 stands for the letters and code 7 for the digits, and the underscore is a
        // literal.
        buildCharSet("\x05\x07_", identifiers);
    }
};
const DefaultCharSets defaultCharSets;

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isBlankChar(char c) { return c == ' ' || c == '\t'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Bytes from 0x80 count as part of an identifier, which keeps multi-byte UTF-8 characters in one
// piece.
bool isIdentifierByte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (c >= '0' && c <= '9') || isLetter(c) || c == '_' || u >= 0x80;
}
// The test for 0 is needed because strchr also finds the terminator, and the end of the input
// would then count as a listed character.
bool inList(const char* list, char c) { return c != 0 && list != nullptr && std::strchr(list, c) != nullptr; }
bool isEmptyPattern(const char* pattern) { return pattern == nullptr || *pattern == 0; }
// White space only: codes 1 to 4, space, tab, newline.
bool isWhitePattern(const char* pattern) {
    // A null or empty pattern counts as white space as well.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern); p && *p; ++p) {
        if (!(*p >= 1 && *p <= 4) && *p != ' ' && *p != '\t' && *p != '\n') return false;
    }
    return true;
}

// Walks a pattern over characters given by charAt; pos moves to the end of a match.
template <class CharAt>
bool matchPattern(const char* pattern, const PreprocessorSyntax& syntax, CharAt charAt, bool atLineStart,
                  uint32_t& pos) {
    // Works on a copy of the position, so a failed match leaves pos alone. charAt has to return 0
    // past the end. Codes 1 and 3 need at least one character and take the whole run, 2 and 4
    // accept an empty run, and bit 0x80 negates a code so that it takes one character outside its
    // set.
    uint32_t p = pos;
    for (const unsigned char* pat = reinterpret_cast<const unsigned char*>(pattern); pat && *pat; ++pat) {
        const unsigned char b = *pat;
        const char c = charAt(p);
        if ((b & 0x60) != 0) {
            if (c != static_cast<char>(b)) return false;
            ++p;
            continue;
        }
        const bool negated = (b & 0x80) != 0;
        const unsigned code = b & 0x1F;
        // Takes one character. A negated code must not accept the 0 at the end of the text, or a
        // match could run past it.
        auto single = [&](bool matches) {
            if (negated) matches = !matches && c != 0;
            if (!matches) return false;
            ++p;
            return true;
        };
        switch (code) {
            case 1:
            case 3: {
                auto member = code == 1 ? isBlankChar : isWhite;
                if (negated) {
                    if (!single(member(c))) return false;
                    break;
                }
                if (!member(c)) return false;
                while (member(charAt(p))) ++p;
                break;
            }
            case 2:
            case 4: {
                // An optional run has no useful opposite, so its negated form never matches.
                if (negated) return false;
                auto member = code == 2 ? isBlankChar : isWhite;
                while (member(charAt(p))) ++p;
                break;
            }
            case 5:
                if (!single(isLetter(c))) return false;
                break;
            case 6:
                if (!single(isLetter(c) || isWhite(c))) return false;
                break;
            case 7:
                if (!single(c >= '0' && c <= '9')) return false;
                break;
            case 8:
                if (!single(c != 0 && syntax.identifierChars.contains(static_cast<unsigned char>(c)))) return false;
                break;
            case 9:
                if (!single(c == '\t')) return false;
                break;
            case 10:
                if (negated) {
                    if (!single(c == '\n')) return false;
                    break;
                }
                // Besides a real newline, this accepts the start of a line at position 0 and, as
                // the last code of the pattern, the end of the text, both without taking a
                // character. That lets a directive match on the first line and end on a last line
                // that has no newline.
                if (c == '\n') {
                    ++p;
                } else if (!((p == 0 && atLineStart) || (c == 0 && pat[1] == 0))) {
                    return false;
                }
                break;
            case 11:
                if (!single(c != 0 && syntax.operatorChars.contains(static_cast<unsigned char>(c)))) return false;
                break;
            case 12:
                if (!single(c != 0 && (syntax.operatorChars.contains(static_cast<unsigned char>(c)) ||
                                       syntax.bracketChars.contains(static_cast<unsigned char>(c)))))
                    return false;
                break;
            default:
                if (negated) return false;  // empty codes match without consuming
                break;
        }
    }
    pos = p;
    return true;
}

std::string formatMessage(const char* format, const char* argument) {
    // Longer messages are cut at 599 characters.
    char buffer[600];
    std::snprintf(buffer, sizeof(buffer), format, argument);
    return buffer;
}

}  // namespace

const CharSet& defaultOperatorChars() { return defaultCharSets.operators; }
const CharSet& defaultBracketChars() { return defaultCharSets.brackets; }
const CharSet& defaultIdentifierChars() { return defaultCharSets.identifiers; }

// ---- output chunks ----

OutputChunkList::OutputChunkList(char* firstChunk, uint32_t firstCapacity)
    : first{firstChunk, 0, firstCapacity, nullptr}, last(&first) {}

OutputChunkList::~OutputChunkList() { release(); }

// Fills the last chunk first and then adds at most one more, because a new chunk is made large
// enough for the whole remainder.
void OutputChunkList::append(const char* data, uint32_t count) {
    while (count > 0) {
        uint32_t room = last->capacity - last->used;
        if (room == 0) {
            uint32_t capacity = count > CHUNK_SIZE ? count : CHUNK_SIZE;
            Chunk* chunk = new Chunk{new char[capacity], 0, capacity, nullptr};
            last->next = chunk;
            last = chunk;
            room = capacity;
        }
        const uint32_t n = count < room ? count : room;
        std::memcpy(last->data + last->used, data, n);
        last->used += n;
        data += n;
        count -= n;
    }
}

void OutputChunkList::release() {
    // The first chunk's memory belongs to the caller and is only marked empty; the chunks after it
    // were allocated by append() and are freed. The list can be filled again afterwards.
    Chunk* chunk = first.next;
    while (chunk != nullptr) {
        Chunk* next = chunk->next;
        delete[] chunk->data;
        delete chunk;
        chunk = next;
    }
    first.next = nullptr;
    first.used = 0;
    last = &first;
}

std::string OutputChunkList::toString() const {
    std::string text;
    text.reserve(size());
    for (const Chunk* chunk = &first; chunk != nullptr; chunk = chunk->next) text.append(chunk->data, chunk->used);
    return text;
}

uint64_t OutputChunkList::size() const {
    uint64_t total = 0;
    for (const Chunk* chunk = &first; chunk != nullptr; chunk = chunk->next) total += chunk->used;
    return total;
}

// ---- frames ----

struct Preprocessor::InputFrame {
    std::string buffer;  // text frames: the whole text; streaming frames: a sliding window
    // Index in buffer of the character that peek(0) returns.
    uint32_t readPos = 0;
    uint32_t length = 0;  // unread characters in the buffer
    bool hasText = false;
    // Whether the read position follows a newline; matchPattern uses it for patterns tied to the
    // start of a line.
    bool atLineStart = true;
    File* source = nullptr;
    bool sourceDone = false;
    ArenaString name;
    // Line of the read position, from which the output's line is synchronized.
    uint32_t readLine = 1;
    // Line of the furthest character looked at so far, used in messages so that an error deep in a
    // lookahead names the right line.
    uint32_t messageLine = 1;
    // One past the furthest position peeked since the last advance; it prevents newlines from
    // being counted twice.
    uint32_t peekMark = 0;
    bool atEnd = false;
    bool noComments = false;
    // Selects which entry of a CommentSpec's flags applies: 0 for ordinary text and macro values,
    // 1 for macro arguments.
    int context = 0;
    bool argRefsEnabled = false;
    // Borrowed, like paramNames: both belong to the tryMacroCall() that started the frame and have
    // to outlive its run.
    const std::vector<ArenaString>* args = nullptr;
    const std::vector<ArenaString>* paramNames = nullptr;
    PreprocessorOutput* output = nullptr;
};

// Offsets of a parsed call in the current frame. argStarts and argEnds run in parallel. hasArgs
// can be true while both are empty, when the input ended inside the first argument.
struct Preprocessor::MacroCall {
    uint32_t nameStart = 0;
    uint32_t nameEnd = 0;
    uint32_t end = 0;
    bool hasArgs = false;
    std::vector<uint32_t> argStarts;
    std::vector<uint32_t> argEnds;
};

// Linear search that compares the hash first and the text only when the hashes agree. hashes and
// entries must keep the same order and size.
template <class T>
int32_t Preprocessor::NameTable<T>::find(std::string_view name) const {
    const uint32_t hash = ShaderStrings::nameHash(name);
    for (size_t i = 0; i < hashes.size(); ++i) {
        if (hashes[i] == hash && entries[i].name.view() == name) return static_cast<int32_t>(i);
    }
    return -1;
}

Preprocessor::Preprocessor() = default;

// Macros are owned by the table and deleted here, while the handlers of meta macros are only
// borrowed.
Preprocessor::~Preprocessor() {
    for (auto& entry : macros.entries) delete entry.value;
    delete rootFrame;
}

void Preprocessor::addMetaMacro(std::string_view name, PreprocessorMetaMacro* handler) {
    int32_t index = metaMacros.find(name);
    // A second registration under the same name replaces the handler, so a built-in directive can
    // be overridden.
    if (index >= 0) {
        metaMacros.entries[index].value = handler;
        return;
    }
    ArenaString key;
    key.assign(name);
    metaMacros.entries.push_back({std::move(key), handler});
    metaMacros.hashes.push_back(ShaderStrings::nameHash(name));
}

// Copies the text, so the caller's memory may go away, but the output must live through the run.
// Macros defined earlier stay defined.
void Preprocessor::setInput(std::string_view text, std::string_view name, PreprocessorOutput& output) {
    delete rootFrame;
    rootFrame = new InputFrame();
    rootFrame->buffer.assign(text);
    rootFrame->length = static_cast<uint32_t>(text.size());
    rootFrame->hasText = true;
    rootFrame->name.assign(name);
    rootFrame->output = &output;
    if (output.name.empty()) {  // the output starts where the input does
        output.name.assign(name);
        output.line = 1;
    }
    // Sets atEnd, which the run loop tests before its first step; without it a new frame would
    // look non-empty even for an empty text.
    fillFrame(*rootFrame);
    frame = rootFrame;
}

// Like setInput(), but reads the file as the run proceeds. The file is neither closed nor deleted
// here and must stay valid until the run is over.
void Preprocessor::setInputFile(File* source, std::string_view name, PreprocessorOutput& output) {
    delete rootFrame;
    rootFrame = new InputFrame();
    rootFrame->source = source;
    rootFrame->hasText = source != nullptr && source->isOpen();
    rootFrame->name.assign(name);
    rootFrame->output = &output;
    if (output.name.empty()) {  // the output starts where the input does
        output.name.assign(name);
        output.line = 1;
    }
    fillFrame(*rootFrame);
    frame = rootFrame;
}

// The end of the input is recognized by a 0 character, so a zero byte inside a text ends it too.
void Preprocessor::fillFrame(InputFrame& f) { f.atEnd = frameChar(f, 0) == 0; }

// Reads one byte at a time until count unread characters are in the window or the source ends, and
// tells whether they are there. Carriage returns are dropped, so line ends arrive as a single
// newline.
bool Preprocessor::ensureFileChars(InputFrame& f, uint32_t count) {
    while (f.length < count && !f.sourceDone) {
        char c = 0;
        int32_t n = f.source->read(&c, 1);
        if (n == 1) {
            if (c == '\r') continue;
        } else {
            f.sourceDone = true;
            if (n == 0) break;
            c = 0;  // a failed read ends the text
        }
        f.buffer.push_back(c);
        ++f.length;
    }
    return f.length >= count;
}

char Preprocessor::frameChar(const InputFrame& f, uint32_t position) const {
    if (f.source != nullptr && position >= f.length && !f.sourceDone) {
        // Reading ahead changes the frame's window but not the text it stands for, hence the cast
        // in a const method.
        const_cast<Preprocessor*>(this)->ensureFileChars(const_cast<InputFrame&>(f), position + 1);
    }
    return position < f.length ? f.buffer[f.readPos + position] : 0;
}

// Lookahead that also moves messageLine to the line of the furthest position seen. Characters
// before that position are counted, the one at it is not yet.
char Preprocessor::peek(uint32_t position) {
    InputFrame& f = *frame;
    const char c = frameChar(f, position);
    if (position >= f.peekMark) {
        // Starts one back because the last peeked character was not counted. After peek(3) the
        // mark is 4 and characters 0 to 2 are counted; peek(5) then counts 3 and 4.
        uint32_t from = f.peekMark > 0 ? f.peekMark - 1 : 0;
        uint32_t to = position < f.length ? position : f.length;
        for (uint32_t i = from; i < to; ++i) {
            if (f.buffer[f.readPos + i] == '\n') ++f.messageLine;
        }
        f.peekMark = position + 1;
    }
    return c;
}

// Moves the read position and makes offsets obtained earlier invalid. It counts the passed
// newlines, resets the lookahead state and finally brings the output to the new line, so text that
// was passed but not written, such as a directive, keeps the line numbers in step.
void Preprocessor::advance(uint32_t count) {
    InputFrame& f = *frame;
    if (count > 0) {
        // For a file this loads one character more than is passed, so the comparison with length
        // below takes the second branch only at the real end.
        if (f.source != nullptr) frameChar(f, count);  // reads up to count + 1 characters
        const uint32_t n = count < f.length ? count : f.length;
        for (uint32_t i = 0; i < n; ++i) {
            if (f.buffer[f.readPos + i] == '\n') ++f.readLine;
        }
        f.messageLine = f.readLine;
        f.atLineStart = false;
        f.peekMark = 0;
        if (count < f.length) {
            f.atLineStart = f.buffer[f.readPos + count - 1] == '\n';
            f.readPos += count;
            f.length -= count;
            // Drops the passed part of a file's window once few unread characters are left, which
            // bounds memory without moving the buffer at each step.
            if (f.source != nullptr && f.length < 101) {
                f.buffer.erase(0, f.readPos);
                f.readPos = 0;
            }
            f.atEnd = frameChar(f, 0) == 0;
        } else {
            f.readPos += f.length;
            f.length = 0;
            if (f.source != nullptr) {
                f.buffer.clear();
                f.readPos = 0;
                f.atEnd = frameChar(f, 0) == 0;
            } else {
                f.atEnd = true;
            }
        }
    }
    sync(f.name.view(), f.readLine);
}

// Returns the end of the identifier at position, or position itself if there is none. Digits may
// come first. A leading quote character takes the next character with it, whatever it is, so a
// quoted symbol also counts as a unit.
uint32_t Preprocessor::skipIdentifier(uint32_t position) {
    uint32_t p = position;
    const char quote = syntax_->quoteChar;
    if (quote != 0 && peek(p) == quote) {
        const char escaped = peek(p + 1);
        if (escaped == 0) return p + 1;
        p += 2;
        if (!isIdentifierByte(escaped)) return p;
    }
    while (isIdentifierByte(peek(p))) ++p;
    return p;
}

bool Preprocessor::match(const char* pattern, uint32_t& position) {
    // An empty pattern matches without moving. Callers for which an empty pattern means something
    // else have to test for it first.
    if (isEmptyPattern(pattern)) return true;
    return matchPattern(
        pattern, *syntax_, [this](uint32_t p) { return peek(p); }, frame->atLineStart, position);
}

// ---- output ----

void Preprocessor::writeRaw(PreprocessorOutput& output, const char* text, uint32_t count) {
    // The other output methods go through here, which keeps the output's line and atLineStart in
    // step with its text. The early return also protects the access to the last character below.
    if (count == 0) return;
    output.chunks->append(text, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (text[i] == '\n') ++output.line;
    }
    output.atLineStart = text[count - 1] == '\n';
}

void Preprocessor::write(const char* text, uint32_t count) { writeRaw(*frame->output, text, count); }

void Preprocessor::sync(std::string_view name, uint32_t line) {
    PreprocessorOutput& out = *frame->output;
    const bool sameName = out.name.view() == name;
    if (out.emitLineDirectives) {
        if (sameName && out.line < line && line - out.line <= MAX_SYNC_NEWLINES) {
            while (out.line < line) writeRaw(out, "\n", 1);
        } else if (out.line != line || !sameName) {
            // A directive has to begin on a line of its own.
            if (!out.atLineStart) writeRaw(out, "\n", 1);
            std::string directive = "#line \"" + std::string(name) + "\" " + std::to_string(line) + "\n";
            writeRaw(out, directive.data(), static_cast<uint32_t>(directive.size()));
        }
    } else if (out.syncByNewlines && sameName && out.line < line && line - out.line <= MAX_SYNC_NEWLINES) {
        while (out.line < line) writeRaw(out, "\n", 1);
    }
    if (!sameName) out.name.assign(name);
    // Set last, because writing the #line text counted its own newline, which must not shift the
    // number it announces.
    out.line = line;
}

void Preprocessor::reportError(const char* message) {
    // Does not leave the caller. It sets failed, which ends the step loops before their next step,
    // so the code after a report still has to return sensible values.
    LOG_ERROR("Error: %s(%u). %s.\n", frame ? frame->name.c_str() : "", frame ? frame->messageLine : 0u, message);
    failed = true;
}

void Preprocessor::reportWarning(const char* message) {
    if (!warningsEnabled) return;
    LOG_WARNING("Warning: %s(%u). %s.\n", frame ? frame->name.c_str() : "", frame ? frame->messageLine : 0u, message);
}

// ---- running ----

bool Preprocessor::run() {
    // Needs an input with text and a syntax. Without them it returns false and writes nothing.
    if (frame == nullptr || !frame->hasText || syntax_ == nullptr) return false;
    if (ArenaStack::current() == nullptr) {
        LOG_ERROR("Error: The preprocessor needs an arena on the thread's arena stack.\n");
        return false;
    }
    // The step count covers the whole run, nested frames included.
    steps = 0;
    while (!frame->atEnd && !failed) step();
    if (failed) {
        // The failure is also written into the output, so a partial result cannot pass for a
        // complete one.
        write("Preprocessor failed, check log");
        return false;
    }
    return true;
}

// Tests the depth before a nested frame is set up; runNested() does the counting. Nesting uses the
// C++ stack, so unlimited recursion of a macro would overflow it.
bool Preprocessor::enterFrame() {
    if (frameDepth >= MAX_FRAME_DEPTH) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "input nested deeper than %u levels (a macro that expands itself or a file that includes itself)",
                      MAX_FRAME_DEPTH);
        reportError(message);
        return false;
    }
    return true;
}

// Runs a frame to its end and then restores the caller's. The caller must have passed enterFrame()
// and called fillFrame(). The nested frame lives in the caller's stack frame, so nothing may keep
// a pointer to it.
void Preprocessor::runNested(InputFrame& nested) {
    InputFrame* saved = frame;
    frame = &nested;
    ++frameDepth;
    while (!frame->atEnd && !failed) step();
    // A frame on its caller's output leaves the failure text to the caller, so it stands once.
    if (failed && saved != nullptr && nested.output != saved->output) write("Preprocessor failed, check log");
    --frameDepth;
    frame = saved;
}

void Preprocessor::step() {
    // A limit of 0 means none. The limit stops inputs whose expansion stays shallow but grows
    // enormously, which the depth test does not catch.
    if (stepLimit != 0 && ++steps > stepLimit) {
        char message[96];
        std::snprintf(message, sizeof(message), "more than %llu processing steps",
                      static_cast<unsigned long long>(stepLimit));
        reportError(message);
        return;
    }
    InputFrame& f = *frame;
    // Skipped text still goes through the stages below and only its output is held back; otherwise
    // the directive that ends the skipping would not be found.
    const bool skipping = isSkipping();
    // 1. Comments and strings.
    if (!f.noComments) {
        for (const CommentSpec& spec : syntax_->commentSpecs) {
            const int32_t flag = spec.flags[f.context];
            // The value 1 alone switches the spec off in this context. Otherwise bit 1 writes the
            // content, bit 2 the delimiters, and bit 4 expands the content first: 3 copies a
            // string unchanged, 7 expands inside it, and 0 is a plain comment.
            if (flag == 1) continue;
            uint32_t p = 0;
            if (!match(spec.start, p)) continue;
            const uint32_t e = skipCommentOrString(spec, p, flag);
            uint32_t end = e;
            if (!isEmptyPattern(spec.end)) {
                uint32_t t = e;
                if (match(spec.end, t)) end = t;
            }
            // White space matched at the end of the closing pattern stays unread, so the newline
            // that closed a line comment can still begin a directive and reaches the output as
            // ordinary text.
            if (end > 0 && isWhite(peek(end - 1))) --end;
            if (end == 0) continue;  // nothing to pass: an empty comment would never end the step
            if ((flag & 2) && !skipping) write(spanText(0, p));
            if (flag & 4) {
                const std::string inner = spanText(p, e);
                ArenaString expanded;
                // The nested frame inherits this setting, so the content is not searched for
                // comments and strings again.
                f.noComments = true;
                expandToString(inner.data(), static_cast<uint32_t>(inner.size()), false, f.context, expanded, false);
                f.noComments = false;
                if ((flag & 1) && !skipping) write(expanded.view());
            } else if ((flag & 1) && !skipping) {
                write(spanText(p, e));
            }
            if ((flag & 2) && !skipping) write(spanText(e, end));
            // A plain comment writes nothing of itself unless comments are to be kept; then it is
            // copied with its delimiters.
            if (flag == 0 && keepComments && !skipping) write(spanText(0, end));
            advance(end);
            return;
        }
    }
    // 2. A directive; 3. a macro call.
    if (tryMetaMacro()) return;
    // Both attempts leave the read position alone when they return false, so the next alternative
    // starts at the same character.
    if (tryMacroCall()) return;
    // 4. A positional argument reference.
    if (f.argRefsEnabled) {
        uint32_t q = 0;
        if (match(syntax_->argRefPrefix, q)) {
            // One digit is read: 1 is the first argument, and 12 is argument 1 followed by an
            // ordinary 2. A reference to an argument that was not given is passed and writes
            // nothing.
            const char digit = peek(q);
            if (digit >= '1' && digit <= '9') {
                const uint32_t k = static_cast<uint32_t>(digit - '1');
                if (f.args != nullptr && k < f.args->size() && !skipping) write((*f.args)[k].view());
                advance(q + 1);
                return;
            }
        }
    }
    // 5. Ordinary text.
    uint32_t n = skipIdentifier(0);
    // An identifier is passed whole, so a macro name inside a longer word is not expanded. Other
    // text goes one character at a time, which also guarantees progress.
    if (n == 0) n = 1;
    if (!skipping) {
        const char quote = syntax_->quoteChar;
        std::string text;
        for (uint32_t i = 0; i < n; ++i) {
            const char c = peek(i);
            // The quote character is dropped and the next one written literally. A quoted macro
            // name gets here unexpanded, because the name looked up before included the quote.
            if (quote != 0 && c == quote) {
                if (i + 1 < n) text.push_back(peek(++i));
                continue;
            }
            text.push_back(c);
        }
        write(text);
    }
    advance(n);
}

uint32_t Preprocessor::skipCommentOrString(const CommentSpec& spec, uint32_t position, int32_t flag) {
    // Returns where the closing pattern begins, not the position after it. If the spec has no
    // closing pattern, the content is empty.
    uint32_t p = position;
    for (;;) {
        if (isEmptyPattern(spec.end)) return p;
        uint32_t t = p;
        if (match(spec.end, t)) return p;
        const char c = peek(p);
        if (c == 0) {
            reportError("input ended while scanning a comment/string");
            return p;
        }
        // Stops early with a warning. The closing pattern does not match here, so callers end the
        // comment or string at this character.
        if (spec.warnChar != 0 && c == spec.warnChar) {
            reportWarning("possible comment/string termination problem");
            return p;
        }
        // Jumps over two characters, so an escaped terminator does not end the string. The general
        // quote character counts only where the content is expanded.
        if ((spec.escapeChar != 0 && c == spec.escapeChar) ||
            ((flag & 4) && syntax_->quoteChar != 0 && c == syntax_->quoteChar)) {
            p += 2;
        } else {
            p += 1;
        }
    }
}

// The lookahead counterpart of the comment stage in step(): it returns the end of a comment or
// string and writes nothing, or returns position if none starts there. With pureOnly, specs that
// write their content or delimiters are passed over, so strings are not treated as comments.
uint32_t Preprocessor::skipCommentUnit(uint32_t position, int context, bool pureOnly) {
    for (const CommentSpec& spec : syntax_->commentSpecs) {
        const int32_t flag = spec.flags[context];
        if (flag == 1) continue;
        if (pureOnly && (flag & 3) != 0) continue;
        uint32_t p = position;
        if (!match(spec.start, p)) continue;
        const uint32_t e = skipCommentOrString(spec, p, flag);
        uint32_t end = e;
        if (!isEmptyPattern(spec.end)) {
            uint32_t t = e;
            if (match(spec.end, t)) end = t;
        }
        // Gives back the trailing white space only if the unit keeps at least one character, so
        // that scanning loops always move on.
        if (end > position + 1 && isWhite(peek(end - 1))) --end;
        if (end > position) return end;
    }
    return position;
}

// Finds the end of one argument. Identifiers and comments are passed as units, and the separator
// and end pattern count only outside nested brackets. With parentheses as stack characters and a
// comma as separator, "f(a,b),c" stops at the second comma. argumentEnd is where the text ends,
// and resume is where parsing continues after the delimiter.
Preprocessor::ArgumentStop Preprocessor::scanArgument(uint32_t& position, int context, const char* stackChars,
                                                      const char* unstackChars, const char* separator,
                                                      const char* endPattern, uint32_t& argumentEnd, uint32_t& resume) {
    uint32_t q = position;
    int32_t depth = 0;
    for (;;) {
        const uint32_t identifierEnd = skipIdentifier(q);
        if (identifierEnd > q) {
            q = identifierEnd;
            // Without an end pattern an argument is a single identifier, together with comments
            // that follow it directly.
            if (isEmptyPattern(endPattern) && depth == 0) {
                for (uint32_t u = skipCommentUnit(q, context, false); u > q; u = skipCommentUnit(q, context, false))
                    q = u;
                argumentEnd = resume = q;
                position = q;
                return ArgumentStop::End;
            }
            continue;
        }
        const uint32_t unitEnd = skipCommentUnit(q, context, false);
        if (unitEnd > q) {
            q = unitEnd;
            continue;
        }
        // Tested before the bracket count changes, so a closing bracket that is also the end
        // pattern ends the argument only when no bracket inside it is open.
        if (depth == 0) {
            uint32_t s = q;
            if (separator != nullptr && !isEmptyPattern(separator) && match(separator, s)) {
                argumentEnd = q;
                resume = s;
                position = q;
                return ArgumentStop::Separator;
            }
            uint32_t e = q;
            if (!isEmptyPattern(endPattern) && match(endPattern, e)) {
                if (e > q && isWhite(peek(e - 1))) --e;
                argumentEnd = q;
                resume = e;
                position = q;
                return ArgumentStop::End;
            }
        }
        const char c = peek(q);
        if (c == 0) {
            argumentEnd = resume = q;
            position = q;
            return ArgumentStop::EndOfInput;
        }
        if (inList(stackChars, c)) {
            ++depth;
        } else if (inList(unstackChars, c) && depth > 0) {
            --depth;
        }
        ++q;
    }
}

bool Preprocessor::parseMacroCall(uint32_t position, int context, bool lookup, MacroCall& call) {
    uint32_t q = position;
    // Only fills call with offsets and does not advance, so a false result leaves the input as it
    // was. lookup is set for real calls and cleared when a definition's head is parsed, where the
    // macro need not exist yet.
    if (!match(syntax_->macroStart, q)) return false;
    call.nameStart = q;
    call.nameEnd = skipIdentifier(q);
    if (call.nameEnd == call.nameStart || peek(call.nameEnd - 1) == 0) return false;
    uint32_t a = call.nameEnd;
    call.hasArgs = match(syntax_->argStart, a);
    if (call.hasArgs && lookup) {
        const Macro* macro = findMacro(spanText(call.nameStart, call.nameEnd));
        // An opening bracket after an unknown name or after a macro without arguments belongs to
        // the surrounding text and not to the call.
        if (macro == nullptr || macro->argMode == Macro::ARGS_NONE) call.hasArgs = false;
    }
    if (!call.hasArgs) {
        call.end = call.nameEnd;
        if (!isEmptyPattern(syntax_->macroEnd)) {
            uint32_t e = call.nameEnd;
            if (!match(syntax_->macroEnd, e)) return false;
            if (e > call.nameEnd && isWhite(peek(e - 1))) --e;
            call.end = e;
        }
        return true;
    }
    q = a;
    for (;;) {
        const uint32_t start = q;
        uint32_t argumentEnd = 0, resume = 0;
        ArgumentStop stop = scanArgument(q, context, syntax_->stackChars, syntax_->unstackChars, syntax_->argSeparator,
                                         syntax_->argEnd, argumentEnd, resume);
        if (stop == ArgumentStop::EndOfInput) {
            call.end = call.nameEnd;  // the call stands with the arguments completed so far
            return true;
        }
        call.argStarts.push_back(start);
        call.argEnds.push_back(argumentEnd);
        if (stop == ArgumentStop::End) {
            call.end = resume;
            return true;
        }
        // Tested only when another argument follows, so a call with exactly MAX_MACRO_ARGUMENTS
        // arguments is accepted.
        if (call.argStarts.size() >= MAX_MACRO_ARGUMENTS) {
            reportError("too many macro parameters");
            return false;
        }
        q = resume;
    }
}

// Returns the number of arguments found, or -1 if the text is not a directive. For definitions,
// argument 1 is the bare name and the parameters are returned separately as spans.
int32_t Preprocessor::parseMetaArguments(uint32_t position, bool defineLike, uint32_t& arg1Start, uint32_t& arg1End,
                                         uint32_t& arg2Start, uint32_t& arg2End, uint32_t& end,
                                         std::vector<uint32_t>& paramStarts, std::vector<uint32_t>& paramEnds) {
    const PreprocessorSyntax& s = *syntax_;
    uint32_t q = position;
    arg1Start = arg1End = arg2Start = arg2End = end = position;
    if (!match(s.metaArgStart, q)) {
        uint32_t e = position;
        if (!isEmptyPattern(s.metaEnd)) {
            if (!match(s.metaEnd, e)) return -1;
            if (e > position && isWhite(peek(e - 1))) --e;
        }
        arg1Start = arg1End = arg2Start = arg2End = end = e;
        return 0;
    }
    arg1Start = q;
    // The second argument takes the rest of the directive. It is scanned without a separator, so a
    // macro value may contain separator characters.
    auto scanSecond = [&](uint32_t from) {
        arg2Start = from;
        uint32_t p = from, argumentEnd = 0, resume = 0;
        ArgumentStop stop =
            scanArgument(p, 0, s.metaStackChars, s.metaUnstackChars, nullptr, s.metaArgEnd, argumentEnd, resume);
        arg2End = argumentEnd;
        end = resume;
        if (stop == ArgumentStop::EndOfInput) reportError("unfinished macro");
        return 2;
    };
    if (defineLike) {
        MacroCall call;
        // A definition's head is read as a macro call, so separators between its parameters do not
        // split the directive's arguments.
        if (parseMacroCall(q, 0, false, call)) {
            arg1End = call.nameEnd;
            paramStarts = call.argStarts;
            paramEnds = call.argEnds;
            uint32_t r = call.end;
            uint32_t t = r;
            if (!isEmptyPattern(s.metaArgSeparator) && match(s.metaArgSeparator, t)) return scanSecond(t);
            if (isEmptyPattern(s.metaArgEnd)) {
                end = r;
            } else if (match(s.metaArgEnd, t = r)) {
                if (t > r && isWhite(peek(t - 1))) --t;
                end = t;
            } else {
                reportError("#define/#defeval requires an identifier or a single macro call");
                end = r;
            }
            // An empty span at the end marks the missing second argument; handlers get the count
            // as well.
            arg2Start = arg2End = end;
            return 1;
        }
    }
    uint32_t p = q, argumentEnd = 0, resume = 0;
    ArgumentStop stop =
        scanArgument(p, 0, s.metaStackChars, s.metaUnstackChars, s.metaArgSeparator, s.metaArgEnd, argumentEnd, resume);
    arg1End = argumentEnd;
    if (stop == ArgumentStop::Separator) return scanSecond(resume);
    end = resume;
    arg2Start = arg2End = end;
    if (stop == ArgumentStop::EndOfInput) reportError("unfinished macro argument");
    return 1;
}

bool Preprocessor::tryMetaMacro() {
    uint32_t p0 = 0;
    if (!match(syntax_->metaStart, p0)) return false;
    const uint32_t p1 = skipIdentifier(p0);
    if (p1 == p0 || peek(p1 - 1) == 0) return false;
    const std::string name = spanText(p0, p1);
    const bool defineLike = name == "define" || name == "defeval";
    uint32_t a1s, a1e, a2s, a2e, end;
    std::vector<uint32_t> paramStarts, paramEnds;
    int32_t count = parseMetaArguments(p1, defineLike, a1s, a1e, a2s, a2e, end, paramStarts, paramEnds);
    if (count < 0) return false;
    // If the separator is white space, trailing blanks look like an argument. A blank one is not
    // counted, and the next line does the same for the first argument.
    if (count == 2 && isWhitePattern(syntax_->metaArgSeparator) && isBlank(a2s, a2e)) count = 1;
    if (count == 1 && isWhitePattern(syntax_->metaArgStart) && isBlank(a1s, a1e)) count = 0;
    const int32_t index = metaMacros.find(name);
    // An unknown name is not an error here: the text goes on to the later stages and is treated
    // like any other.
    if (index < 0) return false;
    PreprocessorMetaMacro* handler = metaMacros.entries[index].value;
    // A directive's start pattern may include the newline before it. That newline is passed first,
    // so the handler sees the directive's own line number, and the offsets move back by one: a
    // start of 8 becomes 7.
    if (peek(0) == '\n') {
        advance(1);
        auto back = [](uint32_t& v) { v = v > 0 ? v - 1 : 0; };
        back(a1s), back(a1e), back(a2s), back(a2e), back(end);
        for (uint32_t& v : paramStarts) back(v);
        for (uint32_t& v : paramEnds) back(v);
    }
    // This does not prevent the call below, so a handler has to cope with a count of 0.
    if (handler->argumentCount() > 0 && count == 0) reportError("missing argument in meta macro");
    // Handlers are called in skipped text too, which conditional directives need in order to track
    // their nesting. The spans are offsets from the read position, and the directive is passed
    // only after the handler returns.
    handler->execute(*this, a1s, a1e, a2s, a2e, count, static_cast<uint32_t>(paramStarts.size()), paramStarts.data(),
                     paramEnds.data());
    advance(end);
    return true;
}

bool Preprocessor::tryMacroCall() {
    MacroCall call;
    if (!parseMacroCall(0, 1, true, call)) return false;
    InputFrame& f = *frame;
    const bool skipping = isSkipping();
    const std::string name = spanText(call.nameStart, call.nameEnd);
    // A parameter hides a macro of the same name. Its argument was expanded before the value began
    // to run, so it is written as it is.
    if (!call.hasArgs && f.paramNames != nullptr) {
        for (size_t k = 0; k < f.paramNames->size(); ++k) {
            if ((*f.paramNames)[k].view() != name) continue;
            if (f.args != nullptr && k < f.args->size() && !skipping) write((*f.args)[k].view());
            advance(call.end);
            return true;
        }
    }
    Macro* macro = findMacro(name);
    if (macro == nullptr) return false;
    // The operator looks at the name itself. Its argument is collected without expansion, since
    // expanding it first would replace the name that is to be tested.
    if (macro->argMode == Macro::ARGS_DEFINED_OPERATOR) {
        if (call.argStarts.size() != 1) return false;
        ArenaString text;
        collectText(call.argStarts[0], call.argEnds[0], 1, text);
        std::string_view v = text.view();
        while (!v.empty() && isWhite(v.front())) v.remove_prefix(1);
        while (!v.empty() && isWhite(v.back())) v.remove_suffix(1);
        write(findMacro(v) != nullptr ? "1" : "0");
        advance(call.end);
        return true;
    }
    // A macro without a value vanishes together with its arguments, which are not expanded in this
    // case, so directives inside them do not run.
    if (macro->value.empty()) {
        advance(call.end);
        return true;
    }
    // The call runs the macro as it stands now: its value and parameter names are copied before
    // anything runs, since a directive in an argument or in the value itself may redefine or
    // remove the macro meanwhile.
    InputFrame nested;
    nested.buffer.assign(macro->value.view());
    std::vector<ArenaString> paramNames;
    if (macro->argMode > 0) paramNames = macro->paramNames;
    const bool namedParameters = macro->argMode > 0;
    const bool macroNoComments = macro->noComments != 0;
    macro = nullptr;
    // Arguments are expanded in the caller's frame, where the caller's own parameters and argument
    // references are still known.
    std::vector<ArenaString> expandedArgs(call.argStarts.size());
    for (size_t i = 0; i < call.argStarts.size(); ++i) {
        const std::string argument = spanText(call.argStarts[i], call.argEnds[i]);
        expandToString(argument.data(), static_cast<uint32_t>(argument.size()), false, 1, expandedArgs[i], false);
    }
    if (failed) return true;  // the run stops before its next step
    if (!enterFrame()) return true;
    nested.length = static_cast<uint32_t>(nested.buffer.size());
    nested.hasText = true;
    nested.name = f.name;
    // The frame takes over name and line of the call, so messages and line synchronization refer
    // to the place where the macro is used.
    nested.readLine = f.readLine;
    nested.messageLine = f.messageLine;
    nested.output = f.output;
    // The arguments live in this method, which stays active until runNested() returns.
    nested.args = &expandedArgs;
    nested.argRefsEnabled = true;
    nested.paramNames = namedParameters ? &paramNames : nullptr;
    nested.noComments = macroNoComments;
    nested.context = 0;
    nested.atLineStart = true;
    fillFrame(nested);
    runNested(nested);
    // The call is passed only now. Its offsets belong to the outer frame, which did not move while
    // the nested one ran.
    advance(call.end);
    return true;
}

// ---- nested texts ----

void Preprocessor::expandToString(const char* text, uint32_t length, bool atLineStart, int context, ArenaString& out,
                                  bool syncByNewlines) {
    // Runs a text in a frame with an output of its own and returns the result as a string.
    // Arguments and parameters of the current frame stay visible. out is emptied first, so text
    // must not point into it, and it stays empty for an empty text or when the nesting is too
    // deep.
    out.assign("");
    if (length == 0) return;
    if (!enterFrame()) return;
    // Short results fit into this stack buffer and need no chunk from the heap.
    char firstChunk[1024];
    OutputChunkList chunks(firstChunk, sizeof(firstChunk));
    PreprocessorOutput output(chunks);
    output.name.assign("internal string");
    output.line = 1;
    output.syncByNewlines = syncByNewlines;
    InputFrame nested;
    nested.buffer.assign(text, length);
    nested.length = length;
    nested.hasText = true;
    // Same name as the output above, so sync() sees one source and does not take the first line
    // for a change of file.
    nested.name.assign("internal string");
    nested.readLine = 1;
    nested.messageLine = frame->messageLine;
    nested.atLineStart = atLineStart;
    nested.context = context;
    nested.args = frame->args;
    nested.paramNames = frame->paramNames;
    nested.noComments = frame->noComments;
    nested.argRefsEnabled = frame->argRefsEnabled;
    nested.output = &output;
    fillFrame(nested);
    runNested(nested);
    out.assign(chunks.toString());
}

void Preprocessor::runIncludedText(const char* text, uint32_t length, std::string_view name) {
    // Runs the text as if it stood in place of the directive: it writes to the current output and
    // sees the same arguments, but its name and line numbers are its own.
    if (!enterFrame()) return;
    InputFrame nested;
    nested.buffer.assign(text, length);
    nested.length = length;
    nested.hasText = true;
    nested.name.assign(name);
    nested.readLine = 1;
    nested.messageLine = 1;
    nested.atLineStart = true;
    nested.output = frame->output;
    nested.args = frame->args;
    nested.paramNames = frame->paramNames;
    nested.noComments = frame->noComments;
    nested.context = frame->context;
    nested.argRefsEnabled = frame->argRefsEnabled;
    fillFrame(nested);
    // Announces the new name before the first character is written. The caller's next advance()
    // switches the output back to the including text.
    sync(name, 1);
    runNested(nested);
}

// Copies a span without its plain comments and without expanding anything. Strings stay, and so do
// quote characters, since the result may be processed again.
void Preprocessor::collectText(uint32_t start, uint32_t end, int context, ArenaString& out) {
    out.assign("");
    const char quote = syntax_->quoteChar;
    uint32_t p = start;
    while (p < end) {
        if (!frame->noComments) {
            const uint32_t u = skipCommentUnit(p, context, true);
            if (u > p) {
                p = u;
                continue;
            }
        }
        const char c = peek(p);
        if (c == 0) break;
        out.append(c);
        // Copies the quoted character together with its quote, so a quoted comment start is not
        // taken for a comment.
        if (quote != 0 && c == quote && p + 1 < end) {
            out.append(peek(p + 1));
            p += 2;
            continue;
        }
        ++p;
    }
}

// Plain comments count as blank, so a directive followed by nothing but a comment has no argument.
// In a frame without comment processing they are ordinary text.
bool Preprocessor::isBlank(uint32_t start, uint32_t end) {
    uint32_t p = start;
    while (p < end) {
        if (!frame->noComments) {
            const uint32_t u = skipCommentUnit(p, 0, true);
            if (u > p) {
                p = u;
                continue;
            }
        }
        if (!isWhite(peek(p))) return false;
        ++p;
    }
    return true;
}

// ---- macros and conditions ----

Macro* Preprocessor::findMacro(std::string_view name) const {
    const int32_t index = macros.find(name);
    return index < 0 ? nullptr : macros.entries[index].value;
}

// Takes ownership of macro. An existing macro of that name is deleted with a warning, so pointers
// from findMacro() must not be kept across a definition.
void Preprocessor::defineMacro(Macro* macro) {
    const int32_t index = macros.find(macro->name.view());
    if (index >= 0) {
        std::string message = formatMessage("marco %s already defined", macro->name.c_str());
        if (message.size() > 511) message.resize(511);
        reportWarning(message.c_str());
        delete macros.entries[index].value;
        macros.entries[index].value = macro;
        return;
    }
    macros.entries.push_back({macro->name, macro});
    macros.hashes.push_back(ShaderStrings::nameHash(macro->name.view()));
}

void Preprocessor::undefineMacro(std::string_view name) {
    const int32_t index = macros.find(name);
    // Removing an unknown name is allowed and does nothing.
    if (index < 0) return;
    delete macros.entries[index].value;
    macros.entries.erase(macros.entries.begin() + index);
    // The hash has to go with its entry, or later lookups would pair hashes with the wrong macros.
    macros.hashes.erase(macros.hashes.begin() + index);
}

// Expands the condition to plain text and computes it. For the expansion, "defined" exists as a
// macro with a special mode that writes 1 or 0; a user's own macro of that name takes precedence,
// with a warning.
int32_t Preprocessor::evaluateCondition(uint32_t start, uint32_t end) {
    bool temporary = false;
    if (findMacro("defined") != nullptr) {
        reportWarning("macro defined() already defined");
    } else {
        Macro* defined = new Macro();
        defined->name.assign("defined");
        defined->argMode = Macro::ARGS_DEFINED_OPERATOR;
        defineMacro(defined);
        temporary = true;
    }
    const std::string text = spanText(start, end);
    ArenaString expanded;
    expandToString(text.data(), static_cast<uint32_t>(text.size()), false, 0, expanded, false);
    // Removed before the result is used, so the name is free again in normal text and the next
    // condition does not mistake it for a user's macro.
    if (temporary) undefineMacro("defined");
    int32_t value = 0;
    if (evaluateStringArithmetic(expanded.c_str(), 0, expanded.size(), value)) return value;
    std::string message = "failed to compute arithmetic evalulation: " + std::string(expanded.view());
    reportError(message.c_str());
    // The value hardly matters here, since the error has already set failed and the run stops.
    return 0;
}

void Preprocessor::pushCondition() {
    if (conditionDepth >= MAX_CONDITION_DEPTH) {
        reportError("too many nested #ifs");
        return;
    }
    ++conditionDepth;
    // The new level starts with the state of the one around it, so a block inside skipped text
    // begins as skipped. Level 0 is the text outside any condition, which means indexes run from 0
    // to MAX_CONDITION_DEPTH.
    conditionStates[conditionDepth] = conditionStates[conditionDepth - 1];
}

void Preprocessor::popCondition() {
    if (conditionDepth == 0) {
        reportError("#endif without #if");
        return;
    }
    // The enclosing state was kept in its own entry, so lowering the depth is enough to bring it
    // back.
    --conditionDepth;
}

// ---- helpers of the handlers ----

void Preprocessor::trimSpan(uint32_t& start, uint32_t& end) {
    while (start < end && isWhite(peek(start))) ++start;
    while (end > start && isWhite(peek(end - 1))) --end;
}

bool Preprocessor::isIdentifierSpan(uint32_t start, uint32_t end) {
    // True only if a single identifier fills the whole span, with no blanks around it.
    return end > start && skipIdentifier(start) == end;
}

std::string Preprocessor::spanText(uint32_t start, uint32_t end) {
    std::string text;
    if (end > start) {
        // Uses frameChar() and not peek(), so copying a span does not move the line used in
        // messages.
        frameChar(*frame, end);  // a streaming frame reads the span in
        text.reserve(end - start);
        for (uint32_t i = start; i < end; ++i) text.push_back(frameChar(*frame, i));
    }
    return text;
}

bool Preprocessor::currentNoComments() const { return frame->noComments; }
std::string_view Preprocessor::currentName() const { return frame->name.view(); }
// Changes the input side only; the output follows at the next advance(), which synchronizes name
// and line.
void Preprocessor::setCurrentName(std::string_view name) { frame->name.assign(name); }
uint32_t Preprocessor::currentReadLine() const { return frame->readLine; }
void Preprocessor::setCurrentReadLine(uint32_t line) { frame->readLine = line; }
std::string_view Preprocessor::outputName() const { return frame->output->name.view(); }

// Saves the name and line of the current frame. The stack belongs to the preprocessor and not to
// the frame, so a nested text can restore what an outer one saved.
void Preprocessor::pushLine() {
    LineEntry entry;
    entry.name = frame->name;
    entry.line = frame->readLine;
    lineStack.push_back(std::move(entry));
}

bool Preprocessor::popLine() {
    if (lineStack.empty()) return false;
    frame->name = lineStack.back().name;
    // One less than saved, so that passing the next newline arrives at the saved number: 12 is
    // stored as 11 and becomes 12 again.
    frame->readLine = lineStack.back().line - 1;
    lineStack.pop_back();
    return true;
}

bool Preprocessor::callInclude(const std::string& path, bool quoted, std::string& text) {
    // Without a callback includes fail, and the caller gets false just as when the callback
    // refuses. The current name is passed along so the callback knows which text asked.
    return includeCallback && includeCallback(path, quoted, frame->name.c_str(), text);
}
