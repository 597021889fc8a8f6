/*
 * Finds the function being called and shows its signature with the current argument emphasised.
 * RequestCallTip sends a completion request; the answer arrives later in OnAutocompleteFinished,
 * which copies the matching symbol out of the database, fills the public fields and calls
 * ShowAndPlace. From then on UpdateText can rebuild the tip from those fields alone, so a change
 * of argument needs no new request. BuildText yields the text with style runs counted in bytes,
 * which UpdateText then measures and applies to the text control. requestId is -1 while no request
 * is outstanding.
 */
#include "app/dravik/symbols/ui/PopupCallTip.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <wx/font.h>
#include <wx/textctrl.h>

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/ShaderSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "app/dravik/symbols/ui/PopupText.h"

namespace {
using AutocompleteFinishedFunction = void (wxEvtHandler::*)(AutocompleteFinishedEvent&);
}  // namespace

wxBEGIN_EVENT_TABLE(PopupCallTip, PopupWindowBase)
    wx__DECLARE_EVT0(EVT_AUTOCOMPLETE_FINISHED,
                     wxEVENT_HANDLER_CAST(AutocompleteFinishedFunction, PopupCallTip::OnAutocompleteFinished))
wxEND_EVENT_TABLE()

namespace {

// Writes the call tip's pieces; a piece in the style of the run before it adds no run. No piece
// is longer than a popup shows of one text.
class CallTipWriter {
public:
    // Only references are kept, so the output and the limits must outlive the writer.
    CallTipWriter(CallTipText& out, const CallTipLimits& limits) : out_(out), limits_(limits) {}
    // The offset is taken before the text is appended, so it marks the piece's first byte: after
    // "[" the next run starts at 1.
    void run(CallTipRun::Style style, std::string_view text) {
        out_.runs.push_back({int32_t(out_.text.size()), style});
        out_.text.append(PopupText::clipped(text));
    }
    void more(std::string_view text) { out_.text.append(PopupText::clipped(text)); }
    // Back-quoted spans in bold (an unclosed one stays bold until the next run).
    void marked(std::string_view text) {
        static const wxFont plainTag, boldTag;  // only tell the two kinds of run apart
        std::vector<TextRun> runs;
        // Without limits only the general clipping applies; with them the text is also cut to
        // linesPerPart lines.
        const std::string shown = limits_.charsPerLine
                                      ? PopupText::clippedToLines(text, limits_.charsPerLine, limits_.linesPerPart)
                                      : PopupText::clipped(text);
        // The whole output is passed, not just this piece, because the offsets noted in runs are
        // copied below unchanged and must count from the start of the tip's text.
        PopupText::appendMarked(out_.text, runs, shown, &plainTag, &boldTag);
        for (const TextRun& r : runs)
            out_.runs.push_back({int32_t(r.offset), r.font == &boldTag ? CallTipRun::Bold : CallTipRun::Plain});
    }

private:
    CallTipText& out_;
    const CallTipLimits& limits_;
};

// The entries [first, last) that fit the limits' part, grown from focus outwards (later ones
// first); all of them without limits.
std::pair<size_t, size_t> visibleEntries(const std::vector<CallTipEntry>& entries, size_t focus,
                                         const CallTipLimits& limits) {
    // An empty list gives {0, 0} and must leave here: entries.size() - 1 below would wrap around.
    if (entries.empty() || !limits.charsPerLine) return {0, entries.size()};
    const size_t budget = limits.charsPerLine * std::max<size_t>(limits.linesPerPart, 1);
    // The 3 stands for the space between type and name and the ", " between entries.
    auto width = [&](size_t i) { return entries[i].type.size() + entries[i].name.size() + 3; };
    focus = std::min(focus, entries.size() - 1);
    // The focus entry is taken even if it alone exceeds the budget, so the current parameter is
    // never left out.
    size_t first = focus, last = focus + 1, used = width(focus);
    // Each round tries one entry on either side and the loop ends when neither fits. With five
    // entries of width 10, focus 2 and a budget of 30, it adds entry 3, then entry 1, and returns
    // {1, 4}. An entry that is too wide also keeps out those beyond it, since used never shrinks.
    for (bool grown = true; grown;) {
        grown = false;
        if (last < entries.size() && used + width(last) <= budget) {
            used += width(last++);
            grown = true;
        }
        if (first > 0 && used + width(first - 1) <= budget) {
            used += width(--first);
            grown = true;
        }
    }
    return {first, last};
}

}  // namespace

