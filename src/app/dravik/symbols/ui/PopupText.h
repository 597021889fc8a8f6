#pragma once
// The text routines the symbol-information popup and the call tip share: a run list that gives
// stretches of a UTF-8 text their fonts, "marked" text whose back-quoted spans are emphasised,
// and the measurement of a wrapped text that sizes the popup.

#include <cstddef>
#include <cstdint>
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
// (0, 0) for an invalid run list.
[[nodiscard]] wxSize measureText(std::string_view text, const std::vector<TextRun>& runs, const wxWindow* window);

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
