// Diagnostics drawn from a posted analysis result, context menus, snippet insertion and the
// placeholder walk, and a screenshot of an editor showing every marker.
#include "EditorTestSupport.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/uiaction.h>
#include <wx/menu.h>

#include "app/dravik/analysis/ContentAnalysisEvent.h"
#include "app/dravik/symbols/ui/InsertSnippetEvent.h"

namespace {

// Line and columns count from 0, the columns from the start of the line, and endColumn is one past
// the last marked character. The editor later turns the columns of drawn diagnostics into text
// positions.
Diagnostic diagnostic(int kind, int line, int column, int endColumn) {
    Diagnostic d;
    d.kind = kind;
    d.line = line;
    d.column = column;
    d.endColumn = endColumn;
    d.message = "m";
    return d;
}

// Scintilla returns one bit for each indicator present at the position, so overlapping indicators
// don't hide each other.
bool hasIndicator(TextEditBase* editor, int indicator, int position) {
    return (editor->IndicatorAllOnFor(position) & (1 << indicator)) != 0;
}

// The queue takes ownership of the event, which is why it is created with new and not deleted.
// Nothing is drawn until the event loop runs, so callers must pump events before they check.
void postAnalysis(TextEditBase* editor, std::vector<Diagnostic> diagnostics) {
    auto* event = new ContentAnalysisEvent;
    event->files = {editor->GetPath()};
    event->diagnostics = std::move(diagnostics);
    editor->GetEventHandler()->QueueEvent(event);
}

// Handled before the call returns. Only the key-down event is sent, without a character event
// after it, so this drives Tab, Return and Escape but types no text.
void key(TextEditBase* editor, int code, bool shift = false) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.m_shiftDown = shift;
    event.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(event);
}

std::string selection(TextEditBase* editor) {
    const wxCharBuffer raw = editor->GetTextRangeRaw(editor->GetSelectionStart(), editor->GetSelectionEnd());
    // A null buffer becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    return raw.data() ? raw.data() : "";
}

// The length counts the characters just before the caret that the snippet replaces, as when a
// half-typed name is completed. With the caret after "ab" and a length of 2, "ab" disappears; 0
// only inserts.
void insertSnippet(TextEditBase* editor, const std::string& text, int prefixLength) {
    InsertSnippetEvent event;
    event.text = text;
    event.position = editor->GetCurrentPos();
    event.length = prefixLength;
    editor->GetEventHandler()->ProcessEvent(event);
}

// An editor that draws analysis results, as the Lua and XML editors do.
class AnalysedEditor : public TestEditor {
public:
    AnalysedEditor(const std::string& path, wxWindow* parent) : TestEditor(path, parent, wxID_ANY, true) {
        Bind(EVT_CONTENT_ANALYSIS, &AnalysedEditor::OnContentAnalysis, this);
    }
};

}  // namespace

