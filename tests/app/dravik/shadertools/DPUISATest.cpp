/*
 * Checks the instruction table of DPUISA, both the shared one from instance() and small scratch
 * tables built with Empty. Definition text such as "ADD Ra,Rb,Rc" is parsed into operand kinds and
 * counts, addGroup() turns one definition into its R, S and G variants, and an instruction's
 * opcode is its index in the table. Definition errors set a failed flag and add nothing; seal() is
 * where a failed or inconsistent table ends the program, so those cases run as death tests in a
 * child process.
 */
#include "app/dravik/shadertools/DPUISA.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Blank lines are dropped so that a list index equals an opcode. A file that cannot be opened
// gives an empty list, which the size check in the caller reports.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A separator at the end adds no empty part, and empty text gives no parts at all, but a leading
// separator does give an empty first part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
    return parts;
}

TEST(DPUISATest, HoldsEveryInstructionInOpcodeOrder) {
    const DPUISA& table = DPUISA::instance();
    EXPECT_FALSE(table.hasFailed());
    EXPECT_EQ(717u, table.getInstructionCount());
    EXPECT_EQ(80u, table.getGroups().size());
    EXPECT_EQ(12u, table.getMaxMnemonicLength());

    // The mnemonic list in opcode order, copied from the instruction-set reference.
    std::vector<std::string> expected = readLines(DRAVIK_TEST_DATA_DIR "/dpu_mnemonics.txt");
    // The sizes are asserted, not just expected, because the loop below indexes both lists by the
    // same opcode.
    ASSERT_EQ(717u, expected.size());
    const auto& instructions = table.getInstructions();
    ASSERT_EQ(expected.size(), instructions.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i], instructions[i].mnemonic) << "opcode " << i;
        EXPECT_EQ(i, instructions[i].opcode);
        EXPECT_EQ(instructions[i].byteLength, table.getByteLengths()[i]);
        // Comparing addresses shows that the lookup returns the table's own row, and also that no
        // two rows share a mnemonic.
        EXPECT_EQ(&instructions[i], table.findInstruction(expected[i]));
    }
    EXPECT_EQ(&DPUISA::instance(), &table);
}

TEST(DPUISATest, OpcodesOfTheSectionStarts) {
    const DPUISA& table = DPUISA::instance();
    const std::pair<const char*, int> cases[] = {
        {"END", 0},          {"MOV", 23},        {"FNOISE1D", 200}, {"CMPEQ", 206},     {"FCMPEQ", 398},
        {"SAMPLE1Dx1", 524}, {"DEQNT_UN2", 560}, {"QUANT_U1", 629}, {"QUANT_F16", 716},
    };
    for (const auto& [mnemonic, opcode] : cases) {
        const DPUISA::InstInfo* info = table.findInstruction(mnemonic);
        ASSERT_NE(nullptr, info) << mnemonic;
        EXPECT_EQ(opcode, info->opcode) << mnemonic;
    }
    // Lookup is by the exact mnemonic: case matters and a DPU_ prefix is not stripped.
    EXPECT_EQ(nullptr, table.findInstruction("sadd"));
    EXPECT_EQ(nullptr, table.findInstruction("DPU_ADD"));
    EXPECT_EQ(nullptr, table.findInstruction(""));
}

