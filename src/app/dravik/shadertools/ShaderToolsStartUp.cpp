/*
 * Probes one known element of each start-up table; the calls themselves are the references that
 * make the linker keep the files defining those tables.
 */
#include "app/dravik/shadertools/ShaderToolsStartUp.h"

#include "app/dravik/shadertools/ArenaString.h"
#include "app/dravik/shadertools/Preprocessor.h"
#include "app/dravik/shadertools/ShadingLanguageTables.h"

namespace ShaderToolsStartUp {

bool tablesBuilt() {
    const bool charSets = defaultOperatorChars().contains('+') && defaultBracketChars().contains('(') &&
                          defaultIdentifierChars().contains('_');
    // A translation table holding just its end row fails here, since that row's name is null.
    const bool tables = !ShadingLanguageTables::identityRules().empty() &&
                        ShadingLanguageTables::translationTable()[0].name != nullptr &&
                        InternedStringTable::instance().size() > 0;
    return charSets && tables;
}

}  // namespace ShaderToolsStartUp
