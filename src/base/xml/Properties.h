#pragma once
// Property trees addressed by dotted paths: "root.list.item(2)#name". See DomXMLFile for the
// path syntax.

class Properties {
public:
    virtual ~Properties() = default;
    // The text at path, or null when it is missing; with emptyWhenNoText an element that
    // exists without text gives "". The text stays valid until the value changes.
    virtual const char* getValue(const char* path, bool emptyWhenNoText = false) = 0;
    // Sets the text at path, creating every missing element on the way.
    virtual void setValue(const char* path, const char* value) = 0;
    virtual void addComment(const char* path, const char* text) = 0;
    virtual bool has(const char* path, bool* elementExists = nullptr) = 0;
    virtual bool remove(const char* path) = 0;
    [[nodiscard]] virtual bool save() = 0;
};

class AttributedProperties : public Properties {};
