/*
 * Feeds Breakpad's stack walker with call frame information generated on demand from the ELF
 * images on disk. The three lookups build on each other: the first finds the file, the second
 * checks its build id and dumps the symbol text, and the third copies that text into a buffer the
 * supplier keeps. That buffer lives in buffers_ under the module's code file until FreeSymbolData,
 * a new request for the same file or the supplier's end.
 */
#include "app/crashreporter/report/ElfSymbolSupplier.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "base/FileUtil.h"
#include "base/StringUtil.h"

#include "common/linux/dump_symbols.h"
#include "common/linux/file_id.h"
#include "common/memory_allocator.h"
#include "google_breakpad/processor/code_module.h"

using google_breakpad::CodeModule;
using google_breakpad::SystemInfo;

namespace {

// Takes copies, because toLower changes its argument in place.
bool sameHexIgnoringCase(std::string a, std::string b) {
    StringUtil::toLower(a);
    StringUtil::toLower(b);
    return a == b;
}

}  // namespace

NativeElfSymbolSupplier::~NativeElfSymbolSupplier() = default;

std::string NativeElfSymbolSupplier::readBuildId(const std::string& path) {
    // Supplies the memory of identifier and must therefore outlive it.
    google_breakpad::PageAllocator allocator;
    google_breakpad::auto_wasteful_vector<uint8_t, google_breakpad::elf::kDefaultBuildIdSize> identifier(&allocator);
    google_breakpad::elf::FileID id(path.c_str());
    if (!id.ElfFileIdentifier(identifier) || identifier.empty()) return {};
    return google_breakpad::elf::FileID::ConvertIdentifierToString(identifier);
}

NativeElfSymbolSupplier::SymbolResult NativeElfSymbolSupplier::GetSymbolFile(const CodeModule* module,
                                                                             const SystemInfo* system_info,
                                                                             std::string* symbol_file) {
    if (!module || !symbol_file || module->code_file().empty()) return NOT_FOUND;
    // Cleared first, so a module whose file is missing leaves an empty path and not one from an
    // earlier call.
    symbol_file->clear();
    const std::string path = module->code_file();
    // Regular files only: a dump may name a device or a pipe, which must not be opened.
    if (FileUtil::getPathType(path.c_str()) == 1) *symbol_file = path;
    return symbol_file->empty() ? NOT_FOUND : FOUND;
}

NativeElfSymbolSupplier::SymbolResult NativeElfSymbolSupplier::GetSymbolFile(const CodeModule* module,
                                                                             const SystemInfo* system_info,
                                                                             std::string* symbol_file,
                                                                             std::string* symbol_data) {
    SymbolResult result = GetSymbolFile(module, system_info, symbol_file);
    // Without a place for the text this is the path lookup alone, and the build id is not
    // compared.
    if (result != FOUND || !symbol_data) return result;

    std::string buildId = readBuildId(*symbol_file);
    // An image from another build has its code at other offsets, so its unwind records would
    // mislead the walker. symbol_file keeps the path in this case, while symbol_data is not
    // touched.
    if (buildId.empty() || !sameHexIgnoringCase(buildId, module->code_identifier())) return NOT_FOUND;

    std::ostringstream text;
    std::string name = symbol_file->substr(symbol_file->rfind('/') + 1);
    // Asks for call frame information only; the signature works with module offsets and needs no
    // function names or lines.
    google_breakpad::DumpOptions options(::CFI, false, false);
    if (!google_breakpad::WriteSymbolFile(*symbol_file, name, "Linux", std::vector<std::string>(), options, text))
        return NOT_FOUND;
    *symbol_data = text.str();
    return FOUND;
}

NativeElfSymbolSupplier::SymbolResult NativeElfSymbolSupplier::GetCStringSymbolData(const CodeModule* module,
                                                                                    const SystemInfo* system_info,
                                                                                    std::string* symbol_file,
                                                                                    char** symbol_data,
                                                                                    size_t* symbol_data_size) {
    std::string text;
    SymbolResult result = GetSymbolFile(module, system_info, symbol_file, &text);
    if (result != FOUND || !symbol_data || !symbol_data_size) return result;
    // One byte more for the terminating zero, which the reported size includes: 10 characters of
    // text give a size of 11.
    auto buffer = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    *symbol_data = buffer.get();
    *symbol_data_size = text.size() + 1;
    // Moving the unique_ptr does not move the characters, so the pointer handed out above stays
    // valid. An earlier buffer for the same code file is freed here, which ends the pointers to
    // it.
    buffers_[module->code_file()] = std::move(buffer);
    return FOUND;
}

// Frees the buffer by code file, so another module object with the same file reaches it too. A
// file without a buffer is no error.
void NativeElfSymbolSupplier::FreeSymbolData(const CodeModule* module) {
    if (module) buffers_.erase(module->code_file());
}
