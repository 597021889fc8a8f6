// What the linked program carries: the shader tooling is a static library whose tables nothing
// else names, so the program keeps them only through its start-up check and its editors. Read
// with binutils' strings, which shares nothing with the program.

#include <gtest/gtest.h>

#include <string>

#include "app/dravik/shadertools/DPUISA.h"
#include "support/RunProgram.h"

TEST(ProgramContents, TheShaderToolingsTablesAreLinkedIn) {
    std::string output;
    ASSERT_EQ(testsupport::runProgram({"strings", "-a", std::string(DRAVIK_BINARY_DIR) + "/bin/dravik"}, output,
                                      false),
              0);
    const char* texts[] = {
        "push EXEC mask and PC",                                             // the DPU instruction table
        "Ra = FBb->readMasked(EXEC)",                                        // ditto
        "MULADD Ra,Rb,Rc,Rd",                                                // ditto
        "%A = %B * %C + %D",                                                 // ditto, as the definitions hold it
        "Warning: Special sequence not allowed in charset specifications.",  // the default sets' builder
        "SysVar_subGroupInvocation",                                         // the translation table's start-up row
    };
    for (const char* text : texts) EXPECT_NE(output.find(text), std::string::npos) << text;

    // The table fills in the register names of the description the program carries.
    const DPUISA::InstInfo* muladd = DPUISA::instance().findInstruction("MULADD");
    ASSERT_NE(muladd, nullptr);
    EXPECT_EQ(muladd->description, "Ra = Rb * Rc + Rd");
}