TEST_F(EditorTest, PostedDiagnosticsDrawAndFollowEdits) {
    dir.write("d.lua", "local a = 1\nlocal bb = x + y\n-- TODO later\nprint(a)\nlocal c\n");
    auto* editor = new AnalysedEditor(dir / "d.lua", frame);
    ASSERT_TRUE(editor->LoadFile());
    int risen = 0;
    frame->Bind(EVT_CONTENT_ANALYSIS, [&](wxCommandEvent&) { ++risen; });
    postAnalysis(editor,
                 {diagnostic(DiagnosticKind::Error, 1, 11, 16), diagnostic(DiagnosticKind::Warning, 0, 6, 7),
                  diagnostic(DiagnosticKind::Warning, 3, 6, 7), diagnostic(DiagnosticKind::Todo, 2, 3, 7),
                  diagnostic(DiagnosticKind::Message, 4, 0, 5), diagnostic(DiagnosticKind::Documentation, 4, 6, 7)});
    // The event is only queued so far. Waiting for the list to fill, rather than for a fixed time,
    // lets the test go on as soon as the handler has run.
    ASSERT_TRUE(pumpUntil([&] { return !editor->GetDiagnostics().empty(); }));
    EXPECT_EQ(risen, 1);  // the event went on to the parents

    const int line1 = editor->PositionFromLine(1);
    EXPECT_TRUE(hasIndicator(editor, TextEditBase::IndicatorError, line1 + 11));
    EXPECT_TRUE(hasIndicator(editor, TextEditBase::IndicatorError, line1 + 15));
    EXPECT_FALSE(hasIndicator(editor, TextEditBase::IndicatorError, line1 + 16));
    EXPECT_TRUE(hasIndicator(editor, TextEditBase::IndicatorWarning, 6));
    EXPECT_TRUE(hasIndicator(editor, TextEditBase::IndicatorDocumentation, editor->PositionFromLine(4) + 6));
    EXPECT_TRUE(editor->MarkerGet(2) & (1 << TextEditBase::MarkerTodo));
    EXPECT_EQ(editor->GetDiagnostics()[0].column, line1 + 11);  // kept as text positions from now on
    EXPECT_EQ(editor->GetDiagnostics()[4].column, 0);           // a message keeps its column

    // Typing inside the error removes only it; the warning after it moves with the text.
    editor->InsertText(line1 + 13, "zz");
    ASSERT_EQ(editor->GetDiagnostics().size(), 5u);
    EXPECT_FALSE(hasIndicator(editor, TextEditBase::IndicatorError, line1 + 12));
    EXPECT_TRUE(hasIndicator(editor, TextEditBase::IndicatorWarning, 6));
    const int line3 = editor->PositionFromLine(3);
    EXPECT_TRUE(hasIndicator(editor, TextEditBase::IndicatorWarning, line3 + 6));
    EXPECT_EQ(editor->GetDiagnostics()[1].column, line3 + 6);

    // Deleting a selection that covers both warnings removes both.
    editor->DeleteRange(3, line3 + 8 - 3);
    int warnings = 0;
    for (const Diagnostic& d : editor->GetDiagnostics()) warnings += d.kind == DiagnosticKind::Warning;
    EXPECT_EQ(warnings, 0);
    EXPECT_FALSE(hasIndicator(editor, TextEditBase::IndicatorWarning, 3));

    // A save asks for a new analysis and clears what was drawn.
    const int before = editor->analysisRequests;
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(editor->analysisRequests, before + 1);
    EXPECT_FALSE(hasIndicator(editor, TextEditBase::IndicatorDocumentation, editor->PositionFromLine(1) + 6));
}

TEST_F(EditorTest, ContextMenuGetsTheEditorsItemsSvnAndTheCloseCommands) {
    auto* editor = open("menu.lua", "x\n");
    FakeVersionControl svn;
    TextEditBase::SetVersionControl(&svn);

    auto* menu = new wxMenu;
    menu->Append(wxID_UNDO, "Undo");
    // From here on this local hides the open() helper that made the editor.
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, menu);
    editor->GetEventHandler()->ProcessEvent(open);
    std::vector<std::string> labels;
    // Separators become "-", so their places are compared too. GetItemLabelText drops mnemonics
    // and shortcut text, which leaves plain labels.
    for (wxMenuItem* item : menu->GetMenuItems())
        labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabelText().utf8_string());
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Undo", "Own item", "-", "SVN", "-", "Close All BUT this",
                                        "Close All to the Left", "Close All to the Right", "Close All Unchanged"}));
    EXPECT_EQ(svn.queried, std::vector<std::string>{dir / "menu.lua"});
    ASSERT_NE(editor->GetSvnSubmenu(), nullptr);
    // Pins the number itself and not just the constant, so renumbering the ids fails here.
    EXPECT_EQ(menu->FindItem(ID_EDITOR_CLOSE_ALL_BUT_THIS)->GetId(), 6052);
    // Opening the submenu, or the same menu again, adds nothing.
    wxMenuEvent sub(wxEVT_MENU_OPEN, 0, editor->GetSvnSubmenu());
    // Counted before the event. A submenu sends the same open event as its parent, and the editor
    // must not take it for another context menu to fill.
    const size_t subItems = editor->GetSvnSubmenu()->GetMenuItemCount();
    editor->GetEventHandler()->ProcessEvent(sub);
    EXPECT_EQ(editor->GetSvnSubmenu()->GetMenuItemCount(), subItems);
    editor->GetEventHandler()->ProcessEvent(open);
    EXPECT_EQ(menu->GetMenuItemCount(), labels.size());
    // Closing makes the editor forget the submenu. This has to come before the delete below, which
    // destroys the submenu along with its parent.
    wxMenuEvent closed(wxEVT_MENU_CLOSE, 0, menu);
    editor->GetEventHandler()->ProcessEvent(closed);
    EXPECT_EQ(editor->GetSvnSubmenu(), nullptr);
    delete menu;

    // Not versioned: no "SVN"; the breakpoint margin menu (client data) stays as it is.
    svn.versioned = false;
    wxMenu plain;
    editor->CompleteContextMenu(&plain);
    // "Own item", one separator and the four close commands make six. The separator in front of
    // "SVN" goes away with it, so no two stand together.
    EXPECT_EQ(plain.GetMenuItemCount(), 6u);
    // Looking up the label gives wxNOT_FOUND when it is missing, and looking up that id then gives
    // null.
    EXPECT_EQ(plain.FindItem(plain.FindItem("SVN")), nullptr);
    wxMenu margin;
    // Any pointer that isn't null marks the menu. The value 1 is no usable address, so the mark
    // may be tested but never followed.
    margin.SetClientData(reinterpret_cast<void*>(1));
    margin.Append(ID_EDITOR_DELETE_BREAKPOINT, "&Delete Breakpoint");
    editor->CompleteContextMenu(&margin);
    EXPECT_EQ(margin.GetMenuItemCount(), 1u);
}

