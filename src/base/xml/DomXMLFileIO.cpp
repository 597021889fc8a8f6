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

namespace {

// A hidden name beside the target, unique within the process and across processes.
std::string temporaryPathFor(const std::string& path) {
    static std::atomic<uint32_t> counter{0};
    std::string folder;
    PathUtil::getParentPath(path, folder, true);
    std::string name;
    PathUtil::getFileName(path, name, true);
    return folder + "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

}  // namespace

bool DomXMLFile::load(const char* path) {
    if (!path) return loaded_;
    std::unique_ptr<File> file(FileLoaderRegistry::instance().open(path, NativeFile::modeRead));
    if (!file) {
        LOG_ERROR("Error: Failed to open xml file '%s'.\n", path);
        return loaded_;
    }
    int64_t size = file->getSize();
    if (size < 1) {
        LOG_ERROR("Error: Trying to open empty xml file '%s'.\n", path);
        return loaded_;
    }
    if (size > std::numeric_limits<int32_t>::max()) {
        LOG_ERROR("Error: Xml file '%s' is too large.\n", path);
        return loaded_;
    }
    std::unique_ptr<char[]> data(new (std::nothrow) char[size_t(size)]);
    if (!data) return loaded_;
    if (file->read(data.get(), uint32_t(size)) != size) return loaded_;
    path_ = path;
    parse(data.get(), size_t(size), path, true);
    return loaded_;
}

bool DomXMLFile::save() {
    if (path_.empty() || !usable()) return false;
    std::string text = toText();
    std::string temporary = temporaryPathFor(path_);

    std::unique_ptr<File> file(FileLoaderRegistry::instance().open(temporary.c_str(), NativeFile::modeCreateNew));
    if (!file) {
        LOG_ERROR("Error: Failed to save xml file '%s': cannot create '%s'.\n", path_.c_str(), temporary.c_str());
        return false;
    }
    bool written = text.size() <= uint32_t(std::numeric_limits<int32_t>::max()) &&
                   (text.empty() || file->write(text.data(), uint32_t(text.size())) == int32_t(text.size()));
    int error = errno;
    file.reset();
    if (!written) {
        FileUtil::deleteFile(temporary);
        LOG_ERROR("Error: Failed to save xml file '%s': write failed (%s).\n", path_.c_str(), std::strerror(error));
        return false;
    }
    if (!FileUtil::replaceFile(temporary, path_)) {
        error = errno;
        FileUtil::deleteFile(temporary);
        LOG_ERROR("Error: Failed to save xml file '%s': cannot replace it (%s).\n", path_.c_str(), std::strerror(error));
        return false;
    }
    return true;
}
