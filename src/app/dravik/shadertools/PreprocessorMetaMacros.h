/*
 * Stamps out one handler class per directive from a single macro, so the classes share the
 * PreprocessorMetaMacro interface and differ only in name, declared argument count and the body of
 * execute. The classes hold no fields: execute is handed the preprocessor it works on, and its
 * arguments arrive as start and end positions. A new directive therefore needs a line here, its
 * own out-of-line execute and an entry in addStandardDirectives.
 */
#pragma once
// The 15 directives of the preprocessor. Stateless: one instance of each serves every
// preprocessor (Preprocessor::addStandardDirectives enters them).

#include "app/dravik/shadertools/Preprocessor.h"

// The second parameter becomes the result of argumentCount, so Define reports 2 and Endif 0.
#define DRAVIK_DECLARE_META_MACRO(Class, declaredArguments)                                                \
    class Class : public PreprocessorMetaMacro {                                                           \
    public:                                                                                                \
        bool execute(Preprocessor& preprocessor, uint32_t arg1Start, uint32_t arg1End, uint32_t arg2Start, \
                     uint32_t arg2End, int32_t argCount, uint32_t paramCount, const uint32_t* paramStarts, \
                     const uint32_t* paramEnds) override;                                                  \
        int32_t argumentCount() const override { return declaredArguments; }                               \
    };

// No semicolon follows these lines, because the expansion already ends the class with one.
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroDefine, 2)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroUndef, 1)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroIfdef, 1)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroIfndef, 1)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroElse, 0)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroEndif, 0)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroDefeval, 2)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroEval, 1)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroIf, 1)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroElif, 1)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroFor, 1)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroLine, 2)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroPushLine, 0)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroPopLine, 0)
DRAVIK_DECLARE_META_MACRO(PreprocessorMetaMacroInclude, 1)

#undef DRAVIK_DECLARE_META_MACRO
