/*
 * Turns textual instruction definitions into a table in which an instruction's opcode is its
 * index. The constructor feeds it from three sources in a fixed order: single definitions, groups
 * that addGroup expands into register-class variants, and families generated by loops; each ends
 * in addInstruction, which parses the text and appends. Because opcodes come from position,
 * moving, adding or removing a definition renumbers what follows it. Errors on the way only set
 * the shared failed flag; seal() checks it last, ends the program if it is set, and otherwise
 * builds the lookup data. Lookup by mnemonic therefore finds nothing before seal(), while group
 * lookup works during the build.
 */
#include "app/dravik/shadertools/DPUISA.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"

namespace {

// One hand-written instruction. The constructor walks these with a single cursor and stops at the
// first opcode at or above a limit, so they have to be listed in ascending opcode order.
struct SingleDefinition {
    // Compared with the real table position for the fixed instructions; for the others it only
    // decides in which batch the entry is added.
    uint16_t opcode;
    const char* text;
    const char* description;
    uint8_t outputCount;
    uint8_t changesExec;
    const char* testVectors;
    uint32_t cost;
    uint8_t isBitField;
};

// Base form of a group; addGroup derives the concrete instructions from it. The first word of text
// is the name by which the constructor finds the end of a batch.
struct GroupDefinition {
    const char* text;
    const char* description;
    uint32_t flags;
    const char* mirror;
    const char* testVectors;
};

#include "app/dravik/shadertools/DPUISADefinitions.inc"

// Indexed by DPUISA::OperandKind, so the order has to follow the enum exactly.
const char* const kindTextForms[] = {"R", "F", "B", "S", "SF", "SB", "G", "GF", "GB", "FB", "FFB", "IT", "T", "M"};

// Operands of these kinds take two bytes in the encoding where the others take one.
bool isGClass(uint8_t kind) { return kind == DPUISA::KIND_G || kind == DPUISA::KIND_GF || kind == DPUISA::KIND_GB; }

// R, F and B in register class 0, 1 or 2; other kinds have no class forms and stay.
uint8_t kindInClass(uint8_t kind, uint32_t registerClass) {
    // The row is the base kind and the column the class: KIND_F in class 2 gives KIND_GF.
    static const uint8_t forms[3][3] = {
        {DPUISA::KIND_R, DPUISA::KIND_S, DPUISA::KIND_G},
        {DPUISA::KIND_F, DPUISA::KIND_SF, DPUISA::KIND_GF},
        {DPUISA::KIND_B, DPUISA::KIND_SB, DPUISA::KIND_GB},
    };
    // Relies on R, F and B being codes 0 to 2. KIND_T, for example, comes back unchanged whatever
    // the class, which keeps the lookup inside the table.
    if (kind > DPUISA::KIND_B || registerClass > 2) return kind;
    return forms[kind][registerClass];
}

// Ends the process after a fatal table error. The sinks are flushed by hand because _Exit runs no
// destructors or exit handlers, and the message that explains the stop could otherwise be lost.
[[noreturn]] void endProgram() {
    LogSinkList& sinks = LogSinkList::instance();
    for (int i = 0; i < sinks.count(); ++i) {
        // A slot in the list may be null, so it is tested before use.
        if (ILogSink* sink = sinks.sink(i)) sink->flush();
    }
    std::_Exit(EXIT_FAILURE);
}

std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so a result is cut at 511 characters. An encoding error gives an
// empty string.
std::string formatString(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0) return std::string();
    // vsnprintf returns the length the full text would have had, which can exceed the buffer;
    // without this limit the string would read past its end.
    return std::string(buffer, static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n) : sizeof(buffer) - 1);
}

