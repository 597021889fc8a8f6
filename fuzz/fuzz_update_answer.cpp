// libs: base
// The update server's answer and the changelog file are outside input: the answer reader never
// reads past its text, and the changelog's seen part always starts at a line feed of the file
// (or is 0) while the stored line count equals the file's line feeds.
#include <cstdint>
#include <cstdlib>
#include <string>

// The shell library is a window library, left out of the fuzz build; these two files need only
// the core.
#include "app/dravik/shell/ChangelogState.cpp"
#include "app/dravik/shell/UpdateCheck.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t latest = 0;
    if (UpdateCheck::parseAnswer(text, latest))
        static_cast<void>(UpdateCheck::isUpdate(latest, UpdateCheck::installedVersion, size & 1));

    std::string digest;
    int32_t count = size > 0 ? static_cast<int32_t>(data[0]) - 8 : 0;
    ChangelogState::Result result = ChangelogState::evaluate(text, digest, count);
    if (!result.changed || digest.size() != 32) std::abort();
    if (result.seenStart != 0 && (result.seenStart >= size || text[result.seenStart] != '\n')) std::abort();
    if (count != ChangelogState::countLineFeeds(text)) std::abort();
    return 0;
}
