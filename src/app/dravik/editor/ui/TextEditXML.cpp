/*
 * Edits XML documents and, inside them, shader code held in CDATA sections. Plain documents are
 * coloured by the control's XML lexer; when OnFileLoaded finds a CustomShader root, it records the
 * sections and StyleRange takes over colouring and folding. Those styles are also data: path
 * building, hover and the context menu read them to tell tags, attributes, strings and shader code
 * apart, so the text must be styled before it is queried. Typing only queues completion and call
 * tips, which then turn the text before the caret into a SymbolPath. OnTextModified keeps the
 * recorded sections in step with edits.
 */
#include "app/dravik/editor/ui/TextEditXML.h"

#include <wx/menu.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/project/ProjectModel.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/symbols/ShaderSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolPath.h"
#include "base/FileUtil.h"
#include "base/PathUtil.h"
#include "base/StringUtil.h"

namespace {
// Shared by all XML editors and null until SetValidation is called, so it is tested before each
// use.
XmlEditorValidation* validationService = nullptr;

// The cast matters: std::isalnum is undefined for negative values, and bytes of UTF-8 sequences
// are negative where char is signed.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Beyond ASCII the letters of a name are the characters XML allows in names.
bool isXmlNameCodePoint(uint32_t c) {
    // The gaps are deliberate: 0xD7 and 0xF7, the multiplication and division signs, end a name
    // although their neighbours are letters.
    return c == 0xB7 || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D || c == 0x203F || c == 0x2040 ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Byte length of the name character (letter, digit or '_', in UTF-8) at text[i], 0 for none.
size_t nameCharLength(const std::string& text, size_t i) {
    if (i >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return isNameChar(char(lead)) ? 1 : 0;
    const uint32_t length = StringUtil::getUtf8CharLength(text.c_str() + i);
    if (length < 2) return 0;
    // The shift strips the length bits of the lead byte: two bytes keep 5 bits, three keep 4, four
    // keep 3. For C3 A9 that leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9, a letter, so the
    // result is 2.
    uint32_t c = lead & (0x7F >> length);
    for (uint32_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return isXmlNameCodePoint(c) ? length : 0;
}

// Start of the run of name characters that ends at end (whole UTF-8 characters only).
size_t nameRunStart(const std::string& text, size_t end) {
    size_t start = end;
    while (start > 0) {
        // Steps back from the last byte over continuation bytes to a possible lead byte, at most
        // four bytes before start.
        size_t lead = start - 1;
        while (lead > 0 && start - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        // The character found at lead must fill exactly the bytes stepped over. A stray
        // continuation byte or a character that is no name character ends the run, so a name never
        // begins inside a character.
        if (nameCharLength(text, lead) != start - lead) break;
        start = lead;
    }
    return start;
}

// End of the run of name characters that starts at start.
size_t nameRunEnd(const std::string& text, size_t start, size_t limit) {
    size_t end = start;
    // A character that would cross limit is not taken, so the result never passes limit or splits
    // a character.
    for (size_t length; end < limit && (length = nameCharLength(text, end)) && end + length <= limit;) end += length;
    return end;
}
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
// Tabs do not count as blank here, so a line holding just a tab is treated as text by
// CommentLines.
bool isBlankLine(const std::string& text) { return text.find_first_not_of(" \r\n") == std::string::npos; }

// Appends a part; the previous last part then leads to it with '.' unless told otherwise.
void appendPart(SymbolPath& path, const std::string& name, char separator = '.') {
    // A separator is stored on the part before it, and one already set is kept. Appending "id"
    // with '#' after "item" gives item with '#' and id with 0; the 0 marks the current last part.
    if (!path.parts.empty() && !path.parts.back().separator) path.parts.back().separator = separator;
    path.parts.push_back({name, 0});
}

// Numbers up to 17 are those the control's XML lexer uses, so code that reads styles works the
// same for lexer-coloured documents and for those StyleRange colours. Numbers from 19 on belong to
// shader code.
enum Style : int {
    StyleText = 0,
    StyleTag = 1,
    StyleOtherTag = 2,
    StyleAttribute = 3,
    StyleString = 6,
    StyleSingleString = 7,
    StyleComment = 9,
    StyleCdata = 17,
    StyleShaderDefault = 19,
    StyleShaderString = 20,
    StyleShaderLineComment = 22,
    StyleShaderBlockComment = 23,
};
}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TextEditXML, TextEditBase)
    EVT_MENU(ID_XML_OPEN_FILE, TextEditXML::OnOpenFile)
    EVT_MENU(ID_XML_GO_TO_DEFINITION, TextEditXML::OnGoToDefinition)
    EVT_MENU(ID_XML_COMPLETE, TextEditXML::OnComplete)
    EVT_MENU(ID_XML_CALL_TIP, TextEditXML::OnCallTip)
    EVT_COMMAND(wxID_ANY, EVT_CONTENT_ANALYSIS, TextEditXML::OnAnalysis)
    EVT_CHAR(TextEditXML::OnChar)
    EVT_STC_MODIFIED(wxID_ANY, TextEditXML::OnTextModified)
    EVT_STC_UPDATEUI(wxID_ANY, TextEditXML::OnUpdateUI)
    EVT_KILL_FOCUS(TextEditXML::OnKillFocus)
wxEND_EVENT_TABLE()
// clang-format on

void TextEditXML::SetValidation(XmlEditorValidation* validation) { validationService = validation; }

TextEditXML::TextEditXML(const std::string& path, wxWindow* parent) : TextEditBase(path, parent, wxID_ANY, false) {
    SetLexer(wxSTC_LEX_XML);
    std::string extension;
    PathUtil::getExtension(path, extension);
    // Must be set before ApplyStyles runs below, which picks the syntax entry and the indent from
    // it.
    isSceneFile_ = StringUtil::equalsNoCase(extension.c_str(), ".scena");
    // Scene files are always LF; other documents keep the editor's preferred ending.
    if (isSceneFile_) SetPreferredLineEnding(wxSTC_EOL_LF);
    SetupFolding();
    Bind(wxEVT_KEY_DOWN, &TextEditXML::OnKeyDown, this);
    ApplyStyles();
}

TextEditXML::~TextEditXML() {
    // RequestAnalysis hands this editor's event handler to the service, which must not keep it
    // once the window is gone.
    if (validationService) validationService->detach(GetEventHandler());
}

void TextEditXML::ApplySettings() {
    schemaSpaceCompletion_ = EnvSettings::instance().xmlSchemaSpaceAutocompletion;
    TextEditBase::ApplySettings();
}

void TextEditXML::ApplyStyles() {
    if (const FileTypeSyntax* syntax = SyntaxHighlightConfig::instance().find(isSceneFile_ ? "scena" : "xml")) {
        const std::pair<const char*, std::vector<int>> named[] = {
            {"default", {0}}, {"tag", {1}},        {"attribute", {3, 4}}, {"cdata", {17}},
            {"number", {5}},  {"string", {7, 6}}, {"comment", {9}}};
        for (const auto& [name, styles] : named) {
            const SyntaxStyle style = SyntaxHighlightConfig::getStyle(syntax, name);
            for (int number : styles) SetStyleFrom(number, style);
        }
    }
    // Applied even when the store has no entry for this kind of document.
    SetIndent(isSceneFile_ ? 2 : 4);
}

void TextEditXML::RequestAnalysis() {
    // A document without a path has nothing to name in the request, so it is not validated.
    if (GetPath().empty() || !validationService) return;
    validationService->requestValidation({GetPath()}, GetEventHandler());
}

void TextEditXML::OnAnalysis(wxCommandEvent& event) { OnContentAnalysis(event); }

// --- CustomShader documents --------------------------------------------------------------------

void TextEditXML::OnFileLoaded() {
    const wxCharBuffer raw = GetTextRaw();
    const std::string text(raw.data() ? raw.data() : "", raw.length());
    const size_t first = text.find('<');
    // The document has to open with "<?"; the next '<' is then taken as the root element, so a
    // comment between the two keeps the document an ordinary XML one.
    if (first == std::string::npos || first + 1 >= text.size() || text[first + 1] != '?') return;
    const size_t root = text.find('<', first + 1);
    if (root == std::string::npos || text.compare(root + 1, 12, "CustomShader") != 0) return;
    isCustomShader_ = true;
    // Ranges in the control's byte positions, so text before a section in any script lines up.
    cdataRanges_.clear();
    for (size_t open = text.find("<![CDATA["); open != std::string::npos; open = text.find("<![CDATA[", open)) {
        // The opener is 9 bytes long. With it at 100 and "]]>" at 130, the range starts at 109 and
        // has length 21, both markers left out. A section that is never closed gets no range.
        const size_t close = text.find("]]>", open + 9);
        if (close == std::string::npos) break;
        cdataRanges_.push_back({int(open + 9), int(close - (open + 9))});
        open = close + 3;
    }
    SetLexer(wxSTC_LEX_CONTAINER);
    // Unbinding first keeps a single handler when a file is loaded again into the same editor.
    Unbind(wxEVT_STC_STYLENEEDED, &TextEditXML::OnStyleNeeded, this);
    Bind(wxEVT_STC_STYLENEEDED, &TextEditXML::OnStyleNeeded, this);
    if (const FileTypeSyntax* vsl = SyntaxHighlightConfig::instance().find("vsl")) {
        highlighter_.setStyle(0, StyleShaderDefault);
        // Slot 5 maps to style 20 and slot 12 to style 27.
        for (int slot = 5; slot <= 12; ++slot) highlighter_.setStyle(slot, int16_t(20 + slot - 5));
        // These are the shader editor's style numbers plus 19: its block comment 4 becomes 23 and
        // its first keyword block 9 becomes 28. The shift keeps them apart from the XML styles
        // used in the same document.
        const std::pair<const char*, std::vector<int>> named[] = {
            {"default", {19}}, {"comment", {22, 23}}, {"number", {21}},  {"string", {20}},
            {"function", {24}}, {"brace1", {25}},     {"brace2", {26}}, {"brace3", {27}}};
        for (const auto& [name, styles] : named) {
            const SyntaxStyle style = SyntaxHighlightConfig::getStyle(vsl, name);
            for (int number : styles) SetStyleFrom(number, style);
        }
        const size_t blocks = std::min<size_t>(4, vsl->blocks.size());
        for (size_t k = 0; k < blocks; ++k) {
            const int16_t style = int16_t(28 + k);
            highlighter_.setStyle(int(k + 1), style);
            highlighter_.addKeywords(vsl->blocks[k].words, style);
            SetStyleFrom(style, vsl->blocks[k].style);
        }
        static_cast<void>(highlighter_.finalize());
    }
    // Comes last because StyleRange needs the section ranges and the finished highlighter.
    StyleRange(0, GetLength());
}

void TextEditXML::OnStyleNeeded(wxStyledTextEvent& event) {
    // Restarting at a line start matters because StyleRange takes its fold level from the whole
    // line and carries over just comments and shader code, not a half-read tag or string.
    const int start = PositionFromLine(LineFromPosition(GetEndStyled()));
    const int end = GetLineEndPosition(LineFromPosition(event.GetPosition()));
    StyleRange(start, end);
}

// Both ends count as inside, so a caret right after the opener or right before "]]>" still gets
// shader completion. A range of 109 with length 21 covers 109 to 130.
bool TextEditXML::InCdata(int position) const {
    for (const CdataRange& range : cdataRanges_)
        if (range.start <= position && position <= range.start + range.length) return true;
    return false;
}

// Writes one style byte per byte of code, so out needs room for code.size() bytes. Runs are cut to
// what is left and cannot write past that.
void TextEditXML::StyleShaderRange(std::string_view code, int initialStyle, char* out) {
    std::vector<StyleRun> runs;
    highlighter_.tokenize(code, int16_t(initialStyle), runs);
    size_t covered = 0;
    for (const StyleRun& run : runs) {
        const size_t length = std::min<size_t>(run.length, code.size() - covered);
        std::memset(out + covered, run.style, length);
        covered += length;
    }
    // Without "vsl" styles nothing was produced: the code takes the shader default, so the text
    // after it keeps its own styles.
    if (covered < code.size()) std::memset(out + covered, StyleShaderDefault, code.size() - covered);
}

// A single pass over the bytes with a small state machine. a is the start of the run not yet
// written; when the state changes, the run up to that point is filled with the old state's style.
// Shader code is the exception: it is gathered from shaderStart and tokenized as a whole.
void TextEditXML::StyleRange(int a, int end) {
    const int length = GetLength();
    end = std::min(end, length);
    if (a < 0 || a >= end) return;
    // The bytes from 9 before a (the CDATA opener check) to 9 after end (look-ahead).
    const int base = std::max(0, a - 9);
    const int stop = std::min(length, end + 9);
    const wxCharBuffer raw = GetTextRangeRaw(base, stop);
    const char* bytes = raw.data();
    // Positions outside the window read as '\0', so looking back at the document's start or ahead
    // at its end needs no bounds test.
    auto at = [&](int i) -> char { return i >= base && i < stop ? bytes[i - base] : '\0'; };
    auto matches = [&](int i, const char* word) {
        for (size_t k = 0; word[k]; ++k)
            if (at(i + int(k)) != word[k]) return false;
        return true;
    };

    int line = LineFromPosition(a);
    // The mask removes the header flag, leaving the plain nesting level that the lines below build
    // on.
    int level = GetFoldLevel(line) & wxSTC_FOLDLEVELNUMBERMASK;
    int state = GetStyleAt(a);
    // A shaderStart equal to end means no shader code is waiting to be tokenized.
    int shaderStart = end;
    if (InCdata(a)) {
        shaderStart = a;
        state = state == StyleShaderBlockComment ? StyleShaderBlockComment : StyleShaderDefault;
    } else {
        // Apart from shader code, a comment is the one state carried over from the old styles;
        // anything else starts again as text.
        state = state == StyleComment ? StyleComment : StyleText;
    }
    // The styles are collected here and handed to the control in one call.
    const int first = a;
    std::string styles(size_t(end - first), char(StyleText));
    char c = at(a), p1 = at(a - 1), p2 = at(a - 2);
    // n is the number of elements opened minus those closed on the current line.
    int n = 0;
    bool inTag = false, flush = false;
    // Fills from a up to to and moves a there; a target at or before a does nothing, so repeated
    // calls are harmless.
    auto style = [&](int to, int with) {
        if (a < to) {
            std::memset(&styles[size_t(a - first)], with, size_t(to - a));
            a = to;
        }
    };
    // Leaves a alone, so the caller has to move it past the shader code.
    auto shade = [&](int from, int to, int initialStyle) {
        if (from < to)
            StyleShaderRange(std::string_view(bytes + (from - base), size_t(to - from)), initialStyle,
                             &styles[size_t(from - first)]);
    };
    for (int i = a; i < end; ++i) {
        const char nx = at(i + 1);
        // Set when the previous character closed something. Waiting one step lets that character,
        // such as a closing quote or '>', take the style of what it closes before the state
        // returns to text.
        if (flush) {
            style(i, state);
            flush = false;
            state = StyleText;
        }
        // The two characters of a CR LF pair count as one line end, at the '\n'.
        if (c == '\n' || (c == '\r' && nx != '\n')) {
            if (n > 0) SetFoldLevel(line, level | wxSTC_FOLDLEVELHEADERFLAG);
            level += n;
            ++line;
            SetFoldLevel(line, level);
            n = 0;
        }
        switch (state) {
            case StyleText:
                if (c == '<') {
                    inTag = true;
                    if (nx != '/') {
                        ++n;
                        style(i, state);
                        if (nx != '!')
                            state = StyleTag;
                        else if (matches(i, "<!--"))
                            state = StyleComment;
                        else if (matches(i, "<![CDATA["))
                            state = StyleCdata;
                        else
                            state = StyleOtherTag;
                    } else {
                        // A closing tag takes back what its opening tag added, so "<a></a>" on one
                        // line leaves n at 0 and makes no fold.
                        style(i, state);
                        state = StyleTag;
                        --n;
                    }
                } else if (inTag && isAlnum(c)) {
                    // inTag separates attribute names from words in element content, which stay
                    // text.
                    style(i, state);
                    state = StyleAttribute;
                } else if (c == '"') {
                    style(i, state);
                    state = StyleString;
                } else if (c == '\'') {
                    style(i, state);
                    state = StyleSingleString;
                } else if (c == '>' && p1 == ']' && p2 == ']') {
                    // A section end met in text state: what is pending before it takes the shader
                    // default, and its three bytes take the CDATA style.
                    style(i - 2, StyleShaderDefault);
                    style(i + 1, StyleCdata);
                    state = StyleText;
                } else if (c == '>') {
                    inTag = false;
                    flush = true;
                    // An element ended by "/>" or a declaration ended by "?>" has no closing tag,
                    // so its count is taken back here. The two-byte ending is left pending for the
                    // flush to paint as a tag.
                    if (p1 == '/' || p1 == '?') {
                        style(i - 1, state);
                        --n;
                    } else {
                        style(i, state);
                    }
                    state = StyleTag;
                }
                break;
            case StyleTag:
            case StyleOtherTag:
                if (c == '>') {
                    inTag = false;
                    flush = true;
                    if (p1 == '/') --n;
                } else if (!isAlnum(c) && !std::strchr("/_?<", c)) {
                    style(i, state);
                    state = StyleText;
                }
                break;
            case StyleAttribute:
                if (!isAlnum(c)) {
                    style(i, state);
                    state = StyleText;
                }
                break;
            case StyleString:
                // No '<' or '>' is looked at inside quotes, so markup characters in an attribute
                // value change neither tags nor folding.
                if (c == '"') flush = true;
                break;
            case StyleSingleString:
                if (c == '\'') flush = true;
                break;
            case StyleComment:
                if (c == '>' && p1 == '-' && p2 == '-') {
                    flush = true;
                    --level;
                }
                break;
            case StyleCdata:
                if (c == '>' && p1 == ']' && p2 == ']') {
                    style(i, StyleCdata);
                    state = StyleText;
                } else if (c == '[' && p1 == 'A' && matches(i - 8, "<![CDATA[")) {
                    // The opener is complete at its last '[', which still gets the CDATA style;
                    // shader code starts at the byte after it.
                    style(i + 1, StyleCdata);
                    shaderStart = i + 1;
                    state = StyleShaderDefault;
                }
                break;
            default:  // shader code
                if (c == '>' && p1 == ']' && p2 == ']') {
                    // The code ends before the two brackets, at i - 2. An empty section gives an
                    // empty range, which shade ignores.
                    shade(shaderStart, i - 2, state);
                    shaderStart = end;
                    flush = true;
                    --level;
                    state = StyleCdata;
                    // Moving a back to the first bracket lets the flush paint all three bytes of
                    // "]]>" in the CDATA style.
                    a = i - 2;
                }
                break;
        }
        p2 = p1;
        p1 = c;
        c = nx;
    }
    // Writes what is still open at the end: unfinished shader code, or the pending run. A flush
    // still waiting needs no extra step, because state holds the closing character's style.
    if (shaderStart != end)
        shade(shaderStart, end, state);
    else
        style(end, state);
    StartStyling(first);
    SetStyleBytes(end - first, styles.data());
}

// GetStyleAt returns stored styles, which may lag behind the text, so the path builders call this
// before they read any.
void TextEditXML::StyleUpTo(int position) {
    const int styled = GetEndStyled();
    if (styled < position) Colourise(PositionFromLine(LineFromPosition(styled)), position);
}

void TextEditXML::BuildShaderPath(int position, SymbolPath& path) {
    StyleUpTo(position);
    const int before = position > 0 ? GetStyleAt(position - 1) : -1;
    // Names inside shader strings and comments are not symbols; path stays empty and the callers
    // show nothing.
    if (before == StyleShaderString || before == StyleShaderLineComment || before == StyleShaderBlockComment) return;
    const int from = std::max(0, position - 256);
    const wxCharBuffer raw = GetTextRangeRaw(from, position);
    const std::string text(raw.data() ? raw.data() : "", raw.length());
    std::vector<SymbolPathPart> parts;
    size_t i = text.size();
    char separator = 0;
    // Collects names from right to left. For " foo.bar" the first round takes bar with separator
    // 0, the '.' leads to a second round that takes foo with '.', and the blank ends it. Right
    // after "foo." the last part is empty, which still gives a path into foo.
    while (true) {
        size_t runStart = i;
        while (runStart > 0 && isNameChar(text[runStart - 1])) --runStart;
        if (runStart == 0) break;  // a run that reaches the window's start is not taken
        parts.insert(parts.begin(), {text.substr(runStart, i - runStart), separator});
        if (text[runStart - 1] != '.') break;
        separator = '.';
        i = runStart - 1;
    }
    path.parts = std::move(parts);
    path.position = position;
    path.validate();
}

// --- Schema paths -------------------------------------------------------------------------------

void TextEditXML::BuildXmlPath(int position, SymbolPath& path, std::vector<std::string>* attributes) {
    // attributes also selects the mode: completion passes it and gets names cut at the caret,
    // hover passes null and gets the whole word. The style of the character before position
    // decides which kind of path is built; where none fits, path has no parts.
    if (position <= 0) return;
    path.position = position;
    // Text just inserted (a chosen completion) is not styled until the control paints it.
    StyleUpTo(position);
    // The control's word around a position, as UTF-8 text.
    auto wordAt = [this](int at) {
        return GetTextRange(WordStartPosition(at, true), WordEndPosition(at, true)).utf8_string();
    };
    const int style = GetStyleAt(position - 1);
    const char before = char(GetCharAt(position - 1));
    // The '>' of a tag has the tag style too but no longer belongs to the element name.
    if (style == StyleTag && before != '>') {
        path.position = position - 1;
        const int from = std::max(0, position - 64);
        const wxCharBuffer raw = GetTextRangeRaw(from, position);
        const std::string text(raw.data() ? raw.data() : "", raw.length());
        const size_t start = nameRunStart(text, text.size());
        std::string name = start > 0 ? text.substr(start) : std::string();
        // With the caret after "Ent" in "<Entity", completion gets "Ent" and hover "Entity". The
        // word is widened only if the control sees it start at the same place.
        if (!attributes && start > 0 && from + int(start) == WordStartPosition(position, true)) name = wordAt(position);
        appendPart(path, name);
        return;
    }
    if (style == StyleText) {
        const int from = std::max(0, position - 256);
        const wxCharBuffer raw = GetTextRangeRaw(from, position);
        const std::string text(raw.data() ? raw.data() : "", raw.length());
        const size_t close = text.rfind('>'), open = text.rfind('<');
        // The last bracket before position has to be a '>', otherwise position is not in element
        // content. The next two tests rule out content after a closing or self-closed tag.
        if (close == std::string::npos || open == std::string::npos || open > close) return;
        if (open + 1 < text.size() && text[open + 1] == '/') return;
        if (close > 0 && text[close - 1] == '/') return;
        // The name is read backwards from '>', so only a tag without attributes gives an element
        // here. "<color>re" yields color with '>' and then re.
        const size_t nameStart = nameRunStart(text, close);
        const std::string element = text.substr(nameStart, close - nameStart);
        // In "<size>12 34" the value is just "34", the last run of name characters, and it never
        // reaches back into the tag.
        const size_t valueStart = std::max(nameRunStart(text, text.size()), close + 1);
        if (element.empty()) return;
        appendPart(path, element);
        appendPart(path, text.substr(valueStart), '>');
        return;
    }
    // The closing quote has the string style as well. A quote with a string character before it is
    // that closing one, so a position right after it is outside the value.
    const bool inString = style == StyleString && !(before == '"' && position >= 2 && GetStyleAt(position - 2) == StyleString);
    if (style != StyleAttribute && style != 8 && !inString) return;

    const int from = std::max(0, position - 512);
    const int to = std::min(GetLength(), position + 256);
    const wxCharBuffer raw = GetTextRangeRaw(from, to);
    const std::string text(raw.data() ? raw.data() : "", raw.length());
    const size_t o = size_t(position - from);
    const size_t open = text.rfind('<', o == 0 ? 0 : o - 1);
    if (open == std::string::npos || (o > 0 && text[o - 1] == '=')) return;
    // The scan goes one past the next bracket, so a name that touches the bracket still ends
    // before scanEnd and is kept.
    size_t scanEnd = text.find_first_of("<>", o);
    scanEnd = scanEnd == std::string::npos ? text.size() : scanEnd + 1;
    size_t i = nameRunEnd(text, open + 1, scanEnd);
    const std::string element = i < scanEnd ? text.substr(open + 1, i - open - 1) : std::string();
    std::string current, value;
    std::vector<std::string> names;
    while (i < scanEnd) {
        if (!nameCharLength(text, i)) {
            if (text[i] == '"') {
                const size_t quote = i;
                size_t closeQuote = text.find('"', quote + 1);
                if (closeQuote == std::string::npos || closeQuote > scanEnd) closeQuote = scanEnd;
                // For <item kind="abc" id="1"> with the caret after ab, value is "ab", kind leaves
                // names to become current, and names ends up holding just id. The path is item '#'
                // kind '>' ab.
                if (attributes && o > quote && o <= closeQuote) {
                    value = text.substr(quote + 1, o - quote - 1);
                    if (!names.empty()) {
                        current = names.back();
                        names.pop_back();
                    }
                }
                // Jumping past the closing quote keeps words inside a value from being taken for
                // attribute names.
                i = closeQuote + 1;
                continue;
            }
            ++i;
            continue;
        }
        const size_t start = i;
        i = nameRunEnd(text, i, scanEnd);
        if (i >= scanEnd) break;  // a run the scan end cuts is no identifier
        // A name that touches the position is the one being typed, so it is kept out of the list
        // of names already present.
        if (start <= o && o <= i) {
            current = text.substr(start, o - start);
            if (!attributes && from + int(start) == WordStartPosition(position, true)) current = wordAt(position);
        } else {
            names.push_back(text.substr(start, i - start));
        }
    }
    // Handed over before the tests below, so the caller gets the names even when no path results.
    if (attributes) *attributes = names;
    if (element.empty()) return;
    // Hover does not read the quoted value, so current is empty there and a string gives it no
    // path.
    if (style == StyleString && current.empty()) return;
    appendPart(path, element);
    appendPart(path, current, '#');
    if (style == StyleString) appendPart(path, value, '>');
}

// --- Comments -----------------------------------------------------------------------------------

void TextEditXML::CommentLines() {
    wxWindowUpdateLocker freeze(GetParent());
    // Groups the inserts, so one undo takes back the whole command.
    BeginUndoAction();
    int s = GetSelectionStart(), e = GetSelectionEnd();
    if (s == e && isBlankLine(GetLine(GetCurrentLine()).utf8_string())) {
        const int at = GetLineEndPosition(GetCurrentLine());
        InsertText(at, "<!--  -->");
        // The marker and its blank are 5 bytes, so the caret lands between the two blanks, ready
        // for typing.
        GotoPos(at + 5);
        EndUndoAction();
        return;
    }
    const int first = LineFromPosition(s), last = LineFromPosition(e);
    for (int line = first; line <= last; ++line) {
        // Read again for each line, since the markers put into earlier lines have moved this one.
        const int lineStart = PositionFromLine(line);
        const wxCharBuffer raw = GetLineRaw(line);
        const std::string text(raw.data() ? raw.data() : "", raw.length());
        if (isBlankLine(text)) continue;
        const int h = lineStart + int(text.find_first_not_of(' '));
        const int m = lineStart + int(text.find_last_not_of(" \r\n")) + 1;
        // The closing marker goes in first; the other order would shift m.
        InsertText(m, " -->");
        InsertText(h, "<!-- ");
        // The selection start moves by what was inserted before it: 5 bytes behind the opening
        // marker, 9 behind both. With text from 2 to 4, a start of 3 becomes 8.
        if (s >= m)
            s += 9;
        else if (s >= h)
            s += 5;
        const int oldE = e;
        if (h < oldE || (h == oldE && s == oldE)) e += 5;
        if (m < oldE) e += 4;
    }
    SetSelection(s, e);
    EndUndoAction();
}

void TextEditXML::UncommentLines() {
    wxWindowUpdateLocker freeze(GetParent());
    BeginUndoAction();
    int s = GetSelectionStart(), e = GetSelectionEnd();
    // Moves a selection end back by the removed bytes that lay before it. Removing 4 bytes at 10
    // turns 20 into 16, while 12 stops at 10, the place of the removal.
    auto moveBack = [](int& end, int removalStart, int removed) {
        if (end > removalStart) end -= std::min(removed, end - removalStart);
    };
    // Works from the bottom up, so a removal does not shift the lines still to be done.
    for (int line = LineFromPosition(e); line >= LineFromPosition(GetSelectionStart()); --line) {
        const int lineStart = PositionFromLine(line);
        const int lineEnd = GetLineEndPosition(line);
        const int f = FindText(lineStart, lineEnd, "<!--");
        if (f < 0) continue;
        const int g = FindText(f, lineEnd, "-->");
        if (g < 0) continue;
        const bool blankAfter = GetCharAt(f + 4) == ' ';
        const bool blankBefore = g > f + 4 && GetCharAt(g - 1) == ' ';
        const int closeStart = blankBefore ? g - 1 : g;
        const int closeLength = g + 3 - closeStart;
        // The closing marker goes first, because removing the opening one would shift closeStart.
        DeleteRange(closeStart, closeLength);
        moveBack(s, closeStart, closeLength);
        moveBack(e, closeStart, closeLength);
        const int openLength = blankAfter ? 5 : 4;
        DeleteRange(f, openLength);
        moveBack(s, f, openLength);
        moveBack(e, f, openLength);
    }
    SetSelection(s, e);
    EndUndoAction();
}

// --- Context menu, hover, popups ----------------------------------------------------------------

void TextEditXML::FillContextMenu(wxMenu* menu) {
    // Cleared each time the menu is filled, so a menu command cannot act on the target of an
    // earlier menu.
    openFilePath_.clear();
    definitionName_.clear();
    const int caret = GetCurrentPos();
    const int style = GetStyleAt(caret);
    if (style != StyleString && style != StyleSingleString && style != StyleText) return;
    const int line = LineFromPosition(caret);
    const wxCharBuffer raw = GetLineRaw(line);
    const std::string text(raw.data() ? raw.data() : "", raw.length());
    const size_t offset = size_t(caret - PositionFromLine(line));
    std::string value;
    bool codeInjection = false, found = false;
    if (style == StyleText) {
        // Both ends are looked for on the caret's line alone; a value that spans lines gets no
        // entries.
        const size_t open = offset > 0 ? text.rfind('>', offset - 1) : std::string::npos;
        const size_t close = text.find('<', offset);
        if (open != std::string::npos && close != std::string::npos) {
            value = text.substr(open + 1, close - open - 1);
            found = true;
        }
    } else {
        const size_t open = offset > 0 ? text.rfind('"', offset - 1) : std::string::npos;
        const size_t close = text.find('"', offset);
        if (open != std::string::npos && close != std::string::npos) {
            value = text.substr(open + 1, close - open - 1);
            found = true;
            const size_t tag = text.rfind('<', offset);
            codeInjection = tag != std::string::npos && text.compare(tag + 1, 13, "CodeInjection") == 0;
        }
    }
    if (!found || value.empty()) return;
    std::string extension;
    PathUtil::getExtension(value, extension);
    // A slash or an extension makes the value a possible file name. The part after '$' is resolved
    // as a game path, and a plain relative name against the folder of this document.
    if (value.find_first_of("\\/") != std::string::npos || !extension.empty()) {
        std::string file;
        if (value[0] == '$') {
            file = ProjectModel::instance().fromGamePath(value.substr(1));
        } else if (value[0] == '/') {
            file = value;  // this platform's absolute paths are taken as they are
        } else {
            std::string folder;
            PathUtil::getDirectory(GetPath(), folder);
            file = PathUtil::join(folder, value);
        }
        if (!file.empty() && FileUtil::getPathType(file) == 1) {
            openFilePath_ = file;
            menu->AppendSeparator();
            menu->Append(ID_XML_OPEN_FILE, "Open File");
        }
    }
    if (codeInjection) {
        ShaderSymbol symbol;
        // The entry appears only for a known shader function or insert point; its stored name, not
        // the typed text, goes to OnGoToDefinition.
        if (SymbolDatabase::instance().findShaderSymbol(value, symbol) &&
            (symbol.kind & (ShaderSymbol::SHADER_FUNCTION | ShaderSymbol::SHADER_INSERT_POINT))) {
            definitionName_ = symbol.name;
            menu->Append(ID_XML_GO_TO_DEFINITION, "Go To Definition");
        }
    }
}

void TextEditXML::OnOpenFile(wxCommandEvent&) {
    if (openFilePath_.empty()) return;
    GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, 0);
    go.SetEventObject(this);
    go.file = openFilePath_;
    go.value = 0;
    go.isLine = true;
    ProcessWindowEvent(go);
}

void TextEditXML::OnGoToDefinition(wxCommandEvent&) {
    if (definitionName_.empty()) return;
    OpenLuadocForSymbolEvent open(EVT_OPEN_LUADOC_FOR_SYMBOL, 0);
    open.SetEventObject(this);
    open.name = definitionName_;
    open.kind = 1;
    ProcessWindowEvent(open);
}

wxPoint TextEditXML::PopupPoint(int position) {
    wxPoint point = PointFromPosition(position);
    point.y += FromDIP(20);
    return ClientToScreen(point);
}

// A diagnostic at the position takes precedence over symbol help, and the first match ends the
// search even if its popup cannot be opened.
void TextEditXML::ShowHoverInfo(int position, int margin) {
    if (position < 0 || (isCustomShader_ && InCdata(position))) return;
    EditorPopupProvider* provider = GetPopupProvider();
    if (!provider) return;
    for (const Diagnostic& d : GetDiagnostics()) {
        if (d.kind != DiagnosticKind::Error && d.kind != DiagnosticKind::Warning &&
            d.kind != DiagnosticKind::Documentation)
            continue;
        if (position < d.column || position > d.endColumn) continue;
        if (wxWindow* popup = OpenPopup(EditorPopupProvider::GenericText))
            provider->showText(popup, d.message, PopupPoint(position));
        return;
    }
    SymbolPath path;
    BuildXmlPath(position, path, nullptr);
    if (path.empty()) return;
    // BuildXmlPath sets a position one lower inside a tag; hover uses the position under the
    // mouse.
    path.position = position;
    if (wxWindow* popup = OpenPopup(EditorPopupProvider::SymbolInfo))
        provider->showSymbolInfo(popup, path, PopupPoint(position));
}

// A snippet that leaves the caret after '(' in shader code or between two empty quotes goes
// straight on to the help for that place.
void TextEditXML::AfterInsertSnippet() {
    const int caret = GetCurrentPos();
    if (isCustomShader_ && InCdata(caret)) {
        if (caret > 0 && GetCharAt(caret - 1) == '(') QueueCommand(ID_XML_CALL_TIP);
    } else if (caret > 0 && GetCharAt(caret - 1) == '"' && GetCharAt(caret) == '"') {
        QueueCommand(ID_XML_COMPLETE);
    }
}

void TextEditXML::CloseBasePopup() {
    wxWindow* popup = GetPopup();
    // The inspector and text popups close themselves when the mouse leaves them.
    if (popup && GetPopupKind() != EditorPopupProvider::VarInspector &&
        GetPopupKind() != EditorPopupProvider::GenericText)
        TextEditBase::ClosePopup(popup->GetId());
}

void TextEditXML::OnKeyDown(wxKeyEvent& event) { RouteEditingKey(event, ID_XML_COMPLETE, ID_XML_CALL_TIP); }

// Runs before the control inserts the character, so the handlers are queued rather than called and
// can work on the changed text.
void TextEditXML::OnChar(wxKeyEvent& event) {
    const int key = TypedCharacter(event);
    if (GetCallTip()) {
        if (key == ')')
            DestroyCallTip();
        else
            QueueCommand(ID_XML_CALL_TIP);
    } else if (key == '(' || key == ',') {
        QueueCommand(ID_XML_CALL_TIP);
    }
    // Returning without Skip keeps the blank of Ctrl+Space out of the document.
    if (key == ' ' && event.ControlDown()) {
        QueueCommand(ID_XML_COMPLETE, true);
        return;
    }
    // OnUpdateUI acts on this flag after the edit. A blank sets it only when the setting allows
    // completion on blanks.
    if (IsPrintableCharacter(key) && (schemaSpaceCompletion_ || key != ' ')) completionPending_ = true;
    event.Skip();
}

void TextEditXML::OnTextModified(wxStyledTextEvent& event) {
    event.Skip();
    const int type = event.GetModificationType();
    // Text that comes in while loading is no edit: OnFileLoaded computes the ranges from the full
    // text.
    if (loading_ || !(type & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT)) || event.GetLength() == 0) return;
    const int position = event.GetPosition();
    const int delta = (type & wxSTC_MOD_INSERTTEXT) ? event.GetLength() : -event.GetLength();
    if (!GetPath().empty()) SymbolDatabase::instance().shiftPositions(GetPath(), position, delta);
    // Edits before a section move it; edits inside it, both ends included, change its length. With
    // a range of 109 and length 21, two bytes inserted at 50 make the start 111, and two inserted
    // at 109 make the length 23.
    for (CdataRange& range : cdataRanges_) {
        if (position < range.start)
            range.start += delta;
        else if (position <= range.start + range.length)
            range.length += delta;
    }
}

void TextEditXML::OnUpdateUI(wxStyledTextEvent& event) {
    event.Skip();
    if (wxWindow::FindFocus() != this) return;
    if (completionPending_) {
        // Cleared before queueing, so one typed character leads to one request.
        completionPending_ = false;
        QueueCommand(ID_XML_COMPLETE);
    }
    SymbolDatabase::instance().updateXmlCaret(GetCurrentPos());
}

void TextEditXML::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    CloseCallTipOnFocusLoss(event);
}

