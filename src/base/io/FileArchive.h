#pragma once
// A read-only collection of named files (a ZIP archive).

#include "base/io/File.h"

class FileArchive {
public:
    virtual ~FileArchive() = default;
    // The archive was opened and recognised.
    virtual bool isOpen() const = 0;
    // A new file holding the entry, owned by the caller, or null.
    [[nodiscard]] virtual File* openFile(const char* name) = 0;
    // An entry of exactly that name (case-sensitive) exists.
    virtual bool exists(const char* name) = 0;
};