PopupCallTip::PopupCallTip(wxWindow* parent) : PopupWindowBase(parent) {
    textCtrl_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL, wxDefaultValidator, "text");
}

// The database holds this window as the receiver of the answer, so a request still under way must
// be withdrawn before the window goes.
PopupCallTip::~PopupCallTip() {
    if (requestId != -1) SymbolDatabase::instance().cancelRequest(requestId);
}

// Calling this again with the same path and index does nothing. The anchor is taken over only with
// a new path, so the tip stays in place while the arguments of one call are typed.
void PopupCallTip::RequestCallTip(const SymbolPath& path, int32_t index, const wxPoint& at) {
    const std::string text = path.toString();
    if (text != pathText) {
        SymbolDatabase& db = SymbolDatabase::instance();
        if (requestId != -1) db.cancelRequest(requestId);
        pathText = text;
        argumentIndex = index;
        anchor = at;
        calleeName_ = path.parts.empty() ? std::string() : path.parts.back().name;
        requestId = db.requestCompletion(path, this);
    } else if (index != argumentIndex) {
        argumentIndex = index;
        UpdateText();
    }
}

bool PopupCallTip::HandleKey(int32_t keyCode) {
    if (keyCode == WXK_ESCAPE) QueueCloseRequest(GetId());
    return true;
}

void PopupCallTip::OnAutocompleteFinished(AutocompleteFinishedEvent& event) {
    // Cleared before anything else, so that neither the destructor nor the next RequestCallTip
    // cancels a request that has already been answered.
    requestId = -1;
    // Closes only this call tip: a request with id 0 would also close an open completion list.
    if (event.items.empty()) {
        QueueCloseRequest(GetId());
        return;
    }
    const CompletionItem& first = event.items.front();
    // The best match of a misspelt or unknown name is some other function: no call tip for it.
    if (first.text != calleeName_) {
        QueueCloseRequest(GetId());
        return;
    }
    SymbolDatabase& db = SymbolDatabase::instance();
    if (first.icon == 0 || first.icon == 1) {
        LuaSymbol copy;
        {
            // The entry and its symbol belong to the database, so the lookup and the copy share
            // one lock and neither pointer is used after the block.
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            const CompletionCandidate* entry = db.resultEntry(first.id);
            // The source is tested first because it decides which type the symbol pointer may be
            // cast to. If a test fails, copy stays as constructed and still goes through the
            // function check below.
            if (entry && entry->source == CompletionCandidate::SOURCE_LUA && entry->symbol)
                static_cast<const LuaSymbol*>(entry->symbol)->copyTo(copy);
        }
        if (!(copy.typeBits & LuaSymbol::TYPE_FUNCTION)) {
            QueueCloseRequest(GetId());
            return;
        }
        functionName = copy.name;
        description = copy.description;
        // The lists may still hold the previous function's entries.
        parameters.clear();
        returns.clear();
        // The children's order becomes the parameter order, which argumentIndex counts in.
        for (const LuaSymbol* child : copy.children) {
            if (child->flags & LuaSymbol::SYMBOL_PARAMETER)
                parameters.push_back({child->getTypeString(), child->name, child->description});
            if (child->flags & LuaSymbol::SYMBOL_RETURN)
                returns.push_back({child->getTypeString(), child->name, child->description});
        }
        ShowAndPlace();
    } else if (first.icon == 9) {
        ShaderSymbol copy;
        {
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            const CompletionCandidate* entry = db.resultEntry(first.id);
            if (entry && entry->source == CompletionCandidate::SOURCE_SHADER && entry->symbol)
                static_cast<const ShaderSymbol*>(entry->symbol)->copyTo(copy);
        }
        if (!(copy.kind & ShaderSymbol::SHADER_FUNCTION)) {
            QueueCloseRequest(GetId());
            return;
        }
        functionName = copy.name;
        description = copy.description;
        // A shader function has one return value without a name, so a float function f starts as
        // "[float ] f(".
        returns = {{copy.typeText, "", ""}};
        parameters.clear();
        for (const ShaderSymbol* child : copy.children)
            parameters.push_back({child->typeText, child->name, child->description});
        ShowAndPlace();
    }
}

