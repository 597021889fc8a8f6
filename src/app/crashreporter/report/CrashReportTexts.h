#pragma once
// The consent dialog's text table (8 keys in 24 languages, loaded into LocalizedText) and the
// choice of the user-interface language.

#include <cstdint>
#include <string>
#include <vector>

// Engine language ids 0 to 26 with their locale names ("en-US", ...).
const std::vector<std::vector<const char*>>& languageLocales();

// Loads the table into LocalizedText (every language that has a column) and makes the user's
// language current when the table has it; otherwise English stays.
void loadCrashReportTexts();

// The engine language id for a Windows-style (primary language, sub-language) pair.
int32_t languageIdFor(uint32_t primary, uint32_t subLanguage);
// The (primary, sub-language) pair of a POSIX locale name such as "de_DE.UTF-8" or "pt_BR";
// English (0x09, 1) for "C", "POSIX" and names it does not know.
void windowsLanguageOf(const std::string& locale, uint32_t& primary, uint32_t& subLanguage);
// The user's language from LC_ALL, LC_MESSAGES or LANG (the first that is set), computed once
// per process.
int32_t detectUiLanguage();
