#pragma once
// Information on one symbol in a read-only rich text inside an editor popup: a Lua symbol, an
// XML element or attribute, a snippet, a shading-language symbol, or a name with a description.
// The completion list embeds one for its selected item; the XML editor and the shading-language
// editors show one on mouse dwell. PopupGenericText shows a plain text on mouse dwell.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <wx/font.h>

#include "app/dravik/symbols/ui/PopupText.h"
#include "app/dravik/symbols/ui/PopupWindowBase.h"

class wxTextCtrl;
class LuaSymbol;
class XmlSymbol;
class ShaderSymbol;
class SymbolPath;
struct Snippet;
struct CompletionItem;

// The fonts of one filled text, built afresh for every fill at the toolkit's normal point size.
struct PopupFonts {
    PopupFonts();
    wxFont body;            // Swiss, normal: values and plain text
    wxFont label;           // Swiss, bold: labels and emphasised spans
    wxFont snippetBody;     // Modern, normal: a snippet's body
    wxFont snippetHeading;  // Modern, heavy: a snippet's description line
    wxFont type;            // Swiss, normal: the blue type runs of a shading-language symbol
};

// A filled text: UTF-8 bytes, the runs that give them fonts, and whether there is anything to show.
struct PopupInfoText {
    std::string text;
    std::vector<TextRun> runs;
    bool hasContent = false;
};

// The texts of the fills, built without a window (the fonts only name the runs).
namespace PopupInfoTexts {
[[nodiscard]] PopupInfoText luaSymbol(const LuaSymbol& symbol, const PopupFonts& fonts);
[[nodiscard]] PopupInfoText xmlSymbol(const XmlSymbol& symbol, const PopupFonts& fonts);
[[nodiscard]] PopupInfoText snippet(const Snippet& snippet, const PopupFonts& fonts);
[[nodiscard]] PopupInfoText shaderSymbol(const ShaderSymbol& symbol, const PopupFonts& fonts);
[[nodiscard]] PopupInfoText nameDescription(std::string_view name, std::string_view description,
                                            const PopupFonts& fonts);
}  // namespace PopupInfoTexts

class PopupSymbolInfo : public PopupWindowBase {
public:
    explicit PopupSymbolInfo(wxWindow* parent);

    // Shows the completion result the item names (the caller places the popup); an item of a
    // kind without information hides it.
    void ShowCompletionItemInfo(const CompletionItem& item);
    // Shows the XML symbol at the path at the screen position, or asks to be closed.
    void ShowXmlSymbol(const SymbolPath& path, const wxPoint& position);
    // Shows "Name: " and "Description: " at the screen position.
    void ShowNameDescription(const std::string& name, const std::string& description, const wxPoint& position);

    void FillLuaSymbol(const LuaSymbol& symbol);
    void FillXmlSymbol(const XmlSymbol& symbol);
    void FillSnippet(const Snippet& snippet);
    void FillShaderSymbol(const ShaderSymbol& symbol);
    // Sizes the text control to the size and the popup around it (never lower with keepHeight).
    void FitToText(const wxSize& size);

    wxTextCtrl* GetTextCtrl() const { return textCtrl_; }
    // The last fill's text (UTF-8) and runs.
    const PopupInfoText& GetShownText() const { return shown_; }

    // The last fill produced text; when it did not, the popup is hidden.
    bool hasContent = false;
    // Resizing to the text never makes the popup lower (the one a completion list embeds).
    bool keepHeight = false;

private:
    enum class FontChoice { Body, Snippet };
    void ShowFilled(PopupInfoText filled, std::unique_ptr<PopupFonts> fonts, FontChoice controlFont);
    // Sizes the text control to the whole popup.
    void FillWithText();

    wxTextCtrl* textCtrl_ = nullptr;
    std::unique_ptr<PopupFonts> fonts_;  // the fonts the runs of shown_ point at
    PopupInfoText shown_;
};

class PopupGenericText : public PopupWindowBase {
public:
    explicit PopupGenericText(wxWindow* parent);
    // Places the popup at the screen position and shows the (UTF-8) text, sized to it.
    void ShowText(const std::string& text, const wxPoint& position);
    wxTextCtrl* GetTextCtrl() const { return textCtrl_; }

private:
    wxTextCtrl* textCtrl_ = nullptr;
};