// The text is updated before the position is worked out, because placing the tip above the caret
// needs its final height.
void PopupCallTip::ShowAndPlace() {
    UpdateText();
    if (!IsShown()) Show();
    // Above the caret; where there is no room for it there, below the caret's line. Never off
    // the screen, so the signature always shows.
    const wxRect screen = AnchorScreen();
    // With the anchor at y 300, a client height of 60 and no scaling, the tip starts at 300 - 60 -
    // 5 = 235.
    int y = anchor.y - GetClientSize().y - DipScale::fromDip(5, this);
    // GetBottom is the last row inside the screen, hence the + 1. With the anchor at 40 and a
    // height of 60 the place above would be -25, so on a screen starting at 0 the tip moves to 60,
    // or higher if it would run past the bottom.
    if (y < screen.GetTop()) y = std::min(BelowCaret(), screen.GetBottom() + 1 - GetSize().y);
    Move(anchor.x, std::max(y, screen.GetTop()));
}

int PopupCallTip::BelowCaret() const { return anchor.y + DipScale::fromDip(20, this); }

wxRect PopupCallTip::AnchorScreen() const { return PopupText::screenArea(this, &anchor); }

// For f with return value int n, parameters int a and string s, and index 1, the text is "[int n]
// f(int a, string s)", then the indented description, then "(2/2) string s: " and that parameter's
// description.
CallTipText PopupCallTip::BuildText(const std::string& functionName, const std::string& description,
                                    const std::vector<CallTipEntry>& parameters,
                                    const std::vector<CallTipEntry>& returns, int32_t argumentIndex,
                                    const CallTipLimits& limits) {
    CallTipText out;
    CallTipWriter w(out, limits);
    // A negative index, or one past the last parameter, leaves the signature without emphasis and
    // drops the closing parameter line. The sign is tested first because the cast would turn -1
    // into a huge number.
    const bool hasCurrent = argumentIndex >= 0 && size_t(argumentIndex) < parameters.size();
    w.run(CallTipRun::Plain, "[");
    const auto [firstReturn, endReturn] = visibleEntries(returns, 0, limits);
    for (size_t i = firstReturn; i < endReturn; ++i) {
        if (i > firstReturn) w.more(", ");
        w.run(CallTipRun::Blue, returns[i].type);
        w.run(CallTipRun::Plain, " " + returns[i].name);
    }
    if (endReturn < returns.size()) w.run(CallTipRun::Plain, std::string(", ") + std::string(PopupText::ellipsis));
    w.run(CallTipRun::Plain, "] " + functionName + "(");
    // Grown around the current parameter, so that it stays visible in a long list while entries at
    // either end give way to an ellipsis.
    const auto [first, end] = visibleEntries(parameters, hasCurrent ? size_t(argumentIndex) : 0, limits);
    if (first > 0) w.more(std::string(PopupText::ellipsis) + ", ");
    for (size_t i = first; i < end; ++i) {
        if (i > first) w.more(", ");
        const bool current = int32_t(i) == argumentIndex;
        w.run(current ? CallTipRun::BlueBold : CallTipRun::Blue, parameters[i].type + " ");
        w.run(current ? CallTipRun::Bold : CallTipRun::Plain, parameters[i].name);
    }
    if (end < parameters.size()) w.run(CallTipRun::Plain, std::string(", ") + std::string(PopupText::ellipsis));
    w.run(CallTipRun::Plain, ")\n    ");
    w.marked(description);
    w.more("\n");
    if (hasCurrent) {
        const CallTipEntry& current = parameters[size_t(argumentIndex)];
        w.run(CallTipRun::Grey,
              "(" + std::to_string(argumentIndex + 1) + "/" + std::to_string(parameters.size()) + ") ");
        w.run(CallTipRun::Blue, current.type);
        w.run(CallTipRun::Plain, " " + current.name + ": ");
        w.marked(current.description);
    }
    // UpdateText styles each run up to the start of the next, so the last real run needs this
    // empty one as its end.
    w.run(CallTipRun::Plain, "");
    return out;
}

