/*
 * Makes the styled-text editor a Lua script page with keyword styles, completion, call tips, hover
 * text, go-to-definition and doc comment updates. Typed characters don't open popups directly:
 * OnChar queues a command, and its handler reads the text once the character is in it. That
 * handler gets a symbol path from GetSymbolPathAt and hands it to the popup provider. Analysis is
 * requested from a shared service and answered by events, while edits shift the positions in the
 * symbol database in step with the text. FillContextMenu looks up the definition at the caret and
 * stores it for the menu commands, so it has to run before they do.
 */
#include "app/dravik/editor/ui/TextEditLua.h"

#include <wx/menu.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/analysis/LuaSymbolUpdateEvent.h"
#include "app/dravik/debugger/protocol/ScriptValueUtil.h"
#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/LuaDoc.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "lang/luau/Ast.h"
#include "lang/luau/Lexer.h"

namespace {
// One service for all Lua pages, null until SetAnalysis is called; each use tests it first.
LuaEditorAnalysis* analysisService = nullptr;

// Bytes from 0x80 up count as name bytes, so a multi-byte UTF-8 character is never split. The
// parameter is unsigned because isalnum is undefined for negative values.
bool isNameByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }
}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TextEditLua, TextEditBase)
    EVT_CONTEXT_MENU(TextEditLua::OnMarginContextMenu)
    EVT_MENU(ID_EDITOR_ADD_TO_WATCH, TextEditLua::OnAddToWatch)
    EVT_MENU(ID_EDITOR_ADD_DATA_BREAKPOINT, TextEditLua::OnAddDataBreakpoint)
    EVT_MENU(ID_EDITOR_GO_TO_DEFINITION, TextEditLua::OnGoToDefinition)
    EVT_MENU(ID_EDITOR_UPDATE_LUA_DOC, TextEditLua::OnUpdateLuaDoc)
    EVT_COMMAND(wxID_ANY, EVT_CONTENT_ANALYSIS, TextEditLua::OnAnalysis)
    EVT_CHAR(TextEditLua::OnChar)
    EVT_STC_MODIFIED(wxID_ANY, TextEditLua::OnTextModified)
    EVT_KILL_FOCUS(TextEditLua::OnKillFocus)
    EVT_MENU(ID_EDITOR_COMPLETE, TextEditLua::OnComplete)
    EVT_MENU(ID_EDITOR_CALL_TIP, TextEditLua::OnCallTip)
    EVT_COMMAND(wxID_ANY, EVT_LUA_SYMBOL_UPDATE, TextEditLua::OnSymbolUpdate)
    EVT_STC_PAINTED(wxID_ANY, TextEditLua::OnPaintedElapsedTime)
wxEND_EVENT_TABLE()
// clang-format on

void TextEditLua::SetAnalysis(LuaEditorAnalysis* analysis) { analysisService = analysis; }

TextEditLua::TextEditLua(const std::string& path, wxWindow* parent)
    : TextEditBase(path, parent, wxID_ANY, true) {
    SetLexer(wxSTC_LEX_LUA);
    SetupFolding();
    // Style 19 belongs to the Lua lexer's eighth keyword set, index 7, which OnSymbolUpdate fills
    // with the file's function names.
    StyleSetFont(19, wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE).Bold()));
    Bind(wxEVT_KEY_DOWN, &TextEditLua::OnKeyDown, this);
    Bind(wxEVT_MIDDLE_UP, &TextEditLua::OnMiddleUp, this);
    ApplyStyles();
}

TextEditLua::~TextEditLua() {
    // Requests carry this page's event handler, so they are cancelled before the handler is gone
    // and no answer is sent to a destroyed window.
    if (analysisService) analysisService->cancelRequests(GetEventHandler());
}