TEST(DPUISATest, SpotRows) {
    const DPUISA& table = DPUISA::instance();
    const DPUISA::InstInfo* saddv = table.findInstruction("SADDV");
    ASSERT_NE(nullptr, saddv);
    EXPECT_EQ("Sa,Sb,Rc", saddv->operands);
    EXPECT_EQ("Sa = Sb + Rc", saddv->description);
    // A reduction carries test vectors of its own, different from those of the plain ADD.
    EXPECT_EQ("@18,2,2;@8,0,1", saddv->testVectors);
    EXPECT_EQ("4,2,2;0,2,-2", table.findInstruction("ADD")->testVectors);

    const DPUISA::InstInfo* gfaddv = table.findInstruction("GFADDV");
    ASSERT_NE(nullptr, gfaddv);
    // The class letter goes in front of the operand kind, so F becomes GF for the first two
    // operands, while the reduced last operand stays a plain F. The ordering note is attached to
    // this reduction and not to GFADD.
    EXPECT_EQ("GFa = GFb + Fc", gfaddv->description);
    EXPECT_EQ(
        "NB: the reductions are always ordered in a certain way, so the results are the same regardless of "
        "architecture.",
        gfaddv->notes);
    EXPECT_EQ("", table.findInstruction("GFADD")->notes);  // not a reduction

    const DPUISA::InstInfo* sshl = table.findInstruction("SSHL");
    ASSERT_NE(nullptr, sshl);
    EXPECT_EQ("Sa = Sb << Sc", sshl->description);
    EXPECT_EQ(1, sshl->isShift);
    EXPECT_NE(std::string::npos, sshl->notes.find("above 31, the result is zero."));
    EXPECT_NE(std::string::npos, table.findInstruction("GSRL")->notes.find("above 31, the result is zero."));
    // The limit is 30 here because an arithmetic right shift by 31 already leaves only copies of
    // the sign bit, giving 0 or -1. The logical shifts above still keep one bit at 31 and reach
    // zero only beyond it.
    EXPECT_NE(std::string::npos, table.findInstruction("SRAG")->notes.find("above 30, the result is 0 or -1."));
    EXPECT_EQ(0, table.findInstruction("ADD")->isShift);

    // In these two rows the stored description keeps its %A placeholders, so code that reads
    // description cannot count on finding operand names there.
    EXPECT_EQ("%A = 1 << (%B & 31)", table.findInstruction("BITFLAG")->description);
    EXPECT_EQ("%A = ((%C >> 5) == %D) ? %B : 0", table.findInstruction("BITFLAGSEL")->description);
    EXPECT_EQ("%0xA5C3", table.findInstruction("SMOVEXEC")->testVectors);
    EXPECT_EQ("The result is in the range -1 to +1.", table.findInstruction("GFPCGGET")->notes);
    EXPECT_EQ("The parameter order allows the endpoints to be constants.", table.findInstruction("SFLERPG")->notes);

    const DPUISA::InstInfo* scmpeq = table.findInstruction("SCMPEQ");
    EXPECT_EQ("SBa,Sb,Sc", scmpeq->operands);
    EXPECT_EQ("SBa = (Sb == Sc)", scmpeq->description);
    EXPECT_EQ("Ra,Gb", table.findInstruction("MOVG")->operands);
    EXPECT_EQ("Sa,Sb", table.findInstruction("SPOPCNT")->operands);
    // POPCNT takes one class for all its operands, so it has an S form with a prefix but no form
    // with a suffix that changes just the source.
    EXPECT_EQ(nullptr, table.findInstruction("POPCNTS"));  // same-class group

    const DPUISA::InstInfo* sample = table.findInstruction("SAMPLE2Dx3");
    EXPECT_EQ("Fx,Fy,Fz,Tt,Gs,Fa,Fb,Fm,Rl", sample->operands);
    // Three outputs, the texture, the sampler, two coordinates, the MIP and the layer make 9
    // operands. The length is 2 + 9 + 1 = 12, the last byte being for the G-class sampler Gs.
    EXPECT_EQ(9, sample->operandCount);
    EXPECT_EQ(3, sample->outputCount);
    EXPECT_EQ(2, sample->dimensions);
    EXPECT_EQ(12, sample->byteLength);
    EXPECT_EQ(
        "Sample 3 channels of texture Tt using sampler Gs; Fa,Fb are 2D texcoords; Fm is the MIP; Rl is the layer",
        sample->description);
    const DPUISA::InstInfo* iload = table.findInstruction("ITEXLOAD3Dx2");
    EXPECT_EQ("Rx,Ry,ITt,Ra,Rb,Rc,Rm,Rl", iload->operands);
    EXPECT_EQ("Load 2 channels of texture Tt; Ra,Rb,Rc are 3D texcoords; Rm is the MIP; Rl is the layer",
              iload->description);
    EXPECT_EQ(DPUISA::KIND_IT, iload->operandKinds[2]);

    // Encoded lengths: 2 + 1 per operand + 1 per G-class operand.
    const std::pair<const char*, int> lengths[] = {
        {"SAMPLE3Dx4", 14}, {"FFRACTAL3D", 12}, {"BFEG", 8}, {"END", 2}, {"NOP", 2}, {"GADD", 8}, {"ADD", 5},
    };
    for (const auto& [mnemonic, length] : lengths)
        EXPECT_EQ(length, table.findInstruction(mnemonic)->byteLength) << mnemonic;

    // Output counts, EXEC changes, costs and flags.
    int execChanging = 0;
    // The flag is added up as 0 or 1, so the sum is the number of instructions that change EXEC.
    for (const DPUISA::InstInfo& info : table.getInstructions()) execChanging += info.changesExec;
    EXPECT_EQ(7, execChanging);
    EXPECT_EQ(0, table.findInstruction("FBSTORE")->outputCount);
    EXPECT_EQ(1, table.findInstruction("KILLEXEC")->changesExec);
    EXPECT_EQ(8u, table.findInstruction("FNOISE2D")->cost);
    EXPECT_EQ(64u, table.findInstruction("FFRACTAL1D")->cost);
    EXPECT_EQ(8u, table.findInstruction("DEQNT_s5")->cost);
    EXPECT_EQ(8u, table.findInstruction("QUANT_s1")->cost);
    EXPECT_EQ(1u, table.findInstruction("QUANT_UN1")->cost);
    EXPECT_EQ(1, table.findInstruction("BFIG")->isBitField);
    EXPECT_EQ(0, table.findInstruction("BITFLAG")->isBitField);

    // Quantize and dequantize vectors.
    EXPECT_EQ("0,0;0,-4;255,255;255,510", table.findInstruction("QUANT_U8")->testVectors);
    // Vectors list the result first, then the input. For SN3, -1 gives 5, the three-bit pattern of
    // -3, and -2 is clamped to 4, the pattern of -4. In ON3 below, zero sits at 4, so -1 to 1 maps
    // to 1 to 7, and -2 is clamped to 0.
    EXPECT_EQ("0,0;5,-1;3,1;4,-2;3,2", table.findInstruction("QUANT_SN3")->testVectors);
    EXPECT_EQ("4,0;1,-1;7,1;0,-2;7,2", table.findInstruction("QUANT_ON3")->testVectors);
    EXPECT_EQ("0,0;-1,-127;1,127", table.findInstruction("DEQNT_SN8")->testVectors);
    EXPECT_EQ("0,128;-1,1;1,255", table.findInstruction("DEQNT_ON8")->testVectors);
    EXPECT_EQ("Quantize Fb as an ON4 in Ra", table.findInstruction("QUANT_ON4")->description);
}

