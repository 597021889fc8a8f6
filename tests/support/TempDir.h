/*
 * Each class makes its change in the constructor and undoes it in the destructor, so a test that
 * returns early still cleans up. Environment and working directory belong to the whole process, so
 * nested scopes must end in reverse order, as locals do. Declare a CurrentDirectory after the
 * TempDir it enters, so that it leaves before the folder is removed.
 */
#pragma once
// Test helpers: a temporary folder removed with everything in it, and scoped environment and
// working-directory changes.

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

class TempDir {
public:
    TempDir() {
        // mkdtemp writes the final name over the X characters, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "dravik-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (!made) std::abort();
        char real[PATH_MAX];
        path_ = std::string(realpath(made, real) ? real : made) + "/";
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Absolute, symbolic links resolved, ending with '/'.
    const std::string& path() const { return path_; }
    const std::string& realPath() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + rel; }

    void write(const std::string& rel, const std::string& content) const {
        std::filesystem::create_directories(std::filesystem::path(path_ + rel).parent_path());
        std::ofstream(path_ + rel, std::ios::binary) << content;
    }
    // A file that can't be opened reads as empty text; exists tells the two apart.
    std::string read(const std::string& rel) const {
        std::ifstream in(path_ + rel, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void mkdir(const std::string& rel) const { std::filesystem::create_directories(path_ + rel); }
    bool isFolder(const std::string& rel) const { return std::filesystem::is_directory(path_ + rel); }
    bool exists(const std::string& rel) const {
        struct stat st;
        // lstat does not follow links, so a dangling symbolic link counts as existing.
        return lstat((path_ + rel).c_str(), &st) == 0;
    }

private:
    std::string path_;
};

class ScopedEnv {
public:
    // A null value removes the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty when the variable was not set, which differs from set to empty text.
    std::optional<std::string> old_;
};

class CurrentDirectory {
public:
    // The old folder is read before the switch; a failed switch throws.
    explicit CurrentDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirectory() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }

private:
    std::filesystem::path old_;
};
