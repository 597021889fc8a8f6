// The update server's answer, the changelog's seen part and the editor switches' reading.
#include "app/dravik/shell/ChangelogState.h"
#include "app/dravik/shell/EnvSettings.h"
#include "app/dravik/shell/UpdateCheck.h"
#include "base/xml/DomXMLFile.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

TEST(UpdateCheckTest, AnswersAreReadAsTheServerMeansThem) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string answer;
        bool force;
        bool parsed;
        uint32_t latest;
        bool update;
    } cases[] = {
        {"a0100;x;y", false, true, 0xa0100, true},
        {bom + "a0100;x;y", false, true, 0xa0100, true},
        {"a0100;;", false, true, 0xa0100, true},
        {"0a0100;x;y", false, true, 0xa0100, true},
        {"0xa0100;x;y", false, true, 0xa0100, true},
        {"  a0100;x;y", false, true, 0xa0100, true},
        {"a0000;x;y", false, true, 0xa0000, false},
        {"a0000;x;y", true, true, 0xa0000, true},
        {"90000;x;y", true, true, 0x90000, false},
        {"a0100;x", false, false, 0, false},
        {"a0100", false, false, 0, false},
        {";a0100;x", false, false, 0, false},  // a leading separator splits nothing
        {"", false, false, 0, false},
        {"zz;x;y", false, true, 0, false},
        {"-1;x;y", false, true, 0xFFFFFFFFu, true},  // negative reads as a huge unsigned
        {"<html>error; page; here</html>", false, true, 0, false},
    };
    for (const Case& c : cases) {
        uint32_t latest = 0;
        bool parsed = UpdateCheck::parseAnswer(c.answer, latest);
        EXPECT_EQ(parsed, c.parsed) << c.answer;
        if (!parsed) continue;
        EXPECT_EQ(latest, c.latest) << c.answer;
        EXPECT_EQ(UpdateCheck::isUpdate(latest, UpdateCheck::installedVersion, c.force), c.update) << c.answer;
    }
    EXPECT_EQ(UpdateCheck::versionText(0xa0100), "10.1.0");
    EXPECT_EQ(UpdateCheck::versionText(UpdateCheck::installedVersion), "10.0.0");
}

TEST(UpdateCheckTest, TheCheckAddressCarriesVersionAndMachineId) {
    std::string address = UpdateCheck::checkAddress("https://example.invalid", "10.0.0");
    const std::string head = "https://example.invalid/update/debuggerUpdateCheckv9.php?version=10.0.0";
    ASSERT_EQ(address.compare(0, head.size(), head), 0) << address;
    // On this system the root file system answers, so an id in lower-case hex follows.
    std::string rest = address.substr(head.size());
    ASSERT_GT(rest.size(), 4u) << address;
    EXPECT_EQ(rest.substr(0, 4), "&id=");
    EXPECT_EQ(rest.find_first_not_of("0123456789abcdef", 4), std::string::npos) << rest;
    EXPECT_NE(rest[4], '0');
}

namespace {
// MD5 through OpenSSL, which shares nothing with the program's digest.
std::string md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < size; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string lines(int from, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(from + i) + "\n";
    return text;
}
}  // namespace

TEST(ChangelogStateTest, TheSeenPartFollowsTheStoredDigestAndLineCount) {
    const std::string old = lines(100, 100);
    const std::string added = "new 1\nnew 2\nnew 3\n";
    const std::string updated = added + old;

    // First run: no keys; at most the text after the last line feed would be grey.
    std::string digest;
    int32_t count = 0;
    ChangelogState::Result first = ChangelogState::evaluate(old, digest, count);
    EXPECT_TRUE(first.changed);
    EXPECT_EQ(first.seenStart, old.size() - 1);
    EXPECT_EQ(digest, md5Hex(old));
    EXPECT_EQ(count, 100);

    // Same file again: nothing changes.
    ChangelogState::Result again = ChangelogState::evaluate(old, digest, count);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.seenStart, 0u);
    EXPECT_EQ(count, 100);

    // Three lines added on top: grey from the line feed that ends the third new line.
    ChangelogState::Result grown = ChangelogState::evaluate(updated, digest, count);
    EXPECT_TRUE(grown.changed);
    EXPECT_EQ(grown.seenStart, added.size() - 1);
    EXPECT_EQ(updated[grown.seenStart], '\n');
    EXPECT_EQ(count, 103);
    EXPECT_EQ(digest, md5Hex(updated));

    // A shorter file (an older one restored) is a change with nothing grey.
    ChangelogState::Result shorter = ChangelogState::evaluate(lines(0, 10), digest, count);
    EXPECT_TRUE(shorter.changed);
    EXPECT_EQ(shorter.seenStart, 0u);
    EXPECT_EQ(count, 10);

    // An empty file is readable: a new digest, count 0, nothing grey.
    ChangelogState::Result empty = ChangelogState::evaluate("", digest, count);
    EXPECT_TRUE(empty.changed);
    EXPECT_EQ(empty.seenStart, 0u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(digest, md5Hex(""));
    EXPECT_FALSE(ChangelogState::evaluate("", digest, count).changed);

    // Non-ASCII text: positions are bytes of the UTF-8 text.
    std::string umlauts = "Größe ✓\n" + std::string("älter\nältest\n");
    digest.clear();
    count = 2;
    ChangelogState::Result wide = ChangelogState::evaluate(umlauts, digest, count);
    EXPECT_EQ(wide.seenStart, umlauts.find('\n'));
}

TEST(ChangelogStateTest, StoredLineCountIsReadOnlyWhenClean) {
    struct Case {
        const char* text;
        int32_t count;
    } cases[] = {{"103", 103}, {"103.0", 103}, {"", 0}, {"12abc", 0}, {"abc", 0}, {"7 ", 0}};
    for (const Case& c : cases) EXPECT_EQ(ChangelogState::parseLineCount(c.text), c.count) << c.text;
}

TEST(EnvSettingsTest, OnlyTrueOrFalseInAnyCaseSetAField) {
    DomXMLFile document;
    const std::string text =
        "<dravik><envSettings textHighlightCaseSensitive=\"TRUE\" textsFoldable=\"yes\" visibleWhiteSpaces=\"1\" "
        "autoIndentation=\"False\" xmlSchemaSpaceAutocompletion=\"\" windowsLineEndings=\"True\"/></dravik>";
    ASSERT_TRUE(document.parse(text.data(), text.size(), "test", true));
    EnvSettings settings;
    EnvSettings::load(settings, document);
    EXPECT_TRUE(settings.textHighlightCaseSensitive);    // capitals read as true
    EXPECT_FALSE(settings.textsFoldable);                // "yes" leaves the default
    EXPECT_FALSE(settings.visibleWhiteSpaces);           // "1" leaves the default
    EXPECT_FALSE(settings.visibleIndentations);          // missing
    EXPECT_FALSE(settings.autoIndentation);              // "False"
    EXPECT_TRUE(settings.xmlSchemaSpaceAutocompletion);  // empty leaves the default
    EXPECT_TRUE(settings.windowsLineEndings);
    // Saved under its own key beside the others; LF (false) is the default.
    EXPECT_FALSE(EnvSettings().windowsLineEndings);
    DomXMLFile saved;
    ASSERT_TRUE(saved.parse("<dravik/>", 9, "test", true));
    EnvSettings::save(settings, saved);
    ASSERT_NE(saved.getValue("dravik.envSettings#windowsLineEndings"), nullptr);
    EXPECT_STREQ(saved.getValue("dravik.envSettings#windowsLineEndings"), "true");
}