void TextEditLua::ApplyStyles() {
    const FileTypeSyntax* syntax = SyntaxHighlightConfig::instance().find("lua");
    if (!syntax) return;
    auto apply = [&](int style, const SyntaxStyle& from) { SetStyleFrom(style, from); };
    // Maps each named style of the configuration to the lexer's style numbers; one name can serve
    // several, such as line and block comments.
    const std::pair<const char*, std::vector<int>> named[] = {
        {"default", {0}}, {"comment", {2, 1}}, {"number", {4}}, {"string", {6, 7, 8}}, {"operator", {10}}};
    for (const auto& [name, styles] : named) {
        const SyntaxStyle style = SyntaxHighlightConfig::getStyle(syntax, name);
        for (int number : styles) apply(number, style);
    }
    SetIndent(4);
    // The lexer takes eight keyword sets, so further blocks are ignored. With five blocks, sets 0
    // to 4 are filled and 5 to 7 emptied, so that words of an earlier configuration don't linger.
    // Set 7 loses the function names here too, until the next symbol update brings them back.
    const size_t blocks = std::min<size_t>(8, syntax->blocks.size());
    for (size_t j = 0; j < 8; ++j) {
        if (j < blocks) {
            apply(keywordStyles[j], syntax->blocks[j].style);
            SetKeyWords(int(j), wxString::FromUTF8(syntax->blocks[j].words));
        } else {
            SetKeyWords(int(j), "");
        }
    }
    Refresh();
}

void TextEditLua::RequestAnalysis() {
    if (GetPath().empty() || !analysisService) return;
    const std::vector<std::string> files{GetPath()};
    // Both answers arrive as events on this page: this one in OnSymbolUpdate, the content analysis
    // in OnAnalysis.
    analysisService->requestSymbolUpdate(files, GetEventHandler());
    analysisService->requestContentAnalysis(files, GetEventHandler());
}

void TextEditLua::OnAnalysis(wxCommandEvent& event) { OnContentAnalysis(event); }

void TextEditLua::OnSymbolUpdate(wxCommandEvent&) {
    if (GetPath().empty()) return;
    std::vector<std::unique_ptr<LuaSymbol>> functions;
    SymbolDatabase::instance().getFileFunctions(GetPath(), functions);
    // With no functions found, the words set earlier stay as they are.
    if (functions.empty()) return;
    std::string words;
    for (const auto& function : functions) words += function->name + " ";
    // The lexer restyles from the start on its next use; the page draws (and so styles) only
    // what it shows, the rest as it is scrolled to. Styling a 5 MB script at once took seconds.
    SetKeyWords(7, wxString::FromUTF8(words));
    Refresh();
}

void TextEditLua::OnTextModified(wxStyledTextEvent& event) {
    const int type = event.GetModificationType();
    // Loading puts the text in as insertions too; these must not move symbol positions, since they
    // are no edits.
    if (!loading_ && !GetPath().empty() && (type & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT))) {
        const int length = event.GetLength();
        // Moves the symbols by the byte count of the edit: inserting 3 bytes at 100 shifts by 3,
        // deleting them shifts by -3.
        SymbolDatabase::instance().shiftPositions(GetPath(), event.GetPosition(),
                                                  (type & wxSTC_MOD_INSERTTEXT) ? length : -length);
    }
    event.Skip();
}

// Only UTF-8 without a byte-order mark is accepted for Lua; the other two encodings mark the page
// as not accepted.
void TextEditLua::OnFileLoaded() { encodingAccepted_ = GetEncoding() == Utf8; }

bool TextEditLua::CanSetBreakpoint(int line) {
    // A page without a file (the console) has nothing a breakpoint could name.
    if (GetPath().empty()) return false;
    // Judges the line by its own text, without parsing the script around it.
    const std::string text = GetLine(line).utf8_string();
    const size_t start = text.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string::npos) return false;
    const size_t comment = text.find("--", start);
    if (comment == std::string::npos) return true;
    // Code before the comment is enough: in "x = 1 -- note" the text starts at 0 and the comment
    // at 6, so the line can hold a breakpoint.
    if (comment != start) return true;
    // A comment line holds a breakpoint only where a debug or profile marker starts it.
    return comment == text.find("--#debug") || comment == text.find("--#profile");
}