// The positions below come from "    f(a, b)": four spaces, "f(" at 4 and 5, "a" at 6 and "b" at
// 9. The line end mode and the caret must be set before the insertion, because the snippet's line
// feed is turned into the document's line end and its prefix is counted back from the caret.
TEST_F(EditorTest, SnippetFieldsInACrLfDocument) {
    auto* editor = open("s.lua", "    ab");
    editor->SetEOLMode(wxSTC_EOL_CRLF);
    editor->DocumentEnd();
    insertSnippet(editor, "f(${1:a}, ${2:b})\n\t$0", 2);
    // The new line repeats the four spaces of the line it started on, and the snippet's tab adds
    // four more, eight in all.
    EXPECT_EQ(text(editor), "    f(a, b)\r\n        ");
    EXPECT_EQ(selection(editor), "a");
    EXPECT_EQ(editor->GetSelectionStart(), 6);
    EXPECT_EQ(editor->GetCurrentPlaceholder(), 1);
    EXPECT_TRUE(editor->IndicatorAllOnFor(6) & (1 << TextEditBase::IndicatorPlaceholder));

    key(editor, WXK_TAB);
    EXPECT_EQ(editor->GetSelectionStart(), 9);
    EXPECT_EQ(selection(editor), "b");
    key(editor, WXK_TAB);
    EXPECT_EQ(editor->GetSelectionStart(), 6);  // wrapped to field 1
    key(editor, WXK_TAB, true);
    EXPECT_EQ(editor->GetSelectionStart(), 9);  // Shift+Tab goes back
    // Typing over the field grows it; the field after it and "$0" move along.
    editor->ReplaceSelection("bee");
    EXPECT_EQ(text(editor), "    f(a, bee)\r\n        ");
    // During the walk Return adds no line break. It puts the caret at the end position and removes
    // the field indicators.
    key(editor, WXK_RETURN);
    EXPECT_EQ(editor->GetCurrentPos(), editor->GetLength());  // where "$0" stood
    EXPECT_EQ(editor->GetCurrentPlaceholder(), -1);
    EXPECT_FALSE(editor->IndicatorAllOnFor(6) & (1 << TextEditBase::IndicatorPlaceholder));
    editor->Undo();  // the insertion was one undo step
    // A single Undo takes back only the "bee" typed over the field. The snippet itself stays.
    EXPECT_EQ(text(editor), "    f(a, b)\r\n        ");
}

// Fields are visited by number, and gaps are passed over: Tab goes from 1 to 3 and then wraps to
// 1, and Shift+Tab goes from 1 back to 3. Without a "$0" the walk ends behind the whole inserted
// text, at 12 here, and not behind the last field.
TEST_F(EditorTest, SnippetWithoutZeroSkipsMissingNumbersAndEndsAfterTheText) {
    auto* editor = open("g.lua", "g");
    editor->SetEOLMode(wxSTC_EOL_LF);
    editor->DocumentEnd();
    insertSnippet(editor, "g(${1:x}, ${3:y}) tail", 1);
    EXPECT_EQ(text(editor), "g(x, y) tail");
    EXPECT_EQ(selection(editor), "x");
    key(editor, WXK_TAB);
    EXPECT_EQ(selection(editor), "y");  // number 2 has no field
    key(editor, WXK_TAB);
    EXPECT_EQ(selection(editor), "x");
    key(editor, WXK_TAB, true);
    EXPECT_EQ(selection(editor), "y");
    key(editor, WXK_RETURN);
    EXPECT_EQ(editor->GetCurrentPos(), int(std::string("g(x, y) tail").size()));
}

