// Loading and saving against files written byte by byte and golden files written by hand.
#include "EditorTestSupport.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/dravik/search/SearchEngine.h"
#include "app/dravik/search/SearchTypes.h"
#include "app/dravik/shell/DravikEvents.h"
#include "support/HighRatioZip.h"
#include "support/LogCapture.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"
#include "support/RefusedWrites.h"

namespace {
// The archive tests hand this to SearchEngine::setRoots, which takes a reply handler, and leave
// its callbacks empty because they read the outcome from the editor. It lives on the test's stack,
// so each of those tests calls dropRequestsFor before it returns.
class NoReplies : public ISearchReplyHandler {
public:
    void queueProgress(float) override {}
    void queueFinished(int) override {}
    void queueFindFilesFinished(int) override {}
};
}  // namespace

// Each case goes the whole round: bytes written to disk, loaded by a fresh editor, compared with
// the expected line endings, encoding and text, then saved unchanged and compared with the bytes
// it began with.
TEST_F(EditorTest, LineEndingsAndEncodingsAreDetected) {
    struct Case {
        const char* name;
        std::string bytes;
        int eolMode;
        bool mixed;
        int encoding;
        std::string text;  // the document as UTF-8
    };
    // C3 opens a two-byte UTF-8 sequence and needs a byte from 80 to BF after it. 28 is not one,
    // so the file is read as Latin-1: C3 becomes U+00C3, stored as C3 83, and 28 stays "(". In the
    // last case the bad byte FF follows twenty ASCII bytes, so a check that looked only at the
    // start would miss it; it becomes U+00FF, stored as C3 BF.
    const Case cases[] = {
        {"only LF", "a\nb\n", wxSTC_EOL_LF, false, TextEditBase::Utf8, "a\nb\n"},
        {"CR LF then LF", "a\r\nb\nc\r\n", wxSTC_EOL_CRLF, true, TextEditBase::Utf8, "a\r\nb\nc\r\n"},
        {"lone CR then LF", "a\rb\n", wxSTC_EOL_LF, true, TextEditBase::Utf8, "a\rb\n"},
        {"only CR", "a\rb\r", wxSTC_EOL_CR, false, TextEditBase::Utf8, "a\rb\r"},
        {"no line ending", "abc", wxSTC_EOL_LF, false, TextEditBase::Utf8, "abc"},
        {"empty", "", wxSTC_EOL_LF, false, TextEditBase::Utf8, ""},
        {"byte-order mark", "\xEF\xBB\xBFx\xC3\xA9\n", wxSTC_EOL_LF, false, TextEditBase::Utf8Bom, "x\xC3\xA9\n"},
        {"C3 28 is no UTF-8", "\xC3\x28\n", wxSTC_EOL_LF, false, TextEditBase::Latin1, "\xC3\x83(\n"},
        {"Latin-1 letters", "gr\xFC\xDF", wxSTC_EOL_LF, false, TextEditBase::Latin1, "gr\xC3\xBC\xC3\x9F"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80\n", wxSTC_EOL_LF, false, TextEditBase::Utf8, "\xF0\x9F\x98\x80\n"},
        {"ASCII run then a bad byte", std::string(20, 'a') + "\xFF", wxSTC_EOL_LF, false, TextEditBase::Latin1,
         std::string(20, 'a') + "\xC3\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("f.txt", c.bytes);
        auto* editor = new TestEditor(dir / "f.txt", frame, wxID_ANY, false);
        // Set before the load, since "abc" and the empty file hold no line ending to detect and
        // still have to come out as LF.
        editor->SetPreferredLineEnding(wxSTC_EOL_LF);
        ASSERT_TRUE(editor->LoadFile());
        EXPECT_EQ(editor->GetEOLMode(), c.eolMode);
        EXPECT_EQ(editor->HasMixedLineEndings(), c.mixed);
        EXPECT_EQ(editor->GetEncoding(), c.encoding);
        EXPECT_EQ(text(editor), c.text);
        // Filling the control must leave no trace of an edit. If the load were an undo step, the
        // user's first Undo could empty the page.
        EXPECT_FALSE(editor->IsReportedModified());
        EXPECT_FALSE(editor->IsReadOnlyDocument());
        EXPECT_FALSE(editor->CanUndo());
        // Saving unchanged gives the same bytes back.
        ASSERT_TRUE(editor->SaveFile());
        EXPECT_EQ(dir.read("f.txt"), c.bytes);
        // The cases share one path and one frame, so the page goes before the next case opens its
        // own.
        editor->Destroy();
    }
}

// Loading and saving may differ from the fixture only as the golden file says, and the save must
// change neither the detected encoding nor leave the page modified. The second half then adds a
// character the detected encoding has no byte for.
TEST_F(EditorTest, MixedLatin1FixtureSavesEqualToTheGoldenFile) {
    const std::string fixture = readBytes(std::string(DRAVIK_TEST_DATA_DIR) + "/mixed_latin1.txt");
    auto* editor = open("mixed.txt", fixture);
    EXPECT_EQ(editor->GetEOLMode(), wxSTC_EOL_CRLF);
    EXPECT_TRUE(editor->HasMixedLineEndings());
    EXPECT_EQ(editor->GetEncoding(), TextEditBase::Latin1);
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(dir.read("mixed.txt"), readBytes(std::string(DRAVIK_TEST_DATA_DIR) + "/mixed_latin1.golden"));
    EXPECT_FALSE(editor->IsReportedModified());
    EXPECT_EQ(editor->GetEncoding(), TextEditBase::Latin1);

    // A character ISO-8859-1 cannot hold makes the file UTF-8 instead of losing it; the
    // document keeps its encoding choice.
    editor->DocumentEnd();
    // The euro sign is U+20AC, above the U+00FF where ISO-8859-1 ends. In UTF-8 it takes three
    // bytes, so "last", the blank and the sign make the 8 bytes compared at the end of the saved
    // file.
    editor->AddText(wxString::FromUTF8(" \xE2\x82\xAC"));
    ASSERT_TRUE(editor->SaveFile());
    const std::string saved = dir.read("mixed.txt");
    EXPECT_EQ(saved.substr(saved.size() - 8), "last \xE2\x82\xAC");
    // The letter that was the single byte F6 in Latin-1 must now be C3 B6: the whole file changes
    // its encoding, not just the new character, or the result would be a mix of both.
    EXPECT_NE(saved.find("zw\xC3\xB6lf"), std::string::npos);
    EXPECT_EQ(editor->GetEncoding(), TextEditBase::Latin1);
}

// Stripping works back from the line end and stops at the first character that is no space, tabs
// included. The fourth line therefore loses the two spaces after its last tab but keeps the one
// before it, and the line of two spaces becomes empty.
TEST_F(EditorTest, SavingStripsTrailingSpacesButNotTabs) {
    auto* editor = open("t.lua", "a   \nb\t\n  \n\tc \t  \n");
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(dir.read("t.lua"), "a\nb\t\n\n\tc \t\n");
    editor->Undo();  // the stripping was one undoable step
    EXPECT_EQ(text(editor), "a   \nb\t\n  \n\tc \t  \n");
}

// Two kinds of failure are tried in turn, a refused open and a write that breaks off. After each
// one the file must hold its old bytes and the page must still count as modified, so that the user
// can save again.
TEST_F(EditorTest, FailedSavesKeepTheOldBytesAndTheModifiedState) {
    auto* editor = open("keep/s.lua", "old\n");
    editor->AddText("new ");
    ASSERT_TRUE(editor->IsReportedModified());

    // A read-only file and a read-only folder; as root only the file's mode can refuse.
    chmod((dir / "keep/s.lua").c_str(), 0444);
    // Without write permission on the folder, no new file can be made beside the old one and
    // renamed over it, so that way of saving is refused as well.
    chmod((dir / "keep").c_str(), 0555);
    LogCapture log;
    EXPECT_FALSE(editor->SaveFile());
    EXPECT_EQ(dir.read("keep/s.lua"), "old\n");
    EXPECT_TRUE(editor->IsReportedModified());
    EXPECT_NE(log.lines.find("Cannot save"), std::string::npos);
    // The permissions come back before the next part, so that there only the size limit can make
    // the save fail.
    chmod((dir / "keep").c_str(), 0755);
    chmod((dir / "keep/s.lua").c_str(), 0644);

    // A short write: the size limit also binds root.
    editor->AddText(std::string(200000, 'x'));
    {
        // The text is now 200008 bytes, far over the 4096 allowed, so the write fails part of the
        // way through. The limit ends with this block, before the save that has to succeed.
        ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(editor->SaveFile());
    }
    EXPECT_EQ(dir.read("keep/s.lua"), "old\n");
    EXPECT_TRUE(editor->IsReportedModified());

    // The same page saves once the obstacle is gone, which shows that a failed save leaves the
    // editor usable.
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_FALSE(editor->IsReportedModified());
    // The extra 8 bytes are "new " and "old\n". The blank after "new" is kept because the row of x
    // follows it on the same line.
    EXPECT_EQ(dir.read("keep/s.lua").size(), 200000u + 8u);
}

// Only the part before the zero byte reaches the control. Saving that part would lose "cd\n" from
// the file, so the document has to refuse the save.
TEST_F(EditorTest, ZeroByteCutsTheTextAndMakesTheDocumentReadOnly) {
    // Created before the page opens, as the message is logged during the load.
    LogCapture log;
    // The length is given because a std::string built from the bare literal would end at the zero
    // byte and leave just "ab".
    auto* editor = open("nul.lua", std::string("ab\0cd\n", 6));
    EXPECT_EQ(text(editor), "ab");
    EXPECT_TRUE(editor->IsReadOnlyDocument());
    EXPECT_TRUE(editor->GetReadOnly());
    EXPECT_NE(log.lines.find("nul.lua"), std::string::npos);
    EXPECT_NE(log.lines.find("offset 2"), std::string::npos);
    EXPECT_FALSE(editor->SaveFile());
    EXPECT_EQ(dir.read("nul.lua"), std::string("ab\0cd\n", 6));
}

// A path can lead into an archive: pack/s/c.lua names the entry s/c.lua of pack.zip, and no such
// file exists on disk. The second half covers a path that leads nowhere at first and loads once
// the file has been written.
TEST_F(EditorTest, ArchiveEntriesOpenReadOnlyAndFailedLoadsCountAsUnsaved) {
    zipFile z = zipOpen((dir / "pack.zip").c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(zipOpenNewFileInZip(z, "s/c.lua", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(z, "print(1)\n", 9), ZIP_OK);
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
    NoReplies replies;
    // The roots are set before the page loads, with the folder that holds pack.zip.
    SearchEngine::instance().setRoots(&replies, {dir.path()});

    auto* entry = new TestEditor(dir / "pack/s/c.lua", frame, wxID_ANY, false);
    ASSERT_TRUE(entry->LoadFile());
    EXPECT_EQ(text(entry), "print(1)\n");
    EXPECT_TRUE(entry->IsReadOnlyDocument());
    EXPECT_FALSE(entry->SaveFile());
    // A refused save must not create the folder pack with a loose copy of the entry beside the
    // archive.
    EXPECT_FALSE(dir.exists("pack/s/c.lua"));
    // The engine is shared by the whole process and outlives this test, so it must let go of both
    // the temporary folder and the handler on the stack.
    SearchEngine::instance().setRoots(&replies, {});
    SearchEngine::instance().dropRequestsFor(&replies);

    LogCapture log;
    int stateChanges = 0;
    // Bound on the frame rather than the page, so the count also proves that the event travels up
    // to the parent window.
    frame->Bind(EVT_EDITOR_STATE_CHANGED, [&](wxCommandEvent&) { ++stateChanges; });
    auto* missing = new TestEditor(dir / "later.lua", frame, wxID_ANY, false);
    EXPECT_FALSE(missing->LoadFile());
    EXPECT_NE(log.lines.find("Can't open file " + (dir / "later.lua") + "!\n"), std::string::npos);
    // A page whose file could not be opened counts as modified until a load succeeds.
    EXPECT_TRUE(missing->IsReportedModified());
    EXPECT_EQ(stateChanges, 1);  // rose to the frame
    dir.write("later.lua", "x\n");
    // The same page object loads again. Its state goes from modified to unmodified, which is the
    // second event counted.
    ASSERT_TRUE(missing->LoadFile());
    EXPECT_FALSE(missing->IsReportedModified());
    EXPECT_EQ(stateChanges, 2);
}

// An archive entry over the size limit is not read: its page is empty, read-only and unmodified,
// says why beside the text, takes no typing and saves nothing.
TEST_F(EditorTest, AnArchiveEntryOverTheLimitOpensReadOnlyWithTheReason) {
    // The entry unpacks to 67,108,865 bytes, one more than 64 MiB. The ull suffix keeps the
    // product in 64 bits.
    ASSERT_TRUE(writeHighRatioZip(dir / "big.zip", {{"s/huge.lua", "-- head\n", 64ull * 1024 * 1024 + 1}}));
    NoReplies replies;
    SearchEngine::instance().setRoots(&replies, {dir.path()});
    LogCapture log;
    auto* entry = new TestEditor(dir / "big/s/huge.lua", frame, wxID_ANY, false);
    EXPECT_FALSE(entry->LoadFile());
    EXPECT_TRUE(entry->IsReadOnlyDocument());
    EXPECT_TRUE(entry->GetReadOnly());
    // This differs from a missing file, whose page counts as modified: here there is nothing the
    // user could save.
    EXPECT_FALSE(entry->IsReportedModified());
    EXPECT_FALSE(entry->GetModify());
    EXPECT_NE(entry->GetUnreadableReason().find("too large"), std::string::npos) << entry->GetUnreadableReason();
    const std::string shown = entry->AnnotationGetText(0).utf8_string();
    std::string flat = shown;  // the box's lines are broken at blanks
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    EXPECT_NE(flat.find("read-only"), std::string::npos) << shown;
    EXPECT_NE(flat.find("too large"), std::string::npos) << shown;
    // Walks the lines of the box and allows each at most 72 bytes. On the last line find returns
    // npos, the largest size_t, so min takes the text's size instead; start then becomes size + 1
    // and the loop ends.
    for (size_t start = 0, end; start < shown.size(); start = end + 1) {
        end = std::min(shown.find('\n', start), shown.size());
        EXPECT_LE(end - start, 72u) << shown;
    }
    EXPECT_NE(log.lines.find("too large"), std::string::npos) << log.lines;
    // The page must give the true reason and not also the message for a file that cannot be
    // opened.
    EXPECT_EQ(log.lines.find("Can't open file"), std::string::npos) << log.lines;
    entry->SetSize(frame->GetClientSize());
    TestSupport::pumpEvents();
    TestSupport::screenshotOf(entry, "archive_entry_too_large.png");
    // The control drops text added while it is read-only, even when the call comes from code and
    // not from the keyboard.
    entry->AddText("typed");
    EXPECT_EQ(text(entry), "");
    EXPECT_FALSE(entry->SaveFile());
    EXPECT_FALSE(dir.exists("big/s/huge.lua"));
    SearchEngine::instance().setRoots(&replies, {});
    SearchEngine::instance().dropRequestsFor(&replies);
}

// The control holds UTF-8 whatever the file's encoding is. Going from Latin-1 to UTF-8 therefore
// leaves the text equal and changes only the bytes that a save writes, yet it must count as a
// modification.
TEST_F(EditorTest, SetEncodingIsOneUndoableEditAndKeepsBreakpoints) {
    auto* editor = open("e.lua", "caf\xE9\nb\nc\n");
    ASSERT_EQ(editor->GetEncoding(), TextEditBase::Latin1);
    // Lines count from 0, so this is the line "c". A change of encoding that replaced the text
    // carelessly could delete the marker or move it to another line.
    BreakpointManager::instance().addLineBreakpoint(dir / "e.lua", 2);
    editor->SetEncoding(TextEditBase::Utf8);
    EXPECT_EQ(editor->GetEncoding(), TextEditBase::Utf8);
    EXPECT_EQ(text(editor), "caf\xC3\xA9\nb\nc\n");
    EXPECT_TRUE(editor->IsReportedModified());
    ASSERT_TRUE(pumpUntil([&] { return true; }));
    ASSERT_EQ(BreakpointManager::instance().getEntries().size(), 1u);
    EXPECT_EQ(BreakpointManager::instance().getEntries()[0].line, 2u);
    EXPECT_TRUE(editor->MarkerGet(2) & TextEditBase::breakpointMarkerMask);
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(dir.read("e.lua"), "caf\xC3\xA9\nb\nc\n");

    editor->Undo();
    EXPECT_EQ(text(editor), "caf\xC3\xA9\nb\nc\n");  // the text itself did not change
    // The undo steps back past the state that was saved, so the page counts as modified although
    // its text equals the file's.
    EXPECT_TRUE(editor->IsReportedModified());

    // To ISO-8859-1, characters above U+00FF are dropped.
    editor->SetText(wxString::FromUTF8("a\xE2\x82\xAC\xC3\xA9"));
    // An explicit choice of Latin-1 drops the euro sign and keeps the e with acute, U+00E9, which
    // is saved as the single byte E9. This is unlike a save with such a character in a Latin-1
    // page, which writes UTF-8 to keep it.
    editor->SetEncoding(TextEditBase::Latin1);
    EXPECT_EQ(text(editor), "a\xC3\xA9");
    ASSERT_TRUE(editor->SaveFile());
    EXPECT_EQ(dir.read("e.lua"), "a\xE9");
}

TEST_F(EditorTest, CommentsReplacementsAndExpressions) {
    auto* editor = open("c.lua", "one\n\nthree\n  --  x\n");
    editor->SetSelection(0, editor->PositionFromLine(2) + 2);
    editor->CommentLines("--");
    EXPECT_EQ(text(editor), "-- one\n\n-- three\n  --  x\n");
    editor->SetSelection(editor->PositionFromLine(3), editor->PositionFromLine(3));
    // Takes away the dashes and one blank after them. Two blanks stood before the dashes and two
    // after, so three are left in front of x.
    editor->UncommentLines("--");
    EXPECT_EQ(text(editor), "-- one\n\n-- three\n   x\n");
    editor->SetSelection(editor->PositionFromLine(1), editor->PositionFromLine(1));
    editor->CommentLines("--#debug");  // all lines of the range empty: the prefix goes in anyway
    EXPECT_EQ(text(editor), "-- one\n--#debug \n-- three\n   x\n");

    editor->SetText("ab ab\nx = self.pos:len(2)\n");
    SearchMatch first, second;
    first.position = 0;
    first.length = 2;
    first.replacement = "first";
    second.position = 3;
    second.length = 2;
    second.replacement = "2";
    // Both positions refer to the text before any replacement. "first" is three characters longer
    // than "ab", so replacing from the front without allowing for that would put the second one in
    // the wrong place.
    editor->ApplyReplacements({first, second});
    EXPECT_EQ(text(editor), "first 2\nx = self.pos:len(2)\n");
    EXPECT_EQ(editor->GetCurrentPos(), editor->GetLength());
    // Five characters into "pos:len" is the e of "len". From there the expression reaches left
    // over the colon and the dot to "self" and right to the end of the name, without the bracket.
    const int at = int(text(editor).find("pos:len")) + 5;
    EXPECT_EQ(editor->GetExpressionAt(at), "self.pos:len");
    // A replace in files is one step for the user: one undo takes back every replacement of the file.
    editor->Undo();
    EXPECT_EQ(text(editor), "ab ab\nx = self.pos:len(2)\n");
}

TEST_F(EditorTest, FoldLevelsToggleFromTheFirstHeader) {
    auto* editor = open("fold.lua", "function a()\n  if x then\n    y()\n  end\nend\nfunction b()\n  z()\nend\n");
    editor->SetLexer(wxSTC_LEX_LUA);
    // The Lua folder counts only words styled as keywords, so without this list the blocks would
    // give no fold headers.
    editor->SetKeyWords(0, "function if then end");
    editor->SetupFolding();
    // Fold levels are worked out along with the styling. Styling the whole text now makes them
    // ready before the first one is read.
    editor->Colourise(0, -1);
    ASSERT_TRUE(editor->GetFoldLevel(0) & wxSTC_FOLDLEVELHEADERFLAG);
    editor->ToggleFold(0);  // the first top-level block collapsed, the second expanded
    ASSERT_FALSE(editor->GetFoldExpanded(0));
    editor->ToggleFoldLevel(0);
    EXPECT_TRUE(editor->GetFoldExpanded(0));
    EXPECT_TRUE(editor->GetFoldExpanded(5));
    editor->ToggleFoldLevel(0);
    EXPECT_FALSE(editor->GetFoldExpanded(0));
    EXPECT_FALSE(editor->GetFoldExpanded(5));
    EXPECT_TRUE(editor->GetFoldExpanded(1));  // depth 1 untouched

    editor->FoldAll(wxSTC_FOLDACTION_EXPAND);
    editor->GotoLine(2);
    editor->FoldCurrentBlock(true);  // line 2 is no header: its parent (line 1) folds
    EXPECT_FALSE(editor->GetFoldExpanded(1));
    editor->FoldCurrentBlock(false);
    EXPECT_TRUE(editor->GetFoldExpanded(1));
}

// The drop is sent to the editor as wxWidgets would send it. Its paths must come back as UTF-8,
// with the accented letter whole, and in the order of the drop instead of sorted.
TEST_F(EditorTest, DroppedFilesAreQueuedAsOneEventInTheirOrder) {
    auto* editor = open("drop.lua", "");
    std::vector<std::string> received;
    editor->Bind(EVT_USER_DROP_FILES,
                 [&](wxCommandEvent& event) { received = static_cast<UserDropFilesEvent&>(event).files; });
    auto* files = new wxString[2]{wxString::FromUTF8("/tmp/b \xC3\xA9.lua"), "/tmp/a.lua"};  // the event frees it
    wxDropFilesEvent drop(wxEVT_DROP_FILES, 2, files);
    drop.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(drop);
    EXPECT_TRUE(received.empty());  // queued, not processed at once
    ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::string>{"/tmp/b \xC3\xA9.lua", "/tmp/a.lua"}));
    EXPECT_NE(editor->GetDropTarget(), nullptr);
}

TEST_F(EditorTest, GoToLineHighlightsAndAutoIndentCopiesTheLineAbove) {
    std::string many;
    for (int i = 0; i < 300; ++i) many += "line " + std::to_string(i) + " word\n";
    auto* editor = open("go.lua", many);
    frame->SendSizeEvent();
    pumpEvents();
    editor->GoToLine(250, true);
    EXPECT_EQ(editor->GetCurrentLine(), 250);
    EXPECT_EQ(editor->GetCurrentPos(), editor->PositionFromLine(250));
    const int start = editor->PositionFromLine(250);
    EXPECT_TRUE(hasIndicatorAt(editor, TextEditBase::IndicatorHighlight, start));
    EXPECT_TRUE(hasIndicatorAt(editor, TextEditBase::IndicatorHighlight, editor->GetLineEndPosition(250)));
    EXPECT_FALSE(hasIndicatorAt(editor, TextEditBase::IndicatorHighlight, editor->PositionFromLine(251)));
    // About half a page of context stays below the line.
    EXPECT_GT(editor->GetFirstVisibleLine() + editor->LinesOnScreen(), 252);
    editor->GoToLine(3, false);
    // A jump without highlight also removes the mark that the jump before it left.
    EXPECT_FALSE(hasIndicatorAt(editor, TextEditBase::IndicatorHighlight, start));

    // The word at the caret lights up wherever it stands alone, with its case.
    editor->SetText("speed = speed + Speed * speedy\n");
    // The caret is inside the first "speed". The one at 8 matches as well, "Speed" at 16 differs
    // in case, and at 24 the word is only the start of "speedy".
    editor->GotoPos(2);
    editor->HighlightWordAtCaret();
    EXPECT_TRUE(hasIndicatorAt(editor, TextEditBase::IndicatorHighlight, 0));
    EXPECT_TRUE(hasIndicatorAt(editor, TextEditBase::IndicatorHighlight, 8));
    EXPECT_FALSE(hasIndicatorAt(editor, TextEditBase::IndicatorHighlight, 16));
    EXPECT_FALSE(hasIndicatorAt(editor, TextEditBase::IndicatorHighlight, 24));

    // A line end is two characters in one mode and one in the other, and the caret must land
    // behind the copied indent of four in both.
    for (int mode : {wxSTC_EOL_CRLF, wxSTC_EOL_LF}) {
        SCOPED_TRACE(mode);
        editor->SetText("");
        editor->SetEOLMode(mode);
        editor->AddText("    if x then");
        editor->NewLine();  // as the Enter key does
        EXPECT_EQ(editor->GetLineIndentation(1), 4);
        EXPECT_EQ(editor->GetCurrentPos(), editor->GetLineIndentPosition(1));
    }
}

namespace {

// Where indicator 0 starts a run, in text order.
std::vector<int> highlightStarts(TextEditBase* editor) {
    std::vector<int> starts;
    const int length = editor->GetLength();
    for (int at = 0; at < length;) {
        if (!editor->IndicatorValueAt(TextEditBase::IndicatorHighlight, at)) {
            ++at;
            continue;
        }
        starts.push_back(at);
        // Jumps to the end of the run, so a run gives one start however long it is. Runs that
        // touch would count as one.
        at = editor->IndicatorEnd(TextEditBase::IndicatorHighlight, at);
    }
    return starts;
}

// The control's own whole-word, same-case search for the word.
std::vector<int> controlMatches(TextEditBase* editor, const wxString& word) {
    // The word must not be empty: each search begins where the last match ended, so a match of no
    // length would never move on.
    std::vector<int> found;
    editor->SetSearchFlags(wxSTC_FIND_WHOLEWORD | wxSTC_FIND_MATCHCASE);
    for (int from = 0;;) {
        // A successful search narrows the target to the match, so both ends are set again each
        // time round.
        editor->SetTargetStart(from);
        editor->SetTargetEnd(editor->GetLength());
        const int at = editor->SearchInTarget(word);
        if (at < 0) break;
        found.push_back(at);
        from = editor->GetTargetEnd();
    }
    return found;
}

}  // namespace

// For the word at every place of a text with words inside words, digits, underscores and
// accented letters beside them, the occurrences lit are those the control's own whole-word,
// same-case search finds.
TEST_F(EditorTest, TheWordHighlightLightsWhatTheControlsWholeWordSearchFinds) {
    const std::string text =
        "a aa a_a _a a1 1a a\nspeed=speed+Speed*speedy;(speed)\n"
        "caf\xC3\xA9 caf caf\xC3\xA9 \xC3\xA9t\xC3\xA9 caf\n\xC2\xA0x x\xC2\xA0 x\n";
    auto* editor = open("words.lua", text);
    // Positions are byte offsets, and every one is tried, so the word is found from its start, its
    // middle and its end.
    for (int caret = 0; caret < editor->GetLength(); ++caret) {
        const int start = editor->WordStartPosition(caret, true), end = editor->WordEndPosition(caret, true);
        // Between two characters that belong to no word, start and end are equal and there is
        // nothing to compare.
        if (end <= start) continue;
        SCOPED_TRACE(caret);
        editor->GotoPos(caret);
        editor->HighlightWordAtCaret();
        const wxCharBuffer word = editor->GetTextRangeRaw(start, end);
        EXPECT_EQ(highlightStarts(editor), controlMatches(editor, wxString::FromUTF8(word.data())));
    }
}

// An arrow key that keeps the caret in the same word of an unchanged text does no whole-text
// work: what was lit stays as it is. A change of the text, or another word, looks again.
TEST_F(EditorTest, TheWordHighlightIsNotRedoneWhileTheWordAndTheTextStay) {
    auto* editor = open("same.lua", "local speed = speed + 1\nprint(speed)\n");
    editor->GotoPos(7);
    editor->HighlightWordAtCaret();
    ASSERT_EQ(highlightStarts(editor), (std::vector<int>{6, 14, 30}));
    // Marks of the last search, taken away behind the editor's back, show whether it searches again.
    editor->SetIndicatorCurrent(TextEditBase::IndicatorHighlight);
    // Only the mark at 30 goes. If it stays away, the next call did not search; if it comes back,
    // it did.
    editor->IndicatorClearRange(30, 5);
    editor->GotoPos(9);
    editor->HighlightWordAtCaret();
    EXPECT_EQ(highlightStarts(editor), (std::vector<int>{6, 14})) << "the same word was searched again";

    // One blank at the front moves each occurrence up by one, from 6, 14 and 30 to 7, 15 and 31.
    // The caret is still in "speed", so it is the changed text that must bring the new search and
    // restore the missing mark.
    editor->InsertText(0, " ");
    editor->GotoPos(8);
    editor->HighlightWordAtCaret();
    EXPECT_EQ(highlightStarts(editor), (std::vector<int>{7, 15, 31}));
    editor->IndicatorClearRange(31, 5);
    editor->GotoPos(1);  // "local"
    editor->HighlightWordAtCaret();
    EXPECT_EQ(highlightStarts(editor), (std::vector<int>{1}));
    // Returning to "speed" after "local" has to search again, since the other word's highlight
    // replaced these marks. The one cleared at 31 is therefore back.
    editor->GotoPos(9);
    editor->HighlightWordAtCaret();
    EXPECT_EQ(highlightStarts(editor), (std::vector<int>{7, 15, 31}));
}
