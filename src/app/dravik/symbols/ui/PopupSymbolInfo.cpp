/*
 * Shows what is known about one symbol, snippet or plain text in a read-only popup. For symbols
 * and snippets a local copy is made first, then a function of PopupInfoTexts writes its text with
 * font runs, and ShowFilled measures, styles and shows the result or hides the popup when there is
 * nothing to tell. The runs name their fonts by address inside one PopupFonts object, so text and
 * fonts are made together, handed over together and kept until the next fill. PopupGenericText
 * works without runs and sizes itself by the number of lines.
 */
#include "app/dravik/symbols/ui/PopupSymbolInfo.h"

#include <mutex>
#include <utility>

#include <wx/gdicmn.h>
#include <wx/textctrl.h>

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/ShaderSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "app/dravik/symbols/XmlSymbol.h"

namespace {

// The size follows the system's normal font. That stock font exists only once wxWidgets is
// initialised, so no font may be made here before then.
wxFont makeFont(wxFontFamily family, wxFontWeight weight) {
    const int points = wxNORMAL_FONT->GetPointSize();
    return wxFont(points, family, wxFONTSTYLE_NORMAL, weight, false, wxEmptyString, wxFONTENCODING_DEFAULT);
}

long textStyle() { return wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL; }

// Writes pieces into a text, each with a run of its font; the last run marks the end. No piece
// is longer than a popup shows of one text.
class InfoWriter {
public:
    explicit InfoWriter(PopupInfoText& out) : out_(out) {}
    // The run stores the font's address, not a copy, so the font passed in must live as long as
    // the text's runs do.
    void piece(std::string_view text, const wxFont& font) {
        out_.runs.push_back({int32_t(out_.text.size()), &font});
        out_.text.append(PopupText::clipped(text));
    }
    // Marked spans get the label font and the rest the body font; appendMarked adds its runs
    // straight to the output.
    void marked(std::string_view text, const PopupFonts& fonts) {
        PopupText::appendMarked(out_.text, out_.runs, PopupText::clipped(text), &fonts.body, &fonts.label);
    }
    // ShowFilled styles a run up to the start of the next one, so without this closing run the
    // last piece would get no style.
    void finish(const PopupFonts& fonts) { out_.runs.push_back({int32_t(out_.text.size()), &fonts.body}); }

private:
    PopupInfoText& out_;
};

}  // namespace

// type is built exactly like body but must stay a separate object: ShowFilled recognises it by its
// address and colours its runs blue.
PopupFonts::PopupFonts()
    : body(makeFont(wxFONTFAMILY_SWISS, wxFONTWEIGHT_NORMAL)),
      label(makeFont(wxFONTFAMILY_SWISS, wxFONTWEIGHT_BOLD)),
      snippetBody(makeFont(wxFONTFAMILY_MODERN, wxFONTWEIGHT_NORMAL)),
      snippetHeading(makeFont(wxFONTFAMILY_MODERN, wxFONTWEIGHT_HEAVY)),
      type(makeFont(wxFONTFAMILY_SWISS, wxFONTWEIGHT_NORMAL)) {}

