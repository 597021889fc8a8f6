// The popups' text routines: back-quoted spans become runs of the emphasis font, the wrapping
// tokenizer, and the measured size of a wrapped text against the toolkit's own measurement of
// whole lines on the screen.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <wx/dcscreen.h>
#include <wx/font.h>
#include <wx/frame.h>

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/symbols/ui/PopupText.h"

namespace {

const wxFont* const B = reinterpret_cast<const wxFont*>(0x10);  // the body font (only compared)
const wxFont* const E = reinterpret_cast<const wxFont*>(0x20);  // the emphasis font

struct MarkedCase {
    const char* before;  // already in the stream
    const char* text;
    const char* expected;
    std::vector<TextRun> runs;
};

TEST(PopupText, AppendMarked) {
    const std::vector<MarkedCase> cases = {
        {"", "", "", {}},
        {"", "plain", "plain", {{0, B}}},
        {"", "a `b` c", "a b c", {{0, B}, {2, E}, {3, B}}},
        {"", "x``y", "x`y", {{0, B}}},                   // a doubled back quote writes one
        {"", "end`", "end", {{0, B}}},                   // a back quote at the very end is dropped
        {"", "`open rest", "open rest", {{0, B}, {0, E}}},  // unclosed: emphasised to the end
        {"Label: ", "use `f` here", "Label: use f here", {{7, B}, {11, E}, {12, B}}},
        {"", "`a``b` c", "a`b c", {{0, B}, {0, E}, {3, B}}},  // a doubled quote inside a span keeps it
        // Offsets count bytes: "é" and "ö" are two bytes each.
        {"", "\xC3\xA9 `\xC3\xB6` x", "\xC3\xA9 \xC3\xB6 x", {{0, B}, {3, E}, {5, B}}},
    };
    for (const MarkedCase& c : cases) {
        std::string stream = c.before;
        std::vector<TextRun> runs;
        PopupText::appendMarked(stream, runs, c.text, B, E);
        EXPECT_EQ(stream, c.expected) << c.text;
        ASSERT_EQ(runs.size(), c.runs.size()) << c.text;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].offset, c.runs[i].offset) << c.text << " run " << i;
            EXPECT_EQ(runs[i].font, c.runs[i].font) << c.text << " run " << i;
        }
    }
}

struct TokenCase {
    const char* text;
    size_t runEnd;
    std::vector<std::string> tokens;  // until nextToken answers false, or the run end stops it
};

TEST(PopupText, NextToken) {
    const std::vector<TokenCase> cases = {
        {"", 99, {}},
        {"ab cd", 99, {"ab ", "cd"}},
        {"ab  cd", 99, {"ab ", " ", "cd"}},
        {"ab\ncd", 99, {"ab", "\n", "cd"}},
        {"\n\nx", 99, {"\n", "\n", "x"}},
        {"a \nb", 99, {"a ", "\n", "b"}},
        {"abcdef", 3, {"abc"}},
        {"\xC3\xA9t\xC3\xA9 x", 99, {"\xC3\xA9t\xC3\xA9 ", "x"}},
    };
    for (const TokenCase& c : cases) {
        const std::string text = c.text;
        std::vector<std::string> tokens;
        size_t position = 0;
        wxString word;
        while (position < c.runEnd && PopupText::nextToken(text, position, c.runEnd, word))
            tokens.push_back(word.utf8_string());
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
    // A run end moves the token's end; the next run goes on from there.
    size_t position = 0;
    wxString word;
    ASSERT_TRUE(PopupText::nextToken("abcdef", position, 2, word));
    EXPECT_EQ(word, "ab");
    EXPECT_EQ(position, 2u);
    ASSERT_TRUE(PopupText::nextToken("abcdef", position, 6, word));
    EXPECT_EQ(word, "cdef");
    EXPECT_FALSE(PopupText::nextToken("abcdef", position, 6, word));
}

TEST(PopupText, ValidUtf8AndCharacterPositions) {
    // A stray byte becomes '?' in place, so byte offsets keep their meaning.
    EXPECT_EQ(PopupText::toValidUtf8("a\xE9" "b"), "a?b");
    EXPECT_EQ(PopupText::toValidUtf8("\xC3\xA9\xF0\x9F\x98\x80"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(PopupText::toValidUtf8(std::string("a\0b", 3)), "a?b");
    EXPECT_EQ(PopupText::toDisplayString("a\xE9" "b"), "a?b");
    const std::string text = "\xC3\xA9" "a\xF0\x9F\x98\x80" "b";
    EXPECT_EQ(PopupText::characterPosition(text, 0), 0);
    EXPECT_EQ(PopupText::characterPosition(text, 2), 1);
    EXPECT_EQ(PopupText::characterPosition(text, 3), 2);
    EXPECT_EQ(PopupText::characterPosition(text, 7), 3);
    EXPECT_EQ(PopupText::characterPosition(text, 8), 4);
    EXPECT_EQ(PopupText::characterPosition(text, 99), 4);
}

class MeasureText : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "measure");
        body = wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS));
        bold = wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS).Bold());
    }
    void TearDown() override { frame->Destroy(); }
    // The toolkit's screen measurement of a whole line.
    wxSize line(const wxString& text, const wxFont& font) {
        wxScreenDC dc;
        dc.SetFont(font);
        return dc.GetTextExtent(text);
    }
    int descent(const wxFont& font) {
        wxScreenDC dc;
        dc.SetFont(font);
        wxCoord w = 0, h = 0, d = 0;
        dc.GetTextExtent("x", &w, &h, &d);
        return d;
    }
    wxFrame* frame = nullptr;
    wxFont body, bold;
};

