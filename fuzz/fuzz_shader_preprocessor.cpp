// libs: dravik_shadertools base
// Runs arbitrary text through the shader preprocessor on the C-like test syntax, with every
// directive and an include callback that serves the same text again (so a file that includes
// itself nests until the frame bound stops it). Warnings are on, so their paths run too.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/support/ShaderTestSyntax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ShaderPreprocessorRunner runner(size % 3 == 0   ? ShaderPreprocessorRunner::LineKeeping::None
                                    : size % 3 == 1 ? ShaderPreprocessorRunner::LineKeeping::Newlines
                                                    : ShaderPreprocessorRunner::LineKeeping::LineDirectives);
    // Enough steps to pass over the text a couple of times: a step may scan far ahead (a macro's
    // arguments), so more only repeats the same paths more slowly.
    runner.preprocessor.setStepLimit(1000 + 2 * size);
    runner.preprocessor.setIncludeCallback([&text](const std::string& path, bool, const char*, std::string& out) {
        out = path.find("self") != std::string::npos ? text : std::string("#define INCLUDED 1\nINCLUDED\n");
        return true;
    });
    bool ok = false;
    const std::string output = runner.run(text, &ok);
    // A failed run says so at the end of its output.
    static const std::string failedText = "Preprocessor failed, check log";
    if (!ok && (output.size() < failedText.size() ||
                output.compare(output.size() - failedText.size(), failedText.size(), failedText) != 0))
        abort();
    return 0;
}
