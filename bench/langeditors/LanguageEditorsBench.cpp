// Language editors benchmark, one run under a display (xvfb-run):
//  - a generated 4 MB CustomShader document (half of it CDATA shader code) styled by
//    TextEditXML::StyleRange, next to the control's own XML lexer colouring the same text
//    (goal: within 2x);
//  - a generated 5 MB Lua file opened in TextEditLua (construction, LoadFile, colouring), next to
//    a bare control with the Lua lexer and the same keyword lists that reads the file, takes its
//    bytes and colours them (goal: within 1.5x).
// Each figure is the best of three. Usage: bench_langeditors [folder for the files]

#include "../support/WxBench.h"
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stc/stc.h>

#include "app/dravik/editor/SyntaxHighlightConfig.h"
#include "app/dravik/editor/ui/TextEditLua.h"
#include "app/dravik/editor/ui/TextEditXML.h"
#include "base/io/FileLoaderRegistry.h"

using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

const char* const shaderWords[] = {"float4", "float3", "uniform", "return", "if",     "else",   "for",
                                   "color",  "normal", "lerp",    "dot",    "mul",    "sampler", "half",
                                   "value",  "uv",     "result",  "int",    "const",  "x"};

std::string shaderLine(std::mt19937& rng, int line) {
    if (line % 17 == 0) return "    // lighting term " + std::to_string(line) + "\n";
    if (line % 41 == 0) return "    /* block\n       comment */\n";
    std::string s = "    ";
    for (int w = 0; w < 6; ++w) {
        switch (rng() % 6) {
            case 0: s += "sin(" + std::string(shaderWords[rng() % 20]) + ") "; break;
            case 1: s += std::to_string(rng() % 1000) + ".5 "; break;
            case 2: s += "(a + b) * "; break;
            default: s += shaderWords[rng() % 20]; s += ' ';
        }
    }
    return s + ";\n";
}

// Markup and CDATA shader code in about equal shares.
std::string makeCustomShader(size_t bytes) {
    std::mt19937 rng(11);
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CustomShader name=\"bench\">\n";
    int line = 0, block = 0;
    while (s.size() < bytes) {
        ++block;
        const size_t markupStart = s.size();
        s += "  <Variation name=\"v" + std::to_string(block) + "\" index=\"" + std::to_string(block) + "\">\n";
        while (s.size() - markupStart < 2000) {
            s += "    <Parameter name=\"p" + std::to_string(line++) + "\" type=\"float4\" default=\"0 0 0 1\"/>\n";
            if (line % 9 == 0) s += "    <!-- grouped parameters -->\n";
        }
        s += "    <Code><![CDATA[\n";
        const size_t codeStart = s.size();
        while (s.size() - codeStart < 2000) s += shaderLine(rng, ++line);
        s += "    ]]></Code>\n  </Variation>\n";
    }
    return s + "</CustomShader>\n";
}