// Copies the bytes, since reading a float through an integer pointer would break the aliasing
// rules.
uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Test vectors of the small-float formats: 10, 11 and 14 bits are unsigned (5 exponent bits and
// 5, 6 or 9 mantissa bits), 16 is half precision. Dequantize order pairs a float with its code,
// quantize order a code with its float.
std::string smallFloatVectors(uint32_t bitCount, bool quantizeOrder) {
    // Only the 16-bit format has a sign bit. This decides below whether negative inputs get a code
    // of their own or the code 0.
    const bool isSigned = bitCount == 16;
    const uint32_t mantissaBits = bitCount == 10 ? 5 : bitCount == 11 ? 6 : bitCount == 14 ? 9 : 10;
    // Zero has code 0 in either order, so the first pair needs no swap.
    std::string text = "0,0";
    // For 1.0f in half precision, dequantize order appends ";0x3F800000,0x3C00" and quantize order
    // the same two numbers swapped.
    auto entry = [&](uint32_t bits, uint32_t code) {
        text +=
            quantizeOrder ? formatString(";0x%4.4X,0x%8.8X", code, bits) : formatString(";0x%8.8X,0x%4.4X", bits, code);
    };
    const float values[] = {1.0f, -1.0f, 0.25f, -0.25f, 63.0f, -63.0f};
    for (float x : values) {
        uint32_t sign = 0;
        if (x < 0) {
            if (!isSigned) {
                // An unsigned format cannot hold a negative value. Quantizing one is expected to
                // give 0, but no code dequantizes to it, so the other direction has no entry.
                if (quantizeOrder) entry(floatBits(x), 0);
                continue;
            }
            sign = 0x8000;
        }
        // Adds half of the last mantissa bit that is kept, so the shift below rounds to nearest; a
        // carry out of the mantissa moves into the exponent by itself.
        uint32_t bits = floatBits(x < 0 ? -x : x) + (1u << (22 - mantissaBits));
        // Changes the exponent bias from 127 to 15. 63.0f has the biased exponent 132 and becomes
        // 20; with the five mantissa bits 31 its 10-bit code is 20 * 32 + 31 = 0x29F.
        int32_t exponent = static_cast<int32_t>(bits >> 23) - 112;
        // The listed values give exponents from 13 to 20, so these limits matter only if values
        // are added.
        if (exponent <= 0) exponent = 0;
        if (exponent > 31) exponent = 31;
        uint32_t mantissa = (bits & 0x7FFFFF) >> (23 - mantissaBits);
        entry(floatBits(x), sign | static_cast<uint32_t>(exponent) << mantissaBits | mantissa);
    }
    // The smallest positive value of the format, whose code is 1: 2^-19 for 10 bits and 2^-24 for
    // half precision.
    const float denormal = std::ldexp(1.0f, -14 - static_cast<int>(mantissaBits));
    entry(floatBits(denormal), 1);
    if (isSigned) {
        entry(floatBits(-std::ldexp(1.0f, -24)), 0x8001);
    } else if (quantizeOrder) {
        // A tiny negative input has to become 0 too and must not pick up the code of its
        // magnitude.
        entry(floatBits(-denormal), 0);
    }
    return text;
}

}  // namespace

const DPUISA& DPUISA::instance() {
    static const DPUISA table;
    return table;
}

bool DPUISA::formatOperand(uint32_t index, uint32_t kind, std::string& out) {
    // KIND_M is the last entry of kindTextForms. A kind added after it needs both the array and
    // this test extended.
    if (kind > KIND_M) return false;
    out = kindTextForms[kind];
    out += static_cast<char>('a' + index);
    return true;
}

