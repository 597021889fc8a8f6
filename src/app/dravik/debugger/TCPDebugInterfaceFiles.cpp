// The file service for the game, on the connection's receive thread. Names from the game are
// confined to the served root: absolute names, ".." steps, names that do not exist and links
// that lead outside (found under any letter case) are refused, and nothing is served on a
// connection that was not granted file serving.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/dravik/debugger/TCPDebugInterface.h"
#include "base/StringUtil.h"
#include "base/io/File.h"
#include "base/io/FileLoaderRegistry.h"
#include "base/platform/FileSystem.h"
#include "base/platform/Folders.h"

using namespace TCPDebugUtil;

namespace {
// Asks the C library to follow links and fold "." and ".." into one absolute path. An empty result
// means the path could not be resolved, for instance because it does not exist, so callers must
// test for empty before they compare. realpath allocates the buffer when given a null second
// argument, hence the free after the copy.
std::string realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

// Plain text comparison, so both paths must already have come through realPath. The slash added to
// the prefix stops a sibling from passing: with root "/srv/game", "/srv/game2/a" does not start
// with "/srv/game/" and is outside. A root of "/" already ends in a slash and is not given a
// second one.
bool isInside(const std::string& path, const std::string& root) {
    if (path == root) return true;
    std::string prefix = root;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return path.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

// Tells whether a folder is too broad to serve: the filesystem root, the home folder itself, or a
// folder above it. A folder below home, such as "/home/u/project", is accepted, because the test
// asks whether home lies inside the root and not the reverse.
bool TCPDebugInterface::isServedRootRefused(const std::string& root) {
    const std::string real = realPath(Platform::nativePath(root));
    if (real.empty()) return false;  // nothing there: nothing is served anyway
    if (real == "/") return true;
    std::string home;
    if (!Platform::getHomeDir(home)) return false;
    // A folder above the home folder ("/home") reaches it as surely as the home folder itself.
    const std::string realHome = realPath(Platform::nativePath(home));
    return !realHome.empty() && isInside(realHome, real);
}

// Turns a name from the game into the real path to open, or an empty string when it is refused. It
// works in two passes: the text is cleaned and checked first, then the result is resolved on disk
// and compared with the real root. An empty name yields the root itself, which the folder listing
// relies on.
std::string TCPDebugInterface::confinedPath(const std::string& root, const std::string& name) {
    // An embedded zero byte would end the name early in the C calls below, so the path checked and
    // the path opened could differ.
    if (root.empty() || name.find('\0') != std::string::npos) return {};
    std::string unified = name;
    for (char& c : unified)
        if (c == '\\') c = '/';
    if (!unified.empty() && unified[0] == '/') return {};
    if (unified.size() >= 2 && unified[1] == ':') return {};  // a drive letter
    std::string relative;
    size_t start = 0;
    // Rebuilds the name without empty and "." steps: "a\.\b//c" has become "a/./b//c" by now and
    // ends as "a/b/c". The loop ends because the last part sets stop to the size and start to one
    // past it; an empty name makes one pass and leaves relative empty.
    while (start <= unified.size()) {
        size_t stop = unified.find('/', start);
        if (stop == std::string::npos) stop = unified.size();
        std::string part = unified.substr(start, stop - start);
        if (part == "..") return {};
        if (!part.empty() && part != ".") {
            if (!relative.empty()) relative += '/';
            relative += part;
        }
        start = stop + 1;
    }
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string lexical = relative.empty() ? base : base + "/" + relative;

    // Judge the path the file layer will actually open: its case-blind lookup first (a name in
    // another letter case may find a link), then every component with links followed. Only a
    // path that exists inside the real root is served; the file layer then gets that real path,
    // which it opens under its exact name.
    const std::string realRoot = realPath(Platform::nativePath(base));
    // The root is judged again on each call, after its links are followed, so a root that is
    // itself a link to the home folder is refused too.
    if (realRoot.empty() || isServedRootRefused(realRoot)) return {};
    const std::string real = realPath(Platform::nativePath(lexical));
    if (real.empty() || !isInside(real, realRoot)) return {};
    return real;
}

// Answers one file request. The packet must stand at its type byte, with the length before it
// already consumed. The result is false only when the message itself cannot be decoded; a refused
// or failed request still returns true and, except for a close, gets a reply with the game's
// request id.
bool TCPDebugInterface::serveRequest(BitStream& packet, NetworkServiceThread& thread, bool servingGranted) {
    uint8_t type = 0;
    packet.readUInt8(type);
    const WireContext context{nullptr, 4};
    // Without the grant the root stays empty, and the cases below take an empty root to mean that
    // the service is off.
    const std::string root = servingGranted ? servedRoot() : std::string();
    FileLoaderRegistry& files = FileLoaderRegistry::instance();
    using T = DebugMessageType;
    switch (static_cast<T>(type)) {
        case T::FileOpen: {
            FileOpenMessage m;
            if (!m.read(packet, context)) return false;
            auto reply = createPacket(T::FileOpenReply);
            reply->writeUInt32(m.requestId);
            if (root.empty()) {
                reply->writeInt32(FileServiceOff);
                thread.sendPacket(std::move(reply), false);
                return true;
            }
            const std::string path = confinedPath(root, m.name);
            File* opened = path.empty() ? nullptr : files.open(path.c_str(), 0);
            if (path.empty())
                LOG_WARNING("Warning: the game asked for a file outside the served folder: %s\n",
                            StringUtil::escapeForLog(m.name).c_str());
            std::unique_ptr<File> file(opened);
            // Guards openFiles_ and the files it owns from here to the end of the case. The path
            // lookup and the open itself run before the lock is taken.
            std::lock_guard<CriticalSection> lock(filesLock_);
            // A handle already in the table is let through at the limit, because its new file
            // replaces the old one and the count does not grow.
            if (file && openFiles_.size() >= maxOpenFiles && !openFiles_.count(m.handle)) {
                LOG_WARNING("Warning: the game holds %zu open files; another is refused\n", openFiles_.size());
                file.reset();
            }
            if (!file) {
                reply->writeInt32(FileServiceFailed);
                thread.sendPacket(std::move(reply), false);
                return true;
            }
            // The map takes ownership on the next line. The raw pointer stays good only while the
            // entry does, so it must not be used after filesLock_ is released.
            File* f = file.get();
            openFiles_[m.handle] = std::move(file);  // a file already under the handle is closed
            const int64_t size = f->getSize();
            reply->writeInt32(FileServiceOk);
            reply->writeUInt64(uint64_t(size < 0 ? 0 : size));
            reply->writeUInt64(uint64_t(f->getModificationTime()));
            // The start of the file travels with the open reply, so a file no longer than
            // firstChunkBytes can arrive whole without a separate read. A negative size is sent as
            // 0 with no chunk.
            const uint32_t n = size < 0 ? 0 : uint32_t(std::min<int64_t>(firstChunkBytes, size));
            std::vector<uint8_t> chunk(n);
            // A short read here does not fail the open: the chunk goes out with length 0 and the
            // file stays open. The position it leaves behind does not matter, since FileRead seeks
            // first.
            if (n && f->read(chunk.data(), n) == int32_t(n)) {
                reply->writeUInt32(n);
                reply->writeAlignedBytes(chunk.data(), n);
            } else {
                reply->writeUInt32(0);
            }
            thread.sendPacket(std::move(reply), false);
            return true;
        }
        case T::FileClose: {
            FileCloseMessage m;
            if (!m.read(packet, context)) return false;
            std::lock_guard<CriticalSection> lock(filesLock_);
            openFiles_.erase(m.handle);
            return true;
        }
        case T::FileRead: {
            FileReadMessage m;
            if (!m.read(packet, context)) return false;
            // Checked before the reply is created, so an oversized length from the game never
            // sizes a buffer.
            const bool fits = m.length <= maxFileReadBytes;
            auto reply = createPacket(T::FileReadReply, fits ? m.length + 64 : defaultPacketCapacity);
            reply->writeUInt32(m.requestId);
            bool ok = false;
            if (fits && !root.empty()) {
                std::lock_guard<CriticalSection> lock(filesLock_);
                auto it = openFiles_.find(m.handle);
                // Read straight into the reply, after the 16 bytes of status, length and offset.
                if (it != openFiles_.end() && reply->reserveBits((16 + m.length) * 8) && it->second->seek(m.offset)) {
                    uint8_t* target = reply->data() + reply->writePos() / 8 + 16;
                    const int32_t got = m.length ? it->second->read(target, m.length) : 0;
                    // All or nothing: asking for 100 bytes where 60 remain is a failure, not a
                    // short answer. A length of 0 on an open file succeeds once the seek does.
                    ok = got >= 0 && uint32_t(got) == m.length;
                    // Wipes what a partial read left beyond the write position; the failed reply
                    // then carries only its status.
                    if (!ok) std::memset(target, 0, m.length);
                }
            } else if (!fits) {
                LOG_WARNING("Warning: the game asked to read %u bytes at once; refused\n", m.length);
            }
            if (ok) {
                // Status, length and offset take 4 + 4 + 8 = 16 bytes and fill exactly the gap
                // left before the data. skipWrittenBytes then moves the write position over the
                // bytes already in place. A field added here must change the 16 above as well.
                reply->writeInt32(FileServiceOk);
                reply->writeUInt32(m.length);
                reply->writeUInt64(m.offset);
                reply->skipWrittenBytes(m.length);
            } else {
                reply->writeInt32(FileServiceFailed);
            }
            thread.sendPacket(std::move(reply), false);
            return true;
        }
        case T::FileList: {
            FileListMessage m;
            if (!m.read(packet, context)) return false;
            auto reply = createPacket(T::FileListReply);
            reply->writeUInt32(m.requestId);
            const std::string path = root.empty() ? std::string() : confinedPath(root, m.folder);
            if (root.empty()) {
                reply->writeInt32(FileServiceOff);
            } else if (path.empty()) {
                LOG_WARNING("Warning: the game asked for a folder outside the served folder: %s\n",
                            StringUtil::escapeForLog(m.folder).c_str());
                reply->writeInt32(FileServiceFailed);
            } else {
                std::vector<DirEntry> entries;
                files.listDirectory(path.c_str(), entries);
                // A link that leads outside is left out: its entry would tell the size and time
                // of the file it reaches.
                const std::string realRoot = confinedPath(root, "");
                std::erase_if(entries, [&](const DirEntry& e) {
                    const std::string entryPath = path + "/" + e.name;
                    struct stat st {};
                    // Only links need the check, as a plain entry of a confined folder is inside
                    // already. A link whose target cannot be resolved is dropped too.
                    if (::lstat(entryPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
                    const std::string target = realPath(entryPath);
                    return target.empty() || !isInside(target, realRoot);
                });
                reply->writeInt32(FileServiceOk);
                reply->writeUInt32(uint32_t(entries.size()));
                for (const DirEntry& e : entries) {
                    reply->writeString(e.name);
                    reply->writeUInt8(uint8_t(e.type));
                    reply->writeUInt64(e.size);
                    reply->writeUInt64(e.lastWriteTime);
                }
            }
            thread.sendPacket(std::move(reply), false);
            return true;
        }
        case T::FileExists: {
            FileExistsMessage m;
            if (!m.read(packet, context)) return false;
            auto reply = createPacket(T::FileExistsReply);
            reply->writeUInt32(m.requestId);
            const std::string path = root.empty() ? std::string() : confinedPath(root, m.name);
            // This reply has no status code: service off, name refused and file missing all read
            // as 0.
            reply->writeUInt8(!path.empty() && files.exists(path.c_str()) ? 1 : 0);
            thread.sendPacket(std::move(reply), false);
            return true;
        }
        default: return true;
    }
}
