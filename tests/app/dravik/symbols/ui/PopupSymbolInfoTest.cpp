// The symbol-information and plain-text popups: the texts of every fill with the fonts of their
// runs, then the real popup: bold spans of a non-ASCII description land on the right characters,
// a completion item is looked up in the result ring, keepHeight, and the plain text's size.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "app/dravik/shell/DipScale.h"
#include "app/dravik/shell/DravikEvents.h"
#include "app/dravik/symbols/LuaSymbol.h"
#include "app/dravik/symbols/ShaderSymbol.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "app/dravik/symbols/SymbolEvents.h"
#include "app/dravik/symbols/XmlSymbol.h"
#include "app/dravik/symbols/ui/PopupSymbolInfo.h"
#include "support/PopupHost.h"
#include "support/PumpUntil.h"
#include "support/Screenshot.h"

namespace {

// A run list written as (offset, font name) pairs, for readable expectations.
using Runs = std::vector<std::pair<int32_t, std::string>>;

// Runs are recognised by the address of their font, not by its value, so the text must have been
// built with the same PopupFonts object that is passed here. A font from elsewhere comes out as
// "?" and fails the comparison. The closing run is listed too, so expectations must include it.
Runs describe(const PopupInfoText& text, const PopupFonts& fonts) {
    Runs out;
    for (const TextRun& run : text.runs) {
        std::string name = "?";
        if (run.font == &fonts.body) name = "body";
        if (run.font == &fonts.label) name = "label";
        if (run.font == &fonts.snippetBody) name = "snippetBody";
        if (run.font == &fonts.snippetHeading) name = "heading";
        if (run.font == &fonts.type) name = "type";
        out.emplace_back(run.offset, name);
    }
    return out;
}

// The labelled stretches: the text of each run in the given font.
std::vector<std::string> stretches(const PopupInfoText& text, const wxFont* font) {
    std::vector<std::string> out;
    // A run reaches to the offset of the next one, so the last run only marks the end and yields
    // no stretch; an empty list yields none either. Zero-length runs, such as the body run before
    // a span that opens the text, are skipped.
    for (size_t i = 0; i + 1 < text.runs.size(); ++i)
        if (text.runs[i].font == font && text.runs[i + 1].offset > text.runs[i].offset)
            out.push_back(text.text.substr(size_t(text.runs[i].offset),
                                           size_t(text.runs[i + 1].offset - text.runs[i].offset)));
    return out;
}

// The runs of a built text point at the members of this fixture's fonts, which therefore have to
// outlive every text a test compares. Each test gets a fixture, and so a set of fonts, of its own.
class InfoTexts : public ::testing::Test {
protected:
    PopupFonts fonts;
};

TEST_F(InfoTexts, FontsOfTheTable) {
    EXPECT_EQ(fonts.body.GetFamily(), wxFONTFAMILY_SWISS);
    EXPECT_EQ(fonts.body.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(fonts.label.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(fonts.snippetBody.IsFixedWidth());  // the toolkit reports Modern as teletype
    EXPECT_EQ(fonts.snippetHeading.GetWeight(), wxFONTWEIGHT_HEAVY);
    // The size follows the toolkit's normal font, so the expectation is relative and not a fixed
    // number of points.
    EXPECT_EQ(fonts.body.GetPointSize(), wxNORMAL_FONT->GetPointSize());
}

TEST_F(InfoTexts, LuaSymbol) {
    LuaSymbol f("getPosition", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL, 0);
    f.description = "Where the `Vehicle` is";
    f.category = "Vehicles";
    f.classNames = {"Vehicle"};  // a method copy carries its class without TYPE_TABLE
    const PopupInfoText text = PopupInfoTexts::luaSymbol(f, fonts);
    EXPECT_TRUE(text.hasContent);
    EXPECT_EQ(text.text, "Description: Where the Vehicle is\nClass: Vehicle\nType: function\nCategory: Vehicles");
    // The back-quoted name is emphasised with the label font as well, which is why "Vehicle"
    // stands between the two labels. The class name after "Class: " is in another font and does
    // not appear.
    EXPECT_EQ(stretches(text, &fonts.label),
              (std::vector<std::string>{"Description: ", "Vehicle", "Class: ", "Type: ", "Category: "}));

    // A table typed with class names: no "Class: " line, the names are in the type.
    LuaSymbol table("car", LuaSymbol::TYPE_TABLE, LuaSymbol::SYMBOL_GLOBAL, 0);
    table.classNames = {"Vehicle", "Car"};
    const PopupInfoText tableText = PopupInfoTexts::luaSymbol(table, fonts);
    EXPECT_EQ(tableText.text, "Type: VehicleCar");
    // "Type: " takes bytes 0 to 5, the ten bytes of the two names run from 6 to 15, and the run at
    // 16 closes the list at the text's length.
    EXPECT_EQ(describe(tableText, fonts), (Runs{{0, "label"}, {6, "body"}, {16, "body"}}));

    // For a symbol that is not a table the class names get their own line, joined by "|". The
    // empty description and category leave out their lines altogether, labels included.
    LuaSymbol bare("x", LuaSymbol::TYPE_INTEGER, LuaSymbol::SYMBOL_LOCAL, 0);
    bare.classNames = {"A", "B"};
    EXPECT_EQ(PopupInfoTexts::luaSymbol(bare, fonts).text, "Class: A|B\nType: integer");
}

TEST_F(InfoTexts, XmlSymbol) {
    XmlSymbol element("item", XmlSymbol::XML_ELEMENT);
    EXPECT_FALSE(PopupInfoTexts::xmlSymbol(element, fonts).hasContent);  // hides the popup

    XmlSymbol type("ItemType", XmlSymbol::XML_TYPE);
    element.documentation = "One item";
    element.typeDefinition = &type;
    PopupInfoText text = PopupInfoTexts::xmlSymbol(element, fonts);
    EXPECT_TRUE(text.hasContent);
    EXPECT_EQ(text.text, "Description: One item\nType: ItemType");
    // The type is declared after the element and so is destroyed before it. Clearing the pointer
    // keeps the element from holding the address of a dead object.
    element.typeDefinition = nullptr;

    // The flags are combined in one value. For an attribute the "Required: " line alone counts as
    // content, so even an undocumented one gets a popup, unlike the bare element above.
    XmlSymbol attribute("name", XmlSymbol::XML_ATTRIBUTE | XmlSymbol::XML_REQUIRED);
    text = PopupInfoTexts::xmlSymbol(attribute, fonts);
    EXPECT_TRUE(text.hasContent);
    EXPECT_EQ(text.text, "Required: yes\n");
    EXPECT_EQ(stretches(text, &fonts.label), (std::vector<std::string>{"Required: "}));

    XmlSymbol count("count", XmlSymbol::XML_ATTRIBUTE);
    count.documentation = "How many";
    count.defaultValue = "1";
    EXPECT_EQ(PopupInfoTexts::xmlSymbol(count, fonts).text, "Description: How many\nDefault: 1\nRequired: no\n");
    count.defaultText = "one";  // the shown default wins over the value
    EXPECT_EQ(PopupInfoTexts::xmlSymbol(count, fonts).text, "Description: How many\nDefault: one\nRequired: no\n");
}

TEST_F(InfoTexts, SnippetShaderAndNameDescription) {
    // The body is shown as it is written: the placeholders ${1:n} and $0 stay in the text and are
    // not expanded.
    const Snippet snippet{"fori", "Numeric loop", "for i = 1, ${1:n} do\n\t$0\nend", ""};
    PopupInfoText text = PopupInfoTexts::snippet(snippet, fonts);
    EXPECT_TRUE(text.hasContent);
    EXPECT_EQ(text.text, "Numeric loop\nfor i = 1, ${1:n} do\n\t$0\nend");
    // The heading run covers the 12 characters of "Numeric loop" and its line feed, so the body
    // starts at 13. The closing run at the text's length carries the body font, not the snippet's.
    EXPECT_EQ(describe(text, fonts), (Runs{{0, "heading"}, {13, "snippetBody"}, {int32_t(text.text.size()), "body"}}));

    // The children are the parameters, written in the order they were added. Their own
    // descriptions, "first" and "weight", do not appear in the text.
    ShaderSymbol function("blend", "float4", ShaderSymbol::SHADER_FUNCTION);
    function.addChild(new ShaderSymbol("a", "float4", "first"));
    function.addChild(new ShaderSymbol("t", "float", "weight"));
    function.description = "Mixes";
    function.returnDescription = "The mix";
    text = PopupInfoTexts::shaderSymbol(function, fonts);
    EXPECT_EQ(text.text, "float4 blend(float4 a, float t)\nDescription: Mixes\nReturn: The mix");
    EXPECT_EQ(stretches(text, &fonts.type), (std::vector<std::string>{"float4", "float4", "float"}));
    EXPECT_EQ(stretches(text, &fonts.label), (std::vector<std::string>{"Description: ", "Return: "}));

    // Not a function: the text begins with the line feed of its description.
    ShaderSymbol variable("uv", "float2", "Texture coordinate");
    text = PopupInfoTexts::shaderSymbol(variable, fonts);
    EXPECT_TRUE(text.hasContent);
    EXPECT_EQ(text.text, "\nDescription: Texture coordinate");
    // A name and a type alone are not enough for a variable: without a description there is
    // nothing to show.
    EXPECT_FALSE(PopupInfoTexts::shaderSymbol(ShaderSymbol("v", "float"), fonts).hasContent);

    text = PopupInfoTexts::nameDescription("mov", "Copies `src` to dst", fonts);
    EXPECT_EQ(text.text, "Name: mov\nDescription: Copies src to dst");
    // The second label run starts at 9 because it includes the line feed before "Description: ": 1
    // + 13 bytes lead to 23. "Copies " then ends at 30, the emphasised "src" at 33, and the text
    // at 40.
    EXPECT_EQ(describe(text, fonts),
              (Runs{{0, "label"}, {6, "body"}, {9, "label"}, {23, "body"}, {30, "label"}, {33, "body"}, {40, "body"}}));
}

// These tests use real windows. The base fixture supplies the editor that the popups are created
// on, and requests, which collects the window ids that popups ask to have closed.
class InfoPopup : public TestSupport::PopupHostFixture {
protected:
    // The position counts characters as the control does, not bytes as the runs do. Weights above
    // bold count as bold too, and a style that carries no weight counts as not bold.
    static bool boldAt(wxTextCtrl* control, long position) {
        wxTextAttr style;
        EXPECT_TRUE(control->GetStyle(position, style));
        return style.HasFontWeight() && style.GetFontWeight() >= wxFONTWEIGHT_BOLD;
    }
};

TEST_F(InfoPopup, BoldSpansOfANonAsciiDescriptionLandOnTheirCharacters) {
    auto* popup = new PopupSymbolInfo(editor);
    EXPECT_TRUE(popup->closeWhenMouseLeaves);
    EXPECT_FALSE(popup->hasContent);
    EXPECT_EQ(popup->GetTextCtrl()->GetName(), "text");
    popup->ShowNameDescription("Größe", "Maß für `Wert` und `Länge`", wxPoint(100, 300));
    TestSupport::pumpEvents();
    ASSERT_TRUE(popup->IsShown());
    EXPECT_TRUE(popup->hasContent);
    wxTextCtrl* text = popup->GetTextCtrl();
    // Counted by hand: "Name: Größe\nDescription: Maß für " is 33 characters (38 bytes).
    const wxString shown = text->GetValue();
    // The control holds characters while run offsets count bytes. Four two-byte letters precede
    // "Wert", so its byte offset lies four beyond its position 33, and using the offset
    // unconverted would put the bold on the wrong letters. "Länge" then covers positions 42 to 46.
    EXPECT_EQ(shown, wxString::FromUTF8("Name: Größe\nDescription: Maß für Wert und Länge"));
    EXPECT_TRUE(boldAt(text, 0));    // "Name: "
    EXPECT_FALSE(boldAt(text, 7));   // the name
    EXPECT_TRUE(boldAt(text, 13));   // "Description: "
    EXPECT_FALSE(boldAt(text, 32));  // the blank before "Wert"
    EXPECT_TRUE(boldAt(text, 33));   // "W"
    EXPECT_TRUE(boldAt(text, 36));   // "t"
    EXPECT_FALSE(boldAt(text, 38));  // "und"
    EXPECT_TRUE(boldAt(text, 42));   // "L"
    EXPECT_TRUE(boldAt(text, 46));   // "e"
    EXPECT_EQ(popup->GetPosition(), wxPoint(100, 300));
    EXPECT_GT(popup->GetSize().x, 50);
    TestSupport::screenshotOf(popup, "popup-name-description.png");
}

TEST_F(InfoPopup, KeepHeightNeverShrinks) {
    auto* popup = new PopupSymbolInfo(editor);
    LuaSymbol symbol("x", LuaSymbol::TYPE_INTEGER, LuaSymbol::SYMBOL_LOCAL, 0);
    symbol.description = "A long description\nover\nseveral\nlines";
    // Filling alone already sizes the popup, so heights can be compared without showing it.
    popup->FillLuaSymbol(symbol);
    const int tall = popup->GetSize().y;
    symbol.description.clear();
    popup->FillLuaSymbol(symbol);
    const int shortHeight = popup->GetSize().y;
    EXPECT_LT(shortHeight, tall);
    symbol.description = "A long description\nover\nseveral\nlines";
    popup->FillLuaSymbol(symbol);
    // The flag is set while the popup is tall. The next fill has one line in place of five, and
    // without the flag it would shrink as it did above.
    popup->keepHeight = true;
    symbol.description.clear();
    popup->FillLuaSymbol(symbol);
    EXPECT_EQ(popup->GetSize().y, tall);
}

TEST_F(InfoPopup, ALongDescriptionWrapsWithinTheWrapWidth) {
    auto* popup = new PopupSymbolInfo(editor);
    LuaSymbol symbol("spawn", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL, 0);
    for (int i = 0; i < 12; ++i) symbol.description += "Places the `vehicle` on the road and starts its engine. ";
    symbol.category = "Vehicles";
    popup->Move(wxPoint(40, 40));
    popup->FillLuaSymbol(symbol);
    TestSupport::pumpEvents();
    EXPECT_LE(popup->GetSize().x, PopupText::wrapWidth + 4);
    // Unwrapped, the text would be three lines: description, type and category. More than four
    // character heights therefore shows that the description was broken into several lines.
    EXPECT_GT(popup->GetSize().y, 4 * popup->GetTextCtrl()->GetCharHeight());
    TestSupport::screenshotOf(popup, "popup-long-description.png");
}

TEST_F(InfoPopup, CompletionItemsAreReadFromTheRing) {
    auto* popup = new PopupSymbolInfo(editor);
    SymbolDatabase& db = SymbolDatabase::instance();
    LuaSymbol symbol("getSpeed", LuaSymbol::TYPE_FUNCTION, LuaSymbol::SYMBOL_GLOBAL, 0);
    symbol.description = "Speed in `m/s`";
    const Snippet snippet{"fori", "Numeric loop", "for $0", ""};
    // An id packs the ring slot into the upper bits and the index into the lower 16: 3 << 16 | 7
    // is 196615. Adding 1 therefore addresses the next entry of the same slot.
    const uint32_t slot = 3, index = 7, id = slot << 16 | index;
    {
        // The ring belongs to the process-wide database and is written under its lock. The scope
        // ends before the popup is called, so the lock is not held during the lookup.
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        db.resultRing[slot][index] = CompletionCandidate(&symbol, 1);
        db.resultRing[slot][index + 1] = CompletionCandidate(&snippet, 1);
    }
    // The last field is the icon, which tells the popup what kind of source to expect in the
    // entry: 1 for a Lua symbol here, 5 for a snippet below.
    popup->ShowCompletionItemInfo({"getSpeed", "", id, 1});
    EXPECT_TRUE(popup->hasContent);
    EXPECT_TRUE(popup->IsShown());
    EXPECT_EQ(popup->GetShownText().text, "Description: Speed in m/s\nType: function");
    popup->ShowCompletionItemInfo({"fori", "", id + 1, 5});
    EXPECT_EQ(popup->GetShownText().text, "Numeric loop\nfor $0");

    // A Lua token has no information: hidden, not stale.
    popup->ShowCompletionItemInfo({"getSpeed", "", id, 4});
    EXPECT_FALSE(popup->hasContent);
    EXPECT_FALSE(popup->IsShown());
    // A source that does not fit the icon, an id out of range, or an entry a later completion
    // reused for another name: an empty symbol.
    for (const CompletionItem& item : {CompletionItem{"getSpeed", "", id + 1, 1}, CompletionItem{"x", "", 5u << 16, 1},
                                       CompletionItem{"x", "", 100u, 1}, CompletionItem{"other", "", id, 1}}) {
        popup->ShowCompletionItemInfo(item);
        // An empty symbol reads "Type: any". The ids 5u << 16 and 100u decode to slot 5, index 0
        // and slot 0, index 100, while the last item finds an entry whose name is not its own.
        EXPECT_EQ(popup->GetShownText().text, "Type: any") << item.text << " " << item.id;
    }
    {
        std::lock_guard<CriticalSection> guard(db.databaseLock);
        // The entries were made from the addresses of this test's locals, so they are reset before
        // those go out of scope. An ASSERT that returned early above would skip this step, hence
        // the EXPECTs.
        db.resultRing[slot][index] = CompletionCandidate();
        db.resultRing[slot][index + 1] = CompletionCandidate();
    }
}

TEST_F(InfoPopup, AnUnresolvedXmlPathAsksForTheClose) {
    auto* popup = new PopupSymbolInfo(editor);
    SymbolPath path;
    path.parts.push_back({"nowhere", 0});
    popup->ShowXmlSymbol(path, wxPoint(10, 10));
    // The close request arrives through the event loop, so the test pumps until it is there. It
    // carries 0 rather than the popup's own window id, which is what the call tip sends.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return !requests.empty(); }));
    EXPECT_EQ(requests, std::vector<int>{0});
    EXPECT_FALSE(popup->IsShown());
}

TEST_F(InfoPopup, GenericTextSizesToItsText) {
    auto* popup = new PopupGenericText(editor);
    EXPECT_TRUE(popup->closeWhenMouseLeaves);
    EXPECT_EQ(popup->GetTextCtrl()->GetName(), "text");
    // This is the size before any text is set; ShowText then fits the popup to its message.
    EXPECT_EQ(popup->GetTextCtrl()->GetSize(), DipScale::fromDip(wxSize(1000, 500), editor));
    const std::string message = "Unknown global 'speed'";
    popup->ShowText(message, wxPoint(40, 200));
    TestSupport::pumpEvents();
    ASSERT_TRUE(popup->IsShown());
    const int width = popup->GetTextCtrl()->GetTextExtent(message).x;
    // A single line is as wide as its text in the control's own font plus 20 DIP, and 20 DIP high.
    EXPECT_EQ(popup->GetSize(), wxSize(width + DipScale::fromDip(20, popup), DipScale::fromDip(20, popup)));
    EXPECT_EQ(popup->GetPosition(), wxPoint(40, 200));
    TestSupport::screenshotOf(popup, "popup-generic-text.png");
    popup->ShowText("first\nsecond\nthird", wxPoint(40, 200));
    // With several lines the width is not measured but fixed at 1000 DIP, and each line adds 20
    // DIP: three lines at 100 % scaling give 1000 by 60 pixels.
    EXPECT_EQ(popup->GetSize(), wxSize(DipScale::fromDip(1000, popup), 3 * DipScale::fromDip(20, popup)));
}

}  // namespace
