/*
 * Checks the zip reader against real archives written by minizip and against copies damaged byte
 * by byte. Archives are opened by path, or read into a string, patched at known header offsets and
 * wrapped in a memory file by fromBytes. Entries are reached by listing, by name or by a stored
 * position; a refused one comes back as a null pointer or a closed ZIPFile, and LogCapture shows
 * whether a message went with it. Further tests count the reads that reach the source and limit
 * how far an entry may inflate.
 */
#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/io/MemoryBufferedFile.h"
#include "base/io/ZIPFileArchive.h"
#include "support/HighRatioZip.h"

namespace {

using testsupport::LogCapture;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// Describes one entry for makeZip. The defaults give a deflated, unencrypted entry from a Unix
// host, so most tests fill in just name and data.
struct Entry {
    std::string name;
    std::string data;
    // 0 stores the bytes as they are.
    int method = Z_DEFLATED;
    unsigned host = 3;  // Unix
    // Read together with host: under a DOS host the low bits are DOS file attributes, such as 0x2
    // for hidden.
    uint32_t externalAttributes = 0;
    // Null leaves the entry unencrypted.
    const char* password = nullptr;
};

// Writes a real archive with minizip.
std::string makeZip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zf, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        info.external_fa = e.externalAttributes;
        // Computed up front because minizip needs the checksum when it begins an encrypted entry,
        // before it has seen the data.
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()));
        // The negative window size asks for raw deflate without a zlib header, as zip requires.
        // The "made by" field holds the host in its high byte and version 20 (2.0) in the low one,
        // so host 3 gives 0x0314.
        int r = zipOpenNewFileInZip4_64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                        e.method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                        e.password, crc, (e.host << 8) | 20, 0, 0);
        EXPECT_EQ(r, ZIP_OK) << e.name;
        if (!e.data.empty()) {
            EXPECT_EQ(zipWriteInFileInZip(zf, e.data.data(), unsigned(e.data.size())), ZIP_OK);
        }
        EXPECT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zf, nullptr), ZIP_OK);
    // Handing the path back lets a call be nested, as in readBytes(makeZip(...)).
    return path;
}

// Reads from the current position and expects the full size in one call, so it suits a freshly
// opened file.
std::string contents(File* file) {
    std::string s(size_t(file->getSize()), '\0');
    EXPECT_EQ(file->read(s.data(), uint32_t(s.size())), int32_t(s.size()));
    return s;
}

// Opens an archive from memory. The bytes are copied to the heap and the memory file takes
// ownership of them (the true argument), so the string may go away afterwards. An empty string
// still gets a one-byte buffer, with size 0.
std::unique_ptr<ZIPFileArchive> fromBytes(const std::string& bytes) {
    auto* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    return std::make_unique<ZIPFileArchive>(std::make_unique<MemoryBufferedFile>(copy, uint32_t(bytes.size()), true),
                                            "memory.zip");
}

// Offset of the n-th occurrence of a four-byte signature.
size_t findSignature(const std::string& bytes, const char* signature, int n) {
    // n counts from 0, and npos means there are fewer matches. This is a plain byte search: the
    // same four bytes inside an entry's data would be counted as well.
    size_t at = 0;
    for (int i = 0;; ++i) {
        at = bytes.find(std::string(signature, 4), at);
        if (at == std::string::npos || i == n) return at;
        ++at;
    }
}

// Overwrites four bytes in little-endian order, as zip headers store numbers: 1000 becomes E8 03
// 00 00. The string must already reach to at + 3.
void put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Signatures that begin a central directory header and, below, the local header in front of an
// entry's data.
const char central[] = "PK\x01\x02";
const char local[] = "PK\x03\x04";

