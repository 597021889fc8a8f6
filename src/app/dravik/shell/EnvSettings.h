#pragma once
// The editor switches, kept under "dravik.envSettings#" in the settings file.

class DomXMLFile;

struct EnvSettings {
    bool textHighlightCaseSensitive = false;
    bool textsFoldable = false;
    bool visibleWhiteSpaces = false;
    bool visibleIndentations = false;
    bool autoIndentation = true;
    bool xmlSchemaSpaceAutocompletion = true;
    // Documents that take the platform's line ending (LF) prefer CR LF instead, for games that want it.
    bool windowsLineEndings = false;

    static EnvSettings& instance();
    // "true" or "false" in any case set a field; anything else leaves it unchanged.
    static void load(EnvSettings& settings, DomXMLFile& document);
    static void save(const EnvSettings& settings, DomXMLFile& document);
};
