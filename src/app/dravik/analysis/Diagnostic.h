#pragma once
// One result of the background analysis: a type error or lint warning, a to-do comment, a
// documentation mismatch, an XML schema error. Lists of them are sorted by kind, then line.

#include <cstdint>
#include <string>

namespace DiagnosticKind {
enum : int32_t { Error = 0, Warning = 1, Todo = 2, Message = 3, Documentation = 4 };
}

struct Diagnostic {
    std::string file;     // the analysed file as the request named it
    std::string message;  // UTF-8
    int32_t line = 0;     // from 0
    int32_t column = 0;   // bytes of the stored line, from 0
    int32_t endColumn = 0;
    int32_t kind = DiagnosticKind::Error;
};
