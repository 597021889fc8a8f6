// Snippet insertion with placeholder fields ("${1:text}", "$0"), the Tab walk between the
// fields, and the modification handler that keeps breakpoints, diagnostics and fields in step
// with edits.
#include "app/dravik/editor/ui/TextEditBase.h"

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "app/dravik/symbols/ui/InsertSnippetEvent.h"

#include <algorithm>

namespace {

// Offsets are into the snippet source, not the document. In "a${1:xy}b" the marker has dollar 1,
// end 8, number 1 and text "xy".
struct ParsedPlaceholder {
    size_t dollar = 0;  // where the marker starts
    size_t end = 0;     // just past it
    int number = 0;
    std::string text;
};

// One marker from index on; false ends the parsing of the whole snippet.
bool parsePlaceholder(const std::string& s, size_t index, ParsedPlaceholder& out) {
    const size_t dollar = s.find('$', index);
    if (dollar == std::string::npos || dollar + 1 >= s.size()) return false;
    const char next = s[dollar + 1];
    // "$0" is exactly two characters long, so in "$05" the 5 is ordinary text.
    if (next == '0') {
        out = ParsedPlaceholder{dollar, dollar + 2, 0, std::string()};
        return true;
    }
    if (next != '{') return false;
    const size_t colon = s.find(':', dollar + 2);
    if (colon == std::string::npos) return false;
    // The default text runs to the first closing brace, so it cannot itself contain one, nor a
    // nested marker.
    const size_t close = s.find('}', colon + 1);
    if (close == std::string::npos) return false;
    const std::string digits = s.substr(dollar + 2, colon - dollar - 2);
    // Field numbers are 8-bit: a longer number is no field.
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return false;
    const int number = std::stoi(digits);
    if (number > 255) return false;
    out = ParsedPlaceholder{dollar, close + 1, number, s.substr(colon + 1, close - colon - 1)};
    return true;
}

// The search resumes after the replacement. Without that, replacing a line feed by a line feed
// plus indentation would find its own output and never finish.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The snippet's text with every marker replaced by its default text ("$0" by nothing); the
// fields land in slots (the first occurrence of each number, at positions from position on) and
// mirrors (the later ones), with used telling which numbers occur.
std::string expandMarkers(const std::string& snippet, int position, std::vector<SnippetPlaceholder>& slots,
                          std::vector<SnippetPlaceholder>& mirrors, std::vector<bool>& used) {
    // With position 100, "for ${1:i} in ${2:t} ${1:i}$0" becomes "for i in t i": slot 1 is 104 to
    // 105, slot 2 is 109 to 110, the second "i" is a mirror at 111 to 112, and slot 0 is the empty
    // range at 112.
    std::string output;
    size_t index = 0;
    ParsedPlaceholder found;
    while (parsePlaceholder(snippet, index, found)) {
        output.append(snippet, index, found.dollar - index);
        // The slot index is the field number, so "${3:x}" alone makes four slots, with 0 to 2
        // unused. Code that walks the slots has to ask IsUsedSlot.
        if (slots.size() < size_t(found.number) + 1) {
            slots.resize(size_t(found.number) + 1);
            used.resize(slots.size(), false);
        }
        const int start = position + int(output.size());
        const int end = start + int(found.text.size());
        if (used[size_t(found.number)])
            mirrors.push_back(SnippetPlaceholder{start, end, 1, uint8_t(found.number)});
        else
            slots[size_t(found.number)] = SnippetPlaceholder{start, end, 0, uint8_t(found.number)};
        used[size_t(found.number)] = true;
        output += found.text;
        index = found.end;
    }
    output.append(snippet, index, std::string::npos);
    return output;
}

}  // namespace