void TextEditXML::OnComplete(wxCommandEvent& event) {
    // A rectangular or multi-line block selection has no single place to complete at.
    if (GetSelectionMode() != wxSTC_SEL_STREAM) {
        CloseBasePopup();
        return;
    }
    const int caret = GetCurrentPos();
    SymbolPath path;
    std::vector<std::string> attributes;
    if (isCustomShader_ && InCdata(caret))
        BuildShaderPath(caret, path);
    else
        BuildXmlPath(caret, path, &attributes);
    // With client data 1 an empty path gets one empty part, so the request goes ahead even where
    // no name was recognised.
    if (event.GetClientData() == reinterpret_cast<void*>(1) && path.empty()) {
        path.parts.push_back({"", 0});
        path.position = caret;
    }
    if (path.empty()) {
        CloseBasePopup();
        return;
    }
    EditorPopupProvider* provider = GetPopupProvider();
    wxWindow* popup = OpenPopup(EditorPopupProvider::AutoComplete);
    if (!popup || !provider) return;
    provider->requestCompletion(popup, path, PopupPoint(path.position), attributes);
}

void TextEditXML::OnCallTip(wxCommandEvent&) {
    const int caret = GetCurrentPos();
    const int limit = std::max(caret - 256, 0);
    int count = 0, commas = 0, open = -1;
    // Looks back at most 256 bytes for the '(' that is still open. Each ')' makes count negative
    // and its partner brings it back, so finished calls are passed over. For "f(a, g(b), " the '('
    // of g is skipped, the one after f is found and commas is 2.
    for (int i = caret - 1; i > limit; --i) {
        const int c = GetCharAt(i);
        if (c == ',') ++commas;
        if (c == ')') --count;
        if (c == '(') {
            if (count < 0) {
                ++count;
            } else {
                open = i;
                break;
            }
        }
    }
    SymbolPath path;
    // The path is built from the name that ends right before the '('. Without an open call path
    // stays empty, and a call tip still showing is removed.
    if (open >= 0) BuildShaderPath(open, path);
    if (path.empty()) {
        DestroyCallTip();
        return;
    }
    RequestCallTip(path, commas);
}
