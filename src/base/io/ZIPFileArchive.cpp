/*
 * Feeds minizip from a File through two cached windows and turns archive entries into memory
 * files. A ZIPFile constructor selects minizip's current entry, which readCurrentEntry() checks,
 * inflates and hands over as an array for adopt(). minizip's own reads and seeks come back through
 * the IO table to readSource() and seekSource(), which share logicalOffset_ and the window fields.
 * The current entry is shared too: select it right before reading it. Nothing here takes a lock,
 * so calls on one archive must not overlap.
 */
#include "base/io/ZIPFileArchive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Log.h"

namespace {

constexpr uint32_t windowSize = 0x8000;
constexpr uint32_t maxListedNameLength = 2047;
// zlib's deflate never packs more than 1032 bytes into one.
constexpr uint64_t maxDeflateRatio = 1032;
// The first buffer of an entry's data; it doubles as more arrives.
constexpr uint32_t firstReadSize = 256 * 1024;

unzFile handle(void* unzip) { return static_cast<unzFile>(unzip); }

// Hosts whose external attributes carry DOS attribute bits: MS-DOS/FAT, Macintosh, NTFS, VFAT.
bool hostHasDosAttributes(unsigned host) { return host == 0 || host == 7 || host == 11 || host == 14; }

}  // namespace

// minizip's I/O table; the archive is both the opaque value and the stream.
struct ZIPFileArchive::IO {
    static voidpf open(voidpf opaque, const void*, int) { return opaque; }
    static uLong read(voidpf opaque, voidpf, void* buffer, uLong size) {
        return static_cast<ZIPFileArchive*>(opaque)->readSource(buffer, uint32_t(std::min<uLong>(size, UINT32_MAX)));
    }
    static uLong write(voidpf, voidpf, const void*, uLong) { return 0; }
    static ZPOS64_T tell(voidpf opaque, voidpf) { return static_cast<ZIPFileArchive*>(opaque)->logicalOffset_; }
    static long seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
        return static_cast<ZIPFileArchive*>(opaque)->seekSource(offset, origin);
    }
    static int close(voidpf, voidpf) { return 0; }
    // minizip asks only after a read came up short, and otherwise takes the missing bytes of a
    // header field as zeros: a cut-off archive would open as a valid, empty one. Every read
    // minizip makes has an exact length, so a short one means the archive ends too early.
    static int error(voidpf opaque, voidpf) {
        auto* archive = static_cast<ZIPFileArchive*>(opaque);
        return archive->readError_ || archive->lastReadShort_ ? -1 : 0;
    }
};

ZIPFileArchive::ZIPFileArchive(const char* path) : path_(path ? path : ""), window_(new uint8_t[windowSize]) {
    source_ = &nativeSource_;
    if (path && nativeSource_.open(path, NativeFile::modeRead, false)) openArchive();
}

ZIPFileArchive::ZIPFileArchive(std::unique_ptr<File> source, const char* name)
    : otherSource_(std::move(source)), path_(name ? name : ""), window_(new uint8_t[windowSize]) {
    // Without a source the closed nativeSource_ takes its place, so source_ is never null and the
    // archive simply stays closed.
    source_ = otherSource_ ? otherSource_.get() : &nativeSource_;
    if (source_->isOpen()) openArchive();
}

ZIPFileArchive::~ZIPFileArchive() {
    if (unzip_) unzClose(handle(unzip_));  // also closes an entry still open in it
}

void ZIPFileArchive::openArchive() {
    zlib_filefunc64_def io{};
    io.zopen64_file = &IO::open;
    io.zread_file = &IO::read;
    io.zwrite_file = &IO::write;
    io.ztell64_file = &IO::tell;
    io.zseek64_file = &IO::seek;
    io.zclose_file = &IO::close;
    io.zerror_file = &IO::error;
    io.opaque = this;
    // minizip already reads through source_ and window_ during this call, so both must be set
    // before. It copies the table, so the local io may go away.
    unzip_ = unzOpen2_64(path_.c_str(), &io);
    modificationTime_ = source_->getModificationTime();
}