// Splits at the first byte of 32 or below: what precedes is the mnemonic, the rest after blanks is
// kept as the operand text and also parsed into kinds. A mnemonic alone is valid and gives a count
// of 0. A trailing comma fails, because another operand has to follow it. The text must not be
// null.
bool DPUISA::parseText(const char* text, ParsedText& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* mnemonicEnd = p;
    while (*mnemonicEnd > 32) ++mnemonicEnd;
    out.mnemonic.assign(reinterpret_cast<const char*>(p), mnemonicEnd - p);
    p = mnemonicEnd;
    while (*p != 0 && *p <= 32) ++p;
    out.operands = reinterpret_cast<const char*>(p);
    out.count = 0;
    auto skipBlanks = [&p] {
        while (*p != 0 && *p <= 32) ++p;
    };
    skipBlanks();
    if (*p == 0) return true;
    for (;;) {
        // Tested before the operand is read, so a list with more than MAX_OPERANDS entries fails
        // instead of writing past kinds.
        if (out.count == MAX_OPERANDS) return false;
        uint8_t kind;
        switch (*p) {
            case 'R':
                kind = KIND_R;
                ++p;
                break;
            case 'B':
                kind = KIND_B;
                ++p;
                break;
            case 'M':
                kind = KIND_M;
                ++p;
                break;
            case 'T':
                kind = KIND_T;
                ++p;
                break;
            case 'F':
                // The longer kinds are tried first, as F is a prefix of both FB and FFB. Looking
                // at p[2] stays inside the text because p[1] is known not to be the terminator
                // there.
                if (p[1] == 'B') {
                    kind = KIND_FB;
                    p += 2;
                } else if (p[1] == 'F' && p[2] == 'B') {
                    kind = KIND_FFB;
                    p += 3;
                } else {
                    kind = KIND_F;
                    ++p;
                }
                break;
            case 'S':
                // SF and SB take two bytes of the text, S alone one; kind then tells how far to
                // move.
                kind = p[1] == 'F' ? KIND_SF : p[1] == 'B' ? KIND_SB : KIND_S;
                p += kind == KIND_S ? 1 : 2;
                break;
            case 'G':
                kind = p[1] == 'F' ? KIND_GF : p[1] == 'B' ? KIND_GB : KIND_G;
                p += kind == KIND_G ? 1 : 2;
                break;
            case 'I':
                if (p[1] != 'T') return false;
                kind = KIND_IT;
                p += 2;
                break;
            default: return false;
        }
        skipBlanks();
        // The letter is required but not stored or compared with the operand's position, so
        // definitions may name operands freely, as "Tt" or "Gs" in the texture family do.
        if (*p < 'a' || *p > 'z') return false;
        ++p;
        out.kinds[out.count++] = kind;
        skipBlanks();
        if (*p == 0) return true;
        if (*p != ',') return false;
        ++p;
        skipBlanks();
    }
}

// Appends in definition order and takes the current size as the opcode. A text that does not parse
// appends nothing, so the instructions after it would move down by one; failed makes seal() stop
// before such a table is used.
uint16_t DPUISA::addInstruction(const char* text, const char* description, uint32_t outputCount, bool changesExec,
                                const char* testVectors, uint32_t cost, bool isShift, bool isBitField) {
    ParsedText parsed;
    if (!parseText(text, parsed)) {
        failed = true;
        return INVALID_OPCODE;
    }
    InstInfo info;
    info.opcode = static_cast<uint16_t>(instructions.size());
    info.operandCount = static_cast<uint8_t>(parsed.count);
    // Limits the number of outputs to the operands that exist, so the outputs stay a leading part
    // of the operand list.
    info.outputCount = static_cast<uint8_t>(outputCount < parsed.count ? outputCount : parsed.count);
    // Two bytes for the instruction itself, then one per operand and a second one for G kinds.
    // SAMPLE2Dx4 has ten operands, one of them Gs, which gives 2 + 10 + 1 = 13 bytes.
    uint32_t length = 2;
    for (uint32_t i = 0; i < parsed.count; ++i) {
        info.operandKinds[i] = parsed.kinds[i];
        length += isGClass(parsed.kinds[i]) ? 2 : 1;
    }
    info.byteLength = static_cast<uint8_t>(length);
    info.changesExec = changesExec ? 1 : 0;
    info.mnemonic = std::move(parsed.mnemonic);
    info.operands = std::move(parsed.operands);
    info.description = description ? description : "";
    info.testVectors = testVectors ? testVectors : "";
    info.cost = cost;
    info.isShift = isShift ? 1 : 0;
    info.isBitField = isBitField ? 1 : 0;
    instructions.push_back(std::move(info));
    return instructions.back().opcode;
}

