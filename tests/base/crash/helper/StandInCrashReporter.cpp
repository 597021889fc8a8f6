// Stands in for CorvaneCrashReporter: records its arguments (each ended by a zero byte) in
// "<own path>.args" and its open file descriptors in "<own path>.fds", then ends. The argument
// file appears last and whole (written aside, then renamed).

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

int main(int argc, char** argv) {
    std::string self = argv[0];
    std::string fds;
    if (DIR* folder = opendir("/proc/self/fd")) {
        int own = dirfd(folder);
        while (dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) fds += std::string(entry->d_name) + "\n";
        }
        closedir(folder);
    }
    std::FILE* file = std::fopen((self + ".fds").c_str(), "wb");
    if (!file) return 1;
    std::fputs(fds.c_str(), file);
    std::fclose(file);

    std::string aside = self + ".args.part";
    file = std::fopen(aside.c_str(), "wb");
    if (!file) return 1;
    for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, file);
    std::fclose(file);
    return std::rename(aside.c_str(), (self + ".args").c_str()) == 0 ? 0 : 1;
}
