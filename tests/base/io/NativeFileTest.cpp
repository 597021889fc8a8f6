/*
 * Tests files on disk in a fresh temporary folder: what each open mode does, how end of file is
 * tracked, how names in the wrong letter case are handled, and the FileUtil helpers that read or
 * write a whole file at once. Expected contents are written and checked through writeBytes,
 * readBytes and stat, which bypass the code under test. Warnings are collected by a LogCapture
 * that has to exist before the open that logs them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "TestSupport.h"
#include "base/FileUtil.h"
#include "base/io/NativeFile.h"

namespace {

using testsupport::LogCapture;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// Mode 0 reads, 1 empties or creates, 2 appends or creates, 3 creates only where nothing exists
// yet; 4 and -1 are refused. A refused open must leave the disk as it was, so the content is
// checked for failing cases too.
TEST(NativeFile, ModesOnMissingAndExistingFiles) {
    struct Case {
        const char* name;
        int mode;
        bool existing;
        bool opens;
        const char* contentAfterWritingX;  // null: file must not exist afterwards
    } cases[] = {
        {"read missing", 0, false, false, nullptr},  {"read existing", 0, true, true, "old"},
        {"overwrite missing", 1, false, true, "X"},  {"overwrite existing", 1, true, true, "X"},
        {"append missing", 2, false, true, "X"},     {"append existing", 2, true, true, "oldX"},
        {"create new missing", 3, false, true, "X"}, {"create new existing", 3, true, false, "old"},
        {"unknown mode", 4, true, false, "old"},     {"negative mode", -1, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, so that f.txt from the case before cannot turn "missing" into
        // "existing".
        TempDir dir;
        std::string path = dir / "f.txt";
        if (c.existing) writeBytes(path, "old");
        NativeFile file;
        EXPECT_EQ(file.open(path.c_str(), c.mode, true), c.opens);
        EXPECT_EQ(file.isOpen(), c.opens);
        if (c.opens && c.mode != 0) {
            EXPECT_EQ(file.write("X", 1), 1);
        }
        if (c.opens && c.mode == 0) {
            // A file opened for reading refuses the write, and the content check below still
            // expects "old".
            EXPECT_EQ(file.write("X", 1), -1);
        }
        // Closed before the content is read back, so nothing can still be pending in the object.
        file.close();
        struct stat st {};
        if (c.contentAfterWritingX)
            EXPECT_EQ(readBytes(path), c.contentAfterWritingX);
        else
            EXPECT_NE(stat(path.c_str(), &st), 0);
    }
}

TEST(NativeFile, CreateNewLeavesAnExistingFileUntouched) {
    TempDir dir;
    std::string path = dir / "keep.txt";
    writeBytes(path, "precious");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    NativeFile file;
    EXPECT_FALSE(file.open(path.c_str(), NativeFile::modeCreateNew, true));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(readBytes(path), "precious");
    // The same inode shows the file was not replaced by a new one of that name; the unchanged
    // times show it was not rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(NativeFile, ShortReadSetsEndOfFileAndSeekClearsIt) {
    TempDir dir;
    std::string path = dir / "data.bin";
    writeBytes(path, "0123456789");
    NativeFile file;
    ASSERT_TRUE(file.open(path.c_str(), 0, false));
    EXPECT_EQ(file.getType(), 1);
    EXPECT_FALSE(file.isMemoryBacked());
    EXPECT_EQ(file.getSize(), 10);
    char buffer[32];
    EXPECT_EQ(file.read(buffer, 4), 4);
    EXPECT_FALSE(file.isEOF());
    EXPECT_EQ(file.tell(), 4);
    // Six of the 32 bytes asked for are left, and this shortfall sets end of file. The read of 4
    // before it was met in full and did not.
    EXPECT_EQ(file.read(buffer, 32), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_TRUE(file.isEOF());
    EXPECT_TRUE(file.seek(0));
    EXPECT_FALSE(file.isEOF());
    // MemoryBufferedFile differs here: it stops at its size.
    EXPECT_TRUE(file.seek(100));  // beyond the end is allowed
    EXPECT_EQ(file.tell(), 100);
    // Reading past the end is no error: it gives 0 and sets end of file again.
    EXPECT_EQ(file.read(buffer, 1), 0);
    EXPECT_TRUE(file.isEOF());
}

TEST(NativeFile, ClosedFileAndFoldersFail) {
    TempDir dir;
    NativeFile file;
    char b;
    EXPECT_EQ(file.read(&b, 1), -1);
    EXPECT_EQ(file.write(&b, 1), -1);
    EXPECT_FALSE(file.seek(0));
    EXPECT_EQ(file.tell(), -1);
    EXPECT_EQ(file.getSize(), -1);
    EXPECT_FALSE(file.isEOF());
    // Linux lets a folder be opened for reading, so the refusal has to come from the class itself.
    EXPECT_FALSE(file.open(dir.path().c_str(), 0, true));
    EXPECT_FALSE(file.open(nullptr, 0, true));
}

TEST(NativeFile, WrongLetterCaseOpensWithOneWarningWhenVerbose) {
    TempDir dir;
    writeBytes(dir / "script.lua", "x");
    // On a case-sensitive file system this name does not exist, so open has to find script.lua on
    // its own. The warning quotes the name asked for, not the one found.
    std::string wrong = dir / "SCRIPT.LUA";
    {
        // Each block has its own capture, so lines from one open are not counted for the next.
        LogCapture log;
        NativeFile file;
        ASSERT_TRUE(file.open(wrong.c_str(), 0, true));
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.count("Warning: Loading file with invalid case '" + wrong + "'.\n"), 1u);
        char b;
        EXPECT_EQ(file.read(&b, 1), 1);
    }
    {
        LogCapture log;
        NativeFile file;
        EXPECT_TRUE(file.open(wrong.c_str(), 0, false));
        EXPECT_TRUE(log.lines.empty());
    }
    {
        LogCapture log;
        NativeFile file;
        ASSERT_TRUE(file.open((dir / "script.lua").c_str(), 0, true));
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST(NativeFile, StoresTheCleanedPathAndReportsModificationTime) {
    TempDir dir;
    std::string path = dir / "a.txt";
    writeBytes(path, "x");
    NativeFile file;
    // There is no folder "sub", and the system would fail on "sub/..". The open works because the
    // path is cleaned as text first.
    ASSERT_TRUE(file.open((dir.path() + "sub/../a.txt").c_str(), 0, false));
    EXPECT_EQ(file.getPath(), path);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(file.getModificationTime(), st.st_mtim.tv_sec);
}

}  // namespace

namespace {

TEST(WholeFile, ReadAndWriteWholeFiles) {
    TempDir dir;
    std::string path = dir / "whole.bin";
    // The length is given because the text holds a zero byte; without it the string would end
    // after "a".
    std::string bytes("a\0b\nc", 5);
    ASSERT_TRUE(FileUtil::writeFile(path.c_str(), bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(readBytes(path), bytes);

    // Junk start values show that readFile sets both outputs itself.
    char* data = reinterpret_cast<char*>(1);
    uint32_t size = 99;
    // The last argument asks for one spare byte behind the data; it is allocated but not counted
    // in size.
    ASSERT_TRUE(FileUtil::readFile(path.c_str(), &data, &size, 1));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5u);
    data[size] = '\0';  // the extra byte is ours
    EXPECT_EQ(std::string(data, size), bytes);
    delete[] data;

    writeBytes(dir / "empty", "");
    ASSERT_TRUE(FileUtil::readFile((dir / "empty").c_str(), &data, &size, 4));
    // An empty file still yields a buffer to delete, which sets it apart from a failure, where the
    // pointer is null.
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    delete[] data;

    EXPECT_FALSE(FileUtil::readFile((dir / "missing").c_str(), &data, &size, 0));
    // data held the address just deleted, so null proves that the failed call reset it.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(FileUtil::readFile(dir.path().c_str(), &data, &size, 0));
    // Missing parent folders are not created.
    EXPECT_FALSE(FileUtil::writeFile((dir / "no/folder/x").c_str(), "x", 1));
}

}  // namespace