// A CR LF pair counts as one line end, while a lone CR or LF is converted too, so mixed input
// comes out uniform in the document's mode.
std::string TextEditBase::ConvertLineEndings(const std::string& text) const {
    const char* eol = GetEOLMode() == wxSTC_EOL_CR ? "\r" : GetEOLMode() == wxSTC_EOL_LF ? "\n" : "\r\n";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += eol;
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += eol;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The positions stored here are those the fields will have once the returned text stands at
// position; the caller must insert it exactly there.
std::string TextEditBase::ExpandSnippet(const std::string& snippet, int position) {
    std::vector<SnippetPlaceholder> slots, mirrors;
    std::vector<bool> used;
    const std::string output = expandMarkers(snippet, position, slots, mirrors, used);
    if (!slots.empty()) {
        // Without "$0" the caret ends after the inserted text, not at the start of the document.
        if (!used[0]) slots[0] = SnippetPlaceholder{position + int(output.size()), position + int(output.size()), 0, 0};
        // Layout that the other methods rely on: indexes below placeholderSlotCount_ are the
        // slots, and the mirrors follow from that index on.
        placeholders_ = slots;
        placeholders_.insert(placeholders_.end(), mirrors.begin(), mirrors.end());
        placeholderSlotCount_ = int(slots.size());
        // While this is -1, OnModified leaves the fields alone. They already hold their final
        // positions, and inserting the snippet itself must not shift them again.
        currentPlaceholder_ = -1;
    }
    return output;
}

// Runs the same expansion into lists that are thrown away, so the editor's own fields stay
// untouched: "f(${1:x})" gives "f(x)".
std::string TextEditBase::RemoveSnippetMarkers(const std::string& snippet) {
    std::vector<SnippetPlaceholder> slots, mirrors;
    std::vector<bool> used;
    return expandMarkers(snippet, 0, slots, mirrors, used);
}

// A numbered slot that the snippet used (slot n of a used number carries n).
bool TextEditBase::IsUsedSlot(size_t slot) const {
    return slot < placeholders_.size() && slot < size_t(placeholderSlotCount_) && placeholders_[slot].number == slot;
}

// Slot 0 is left out because it is only the final caret place, and mirrors get no indicator
// either.
void TextEditBase::FillPlaceholderIndicators() {
    SetIndicatorCurrent(IndicatorPlaceholder);
    for (int slot = 1; slot < placeholderSlotCount_; ++slot)
        if (IsUsedSlot(size_t(slot)))
            IndicatorFillRange(placeholders_[size_t(slot)].start,
                               placeholders_[size_t(slot)].end - placeholders_[size_t(slot)].start);
}

// The value -1 is what OnKeyDown and OnModified test, so after this keys go straight to the
// control and edits no longer move any fields.
void TextEditBase::EndPlaceholderMode() {
    ClearIndicator(IndicatorPlaceholder);
    placeholders_.clear();
    placeholderSlotCount_ = 0;
    currentPlaceholder_ = -1;
}

void TextEditBase::OnInsertSnippet(wxCommandEvent& event) {
    auto* insert = dynamic_cast<InsertSnippetEvent*>(&event);
    if (!insert || insert->text.empty()) return;
    wxWindow* parent = GetParent();
    // The parent stays frozen until the Thaw at the end, so a return added in between would leave
    // it frozen.
    if (parent) parent->Freeze();

    const int main = GetMainSelection();
    // Covers the length given in the event, whatever was typed since, and the selected text behind
    // the caret. With position 50, length 3 and the caret now at 52 without a selection, that is 3
    // + 2 + 0 = 5, so bytes 47 to 52 are replaced.
    const int replaceLength =
        insert->length + (GetCurrentPos() - insert->position) + (GetSelectionNEnd(main) - GetSelectionNCaret(main));
    BeginUndoAction();

    std::string text = insert->text;
    const std::string indentation(size_t(std::max(0, GetLineIndentation(GetCurrentLine()))), ' ');
    replaceAll(text, "\t", "    ");
    // Lines after the first take on the current line's indentation, in spaces. This must happen
    // before the markers are expanded, because it changes the field positions.
    replaceAll(text, "\n", "\n" + indentation);
    // The CRs are added before the expansion so that field positions count them;
    // ConvertLineEndings further down then leaves the length of a CRLF text unchanged.
    if (GetEOLMode() == wxSTC_EOL_CRLF) {
        std::string crlf;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
            crlf += text[i];
        }
        text = crlf;
    }

    const bool inPlaceholderMode = currentPlaceholder_ >= 0;
    const int mode = GetSelectionMode();
    const bool severalCarets = mode == wxSTC_SEL_RECTANGLE || mode == wxSTC_SEL_THIN || GetSelections() > 1;
    std::vector<int> positions;
    int caretOffset = 0;
    if (!severalCarets) {
        positions.push_back(GetSelectionEnd() - replaceLength);
        // Inside a field the inserted text brings no fields of its own: its markers go.
        text = inPlaceholderMode ? RemoveSnippetMarkers(text) : ExpandSnippet(text, positions[0]);
        caretOffset = int(text.size());
    } else {
        for (int i = 0; i < GetSelections(); ++i) positions.push_back(GetSelectionNEnd(i) - replaceLength);
        // The order matters for the insertion loop, which derives each place from the number of
        // insertions before it.
        std::sort(positions.begin(), positions.end());
        if (inPlaceholderMode) text = RemoveSnippetMarkers(text);
        caretOffset = int(text.size());
        if (!inPlaceholderMode) {
            // Fields are not kept over several carets: the caret goes where "$0" stood.
            text = ExpandSnippet(text, positions[0]);
            // The fields are expanded only to learn the offset of slot 0, which then applies to
            // every caret.
            caretOffset = placeholderSlotCount_ > 0 ? placeholders_[0].start - positions[0] : int(text.size());
            placeholders_.clear();
            placeholderSlotCount_ = 0;
        }
    }

    std::vector<std::pair<int, int>> carets;
    const std::string converted = ConvertLineEndings(text);
    for (size_t i = 0; i < positions.size(); ++i) {
        // Each earlier insertion has moved the later places by the difference in length. Replacing
        // 2 bytes by 5 moves the second place by 3 and the third by 6.
        const int place = positions[i] + int(i) * (int(converted.size()) - replaceLength);
        if (replaceLength > 0) DeleteRange(place, replaceLength);
        SetTargetStart(place);
        SetTargetEnd(place);
        ReplaceTargetRaw(converted.c_str(), int(converted.size()));
        carets.emplace_back(place + caretOffset, place + caretOffset);
    }

    if (!inPlaceholderMode) {
        ClearIndicator(IndicatorPlaceholder);
        // A single slot means that "$0" was the only marker: the caret goes there and no Tab walk
        // begins.
        if (placeholderSlotCount_ == 1) {
            carets[0] = {placeholders_[0].start, placeholders_[0].end};
            placeholders_.clear();
            placeholderSlotCount_ = 0;
        } else if (placeholderSlotCount_ > 1) {
            // The loop ends at a used slot at the latest at the highest one, since the slot list
            // only grows to a number that occurs in the snippet.
            int first = 1;
            while (first < placeholderSlotCount_ && !IsUsedSlot(size_t(first))) ++first;
            FillPlaceholderIndicators();
            carets[0] = {placeholders_[size_t(first)].start, placeholders_[size_t(first)].end};
            // From here on OnKeyDown handles Tab and OnModified moves the fields; it is set after
            // the insertion for that reason.
            currentPlaceholder_ = first;
        }
    } else if (!placeholders_.empty()) {
        ClearIndicator(IndicatorPlaceholder);
        // Text inserted while a field is active completes that field, so the selection goes on to
        // the next used one, wrapping from the last slot to 1. If there is no other, the search
        // comes back to the current field and stops.
        int next = currentPlaceholder_;
        do {
            next = next + 1 >= placeholderSlotCount_ ? 1 : next + 1;
        } while (!IsUsedSlot(size_t(next)) && next != currentPlaceholder_);
        currentPlaceholder_ = next;
        carets[0] = {placeholders_[size_t(next)].start, placeholders_[size_t(next)].end};
    }

    ClearSelections();
    if (carets.size() > 1) {
        // Several carets are restored as one rectangular selection from the first place to the
        // last.
        SetRectangularSelectionAnchor(carets.front().first);
        SetRectangularSelectionCaret(carets.back().second);
    } else {
        SetSelection(carets[0].first, carets[0].second);
    }
    EndUndoAction();
    AfterInsertSnippet();
    if (parent) parent->Thaw();
}