void TextEditLua::OnMarginContextMenu(wxContextMenuEvent& event) { OnBreakpointContextMenu(event); }

wxPoint TextEditLua::PopupPoint(int position) {
    wxPoint point = PointFromPosition(position);
    // Moves the popup down so that it doesn't cover the text it is about.
    point.y += 20;
    return ClientToScreen(point);
}

void TextEditLua::ShowHoverInfo(int position, int margin) {
    // Margin -1 means that the pointer is over the text; hovering over a margin shows nothing
    // here.
    if (margin != -1 || position < 0) return;
    EditorPopupProvider* provider = GetPopupProvider();
    if (!provider) return;
    // While the game is paused, the variable's value takes the place of diagnostics, even when
    // there is no expression under the pointer.
    if (paused) {
        const std::string expression = GetExpressionAt(position);
        if (expression.empty()) return;
        if (wxWindow* popup = OpenPopup(EditorPopupProvider::VarInspector))
            provider->inspectExpression(popup, expression, PopupPoint(position));
        return;
    }
    for (const Diagnostic& d : GetDiagnostics()) {
        if (d.kind != DiagnosticKind::Error && d.kind != DiagnosticKind::Warning &&
            d.kind != DiagnosticKind::Documentation)
            continue;
        // Both ends belong to the range: for 40 to 46, positions 40 and 46 still show the message.
        if (position < d.column || position > d.endColumn) continue;
        // The loop goes on after a match. OpenPopup then returns the popup already open, so where
        // diagnostics overlap the last one's message is what remains.
        if (wxWindow* popup = OpenPopup(EditorPopupProvider::GenericText))
            provider->showText(popup, d.message, PopupPoint(position));
    }
}

void TextEditLua::AfterInsertSnippet() {
    const int caret = GetCurrentPos();
    // The parenthesis came with the snippet and not from a key, so OnChar never saw it and the
    // call tip has to be asked for here.
    if (caret > 0 && GetCharAt(caret - 1) == '(') QueueCommand(ID_EDITOR_CALL_TIP);
}

void TextEditLua::OnCallTipDestroyed() {
    // With the start forgotten, the next call tip searches backwards from the caret afresh.
    callSearchStart_ = 0;
    openCallCount_ = 0;
}

// --- Paths under the caret ----------------------------------------------------------------------