TEST(ZIPFileArchive, ListsFoldersAndFilesInArchiveOrderAndReadsEntries) {
    TempDir dir;
    std::string text(5000, 'q');
    std::string path = makeZip(
        dir / "a.zip",
        {{"scripts/", ""}, {"scripts/main.lua", "print('hi')"}, {"big.txt", text}, {"stored.bin", "raw bytes", 0}});
    ZIPFileArchive archive(path.c_str());
    ASSERT_TRUE(archive.isOpen());
    std::vector<DirEntry> entries;
    archive.listEntries(entries);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "scripts/");
    // Type 2 is a folder and 1 a file. makeZip sets no folder attribute here, so the trailing
    // slash has to mark it.
    EXPECT_EQ(entries[0].type, 2);
    EXPECT_EQ(entries[1].name, "scripts/main.lua");
    EXPECT_EQ(entries[1].type, 1);
    EXPECT_EQ(entries[3].name, "stored.bin");
    for (const DirEntry& e : entries) {
        // A listing leaves size and time at 0, even for entries with data.
        EXPECT_EQ(e.size, 0u);
        EXPECT_EQ(e.lastWriteTime, 0u);
    }

    std::unique_ptr<File> f(archive.openFile("scripts/main.lua"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getType(), 3);
    EXPECT_TRUE(f->isMemoryBacked());
    EXPECT_EQ(contents(f.get()), "print('hi')");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // An entry reports the time of the archive file, not one stored inside the zip.
    EXPECT_EQ(f->getModificationTime(), st.st_mtim.tv_sec);
    EXPECT_EQ(archive.getModificationTime(), st.st_mtim.tv_sec);

    f.reset(archive.openFile("big.txt"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f.get()), text);
    f.reset(archive.openFile("stored.bin"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f.get()), "raw bytes");
}

TEST(ZIPFileArchive, NamesMatchExactlyAndLongNamesAreListedButNeverFound) {
    TempDir dir;
    std::string longName = std::string(296, 'n') + ".lua";
    ASSERT_EQ(longName.size(), 300u);
    std::string path = makeZip(dir / "a.zip", {{"Data/File.lua", "x"}, {longName, "long"}});
    ZIPFileArchive archive(path.c_str());
    ASSERT_TRUE(archive.isOpen());
    EXPECT_TRUE(archive.exists("Data/File.lua"));
    EXPECT_FALSE(archive.exists("data/file.lua"));
    EXPECT_EQ(archive.openFile("data/file.lua"), nullptr);
    // Backslashes are not turned into slashes for the lookup.
    EXPECT_EQ(archive.openFile("Data\\File.lua"), nullptr);

    std::vector<DirEntry> entries;
    archive.listEntries(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, longName);
    // exists, openFile and findEntry agree: a 300-character name is not found, though the listing
    // shows it.
    EXPECT_FALSE(archive.exists(longName.c_str()));
    EXPECT_EQ(archive.openFile(longName.c_str()), nullptr);
    EXPECT_FALSE(archive.findEntry(longName.c_str()).has_value());
}