// Outside the walk every key passes to the control. Inside it, Tab, Enter and Escape are consumed
// while the caret is in a field, so they add no tab or line break to the text.
void TextEditBase::OnKeyDown(wxKeyEvent& event) {
    if (currentPlaceholder_ < 0) {
        event.Skip();
        return;
    }
    const int caret = GetCurrentPos();
    bool inField = false;
    for (int slot = 1; slot < placeholderSlotCount_ && !inField; ++slot) {
        const SnippetPlaceholder& p = placeholders_[size_t(slot)];
        // Both ends count, so a caret just behind the last character is still in the field. Any
        // used slot will do, not only the current one.
        inField = IsUsedSlot(size_t(slot)) && p.start <= caret && caret <= p.end;
    }
    const int key = event.GetKeyCode();
    if (!inField) {
        // Typing a character outside the fields ends the walk; keys without one, such as the
        // arrows, let the user move back into a field.
        if (event.GetUnicodeKey() != WXK_NONE) EndPlaceholderMode();
        event.Skip();
        return;
    }
    int target = -1;
    bool end = false;
    const int count = placeholderSlotCount_;
    if (key == WXK_TAB) {
        // Numbers the snippet does not use have no field and are passed over.
        const int step = event.GetModifiers() == wxMOD_SHIFT ? -1 : 1;
        // With slots 1 and 3 used and a count of 4, Tab from 1 passes over 2 to 3, and from 3
        // wraps to 1; Shift+Tab from 1 reaches 0 and wraps to 3. Slot 0 is never a Tab target.
        target = currentPlaceholder_;
        do {
            target += step;
            if (target <= 0) target = count - 1;
            if (target >= count) target = 1;
        } while (!IsUsedSlot(size_t(target)) && target != currentPlaceholder_);
    } else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == 370) {
        target = 0;
        end = true;
    } else if (key == WXK_ESCAPE) {
        end = true;
    } else {
        event.Skip();
        return;
    }

    ClearSelections();
    // A copy, because the replacements below trigger OnModified, which changes the entries of
    // placeholders_.
    const SnippetPlaceholder current = placeholders_[size_t(currentPlaceholder_)];
    const wxCharBuffer raw = GetTextRangeRaw(current.start, current.end);
    const std::string value = raw.data() ? raw.data() : "";
    // Mirrors are filled when the field is left, not while typing: after "i" is changed to "idx"
    // in field 1, each later "${1:i}" becomes "idx" at this point.
    for (size_t i = size_t(count); i < placeholders_.size(); ++i) {
        if (placeholders_[i].number != current.number) continue;
        SetSelection(placeholders_[i].start, placeholders_[i].end);
        SetTargetStart(placeholders_[i].start);
        SetTargetEnd(placeholders_[i].end);
        ReplaceTargetRaw(value.c_str(), int(value.size()));
        // Set outright because OnModified does not extend an emptied field when the inserted text
        // starts with white space.
        placeholders_[i].end = placeholders_[i].start + int(value.size());
    }
    if (target >= 0) {
        ClearSelections();
        // Read only now, since updating mirrors in front of the target has moved it.
        // EndPlaceholderMode must come after this, as it clears the list.
        SetSelection(placeholders_[size_t(target)].start, placeholders_[size_t(target)].end);
        currentPlaceholder_ = target;
    }
    if (end) EndPlaceholderMode();
}