// The half-precision vectors against the compiler's own float-to-half conversion.
TEST(DPUISATest, HalfPrecisionVectorsMatchTheCompilersConversion) {
    const DPUISA& table = DPUISA::instance();
    // Dequantize vectors hold the float bits first and the half bits second, because the float is
    // the result. The quantize vectors further down have the two fields the other way round.
    const std::string& vectors = table.findInstruction("DEQNT_F16")->testVectors;
    EXPECT_NE(std::string::npos, vectors.find(";0x3F800000,0x3C00"));
    EXPECT_NE(std::string::npos, vectors.find(";0x3E800000,0x3400"));
    std::vector<std::string> entries = split(vectors, ';');
    ASSERT_EQ(9u, entries.size());  // "0,0", six values, the denormal and its negative
    EXPECT_EQ("0,0", entries[0]);
    for (size_t i = 1; i < entries.size(); ++i) {
        std::vector<std::string> fields = split(entries[i], ',');
        ASSERT_EQ(2u, fields.size());
        uint32_t bits = static_cast<uint32_t>(std::stoul(fields[0], nullptr, 16));
        uint32_t code = static_cast<uint32_t>(std::stoul(fields[1], nullptr, 16));
        float value;
        // The bits are copied, not cast, since a cast would convert the integer's value. The next
        // cast does convert, which makes the compiler's result independent of the table's own
        // arithmetic.
        std::memcpy(&value, &bits, sizeof(value));
        _Float16 half = static_cast<_Float16>(value);
        uint16_t halfBits;
        std::memcpy(&halfBits, &half, sizeof(halfBits));
        EXPECT_EQ(halfBits, code) << entries[i];
    }
    // Quantize order, and an unsigned format: negative values quantize to 0.
    const std::string& f11 = table.findInstruction("QUANT_F11")->testVectors;
    // F11 has six mantissa bits and an exponent bias of 15, so 1.0 is 15 << 6 = 0x03C0 and 0.25 is
    // 13 << 6 = 0x0340. There is no sign bit, so the dequantize list has no entry that yields -1.
    EXPECT_NE(std::string::npos, f11.find(";0x03C0,0x3F800000"));
    EXPECT_NE(std::string::npos, f11.find(";0x0340,0x3E800000"));
    EXPECT_NE(std::string::npos, f11.find(";0x0000,0xBF800000"));
    EXPECT_EQ(std::string::npos, table.findInstruction("DEQNT_F11")->testVectors.find("0xBF800000"));
}