CallTipLimits PopupCallTip::ScreenLimits() const {
    const wxRect screen = AnchorScreen();
    // At least 1, because both metrics are divisors below.
    const int lineHeight = std::max(textCtrl_->GetCharHeight(), 1);
    const int charWidth = std::max(textCtrl_->GetCharWidth(), 1);
    CallTipLimits limits;
    limits.charsPerLine = size_t(std::max(PopupText::wrapWidth / charWidth, 1));
    // The room above the caret, or below its line when there is more: four parts share it, the
    // signature, the description and the current parameter's line, with room to spare for lines
    // that wrap early.
    const int room = std::max(anchor.y - screen.GetTop(), screen.GetBottom() + 1 - BelowCaret());
    // With 640 pixels of room and lines of 16 pixels there are 40 lines, so each part gets 10. A
    // very small room still leaves one line each.
    limits.linesPerPart = size_t(std::max(room / lineHeight / 4, 1));
    return limits;
}

void PopupCallTip::UpdateText() {
    shown_ = BuildText(functionName, description, parameters, returns, argumentIndex, ScreenLimits());
    // The run offsets were counted before this call and are used unchanged after it, so the
    // styling relies on the text keeping its byte positions.
    shown_.text = PopupText::toValidUtf8(shown_.text);
    const wxFont body = textCtrl_->GetFont();
    const wxFont bold = body.Bold();
    // The runs point to the local fonts above and are valid only within this function. Bold
    // stretches are measured in the bold font, as they come out wider than body text.
    std::vector<TextRun> fontRuns;
    for (const CallTipRun& run : shown_.runs) {
        const bool heavy = run.style == CallTipRun::Bold || run.style == CallTipRun::BlueBold;
        fontRuns.push_back({run.offset, heavy ? &bold : &body});
    }
    // Never larger than the screen, whatever wrapped wider or lower than the limits foresaw.
    const wxRect screen = AnchorScreen();
    const wxSize size = PopupText::measureText(shown_.text, fontRuns, textCtrl_, screen.height);
    const wxSize client(std::min(size.x + 4, screen.width), size.y);
    SetClientSize(client);
    textCtrl_->SetSize(client);
    // The text must be in place before the styles, which apply to characters already in the
    // control. ChangeValue, unlike SetValue, sends no text event.
    textCtrl_->ChangeValue(wxString::FromUTF8(shown_.text.data(), shown_.text.size()));
    const wxColour grey(160, 160, 160), blue(0, 0, 255);
    // The last run only marks the end, so the loop stops one short of it. Plain runs keep the
    // control's own style.
    for (size_t i = 0; i + 1 < shown_.runs.size(); ++i) {
        wxTextAttr style;
        switch (shown_.runs[i].style) {
            case CallTipRun::Plain: continue;
            case CallTipRun::Bold: style.SetFontWeight(wxFONTWEIGHT_BOLD); break;
            case CallTipRun::Grey: style.SetTextColour(grey); break;
            case CallTipRun::Blue: style.SetTextColour(blue); break;
            case CallTipRun::BlueBold:
                style.SetTextColour(blue);
                style.SetFontWeight(wxFONTWEIGHT_BOLD);
                break;
        }
        PopupText::styleBytes(*textCtrl_, shown_.text, size_t(shown_.runs[i].offset),
                              size_t(shown_.runs[i + 1].offset), style);
    }
}