// Creates one instruction per pair of register classes: class a goes to the leading operands and
// the mnemonic prefix, class b to the remaining operands and the suffix. The group is stored after
// its variants, with their opcodes, so that notes can be added to them later.
void DPUISA::addGroup(const char* text, const char* descriptionTemplate, const char* testVectors, uint32_t flags,
                      const char* mirror) {
    ParsedText base;
    if (!parseText(text, base)) {
        failed = true;
        return;
    }
    Group group;
    group.flags = flags;
    group.operandCount = static_cast<uint8_t>(base.count);
    std::memcpy(group.operandKinds, base.kinds, sizeof(group.operandKinds));
    group.mnemonic = base.mnemonic;
    group.mirror = mirror ? mirror : "";
    group.operands = base.operands;
    group.descriptionTemplate = descriptionTemplate ? descriptionTemplate : "";
    group.testVectors = testVectors ? testVectors : "";

    struct VariantClasses {
        uint8_t a, b, reduction;
    };
    // For groups whose operands have to share one class.
    static const VariantClasses sameClass[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
    // The order matters, since a count of 6 or 9 takes the front part of this array: the three
    // reductions have to stay at the end. The order also fixes the opcodes inside a group.
    static const VariantClasses mixed[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 1, 0}, {1, 2, 0},
                                           {2, 2, 0}, {2, 0, 1}, {1, 0, 1}, {2, 1, 1}};
    const VariantClasses* variants;
    size_t variantCount;
    // The flag works for two-operand forms only. When it applies, the reductions flag has no
    // effect.
    if (base.count == 2 && (flags & GROUP_SAME_CLASS_ONLY) != 0) {
        variants = sameClass;
        variantCount = 3;
    } else {
        variants = mixed;
        variantCount = (flags & GROUP_HAS_REDUCTIONS) != 0 ? 9 : 6;
    }

    // A '#' in the test vectors separates those of the ordinary variants from those of the
    // reductions. Without one, both use the whole text.
    std::string ordinaryVectors = group.testVectors;
    std::string reductionVectors = group.testVectors;
    size_t hash = group.testVectors.find('#');
    if (hash != std::string::npos) {
        ordinaryVectors = group.testVectors.substr(0, hash);
        reductionVectors = group.testVectors.substr(hash + 1);
    }

    static const char* const prefixes[] = {"", "S", "G"};
    static const char* const suffixes[] = {"V", "S", "G"};
    for (size_t v = 0; v < variantCount; ++v) {
        const VariantClasses& classes = variants[v];
        // At most the first two operands get class a, and the last never does. Three operands
        // split as a, a, b and two as a, b; a single operand takes class b.
        const uint32_t classACount = base.count == 0 ? 0 : (base.count - 1 < 2 ? base.count - 1 : 2);
        std::string operandTexts[MAX_OPERANDS];
        std::string operands;
        for (uint32_t i = 0; i < base.count; ++i) {
            uint8_t kind = kindInClass(base.kinds[i], i < classACount ? classes.a : classes.b);
            formatOperand(i, kind, operandTexts[i]);
            if (i > 0) operands += ',';
            operands += operandTexts[i];
        }
        // Builds the name from the classes. From FADD, classes 0 and 2 give FADDG, classes 2 and 2
        // give GFADD, and a reduction with classes 2 and 0 gives GFADDV.
        std::string mnemonic = prefixes[classes.a] + base.mnemonic;
        if (classes.b != classes.a) mnemonic += suffixes[classes.b];

        std::string description;
        const std::string& pattern = group.descriptionTemplate;
        for (size_t i = 0; i < pattern.size(); ++i) {
            // %A stands for the text of the first operand in this variant, %B for the second and
            // so on. A letter beyond the operand count is copied as it stands, together with its
            // percent sign.
            if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= 'A' && pattern[i + 1] <= 'Z') {
                uint32_t operand = static_cast<uint32_t>(pattern[i + 1] - 'A');
                if (operand < base.count) {
                    description += operandTexts[operand];
                    ++i;
                    continue;
                }
            }
            description += pattern[i];
        }

        std::string instructionText = mnemonic + " " + operands;
        const std::string& vectors = classes.reduction ? reductionVectors : ordinaryVectors;
        uint16_t opcode = addInstruction(instructionText.c_str(), description.c_str(), 1, false, vectors.c_str(), 1,
                                         (flags & GROUP_SHIFT) != 0, false);
        // On a failed parse this stores INVALID_OPCODE, which addNoteToGroup skips by its range
        // test.
        group.variants.push_back({opcode, classes.a, classes.b, classes.reduction});
    }
    groups.push_back(std::move(group));
}

