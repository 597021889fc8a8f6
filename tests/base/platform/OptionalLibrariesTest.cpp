/*
 * Checks how the two optional libraries are loaded from a program folder, using small test modules
 * copied in under the real file names. Each test fills a temporary folder, calls
 * OptionalLibraries::load() and then looks at the two singletons and the captured log. The
 * singletons outlive a test, so the fixture releases them afterwards. The log texts are compared
 * whole, which also fixes the order of the messages: VEVA first, then DirectStorage.
 */
#include "base/platform/OptionalLibraries.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Errors go into both strings, so an empty text_ proves that neither kind of message was logged.
class CapturingSink : public ILogSink {
public:
    void write(const char* text, uint32_t length) override { text_.append(text, length); }
    void writeError(const char* text, uint32_t length) override {
        errors_.append(text, length);
        write(text, length);
    }
    std::string text_, errors_;
};

class OptionalLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        programFolder_ = folder_ + "/program/";
        fs::create_directories(programFolder_);
        LogSinkList::instance().add(&log_);
    }
    // The sink is a member of the fixture and has to leave the global list before it is destroyed.
    void TearDown() override {
        OptionalLibraries::release();
        LogSinkList::instance().remove(&log_);
    }
    // The file name is appended directly, so folder must end with '/'.
    void install(const char* module, const char* fileName, const std::string& folder) {
        fs::copy_file(module, folder + fileName, fs::copy_options::overwrite_existing);
    }

    TempDir temp_;
    // Drops the trailing '/' of the temporary path. It reads temp_, which therefore has to be
    // declared before it.
    const std::string folder_ = temp_.path().substr(0, temp_.path().size() - 1);
    std::string programFolder_;
    CapturingSink log_;
};

TEST_F(OptionalLibrariesTest, MissingLibrariesLogExactlyTheTwoLoadMessages) {
    OptionalLibraries::load(programFolder_);
    EXPECT_FALSE(VEVAModuleManager::instance().isUsable());
    EXPECT_FALSE(DirectStorage::instance().isUsable());
    EXPECT_EQ(log_.errors_,
              "[VEVAModuleManager] Failed to load VEVA.dll\n"
              "[DirectStorage] Failed to load dstorage.dll\n");
}

// Calls through each loaded library and compares results that only the test modules give: copied
// bytes for decompression, reversed bytes for detiling.
TEST_F(OptionalLibrariesTest, CompleteLibrariesBecomeUsableAndCallable) {
    install(TEST_VEVA_MODULE, "VEVA.dll", programFolder_);
    install(TEST_DSTORAGE_MODULE, "dstorage.dll", programFolder_);
    OptionalLibraries::load(programFolder_.substr(0, programFolder_.size() - 1));  // also without '/'
    EXPECT_EQ(log_.text_, "");

    VEVAModuleManager& veva = VEVAModuleManager::instance();
    ASSERT_TRUE(veva.isUsable());
    const char source[] = "block";
    char destination[8] = {};
    // The two fives are the source size without its terminator, and the test module demands that
    // they agree. The zeroed destination supplies the terminator for the string comparison.
    EXPECT_EQ(veva.decompressStream(destination, source, 5, 5, sizeof(destination), 71), 0);
    EXPECT_STREQ(destination, "block");
    VEVABuffer* tiled = nullptr;
    ASSERT_EQ(veva.createBuffer(&tiled, 3), 0);
    ASSERT_EQ(tiled->getSize(), 3u);
    std::memcpy(tiled->getData(), "abc", 3);
    VEVABuffer* untiled = nullptr;
    ASSERT_EQ(veva.detileTexture(&untiled, tiled), 0);
    EXPECT_EQ(std::string(static_cast<char*>(untiled->getData()), untiled->getSize()), "cba");
    // Buffers go back to the library that allocated them, while it is still loaded.
    veva.freeResource(untiled);
    veva.freeResource(tiled);

    DirectStorage& storage = DirectStorage::instance();
    ASSERT_TRUE(storage.isUsable());
    void* object = nullptr;
    // The test module compares both the format and the interface id and returns an error if either
    // differs.
    ASSERT_EQ(storage.createCompressionCodec(DirectStorage::compressionFormatGDeflate, 0,
                                             DirectStorage::codecInterfaceId, &object),
              0);
    auto* codec = static_cast<DStorageCompressionCodec*>(object);
    char out[16] = {};
    size_t produced = 0;
    EXPECT_EQ(codec->decompressBuffer("gdeflate", 8, out, sizeof(out), &produced), 0);
    EXPECT_EQ(produced, 8u);
    EXPECT_STREQ(out, "gdeflate");
    // The codec's code lives in the library, so the codec is released before the library is.
    codec->release();

    // A second load is a no-op; release clears everything.
    OptionalLibraries::load(programFolder_);
    EXPECT_EQ(log_.text_, "");
    OptionalLibraries::release();
    EXPECT_FALSE(veva.isUsable());
    EXPECT_EQ(veva.decompressStream, nullptr);
    EXPECT_FALSE(storage.isUsable());
    EXPECT_EQ(storage.createCompressionCodec, nullptr);
}