TEST_F(EditorTest, SnippetMirrorsLiteralsAndEscape) {
    auto* editor = open("m.lua", "");
    editor->SetEOLMode(wxSTC_EOL_LF);
    insertSnippet(editor, "local ${1:v} = ${2:0} -- ${1:v}$0", 0);
    EXPECT_EQ(selection(editor), "v");
    // Changes the first copy only. The second "v" stays until the field is left, so the two may
    // differ while the user is typing.
    editor->ReplaceSelection("count");
    key(editor, WXK_TAB);  // leaving field 1 copies it into its mirror
    EXPECT_EQ(text(editor), "local count = 0 -- count");
    EXPECT_EQ(selection(editor), "0");
    key(editor, WXK_ESCAPE);
    EXPECT_EQ(editor->GetCurrentPlaceholder(), -1);
    // Escape also drops the selection, so the next key typed doesn't replace the "0".
    EXPECT_EQ(selection(editor), "");

    editor->SetText("");
    insertSnippet(editor, "a $x ${1:b}", 0);  // '$' before a letter ends the markers
    // Everything from that point stays as written, even the "${1:b}" that would be a field
    // elsewhere. With no fields there is no walk to start.
    EXPECT_EQ(text(editor), "a $x ${1:b}");
    EXPECT_EQ(editor->GetCurrentPlaceholder(), -1);

    editor->SetText("");
    insertSnippet(editor, "ret$0urn", 0);  // only "$0": the caret goes there
    EXPECT_EQ(text(editor), "return");
    EXPECT_EQ(editor->GetCurrentPos(), 3);
    EXPECT_EQ(editor->GetCurrentPlaceholder(), -1);

    // Completing inside a field inserts the text without its own markers ("$0" and fields
    // alike) and moves on to the next field.
    editor->SetText("");
    // "a" is selected with the caret behind it, so the length of 1 in the next call replaces just
    // the field's text. "x${3:y}" goes in as "xy" without creating a field 3, and the walk moves
    // on to "b".
    insertSnippet(editor, "f(${1:a}, ${2:b})", 0);
    insertSnippet(editor, "x${3:y}", 1);
    EXPECT_EQ(text(editor), "f(xy, b)");
    EXPECT_EQ(selection(editor), "b");
    insertSnippet(editor, "update($0)", 1);
    EXPECT_EQ(text(editor), "f(xy, update())");
    EXPECT_EQ(selection(editor), "xy");  // past the last field: the first again
    // A character typed outside every field ends the walk.
    editor->GotoPos(editor->GetLength());
    // Built by hand because key() sets no Unicode character, and this has to look like a letter
    // being typed. The caret was moved behind the closing bracket first, outside both fields.
    wxKeyEvent typed(wxEVT_KEY_DOWN);
    typed.m_keyCode = 'Q';
    typed.m_uniChar = 'Q';
    editor->GetEventHandler()->ProcessEvent(typed);
    EXPECT_EQ(editor->GetCurrentPlaceholder(), -1);
}