// Reopens the native file by path if it is no longer open, dropping both windows and the error
// flag because they describe the earlier open. A source passed in has no path to reopen by, so
// this fails.
bool ZIPFileArchive::ensureSource() {
    if (source_->isOpen()) return true;
    if (source_ != &nativeSource_ || !nativeSource_.open(path_.c_str(), NativeFile::modeRead, false)) return false;
    windowFill_ = windowPosition_ = 0;
    spareFill_ = 0;
    readError_ = false;
    return true;
}

uint32_t ZIPFileArchive::readSource(void* buffer, uint32_t count) {
    uint32_t copied = readWindow(buffer, count);
    // Set anew by each read, since IO::error() asks about the latest one; readError_ stays set
    // until ensureSource() reopens the file.
    lastReadShort_ = copied < count;
    return copied;
}

uint32_t ZIPFileArchive::readWindow(void* buffer, uint32_t count) {
    uint32_t copied = 0;
    while (copied < count) {
        // Byte windowPosition_ of the window is the byte at logicalOffset_, and both advance
        // together below. An exhausted window is refilled from that offset; only here does the
        // source itself seek.
        if (windowPosition_ >= windowFill_) {
            if (!source_->seek(logicalOffset_)) {
                readError_ = true;
                break;
            }
            int32_t n = source_->read(window_.get(), windowSize);
            if (n < 0) {
                readError_ = true;
                break;
            }
            if (n == 0) break;
            windowFill_ = uint32_t(n);
            windowPosition_ = 0;
        }
        uint32_t chunk = std::min(windowFill_ - windowPosition_, count - copied);
        std::memcpy(static_cast<uint8_t*>(buffer) + copied, window_.get() + windowPosition_, chunk);
        windowPosition_ += chunk;
        logicalOffset_ += chunk;
        copied += chunk;
    }
    return copied;
}

long ZIPFileArchive::seekSource(uint64_t offset, int origin) {
    uint64_t target;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: target = offset; break;
        case ZLIB_FILEFUNC_SEEK_CUR: target = logicalOffset_ + offset; break;
        case ZLIB_FILEFUNC_SEEK_END: {
            int64_t size = source_->getSize();
            if (size < 0) return -1;
            target = uint64_t(size) + offset;
            break;
        }
        default: return -1;
    }
    // At offset 40000 with windowPosition_ 7232 the window starts at 32768; a seek to 33000 then
    // lands inside it, at position 232.
    const uint64_t windowStart = logicalOffset_ - windowPosition_;
    if (target >= windowStart && target < windowStart + windowFill_) {
        windowPosition_ = uint32_t(target - windowStart);
    } else {
        // The current window becomes the spare one; the old spare comes back when it holds the
        // target, else the next read fills a window at the target.
        if (!spareWindow_) spareWindow_.reset(new uint8_t[windowSize]);
        const bool spareHolds = target >= spareStart_ && target < spareStart_ + spareFill_;
        // Saved before the swap, because spareStart_ and spareFill_ are about to describe the
        // outgoing window.
        const uint64_t spareStart = spareStart_;
        const uint32_t spareFill = spareFill_;
        std::swap(window_, spareWindow_);
        spareStart_ = windowStart;
        spareFill_ = windowFill_;
        if (spareHolds) {
            windowFill_ = spareFill;
            windowPosition_ = uint32_t(target - spareStart);
        } else {
            windowFill_ = windowPosition_ = 0;
        }
    }
    logicalOffset_ = target;
    return 0;
}

// Checks each component, with both slashes as separators and the terminator ending the last one.
// So "a/../b" and "a/.." are refused, while "a..b" passes as a single component of four
// characters.
bool ZIPFileArchive::isSafeEntryName(const char* name) {
    if (!name || !*name) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name[1] == ':') return false;  // a drive
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*p == '\0') return true;
            component = p + 1;
        }
    }
}