TEST(DPUISATest, GroupExpansionOnAScratchTable) {
    DPUISA table{DPUISA::Empty{}};
    // The part of the vectors before # goes to the ordinary variants and the part after it to the
    // reductions, as rows 4 and 8 show below.
    table.addGroup("ADD Ra,Rb,Rc", "%A = %B + %C", "4,2,2#@18,2,2", 5, "");
    table.addGroup("POPCNT Ra,Rb", "%A = popcnt(%B)", "", 8, "");
    table.addGroup("MOV Ra,Rb", "%A = %B", "2,2", 0, "");
    ASSERT_FALSE(table.hasFailed());
    std::vector<std::string> texts;
    for (const auto& info : table.getInstructions()) texts.push_back(info.mnemonic + " " + info.operands);
    // The order matters because it fixes the opcodes. ADD gives six ordinary variants and then
    // three reductions, in which the last operand's class differs from the result's in the
    // opposite direction: SADDG reads a G operand into S, GADDS an S operand into G. POPCNT gives
    // three variants and MOV six.
    const std::vector<std::string> expected = {
        "ADD Ra,Rb,Rc",   "ADDS Ra,Rb,Sc",  "ADDG Ra,Rb,Gc",  "SADD Sa,Sb,Sc", "SADDG Sa,Sb,Gc", "GADD Ga,Gb,Gc",
        "GADDV Ga,Gb,Rc", "SADDV Sa,Sb,Rc", "GADDS Ga,Gb,Sc", "POPCNT Ra,Rb",  "SPOPCNT Sa,Sb",  "GPOPCNT Ga,Gb",
        "MOV Ra,Rb",      "MOVS Ra,Sb",     "MOVG Ra,Gb",     "SMOV Sa,Sb",    "SMOVG Sa,Gb",    "GMOV Ga,Gb",
    };
    EXPECT_EQ(expected, texts);
    EXPECT_EQ("Sa = Sb + Gc", table.getInstructions()[4].description);
    EXPECT_EQ("4,2,2", table.getInstructions()[4].testVectors);
    EXPECT_EQ("@18,2,2", table.getInstructions()[8].testVectors);
    const DPUISA::Group* add = table.findGroup("ADD");
    ASSERT_NE(nullptr, add);
    ASSERT_EQ(9u, add->variants.size());
    // Row 7 is SADDV: prefix class 1 is S, suffix class 0 is R. A group is found by its base name
    // only, so SADD finds none.
    EXPECT_EQ(1, add->variants[7].prefixClass);
    EXPECT_EQ(0, add->variants[7].suffixClass);
    EXPECT_EQ(1, add->variants[7].reduction);
    EXPECT_EQ(nullptr, table.findGroup("SADD"));
}