void TextEditLua::GetSymbolPathAt(int position, SymbolPath& path, CallTipInfo* callTip) {
    // Cleared first, so that each early return leaves an empty path, which callers take as
    // "nothing here". With callTip given, the first half finds the call around the caret and moves
    // position to its parenthesis; the second half then reads the path that ends at position.
    path = SymbolPath();
    if (callTip) {
        callTip->argumentIndex = 0;
        // An open call tip keeps scanning from its own call, however long the arguments grow; a
        // new one looks back at most 500 bytes.
        const int scanStart = GetCallTip() ? callSearchStart_ : std::max(0, position - 500);
        // The caret moved in front of the call being shown. The empty path makes OnCallTip destroy
        // the tip.
        if (scanStart > position) return;
        const wxCharBuffer raw = GetTextRangeRaw(scanStart, position);
        const std::string text(raw.data() ? raw.data() : "", raw.length());
        // Byte offsets of the scanned lines, for the tokens' line and column.
        std::vector<size_t> lineStarts{0};
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') lineStarts.push_back(i + 1);
        Luau::Allocator allocator;
        Luau::AstNameTable names(allocator);
        // The lexer alone is used because the text stops at the caret and is rarely a complete
        // script. Skipping comments keeps their commas and parentheses out of the count. Reserved
        // words keep their own token types even when names are not recorded.
        Luau::Lexer lexer(text.data(), text.size(), names);
        lexer.setSkipComments(true);
        lexer.setReadNames(false);
        struct Token {
            int type;
            size_t offset;
        };
        // The tokens are copied because next() overwrites the lexeme it returned before, and the
        // search below runs from the last token back.
        std::vector<Token> tokens;
        for (const Luau::Lexeme* lexeme = &lexer.next(); lexeme->type != Luau::Lexeme::Eof; lexeme = &lexer.next()) {
            const Luau::Position begin = lexeme->location.begin;
            if (begin.line >= lineStarts.size()) break;
            tokens.push_back({int(lexeme->type), lineStarts[begin.line] + begin.column});
        }
        int openParens = 0, openBraces = 0, callOffset = -1;
        openCallCount_ = 0;
        // Walks back from the caret to the call it stands in. For "f(a, g(b, c), " the last comma
        // gives 1, the one inside g's parentheses is skipped, the first gives 2; then f's
        // parenthesis is unmatched and follows a name, so the call is f with argument index 2.
        for (size_t i = tokens.size(); i-- > 0;) {
            const int type = tokens[i].type;
            if (type == '(') {
                if (openParens > 0) {
                    --openParens;
                    continue;
                }
                // Counts grouping parentheses too: "f((a" gives 2. OnChar uses this to tell
                // whether a typed ")" ends the call.
                ++openCallCount_;
                // A parenthesis after a reserved word or an operator is no call, so the search
                // continues outwards.
                if (i > 0 && tokens[i - 1].type == Luau::Lexeme::Name) {
                    callOffset = int(tokens[i].offset);
                    break;
                }
            } else if (type == ')') {
                ++openParens;
            } else if (type == ',') {
                if (openParens == 0 && openBraces == 0) ++callTip->argumentIndex;
            } else if (type == '{') {
                // An unmatched brace means the caret is inside a table, whose commas separate
                // fields and not arguments. In "f(a, {1, 2" the count returns to 0 at the brace,
                // and the comma after a makes it 1.
                if (openBraces == 0)
                    callTip->argumentIndex = 0;
                else
                    --openBraces;
            } else if (type == '}') {
                ++openBraces;
            }
        }
        if (callOffset < 0) return;
        position = scanStart + callOffset;
        // While the tip is open, the next scan starts here, one byte before the parenthesis. For
        // "print(" with the parenthesis at 105 that is 104, on the "t".
        callSearchStart_ = std::max(0, position - 1);
    }

    // Only the line up to position is read; a path continued from the line above is cut there.
    const int lineStart = PositionFromLine(LineFromPosition(position));
    const wxCharBuffer raw = GetTextRangeRaw(lineStart, position);
    const std::string text(raw.data() ? raw.data() : "", raw.length());
    std::vector<SymbolPathPart> parts;  // last part first
    std::string name;
    char separator = 0;  // of the part being collected
    bool any = false;
    // Reading backwards, a separator is met before the name it follows, so it is kept for the next
    // part. "a.b:c" gives a with ".", b with ":" and c with 0. For "a." the last part is an empty
    // name, which completion takes as an empty prefix.
    auto closePart = [&](char nextSeparator) {
        parts.push_back({name, separator});
        name.clear();
        separator = nextSeparator;
    };
    size_t i = text.size();
    while (i > 0) {
        const unsigned char c = static_cast<unsigned char>(text[i - 1]);
        if (isNameByte(c)) {
            name.insert(name.begin(), char(c));
            any = true;
            --i;
        } else if (c == '.' || c == ':') {
            closePart(char(c));
            any = true;
            --i;
        } else if (c == ')') {
            // Right behind a closing parenthesis there is no name to complete. Further left, the
            // arguments are skipped, so "getUnit(1).name" reads as getUnit and name.
            if (parts.empty() && name.empty()) break;
            int depth = 0;
            while (i > 0) {
                const char g = text[i - 1];
                --i;
                if (g == ')') ++depth;
                if (g == '(' && --depth == 0) break;
            }
            // The opening parenthesis is not on this line; what was collected so far is kept.
            if (depth != 0) break;
        } else if (c == ']' && name.empty() && i >= 2 && text[i - 2] == '"') {
            // ["name"] reads like .name
            const size_t quote = text.rfind('"', i - 3);
            if (quote == std::string::npos || quote == 0 || text[quote - 1] != '[') break;
            // For t["ab"] read from its end, i is 7 and the opening quote is at 2, so two
            // characters from 3 are taken: ab. Reading resumes at 1, just after t.
            name = text.substr(quote + 1, i - 2 - quote - 1);
            closePart('.');
            i = quote - 1;
        } else {
            break;
        }
    }
    // Adds the leftmost part, even without a name when a separator follows it: "(a + b).x" becomes
    // an empty part and x, so x doesn't pass for the start of the path.
    if (!name.empty() || (any && separator != 0) || (any && parts.empty())) parts.push_back({name, separator});
    if (!any) return;
    std::reverse(parts.begin(), parts.end());
    path.parts = std::move(parts);
    path.position = position;
    path.validate();
}

