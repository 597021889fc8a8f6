/*
 * Maps dotted paths onto a tinyxml2 tree, so that callers read, write, test and delete values by
 * name. The path calls share resolvePath, which walks down one level per segment and hands back
 * the element plus any attribute name after '#'; the caller then works on one or the other. cache_
 * carries the elements of the last walk into the next as raw pointers, so it has to be emptied
 * before nodes it may hold are freed, as parse, create and remove do. The path calls have no
 * effect until parse or create has supplied a document, and toText turns the tree back into bytes
 * through TinyXMLPrinter.
 */
#include "base/xml/DomXMLFile.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "base/StringUtil.h"
#include "base/xml/XMLPrinter.h"

namespace {

// Compares an element name with the segment text [segment, segment + length) without regard
// to case.
bool nameEquals(const char* name, const char* segment, size_t length) {
    // The segment points into the middle of a path and has no terminating zero, so its length
    // travels with it. A null name matches nothing.
    return name && StringUtil::equalsNoCase(name, std::string_view(segment, length));
}

// One path segment after the root: a name or '*', with an optional "(index)".
struct Segment {
    const char* name = nullptr;
    size_t nameLength = 0;
    int64_t index = 0;
    bool wildcard = false;
};

// Reads a decimal number like atoi (leading blanks, a sign, digits up to the first other
// character) but saturates instead of overflowing.
int64_t readIndex(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        // Digits stop counting once value has reached 2^40, so the result stays below 10 * 2^40
        // and int64_t cannot overflow. The remaining digits are still stepped over, and
        // resolvePath later cuts the index down to 32 bits.
        if (value < (int64_t(1) << 40)) value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

Segment parseSegment(const char* begin, const char* end) {
    Segment s;
    s.name = begin;
    s.nameLength = size_t(end - begin);
    // For "item(2)" the '(' is at offset 4, so the name becomes "item" and readIndex sees "2";
    // "item()" gives index 0. "(2)" leaves an empty name, which resolvePath refuses, and a ')'
    // without a '(' stays part of the name.
    if (end > begin && end[-1] == ')') {
        const char* open = static_cast<const char*>(std::memchr(begin, '(', size_t(end - begin)));
        if (open) {
            s.nameLength = size_t(open - begin);
            s.index = readIndex(open + 1, end - 1);
        }
    }
    // Tested after the index was cut off, so that "*(3)" counts as a wildcard too.
    s.wildcard = s.nameLength == 1 && s.name[0] == '*';
    return s;
}

const char* segmentEnd(const char* p) {
    while (*p && *p != '.' && *p != '#') ++p;
    return p;
}

}  // namespace

DomXMLFile::DomXMLFile() = default;

DomXMLFile::~DomXMLFile() {
    // A grown cache came from the aligned operator new[] in reserveCache and must go back through
    // the matching aligned delete; the inline array is part of the object and must not be freed.
    if (cache_ != inlineCache_) ::operator delete[](cache_, std::align_val_t(16));
}

tinyxml2::XMLElement* DomXMLFile::getRoot() { return document_ ? document_->FirstChildElement() : nullptr; }

// With the 8 inline entries full, needed = 9 gives (9 + 0 + 7) & ~7 = 16, and needed = 17 then
// gives (17 + 1 + 7) & ~7 = 24.
void DomXMLFile::reserveCache(uint32_t needed) {
    if (needed <= cacheCapacity_) return;
    // Grows like the log's format buffer: a little ahead, in multiples of 8 entries.
    uint32_t capacity = (needed + cacheCapacity_ / 16 + 7) & ~7u;
    auto* grown = static_cast<CacheEntry*>(::operator new[](capacity * sizeof(CacheEntry), std::align_val_t(16)));
    std::memcpy(static_cast<void*>(grown), cache_, cacheSize_ * sizeof(CacheEntry));
    if (cache_ != inlineCache_) ::operator delete[](cache_, std::align_val_t(16));
    cache_ = grown;
    cacheCapacity_ = capacity;
}

// level may be at most cacheSize_, which resolvePath ensures by filling the levels from 0 upwards.
// entry must not refer into cache_, because growing frees the old array before entry is copied.
void DomXMLFile::setCacheEntry(uint32_t level, const CacheEntry& entry) {
    if (cacheSize_ == level) {
        reserveCache(level + 1);
        cache_[cacheSize_++] = entry;
    } else {
        // Deeper levels belonged to another parent.
        cache_[level] = entry;
        cacheSize_ = level + 1;
    }
}

bool DomXMLFile::parse(const char* data, size_t size, const char* path, bool reportErrors) {
    clearCache();
    document_.reset();
    document_ = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::COLLAPSE_WHITESPACE);
    crlf_ = false;
    // tinyxml2 turns CR LF into LF while parsing, so the line-end style has to be taken from the
    // raw bytes. One CR LF anywhere is enough, and inputs of 0 or 1 byte skip the loop.
    for (size_t i = 1; i < size; ++i) {
        if (data[i - 1] == '\r' && data[i] == '\n') {
            crlf_ = true;
            break;
        }
    }
    if (document_->Parse(data, size) == tinyxml2::XML_SUCCESS) {
        loaded_ = true;
        loadError_.clear();
        return true;
    }
    loaded_ = false;
    const char* name = path ? path : "";
    if (document_->ErrorID() == tinyxml2::XML_ERROR_EMPTY_DOCUMENT) {
        loadError_ = std::string(name) + ". XML_ERROR_EMPTY_DOCUMENT.";
    } else {
        // The error text belongs to the document, so it is copied into loadError_ before the
        // failed document is dropped below.
        const char* text = document_->ErrorStr();
        loadError_ = std::string(name) + ". " + (text ? text : "") + ".";
    }
    if (reportErrors) LOG_ERROR("Error: %s\n", loadError_.c_str());
    document_.reset();
    return false;
}

