#pragma once
// Reading of "svn status --xml": the changes of a working copy and the full status of one item.
// No windows and no processes: the Subversion client feeds it svn's standard output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SvnChange {
    // 0 added, 1 modified, 2 deleted, 3 conflicted, 4 external, 5 missing, 6 anything else.
    int32_t status = 6;
    std::string path;       // '/' separators
    std::string subFolder;  // between the root and the file name
    std::string root;
    std::string fileName;
};

// What one item's "svn status -u --xml" says.
struct SvnItemState {
    bool inRepository = true;  // false when unversioned or only added
    bool versioned = true;     // false only when unversioned
    bool modified = false;     // added or modified
    int32_t revision = 0;      // the working revision; 0 when none is given
    bool locked = false;       // a lock in the repository
    std::string lockOwner;
    std::string lockCreated;
};

namespace SvnStatus {

// Appends one change per entry that has a wc-status and whose path has an extension, from the
// "target" and "changelist" elements of the status document; root is the working copy the
// paths lie in ('/' separators), the folder text is the part between it and the file name.
void readChanges(const char* xml, size_t size, const std::string& root, std::vector<SvnChange>& changes);

// Reads the first target entry. Output that is empty or not XML says nothing is known: neither
// versioned nor in the repository, and false is returned.
bool readItemState(const char* xml, size_t size, SvnItemState& state);

}  // namespace SvnStatus
