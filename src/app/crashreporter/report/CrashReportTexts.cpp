/*
 * Fills the shared LocalizedText store with the crash reporter's dialog strings and chooses the
 * language to show from the environment. The locale name is first turned into a Windows primary
 * and sub-language number, then into one of the program's own language ids, which also index the
 * locale table. Loading writes a text for each id in columns before it sets the language, so it
 * has to run before a dialog asks for its strings.
 */
#include "app/crashreporter/report/CrashReportTexts.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/LocalizedText.h"

namespace {

// Column order of the table: language ids.
constexpr int32_t columns[24] = {0, 1, 6, 5, 8, 14, 12, 13, 4, 18, 10, 2, 17, 11, 3, 9, 16, 7, 15, 19, 20, 21, 22, 23};

struct Row {
    const char* key;
    // Also stored for the ids without a text of their own, so no row can leave it out.
    const char* english;
    const char* hungarian;
    const char* romanian;
};

// A translation keeps the %s and the square brackets of its English text but may move them: the
// Hungarian first line begins with the %s.
const Row rows[] = {
    {"app_title", "Corvane Crash Reporter", "Corvane Hibajelentő", "Raportor de erori Corvane"},
    {"button_cancel", "Cancel", "Mégse", "Anulează"},
    {"button_send", "Send", "Küldés", "Trimite"},
    {"checkbox_autosend", "Send automatically next time", "Automatikus küldés következő alkalommal",
     "Trimite automat data viitoare"},
    {"msg_line_1_fmt", "Something went wrong with %s.", "%s hibába ütközött.", "Ceva nu a mers bine cu %s."},
    {"msg_line_2", "We compiled an error report. Please send it to us so we can fix this problem!",
     "Összeállítottunk egy hibajelentést. Kérünk, küldd el nekünk, hogy kijavíthassuk ezt a hibát!",
     "Am întocmit un raport despre eroare. Te rugăm, trimite-ni-l, ca să putem remedia această problemă!"},
    {"msg_line_3",
     "The report contains an automated analysis of what happened. It also contains technical information about "
     "your computer, to guide our investigation.",
     "A jelentés egy automatikus hibaelemzésből és a számítógéped technikai leírásából áll. Ez utóbbi segítségünkre "
     "lesz a hiba kivizsgálásában.",
     "Raportul conține o analiză automată despre ce s-a întâmplat. Conține, de asemenea, date tehnice despre "
     "calculatorul tău, pentru a ne ghida investigația."},
    {"msg_line_4_with_link", "You can see the contents of the report in [this zip file].",
     "Megtekintheted a jelentés tartalmát [ebben a zip fájlban].",
     "Poți vizualiza conținutul raportului în [acest fișier zip]."},
};

// "Cancel" in every other column.
const std::map<int32_t, const char*> cancelTexts = {
    {1, "Abbrechen"}, {6, "Cancelar"}, {5, "Annuler"},   {8, "Annulla"},    {14, "Cancelar"}, {12, "取消"},
    {13, "取消"},     {4, "Zrušit"},   {18, "Cancelar"}, {2, "キャンセル"}, {17, "취소"},     {11, "Annuleren"},
    {3, "Anuluj"},    {9, "Cancelar"}, {7, "Отмена"},    {15, "İptal"},     {19, "Annuller"}, {20, "Peruuta"},
    {21, "Avbryt"},   {22, "Avbryt"},  {23, "Annuler"},
};

}  // namespace

// The position in the table is the language id, so a new language goes at the end; an insertion
// would shift the ids after it. Position 13 holds zh-TW and zh-HK, the id languageIdFor gives for
// Chinese with sub 1 or 3.
const std::vector<std::vector<const char*>>& languageLocales() {
    static const std::vector<std::vector<const char*>> table = {
        {"en-US"},
        {"de-DE"},
        {"ja-JP"},
        {"pl-PL"},
        {"cs-CZ"},
        {"fr-FR", "fr-BE", "fr-CH"},
        {"es-ES"},
        {"ru-RU"},
        {"it-IT"},
        {"pt-PT"},
        {"hu-HU"},
        {"nl-NL"},
        {"zh-CN", "zh-SG"},
        {"zh-TW", "zh-HK"},
        {"pt-BR"},
        {"tr-TR"},
        {"ro-RO"},
        {"ko-KR"},
        {"es-MX", "es-CO", "es-AR", "es-CL", "es-US"},
        {"da-DK"},
        {"fi-FI"},
        {"no-NO"},
        {"sv-SE"},
        {"fr-CA"},
        {"uk-UA"},
        {"vi-VN"},
        {"id-ID"},
    };
    return table;
}

void loadCrashReportTexts() {
    LocalizedText& texts = LocalizedText::getInstance();
    for (const Row& row : rows) {
        for (int32_t language : columns) {
            const char* text = nullptr;
            // Ids 0, 10 and 16 are the columns written out in Row. The remaining ids in columns
            // each need an entry in cancelTexts, because at() throws for a missing key.
            if (language == 0)
                text = row.english;
            else if (language == 10)
                text = row.hungarian;
            else if (language == 16)
                text = row.romanian;
            else if (std::strcmp(row.key, "button_cancel") == 0)
                text = cancelTexts.at(language);
            // The other cells are not translated yet: they show the English text, not the key.
            texts.setText(row.key, language, text ? text : row.english);
        }
    }
    int32_t language = detectUiLanguage();
    // Asked after the loop, so that the ids just stored can count. A Ukrainian locale gives 24,
    // which is not in columns; unless the store knows that id from elsewhere, English (0) is set.
    texts.setLanguage(texts.getLanguages().count(language) ? language : 0);
}

