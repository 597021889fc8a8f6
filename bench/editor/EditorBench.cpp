// Editor benchmark, one run under a display (xvfb-run):
//  - ShaderTokenizer::tokenize in MB/s on a generated 8 MB shading-language text, next to the
//    styled-text control's C++ lexer colouring the same text;
//  - TextEditBase::LoadFile of a generated 50 MB file (read, line-ending and encoding detection,
//    set into the control), next to a bare SetTextRaw of the same bytes.
// Each figure is the best of three. Usage: bench_editor [folder for the 50 MB file]

#include "../support/WxBench.h"
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stc/stc.h>

#include "app/dravik/editor/ShaderTokenizer.h"
#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/TextEditBase.h"
#include "base/io/FileLoaderRegistry.h"

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Builds whole lines until the text holds at least the given number of bytes, so the result can
// run slightly over. The longest line is 111 characters (4 of indent, seven pieces of up to 15,
// then the ending), which the 200 spare bytes in the reserve cover without a reallocation. The
// fixed seed gives the same text on every run, so figures stay comparable.
std::string makeShader(size_t bytes) {
    static const char* words[] = {"float4",    "float3x3", "uniform", "return", "if",       "else",     "for",
                                  "color",     "position", "normal",  "lerp",   "saturate", "dot",      "mul",
                                  "texture2D", "sampler",  "struct",  "half",   "value",    "input.uv", "result",
                                  "int",       "const",    "discard", "i++",    "x"};
    std::mt19937 rng(7);
    std::string s;
    s.reserve(bytes + 200);
    int line = 0;
    while (s.size() < bytes) {
        ++line;
        // This test comes before the one for block comments, so a line number divisible by both 17
        // and 53, such as 901, becomes a line comment.
        if (line % 17 == 0) {
            s += "// a comment about the lighting term " + std::to_string(line) + "\n";
            continue;
        }
        if (line % 53 == 0) {
            // The comment spans a line break, so both lexers must carry their comment state into
            // the next line.
            s += "/* block\n   comment */\n";
            continue;
        }
        s += "    ";
        for (int w = 0; w < 7; ++w) {
            // One draw picks the kind of piece and a further one its word or number. Cases 0 to 4
            // each come up about one time in nine, and plain words take the other four ninths. The
            // 26 must equal the length of the word table.
            switch (rng() % 9) {
                case 0: s += "sin(" + std::string(words[rng() % 26]) + ") "; break;
                case 1: s += std::to_string(rng() % 1000) + ".5 "; break;
                case 2: s += "\"tag\" "; break;
                case 3: s += "= "; break;
                case 4: s += "(a + b) * "; break;
                default: s += words[rng() % 26]; s += ' ';
            }
        }
        s += ";\n";
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    wxDisableAsserts();  // as the program does
    if (!BenchSupport::startWx(argc, argv, "bench_editor")) return 1;
    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
    const std::string folder = argc > 2   ? argv[2]
                               : argc > 1 ? argv[1]
                                          : std::filesystem::temp_directory_path().string();

    // Tokenizer against the control's C++ lexer.
    const std::string shader = makeShader(8u << 20);
    // Taken from the real size, since the text may exceed the 8 MB asked for. A megabyte here is
    // 2^20 bytes.
    const double megabytes = double(shader.size()) / (1 << 20);
    SyntaxHighlightConfig store;
    store.setBuiltinDefaults();
    const FileTypeSyntax* vsl = store.find("vsl");
    ShaderTokenizer tokenizer;
    tokenizer.setStyle(0, 19);
    // Slots 5 to 12 get styles 20 to 27. The keyword blocks below use slots 1 to 4 with styles 28
    // to 31, so no two slots share a style.
    for (int slot = 5; slot <= 12; ++slot) tokenizer.setStyle(slot, int16_t(15 + slot));
    // At most four blocks are taken, because a fifth would overwrite slot 5, set just above.
    for (size_t k = 0; k < vsl->blocks.size() && k < 4; ++k) {
        tokenizer.setStyle(int(k) + 1, int16_t(28 + k));
        tokenizer.addKeywords(vsl->blocks[k].words, int16_t(28 + k));
    }
    tokenizer.finalize();
    // Starts higher than any real time, so the first pass replaces it and the minimum of the three
    // remains.
    double ours = 1e9;
    size_t runCount = 0;
    for (int i = 0; i < 3; ++i) {
        // A new vector for each pass means that growing the run list is part of the measured time,
        // while freeing it is not.
        std::vector<StyleRun> runs;
        auto t0 = Clock::now();
        tokenizer.tokenize(shader, 19, runs);
        ours = std::min(ours, seconds(t0, Clock::now()));
        runCount = runs.size();
    }

    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 600));
    auto* control = new wxStyledTextCtrl(frame, wxID_ANY);
    control->SetLexer(wxSTC_LEX_CPP);
    control->SetKeyWords(0, vsl->blocks[0].words);
    control->SetKeyWords(1, vsl->blocks[1].words);
    double lexer = 1e9;
    for (int i = 0; i < 3; ++i) {
        // Setting the text again and clearing its styles happens before the clock starts, so each
        // pass colours the whole document from an unstyled state. The end position -1 means the
        // end of the document.
        control->SetTextRaw(shader.c_str());
        control->ClearDocumentStyle();
        auto t0 = Clock::now();
        control->Colourise(0, -1);
        lexer = std::min(lexer, seconds(t0, Clock::now()));
    }
    std::printf("shading-language text %.1f MB (%zu runs)\n", megabytes, runCount);
    std::printf("  ShaderTokenizer::tokenize      %8.1f MB/s\n", megabytes / ours);
    std::printf("  control's C++ lexer (Colourise) %7.1f MB/s   (reference)\n", megabytes / lexer);

    // LoadFile against a bare set of the same bytes.
    std::string big;
    // The loop below repeats the shader text and cuts the last copy to fit: six full copies of
    // about 8 MB and a piece of just under 2 MB give exactly 52,428,800 bytes.
    big.reserve(50u << 20);
    while (big.size() < (50u << 20)) big += shader.substr(0, std::min(shader.size(), (50u << 20) - big.size()));
    const std::string path = folder + "/dravik-bench-editor.vsl";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadFile opens the path.
    std::ofstream(path, std::ios::binary) << big;
    auto* editor = new TextEditBase(path, frame, wxID_ANY, false);
    double load = 1e9, bare = 1e9;
    for (int i = 0; i < 3; ++i) {
        // Dropping the text of the previous pass stays outside the timing.
        editor->ClearAll();
        auto t0 = Clock::now();
        const bool loaded = editor->LoadFile();
        load = std::min(load, seconds(t0, Clock::now()));
        if (!loaded) {
            std::fprintf(stderr, "LoadFile failed\n");
            return 1;
        }
        // With the null lexer no C++ colouring is mixed into the reference. Clearing the text
        // leaves the removed bytes in the undo history, so that is emptied as well before the
        // clock starts.
        control->SetLexer(wxSTC_LEX_NULL);
        control->ClearAll();
        control->EmptyUndoBuffer();
        t0 = Clock::now();
        control->SetTextRaw(big.c_str());
        bare = std::min(bare, seconds(t0, Clock::now()));
    }
    std::filesystem::remove(path);
    std::printf("50 MB file\n");
    std::printf("  TextEditBase::LoadFile         %8.3f s\n", load);
    // The ratio is load time over bare time: 0.30 s against 0.20 s gives 1.50, which just meets
    // the goal.
    std::printf("  bare SetTextRaw                %8.3f s   (reference; ratio %.2f, goal <= 1.5)\n", bare, load / bare);

    // The control and the editor are children of the frame and go with it, so neither is deleted
    // here. The library's shutdown calls follow by hand and must come last.
    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