TEST_F(MeasureText, InvalidRunListsMeasureNothing) {
    const std::string text = "some text";
    const std::vector<std::vector<TextRun>> invalid = {
        {},
        {{0, &body}},
        {{1, &body}, {9, &body}},   // does not start at 0
        {{0, &body}, {8, &body}},   // does not end at the length
        {{0, &body}, {5, &bold}, {3, &body}, {9, &body}},  // decreases
    };
    for (const auto& runs : invalid) EXPECT_EQ(PopupText::measureText(text, runs, frame), wxSize(0, 0));
}

TEST_F(MeasureText, OneLineIsAsWideAsTheToolkitMeasuresIt) {
    const int margin = DipScale::fromDip(PopupText::marginDip, frame);
    const std::string text = "Type: integer";
    // Two fonts: "Type: " bold, the rest in the body font.
    const std::vector<TextRun> runs = {{0, &bold}, {6, &body}, {13, &body}};
    const wxSize size = PopupText::measureText(text, runs, frame);
    const int expected = line("Type: ", bold).x + line("integer", body).x + margin;
    EXPECT_NEAR(size.x, expected, 2);
    const int lineHeight = std::max(line("Type: ", bold).y, line("integer", body).y);
    EXPECT_EQ(size.y, lineHeight + 2 * descent(body));
}

TEST_F(MeasureText, LongTextsWrapAndAWideWordStaysWhole) {
    const int margin = DipScale::fromDip(PopupText::marginDip, frame);
    const int lineHeight = line("word", body).y;
    // Words of about 100 pixels: a line takes four of them at most.
    std::string word = "m";
    while (line(word, body).x < 100) word += "m";
    std::string text;
    for (int i = 0; i < 10; ++i) text += word + " ";
    text.pop_back();
    const std::vector<TextRun> runs = {{0, &body}, {int32_t(text.size()), &body}};
    const wxSize size = PopupText::measureText(text, runs, frame);
    EXPECT_LE(size.x, PopupText::wrapWidth);
    EXPECT_GE(size.x, 3 * line(word, body).x);
    EXPECT_GE(size.y, 3 * lineHeight);  // 10 words, at most 4 a line
    EXPECT_LE(size.y, 5 * lineHeight + 2 * descent(body));

    std::string wide(80, 'W');
    const std::string wideText = "a " + wide + " b";
    const std::vector<TextRun> wideRuns = {{0, &body}, {int32_t(wideText.size()), &body}};
    const wxSize wideSize = PopupText::measureText(wideText, wideRuns, frame);
    EXPECT_GT(line(wide, body).x, PopupText::wrapWidth);
    EXPECT_NEAR(wideSize.x, line(wide + " ", body).x + margin, 2);
    EXPECT_EQ(wideSize.y, 3 * lineHeight + 2 * descent(body));  // "a ", the wide word, "b"
}