bool DomXMLFile::create(const char* path, const char* rootName) {
    clearCache();
    document_ = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    // The text goes without "<?" and "?>", which XMLPrinter adds when the declaration is written.
    document_->InsertFirstChild(document_->NewDeclaration(R"(xml version="1.0" encoding="utf-8" standalone="no")"));
    document_->InsertEndChild(document_->NewElement(rootName ? rootName : ""));
    path_ = path ? path : "";
    loaded_ = true;
    return true;
}

tinyxml2::XMLElement* DomXMLFile::resolvePath(const char* path, bool create, const char** attributeName,
                                              bool* wildcard) {
    if (attributeName) *attributeName = nullptr;
    if (wildcard) *wildcard = false;
    if (!document_ || !path) return nullptr;

    tinyxml2::XMLElement* root = document_->FirstChildElement();
    const char* end = segmentEnd(path);
    // The root segment is compared as it stands, without parseSegment, so neither "root(0)" nor
    // "*" matches an element named root.
    if (!root || !nameEquals(root->Name(), path, size_t(end - path))) return nullptr;
    if (cacheSize_ == 0) setCacheEntry(0, {root, 0, false});
    // A cache whose first level is another element belongs to a replaced tree.
    if (cache_[0].element != root) {
        clearCache();
        setCacheEntry(0, {root, 0, false});
    }

    tinyxml2::XMLElement* element = root;
    bool lastWildcard = false;
    const char* p = end;
    for (uint32_t level = 1; *p == '.'; ++level) {
        const char* begin = p + 1;
        p = segmentEnd(begin);
        Segment segment = parseSegment(begin, p);
        // A negative index such as "item(-1)" and an empty name as in "a..b" name no element, even
        // with create.
        if (segment.index < 0 || segment.nameLength == 0) return nullptr;
        lastWildcard = segment.wildcard;
        uint32_t n = static_cast<uint32_t>(segment.index > UINT32_MAX ? UINT32_MAX : segment.index);

        auto matches = [&](const tinyxml2::XMLElement* e) {
            return segment.wildcard || nameEquals(e->Name(), segment.name, segment.nameLength);
        };

        tinyxml2::XMLElement* parent = element;
        tinyxml2::XMLElement* start = parent->FirstChildElement();
        uint32_t skip = n;
        bool forward = true;
        bool updateCache = true;
        // A cached sibling is a usable starting point only when it hangs under the same parent and
        // was counted the same way: an index among "item" elements differs from one among elements
        // of any name.
        if (level < cacheSize_) {
            const CacheEntry& cached = cache_[level];
            if (cached.wildcard == segment.wildcard && cached.element->Parent() == parent &&
                (segment.wildcard || nameEquals(cached.element->Name(), segment.name, segment.nameLength))) {
                uint32_t c = cached.index;
                // d is the distance from the cached index c to the wanted n, and the cache is used
                // when that is shorter than counting from the first child. With c = 5, n = 6 gives
                // d = 1: start at the next sibling and skip 0 matches. n = 4 walks backwards
                // likewise, while n = 2 gives d = 3 and starts at the front.
                uint32_t d = c > n ? c - n : n - c;
                if (d == 0) {
                    start = cached.element;
                    skip = 0;
                    // Leaving the entry alone keeps the deeper levels, which setCacheEntry would
                    // cut off.
                    updateCache = false;
                } else if (d < n) {
                    if (c < n) {
                        start = cached.element->NextSiblingElement();
                    } else {
                        start = cached.element->PreviousSiblingElement();
                        forward = false;
                    }
                    skip = d - 1;
                }
            }
        }

        element = nullptr;
        for (tinyxml2::XMLElement* e = start; e; e = forward ? e->NextSiblingElement() : e->PreviousSiblingElement()) {
            if (!matches(e)) continue;
            if (skip == 0) {
                element = e;
                break;
            }
            --skip;
        }
        if (!element) {
            if (!create || segment.wildcard) return nullptr;
            std::string name(segment.name, segment.nameLength);
            // skip is what was still missing when the siblings ran out. For item(2) with one item
            // present it is 1, so the loop appends two and element ends as the one with index 2.
            // Appending at the end leaves the indexes of cached siblings right.
            for (uint64_t i = 0; i <= skip; ++i) {
                element = document_->NewElement(name.c_str());
                parent->InsertEndChild(element);
            }
        }
        if (updateCache) setCacheEntry(level, {element, n, segment.wildcard});
    }
    if (*p == '#' && attributeName) *attributeName = p + 1;
    if (wildcard) *wildcard = lastWildcard;
    return element;
}

