/*
 * Looks a text up in two steps, by key and then by language, and hands back the caller's own
 * pointer when either finds nothing.
 */
#include "base/LocalizedText.h"

LocalizedText& LocalizedText::getInstance() {
    static LocalizedText instance;
    return instance;
}

const char* LocalizedText::get(const char* key) const {
    // Building the std::string for the search from a null pointer would be undefined.
    if (!key) return key;
    auto entry = texts_.find(key);
    if (entry == texts_.end()) return key;
    auto text = entry->second.find(language_);
    if (text == entry->second.end() || text->second == "TODO") return key;
    return text->second.c_str();
}

void LocalizedText::setText(const std::string& key, int32_t language, const std::string& text) {
    texts_[key][language] = text;
    languages_.insert(language);
}

void LocalizedText::clear() {
    texts_.clear();
    languages_.clear();
    language_ = 0;
}