TEST_F(MeasureText, LineFeedsStartLines) {
    const int lineHeight = line("x", body).y;
    const std::string text = "one\ntwo\n\nfour";
    const std::vector<TextRun> runs = {{0, &body}, {int32_t(text.size()), &body}};
    const wxSize size = PopupText::measureText(text, runs, frame);
    EXPECT_EQ(size.y, 4 * lineHeight + 2 * descent(body));
    EXPECT_NEAR(size.x, std::max(line("four", body).x, line("one", body).x) +
                            DipScale::fromDip(PopupText::marginDip, frame), 2);
}

TEST_F(MeasureText, MeasuringStopsAtTheGivenHeightAndSaysWhere) {
    const int lineHeight = line("x", body).y;
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
    const std::vector<TextRun> runs = {{0, &body}, {int32_t(text.size()), &body}};
    size_t measured = 0;
    const wxSize whole = PopupText::measureText(text, runs, frame, std::numeric_limits<int>::max(), &measured);
    EXPECT_EQ(measured, text.size());
    EXPECT_GE(whole.y, 100 * lineHeight);
    // Ten lines' height: the lines after the tenth are not measured.
    const wxSize bounded = PopupText::measureText(text, runs, frame, 10 * lineHeight, &measured);
    EXPECT_EQ(bounded.y, 10 * lineHeight);
    EXPECT_EQ(text.substr(measured, 8), "\nline 10");  // the tenth line ends before its line feed
    EXPECT_EQ(bounded.x, PopupText::measureText(text.substr(0, measured), {{0, &body}, {int32_t(measured), &body}}, frame).x);
}

// The most a popup shows of one text: 64 KB, cut at a character's start, ending in "…".
TEST(PopupText, ClippedTexts) {
    const std::string ellipsis(PopupText::ellipsis);
    EXPECT_EQ(PopupText::clipped("short"), "short");
    const std::string exact(PopupText::maxShownBytes, 'a');
    EXPECT_EQ(PopupText::clipped(exact), exact);
    EXPECT_EQ(PopupText::clipped(exact + "b"), exact + ellipsis);
    // "é" is two bytes: one that the limit would cut goes whole.
    const std::string accents = std::string(9, 'a') + "\xC3\xA9\xC3\xA9";
    EXPECT_EQ(PopupText::clipped(accents, 10), std::string(9, 'a') + ellipsis);
    EXPECT_EQ(PopupText::clipped(accents, 11), std::string(9, 'a') + "\xC3\xA9" + ellipsis);

    // By lines of 10 characters (a line feed starts one): three lines at most.
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"0123456789abcdefghij0123456789", "0123456789abcdefghij0123456789"},  // exactly three
        {"0123456789abcdefghij0123456789X", "0123456789abcdefghij0123456789" + ellipsis},
        {"one\ntwo\nthree", "one\ntwo\nthree"},
        {"one\ntwo\nthree\nfour", "one\ntwo\nthree" + ellipsis},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n\n\nx",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n\n" + ellipsis},  // characters, not bytes
    };
    for (const Case& c : cases) EXPECT_EQ(PopupText::clippedToLines(c.text, 10, 3), c.expected) << c.text;
    EXPECT_EQ(PopupText::clippedToLines(std::string(100000, 'a'), 1000000, 1000000), std::string(PopupText::maxShownBytes, 'a') + ellipsis);

    // A run list cut where the visible lines end: the runs after it go, the end run follows.
    std::string text = "Label: value and more";
    std::vector<TextRun> runs = {{0, B}, {7, E}, {17, B}, {int32_t(text.size()), B}};
    PopupText::cutRuns(text, runs, 17);
    EXPECT_EQ(text, "Label: value and " + ellipsis);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].offset, int32_t(text.size()));
    EXPECT_TRUE(PopupText::isValidRunList(text, runs));
    const std::string whole = text;
    PopupText::cutRuns(text, runs, text.size());  // nothing to cut
    EXPECT_EQ(text, whole);
}

}  // namespace
