#pragma once
// An XML document read and written as a property tree (settings, project files, per-user
// data). Values are addressed by a path of element names from the root:
//
//   path    = segment ('.' segment)* ['#' attribute]
//   segment = name | name '(' index ')' | '*' | '*(' index ')'
//
// The first segment names the root (compared without regard to case, never created). Later
// segments pick the index-th child element of that name (case-blind), or of any name for '*',
// counting from 0; a missing index is 0. Everything after '#' is an attribute name (exact
// case). Reading a missing value gives null; writing creates every missing element on the
// path, so "root.list.item(2)#name" on an empty root appends list and three items.
//
// A level cache remembers the element found at each level of the last path, so loops over
// item(0), item(1), ... take one sibling step per call. Code that removes or inserts elements
// through the tinyxml2 tree directly must call clearCache() afterwards.

#include <cstdint>
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "base/xml/Properties.h"

class DomXMLFile : public AttributedProperties {
public:
    DomXMLFile();
    ~DomXMLFile() override;
    DomXMLFile(const DomXMLFile&) = delete;
    DomXMLFile& operator=(const DomXMLFile&) = delete;

    // Reads and parses a file through the file-loader registry; returns whether a document is
    // loaded afterwards. A file that cannot be opened or read leaves an earlier document.
    [[nodiscard]] bool load(const char* path);
    // Parses text in memory; path only names it in error messages.
    bool parse(const char* data, size_t size, const char* path, bool reportErrors);
    // A new document holding the declaration and an empty root element.
    bool create(const char* path, const char* rootName);

    // The element a path names (created along the way with create), or null. attributeName
    // receives the text after '#' inside path (or null); wildcard whether the last segment was
    // '*'. Callers check isLoaded() first.
    tinyxml2::XMLElement* resolvePath(const char* path, bool create, const char** attributeName, bool* wildcard);

    const char* getValue(const char* path, bool emptyWhenNoText = false) override;
    void setValue(const char* path, const char* value) override;
    void addComment(const char* path, const char* text) override;
    bool has(const char* path, bool* elementExists = nullptr) override;
    bool remove(const char* path) override;
    // Writes the document (UTF-8 with byte-order mark, CR LF when it was read with CR LF) to a
    // temporary file beside the target and renames it over the target, so a failed save
    // leaves the old file as it was. False (and a log line) on any failure.
    [[nodiscard]] bool save() override;

    // The document as save() writes it.
    std::string toText() const;

    bool isLoaded() const { return loaded_; }
    // Why the last load or parse failed, as it was logged; empty after a success.
    const std::string& getLoadError() const { return loadError_; }
    bool usesCRLF() const { return crlf_; }
    const std::string& getPath() const { return path_; }
    void setPath(const char* path) { path_ = path ? path : ""; }
    tinyxml2::XMLDocument* getDocument() { return document_.get(); }
    tinyxml2::XMLElement* getRoot();

    void clearCache() { cacheSize_ = 0; }
    uint32_t getCacheSize() const { return cacheSize_; }

private:
    struct CacheEntry {
        tinyxml2::XMLElement* element;
        uint32_t index;
        bool wildcard;
    };
    static constexpr uint32_t inlineCacheEntries = 8;

    void reserveCache(uint32_t needed);
    void setCacheEntry(uint32_t level, const CacheEntry& entry);
    bool usable() const { return loaded_ && document_; }

    bool loaded_ = false;
    std::string loadError_;
    std::string path_;
    std::unique_ptr<tinyxml2::XMLDocument> document_;
    bool crlf_ = false;

    CacheEntry inlineCache_[inlineCacheEntries] = {};
    CacheEntry* cache_ = inlineCache_;
    uint32_t cacheSize_ = 0;
    uint32_t cacheCapacity_ = inlineCacheEntries;
};