namespace PopupInfoTexts {

// The type line is written for every symbol, so this text always has content; description, class
// and category appear only when they are filled in.
PopupInfoText luaSymbol(const LuaSymbol& symbol, const PopupFonts& fonts) {
    PopupInfoText out;
    InfoWriter w(out);
    if (!symbol.description.empty()) {
        w.piece("Description: ", fonts.label);
        w.marked(symbol.description, fonts);
        out.hasContent = true;
    }
    if (out.hasContent) w.piece("\n", fonts.body);
    // Tables get no class line, even when class names are present.
    if (!symbol.classNames.empty() && !(symbol.typeBits & LuaSymbol::TYPE_TABLE)) {
        w.piece("Class: ", fonts.label);
        std::string names;
        // Several names are joined with a bar, so A and B give "A|B".
        for (const std::string& name : symbol.classNames) {
            if (!names.empty()) names += '|';
            names += name;
        }
        w.piece(names, fonts.body);
        w.piece("\n", fonts.body);
    }
    w.piece("Type: ", fonts.label);
    w.piece(symbol.getTypeString(), fonts.body);
    out.hasContent = true;
    if (!symbol.category.empty()) {
        w.piece("\n", fonts.body);
        w.piece("Category: ", fonts.label);
        w.piece(symbol.category, fonts.body);
    }
    w.finish(fonts);
    return out;
}

// An element without documentation and type definition leaves hasContent false, and the popup is
// then hidden. An attribute always has content because its "Required" line is always written.
PopupInfoText xmlSymbol(const XmlSymbol& symbol, const PopupFonts& fonts) {
    PopupInfoText out;
    InfoWriter w(out);
    if (!symbol.documentation.empty()) {
        w.piece("Description: ", fonts.label);
        w.piece(symbol.documentation, fonts.body);
        out.hasContent = true;
    }
    if (symbol.typeDefinition) {
        if (out.hasContent) w.piece("\n", fonts.body);
        w.piece("Type: ", fonts.label);
        w.piece(symbol.typeDefinition->name, fonts.body);
        out.hasContent = true;
    }
    if (symbol.kind & XmlSymbol::XML_ATTRIBUTE) {
        if (out.hasContent) w.piece("\n", fonts.body);
        // The default text is preferred; the default value stands in when it is empty, and the
        // line is left out when both are.
        const std::string& defaultText = !symbol.defaultText.empty() ? symbol.defaultText : symbol.defaultValue;
        if (!defaultText.empty()) {
            w.piece("Default: ", fonts.label);
            w.piece(defaultText, fonts.body);
            w.piece("\n", fonts.body);
        }
        w.piece("Required: ", fonts.label);
        w.piece((symbol.kind & XmlSymbol::XML_REQUIRED) ? "yes\n" : "no\n", fonts.body);
        out.hasContent = true;
    }
    w.finish(fonts);
    return out;
}

// Always counts as content. Both pieces use the snippet fonts, so the result must be shown with
// FontChoice::Snippet for the heading to be styled.
PopupInfoText snippet(const Snippet& snippet, const PopupFonts& fonts) {
    PopupInfoText out;
    out.hasContent = true;
    InfoWriter w(out);
    w.piece(snippet.description + "\n", fonts.snippetHeading);
    w.piece(snippet.body, fonts.snippetBody);
    w.finish(fonts);
    return out;
}

// Only functions get a signature line, such as "float f(vec2 p, float q)", with the types in their
// own font so that ShowFilled can colour them. Other symbols show just their description and
// return text, and nothing at all if both are empty.
PopupInfoText shaderSymbol(const ShaderSymbol& symbol, const PopupFonts& fonts) {
    PopupInfoText out;
    InfoWriter w(out);
    if (symbol.kind & ShaderSymbol::SHADER_FUNCTION) {
        w.piece(symbol.typeText, fonts.type);
        w.piece(" " + symbol.name + "(", fonts.body);
        bool first = true;
        for (const ShaderSymbol* parameter : symbol.children) {
            if (!first) w.piece(", ", fonts.body);
            first = false;
            w.piece(parameter->typeText, fonts.type);
            w.piece(" " + parameter->name, fonts.body);
        }
        w.piece(")", fonts.body);
        out.hasContent = true;
    }
    if (!symbol.description.empty()) {
        w.piece("\n", fonts.body);
        w.piece("Description: ", fonts.label);
        w.piece(symbol.description, fonts.body);
        out.hasContent = true;
    }
    if (!symbol.returnDescription.empty()) {
        w.piece("\n", fonts.body);
        w.piece("Return: ", fonts.label);
        w.piece(symbol.returnDescription, fonts.body);
        out.hasContent = true;
    }
    w.finish(fonts);
    return out;
}

// The labels are written even for an empty name or description, so this text always has content.
PopupInfoText nameDescription(std::string_view name, std::string_view description, const PopupFonts& fonts) {
    PopupInfoText out;
    out.hasContent = true;
    InfoWriter w(out);
    w.piece("Name: ", fonts.label);
    w.piece(name, fonts.body);
    w.piece("\nDescription: ", fonts.label);
    w.marked(description, fonts);
    w.finish(fonts);
    return out;
}

}  // namespace PopupInfoTexts

PopupSymbolInfo::PopupSymbolInfo(wxWindow* parent) : PopupWindowBase(parent) {
    textCtrl_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, textStyle(),
                               wxDefaultValidator, "text");
    closeWhenMouseLeaves = true;
    // Skip lets the event go on to the other handlers; without it this handler would end its
    // processing.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        FillWithText();
        event.Skip();
    });
}

void PopupSymbolInfo::FillWithText() {
    // A popup kept higher than its text (keepHeight, or the completion list's height) shows the
    // text's own background down to its bottom edge instead of the window's.
    textCtrl_->SetSize(wxRect(wxPoint(0, 0), GetClientSize()));
}