// Uses the map that seal() fills. The pointer goes into the instruction vector, so appending an
// instruction may leave it dangling.
const DPUISA::InstInfo* DPUISA::findInstruction(const std::string& mnemonic) const {
    auto it = byMnemonic.find(mnemonic);
    return it == byMnemonic.end() ? nullptr : &instructions[it->second];
}

// Searches the vector itself and needs no map, which lets the constructor add notes while the
// table is still growing.
const DPUISA::Group* DPUISA::findGroup(const std::string& mnemonic) const {
    for (const Group& group : groups) {
        if (group.mnemonic == mnemonic) return &group;
    }
    return nullptr;
}

void DPUISA::addNote(InstInfo& info, const char* note) {
    if (!info.notes.empty()) info.notes += "  ";
    info.notes += note;
}

// The group has to be added already. An unknown name counts as a definition error, so a renamed
// group cannot lose its note silently.
void DPUISA::addNoteToGroup(const char* groupMnemonic, const char* note, bool reductionsOnly) {
    const Group* group = findGroup(groupMnemonic);
    if (group == nullptr) {
        failed = true;
        return;
    }
    for (const Variant& variant : group->variants) {
        if (variant.opcode >= instructions.size() || (reductionsOnly && !variant.reduction)) continue;
        addNote(instructions[variant.opcode], note);
    }
}

// For instructions whose opcode must not move: the given opcode has to equal the next free
// position, or the build fails.
void DPUISA::addFixed(uint16_t opcode, const char* text, const char* description, uint32_t outputCount,
                      bool changesExec, const char* testVectors, uint32_t cost, bool isBitField) {
    if (instructions.size() != opcode) {
        failed = true;
        return;
    }
    addInstruction(text, description, outputCount, changesExec, testVectors, cost, false, isBitField);
}