TEST_F(EditorTest, ScreenshotOfEveryMarkerSquigglesAndTheFoldMargin) {
    std::string code =
        "-- every margin marker, the execution point, squiggles and folding\n"
        "function update(dt)\n"
        "  local speed = vehicle:getSpeed()\n"
        "  if speed > limit then\n"
        "    brake(speed - limit)\n"
        "  end\n"
        "  -- TODO tune the limit\n"
        "  return speeed\n"
        "end\n"
        "function draw()\n"
        "  print(\"frame\")\n"
        "end\n"
        "function idle()\n"
        "  wait(1)\n"
        "end\n";
    dir.write("shot.lua", code);
    auto* editor = new AnalysedEditor(dir / "shot.lua", frame);
    editor->SetLexer(wxSTC_LEX_LUA);
    editor->SetupFolding();
    editor->StyleSetForeground(wxSTC_LUA_COMMENTLINE, wxColour(0, 128, 0));
    editor->StyleSetForeground(wxSTC_LUA_STRING, wxColour(128, 128, 128));
    editor->StyleSetForeground(wxSTC_LUA_WORD, wxColour(0, 0, 255));
    editor->SetKeyWords(0, "function local if then end return");
    ASSERT_TRUE(editor->LoadFile());
    frame->SendSizeEvent();

    BreakpointManager& manager = BreakpointManager::instance();
    const std::string path = dir / "shot.lua";
    // Entries are later picked by index in this order: 0 stays as it is, 1 is disabled, 2 gets a
    // condition, 3 gets a condition and is disabled, and 4 and 5 are the two that differ from the
    // game's version.
    for (uint32_t line : {1u, 2u, 3u, 4u, 9u, 10u}) manager.addLineBreakpoint(path, line);
    const auto& e = manager.getEntries();
    // The ids are copied out before anything changes, so the later calls don't depend on the
    // entries staying as they are.
    const uint32_t disabled = e[1].id, condition = e[2].id, conditionOff = e[3].id;
    manager.disableBreakpoint(disabled);
    for (uint32_t id : {condition, conditionOff}) {
        // Copies just the Breakpoint part of the entry. The change reaches the manager through
        // updateBreakpoint and not by writing into the entry.
        Breakpoint edited = static_cast<const Breakpoint&>(*manager.findEntry(id));
        edited.deepCopy();
        edited.hitComparator = 3;
        edited.hitCount = 2;
        manager.updateBreakpoint(edited);
    }
    manager.disableBreakpoint(conditionOff);
    // Lines 9 and 10 as the game has them in another version: kinds 3 and 6.
    Breakpoint edited = static_cast<const Breakpoint&>(*manager.findEntry(e[5].id));
    edited.deepCopy();
    edited.hitComparator = 1;
    edited.hitCount = 1;
    manager.updateBreakpoint(edited);
    manager.setConnected(true);
    // Stops before entries 4 and 5, which therefore keep a remote checksum that was never matched
    // to their own. These two give the kinds that mark a difference.
    for (size_t i = 0; i < 4; ++i) {
        auto& entry = const_cast<BreakpointManager::Entry&>(manager.getEntries()[i]);
        entry.remoteChecksum = entry.checksum;  // the same version: no difference shown
    }
    manager.setRemoteScripts({RemoteScript{manager.getEntries()[4].file, 1u}});
    // Called once all states are final, so the margin is filled from the finished entries.
    editor->RestoreBreakpointMarkers();
    editor->MarkerAdd(7, TextEditBase::MarkerExecutionPoint);
    postAnalysis(editor,
                 {diagnostic(DiagnosticKind::Error, 7, 9, 15), diagnostic(DiagnosticKind::Warning, 2, 8, 13),
                  diagnostic(DiagnosticKind::Todo, 6, 2, 6), diagnostic(DiagnosticKind::Documentation, 9, 9, 13)});
    ASSERT_TRUE(pumpUntil([&] { return !editor->GetDiagnostics().empty(); }));
    editor->Colourise(0, -1);
    editor->ToggleFold(12);
    editor->Refresh();
    editor->Update();
    pumpEvents();

    for (int kind = 1; kind <= 6; ++kind) {
        int found = 0;
        // Shifts the line's marker bits so that the wanted kind is the lowest. Hidden lines are
        // counted too, and a total of 1 rules out both a missing marker and a doubled one.
        for (int line = 0; line < editor->GetLineCount(); ++line) found += (editor->MarkerGet(line) >> kind) & 1;
        EXPECT_EQ(found, 1) << "marker " << kind;
    }
    EXPECT_TRUE(editor->MarkerGet(7) & (1 << TextEditBase::MarkerExecutionPoint));
    EXPECT_TRUE(editor->MarkerGet(6) & (1 << TextEditBase::MarkerTodo));

    // Taken again while another program's window covers the editor.
    const std::string file = std::string(DRAVIK_BINARY_DIR) + "/editor-markers.png";
    const wxPoint disc(editor->GetMarginWidth(0) + editor->GetMarginWidth(1) / 2,
                       editor->PointFromPosition(editor->PositionFromLine(1)).y + editor->TextHeight(1) / 2);
    bool seen = false;
    for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
        frame->Raise();
        editor->Refresh();
        editor->Update();
        pumpEvents();
        const wxRect rect(editor->GetScreenPosition(), editor->GetClientSize());
        wxBitmap shot(rect.width, rect.height);
        {
            // Copies what the screen shows, including any window lying on top. The inner block
            // ends the memory DC's hold on the bitmap before it is converted to an image.
            wxScreenDC screen;
            wxMemoryDC memory(shot);
            memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        }
        // The enabled breakpoint's red disc is in the margin of line 1.
        wxImage image = shot.ConvertToImage();
        // Red alone wouldn't do: a white margin has 255 in every channel and passes the first
        // test, but fails the one on green.
        seen = image.GetRed(disc.x, disc.y) > 200 && image.GetGreen(disc.x, disc.y) < 60;
        if (seen) {
            ASSERT_TRUE(shot.SaveFile(file, wxBITMAP_TYPE_PNG));
        }
    }
    EXPECT_TRUE(seen);
    // The manager is shared by the whole process, so a connection left on would reach the tests
    // that run later.
    manager.setConnected(false);
}

