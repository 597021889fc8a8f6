/*
 * Runs the session against a temporary program folder and profile folder to check how settings are
 * loaded, repaired and saved, which project opens at startup, and how long the log file is fed.
 * The program folder holds a template with width 1500, so the width that reaches the fake frame
 * tells which file was used. Scripted prompts answer the questions about broken files and record
 * every message. The frame, and the prompts where needed, must be set before loadSettings is
 * called.
 */
#include "app/dravik/session/CorvaneDravik.h"
#include "app/dravik/session/SessionFrame.h"
#include "app/dravik/symbols/SymbolDatabase.h"
#include "base/FileUtil.h"
#include "base/Log.h"
#include "base/io/FileLoaderRegistry.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct FakeFrame : SessionFrame {
    void LoadLayout(DomXMLFile& settings) override {
        ++loads;
        const char* value = settings.getValue("dravik.windowLayout#width");
        // A missing value comes back as null, which can't be assigned to a string.
        loadedWidth = value ? value : "";
    }
    // Writes a width that is in neither the template nor the profile files, so finding 1400 in the
    // saved file proves that this writer ran.
    void SaveLayout(DomXMLFile& settings) override { settings.setValue("dravik.windowLayout#width", "1400"); }
    bool OpenProject(const std::string& path) override {
        // Noted before the result is returned, so failed attempts show up in the list too.
        opened.push_back(path);
        return openSucceeds;
    }
    std::string GetProjectFilePath() const override { return project; }
    void SetConnectedState(bool) override {}
    void UpdateTargetStatus() override {}
    wxWindow* GetFrameWindow() override { return nullptr; }
    void AddTargetOutput(const char*, uint32_t, double, const char*, uint8_t) override {}
    void SetRunState(bool, bool, bool) override {}
    bool ShowConnectionRequest(uint32_t, uint16_t, uint8_t, bool&, bool&, bool&) override { return false; }
    void WithdrawConnectionRequest(uint32_t) override {}
    void SetVariables(VariableTree, const ScriptKeyValue&, int32_t) override {}
    void BlankVariables() override {}
    void SetCallstack(uint32_t, const CallstackFrame*) override {}
    void ClearExecutionPoints() override {}
    void SetDocumentText(const char*, const char*) override {}
    void AppendLogText(const char*, uint32_t) override {}
    void RefreshMemoryGrids() override {}

    int loads = 0;
    std::string loadedWidth;
    std::vector<std::string> opened;
    bool openSucceeds = true;
    std::string project;
};

struct ScriptedPrompts : CorvaneDravik::Prompts {
    explicit ScriptedPrompts(bool replaceArg, std::vector<std::string>* logArg) : replace(replaceArg), log(logArg) {}
    bool askReplaceBrokenSettings(const std::string& message) override {
        log->push_back("ask: " + message);
        return replace;
    }
    void reportBrokenSettings(const std::string& message) override { log->push_back("report: " + message); }
    // Only records the code and returns, so loadSettings carries on after an exit that would end a
    // real process.
    void exitProcess(int code) override { log->push_back("exit " + std::to_string(code)); }
    bool replace;
    // Points at the fixture's list and not at an own one, because the session takes ownership of
    // the prompts and the test still has to read the messages.
    std::vector<std::string>* log;
};

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class SessionSettingsTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, as the loader registry is shared and a per-test call would
    // add another loader each time.
    static void SetUpTestSuite() { FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1)); }
    void SetUp() override {
        folder.mkdir("bin");
        folder.mkdir("profile");
        // The template that a broken profile file can be replaced from.
        std::ofstream(program + "dravik.xml")
            << "<?xml version=\"1.0\"?>\n<dravik><windowLayout width=\"1500\"/></dravik>\n";
    }
    TempDir folder;
    const std::string root = folder.path().substr(0, folder.path().size() - 1);
    // Both folder strings end in a slash, so file names are simply appended to them.
    const std::string program = folder / "bin/";
    const std::string profile = folder / "profile/";
    FakeFrame frame;
    std::vector<std::string> prompts;
};
}  // namespace

TEST_F(SessionSettingsTest, LoadsTheProfileCopyAndHandsItToTheFrame) {
    std::ofstream(profile + "dravik.xml") << "<dravik><windowLayout width=\"1700\"/></dravik>";
    CorvaneDravik session(program, profile, 0, 0x7F000001);
    session.setFrame(&frame);
    session.loadSettings();
    EXPECT_EQ(frame.loads, 1);
    // The template says 1500, so 1700 shows that the profile copy is preferred.
    EXPECT_EQ(frame.loadedWidth, "1700");
}