// This module lacks one entry point. The other library is complete and must stay usable, so one
// failure does not spread.
TEST_F(OptionalLibrariesTest, OneMissingEntryPointLeavesTheLibraryUnusable) {
    install(TEST_DSTORAGE_PARTIAL_MODULE, "dstorage.dll", programFolder_);
    install(TEST_VEVA_MODULE, "VEVA.dll", programFolder_);
    OptionalLibraries::load(programFolder_);
    EXPECT_TRUE(VEVAModuleManager::instance().isUsable());
    EXPECT_FALSE(DirectStorage::instance().isUsable());
    // The codec entry exists, but the all-or-nothing rule holds.
    EXPECT_NE(DirectStorage::instance().createCompressionCodec, nullptr);
    EXPECT_EQ(log_.errors_, "[DirectStorage] Failed to get API function ptr from dstorage.dll\n");
}

// Complete libraries lie in the working folder, where a search by bare name or relative path would
// find them.
TEST_F(OptionalLibrariesTest, OnlyTheProgramFolderCounts) {
    // Copies in the working folder and relative program folders are never loaded.
    std::string planted = folder_ + "/planted/";
    fs::create_directories(planted);
    install(TEST_VEVA_MODULE, "VEVA.dll", planted);
    install(TEST_DSTORAGE_MODULE, "dstorage.dll", planted);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(planted.c_str()), 0);
    OptionalLibraries::load(programFolder_);
    OptionalLibraries::load(".");
    OptionalLibraries::load("");
    // The working folder belongs to the whole process, so it is restored before the results are
    // checked.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_FALSE(VEVAModuleManager::instance().isUsable());
    EXPECT_FALSE(DirectStorage::instance().isUsable());
}

TEST_F(OptionalLibrariesTest, StartUpLooksBesideTheProgram) {
    // The test program's folder holds neither library.
    OptionalLibraries::load();
    EXPECT_EQ(log_.errors_,
              "[VEVAModuleManager] Failed to load VEVA.dll\n"
              "[DirectStorage] Failed to load dstorage.dll\n");
}

// The file exists under the right name but cannot be loaded, and the log must be the same as for
// an absent file.
TEST_F(OptionalLibrariesTest, AFileThatIsNoLoadableLibraryCountsAsMissing) {
    std::ofstream(programFolder_ + "VEVA.dll") << "MZ\x90 not a library for this system";
    OptionalLibraries::load(programFolder_);
    EXPECT_FALSE(VEVAModuleManager::instance().isUsable());
    EXPECT_EQ(log_.errors_,
              "[VEVAModuleManager] Failed to load VEVA.dll\n"
              "[DirectStorage] Failed to load dstorage.dll\n");
}

}  // namespace
