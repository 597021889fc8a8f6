#include "app/dravik/symbols/ui/PopupCallTip.h"

#include <mutex>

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

// Writes the call tip's pieces; a piece in the style of the run before it adds no run.
class CallTipWriter {
public:
    explicit CallTipWriter(CallTipText& out) : out_(out) {}
    void run(CallTipRun::Style style, std::string_view text) {
        out_.runs.push_back({int32_t(out_.text.size()), style});
        out_.text.append(text);
    }
    void more(std::string_view text) { out_.text.append(text); }
    // Back-quoted spans in bold (an unclosed one stays bold until the next run).
    void marked(std::string_view text) {
        static const wxFont plainTag, boldTag;  // only tell the two kinds of run apart
        std::vector<TextRun> runs;
        PopupText::appendMarked(out_.text, runs, text, &plainTag, &boldTag);
        for (const TextRun& r : runs)
            out_.runs.push_back({int32_t(r.offset), r.font == &boldTag ? CallTipRun::Bold : CallTipRun::Plain});
    }

private:
    CallTipText& out_;
};

}  // namespace

PopupCallTip::PopupCallTip(wxWindow* parent) : PopupWindowBase(parent) {
    textCtrl_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL, wxDefaultValidator, "text");
}

PopupCallTip::~PopupCallTip() {
    if (requestId != -1) SymbolDatabase::instance().cancelRequest(requestId);
}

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
            std::lock_guard<CriticalSection> guard(db.databaseLock);
            const CompletionCandidate* entry = db.resultEntry(first.id);
            if (entry && entry->source == CompletionCandidate::SOURCE_LUA && entry->symbol)
                static_cast<const LuaSymbol*>(entry->symbol)->copyTo(copy);
        }
        if (!(copy.typeBits & LuaSymbol::TYPE_FUNCTION)) {
            QueueCloseRequest(GetId());
            return;
        }
        functionName = copy.name;
        description = copy.description;
        parameters.clear();
        returns.clear();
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
        returns = {{copy.typeText, "", ""}};
        parameters.clear();
        for (const ShaderSymbol* child : copy.children)
            parameters.push_back({child->typeText, child->name, child->description});
        ShowAndPlace();
    }
}

void PopupCallTip::ShowAndPlace() {
    UpdateText();
    if (!IsShown()) Show();
    Move(anchor.x, anchor.y - GetClientSize().y - DipScale::fromDip(5, this));
}

CallTipText PopupCallTip::BuildText(const std::string& functionName, const std::string& description,
                                    const std::vector<CallTipEntry>& parameters,
                                    const std::vector<CallTipEntry>& returns, int32_t argumentIndex) {
    CallTipText out;
    CallTipWriter w(out);
    w.run(CallTipRun::Plain, "[");
    for (size_t i = 0; i < returns.size(); ++i) {
        if (i > 0) w.more(", ");
        w.run(CallTipRun::Blue, returns[i].type);
        w.run(CallTipRun::Plain, " " + returns[i].name);
    }
    w.run(CallTipRun::Plain, "] " + functionName + "(");
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0) w.more(", ");
        const bool current = int32_t(i) == argumentIndex;
        w.run(current ? CallTipRun::BlueBold : CallTipRun::Blue, parameters[i].type + " ");
        w.run(current ? CallTipRun::Bold : CallTipRun::Plain, parameters[i].name);
    }
    w.run(CallTipRun::Plain, ")\n    ");
    w.marked(description);
    w.more("\n");
    if (!parameters.empty() && argumentIndex >= 0 && size_t(argumentIndex) < parameters.size()) {
        const CallTipEntry& current = parameters[size_t(argumentIndex)];
        w.run(CallTipRun::Grey,
              "(" + std::to_string(argumentIndex + 1) + "/" + std::to_string(parameters.size()) + ") ");
        w.run(CallTipRun::Blue, current.type);
        w.run(CallTipRun::Plain, " " + current.name + ": ");
        w.marked(current.description);
    }
    w.run(CallTipRun::Plain, "");
    return out;
}

void PopupCallTip::UpdateText() {
    shown_ = BuildText(functionName, description, parameters, returns, argumentIndex);
    shown_.text = PopupText::toValidUtf8(shown_.text);
    const wxFont body = textCtrl_->GetFont();
    const wxFont bold = body.Bold();
    std::vector<TextRun> fontRuns;
    for (const CallTipRun& run : shown_.runs) {
        const bool heavy = run.style == CallTipRun::Bold || run.style == CallTipRun::BlueBold;
        fontRuns.push_back({run.offset, heavy ? &bold : &body});
    }
    const wxSize size = PopupText::measureText(shown_.text, fontRuns, textCtrl_);
    const wxSize client(size.x + 4, size.y);
    SetClientSize(client);
    textCtrl_->SetSize(client);
    textCtrl_->ChangeValue(wxString::FromUTF8(shown_.text.data(), shown_.text.size()));
    const wxColour grey(160, 160, 160), blue(0, 0, 255);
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
