/*
 * Measures two kinds of reading with Google Benchmark: numbered element paths in an XML document,
 * and the entries of a zip archive. The XML part runs one loop with and without the document's
 * level cache, at two sizes, to show how the cost grows. The zip part reads one generated archive
 * through ZIPFileArchive and through minizip directly, the second serving as the reference. Both
 * zip benchmarks share an archive that is built on first use and deleted at program exit.
 */
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/io/ZIPFileArchive.h"
#include "base/xml/DomXMLFile.h"

namespace {

// Each item's attribute equals its index, so a count of 2 gives items with v="0" and v="1" inside
// root.list.
std::string numberedDocument(int count) {
    std::string text = "<root><list>";
    for (int i = 0; i < count; ++i) text += "<item v=\"" + std::to_string(i) + "\"/>";
    return text + "</list></root>";
}

// Reading item(0), item(1), ... in turn: one sibling step per call with the level cache, a scan
// from the first child without it.
void numberedLoop(benchmark::State& state, bool cached) {
    int count = int(state.range(0));
    std::string text = numberedDocument(count);
    DomXMLFile doc;
    doc.parse(text.data(), text.size(), "bench.xml", true);
    // The paths are formatted before the timed loop, so only the lookups are measured.
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back("root.list.item(" + std::to_string(i) + ")#v");
    for (auto _ : state) {
        for (const std::string& p : paths) {
            // Clearing before every read makes each lookup start afresh, and the cost of clearing
            // is part of this figure. Scanning to item i takes about i steps, so one pass over
            // 2000 items needs about 2 million steps, against about 2000 with the cache.
            if (!cached) doc.clearCache();
            benchmark::DoNotOptimize(doc.getValue(p.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
void BM_NumberedReadCached(benchmark::State& state) { numberedLoop(state, true); }
void BM_NumberedReadWithoutCache(benchmark::State& state) { numberedLoop(state, false); }
BENCHMARK(BM_NumberedReadCached)->Arg(100)->Arg(2000);
BENCHMARK(BM_NumberedReadWithoutCache)->Arg(100)->Arg(2000);

// Owns a temporary folder with one zip of 400 deflated entries that share the same body. The
// destructor removes the folder, so the path is valid only while the object lives.
struct Archive {
    std::string folder;
    std::string path;
    std::vector<std::string> names;
    Archive() {
        // mkdtemp replaces the six X characters in place, so it needs this writable string and not
        // a constant.
        std::string pattern = (std::filesystem::temp_directory_path() / "dravik-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        path = folder + "/bench.zip";
        zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        std::string body;
        for (int i = 0; i < 4000; ++i)
            body += "local value_" + std::to_string(i % 97) + " = " + std::to_string(i) + "\n";
        for (int i = 0; i < 400; ++i) {
            names.push_back("scripts/module" + std::to_string(i) + ".lua");
            zip_fileinfo info{};
            zipOpenNewFileInZip64(zf, names.back().c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 0);
            zipWriteInFileInZip(zf, body.data(), unsigned(body.size()));
            zipCloseFileInZip(zf);
        }
        zipClose(zf, nullptr);
    }
    ~Archive() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Archive& archive() {
    static Archive a;
    return a;
}

void BM_ZipReadAllEntries(benchmark::State& state) {
    // Fetched before the timed loop, so building the archive is not measured, whichever zip
    // benchmark runs first.
    Archive& a = archive();
    for (auto _ : state) {
        ZIPFileArchive zip(a.path.c_str());
        std::vector<DirEntry> entries;
        zip.listEntries(entries);
        for (const DirEntry& e : entries) {
            // Each file is released at the end of its pass, before the archive it was opened from.
            std::unique_ptr<File> f(zip.openFile(e.name.c_str()));
            benchmark::DoNotOptimize(f->getSize());
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(a.names.size()));
}
BENCHMARK(BM_ZipReadAllEntries)->Unit(benchmark::kMillisecond);

// The reference: minizip's own stdio reader, same listing and reads.
void BM_ZipReadAllEntriesMinizipStdio(benchmark::State& state) {
    Archive& a = archive();
    std::vector<char> buffer;
    for (auto _ : state) {
        unzFile uf = unzOpen64(a.path.c_str());
        std::vector<std::string> names;
        char name[2048];
        // Names are collected first and looked up again below, matching the list-then-open order
        // of the benchmark above. The loop ends when minizip reports the end of the list, which is
        // not UNZ_OK.
        for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
            unz_file_info64 info;
            unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            names.emplace_back(name);
        }
        for (const std::string& n : names) {
            unzLocateFile(uf, n.c_str(), 1);
            unz_file_info64 info;
            unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0);
            // The buffer lives outside the timed loop and all entries have the same size, so it is
            // allocated only once.
            buffer.resize(info.uncompressed_size);
            unzOpenCurrentFile(uf);
            benchmark::DoNotOptimize(unzReadCurrentFile(uf, buffer.data(), unsigned(buffer.size())));
            unzCloseCurrentFile(uf);
        }
        unzClose(uf);
    }
    // Items are entries here as well, which makes the two items-per-second figures directly
    // comparable.
    state.SetItemsProcessed(state.iterations() * int64_t(a.names.size()));
}
BENCHMARK(BM_ZipReadAllEntriesMinizipStdio)->Unit(benchmark::kMillisecond);

}  // namespace
