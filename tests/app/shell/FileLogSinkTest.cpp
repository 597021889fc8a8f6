/*
 * Checks how log text reaches a file on disk: line breaks are turned into CR LF, old content is
 * dropped at the first write, and a path that can't be opened is tolerated. Each test reads the
 * file back while the sink still exists, so written text has to be visible without closing it.
 */
#include "app/dravik/session/FileLogSink.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {
std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class FileLogSinkTest : public ::testing::Test {
protected:
    TempDir folder;
    // Cuts the last character of the folder path. The folder must stay declared first, since
    // members are initialised in declaration order.
    const std::string dir = folder.path().substr(0, folder.path().size() - 1);
    const std::string path = folder / "dravik_log.txt";
};
}  // namespace

TEST_F(FileLogSinkTest, EveryLineBreakBecomesCrLf) {
    std::ofstream(path) << "previous run";
    FileLogSink sink(path);
    const std::string text = "a\r\nb\rc\n";
    sink.write(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_EQ(readAll(path), "a\r\nb\r\nc\r\n");
    sink.write("tail", 4);
    sink.write("\r", 1);
    sink.write("\n", 1);  // a CR ending one text and an LF starting the next are two breaks
    EXPECT_EQ(readAll(path), "a\r\nb\r\nc\r\ntail\r\n\r\n");
}

TEST_F(FileLogSinkTest, FirstWriteOfARunTruncatesEvenWhenEmpty) {
    std::ofstream(path) << "previous run";
    FileLogSink sink(path);
    sink.write("", 0);
    EXPECT_EQ(readAll(path), "");
    sink.write("x\n", 2);
    sink.write("y\n", 2);
    EXPECT_EQ(readAll(path), "x\r\ny\r\n");
    // An explicit open empties the file again, even after this sink has written to it.
    EXPECT_TRUE(sink.open());
    EXPECT_EQ(readAll(path), "");
}

TEST_F(FileLogSinkTest, AnUnwritableFileLosesTheLineSilently) {
    FileLogSink sink(dir + "/missing/dravik_log.txt");
    sink.write("x\n", 2);
    EXPECT_FALSE(sink.open());
}
