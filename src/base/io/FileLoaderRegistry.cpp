/*
 * Finds and opens files through a list of loaders and passes I/O errors on to listeners. open()
 * and exists() ask the loaders in ascending priority value and stop at the first success, while
 * listDirectory() lets each loader add to the same list. The registry deletes its loaders at the
 * end but leaves listeners to their owners. Its lock stays held while loader and listener code
 * runs, so a slow one holds up other threads.
 */
#include "base/io/FileLoaderRegistry.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <unordered_set>

#include "base/io/NativeFile.h"

FileLoaderRegistry& FileLoaderRegistry::instance() {
    // Built on first use (also during static initialisation of other objects), lives until exit.
    static FileLoaderRegistry registry;
    return registry;
}

FileLoaderRegistry::~FileLoaderRegistry() {
    for (IFileLoader* loader : loaders_) delete loader;
}

void FileLoaderRegistry::addLoader(IFileLoader* loader) {
    if (!loader) return;
    std::lock_guard<Lock> guard(lock_);
    loaders_.push_back(loader);
    // The stable sort keeps loaders of equal priority in the order they were added, which decides
    // who is asked first.
    std::stable_sort(loaders_.begin(), loaders_.end(),
                     [](const IFileLoader* a, const IFileLoader* b) { return a->getPriority() < b->getPriority(); });
}

File* FileLoaderRegistry::open(const char* path, int mode) {
    if (!path) return nullptr;
    std::lock_guard<Lock> guard(lock_);
    for (IFileLoader* loader : loaders_) {
        if (File* file = loader->open(path, mode)) return file;
    }
    return nullptr;
}

bool FileLoaderRegistry::exists(const char* path) {
    if (!path) return false;
    std::lock_guard<Lock> guard(lock_);
    for (IFileLoader* loader : loaders_) {
        if (loader->exists(path)) return true;
    }
    return false;
}

void FileLoaderRegistry::listDirectory(const char* path, std::vector<DirEntry>& entries) {
    if (!path) return;
    std::lock_guard<Lock> guard(lock_);
    for (IFileLoader* loader : loaders_) loader->listDirectory(path, entries);
}

void FileLoaderRegistry::addIOErrorListener(IIOErrorListener* listener) {
    if (!listener) return;
    std::lock_guard<Lock> guard(lock_);
    // A listener added twice is still told once per error.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void FileLoaderRegistry::removeIOErrorListener(IIOErrorListener* listener) {
    std::lock_guard<Lock> guard(lock_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void FileLoaderRegistry::notifyIOError(const char* path, bool isWrite) {
    // A listener that removes itself takes lock_ again on this thread, so this relies on Lock
    // allowing nested locking.
    std::lock_guard<Lock> guard(lock_);
    // A copy, so that a listener may remove itself.
    std::vector<IIOErrorListener*> listeners = listeners_;
    for (IIOErrorListener* listener : listeners) listener->onIOError(path ? path : "", isWrite);
}

// A used-up quota counts as a full disk, since both mean there is no room to write.
bool FileLoaderRegistry::isDiskFullError(int error) { return error == ENOSPC || error == EDQUOT; }

bool FileLoaderRegistry::isCorruptError(int error) { return error == EIO || error == EUCLEAN || error == EBADMSG; }

File* NativeFileLoader::open(const char* path, int mode) {
    auto* file = new NativeFile();
    // Only an opened file leaves this method; null lets the registry go on to the next loader.
    if (file->open(path, mode, true)) return file;
    delete file;
    return nullptr;
}

bool NativeFileLoader::exists(const char* path) { return path && FileUtil::getPathType(path) == 1; }

void NativeFileLoader::listDirectory(const char* path, std::vector<DirEntry>& entries) {
    if (!path) return;
    // With nothing listed yet no name can clash, so the set of names is not needed.
    if (entries.empty()) {
        FileUtil::listDirectory(path, entries);
        return;
    }
    // Names listed by earlier loaders win: if "a.txt" is already in entries, the one found here is
    // dropped. This matches open(), where the earlier loader is asked first.
    std::vector<DirEntry> own;
    FileUtil::listDirectory(path, own);
    std::unordered_set<std::string> known;
    for (const DirEntry& e : entries) known.insert(e.name);
    for (DirEntry& e : own) {
        if (!known.count(e.name)) entries.push_back(std::move(e));
    }
}