// The sub number matters only where one language has two ids: French with sub 3 is 23 and
// otherwise 5, Portuguese with sub 1 is 14 and otherwise 9. English (0x09) has no case of its own
// and gets 0 through the default, as unknown languages do.
int32_t languageIdFor(uint32_t primary, uint32_t sub) {
    switch (primary) {
        case 0x07: return 1;
        case 0x11: return 2;
        case 0x15: return 3;
        case 0x05: return 4;
        case 0x0C: return sub == 3 ? 23 : 5;
        case 0x0A: return sub >= 2 && sub <= 21 ? 18 : 6;
        case 0x19: return 7;
        case 0x10: return 8;
        case 0x16: return sub == 1 ? 14 : 9;
        case 0x0E: return 10;
        case 0x13: return 11;
        case 0x04: return sub == 1 || sub == 3 || sub == 5 ? 13 : 12;
        case 0x1F: return 15;
        case 0x18: return 16;
        case 0x12: return 17;
        case 0x06: return 19;
        case 0x0B: return 20;
        case 0x14: return 21;
        case 0x1D: return 22;
        case 0x22: return 24;
        case 0x2A: return 25;
        case 0x21: return 26;
        default: return 0;
    }
}

// Both results are set whatever the name holds. "pt_BR.UTF-8" is read as "pt" and "BR", the dot
// ends the country, and the result is 0x16 with sub 1, which languageIdFor turns into 14. A name
// such as "C" matches no language and counts as English.
void windowsLanguageOf(const std::string& locale, uint32_t& primary, uint32_t& sub) {
    // "ll_CC.codeset@modifier"
    std::string language, country;
    size_t i = 0;
    // Lower case here and upper case for the country match the keys of the maps below. The cast is
    // needed because isalpha and tolower are undefined for negative char values.
    while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
        language += static_cast<char>(std::tolower(static_cast<unsigned char>(locale[i++])));
    if (i < locale.size() && (locale[i] == '_' || locale[i] == '-')) {
        ++i;
        while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
            country += static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i++])));
    }
    // Norwegian has three codes, "no", "nb" and "nn", that lead to the same number.
    static const std::map<std::string, uint32_t> primaries = {
        {"en", 0x09}, {"de", 0x07}, {"ja", 0x11}, {"pl", 0x15}, {"cs", 0x05}, {"fr", 0x0C}, {"es", 0x0A},
        {"ru", 0x19}, {"it", 0x10}, {"pt", 0x16}, {"hu", 0x0E}, {"nl", 0x13}, {"zh", 0x04}, {"tr", 0x1F},
        {"ro", 0x18}, {"ko", 0x12}, {"da", 0x06}, {"fi", 0x0B}, {"no", 0x14}, {"nb", 0x14}, {"nn", 0x14},
        {"sv", 0x1D}, {"uk", 0x22}, {"vi", 0x2A}, {"id", 0x21},
    };
    // Windows sub-language numbers by country where they choose between columns.
    static const std::map<std::string, uint32_t> french = {{"FR", 1}, {"BE", 2}, {"CA", 3}, {"CH", 4}, {"LU", 5}};
    static const std::map<std::string, uint32_t> spanish = {{"ES", 3},  {"MX", 2},  {"GT", 4},  {"CR", 5},  {"PA", 6},
                                                            {"DO", 7},  {"VE", 8},  {"CO", 9},  {"PE", 10}, {"AR", 11},
                                                            {"EC", 12}, {"CL", 13}, {"UY", 14}, {"PY", 15}, {"BO", 16},
                                                            {"SV", 17}, {"HN", 18}, {"NI", 19}, {"PR", 20}, {"US", 21}};
    static const std::map<std::string, uint32_t> portuguese = {{"BR", 1}, {"PT", 2}};
    static const std::map<std::string, uint32_t> chinese = {{"TW", 1}, {"CN", 2}, {"HK", 3}, {"SG", 4}, {"MO", 5}};
    auto found = primaries.find(language);
    primary = found == primaries.end() ? 0x09 : found->second;
    sub = 1;
    // These are the languages for which languageIdFor looks at sub. If it starts to do so for
    // another one, that language needs a table here too, or its sub stays 1 for every country.
    const std::map<std::string, uint32_t>* subs = primary == 0x0C   ? &french
                                                  : primary == 0x0A ? &spanish
                                                  : primary == 0x16 ? &portuguese
                                                  : primary == 0x04 ? &chinese
                                                                    : nullptr;
    if (subs) {
        auto s = subs->find(country);
        if (s != subs->end()) sub = s->second;
    }
}

int32_t detectUiLanguage() {
    // Worked out on the first call and kept for the whole run, so a later change of the
    // environment has no effect.
    static const int32_t language = [] {
        const char* locale = nullptr;
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // The first variable with a non-empty value wins, even if its locale is unknown. An
            // empty LC_ALL is passed over, so LANG=fr_CA.UTF-8 can still give 0x0C with sub 3 and
            // thus id 23.
            if (value && *value) {
                locale = value;
                break;
            }
        }
        uint32_t primary = 0x09, sub = 1;
        // locale is still null when none of the variables is set, and a std::string must not be
        // built from a null pointer.
        windowsLanguageOf(locale ? locale : "", primary, sub);
        return languageIdFor(primary, sub);
    }();
    return language;
}
