// Child program for the process launcher tests. The first argument picks what it does:
//   args ...         prints each further argument as "[text]" on a line of its own
//   spew N           writes N bytes in 100-byte lines, alternately to stdout ('O') and stderr ('E')
//   exit N           ends with exit code N
//   pwd              prints the current folder
//   fds              prints the numbers of its open file descriptors
//   stdin            prints how many bytes standard input gave before its end
//   family FILE      starts a grandchild, writes both process ids into FILE, then waits
//   linger           waits until it is killed

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
        return 0;
    }
    if (mode == "spew" && argc > 2) {
        long total = std::atol(argv[2]);
        std::string line(99, 'O');
        line += '\n';
        std::string errorLine(99, 'E');
        errorLine += '\n';
        for (long written = 0, i = 0; written < total; written += 100, ++i) {
            const std::string& text = (i % 2) ? errorLine : line;
            if (write((i % 2) ? 2 : 1, text.data(), text.size()) != 100) return 3;
        }
        return 0;
    }
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "pwd") {
        char folder[4096];
        if (!getcwd(folder, sizeof(folder))) return 3;
        std::printf("%s", folder);
        return 0;
    }
    if (mode == "fds") {
        DIR* folder = opendir("/proc/self/fd");
        if (!folder) return 3;
        int own = dirfd(folder);
        while (dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) std::printf("%s\n", entry->d_name);
        }
        closedir(folder);
        return 0;
    }
    if (mode == "stdin") {
        char buffer[256];
        long total = 0;
        ssize_t got;
        while ((got = read(0, buffer, sizeof(buffer))) > 0) total += got;
        std::printf("%ld", total);
        return 0;
    }
    if (mode == "family" && argc > 2) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            while (true) pause();
        }
        FILE* file = std::fopen(argv[2], "w");
        if (!file) return 3;
        std::fprintf(file, "%d %d\n", static_cast<int>(getpid()), static_cast<int>(grandchild));
        std::fclose(file);
        while (true) pause();
    }
    if (mode == "linger") {
        while (true) pause();
    }
    return 2;
}