// --- Keys and popups ---------------------------------------------------------------------------

void TextEditLua::OnKeyDown(wxKeyEvent& event) { RouteEditingKey(event, ID_EDITOR_COMPLETE, ID_EDITOR_CALL_TIP); }

void TextEditLua::OnChar(wxKeyEvent& event) {
    const int key = TypedCharacter(event);
    const bool ctrlSpace = key == ' ' && event.ControlDown();
    if (GetCallTip()) {
        // Closes the tip only when no other counted parenthesis is still open; any other key asks
        // again, as the argument index may have changed.
        if (key == ')' && openCallCount_ <= 1)
            DestroyCallTip();
        else
            QueueCommand(ID_EDITOR_CALL_TIP);
    } else if (key == '(' || key == ',') {
        QueueCommand(ID_EDITOR_CALL_TIP);
    }
    // Queued rather than called, since the typed character enters the text only after this event
    // has been passed on.
    if (ctrlSpace || IsPrintableCharacter(key)) QueueCommand(ID_EDITOR_COMPLETE, ctrlSpace);
    // Ctrl+Space is a request and not text; passing it on could type a space.
    if (!ctrlSpace) event.Skip();
}

void TextEditLua::OnKillFocus(wxFocusEvent& event) {
    event.Skip();
    CloseCallTipOnFocusLoss(event);
}

void TextEditLua::OnComplete(wxCommandEvent& event) {
    SymbolPath path;
    GetSymbolPathAt(GetCurrentPos(), path, nullptr);
    // Client data 1 marks Ctrl+Space. With no name at the caret, a single empty part is made up,
    // so that the list opens with an empty prefix; a typed character in the same place closes the
    // popup instead.
    if (event.GetClientData() == reinterpret_cast<void*>(1) && path.empty()) {
        path.parts.push_back({"", 0});
        path.position = GetCurrentPos();
    }
    if (path.empty()) {
        if (GetPopup()) TextEditBase::ClosePopup(GetPopup()->GetId());
        return;
    }
    EditorPopupProvider* provider = GetPopupProvider();
    wxWindow* popup = OpenPopup(EditorPopupProvider::AutoComplete);
    if (!popup || !provider) return;
    wxPoint point = PointFromPosition(GetCurrentPos());
    point.y += FromDIP(20);
    provider->requestCompletion(popup, path, ClientToScreen(point), {});
}

void TextEditLua::OnCallTip(wxCommandEvent&) {
    SymbolPath path;
    CallTipInfo info;
    GetSymbolPathAt(GetCurrentPos(), path, &info);
    if (path.empty()) {
        DestroyCallTip();
        return;
    }
    RequestCallTip(path, info.argumentIndex);
}

// --- Context menu and its commands -------------------------------------------------------------