// Works on the entry minizip currently points at, so the caller must have selected it; name serves
// only the messages. The result is a new[] array owned by the caller; on failure it is null and
// size stays 0.
uint8_t* ZIPFileArchive::readCurrentEntry(const char* name, uint32_t& size, uint64_t sizeLimit) {
    size = 0;
    unzFile uf = handle(unzip_);
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return nullptr;
    // The attribute bit means hidden only for these hosts; other systems may store something else
    // there, so their entries are not judged by it.
    if (hostHasDosAttributes(unsigned(info.version >> 8)) && (info.external_fa & 0x2)) {
        LOG_ERROR("Error: Hidden files are not allowed '%s'\n.", name);
        return nullptr;
    }
    if (info.flag & 0x1) return nullptr;  // encrypted

    sizeLimit = std::min(sizeLimit, maxEntrySize);
    if (info.uncompressed_size > sizeLimit) {
        LOG_ERROR("Error: Zip entry '%s' in '%s' is too large (%llu bytes, limit %llu); skipped.\n", name,
                  path_.c_str(), static_cast<unsigned long long>(info.uncompressed_size),
                  static_cast<unsigned long long>(sizeLimit));
        return nullptr;
    }
    // Sizes that cannot be true would make us allocate for data that is not there.
    int64_t archiveSize = source_->getSize();
    // Ten compressed bytes allow at most 10 * 1032 + 64 = 10384 bytes when deflated, and exactly
    // 10 when stored. Other methods get only the comparison with the archive's size.
    bool plausible = archiveSize >= 0 && info.compressed_size <= uint64_t(archiveSize);
    if (info.compression_method == 0)
        plausible = plausible && info.uncompressed_size == info.compressed_size;
    else if (info.compression_method == Z_DEFLATED)
        plausible = plausible && info.uncompressed_size <= info.compressed_size * maxDeflateRatio + 64;
    if (!plausible) {
        LOG_ERROR("Error: Damaged zip entry '%s' in '%s'.\n", name, path_.c_str());
        return nullptr;
    }

    // From here on failures clear complete instead of returning, so that the entry is closed again
    // below.
    if (unzOpenCurrentFile(uf) != UNZ_OK) return nullptr;
    // Memory grows with the data that actually arrives, never to a size only the header claims.
    const uint32_t length = uint32_t(info.uncompressed_size);
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[std::min<uint32_t>(length, firstReadSize) + 1]);
    uint32_t capacity = data ? std::min<uint32_t>(length, firstReadSize) : 0;
    uint32_t filled = 0;
    bool complete = data != nullptr;
    while (complete && filled < length) {
        if (filled == capacity) {
            // Doubles up to the exact length: an entry of 700 KiB goes through buffers of 256, 512
            // and 700 KiB.
            uint32_t next = uint32_t(std::min<uint64_t>(length, uint64_t(capacity) * 2));
            std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[next]);
            if (!grown) {
                complete = false;
                break;
            }
            std::memcpy(grown.get(), data.get(), filled);
            data = std::move(grown);
            capacity = next;
        }
        int n = unzReadCurrentFile(uf, data.get() + filled, capacity - filled);
        // A result of 0 before length is reached means the data ended early, so it counts as
        // failure too.
        if (n <= 0)
            complete = false;
        else
            filled += uint32_t(n);
    }
    // minizip compares the checksum on closing, and only when the entry was read to its end, so
    // the result matters just for complete data.
    int closed = unzCloseCurrentFile(uf);
    if (complete && closed == UNZ_CRCERROR) {
        LOG_ERROR("Error: Damaged zip entry '%s' in '%s'.\n", name, path_.c_str());
        complete = false;
    }
    if (!complete) return nullptr;
    size = length;
    return data.release();
}

// Hands out only open files: a ZIPFile whose constructor gave up stays closed and is deleted here.
// Its time is the archive's, not the entry's own.
File* ZIPFileArchive::openFile(const char* name) {
    if (!unzip_ || !ensureSource()) return nullptr;
    auto* file = new ZIPFile(*this, name, modificationTime_);
    if (file->isOpen()) return file;
    delete file;
    return nullptr;
}

