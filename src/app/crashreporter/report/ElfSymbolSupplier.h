#pragma once
// Unwind data for Breakpad's stack walker from the module images on this computer, in place of
// symbol files: a module whose code file exists and whose build id equals the dump's code
// identifier (compared without case) gets its call frame information as symbol text ("STACK CFI
// INIT" / "STACK CFI" records), made by Breakpad's own symbol dumper. A missing, changed or
// unreadable image only means the walker gets no unwind data for it.

#include <map>
#include <memory>
#include <string>

#include "google_breakpad/processor/symbol_supplier.h"

class NativeElfSymbolSupplier : public google_breakpad::SymbolSupplier {
public:
    NativeElfSymbolSupplier() = default;
    ~NativeElfSymbolSupplier() override;

    // Found when the module's code file is an existing file; symbol_file is then its path.
    SymbolResult GetSymbolFile(const google_breakpad::CodeModule* module,
                               const google_breakpad::SystemInfo* system_info, std::string* symbol_file) override;
    // As above, and symbol_data receives the image's unwind data when its build id matches.
    SymbolResult GetSymbolFile(const google_breakpad::CodeModule* module,
                               const google_breakpad::SystemInfo* system_info, std::string* symbol_file,
                               std::string* symbol_data) override;
    // The symbol text in a buffer this supplier owns until FreeSymbolData (or its end).
    SymbolResult GetCStringSymbolData(const google_breakpad::CodeModule* module,
                                      const google_breakpad::SystemInfo* system_info, std::string* symbol_file,
                                      char** symbol_data, size_t* symbol_data_size) override;
    void FreeSymbolData(const google_breakpad::CodeModule* module) override;

    // The build id of an ELF image as upper-case hex (Breakpad's form), empty when it has none
    // or cannot be read.
    static std::string readBuildId(const std::string& path);

private:
    std::map<std::string, std::unique_ptr<char[]>> buffers_;  // by code file
};
