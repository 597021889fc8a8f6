#pragma once
// The process-wide table of translated user-interface texts, keyed by the English text. A key
// without a text for the current language (or with the marker "TODO") shows as itself. Fill the
// table and set the language before the first look-up; look-ups only read and may come from any
// thread.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

class LocalizedText {
public:
    static LocalizedText& getInstance();

    // The stored text (valid as long as the table) or key itself.
    const char* get(const char* key) const;

    int32_t getLanguage() const { return language_; }
    void setLanguage(int32_t language) { language_ = language; }
    void setText(const std::string& key, int32_t language, const std::string& text);
    // Identifiers of the languages that have texts.
    const std::unordered_set<int32_t>& getLanguages() const { return languages_; }
    void clear();

private:
    int32_t language_ = 0;
    std::unordered_map<std::string, std::unordered_map<int32_t, std::string>> texts_;
    std::unordered_set<int32_t> languages_;
};