// Every fill ends here. The order matters: the fonts are set before measuring, the text is in the
// control before it is styled, and the popup takes its size before it is shown. An early return
// would have to call Thaw, since each Freeze needs its counterpart.
void PopupSymbolInfo::ShowFilled(PopupInfoText filled, std::unique_ptr<PopupFonts> fonts, FontChoice controlFont) {
    Freeze();
    textCtrl_->ChangeValue(wxEmptyString);
    // Runs point into the fonts: both are kept together until the next fill.
    fonts_ = std::move(fonts);
    // Moving the unique_ptr does not move the fonts themselves, so the addresses in the new runs
    // remain valid. The previous runs lost their fonts with the line above and must not be read
    // before this assignment.
    shown_ = std::move(filled);
    // The runs are not adjusted here, so they rely on the text keeping its byte positions.
    shown_.text = PopupText::toValidUtf8(shown_.text);
    hasContent = shown_.hasContent;
    // The control's own font covers most of the text; this is the one other font, bold label or
    // snippet heading, that the loop below has to apply.
    const wxFont& styledFont = controlFont == FontChoice::Snippet ? fonts_->snippetHeading : fonts_->label;
    textCtrl_->SetFont(controlFont == FontChoice::Snippet ? fonts_->snippetBody : fonts_->body);
    // No higher than the screen: a long text is measured, and shown, only as far as it can be seen.
    size_t seen = shown_.text.size();
    // seen starts as the full length and is passed by address for measureText to set. Text and
    // runs are then both cut to it, so that no run reaches beyond what the control holds.
    const wxSize size = PopupText::measureText(shown_.text, shown_.runs, textCtrl_,
                                               PopupText::screenArea(this).GetHeight(), &seen);
    PopupText::cutRuns(shown_.text, shown_.runs, seen);
    textCtrl_->ChangeValue(wxString::FromUTF8(shown_.text.data(), shown_.text.size()));
    const std::vector<TextRun>& runs = shown_.runs;
    // Fonts are compared by address, not by look. Runs in the control's own font match neither
    // test and need no style.
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        if (runs[i].font == &styledFont) {
            PopupText::styleBytes(*textCtrl_, shown_.text, size_t(runs[i].offset), size_t(runs[i + 1].offset),
                                  wxTextAttr(wxNullColour, wxNullColour, styledFont));
        } else if (runs[i].font == &fonts_->type) {
            PopupText::styleBytes(*textCtrl_, shown_.text, size_t(runs[i].offset), size_t(runs[i + 1].offset),
                                  wxTextAttr(*wxBLUE, wxNullColour, fonts_->type));
        }
    }
    FitToText(size);
    if (hasContent)
        Show();
    else
        Hide();
    Thaw();
}

// The text is built in a statement of its own because it reads the fonts: inside the ShowFilled
// call the move could be evaluated first and leave a null pointer to dereference. The other fill
// methods keep the same order.
void PopupSymbolInfo::FillLuaSymbol(const LuaSymbol& symbol) {
    auto fonts = std::make_unique<PopupFonts>();
    PopupInfoText text = PopupInfoTexts::luaSymbol(symbol, *fonts);
    ShowFilled(std::move(text), std::move(fonts), FontChoice::Body);
}

void PopupSymbolInfo::FillXmlSymbol(const XmlSymbol& symbol) {
    auto fonts = std::make_unique<PopupFonts>();
    PopupInfoText text = PopupInfoTexts::xmlSymbol(symbol, *fonts);
    ShowFilled(std::move(text), std::move(fonts), FontChoice::Body);
}

// With FontChoice::Body the heading's font would match no run test in ShowFilled and the snippet
// would appear in the proportional font.
void PopupSymbolInfo::FillSnippet(const Snippet& snippet) {
    auto fonts = std::make_unique<PopupFonts>();
    PopupInfoText text = PopupInfoTexts::snippet(snippet, *fonts);
    ShowFilled(std::move(text), std::move(fonts), FontChoice::Snippet);
}

void PopupSymbolInfo::FillShaderSymbol(const ShaderSymbol& symbol) {
    auto fonts = std::make_unique<PopupFonts>();
    PopupInfoText text = PopupInfoTexts::shaderSymbol(symbol, *fonts);
    ShowFilled(std::move(text), std::move(fonts), FontChoice::Body);
}

// The size is that of the text alone, so it is set as the control's client size and the popup then
// takes the control's outer size, borders included. The width always follows the text. With
// keepHeight the popup can grow but not shrink: at 300 high it stays 300 for a text of 120 and
// becomes 400 for one of 400.
void PopupSymbolInfo::FitToText(const wxSize& size) {
    textCtrl_->SetClientSize(size);
    const wxSize text = textCtrl_->GetSize();
    const wxSize popup = GetSize();
    SetSize(text.x, keepHeight ? std::max(popup.y, text.y) : text.y);
    FillWithText();  // an unchanged size sends no size event
}

