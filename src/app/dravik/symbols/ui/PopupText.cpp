/*
 * Cuts, tokenizes, measures and styles the UTF-8 text that popups show. Offsets are bytes until
 * styleBytes turns them into character positions for the control. A builder appends text with
 * appendMarked, which opens runs but never closes the list; an end run at the text's length must
 * follow before measureText or cutRuns can use it. When measureText stops at its height limit, the
 * byte offset it reports can be handed to cutRuns, which leaves a list that is valid again.
 */
#include "app/dravik/symbols/ui/PopupText.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/font.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "app/dravik/shell/DipScale.h"
#include "base/StringUtil.h"

namespace PopupText {

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Reads text[cut], so cut must be below text.size(). The ellipsis comes on top: a cut at 10 gives
// up to 13 bytes.
std::string cutAt(std::string_view text, size_t cut) {
    while (cut > 0 && isContinuationByte(text[cut])) --cut;
    std::string out(text.substr(0, cut));
    out += ellipsis;
    return out;
}
}  // namespace

std::string clipped(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return cutAt(text, limit);
}

std::string clippedToLines(std::string_view text, size_t charsPerLine, size_t maxLines) {
    // With 0 the very first character would already count as the start of a second line.
    charsPerLine = std::max<size_t>(charsPerLine, 1);
    const size_t limit = std::min(text.size(), maxShownBytes);
    // The first line is open before any character is read, so a maxLines of 0 acts like 1.
    size_t lines = 1, column = 0;
    for (size_t i = 0; i < limit; ++i) {
        if (isContinuationByte(text[i])) continue;
        if (text[i] == '\n') {
            column = 0;
            if (++lines > maxLines) return cutAt(text, i);
            continue;
        }
        // The character that does not fit becomes the first of the next line, hence column 1. With
        // 3 characters per line and one line, "abcd" is cut at byte 3 and gives "abc…".
        if (++column > charsPerLine) {
            column = 1;
            if (++lines > maxLines) return cutAt(text, i);
        }
    }
    return clipped(text);
}

void appendMarked(std::string& stream, std::vector<TextRun>& runs, std::string_view text, const wxFont* body,
                  const wxFont* emphasis) {
    if (text.empty()) return;
    // Offsets count from the start of stream, so several texts can be appended one after another
    // into one run list.
    runs.push_back({int32_t(stream.size()), body});
    bool emphasised = false;
    size_t scan = 0;
    for (;;) {
        const size_t quote = text.find('`', scan);
        if (quote == std::string_view::npos) break;
        stream.append(text.substr(scan, quote - scan));
        // "a `b` c``d" becomes "a b c`d" with runs at 0 (body), 2 (emphasis) and 3 (body); the
        // doubled quote opens no run.
        if (quote + 1 < text.size() && text[quote + 1] == '`') {
            stream += '`';
            scan = quote + 2;
            continue;
        }
        if (quote + 1 != text.size()) runs.push_back({int32_t(stream.size()), emphasised ? body : emphasis});
        emphasised = !emphasised;
        scan = quote + 1;
    }
    if (scan < text.size()) stream.append(text.substr(scan));
}

// "ab cd\nef" yields "ab ", "cd", "\n" and "ef". When runEnd is not past position, the word is
// empty, position stays and the result is still true, so the caller must move on to the next run
// itself.
bool nextToken(std::string_view text, size_t& position, size_t runEnd, wxString& word) {
    if (position >= text.size()) return false;
    const size_t start = position;
    const size_t end = std::min(runEnd, text.size());
    size_t i = start;
    while (i < end) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
            break;
        }
        if (c == '\n') {
            if (i == start) ++i;
            break;
        }
        ++i;
    }
    word = toDisplayString(text.substr(start, i - start));
    position = i;
    return true;
}

bool isValidRunList(std::string_view text, const std::vector<TextRun>& runs) {
    if (runs.size() < 2 || runs.front().offset != 0 || size_t(runs.back().offset) != text.size()) return false;
    for (size_t i = 1; i < runs.size(); ++i)
        if (runs[i].offset < runs[i - 1].offset) return false;
    return true;
}

namespace {
// A null font makes GetTextExtent measure with the window's own font.
const wxFont* usableFont(const wxFont* font) { return font && font->IsOk() ? font : nullptr; }
}  // namespace

