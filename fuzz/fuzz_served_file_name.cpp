// libs: dravik_debugger
// Names a game asks the file service for: whatever the name, the path handed to the file layer
// is empty (refused) or lies inside the served root.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dravik/debugger/TCPDebugInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A root that does not exist on disk keeps the check lexical and the run free of file I/O.
    static const std::string root = "/nonexistent-dravik-root/served";
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string path = TCPDebugInterface::confinedPath(root, name);
    if (path.empty()) return 0;
    if (path != root && path.compare(0, root.size() + 1, root + "/") != 0) std::abort();
    const std::string rest = path.substr(root.size());
    if (rest.find("/../") != std::string::npos || (rest.size() >= 3 && rest.compare(rest.size() - 3, 3, "/..") == 0))
        std::abort();
    if (rest.find('\0') != std::string::npos || rest.find('\\') != std::string::npos) std::abort();
    return 0;
}
