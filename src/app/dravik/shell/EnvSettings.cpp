/*
 * Moves the editor switches between an EnvSettings object and the XML settings document through
 * one table that pairs each document key with its member, so load and save use the same keys.
 */
#include "app/dravik/shell/EnvSettings.h"

#include "base/StringUtil.h"
#include "base/xml/DomXMLFile.h"

#include <strings.h>

namespace {
struct Field {
    const char* key;
    bool EnvSettings::*member;
};
// A new switch needs a row here as well as its member, or it is neither read nor written.
const Field fields[] = {
    {"dravik.envSettings#textHighlightCaseSensitive", &EnvSettings::textHighlightCaseSensitive},
    {"dravik.envSettings#textsFoldable", &EnvSettings::textsFoldable},
    {"dravik.envSettings#visibleWhiteSpaces", &EnvSettings::visibleWhiteSpaces},
    {"dravik.envSettings#visibleIndentations", &EnvSettings::visibleIndentations},
    {"dravik.envSettings#autoIndentation", &EnvSettings::autoIndentation},
    {"dravik.envSettings#xmlSchemaSpaceAutocompletion", &EnvSettings::xmlSchemaSpaceAutocompletion},
    {"dravik.envSettings#windowsLineEndings", &EnvSettings::windowsLineEndings},
};
}  // namespace

EnvSettings& EnvSettings::instance() {
    static EnvSettings settings;
    return settings;
}

void EnvSettings::load(EnvSettings& settings, DomXMLFile& document) {
    for (const Field& field : fields) {
        const char* value = document.getValue(field.key);
        // A missing key keeps the value the caller passed in, such as the member's default.
        if (!value) continue;
        if (StringUtil::equalsNoCase(value, "true"))
            settings.*field.member = true;
        else if (StringUtil::equalsNoCase(value, "false"))
            settings.*field.member = false;
    }
}

void EnvSettings::save(const EnvSettings& settings, DomXMLFile& document) {
    for (const Field& field : fields) document.setValue(field.key, settings.*field.member ? "true" : "false");
}