bool TextEditLua::FindDefinition(const std::string& expression, int position, std::string& file,
                                 int& symbolPosition, uint16_t& flags) {
    if (expression.empty() || GetPath().empty()) return false;
    SymbolPath path(expression, position);
    if (path.empty()) return false;
    LuaSymbol symbol;
    file.clear();
    // The caller may use symbolPosition and flags only when this returns true; on failure they are
    // left as they were.
    if (!SymbolDatabase::instance().findDefinition(path, symbol, file, false)) return false;
    symbolPosition = symbol.position;
    flags = symbol.flags;
    return true;
}

void TextEditLua::FillContextMenu(wxMenu* menu) {
    const bool haveText = !GetSelectedText().empty() || !GetExpressionAt(GetCurrentPos()).empty();
    menu->Append(ID_EDITOR_ADD_TO_WATCH, "Add to Watch")->Enable(haveText);
    menu->Append(ID_EDITOR_ADD_DATA_BREAKPOINT, "Add Data Breakpoint")->Enable(haveText);
    // Cleared on every opening, so that a command can't act on the definition found for an earlier
    // menu.
    definitionFile_.clear();
    definitionExpression_.clear();
    definitionPosition_ = 0;
    definitionIsEngineApi_ = false;
    const std::string expression = GetExpressionAt(GetCurrentPos());
    std::string file;
    int position = -1;
    uint16_t flags = 0;
    if (!FindDefinition(expression, GetCurrentPos(), file, position, flags)) return;
    definitionFile_ = file;
    definitionPosition_ = position;
    definitionExpression_ = expression;
    definitionIsEngineApi_ = (flags & LuaSymbol::SYMBOL_BINDING) != 0;
    // Engine symbols need no file or position, because GoToSymbol opens their documentation page
    // instead.
    if (definitionIsEngineApi_ || (position != -1 && !file.empty()))
        menu->Append(ID_EDITOR_GO_TO_DEFINITION, "Go To Definition");
    // OnUpdateLuaDoc edits the text of this page, so the definition must lie in this same file.
    if ((flags & LuaSymbol::SYMBOL_DOCUMENTABLE) && file == GetPath())
        menu->Append(ID_EDITOR_UPDATE_LUA_DOC, "Add/Update Lua Doc");
}

void TextEditLua::GoToSymbol(const std::string& expression, const std::string& file, int position, bool engineApi) {
    if (engineApi) {
        OpenLuadocForSymbolEvent open(EVT_OPEN_LUADOC_FOR_SYMBOL, 0);
        open.SetEventObject(this);
        open.name = expression;
        // The event is handled before this call returns, so it can live on the stack.
        ProcessWindowEvent(open);
    } else if (position != -1 && !file.empty()) {
        GoToFileLocationEvent go(EVT_GO_TO_FILE_LOCATION, 0);
        go.SetEventObject(this);
        go.file = file;
        go.value = position;
        go.isLine = false;
        ProcessWindowEvent(go);
    }
}

void TextEditLua::OnGoToDefinition(wxCommandEvent&) {
    if (definitionExpression_.empty()) return;
    GoToSymbol(definitionExpression_, definitionFile_, definitionPosition_, definitionIsEngineApi_);
}

void TextEditLua::OnMiddleUp(wxMouseEvent& event) {
    // Not passed on: on X the control would move the caret under the pointer and paste the
    // primary selection there, changing the document and undoing a jump within this page.
    const int position = PositionFromPoint(event.GetPosition());
    if (position < 0) return;
    const std::string expression = GetExpressionAt(position);
    std::string file;
    int symbolPosition = -1;
    uint16_t flags = 0;
    // Works with local variables, so a middle click leaves the definition stored for the context
    // menu untouched.
    if (FindDefinition(expression, position, file, symbolPosition, flags))
        GoToSymbol(expression, file, symbolPosition, (flags & LuaSymbol::SYMBOL_BINDING) != 0);
}