std::string makeLua(size_t bytes) {
    std::mt19937 rng(5);
    std::string s;
    int line = 0;
    while (s.size() < bytes) {
        ++line;
        switch (rng() % 8) {
            case 0: s += "-- update step " + std::to_string(line) + "\n"; break;
            case 1: s += "function Vehicle" + std::to_string(line) + ":update(dt)\n"; break;
            case 2: s += "  local speed = self.speed * dt + " + std::to_string(rng() % 100) + ".25\n"; break;
            case 3: s += "  if speed > 10 and not self.braking then print(\"fast\", speed) end\n"; break;
            case 4: s += "  for i = 1, #self.wheels do self.wheels[i]:spin(speed) end\n"; break;
            case 5: s += "end\n"; break;
            case 6: s += "local name = [[long string]] .. 'and \"quoted\"'\n"; break;
            default: s += "return { x = 1, y = 2, z = nil, ok = true }\n";
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    wxDisableAsserts();  // as the program does
    if (!BenchSupport::startWx(argc, argv, "bench_langeditors")) return 1;
    FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
    SyntaxHighlightConfig::instance().setBuiltinDefaults();
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 600));

    // CustomShader styling against the control's XML lexer.
    const std::string document = makeCustomShader(4u << 20);
    const double documentMB = double(document.size()) / (1 << 20);
    const std::string shaderPath = folder + "/dravik-bench-custom-shader.xml";
    std::ofstream(shaderPath, std::ios::binary) << document;
    auto* xml = new TextEditXML(shaderPath, frame);
    if (!xml->LoadFile() || !xml->IsCustomShader()) {
        std::fprintf(stderr, "the CustomShader document did not load as one\n");
        return 1;
    }
    double ours = 1e9;
    for (int i = 0; i < 3; ++i) {
        xml->ClearDocumentStyle();
        auto t0 = Clock::now();
        xml->StyleRange(0, xml->GetLength());
        ours = std::min(ours, seconds(t0, Clock::now()));
    }
    auto* control = new wxStyledTextCtrl(frame, wxID_ANY);
    control->SetLexer(wxSTC_LEX_XML);
    control->SetTextRaw(document.c_str());
    double lexer = 1e9;
    for (int i = 0; i < 3; ++i) {
        control->ClearDocumentStyle();
        auto t0 = Clock::now();
        control->Colourise(0, -1);
        lexer = std::min(lexer, seconds(t0, Clock::now()));
    }
    std::filesystem::remove(shaderPath);
    std::printf("CustomShader document %.1f MB, %zu CDATA sections\n", documentMB, xml->GetCdataRanges().size());
    std::printf("  TextEditXML::StyleRange         %8.1f MB/s  %7.3f s\n", documentMB / ours, ours);
    std::printf("  control's XML lexer (Colourise) %8.1f MB/s  %7.3f s   (reference; ratio %.2f, goal <= 2)\n",
                documentMB / lexer, lexer, ours / lexer);

    // Opening a Lua file against a bare control with the Lua lexer.
    const std::string lua = makeLua(5u << 20);
    const std::string luaPath = folder + "/dravik-bench-open.lua";
    std::ofstream(luaPath, std::ios::binary) << lua;
    const FileTypeSyntax* luaSyntax = SyntaxHighlightConfig::instance().find("lua");
    double open = 1e9, bare = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto t0 = Clock::now();
        auto* page = new TextEditLua(luaPath, frame);
        const bool loaded = page->LoadFile();
        page->Colourise(0, -1);
        open = std::min(open, seconds(t0, Clock::now()));
        if (!loaded) {
            std::fprintf(stderr, "LoadFile failed\n");
            return 1;
        }
        delete page;
        // The reference opens the file too: read it whole, give it to a control with the Lua
        // lexer and the same keyword lists, and colour it.
        t0 = Clock::now();
        std::string bytes;
        {
            std::ifstream in(luaPath, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        auto* plain = new wxStyledTextCtrl(frame, wxID_ANY);
        plain->SetLexer(wxSTC_LEX_LUA);
        for (size_t k = 0; k < luaSyntax->blocks.size() && k < 8; ++k)
            plain->SetKeyWords(int(k), wxString::FromUTF8(luaSyntax->blocks[k].words));
        plain->SetTextRaw(bytes.c_str());
        plain->Colourise(0, -1);
        bare = std::min(bare, seconds(t0, Clock::now()));
        delete plain;
        wxTheApp->ProcessPendingEvents();
    }
    std::filesystem::remove(luaPath);
    std::printf("Lua file %.1f MB\n", double(lua.size()) / (1 << 20));
    std::printf("  TextEditLua open (load + colour) %7.3f s\n", open);
    std::printf("  bare control, Lua lexer (read, set, colour) %7.3f s   (reference; ratio %.2f, goal <= 1.5)\n", bare,
                open / bare);

    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