TEST_F(EditorTest, OnePopupSlotKeepsTheSameKindAndClosesOnFocusElsewhere) {
    auto* editor = open("p.lua", "x = 1\n");
    EXPECT_EQ(editor->OpenPopup(EditorPopupProvider::CallTip), nullptr);  // no provider: nothing opens
    FakePopups popups;
    TextEditBase::SetPopupProvider(&popups);
    wxWindow* first = editor->OpenPopup(EditorPopupProvider::SymbolInfo);
    ASSERT_NE(first, nullptr);
    // Asking for the kind already open returns the same window. Another kind takes over the slot,
    // so the provider is asked twice in three calls.
    EXPECT_EQ(editor->OpenPopup(EditorPopupProvider::SymbolInfo), first);
    wxWindow* second = editor->OpenPopup(EditorPopupProvider::GenericText);
    EXPECT_EQ(popups.created, (std::vector<int>{EditorPopupProvider::SymbolInfo, EditorPopupProvider::GenericText}));
    EXPECT_EQ(editor->GetPopupKind(), EditorPopupProvider::GenericText);

    // The focus moving into the popup keeps it; moving to another window closes it.
    wxFocusEvent intoPopup(wxEVT_KILL_FOCUS, editor->GetId());
    // A child of the popup gets the focus, not the popup itself, so the editor has to look up the
    // chain of parents to recognise it.
    intoPopup.SetWindow(second->GetChildren().front());
    editor->GetEventHandler()->ProcessEvent(intoPopup);
    EXPECT_EQ(editor->GetPopup(), second);
    // Only named in the event as the window that gets the focus. The events are made by hand, so
    // the test doesn't depend on the window manager moving the real focus.
    auto* other = new wxTextCtrl(frame, wxID_ANY);
    wxFocusEvent away(wxEVT_KILL_FOCUS, editor->GetId());
    away.SetWindow(other);
    editor->GetEventHandler()->ProcessEvent(away);
    EXPECT_EQ(editor->GetPopup(), nullptr);

    // A left click in the text and a new analysis round close it too.
    editor->OpenPopup(EditorPopupProvider::CallTip);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    editor->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(editor->GetPopup(), nullptr);
    editor->OpenPopup(EditorPopupProvider::CallTip);
    editor->ResetAnalysisState();
    EXPECT_EQ(editor->GetPopup(), nullptr);
}

// Checks the menu the control builds for itself, where the earlier menu test passes in its own.
TEST_F(EditorTest, RightClickMenuOfTheControlIsCompleted) {
    auto* editor = open("r.lua", "x = 1\n");
    FakeVersionControl svn;
    TextEditBase::SetVersionControl(&svn);
    const std::vector<std::string> labels =
        contextMenuLabels(frame, editor, wxPoint(120, editor->TextHeight(0) / 2));
    ASSERT_FALSE(labels.empty());
    // The control's own items come first; the editor's follow.
    const std::vector<std::string> tail = {
        "Own item",           "SVN", "Close All BUT this", "Close All to the Left", "Close All to the Right",
        "Close All Unchanged"};
    // Strictly more, so at least one item of the control's own must exist. It also keeps the step
    // back from the end of labels inside the vector.
    ASSERT_GT(labels.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(labels.end() - long(tail.size()), labels.end()), tail);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Undo"), labels.end());
}
