#pragma once
// The program's one optional command-line argument: a project (".dvp", ".xdb") or a document
// of a type the program opens; anything else is ignored.

#include <string>

struct StartupArgument {
    std::string path;  // absolute, separators normalised; empty when there is no usable argument
    bool isProject = false;
};

StartupArgument classifyStartupArgument(const std::string& argument);