// Adds sampling, float load and integer load for 1 to 3 dimensions and 1 to 4 channels, 36
// instructions in all. The nesting of the loops sets their opcodes.
void DPUISA::addTextureFamily() {
    static const char* const floatDestinations[] = {"Fx", "Fy", "Fz", "Fw"};
    static const char* const intDestinations[] = {"Rx", "Ry", "Rz", "Rw"};
    for (uint32_t i = 1; i <= 3; ++i) {
        for (uint32_t c = 1; c <= 4; ++c) {
            std::string floatOut, intOut;
            // The destination lists keep their trailing comma, so the texture operand can be
            // joined on directly.
            for (uint32_t k = 0; k < c; ++k) {
                floatOut += floatDestinations[k];
                floatOut += ',';
                intOut += intDestinations[k];
                intOut += ',';
            }
            std::string sampleCoords = std::string("Fa") + (i >= 2 ? ",Fb" : "") + (i == 3 ? ",Fc" : "");
            std::string loadCoords = std::string("Ra") + (i >= 2 ? ",Rb" : "") + (i == 3 ? ",Rc" : "");

            // For two dimensions and one channel this gives "SAMPLE2Dx1 Fx,Tt,Gs,Fa,Fb,Fm,Rl".
            std::string text = formatString("SAMPLE%uDx%u ", i, c) + floatOut + "Tt,Gs," + sampleCoords + ",Fm,Rl";
            std::string description = formatString("Sample %u channels of texture Tt using sampler Gs; ", c) +
                                      sampleCoords +
                                      formatString(" are %uD texcoords; Fm is the MIP; Rl is the layer", i);
            uint16_t opcode = addInstruction(text.c_str(), description.c_str(), c, false, "", 1, false, false);
            // addInstruction has no parameter for the dimensions, so they are set afterwards.
            // INVALID_OPCODE must not be used as an index.
            if (opcode != INVALID_OPCODE) instructions[opcode].dimensions = static_cast<uint8_t>(i);

            std::string loadDescription = formatString("Load %u channels of texture Tt; ", c) + loadCoords +
                                          formatString(" are %uD texcoords; Rm is the MIP; Rl is the layer", i);
            text = formatString("FTEXLOAD%uDx%u ", i, c) + floatOut + "Tt," + loadCoords + ",Rm,Rl";
            opcode = addInstruction(text.c_str(), loadDescription.c_str(), c, false, "", 1, false, false);
            if (opcode != INVALID_OPCODE) instructions[opcode].dimensions = static_cast<uint8_t>(i);

            text = formatString("ITEXLOAD%uDx%u ", i, c) + intOut + "ITt," + loadCoords + ",Rm,Rl";
            opcode = addInstruction(text.c_str(), loadDescription.c_str(), c, false, "", 1, false, false);
            if (opcode != INVALID_OPCODE) instructions[opcode].dimensions = static_cast<uint8_t>(i);
        }
    }
}

void DPUISA::addDequantizeFamily() {
    for (uint32_t j = 2; j <= 16; ++j) {
        // The largest j-bit code, and below it the code of the top bit alone: 255 and 128 for 8
        // bits. The test vectors pair the expected float with its input code.
        const uint32_t m = (1u << j) - 1;
        const uint32_t h = 1u << (j - 1);
        auto add = [this](const std::string& text, const std::string& description, const std::string& vectors,
                          uint32_t cost) {
            addInstruction(text.c_str(), description.c_str(), 1, false, vectors.c_str(), cost, false, false);
        };
        add(formatString("DEQNT_UN%u Fa,Rb", j),
            formatString("Dequantize and normalize unsigned %u-bit value Rb into Fa", j), formatString("0,0;1,%u", m),
            1);
        add(formatString("DEQNT_BN%u Fa,Rb", j),
            formatString("Dequantize and normalize bipolar %u-bit value Rb into Fa", j), formatString("-1,0;1,%u", m),
            1);
        if (j >= 3) {
            // With 8 bits, the signed form expects -127 for -1 and 127 for 1, while the offset
            // form below expects 1, 128 and 255 for -1, 0 and 1.
            add(formatString("DEQNT_SN%u Fa,Rb", j),
                formatString("Dequantize and normalize signed %u-bit value Rb into Fa", j),
                formatString("0,0;-1,-%u;1,%u", m / 2, m / 2), 1);
            add(formatString("DEQNT_ON%u Fa,Rb", j),
                formatString("Dequantize and normalize offsetted %u-bit value Rb into Fa", j),
                formatString("0,%u;-1,1;1,%u", h, m), 1);
        }
        if (j <= 8) {
            add(formatString("DEQNT_s%u Fa,Rb", j), formatString("Dequantize %u-bit sRGB value Rb into Fa", j),
                formatString("0,0;1,%u", m), 8);
        }
        if (j == 10 || j == 11 || j == 14 || j == 16) {
            add(formatString("DEQNT_F%u Fa,Rb", j),
                formatString("Dequantize encoded %u-bit floating-point value Rb into Fa", j),
                smallFloatVectors(j, false), 1);
        }
    }
}