void TextEditBase::OnModified(wxStyledTextEvent& event) {
    event.Skip();
    const int type = event.GetModificationType();
    const bool inserted = (type & wxSTC_MOD_INSERTTEXT) != 0;
    if (!inserted && !(type & wxSTC_MOD_DELETETEXT)) return;
    // The text changed (a load too): the next highlight of the word at the caret looks again.
    wordHighlightCurrent_ = false;
    if (!highlightRanges_.empty()) highlightRangesMoved_ = true;
    // While a document loads, its text arrives as an insertion too; breakpoints, diagnostics and
    // fields must not be shifted by it.
    if (loading_) return;
    const int p = event.GetPosition();
    const int n = event.GetLength();

    if (breakpointsEnabled_) {
        if (event.GetLinesAdded() != 0 && !keepBreakpointLines_) {
            // The control moves a line's markers down with its text when lines are inserted at
            // its very start; the manager's line follows the marker.
            const int line = LineFromPosition(p);
            BreakpointManager::instance().shiftLines(path_, uint32_t(line), event.GetLinesAdded(),
                                                     inserted && p == PositionFromLine(line));
        }
        // Every edit restarts the timer, so a burst of typing leads to one validation 50 ms after
        // the last change.
        validationTimer_.StartOnce(50);
    }
    AdjustDiagnostics(p, n, inserted);

    if (currentPlaceholder_ < 0) return;
    // The indicator has to be selected again, as AdjustDiagnostics may have switched to one of its
    // own.
    SetIndicatorCurrent(IndicatorPlaceholder);
    if (inserted) {
        const int c = n > 0 ? GetCharAt(p) : 0;
        const bool white = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        // For a field at 10 to 13, inserting 2 bytes at 9 moves it to 12 to 15, and at 10 or 11
        // extends it to 10 to 15. At 13 it grows only if the first byte is not white space, so a
        // space typed behind a field stays outside.
        for (SnippetPlaceholder& ph : placeholders_) {
            if (p < ph.start) {
                ph.start += n;
                ph.end += n;
            } else if (p < ph.end) {
                ph.end += n;
                if (p == ph.start) IndicatorFillRange(ph.start, ph.end - ph.start);
            } else if (p == ph.end && !white) {
                ph.end += n;
                IndicatorFillRange(ph.start, ph.end - ph.start);
            }
        }
    } else {
        // For a field at 10 to 15, deleting 3 bytes at 4 moves it to 7 to 12, deleting 2 at 11
        // shortens it to 10 to 13, and deleting 5 at 13, past its end, cuts it to 10 to 13.
        for (SnippetPlaceholder& ph : placeholders_) {
            if (ph.start >= p + n) {
                ph.start -= n;
                ph.end -= n;
            } else if (p < ph.start) {
                // The deletion began before the field and reaches into it: left as it is.
            } else if (ph.end >= p + n) {
                ph.end -= n;
            } else if (p < ph.end) {
                ph.end = p;
            }
        }
    }
}