TEST(ZIPFileArchive, HiddenEntriesOfDosHostsAreRefusedWithTheMessage) {
    TempDir dir;
    const uint32_t hidden = 0x2;
    // The same bit 0x2 is set under hosts 0, 11 and 3. It counts as hidden for the first two only;
    // under Unix it has no such meaning. The 0x20 of plain.txt is a different DOS bit and does not
    // block reading.
    std::string path = makeZip(dir / "a.zip", {{"dos.txt", "d", Z_DEFLATED, 0, hidden},
                                               {"ntfs.txt", "n", Z_DEFLATED, 11, hidden},
                                               {"unix.txt", "u", Z_DEFLATED, 3, hidden},
                                               {"plain.txt", "p", Z_DEFLATED, 0, 0x20}});
    ZIPFileArchive archive(path.c_str());
    LogCapture log;
    EXPECT_EQ(archive.openFile("dos.txt"), nullptr);
    EXPECT_EQ(archive.openFile("ntfs.txt"), nullptr);
    EXPECT_EQ(log.count("Error: Hidden files are not allowed 'dos.txt'\n."), 1u);
    EXPECT_EQ(log.count("Error: Hidden files are not allowed 'ntfs.txt'\n."), 1u);
    std::unique_ptr<File> f(archive.openFile("unix.txt"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f.get()), "u");
    f.reset(archive.openFile("plain.txt"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(archive.exists("dos.txt")) << "hidden entries exist, they are only not read";
}

TEST(ZIPFileArchive, EmptyEntryOpensWithSizeZeroAndEncryptedEntryStaysClosedQuietly) {
    TempDir dir;
    std::string path =
        makeZip(dir / "a.zip", {{"empty.txt", ""}, {"secret.txt", "hidden words", Z_DEFLATED, 3, 0, "pw"}});
    ZIPFileArchive archive(path.c_str());
    std::unique_ptr<File> f(archive.openFile("empty.txt"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isOpen());
    EXPECT_EQ(f->getSize(), 0);
    // Created only now, so it sees nothing but the attempt on the encrypted entry.
    LogCapture log;
    EXPECT_EQ(archive.openFile("secret.txt"), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

TEST(ZIPFileArchive, FindEntryGivesAPositionThatReadsTheSameEntry) {
    TempDir dir;
    std::string path = makeZip(dir / "a.zip", {{"a.txt", "first"}, {"b.txt", "second"}});
    ZIPFileArchive archive(path.c_str());
    auto position = archive.findEntry("b.txt");
    ASSERT_TRUE(position.has_value());
    EXPECT_FALSE(archive.findEntry("c.txt").has_value());
    // Opens straight from the stored position; the 77 is simply handed back as the modification
    // time.
    ZIPFile file(archive, "b.txt", *position, 77);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.getModificationTime(), 77);
    EXPECT_EQ(contents(&file), "second");
    // The position belongs to b.txt. The name is checked against it, so a mismatch gives a closed
    // file instead of another entry's data.
    ZIPFile wrongName(archive, "a.txt", *position, 0);
    EXPECT_FALSE(wrongName.isOpen());
    // A position that leads to no entry is refused in the same way.
    ZIPFile bogus(archive, "b.txt", ZIPFileArchive::EntryPosition{999999, 5}, 0);
    EXPECT_FALSE(bogus.isOpen());
}

TEST(ZIPFileArchive, MissingAndNonZipFilesGiveAClosedArchive) {
    TempDir dir;
    writeBytes(dir / "text.zip", "this is not an archive at all");
    // Three ways to fail: no file, a file that is no zip, and a folder. The methods can still be
    // called on the closed archive and find nothing.
    for (std::string path : {dir / "missing.zip", dir / "text.zip", dir.path()}) {
        SCOPED_TRACE(path);
        ZIPFileArchive archive(path.c_str());
        EXPECT_FALSE(archive.isOpen());
        EXPECT_EQ(archive.openFile("a"), nullptr);
        EXPECT_FALSE(archive.exists("a"));
        std::vector<DirEntry> entries;
        archive.listEntries(entries);
        EXPECT_TRUE(entries.empty());
    }
}

TEST(ZIPFileArchive, UnsafeNamesAreNeitherListedNorOpened) {
    TempDir dir;
    // minizip writes these names unchanged, so the refusal has to come from the reader.
    std::string path = makeZip(dir / "a.zip", {{"ok.txt", "fine"},
                                               {"../escape.txt", "bad"},
                                               {"a/../../b.txt", "bad"},
                                               {"/etc/passwd", "bad"},
                                               {"C:/x.txt", "bad"},
                                               {"..\\win.txt", "bad"}});
    ZIPFileArchive archive(path.c_str());
    LogCapture log;
    std::vector<DirEntry> entries;
    archive.listEntries(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "ok.txt");
    // One summary line covers the five skipped names, rather than one line each.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("5 entries with unsafe names (first '../escape.txt')"), std::string::npos)
        << log.lines[0];
    for (const char* name : {"../escape.txt", "a/../../b.txt", "/etc/passwd", "C:/x.txt", "..\\win.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(archive.openFile(name), nullptr);
        EXPECT_FALSE(archive.exists(name));
        EXPECT_FALSE(archive.findEntry(name).has_value());
    }
    // Two dots matter only as a whole path component: "a..b", "..c" and "d.." are ordinary names.
    EXPECT_TRUE(ZIPFileArchive::isSafeEntryName("a..b/..c/d.."));
    EXPECT_FALSE(ZIPFileArchive::isSafeEntryName(""));
}

// Every prefix of a real archive: nothing crashes or reads outside the buffer (the sanitizer
// build checks that), and what opens reads the right bytes or nothing.
TEST(ZIPFileArchive, TruncatedArchivesFailCleanly) {
    TempDir dir;
    std::string bytes = readBytes(makeZip(dir / "a.zip", {{"one.txt", std::string(3000, 'a')}, {"two.txt", "two"}}));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        auto archive = fromBytes(bytes.substr(0, cut));
        EXPECT_FALSE(archive->isOpen()) << cut;  // the end-of-directory record is missing
    }
    // Cut inside the data but keep the directory: the entries cannot be read whole.
    size_t directory = findSignature(bytes, central, 0);
    // Keeps the subtraction below from wrapping around, as both values are unsigned.
    ASSERT_GT(directory, 40u);
    // The local header takes 30 bytes and the name "one.txt" 7, so byte 40 lies just inside the
    // packed data. Zeros fill the gap up to the directory, which keeps its offset and so is still
    // found.
    std::string damaged = bytes.substr(0, 40) + std::string(directory - 40, '\0') + bytes.substr(directory);
    auto archive = fromBytes(damaged);
    ASSERT_TRUE(archive->isOpen());
    EXPECT_EQ(archive->openFile("one.txt"), nullptr);
}

TEST(ZIPFileArchive, DamagedDataAndLyingSizesAreRefused) {
    TempDir dir;
    std::string payload;
    for (int i = 0; i < 4000; ++i) payload += char('a' + (i * 7) % 26);
    std::string bytes = readBytes(makeZip(dir / "a.zip", {{"data.txt", payload}, {"stored.txt", "0123456789", 0}}));
    // Headers follow the order of the entries: number 0 is data.txt, number 1 is stored.txt.
    size_t dataCentral = findSignature(bytes, central, 0);
    size_t storedCentral = findSignature(bytes, central, 1);
    size_t storedLocal = findSignature(bytes, local, 1);
    ASSERT_NE(storedCentral, std::string::npos);

    struct Case {
        const char* name;
        std::string bytes;
        const char* entry;
        const char* message;  // part of the expected log line
    };
    std::vector<Case> cases;
    {
        std::string b = bytes;
        // Skips the 30-byte local header and the 10 letters of "stored.txt", then takes the fourth
        // data byte: '3' (0x33) becomes 'f' (0x66).
        b[storedLocal + 30 + 10 + 3] ^= 0x55;  // a byte of the stored data: CRC no longer matches
        cases.push_back({"flipped data byte", b, "stored.txt", "Damaged zip entry 'stored.txt'"});
    }
    {
        std::string b = bytes;
        // Offset 24 of a central header holds the uncompressed size, offset 20 the packed size.
        put32(b, dataCentral + 24, 0xFFFFFFF0u);  // uncompressed size beyond what we read
        cases.push_back({"huge size", b, "data.txt", "is too large"});
    }
    {
        std::string b = bytes;
        // Deflate reaches about 1032 to 1 at best, so the few packed bytes of a 4000-byte text can
        // never become 2 GB.
        put32(b, dataCentral + 24, 0x7FFFFFF0u);  // fits, but no deflate stream of this size packs so far
        cases.push_back({"implausible ratio", b, "data.txt", "Damaged zip entry 'data.txt'"});
    }
    {
        std::string b = bytes;
        put32(b, dataCentral + 24, 1000);  // smaller than the real data, in both headers
        // The local header keeps its uncompressed size at offset 22. Both copies must agree, so
        // that only the inflated data, 4000 bytes against 1000, gives the lie away.
        put32(b, findSignature(bytes, local, 0) + 22, 1000);
        cases.push_back({"size too small", b, "data.txt", "Damaged zip entry 'data.txt'"});
    }
    {
        std::string b = bytes;
        put32(b, storedCentral + 24, 20);  // stored data must be as long as its packed form
        cases.push_back({"stored size mismatch", b, "stored.txt", "Damaged zip entry 'stored.txt'"});
    }
    {
        std::string b = bytes;
        put32(b, dataCentral + 20, 0x7FFFFFF0u);  // packed size beyond the archive
        cases.push_back({"compressed beyond archive", b, "data.txt", "Damaged zip entry 'data.txt'"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto archive = fromBytes(c.bytes);
        // The archive itself still opens, because the damage concerns a single entry.
        ASSERT_TRUE(archive->isOpen());
        EXPECT_EQ(archive->openFile(c.entry), nullptr);
        // Exactly one line: a refusal is reported once, not again on the way out.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.message), std::string::npos) << log.lines[0];
    }
    // The untouched archive reads both.
    auto archive = fromBytes(bytes);
    std::unique_ptr<File> f(archive->openFile("data.txt"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f.get()), payload);
}

// Counts the reads that reach the source.
struct CountingFile : MemoryBufferedFile {
    int reads = 0;
    int64_t lastSeek = -1;
    using MemoryBufferedFile::MemoryBufferedFile;
    // Counts calls, not bytes, and leaves the reading to the base class.
    int32_t read(void* buffer, uint32_t count) override {
        ++reads;
        return MemoryBufferedFile::read(buffer, count);
    }
};

TEST(ZIPFileArchive, SmallArchiveIsServedFromTheReadWindow) {
    TempDir dir;
    std::vector<Entry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({"file" + std::to_string(i) + ".txt", std::string(200, char('a' + i))});
    std::string bytes = readBytes(makeZip(dir / "a.zip", entries));
    // Holds the test to its premise: an archive below 32768 bytes fits into one window.
    ASSERT_LT(bytes.size(), 0x8000u);
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    auto counting = std::make_unique<CountingFile>(copy, uint32_t(bytes.size()), true);
    // The archive takes over the file, so this plain pointer is kept for the counter; it is good
    // only while the archive lives.
    CountingFile* source = counting.get();
    ZIPFileArchive archive(std::move(counting), "counted.zip");
    ASSERT_TRUE(archive.isOpen());
    // Lists the archive and opens each listed entry by name. A failing ASSERT_NE leaves just this
    // lambda, not the test.
    auto readEverything = [&] {
        std::vector<DirEntry> listed;
        archive.listEntries(listed);
        EXPECT_EQ(listed.size(), 20u);
        for (const DirEntry& e : listed) {
            std::unique_ptr<File> f(archive.openFile(e.name.c_str()));
            ASSERT_NE(f, nullptr);
        }
    };
    readEverything();
    int firstPass = source->reads;
    // Hundreds of small reads by minizip, a handful of window fills.
    EXPECT_LE(firstPass, 5);
    // The window now holds the whole archive: going over it again reads nothing more.
    readEverything();
    // Equal counts mean that the second pass was served from memory alone.
    EXPECT_EQ(source->reads, firstPass);
}

TEST(ZIPFileArchive, ListingAManyWindowArchiveDoesNotReadPerEntry) {
    // Listing checks each entry's local header near the front while walking the central
    // directory at the end: with one read window each step would read the window anew.
    TempDir dir;
    std::vector<Entry> entries;
    for (int i = 0; i < 1500; ++i)
        entries.push_back({"dir" + std::to_string(i % 7) + "/entry" + std::to_string(i) + ".lua",
                           "return " + std::to_string(i * 7919) + std::string(size_t(i % 90), ' '), 0});
    std::string bytes = readBytes(makeZip(dir / "big.zip", entries));
    // Four windows are 131072 bytes. The entries are stored unpacked: 1500 times 30 + 46 header
    // bytes is 114000, and the names, kept in both headers, carry it past the mark.
    ASSERT_GE(bytes.size(), 4u * 0x8000u);
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    auto counting = std::make_unique<CountingFile>(copy, uint32_t(bytes.size()), true);
    CountingFile* source = counting.get();
    ZIPFileArchive archive(std::move(counting), "big.zip");
    ASSERT_TRUE(archive.isOpen());
    std::vector<DirEntry> listed;
    archive.listEntries(listed);
    ASSERT_EQ(listed.size(), entries.size());
    // At most 150 reads for 1500 entries, well under one per entry.
    EXPECT_LE(source->reads, int(entries.size() / 10)) << source->reads;
    // What the window switching serves is right: every entry reads back as minizip wrote it.
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(listed[i].name, entries[i].name);
        std::unique_ptr<File> f(archive.openFile(entries[i].name.c_str()));
        ASSERT_NE(f, nullptr) << entries[i].name;
        EXPECT_EQ(contents(f.get()), entries[i].data);
    }
    // Jumps from the last entry to the first, the middle and the second, so data left over from an
    // earlier window would show up as wrong contents.
    for (size_t i : {entries.size() - 1, size_t(0), entries.size() / 2, size_t(1)}) {
        std::unique_ptr<File> f(archive.openFile(entries[i].name.c_str()));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(contents(f.get()), entries[i].data);
    }
}

}  // namespace

TEST(ZIPFileArchive, AHighRatioEntryIsReadOnlyUnderTheReadersLimit) {
    TempDir dir;
    // 33554432 bytes of one repeated letter, which deflate packs very tightly.
    const uint64_t filler = 32u << 20;
    const std::string path = dir / "bomb.zip";
    ASSERT_TRUE(writeHighRatioZip(path, {{"bomb.txt", "head", filler}, {"small.txt", "small", 0}}));
    // Requires a ratio above 500 to 1, so the whole archive has to stay under about 67 kB.
    ASSERT_LT(readBytes(path).size() * 500, filler) << "the archive is not a high-ratio one";

    ZIPFileArchive archive(path.c_str());
    ASSERT_TRUE(archive.isOpen());
    {
        LogCapture log;
        // The limit of 1048576 bytes is given to this one reader; the archive itself stays usable
        // for others.
        ZIPFile limited(archive, "bomb.txt", 0, 1u << 20);
        EXPECT_FALSE(limited.isOpen());
        ASSERT_EQ(log.lines.size(), 1u);
        // The message gives the full size, "head" plus filler: 4 + 33554432 = 33554436.
        EXPECT_EQ(log.lines[0], "Error: Zip entry 'bomb.txt' in '" + path + "' is too large (" +
                                    std::to_string(filler + 4) + " bytes, limit 1048576); skipped.\n");
        // The same limit does not disturb an entry that fits.
        ZIPFile small(archive, "small.txt", 0, 1u << 20);
        ASSERT_TRUE(small.isOpen());
        EXPECT_EQ(contents(&small), "small");
    }
    // Without a limit of its own a reader gets the whole entry, grown as it inflates.
    std::unique_ptr<File> whole(archive.openFile("bomb.txt"));
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->getSize(), int64_t(filler + 4));
    std::string text = contents(whole.get());
    EXPECT_EQ(text.compare(0, 4, "head"), 0);
    // Starts behind "head"; npos means that the rest is the letter 'a' throughout, with nothing
    // lost or mixed in while the buffer grew.
    EXPECT_EQ(text.find_first_not_of('a', 4), std::string::npos);
}
