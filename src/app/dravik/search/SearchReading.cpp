// Reading texts: plain files, open documents and archive entries, for the text search and for the
// editors.

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/dravik/search/SearchEngine.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/io/NativeFile.h"
#include "base/io/ZIPFileArchive.h"

namespace {

void stripByteOrderMark(std::string& text) {
    if (text.size() >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF)
        text.erase(0, 3);
}

// Reads a file whole into text; false on a short read or an error.
bool readWhole(File& file, int64_t size, std::string& text) {
    text.resize(size_t(size));
    int64_t done = 0;
    while (done < size) {
        uint32_t chunk = uint32_t(std::min<int64_t>(size - done, 1 << 30));
        int32_t got = file.read(text.data() + done, chunk);
        if (got <= 0) break;
        done += got;
    }
    if (done == size) return true;
    text.clear();
    return false;
}

// Reads a plain file whole. False when it cannot be opened, is empty, or a read comes up short.
bool readPlainFile(const std::string& path, std::string& text, bool& opened, int64_t& size) {
    NativeFile file;
    size = -1;
    opened = file.open(path.c_str(), NativeFile::modeRead, false);
    if (!opened) return false;
    size = file.getSize();
    if (size <= 0) return false;
    if (readWhole(file, size, text)) return true;
    // A damaged file or disk is told to the I/O-error listeners, as the core's other readers do.
    if (FileLoaderRegistry::isCorruptError(errno)) FileLoaderRegistry::instance().notifyIOError(path.c_str(), false);
    return false;
}

// A text search reads thousands of plain files named exactly as listed: open, size, read and
// close and nothing else (non-blocking, so a pipe cannot hang the open; only regular files are
// read). Anything unusual - a name not found as written, which the core's file finds without
// regard to case - goes through the core's file.
bool readListedFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        bool opened = false;
        int64_t size = 0;
        return errno == ENOENT && readPlainFile(path, text, opened, size);
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (ok) {
        text.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += size_t(got);
        }
        ok = done == text.size();
        if (!ok) {
            if (FileLoaderRegistry::isCorruptError(errno))
                FileLoaderRegistry::instance().notifyIOError(path.c_str(), false);
            text.clear();
        }
    }
    ::close(fd);
    return ok;
}

// Archive entries are read whole; a larger one (an archive bomb, or no text to search) is
// skipped with a log line naming archive and entry.
constexpr uint64_t maxArchiveEntrySize = 64 * 1024 * 1024;

// True when the entry is listed at a size the reader accepts: one that still cannot be read is
// damaged, not skipped.
bool listedWithinLimit(ZIPFileArchive& archive, const std::string& entryName) {
    std::vector<DirEntry> entries;
    archive.listEntries(entries);
    for (const DirEntry& e : entries)
        if (e.name == entryName) return e.size <= maxArchiveEntrySize;
    return false;
}

bool readArchiveEntry(const std::string& archivePath, const std::string& entryName, std::string& text) {
    ZIPFileArchive archive(archivePath.c_str());
    if (!archive.isOpen()) {
        // A file that is there but is no readable archive is a damaged one.
        NativeFile probe;
        if (probe.open(archivePath.c_str(), NativeFile::modeRead, false))
            FileLoaderRegistry::instance().notifyIOError(archivePath.c_str(), false);
        return false;
    }
    auto position = archive.findEntry(entryName.c_str());
    if (!position) return false;
    ZIPFile file(archive, entryName.c_str(), *position, archive.getModificationTime(), maxArchiveEntrySize);
    if (!file.isOpen()) {
        if (listedWithinLimit(archive, entryName))
            FileLoaderRegistry::instance().notifyIOError(archivePath.c_str(), false);
        return false;
    }
    int64_t size = file.getSize();
    text.clear();
    if (size < 1 || !readWhole(file, size, text)) return false;
    // Archive entries are read as C text: the first NUL ends them.
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return true;
}

}  // namespace

bool SearchEngine::readEntryContent(const SearchFileEntry& entry, std::string& text) {
    bool ok = false;
    switch (entry.source) {
        case PlainFile: ok = readListedFile(entry.path, text); break;
        case OpenDocument:
            text = entry.text;
            ok = true;
            break;
        case ArchiveEntry: ok = readArchiveEntry(entry.archivePath, entry.entryName, text); break;
        default: return false;
    }
    if (ok) stripByteOrderMark(text);
    return ok;
}

bool SearchEngine::readFile(const std::string& path, SearchFileEntry& entry) {
    std::string text;
    bool opened = false;
    int64_t size = 0;
    if (readPlainFile(path, text, opened, size)) {
        entry.source = PlainFile;
        entry.path = path;
        entry.fileKind = SearchUtil::getFileKind(path);
        entry.text = std::move(text);
        return true;
    }
    // An empty file is an empty document (the entry stays as passed); a failed read is a failure.
    if (opened) return size == 0;
    SearchFileEntry located;
    if (!locateFile(path, located)) return false;
    const bool read = readEntryContent(located, located.text);
    if (!read) located.text.clear();
    entry = std::move(located);  // a failed read still tells where the file is (an archive entry)
    return read;
}
