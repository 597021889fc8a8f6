#pragma once
// The shader tooling's start-up tables (the preprocessor's default character sets, the
// shading-language rule and translation tables, the interned reserved words) are built during
// static initialisation of their own files. A program links them only when it refers to them:
// calling this from start-up keeps them in and checks that they were built.

namespace ShaderToolsStartUp {

// True when the default character sets and the shading-language tables hold their built-in
// contents.
[[nodiscard]] bool tablesBuilt();

}  // namespace ShaderToolsStartUp
