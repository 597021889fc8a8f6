// Reading and saving DomXMLFile documents through the file-loader registry.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/PathUtil.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"
#include "base/xml/DomXMLFile.h"

// Returns loaded_ rather than success: a file that fails before parsing leaves the earlier
// document, and the result is then still true, with the reason in loadError_. Once the bytes are
// read, parse replaces that document even if the new text is malformed.
bool DomXMLFile::load(const char* path) {
    if (!path) return loaded_;
    loadError_.clear();
    auto fail = [this](std::string reason) {
        LOG_ERROR("Error: %s\n", reason.c_str());
        loadError_ = std::move(reason);
        return loaded_;
    };
    std::unique_ptr<File> file(FileLoaderRegistry::instance().open(path, NativeFile::modeRead));
    if (!file) return fail(std::string("Failed to open xml file '") + path + "'.");
    int64_t size = file->getSize();
    if (size < 1) return fail(std::string("Trying to open empty xml file '") + path + "'.");
    if (size > std::numeric_limits<int32_t>::max()) return fail(std::string("Xml file '") + path + "' is too large.");
    std::unique_ptr<char[]> data(new (std::nothrow) char[size_t(size)]);
    if (!data) return fail(std::string("Not enough memory to read xml file '") + path + "'.");
    // A short read counts as a failure, so parse does not see a partly filled buffer.
    if (file->read(data.get(), uint32_t(size)) != size)
        return fail(std::string("Failed to read xml file '") + path + "'.");
    path_ = path;
    parse(data.get(), size_t(size), path, true);
    return loaded_;
}

bool DomXMLFile::save() {
    if (path_.empty() || !usable()) return false;
    std::string text = toText();
    if (text.size() > uint32_t(std::numeric_limits<int32_t>::max()) ||
        !FileUtil::replaceFile(path_, text.data(), text.size())) {
        // replaceFile does not run for an oversized text, so errno would say nothing about it and
        // EFBIG takes its place.
        int error = text.size() > uint32_t(std::numeric_limits<int32_t>::max()) ? EFBIG : errno;
        LOG_ERROR("Error: Failed to save xml file '%s': %s.\n", path_.c_str(), std::strerror(error));
        return false;
    }
    return true;
}