TEST_F(SessionSettingsTest, LoadingTheSettingsLoadsTheSymbolBuiltinsFirst) {
    std::ofstream(program + "ScriptBindingBuiltins.xml")
        << "<scriptBinding><function name=\"math.floor\" desc=\"\"/></scriptBinding>";
    std::ofstream(profile + "dravik.xml") << "<dravik/>";
    CorvaneDravik session(program, profile);
    session.setFrame(&frame);
    session.loadSettings();
    struct stat info {};
    // The fixture doesn't create this folder, so it has to come from the session.
    EXPECT_EQ(stat((profile + "symbolCache").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    SymbolDatabase& symbols = SymbolDatabase::instance();
    // Guards the symbol tree while it is read. Declared after the session, the lock is released
    // before the session is destroyed.
    std::lock_guard<CriticalSection> lock(symbols.databaseLock);
    const LuaSymbol* math = symbols.builtinsFile.globals->findChild("math");
    ASSERT_NE(math, nullptr);
    // The XML above lists only math.floor, so pi and huge must have been added by the load itself.
    EXPECT_NE(math->findChild("pi"), nullptr);
    EXPECT_NE(math->findChild("huge"), nullptr);
    EXPECT_EQ(symbols.cacheFolder, profile + "symbolCache");
}

TEST_F(SessionSettingsTest, ABrokenFileIsReplacedFromTheTemplateOnlyWhenTheUserAgrees) {
    for (bool agree : {false, true}) {
        // Written anew in each pass, so neither pass depends on what the one before left in the
        // profile.
        std::ofstream(profile + "dravik.xml") << "<dravik><broken";
        prompts.clear();
        CorvaneDravik session(program, profile, 0, 0x7F000001);
        session.setFrame(&frame);
        session.setPrompts(std::make_unique<ScriptedPrompts>(agree, &prompts));
        session.loadSettings();
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts[0], "ask: Can't load xml config file: " + profile +
                                  "dravik.xml\nDo You want to replace it with the one from install directory?");
        if (!agree) {
            EXPECT_EQ(prompts.back(), "exit 1");
        } else {
            // Agreeing leads to the question alone: no report and no exit follow, and the width
            // comes from the template.
            EXPECT_EQ(prompts.size(), 1u);
            EXPECT_EQ(frame.loadedWidth, "1500");
        }
    }
}

TEST_F(SessionSettingsTest, ATemplateThatFailsTooEndsWithCodeOne) {
    std::ofstream(profile + "dravik.xml") << "<dravik><broken";
    // Breaks the template too, so the replacement the user agrees to can't be loaded either.
    std::ofstream(program + "dravik.xml") << "not xml at all <";
    CorvaneDravik session(program, profile, 0, 0x7F000001);
    session.setFrame(&frame);
    session.setPrompts(std::make_unique<ScriptedPrompts>(true, &prompts));
    session.loadSettings();
    ASSERT_EQ(prompts.size(), 3u);
    // The second failure is only reported: the message has no question, and the user isn't asked
    // again.
    EXPECT_EQ(prompts[1], "report: Can't load xml config file: " + profile + "dravik.xml\n");
    EXPECT_EQ(prompts[2], "exit 1");
}

TEST_F(SessionSettingsTest, StartupProjectRules) {
    std::ofstream(profile + "dravik.xml") << "<dravik><project file=\"C:\\mods\\remembered.dvp\"/></dravik>";
    CorvaneDravik session(program, profile, 0, 0x7F000001);
    session.setFrame(&frame);
    session.loadSettings();
    EXPECT_TRUE(session.openStartupProject("a.dvp"));  // 5 characters: nothing opened
    EXPECT_TRUE(frame.opened.empty());
    // The result is false when a project was opened and true when none was. The backslashes reach
    // the frame as forward slashes.
    EXPECT_FALSE(session.openStartupProject("D:\\x\\given.dvp"));
    // An empty argument falls back to the project remembered in the settings.
    EXPECT_FALSE(session.openStartupProject(""));
    EXPECT_EQ(frame.opened, (std::vector<std::string>{"D:/x/given.dvp", "C:/mods/remembered.dvp"}));
    frame.openSucceeds = false;
    // The remembered project is tried again, but the frame refuses it, so the result is true as if
    // there were none.
    EXPECT_TRUE(session.openStartupProject(""));
}

TEST_F(SessionSettingsTest, SaveWritesOnlyWhatTheWritersWriteAndReplacesTheFile) {
    std::ofstream(profile + "dravik.xml") << "<dravik><stale key=\"1\"/></dravik>";
    CorvaneDravik session(program, profile, 0, 0x7F000001);
    session.setFrame(&frame);
    session.loadSettings();
    frame.project = "/home/me/game.dvp";
    ASSERT_TRUE(session.saveSettings());
    std::string text = readAll(profile + "dravik.xml");
    // The old content isn't merged in: a key that no writer sets is gone after saving.
    EXPECT_EQ(text.find("stale"), std::string::npos);
    EXPECT_NE(text.find("width=\"1400\""), std::string::npos);
    EXPECT_NE(text.find("file=\"/home/me/game.dvp\""), std::string::npos);
    std::vector<DirEntry> entries;
    FileUtil::listDirectory(profile, entries);
    // Anything else in the profile folder, such as a leftover temporary file from the save, fails
    // here.
    for (const DirEntry& entry : entries)
        EXPECT_TRUE(entry.name == "dravik.xml" || entry.name == "dravik_log.txt" || entry.name == "symbolCache")
            << entry.name;
}

TEST_F(SessionSettingsTest, TheLogFileSinkIsRegisteredForTheSessionsLifetime) {
    {
        CorvaneDravik session(program, profile, 0, 0x7F000001);
        LOG_MESSAGE("hello\n");
    }
    LOG_MESSAGE("after\n");
    // An exact match, so "after" must not have reached the file and the session may not have
    // logged anything of its own there.
    EXPECT_EQ(readAll(profile + "dravik_log.txt"), "hello\r\n");
}
