#pragma once
// The DPU instruction table: every instruction's mnemonic, operands, description, notes, test
// vectors and encoded length. Built once from built-in definitions on first use and read-only
// afterwards; the shading-language editor takes its "DPU_" words from it and the DPU listing view
// its instruction help.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class DPUISA {
public:
    // Operand kinds; the code is what operandKinds stores.
    enum OperandKind : uint8_t {
        KIND_R = 0,
        KIND_F = 1,
        KIND_B = 2,
        KIND_S = 3,
        KIND_SF = 4,
        KIND_SB = 5,
        KIND_G = 6,
        KIND_GF = 7,
        KIND_GB = 8,
        KIND_FB = 9,
        KIND_FFB = 10,
        KIND_IT = 11,
        KIND_T = 12,
        KIND_M = 13,
    };

    // Group flags.
    enum : uint32_t {
        GROUP_COMMUTATIVE = 1,
        GROUP_HAS_MIRROR = 2,
        GROUP_HAS_REDUCTIONS = 4,
        GROUP_SAME_CLASS_ONLY = 8,
        GROUP_SHIFT = 16,
    };

    static constexpr uint16_t INVALID_OPCODE = 0xFFFF;
    static constexpr uint32_t MAX_OPERANDS = 14;

    struct InstInfo {
        static constexpr uint32_t MAX_BYTE_LENGTH = 16;

        uint16_t opcode = 0;
        uint8_t operandCount = 0;
        uint8_t outputCount = 0;
        uint8_t byteLength = 0;
        uint8_t operandKinds[MAX_OPERANDS] = {};
        uint8_t changesExec = 0;
        uint8_t dimensions = 0;
        std::string mnemonic;
        std::string operands;
        std::string description;
        std::string notes;
        std::string testVectors;
        uint32_t cost = 1;
        uint8_t isShift = 0;
        uint8_t isBitField = 0;
    };

    struct Variant {
        uint16_t opcode;
        uint8_t prefixClass;
        uint8_t suffixClass;
        uint8_t reduction;
    };

    struct Group {
        uint32_t flags = 0;
        uint8_t operandCount = 0;
        uint8_t operandKinds[MAX_OPERANDS] = {};
        std::string mnemonic;
        std::string mirror;
        std::string operands;
        std::string descriptionTemplate;
        std::string testVectors;
        std::vector<Variant> variants;
    };

    // The process-wide table, built on the first call (safe when threads arrive together).
    static const DPUISA& instance();

    // Builds the complete table; an inconsistent definition ends the program with "FATAL:".
    DPUISA();
    // An empty scratch table, for trying definitions without the built-in ones.
    struct Empty {};
    explicit DPUISA(Empty) {}

    const InstInfo* findInstruction(const std::string& mnemonic) const;
    const Group* findGroup(const std::string& mnemonic) const;
    const std::vector<InstInfo>& getInstructions() const { return instructions; }
    uint32_t getInstructionCount() const { return static_cast<uint32_t>(instructions.size()); }
    const std::vector<Group>& getGroups() const { return groups; }
    const std::vector<uint8_t>& getByteLengths() const { return byteLengths; }
    uint32_t getMaxMnemonicLength() const { return maxMnemonicLength; }
    bool hasFailed() const { return failed; }

    // Writes the kind's text form with the letter 'a' + index ("Ra", "SFb"); false for an unknown kind.
    static bool formatOperand(uint32_t index, uint32_t kind, std::string& out);

    // Parses "MNEMONIC Ka,Kb,..." and appends the instruction; its opcode, or INVALID_OPCODE (and
    // failed set) when the text does not parse.
    uint16_t addInstruction(const char* text, const char* description, uint32_t outputCount, bool changesExec,
                            const char* testVectors, uint32_t cost, bool isShift, bool isBitField);
    // Parses a group's base form and appends its register-class variants and the group.
    void addGroup(const char* text, const char* descriptionTemplate, const char* testVectors, uint32_t flags,
                  const char* mirror);
    // Ends the build: fills byteLengths and the mnemonic map. A failed definition, an encoding
    // longer than MAX_BYTE_LENGTH or a mnemonic defined twice logs a "FATAL:" line and ends the
    // program at once.
    void seal();

private:
    struct ParsedText {
        std::string mnemonic;
        std::string operands;
        uint8_t kinds[MAX_OPERANDS] = {};
        uint32_t count = 0;
    };
    static bool parseText(const char* text, ParsedText& out);
    static void addNote(InstInfo& info, const char* note);
    void addNoteToGroup(const char* groupMnemonic, const char* note, bool reductionsOnly);
    void addFixed(uint16_t opcode, const char* text, const char* description, uint32_t outputCount, bool changesExec,
                  const char* testVectors, uint32_t cost, bool isBitField);
    void addTextureFamily();
    void addDequantizeFamily();
    void addQuantizeFamily();

    bool failed = false;
    std::vector<uint8_t> byteLengths;
    std::vector<InstInfo> instructions;
    std::vector<Group> groups;
    std::map<std::string, uint16_t> byMnemonic;
    uint32_t maxMnemonicLength = 0;
};
