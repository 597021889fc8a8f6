#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/common/Browser.h"
#include "support/LogCapture.h"
#include "support/PumpUntil.h"
#include "support/StandInPrograms.h"
#include "support/TempDir.h"

namespace {

// The desktop as a fresh machine has it: no handlers registered with the desktop's own database,
// and only the programs of bin on the search path.
struct BareDesktop {
    explicit BareDesktop(const TempDir& dir)
        : path("PATH", (dir / "bin").c_str()),
          home("HOME", dir.path().c_str()),
          dataDirs("XDG_DATA_DIRS", (dir / "share").c_str()),
          dataHome("XDG_DATA_HOME", (dir / "share").c_str()),
          configHome("XDG_CONFIG_HOME", (dir / "config").c_str()),
          browser("BROWSER", nullptr) {
        dir.mkdir("bin");
        dir.mkdir("share");
        dir.mkdir("config");
    }
    ScopedEnv path, home, dataDirs, dataHome, configHome, browser;
};

// Characters such as & and ? would be changed if the address went through a shell unquoted.
const std::string address = "https://127.0.0.1:9/debugger.php?page=keys&lang=en#debugger_keys";

TEST(Browser, TheAddressGoesToXdgOpen) {
    TempDir dir;
    BareDesktop desktop(dir);
    // The script calls /bin/mv by full path because PATH holds only the test's bin folder. Writing
    // to args.tmp and renaming it keeps the test from reading a half-written file.
    TestSupport::writeProgram(dir / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + dir.path() +
                                                        "args.tmp\"\n/bin/mv \"" + dir.path() + "args.tmp\" \"" +
                                                        dir.path() + "args\"\n");
    LogCapture log;
    EXPECT_TRUE(SystemUtil::openInBrowser(address));
    // The program runs on its own, so its output may appear after the call has returned.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return std::ifstream(dir / "args").good(); }));
    std::stringstream args;
    args << std::ifstream(dir / "args").rdbuf();
    EXPECT_EQ(args.str(), "1\n" + address + "\n");  // one argument, the address as it is
    EXPECT_EQ(log.lines, "");
}

TEST(Browser, WithoutXdgOpenTheAddressIsLogged) {
    TempDir dir;
    BareDesktop desktop(dir);
    LogCapture log;
    EXPECT_FALSE(SystemUtil::openInBrowser(address));
    EXPECT_EQ(log.lines,
              "Error: No web browser could be started (is xdg-open installed?). Open " + address + " by hand.\n");
}

}  // namespace
