// libs: dravik_debug_session dravik_project base
// Arbitrary per-user project data: the breakpoint manager's load never crashes or leaks, whatever
// it loaded saves, and the saved form loads again into as many entries (data breakpoints are
// kept; line breakpoints need their files, which the fuzzer's paths seldom name).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dravik/debugger/session/BreakpointManager.h"
#include "base/xml/DomXMLFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DomXMLFile document;
    if (!document.parse(reinterpret_cast<const char*>(data), size, "user.xml", false)) return 0;
    BreakpointManager loaded;
    loaded.load(document);

    DomXMLFile saved;
    if (!saved.create("saved.xml", BreakpointManager::userDataRoot)) std::abort();
    loaded.save(saved);
    const std::string text = saved.toText();
    DomXMLFile again;
    if (!again.parse(text.data(), text.size(), "saved.xml", false)) std::abort();
    BreakpointManager reloaded;
    reloaded.load(again);
    if (reloaded.getEntries().size() > loaded.getEntries().size()) std::abort();
    loaded.removeAll();
    reloaded.removeAll();
    return 0;
}
