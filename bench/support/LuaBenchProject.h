#pragma once
// The generated Lua project the symbol benchmarks share: about 100,000 lines in 200 files in the
// engine's idioms (Class and Enum declarations, a chain of base classes, methods with LuaDoc
// blocks, "--#debug" lines, calls into the engine) plus one file of about 2,000 lines, over a
// script binding of 2,000 engine functions (100 classes of 20).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/dravik/project/ProjectModel.h"
#include "support/TempDir.h"

namespace BenchSupport {

struct LuaBenchProject {
    static constexpr int fileCount = 200;
    static constexpr int classesPerFile = 5;
    static constexpr int methodsPerClass = 7;
    static constexpr int engineClasses = 100;
    static constexpr int engineMethods = 20;

    // The name of engine class 0 (the others are "Engine1" to "Engine99").
    std::string firstEngineClass = "Engine0";

    std::string engineClass(int c) const { return c == 0 ? firstEngineClass : "Engine" + std::to_string(c); }

    std::string bindingText() const {
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<scriptBinding>\n";
        for (int c = 0; c < engineClasses; ++c)
            for (int m = 0; m < engineMethods; ++m)
                xml += "  <function name=\"" + engineClass(c) + ":call" + std::to_string(m) +
                       "\" desc=\"An engine function\"><input><param name=\"value\" type=\"integer\"/></input>"
                       "<output><param name=\"result\" type=\"float\"/></output></function>\n";
        return xml + "</scriptBinding>\n";
    }

    static size_t lineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

    static std::string className(int f, int c) { return "Class" + std::to_string(f) + "_" + std::to_string(c); }

    // About 500 lines. Class f_0 derives from class (f-1)_0, the file's other classes from f_0.
    std::string fileText(int f) const {
        std::string text;
        for (int c = 0; c < classesPerFile; ++c) {
            const std::string cls = className(f, c);
            const std::string base = c == 0 ? (f == 0 ? "" : className(f - 1, 0)) : className(f, 0);
            text += "---A class of the project\n" + cls + " = {}\nlocal " + cls + "_mt = Class(" + cls +
                    (base.empty() ? "" : ", " + base) + ")\n\n";
            text += cls + ".STATE = {IDLE = 1, RUNNING = 2, MAX_SPEED = 120}\n";
            text += "Enum(" + cls + ".STATE)\n\n";
            for (int m = 0; m < methodsPerClass; ++m) {
                text += "---Does step " + std::to_string(m) + "\n-- @param integer amount how much\n"
                        "-- @return boolean done when finished\n";
                text += "function " + cls + ":step" + std::to_string(m) + "(amount)\n";
                text += "    local total = amount * 2\n";
                text += "    --#debug print(\"step\", total)\n";
                text += "    self.counter = (self.counter or 0) + total\n";
                text += "    if total > 10 then\n        " + engineClass((f + m) % engineClasses) + ".call" +
                        std::to_string(m % engineMethods) + "(total)\n    end\n";
                text += "    return total > 100\nend\n\n";
            }
        }
        text += "g_instance" + std::to_string(f) + " = " + className(f, 0) + ".new()\n";
        return text;
    }

    // The texts of "scripts/big.lua": files of the next number until about 2,000 lines.
    std::string bigFileText() const {
        std::string big;
        while (std::count(big.begin(), big.end(), '\n') < 2000) big += fileText(fileCount);
        return big;
    }

    // Writes "binding.xml", "scripts/file<N>.lua" and "scripts/big.lua" (last in files) into dir,
    // every file a minute old, so that a later touch is a change. Returns the number of lines.
    size_t write(const TempDir& dir, std::vector<std::string>& files) const {
        dir.write("binding.xml", bindingText());
        size_t lines = 0;
        auto add = [&](const std::string& name, const std::string& text) {
            lines += lineCount(text);
            dir.write(name, text);
            files.push_back(dir / name);
        };
        for (int f = 0; f < fileCount; ++f) add("scripts/file" + std::to_string(f) + ".lua", fileText(f));
        add("scripts/big.lua", bigFileText());
        for (const std::string& f : files)
            std::filesystem::last_write_time(f, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60));
        return lines;
    }

    // The open project becomes "Bench" in dir, with the written binding.
    static void openAsProject(const TempDir& dir) {
        ProjectModel& project = ProjectModel::instance();
        project.projectName = "Bench";
        project.projectFilePath = dir / "bench.dvp";
        project.scriptBinding = dir / "binding.xml";
    }
};

}  // namespace BenchSupport