void DPUISA::addQuantizeFamily() {
    for (uint32_t k = 1; k <= 16; ++k) {
        // The largest k-bit code and the top bit, 255 and 128 for 8 bits. Here the pairs hold the
        // code first and then the float it comes from, and they include inputs out of range to
        // test the limiting.
        const uint32_t o = (1u << k) - 1;
        const uint32_t t = 1u << (k - 1);
        auto add = [this](const std::string& text, const std::string& description, const std::string& vectors,
                          uint32_t cost) {
            addInstruction(text.c_str(), description.c_str(), 1, false, vectors.c_str(), cost, false, false);
        };
        add(formatString("QUANT_U%u Ra,Fb", k), formatString("Quantize Fb as a U%u in Ra", k),
            formatString("0,0;0,-4;%u,%u;%u,%u", o, o, o, 2 * o), 1);
        add(formatString("QUANT_UN%u Ra,Fb", k), formatString("Quantize Fb as a UN%u in Ra", k),
            formatString("0,0;0,-1;%u,1;%u,2", o, o), 1);
        add(formatString("QUANT_BN%u Ra,Fb", k), formatString("Quantize Fb as a BN%u in Ra", k),
            formatString("0,-1;0,-2;%u,1;%u,2", o, o), 1);
        if (k >= 3) {
            // Negative results are two's complement codes: with 8 bits, -1 gives 128 + 1 = 129,
            // and -2 is limited to the same code.
            add(formatString("QUANT_SN%u Ra,Fb", k), formatString("Quantize Fb as a SN%u in Ra", k),
                formatString("0,0;%u,-1;%u,1;%u,-2;%u,2", t + 1, o / 2, t, o / 2), 1);
            // With 8 bits, -1 gives 1 but -2 gives 0, so the lower limit is the code 0 and not the
            // code of -1.
            add(formatString("QUANT_ON%u Ra,Fb", k), formatString("Quantize Fb as an ON%u in Ra", k),
                formatString("%u,0;1,-1;%u,1;0,-2;%u,2", t, o, o), 1);
        }
        if (k <= 8) {
            add(formatString("QUANT_s%u Ra,Fb", k), formatString("Quantize Fb as a %u-bit sRGB value in Ra", k),
                formatString("0,0;%u,1;0,-1;%u,2", o, o), 8);
        }
        if (k == 10 || k == 11 || k == 14 || k == 16) {
            add(formatString("QUANT_F%u Ra,Fb", k),
                formatString("Quantize Fb as a %u-bit floating-point value in Ra", k), smallFloatVectors(k, true), 1);
        }
    }
}