TEST(DPUISATest, DefinitionErrorsSetFailed) {
    // For a rejected text operandCount is not read, so those rows just hold 0.
    struct Case {
        const char* text;
        bool ok;
        int operandCount;
    };
    const Case cases[] = {
        {"NOP", true, 0},
        {"LOAD  FFBa , FBb,ITc", true, 3},
        {"X SFa,SBb,GFc,GBd,Te,Mf", true, 6},
        {"X Ra,Rb,Rc,Rd,Re,Rf,Rg,Rh,Ri,Rj,Rk,Rl,Rm,Rn", true, 14},
        {"X Ra,Rb,Rc,Rd,Re,Rf,Rg,Rh,Ri,Rj,Rk,Rl,Rm,Rn,Ro", false, 0},  // fifteenth operand
        {"X Qa", false, 0},                                            // unknown kind
        {"X Ia", false, 0},                                            // I without T
        {"X Ra Rb", false, 0},                                         // missing comma
        {"X Ra;Rb", false, 0},
        {"X RA", false, 0},  // upper-case operand letter
        {"X R", false, 0},   // missing letter
        {"X Ra,", false, 0},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh table, so a failure cannot carry over and the first accepted
        // instruction has opcode 0.
        DPUISA table{DPUISA::Empty{}};
        uint16_t opcode = table.addInstruction(c.text, "d", 5, false, nullptr, 1, false, false);
        EXPECT_EQ(!c.ok, table.hasFailed()) << c.text;
        if (c.ok) {
            EXPECT_EQ(0, opcode) << c.text;
            EXPECT_EQ(c.operandCount, table.getInstructions()[0].operandCount) << c.text;
            // Five outputs are requested each time and the count is capped at the number of
            // operands: 0 for NOP, 3 for LOAD, 5 for the fourteen-operand text.
            EXPECT_EQ(std::min(5, c.operandCount), table.getInstructions()[0].outputCount) << c.text;
        } else {
            EXPECT_EQ(DPUISA::INVALID_OPCODE, opcode) << c.text;
            EXPECT_TRUE(table.getInstructions().empty()) << c.text;
        }
    }
    DPUISA table{DPUISA::Empty{}};
    // X is not an operand kind. The group must leave neither itself nor any of its variants
    // behind.
    table.addGroup("ADD Ra,Xb", "", "", 0, "");
    EXPECT_TRUE(table.hasFailed());
    EXPECT_TRUE(table.getGroups().empty());
    EXPECT_TRUE(table.getInstructions().empty());

    std::string text;
    // The operand index picks the letter, so 2 gives c after the kind's own text. A kind number
    // outside the known ones returns false.
    EXPECT_TRUE(DPUISA::formatOperand(2, DPUISA::KIND_FFB, text));
    EXPECT_EQ("FFBc", text);
    EXPECT_FALSE(DPUISA::formatOperand(0, 14, text));
}

TEST(DPUISATest, FirstCallsFromManyThreadsShareOneTable) {
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so no lock is needed. The joins make the writes visible to the final loop.
    std::vector<const DPUISA*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &DPUISA::instance(); });
    for (auto& t : threads) t.join();
    for (const DPUISA* p : seen) EXPECT_EQ(&DPUISA::instance(), p);
}

// Writes the log to stderr, where the death test reads it.
class StderrSink : public ILogSink {
public:
    // The sink list receives a pointer to this object and nothing here takes it out again, so the
    // tests below make the sink static to keep it alive until the process ends.
    StderrSink() { LogSinkList::instance().add(this); }
    void write(const char* text, uint32_t length) override { fwrite(text, 1, length, stderr); }
};

TEST(DPUISADeathTest, InconsistentTablesEndTheProgram) {
    // The threadsafe style runs the test binary again for the child instead of continuing from a
    // fork, which matters because other tests in this program start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs only in the child, so the sink is not registered in the parent. The bad
    // operand alone just marks the table as failed; seal() logs the message and exits.
    EXPECT_EXIT(
        {
            static StderrSink sink;
            DPUISA table{DPUISA::Empty{}};
            table.addInstruction("X Qa", "", 0, false, "", 1, false, false);
            table.seal();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "FATAL: ASM configuration failed");
    // The operands differ, but the mnemonic alone identifies an instruction, so a second X is an
    // alias. It is reported by seal(), not when it is added.
    EXPECT_EXIT(
        {
            static StderrSink sink;
            DPUISA table{DPUISA::Empty{}};
            table.addInstruction("X Ra", "", 0, false, "", 1, false, false);
            table.addInstruction("X Fa", "", 0, false, "", 1, false, false);
            table.seal();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "FATAL: DPU instruction X aliases another instruction");
    // Eight G-class operands take 2 + 8 + 8 = 18 bytes. With six of them G-class, as in the last
    // case, the length is 2 + 8 + 6 = 16, which seal() still accepts.
    EXPECT_EXIT(
        {
            static StderrSink sink;
            DPUISA table{DPUISA::Empty{}};
            table.addInstruction("LONG Ga,Gb,Gc,Gd,Ge,Gf,Gg,Gh", "", 0, false, "", 1, false, false);
            table.seal();
        },
        ::testing::ExitedWithCode(EXIT_FAILURE),
        "FATAL: DPU instruction LONG has length 18, which is longer than DPUISA::InstInfo::MAX_BYTE_LENGTH");
    DPUISA fine{DPUISA::Empty{}};
    fine.addInstruction("OK Ga,Gb,Gc,Gd,Ge,Gf,Rg,Rh", "", 0, false, "", 1, false, false);  // 16 bytes
    fine.seal();
    EXPECT_EQ(16, fine.getByteLengths()[0]);
}

}  // namespace
