#pragma once
// The text routines the symbol-information popup and the call tip share: a run list that gives
// stretches of a UTF-8 text their fonts, "marked" text whose back-quoted spans are emphasised,
// and the measurement of a wrapped text that sizes the popup.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxFont;
class wxWindow;
class wxTextAttr;
class wxTextCtrl;

// Run k's font applies from its byte offset up to run k + 1's; the last run only marks the end.
struct TextRun {
    int32_t offset = 0;
    const wxFont* font = nullptr;  // owned by the code that builds the text
};

namespace PopupText {
// Wrap width of measureText in pixels (not converted), before the margin is taken off.
constexpr int wrapWidth = 500;
// Margin of measureText in device-independent pixels.
constexpr int marginDip = 4;

// The most of one text a popup or the LuaDoc viewer shows: a longer text is cut there (at a
// character's start) and ends in "…", so a huge description never stalls the window.
constexpr size_t maxShownBytes = 64 * 1024;
// "…" in UTF-8.
constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// The text, or its first maxShownBytes ended by the ellipsis.
[[nodiscard]] std::string clipped(std::string_view text, size_t limit = maxShownBytes);
// The text cut, ending in the ellipsis, where it would need more than maxLines lines of
// charsPerLine characters (a line feed also starts a line); at most maxShownBytes of it.
[[nodiscard]] std::string clippedToLines(std::string_view text, size_t charsPerLine, size_t maxLines);

// Appends text to stream with a run in the body font; each back-quoted span gets a run in the
// emphasis font, a doubled back quote writes one, and a back quote that ends the text is dropped.
void appendMarked(std::string& stream, std::vector<TextRun>& runs, std::string_view text, const wxFont* body,
                  const wxFont* emphasis);

// The wrapping tokenizer of measureText: the token at position, ending at runEnd, after a blank
// (which it keeps), or before a line feed (a line feed that starts a token is a token alone).
// False at the text's end.
[[nodiscard]] bool nextToken(std::string_view text, size_t& position, size_t runEnd, wxString& word);

// At least two runs, the first at 0, the last at the text's length, never decreasing.
[[nodiscard]] bool isValidRunList(std::string_view text, const std::vector<TextRun>& runs);

// The size of the text wrapped at wrapWidth less the margin, in the runs' fonts on the window;
// (0, 0) for an invalid run list. Measuring stops once the lines reach maxHeight, which is
// then the height; measured (when given) gets the byte offset where the unseen lines begin, or
// the text's length.
[[nodiscard]] wxSize measureText(std::string_view text, const std::vector<TextRun>& runs, const wxWindow* window,
                                 int maxHeight = std::numeric_limits<int>::max(), size_t* measured = nullptr);

// Cuts a valid run list's text at a byte offset (a character's start) and ends it with the
// ellipsis; the runs after the cut go. Nothing changes for an offset at or past the end.
void cutRuns(std::string& text, std::vector<TextRun>& runs, size_t at);

// The client area of the display that holds point, else of the one that holds window.
[[nodiscard]] wxRect screenArea(const wxWindow* window, const wxPoint* point = nullptr);

// The text as the toolkit shows it: a byte that starts no well-formed UTF-8 sequence becomes '?',
// so byte offsets keep their meaning and a stray byte cannot blank the whole text.
[[nodiscard]] std::string toValidUtf8(std::string_view text);
[[nodiscard]] wxString toDisplayString(std::string_view text);
// The character position (as a text control counts) at which the byte offset of a valid UTF-8
// text lies.
[[nodiscard]] long characterPosition(std::string_view text, size_t byteOffset);

// Applies the style to the stretch [startByte, endByte) of the (valid UTF-8) text the control shows.
void styleBytes(wxTextCtrl& control, std::string_view text, size_t startByte, size_t endByte, const wxTextAttr& style);
}  // namespace PopupText