// The sequence of calls below is the opcode layout. Two cursors, single and group, go through
// their definition arrays once, and each helper continues where its previous call stopped.
DPUISA::DPUISA() {
    const size_t singleCount = sizeof(singleDefinitions) / sizeof(singleDefinitions[0]);
    size_t single = 0;
    auto addSinglesBelow = [&](uint16_t opcodeLimit, bool fixed) {
        for (; single < singleCount && singleDefinitions[single].opcode < opcodeLimit; ++single) {
            const SingleDefinition& d = singleDefinitions[single];
            if (fixed) {
                addFixed(d.opcode, d.text, d.description, d.outputCount, d.changesExec != 0, d.testVectors, d.cost,
                         d.isBitField != 0);
            } else {
                addInstruction(d.text, d.description, d.outputCount, d.changesExec != 0, d.testVectors, d.cost, false,
                               d.isBitField != 0);
            }
        }
    };
    size_t group = 0;
    // Adds groups up to and including the named one. A group listed after the last name requested
    // by the constructor would not enter the table.
    auto addGroupsThrough = [&](const char* lastMnemonic) {
        const size_t groupCount = sizeof(groupDefinitions) / sizeof(groupDefinitions[0]);
        for (; group < groupCount; ++group) {
            const GroupDefinition& d = groupDefinitions[group];
            addGroup(d.text, d.description, d.testVectors, d.flags, d.mirror);
            size_t nameLength = std::strcspn(d.text, " ");
            // The lengths are compared as well, so a mnemonic that merely begins with the
            // requested name does not end the batch.
            if (std::strlen(lastMnemonic) == nameLength && std::strncmp(d.text, lastMnemonic, nameLength) == 0) {
                ++group;
                return;
            }
        }
        failed = true;  // the named last group is missing
    };

    addSinglesBelow(16, true);   // END .. SMOVEXEC
    addSinglesBelow(23, false);  // BFE .. GWATCH
    addGroupsThrough("CLAMP");   // MOV .. CLAMP
    static const char shiftNoteZero[] =
        "The shift amount must be in the range 0-63 or the result is undefined; for all values above 31, the result is zero.";
    static const char shiftNoteSigned[] =
        "The shift amount must be in the range 0-63 or the result is undefined; for all values above 30, the result is 0 or -1.";
    // Notes go in right after the batch that contains their group, since addNoteToGroup fails for
    // a group that is not there yet.
    addNoteToGroup("SHL", shiftNoteZero, false);
    addNoteToGroup("SRL", shiftNoteZero, false);
    addNoteToGroup("SRA", shiftNoteSigned, false);
    addGroupsThrough("FPCGGET");  // XORSHIFT .. FPCGGET
    addNoteToGroup("FPCGGET", "The result is in the range -1 to +1.", false);
    addSinglesBelow(206, false);  // FNOISE1D .. FFRACTAL3D
    addGroupsThrough("FCLAMP");   // CMPEQ .. FCLAMP
    static const char reductionNote[] =
        "NB: the reductions are always ordered in a certain way, so the results are the same regardless of architecture.";
    // The last argument restricts the note to the reduction variants of the group.
    addNoteToGroup("FADD", reductionNote, true);
    addNoteToGroup("FMUL", reductionNote, true);
    addNoteToGroup("FMULADD",
                   "This is *not* a fused multiply-add, it is two distinct operations, which each apply rounding.",
                   false);
    static const char mulSubNote[] =
        "This is *not* a fused multiply-sub, it is two distinct operations, which each apply rounding.";
    addNoteToGroup("FMULSUB", mulSubNote, false);
    addNoteToGroup("FMULRSUB", mulSubNote, false);
    addNoteToGroup("FLERP", "The parameter order allows the endpoints to be constants.", false);
    addGroupsThrough("CVTF2B");  // FCMPEQ .. CVTF2B
    // The generated families come last, so extending one leaves the opcodes of the singles and
    // groups alone, though it moves the families after it.
    addTextureFamily();
    addDequantizeFamily();
    addQuantizeFamily();
    seal();
}

void DPUISA::seal() {
    // Checked before anything else, because after a failed definition the positions no longer
    // match the intended opcodes.
    if (failed) {
        LOG_ERROR("FATAL: ASM configuration failed\n");
        endProgram();
    }
    byteLengths.assign(instructions.size(), 0);
    byMnemonic.clear();
    maxMnemonicLength = 0;
    for (const InstInfo& info : instructions) {
        byteLengths[info.opcode] = info.byteLength;
        if (info.byteLength > InstInfo::MAX_BYTE_LENGTH) {
            LOG_ERROR(
                "FATAL: DPU instruction %s has length %u, which is longer than DPUISA::InstInfo::MAX_BYTE_LENGTH\n",
                info.mnemonic.c_str(), static_cast<unsigned>(info.byteLength));
            endProgram();
        }
        // Catches names that clash only after expansion, such as a group variant whose suffix
        // spells the name of another instruction.
        if (!byMnemonic.emplace(info.mnemonic, info.opcode).second) {
            LOG_ERROR("FATAL: DPU instruction %s aliases another instruction\n", info.mnemonic.c_str());
            endProgram();
        }
        if (info.mnemonic.size() > maxMnemonicLength) maxMnemonicLength = static_cast<uint32_t>(info.mnemonic.size());
    }
}