// The icon decides the kind of symbol and the id finds the database entry: 0 to 3 are Lua, 5 a
// snippet, 6 to 8 XML and 9 shader symbols. Any other icon, 4 included, hides the popup.
void PopupSymbolInfo::ShowCompletionItemInfo(const CompletionItem& item) {
    enum class Found { None, Lua, Snippet, Xml, Shader };
    Found found = Found::None;
    // One empty object of each kind, of which at most one is filled. An entry that is not usable
    // leaves it as constructed, and it is formatted in that state.
    LuaSymbol lua;
    Snippet snippet;
    XmlSymbol xml("", 0);
    ShaderSymbol shader;
    const int32_t icon = item.icon;
    {
        SymbolDatabase& db = SymbolDatabase::instance();
        // Held for the lookup and the copy only. The fill methods work on the copies after the
        // block, so the lock is not kept during measuring and drawing.
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        const CompletionCandidate* entry = db.resultEntry(item.id);
        // An entry reused by a later completion names another symbol: it is not shown.
        const bool usable = entry && entry->symbol && entry->name == item.text;
        if (icon >= 0 && icon <= 3) {
            found = Found::Lua;
            if (usable && entry->source == CompletionCandidate::SOURCE_LUA)
                static_cast<const LuaSymbol*>(entry->symbol)->copyTo(lua);
        } else if (icon == 5) {
            found = Found::Snippet;
            if (usable && entry->source == CompletionCandidate::SOURCE_SNIPPET)
                snippet = *static_cast<const Snippet*>(entry->symbol);
        } else if (icon >= 6 && icon <= 8) {
            found = Found::Xml;
            if (usable && entry->source == CompletionCandidate::SOURCE_XML)
                static_cast<const XmlSymbol*>(entry->symbol)->copyTo(xml);
        } else if (icon == 9) {
            found = Found::Shader;
            if (usable && entry->source == CompletionCandidate::SOURCE_SHADER)
                static_cast<const ShaderSymbol*>(entry->symbol)->copyTo(shader);
        }
    }
    switch (found) {
        case Found::Lua: FillLuaSymbol(lua); break;
        case Found::Snippet: FillSnippet(snippet); break;
        case Found::Xml: FillXmlSymbol(xml); break;
        case Found::Shader: FillShaderSymbol(shader); break;
        case Found::None:
            hasContent = false;
            Hide();
            break;
    }
}

// A path that cannot be resolved leaves the popup's text and position alone and asks for closing
// with id 0, which, unlike this window's own id, is not limited to this popup.
void PopupSymbolInfo::ShowXmlSymbol(const SymbolPath& path, const wxPoint& position) {
    XmlSymbol symbol("", 0);
    if (!SymbolDatabase::instance().resolveXmlSymbol(path, symbol)) {
        QueueCloseRequest(0);
        return;
    }
    // Moved before filling, because ShowFilled limits the height by the screen area it gets for
    // this window.
    Move(position);
    FillXmlSymbol(symbol);
}

void PopupSymbolInfo::ShowNameDescription(const std::string& name, const std::string& description,
                                          const wxPoint& position) {
    Move(position);
    hasContent = true;
    auto fonts = std::make_unique<PopupFonts>();
    PopupInfoText text = PopupInfoTexts::nameDescription(name, description, *fonts);
    ShowFilled(std::move(text), std::move(fonts), FontChoice::Body);
}

PopupGenericText::PopupGenericText(wxWindow* parent) : PopupWindowBase(parent) {
    textCtrl_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                               DipScale::fromDip(wxSize(1000, 500), parent), textStyle(), wxDefaultValidator, "text");
    closeWhenMouseLeaves = true;
}

// A single line gets a popup as wide as the text plus 20 DIP; anything longer gets a fixed 1000
// DIP width and 20 DIP of height per line, so three lines make 60.
void PopupGenericText::ShowText(const std::string& text, const wxPoint& position) {
    Move(position);
    const wxString shown = PopupText::toDisplayString(PopupText::clipped(text));
    // The lines are counted by the control, so it must hold the new text first.
    textCtrl_->ChangeValue(shown);
    wxSize size;
    const int lines = textCtrl_->GetNumberOfLines();
    if (lines == 1) {
        size.x = textCtrl_->GetTextExtent(shown).x + DipScale::fromDip(20, this);
        size.y = DipScale::fromDip(20, this);
    } else {
        size.x = DipScale::fromDip(1000, this);
        size.y = lines * DipScale::fromDip(20, this);
    }
    SetSize(size);
    Show();
}
