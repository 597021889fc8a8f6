#pragma once
// Where the game's scripts come from: a folder on disk, or the program's file service.
// Names are relative to the script root, with '/' separators.

#include <string>
#include <vector>

class ScriptSource {
public:
    virtual ~ScriptSource() = default;
    // False with a reason in error when the script cannot be read.
    virtual bool read(const std::string& name, std::string& content, std::string& error) = 0;
    virtual bool exists(const std::string& name) = 0;
    // Every ".lua" file below the root, sorted by name.
    virtual std::vector<std::string> list() = 0;
};

// True for a relative name that stays inside the root: no leading '/', no drive, no "..".
bool isConfinedScriptName(const std::string& name);

class DiskScriptSource : public ScriptSource {
public:
    // root: the script folder; a trailing '/' is added when missing.
    explicit DiskScriptSource(std::string root);
    bool read(const std::string& name, std::string& content, std::string& error) override;
    bool exists(const std::string& name) override;
    std::vector<std::string> list() override;
    const std::string& root() const { return root_; }

private:
    std::string root_;
};