wxSize measureText(std::string_view text, const std::vector<TextRun>& runs, const wxWindow* window, int maxHeight,
                   size_t* measured) {
    if (measured) *measured = text.size();
    if (!window || !isValidRunList(text, runs)) return {0, 0};
    const int margin = DipScale::fromDip(marginDip, window);
    const int wrap = wrapWidth - margin;
    int width = 0, height = 0, lineWidth = 0, lineHeight = 0, descent = 0;
    size_t run = 0;
    const wxFont* font = usableFont(runs[0].font);
    size_t position = 0;
    wxString word;
    // tokenStart keeps the offset of the token being measured, because nextToken has already moved
    // position past it when the height limit is found.
    for (size_t tokenStart = position; nextToken(text, position, size_t(runs[run + 1].offset), word);
         tokenStart = position) {
        int w = 0, h = 0, d = 0;
        const bool lineFeed = word == "\n";
        // A line feed measures as an empty line in the font (some toolkits measure it as two).
        window->GetTextExtent(lineFeed ? wxString(" ") : word, &w, &h, &d, nullptr, font);
        if (lineFeed) w = 0;
        descent = d;
        // A token is never split, so one wider than the wrap makes the result wider too. At the
        // text's start lineHeight is still 0, so such a token adds no empty line above itself.
        if (lineWidth + w > wrap || lineFeed) {
            width = std::max(width, lineWidth);
            height += lineHeight;
            lineWidth = w;
            lineHeight = h;
            if (height >= maxHeight) {
                if (measured) *measured = tokenStart;
                return {width + margin, maxHeight};
            }
        } else {
            lineWidth += w;
            lineHeight = std::max(lineHeight, h);
        }
        // An empty run passes through here with an empty word, one run per turn. The break keeps
        // runs[run + 1] in range for the loop condition.
        if (position >= size_t(runs[run + 1].offset)) {
            ++run;
            if (run + 1 >= runs.size()) break;
            font = usableFont(runs[run].font);
        }
    }
    width = std::max(width, lineWidth) + margin;
    // Two descents of the last measured token are added as room below the last line.
    height += lineHeight + 2 * descent;
    return {width, std::min(height, maxHeight)};
}

void cutRuns(std::string& text, std::vector<TextRun>& runs, size_t at) {
    if (at >= text.size() || runs.empty()) return;
    while (at > 0 && isContinuationByte(text[at])) --at;
    // Copied before the loop pops it, since its font is needed for the new end run.
    const TextRun end = runs.back();
    while (!runs.empty() && size_t(runs.back().offset) >= at) runs.pop_back();
    text = cutAt(text, at);
    // A cut at 0 removes every run; this one covers the ellipsis and keeps the list at two runs.
    if (runs.empty()) runs.push_back({0, end.font});
    runs.push_back({int32_t(text.size()), end.font});
}

wxRect screenArea(const wxWindow* window, const wxPoint* point) {
    // A point outside all displays gives wxNOT_FOUND as well, and the window, then display 0,
    // decides.
    int display = point ? wxDisplay::GetFromPoint(*point) : wxNOT_FOUND;
    if (display == wxNOT_FOUND && window) display = wxDisplay::GetFromWindow(window);
    return wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
}

std::string toValidUtf8(std::string_view text) {
    std::string out(text);
    size_t i = 0;
    while (i < out.size()) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c < 0x80) {
            if (c == 0) out[i] = '?';
            ++i;
            continue;
        }
        const uint32_t length = StringUtil::getUtf8CharLength(out.c_str() + i);
        if (length == 0) {
            out[i] = '?';
            ++i;
        } else {
            i += length;
        }
    }
    return out;
}

wxString toDisplayString(std::string_view text) {
    const std::string valid = toValidUtf8(text);
    return wxString::FromUTF8(valid.data(), valid.size());
}

// Counts code points from the start on each call: in "aéb" byte offset 3 is position 2.
long characterPosition(std::string_view text, size_t byteOffset) {
    byteOffset = std::min(byteOffset, text.size());
    long count = 0;
    for (size_t i = 0; i < byteOffset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
    return count;
}

void styleBytes(wxTextCtrl& control, std::string_view text, size_t startByte, size_t endByte, const wxTextAttr& style) {
    if (endByte <= startByte) return;
    control.SetStyle(characterPosition(text, startByte), characterPosition(text, endByte), style);
}

}  // namespace PopupText
