// File tree benchmark: a generated tree of 100,000 files (a few zip archives among them, made
// with minizip). Prints the full cache scan next to GNU find listing the same plain tree, and a
// typed name filter applied to the cache next to grep -F -i over the same list of names, each the
// best of a few runs after a warm-up, from one run of this program, with the ratios and goals.
// Usage: bench_file_tree [folder] [file count]

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <minizip/zip.h>

#include "app/dravik/project/FilesCache.h"
#include "base/io/ZIPFileArchive.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const words[] = {"vehicle", "engine", "mission", "player", "camera",  "weather", "traffic",
                             "menu",    "sound",  "terrain", "ai",     "physics", "ui",      "script"};
const char* const extensions[] = {".lua", ".lua", ".lua", ".lua", ".xml", ".xml", ".scena", ".txt", ".dds"};

std::string fileName(std::mt19937& rng, int index) {
    std::string name = words[rng() % std::size(words)];
    name += '_';
    name += words[rng() % std::size(words)];
    name += '_' + std::to_string(index);
    return name + extensions[rng() % std::size(extensions)];
}

void writeZip(const std::string& path, std::mt19937& rng, int entries, int& index) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (int i = 0; i < entries; ++i) {
        const std::string name = "pack" + std::to_string(i % 10) + "/" + fileName(rng, index++);
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
        zipWriteInFileInZip(zf, "x", 1);
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
}

// 20 folders of 50 subfolders of about 100 files; a hidden file per subfolder; four archives.
void generate(const fs::path& root, int files) {
    std::mt19937 rng(24);
    int index = 0;
    const int perFolder = std::max(1, files / 1000);
    int written = 0;
    for (int a = 0; a < 20 && written < files; ++a)
        for (int b = 0; b < 50 && written < files; ++b) {
            const fs::path folder =
                root / ("area" + std::to_string(a)) / (std::string(words[b % 14]) + std::to_string(b));
            fs::create_directories(folder);
            for (int f = 0; f < perFolder && written < files; ++f, ++written) {
                if (f == 0) {
                    std::ofstream(folder / ".hidden.lua") << "x";
                    continue;
                }
                if ((a * 50 + b) % 250 == 0 && f == 1) {
                    writeZip((folder / ("archive" + std::to_string(a) + ".zip")).string(), rng, 2500, index);
                    continue;
                }
                std::ofstream(folder / fileName(rng, index++)) << "x";
            }
        }
}

// Runs a program (no shell) with its output into a file; seconds, or -1 on failure.
double runTool(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = -1;
    const bool ok =
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 && waitpid(pid, &status, 0) == pid;
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    // grep exits 1 when nothing matched, which is still a measurement.
    return ok && WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? took : -1;
}

double best(int runs, const std::function<double()>& once) {
    once();  // warm-up: the same page cache for both sides
    double least = 1e9;
    for (int i = 0; i < runs; ++i) least = std::min(least, once());
    return least;
}

double timed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void collectNames(const FilesCacheNode& folder, std::string& out, size_t& files) {
    for (const auto& child : folder.children) {
        if (child->isFolder) {
            collectNames(*child, out, files);
        } else {
            out += child->name;
            out += '\n';
            ++files;
        }
    }
}

size_t countLines(const std::string& path) {
    std::ifstream in(path);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "dravik_file_tree_bench";
    const int files = argc > 2 ? std::atoi(argv[2]) : 100000;
    const fs::path tree = dir / "scripts";
    const std::string marker = (dir / ("done-" + std::to_string(files))).string();
    if (!fs::exists(marker)) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        std::printf("generating %d files in %s ...\n", files, tree.c_str());
        generate(tree, files);
        std::ofstream(marker) << "";
    }
    const std::string out = (dir / "tool-output.txt").string();
    const std::string names = (dir / "names.txt").string();

    const std::vector<FilesTreeRoot> roots = FilesCache::makeRoots({tree.string()});
    const std::vector<std::string> excludes;
    std::unique_ptr<FilesCacheNode> cache;
    const double scan = best(3, [&] {
        cache.reset();  // freeing the previous cache is not part of a scan
        return timed([&] { cache = FilesCache::build(roots, excludes); });
    });
    // The archives' share of the scan: opening and listing them alone.
    std::vector<std::string> archives;
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        if (entry.path().extension() == ".zip") archives.push_back(entry.path().string());
    const double zips = best(3, [&] {
        return timed([&] {
            for (const std::string& path : archives) {
                ZIPFileArchive zip(path.c_str());
                std::vector<DirEntry> entries;
                zip.listEntries(entries);
            }
        });
    });
    const double find = best(3, [&] { return runTool({"find", tree.string()}, out); });
    const size_t listed = countLines(out);

    std::string list;
    size_t cached = 0;
    collectNames(*cache, list, cached);
    std::ofstream(names, std::ios::binary) << list;

    // What the explorer does with a typed text: lower-cased, every file type on.
    const std::string typed = "ENGINE_m";
    std::string filter = typed;
    for (char& c : filter) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int32_t matched = 0;
    const double ours =
        best(20, [&] { return timed([&] { matched = FilesCache::updateMatches(*cache, filter, ~0u); }); });
    const double grep = best(20, [&] { return runTool({"grep", "-F", "-i", typed, names}, out); });
    const size_t grepped = countLines(out);

    std::printf("tree: %d files on disk, find lists %zu entries, the cache holds %zu files (zip entries included)\n",
                files, listed, cached);
    std::printf("%-44s %10.1f ms\n", "full scan (FilesCache::build)", scan * 1e3);
    std::printf("%-44s %10.1f ms\n", "  of which listing the archives", zips * 1e3);
    std::printf("%-44s %10.1f ms\n", "GNU find, same plain tree", find * 1e3);
    std::printf("%-44s %10.2f ms  (%d matches)\n", "typed filter on the cache (updateMatches)", ours * 1e3, matched);
    std::printf("%-44s %10.2f ms  (%zu matches)\n", "grep -F -i over the same names", grep * 1e3, grepped);
    std::printf("\nratio                 ours/reference   goal\n");
    std::printf("scan / find           %8.2fx        <= 3x  %s\n", scan / find, scan / find <= 3 ? "met" : "MISSED");
    std::printf("filter / grep         %8.2fx        <= 1x  %s\n", ours / grep, ours / grep <= 1 ? "met" : "MISSED");
    if (static_cast<size_t>(matched) != grepped) std::printf("WARNING: match counts differ\n");
    return 0;
}