void TextEditLua::OnAddDataBreakpoint(wxCommandEvent&) {
    std::string text = GetSelectedText().utf8_string();
    // A selection goes first, so the user can pick a larger or smaller part than the expression at
    // the caret.
    if (text.empty()) text = GetExpressionAt(GetCurrentPos());
    if (text.empty()) return;
    ScriptKey variable;
    // Text that doesn't parse as a variable path adds no breakpoint.
    if (ScriptValueUtil::parsePath(text.data(), text.data() + text.size(), variable))
        BreakpointManager::instance().addDataBreakpoint(std::move(variable));
}

void TextEditLua::OnUpdateLuaDoc(wxCommandEvent&) {
    if (definitionFile_.empty()) return;
    const int line = LineFromPosition(definitionPosition_);
    const int lineStart = PositionFromLine(line);
    // Read from the start of the document because the doc block is searched for backwards from the
    // definition; the definition's own line is included.
    const wxCharBuffer raw = GetTextRangeRaw(0, GetLineEndPosition(line));
    LuaDocScan scan;
    int blockStart = -1;
    LuaDoc::parseBlockBefore(raw.data() ? raw.data() : "", raw.length(), scan, blockStart);

    auto symbol = std::make_unique<LuaSymbol>();
    {
        SymbolDatabase& database = SymbolDatabase::instance();
        // The symbol found belongs to the database, so it is copied while the lock is held and
        // only the copy is used afterwards.
        std::lock_guard<CriticalSection> lock(database.databaseLock);
        SymbolFile* file = database.getLuaFile(definitionFile_);
        const LuaSymbol* found =
            file->resolvePath(SymbolPath(definitionExpression_, definitionPosition_), database.classMap, nullptr);
        // Nothing is written when the path doesn't resolve or resolves only to the file's global
        // table.
        if (!found || found == file->globals) return;
        found->copyTo(*symbol);
    }

    LuaDocFunction record;
    int start = lineStart;
    // An existing block gives the record its text and moves start to the block, so that it gets
    // replaced. The function record is preferred, then the first function of a class block.
    // Without either, start stays at lineStart and the new block is inserted.
    if (blockStart >= 0 && !scan.functions.empty()) {
        record = scan.functions.front();
        start = blockStart;
    } else if (blockStart >= 0 && !scan.classes.empty() && !scan.classes.front().functions.empty()) {
        record = scan.classes.front().functions.front();
        start = blockStart;
    } else {
        record.name = symbol->name;
        record.description = symbol->description;
    }
    // A documented return value says more than the symbol of the value returned (a return of
    // self is named self and typed by its class): it stays wherever the function still returns
    // that many values.
    std::vector<LuaDocParam> documentedReturns;
    documentedReturns.swap(record.returns);
    // The parameters are rebuilt from the symbol's children, so added, removed or renamed ones
    // follow the code.
    record.params.clear();
    for (const LuaSymbol* child : symbol->children) {
        LuaDocParam entry;
        entry.name = child->name;
        entry.type = child->getTypeString();
        entry.description = child->description;
        if (child->flags & LuaSymbol::SYMBOL_RETURN) {
            // The index counts the returns written so far. With one documented return and a
            // function that now returns two values, the first keeps its documented entry and the
            // second is described from its symbol.
            const size_t index = record.returns.size();
            record.returns.push_back(index < documentedReturns.size() ? documentedReturns[index] : entry);
        }
        if (child->flags & LuaSymbol::SYMBOL_PARAMETER) record.params.push_back(entry);
    }
    std::string text;
    int lineCount = 0;
    LuaDoc::format(text, record, lineCount);
    // The added line break keeps the definition on a line of its own. Endings are converted here
    // because the raw replacement below inserts the bytes as they are.
    text = ConvertLineEndings(text + "\n");
    // Groups the change into one step, so a single undo brings the old comment back.
    BeginUndoAction();
    // An empty target, when start equals lineStart, makes the replacement a plain insertion above
    // the definition.
    SetTargetRange(start, lineStart);
    ReplaceTargetRaw(text.c_str(), int(text.size()));
    EndUndoAction();
}