// emptyWhenNoText has no effect on attributes: a missing one gives null. For elements the first
// direct text child counts, even when comments or child elements come before it.
const char* DomXMLFile::getValue(const char* path, bool emptyWhenNoText) {
    if (!usable() || !path) return nullptr;
    const char* attribute = nullptr;
    tinyxml2::XMLElement* element = resolvePath(path, false, &attribute, nullptr);
    if (!element) return nullptr;
    if (attribute) return element->Attribute(attribute);
    for (tinyxml2::XMLNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (tinyxml2::XMLText* text = child->ToText()) return text->Value();
    }
    return emptyWhenNoText ? "" : nullptr;
}

// Replaces the first text child and leaves other children alone; an element without text gets a
// new node at its end. A null value is ignored rather than clearing the text, and a '*' that
// matches nothing writes nothing.
void DomXMLFile::setValue(const char* path, const char* value) {
    if (!usable() || !path || !value) return;
    const char* attribute = nullptr;
    tinyxml2::XMLElement* element = resolvePath(path, true, &attribute, nullptr);
    if (!element) return;
    if (attribute) {
        element->SetAttribute(attribute, value);
        return;
    }
    for (tinyxml2::XMLNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (tinyxml2::XMLText* text = child->ToText()) {
            text->SetValue(value);
            return;
        }
    }
    element->InsertEndChild(document_->NewText(value));
}

void DomXMLFile::addComment(const char* path, const char* text) {
    if (!usable() || !path || !text) return;
    // No attribute output is asked for, so for "a.b#c" the comment goes into b.
    tinyxml2::XMLElement* element = resolvePath(path, true, nullptr, nullptr);
    if (element) element->InsertEndChild(document_->NewComment(text));
}

bool DomXMLFile::has(const char* path, bool* elementExists) {
    if (elementExists) *elementExists = false;
    if (!usable() || !path) return false;
    const char* attribute = nullptr;
    tinyxml2::XMLElement* element = resolvePath(path, false, &attribute, nullptr);
    // Lets a caller tell a missing attribute from a missing element: for "a.b#c" it is true when b
    // exists without c.
    if (elementExists) *elementExists = element != nullptr;
    if (!element) return false;
    return !attribute || element->FindAttribute(attribute) != nullptr;
}

bool DomXMLFile::remove(const char* path) {
    if (!usable() || !path) return false;
    const char* attribute = nullptr;
    tinyxml2::XMLElement* element = resolvePath(path, false, &attribute, nullptr);
    if (!element) return false;
    if (attribute) {
        if (!element->FindAttribute(attribute)) return false;
        element->DeleteAttribute(attribute);
        return true;
    }
    // The cache may hold this element or one below it, and the next resolvePath would read the
    // freed node through cached.element->Parent().
    clearCache();
    element->Parent()->DeleteChild(element);
    return true;
}

std::string DomXMLFile::toText() const {
    if (!document_) return {};
    TinyXMLPrinter printer(crlf_);
    printer.setForceBOM(true);
    document_->Accept(&printer);
    // output() returns a reference, so without the move the whole text would be copied out of the
    // local printer.
    return std::move(printer.printer().output());
}
