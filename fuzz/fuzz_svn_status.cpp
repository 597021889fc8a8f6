// libs: dravik_project base
// Arbitrary "svn status --xml" output: reading it never crashes, every change it yields is
// consistent with its path and root, and an item state that could not be read claims nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/dravik/project/SvnStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: length of the working-copy root that follows; the rest is svn's output.
    size_t rootLength = std::min<size_t>(data[0], size - 1);
    const std::string root(reinterpret_cast<const char*>(data + 1), rootLength);
    const char* xml = reinterpret_cast<const char*>(data + 1 + rootLength);
    const size_t xmlSize = size - 1 - rootLength;

    std::vector<SvnChange> changes;
    SvnStatus::readChanges(xml, xmlSize, root, changes);
    for (const SvnChange& change : changes) {
        if (change.status < 0 || change.status > 6) std::abort();
        if (change.root != root) std::abort();
        // The file name ends the path; the folder text lies inside it.
        if (change.fileName.size() > change.path.size() ||
            change.path.compare(change.path.size() - change.fileName.size(), std::string::npos, change.fileName) != 0)
            std::abort();
        if (!change.subFolder.empty() && change.path.find(change.subFolder) == std::string::npos) std::abort();
    }

    SvnItemState state;
    if (!SvnStatus::readItemState(xml, xmlSize, state) && (state.versioned || state.inRepository || state.locked))
        std::abort();
    // Unversioned and added items are never reported as being in the repository.
    if (!state.versioned && state.inRepository) std::abort();
    return 0;
}