bool ZIPFileArchive::exists(const char* name) { return findEntry(name).has_value(); }

// Leaves minizip on the entry it finds. The returned position lets ZIPFile jump there later
// without searching the directory by name again.
std::optional<ZIPFileArchive::EntryPosition> ZIPFileArchive::findEntry(const char* name) {
    if (!name || !unzip_ || !ensureSource() || !isSafeEntryName(name)) return std::nullopt;
    unzFile uf = handle(unzip_);
    if (unzLocateFile(uf, name, 1) != UNZ_OK) return std::nullopt;
    unz64_file_pos position{};
    if (unzGetFilePos64(uf, &position) != UNZ_OK) return std::nullopt;
    return EntryPosition{position.pos_in_zip_directory, position.num_of_file};
}

void ZIPFileArchive::listEntries(std::vector<DirEntry>& entries) {
    if (!unzip_ || !ensureSource()) return;
    unzFile uf = handle(unzip_);
    uint32_t unsafe = 0;
    std::string firstUnsafe;
    char name[maxListedNameLength + 1];
    for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
        // Opening reads the local header, so entries minizip cannot open are left out. The checks
        // of readCurrentEntry() come only when an entry is read.
        if (unzOpenCurrentFile(uf) != UNZ_OK) continue;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
            info.size_filename <= maxListedNameLength) {
            name[info.size_filename] = '\0';
            // A name with a zero byte inside would read shorter than stored: "a", zero, "b" has
            // length 3 but strlen gives 1.
            if (std::strlen(name) != info.size_filename || !isSafeEntryName(name)) {
                if (unsafe++ == 0) firstUnsafe = name;
            } else {
                DirEntry entry;
                entry.name = name;
                entry.type = info.size_filename > 0 && name[info.size_filename - 1] == '/' ? DirEntry::typeFolder
                                                                                           : DirEntry::typeFile;
                entries.push_back(std::move(entry));
            }
        }
        unzCloseCurrentFile(uf);
    }
    if (unsafe)
        LOG_ERROR("Error: Zip archive '%s' holds %u entries with unsafe names (first '%s'); they are left out.\n",
                  path_.c_str(), unsafe, firstUnsafe.c_str());
}

ZIPFile::ZIPFile(ZIPFileArchive& archive, const char* name, time_t time, uint64_t sizeLimit) : time_(time) {
    if (!name || !archive.unzip_ || !archive.ensureSource() || !ZIPFileArchive::isSafeEntryName(name)) return;
    if (unzLocateFile(handle(archive.unzip_), name, 1) != UNZ_OK) return;
    uint32_t size = 0;
    if (uint8_t* data = archive.readCurrentEntry(name, size, sizeLimit)) adopt(data, size);
}

// Jumps to the stored position instead of searching, then compares the name found there, so a
// position that does not belong to name leaves the file closed.
ZIPFile::ZIPFile(ZIPFileArchive& archive, const char* name, const ZIPFileArchive::EntryPosition& position, time_t time,
                 uint64_t sizeLimit)
    : time_(time) {
    if (!name || !archive.unzip_ || !archive.ensureSource() || !ZIPFileArchive::isSafeEntryName(name)) return;
    unzFile uf = handle(archive.unzip_);
    unz64_file_pos pos{position.directoryOffset, position.fileNumber};
    if (unzGoToFilePos64(uf, &pos) != UNZ_OK) return;
    char stored[256];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(uf, &info, stored, sizeof stored, nullptr, 0, nullptr, 0) != UNZ_OK) return;
    // The length is tested first: minizip terminates stored only when the name is shorter than the
    // buffer, and strcmp needs the terminator. Names up to 255 bytes fit.
    if (info.size_filename >= sizeof stored || std::strcmp(stored, name) != 0) return;
    uint32_t size = 0;
    if (uint8_t* data = archive.readCurrentEntry(name, size, sizeLimit)) adopt(data, size);
}
