// The Subversion client against the real svn and a repository made for each test (file://
// URLs, HOME in the temporary folder). svn is reached through a wrapper that logs its argument
// vector; TortoiseProc is a recording stand-in.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "app/dravik/project/svn/SvnClient.h"
#include "support/PumpUntil.h"
#include "support/RunProgram.h"
#include "support/SvnRepository.h"
#include "support/TempDir.h"
#include "support/StandInPrograms.h"

namespace {
using TestSupport::makeSvnRepository;
using TestSupport::svn;
using TestSupport::writeProgram;

// Looks up the effective user in the password database, not in the environment. The result is
// empty if the user has no entry.
std::string userName() {
    const passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

// Commands go to a client built on the wrapper programs, its events reach the listener, and the
// tests take them from the queue in order of arrival with next(). Each test gets a new repository
// and two working copies of it, so one copy can act as another user's.
class SvnClientTest : public ::testing::Test {
protected:
    TempDir dir;
    // A pointer, because HOME can be redirected only after SetUp has made the folder. Being
    // declared after dir, it is restored before dir is destroyed.
    std::unique_ptr<ScopedEnv> home;
    std::string wc, wc2;
    // Oldest first. The entries are clones, since the event passed to a handler lives only as long
    // as the dispatch.
    std::vector<std::unique_ptr<wxEvent>> events;
    wxEvtHandler listener;

    void SetUp() override {
        dir.mkdir("home");
        // Makes svn read and write its settings and credentials in the temporary folder instead of
        // those of the user running the tests.
        home = std::make_unique<ScopedEnv>("HOME", (dir / "home").c_str());
        dir.mkdir("tsvn/bin");
        // Each run adds one line to svn.env and one to svn.log. ${LC_ALL-unset} prints "unset"
        // only if the variable does not exist, which tells a removed variable from an empty one.
        // printf repeats its format for each argument, so every argument ends with '|' and its
        // boundaries stay visible. The final exec makes svn's own output and exit status the
        // result the client sees.
        writeProgram(dir / "tsvn/bin/svn",
                     "#!/bin/sh\nprintf 'env:%s|%s|%s\\n' \"$LC_MESSAGES\" \"${LC_ALL-unset}\" \"$LC_CTYPE\" >> '" +
                         dir / "svn.env" + "'\nprintf '%s|' \"$@\" >> '" + dir / "svn.log" + "'\necho >> '" +
                         dir / "svn.log" + "'\nexec svn \"$@\"\n");
        // Logs a start line, waits while the file "pause" exists, then logs an end line. Tests
        // create that file to hold a dialog open and remove it to close it. "$*" joins the
        // arguments with spaces, so this log does not show where one argument ends.
        writeProgram(dir / "tsvn/bin/TortoiseProc",
                     "#!/bin/sh\nlog='" + dir / "tortoise.log" +
                         "'\nprintf 'start %s\\n' \"$*\" >> \"$log\"\n"
                         "while [ -f '" +
                         dir / "pause" + "' ]; do sleep 0.05; done\nprintf 'end %s\\n' \"$*\" >> \"$log\"\n");
        makeSvnRepository(dir, {{"a.lua", "a\n"}});
        wc = dir / "wc";
        wc2 = dir / "wc2";
        // An event type that is not in this list never reaches the queue, so a test waiting for it
        // would time out.
        for (auto type : {EVT_SVN_UPDATE_DONE, EVT_SVN_COMMIT_DONE, EVT_SVN_REVERT_DONE, EVT_SVN_DELETE_DONE,
                          EVT_SVN_RENAME_DONE, EVT_SVN_LOCK_DONE, EVT_SVN_UNLOCK_DONE, EVT_SVN_ADD_DONE,
                          EVT_SVN_PENDING_CHANGES, EVT_SVN_PATHS_VALIDATED, EVT_SVN_ITEM_STATUS})
            listener.Bind(type, [this](wxCommandEvent& e) { events.emplace_back(e.Clone()); });
    }

    // The tests hold the client in a local variable, so it is gone before the listener and the
    // folder that belong to the fixture.
    std::unique_ptr<SvnClient> makeClient() {
        auto client = std::make_unique<SvnClient>(dir / "tsvn");
        client->addListener(&listener);
        return client;
    }

    // The next event the client delivers, of the given class.
    template <typename Event>
    std::unique_ptr<Event> next(wxEventType type) {
        // Takes the oldest event whatever its type, so an unexpected event in front fails the type
        // check instead of being skipped. After a timeout or an event of another class the result
        // is null, which callers test before using it.
        EXPECT_TRUE(TestSupport::pumpUntil([&] { return !events.empty(); }));
        if (events.empty()) return nullptr;
        std::unique_ptr<wxEvent> event = std::move(events.front());
        events.erase(events.begin());
        EXPECT_EQ(event->GetEventType(), type);
        // The cast comes before the release, so an event of the wrong class is still owned and
        // freed.
        auto* typed = dynamic_cast<Event*>(event.get());
        if (!typed) return nullptr;
        event.release();
        return std::unique_ptr<Event>(typed);
    }

    // Needs an empty queue, since next() takes the oldest event and not necessarily the answer to
    // this query.
    std::unique_ptr<SvnItemStatusEvent> itemStatus(SvnClient& client, const std::string& path) {
        client.queryItemStatus({path});
        return next<SvnItemStatusEvent>(EVT_SVN_ITEM_STATUS);
    }

    // Registers wc alone and uses up the resulting event, so the test that follows starts with an
    // empty queue. wc2 is left out.
    void validate(SvnClient& client) {
        client.queueCommand(SvnCommand::ValidatePaths, {wc});
        next<SvnPathsValidatedEvent>(EVT_SVN_PATHS_VALIDATED);
    }
};

}  // namespace

TEST_F(SvnClientTest, ValidationKeepsWorkingCopiesOnlyAndRootsMatchWholeFolders) {
    // LC_ALL overrides the other locale variables, so the client has to remove it for its own
    // settings to take effect in svn.
    ScopedEnv cLocale("LC_ALL", "C");
    dir.mkdir("plain");
    dir.mkdir("wc2x");
    auto client = makeClient();
    ASSERT_TRUE(client->isAvailable());
    EXPECT_FALSE(client->isVersioned(wc + "/a.lua"));  // nothing validated yet
    // Of the three entries one is a working copy. It comes back without its trailing '/', and the
    // plain folder and the empty entry are dropped.
    client->queueCommand(SvnCommand::ValidatePaths, {wc + "/", dir / "plain", ""});
    auto validated = next<SvnPathsValidatedEvent>(EVT_SVN_PATHS_VALIDATED);
    ASSERT_TRUE(validated);
    EXPECT_EQ(validated->workingCopyRoots, std::vector<std::string>{wc});
    EXPECT_EQ(client->getWorkingCopyRoots(), std::vector<std::string>{wc});
    EXPECT_TRUE(client->isVersioned(wc));
    EXPECT_TRUE(client->isVersioned(wc + "/a.lua"));
    // This path starts with the text of the root but lies in the folder wc2, so a bare prefix
    // comparison would wrongly accept it.
    EXPECT_FALSE(client->isVersioned(wc + "2/a.lua"));
    EXPECT_FALSE(client->isVersioned(dir / "plain/a.lua"));
    // svn got English messages and a UTF-8 character set although this process runs with LC_ALL=C.
    EXPECT_NE(dir.read("svn.env").find("env:C|unset|C.UTF-8\n"), std::string::npos) << dir.read("svn.env");

    // A list without a working copy still reports, with no roots.
    client->queueCommand(SvnCommand::ValidatePaths, {dir / "plain", ""});
    validated = next<SvnPathsValidatedEvent>(EVT_SVN_PATHS_VALIDATED);
    ASSERT_TRUE(validated);
    EXPECT_TRUE(validated->workingCopyRoots.empty());
    // A new validation replaces the roots and does not add to them, so a file that was versioned
    // before no longer is.
    EXPECT_FALSE(client->isVersioned(wc + "/a.lua"));
}

TEST_F(SvnClientTest, PendingChangesOfEveryRootAndOfOneFile) {
    dir.write("wc/a.lua", "changed\n");
    dir.write("wc/b.lua", "b\n");
    dir.write("wc/c.lua", "c\n");
    dir.write("wc/sub/d.lua", "d\n");
    // Adding sub also schedules the file inside it, while c.lua is left out and stays unversioned.
    svn({"svn", "add", "-q", wc + "/b.lua", wc + "/sub"});
    auto client = makeClient();
    validate(*client);
    client->refreshPendingChanges();
    auto pending = next<SvnPendingChangesEvent>(EVT_SVN_PENDING_CHANGES);
    ASSERT_TRUE(pending);
    // An empty scope marks a full refresh; after the refresh of one file it holds that file's
    // path.
    EXPECT_EQ(pending->scopePath, "");
    std::map<std::string, SvnChange> byName;
    // Keyed by bare file name, which works because the four names differ.
    for (const SvnChange& change : pending->changes) byName[change.fileName] = change;
    ASSERT_EQ(byName.size(), 4u) << "no entry for the folder sub";
    // As the setup shows, 1 stands for a modified file, 0 for an added one and 6 for an
    // unversioned one.
    EXPECT_EQ(byName["a.lua"].status, 1);
    EXPECT_EQ(byName["b.lua"].status, 0);
    EXPECT_EQ(byName["c.lua"].status, 6);
    EXPECT_EQ(byName["d.lua"].status, 0);
    // The subfolder is relative to the root: empty for a file directly in it, otherwise starting
    // with '/', as in "/sub".
    EXPECT_EQ(byName["a.lua"].subFolder, "");
    EXPECT_EQ(byName["a.lua"].root, wc);
    EXPECT_EQ(byName["a.lua"].path, wc + "/a.lua");
    EXPECT_EQ(byName["d.lua"].subFolder, "/sub");

    client->refreshFileStatus(wc + "/sub/d.lua");
    pending = next<SvnPendingChangesEvent>(EVT_SVN_PENDING_CHANGES);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->scopePath, wc + "/sub/d.lua");
    ASSERT_EQ(pending->changes.size(), 1u);
    EXPECT_EQ(pending->changes[0].root, wc);
    EXPECT_EQ(pending->changes[0].subFolder, "/sub");
    EXPECT_EQ(pending->changes[0].status, 0);
}

// Builds one file for each state and queries them one at a time, then changes the repository from
// the second working copy to reach the out-of-date and locked states.
TEST_F(SvnClientTest, ItemStatusOfCleanModifiedAddedOutOfDateAndLockedFiles) {
    dir.write("wc/m.lua", "m\n");
    svn({"svn", "add", "-q", wc + "/m.lua"});
    svn({"svn", "commit", "-q", "-m", "m", wc});
    // Brings m.lua into wc2, from where bob locks it further down.
    svn({"svn", "update", "-q", wc2});
    dir.write("wc/m.lua", "changed\n");
    dir.write("wc/n.lua", "n\n");
    svn({"svn", "add", "-q", wc + "/n.lua"});
    dir.write("wc/u.lua", "u\n");
    // Credentials naming this user: locks this client takes are the user's own.
    dir.mkdir("home/.subversion/auth/svn.simple");
    // Each key and each value follows a line with its length in bytes, so the length in front of
    // the user name is computed from the name.
    dir.write("home/.subversion/auth/svn.simple/0a1b",
              "K 8\npasstype\nV 6\nsimple\nK 8\npassword\nV 6\nsecret\nK 8\nusername\nV " +
                  std::to_string(userName().size()) + "\n" + userName() + "\nEND\n");
    auto client = makeClient();

    struct Case {
        std::string file;
        bool versioned, inRepository, modified, asksRepository;
    } cases[] = {{"a.lua", true, true, false, false},  // clean: svn lists no entry, so no revision
                 {"m.lua", true, true, true, true},
                 {"n.lua", true, false, true, false},
                 {"u.lua", false, false, false, false}};
    for (const Case& c : cases) {
        // Clears the log, so that the checks below see the svn runs of this query alone.
        std::remove((dir / "svn.log").c_str());
        auto status = itemStatus(*client, wc + "/" + c.file);
        ASSERT_TRUE(status) << c.file;
        EXPECT_EQ(status->path, wc + "/" + c.file);
        EXPECT_EQ(status->versioned, c.versioned) << c.file;
        EXPECT_EQ(status->inRepository, c.inRepository) << c.file;
        EXPECT_EQ(status->modified, c.modified) << c.file;
        EXPECT_FALSE(status->outOfDate) << c.file;
        EXPECT_FALSE(status->locked) << c.file;
        std::string log = dir.read("svn.log");
        // info and log run only for a file in the repository with a known revision.
        EXPECT_EQ(log.find("info|") != std::string::npos, c.asksRepository) << log;
        EXPECT_EQ(log.find("log|") != std::string::npos, c.asksRepository) << log;
    }

    // Committed from the second working copy: out of date here.
    std::ofstream(wc2 + "/a.lua") << "from wc2\n";
    // The commit gives the repository a newer a.lua while wc keeps the old one, which is what out
    // of date means here.
    svn({"svn", "commit", "-q", "-m", "wc2", wc2});
    auto status = itemStatus(*client, wc + "/a.lua");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->outOfDate);

    // Locked by bob from the second working copy.
    svn({"svn", "lock", "-q", "--no-auth-cache", "--username", "bob", wc2 + "/m.lua"});
    status = itemStatus(*client, wc + "/m.lua");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->locked);
    EXPECT_FALSE(status->lockedByUser);
    EXPECT_EQ(status->lockOwner, "bob");
    EXPECT_FALSE(status->lockCreated.empty());

    // Locked by this client.
    svn({"svn", "update", "-q", wc});
    client->queueCommand(SvnCommand::Lock, {wc + "/a.lua"});
    auto locked = next<SvnCommandStatusEvent>(EVT_SVN_LOCK_DONE);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->success) << locked->output;
    status = itemStatus(*client, wc + "/a.lua");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->locked);
    EXPECT_TRUE(status->lockedByUser) << status->lockOwner;
    EXPECT_EQ(status->lockOwner, userName());
}

TEST_F(SvnClientTest, LockUnlockRefusedLockDeleteAndRename) {
    dir.write("wc/b.lua", "b\n");
    svn({"svn", "add", "-q", wc + "/b.lua"});
    svn({"svn", "commit", "-q", "-m", "b", wc});
    svn({"svn", "update", "-q", wc2});
    auto client = makeClient();

    // Both commands are queued before the first result is awaited. They must run in this order, as
    // the unlock needs the lock that the first one takes.
    client->queueCommand(SvnCommand::Lock, {wc + "/a.lua"});
    client->queueCommand(SvnCommand::Unlock, {wc + "/a.lua"});
    auto locked = next<SvnCommandStatusEvent>(EVT_SVN_LOCK_DONE);
    auto unlocked = next<SvnCommandStatusEvent>(EVT_SVN_UNLOCK_DONE);
    ASSERT_TRUE(locked && unlocked);
    EXPECT_TRUE(locked->success) << locked->output;
    EXPECT_TRUE(unlocked->success) << unlocked->output;
    EXPECT_EQ(unlocked->paths, std::vector<std::string>{wc + "/a.lua"});

    // Possible because the file was unlocked just before. The client's own attempt must now fail
    // and pass on svn's message, which names the holder.
    svn({"svn", "lock", "-q", "--no-auth-cache", "--username", "bob", wc2 + "/a.lua"});
    client->queueCommand(SvnCommand::Lock, {wc + "/a.lua"});
    locked = next<SvnCommandStatusEvent>(EVT_SVN_LOCK_DONE);
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->success);
    EXPECT_NE(locked->output.find("bob"), std::string::npos) << locked->output;

    // Stays unversioned, so that the deletion of two paths further down has one that svn refuses.
    dir.write("wc/c.lua", "c\n");
    client->remove(wc + "/b.lua");
    auto deleted = next<SvnCommandStatusEvent>(EVT_SVN_DELETE_DONE);
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(deleted->success) << deleted->output;
    EXPECT_FALSE(dir.exists("wc/b.lua"));
    // Two paths, one of them unversioned: two runs, both outputs, failure.
    client->queueCommand(SvnCommand::Delete, {wc + "/a.lua", wc + "/c.lua"});
    deleted = next<SvnCommandStatusEvent>(EVT_SVN_DELETE_DONE);
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(deleted->success);
    // The output is joined in the order of the paths: the "D" line for a.lua comes first, then the
    // error for c.lua. One refused path is enough to make the whole command a failure, although
    // a.lua was deleted.
    EXPECT_EQ(deleted->output.rfind("D ", 0), 0u) << deleted->output;
    EXPECT_NE(deleted->output.find("c.lua"), std::string::npos) << deleted->output;
    EXPECT_EQ(deleted->output.back(), '\n');
    // Restores a.lua, which the rename below needs as its source.
    svn({"svn", "revert", "-q", wc + "/a.lua"});

    // The first path is the old name and the second the new one.
    client->queueCommand(SvnCommand::Rename, {wc + "/a.lua", wc + "/renamed.lua"});
    auto renamed = next<SvnCommandStatusEvent>(EVT_SVN_RENAME_DONE);
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(renamed->success) << renamed->output;
    EXPECT_TRUE(dir.exists("wc/renamed.lua"));
    std::string status = svn({"svn", "status", wc});
    // The '+' marks an addition with history. Together with the "D" line for the old name it shows
    // a rename and not an unrelated new file.
    EXPECT_NE(status.find("A  +    " + wc + "/renamed.lua"), std::string::npos) << status;
    EXPECT_NE(status.find("D       " + wc + "/a.lua"), std::string::npos) << status;
    client->queueCommand(SvnCommand::Rename, {wc + "/missing.lua", wc + "/other.lua"});
    renamed = next<SvnCommandStatusEvent>(EVT_SVN_RENAME_DONE);
    ASSERT_TRUE(renamed);
    EXPECT_FALSE(renamed->success);
}

TEST_F(SvnClientTest, CommitStartsOneTortoiseProcPerGroupTogetherAndReportsAfterBoth) {
    dir.write("pause", "");
    auto client = makeClient();
    // Three paths make two groups: sub is started by itself, and the two files share one process
    // with their paths joined by '*'.
    client->queueCommand(SvnCommand::Commit, {wc + "/a.lua", wc + "/b.lua", wc + "/sub"});
    client->queueCommand(SvnCommand::Add, {wc + "/c d.lua"});
    std::string folder = "/command:commit /path:" + wc + "/sub";
    std::string files = "/command:commit /path:" + wc + "/a.lua*" + wc + "/b.lua";
    // Both are started while neither has ended (each waits for the pause file to go).
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        std::string log = dir.read("tortoise.log");
        return log.find("start " + folder + "\n") != std::string::npos &&
               log.find("start " + files + "\n") != std::string::npos;
    })) << dir.read("tortoise.log");
    // Gives a result sent too early the chance to arrive before the queue is checked.
    TestSupport::pumpEvents();
    EXPECT_TRUE(events.empty()) << "no result while a dialog is open";
    EXPECT_EQ(dir.read("tortoise.log").find("end "), std::string::npos);
    // Releases the waiting processes, after which the commit can report.
    std::remove((dir / "pause").c_str());
    auto committed = next<SvnCommandStatusEvent>(EVT_SVN_COMMIT_DONE);
    ASSERT_TRUE(committed);
    EXPECT_TRUE(committed->success);
    // One event covers all three paths, although two processes handled them.
    EXPECT_EQ(committed->paths.size(), 3u);
    std::string log = dir.read("tortoise.log");
    EXPECT_NE(log.find("end " + folder + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("end " + files + "\n"), std::string::npos) << log;
    // The add was queued behind the commit, so its event comes second.
    auto added = next<SvnCommandStatusEvent>(EVT_SVN_ADD_DONE);
    ASSERT_TRUE(added);
    EXPECT_NE(dir.read("tortoise.log").find("start /command:add /path:" + wc + "/c d.lua\n"), std::string::npos);

    // Paths without an extension come first, with one entry each in their given order; the others
    // follow in a single entry. So /p/x and /p/y stand alone, and a.lua and b.xml are joined.
    EXPECT_EQ(SvnClient::buildTortoisePaths({"/p/x", "/p/a.lua", "/p/y", "/p/b.xml"}),
              (std::vector<std::string>{"/p/x", "/p/y", "/p/a.lua*/p/b.xml"}));
}

TEST_F(SvnClientTest, FileNamesWithQuotesDashesAtSignsAndSemicolonsAreActedOnAlone) {
    // Each name could go wrong in its own way: a quote in quoting, a dash as an option, '@' as a
    // revision mark, ';' as a separator, and the last one in the character set.
    const std::vector<std::string> names = {"q\".lua", "-r.lua", "a@b.lua", "a;b.lua", "ünï cödé.lua"};
    for (const std::string& name : names) {
        dir.write("wc/" + name, name + "\n");
        svn({"svn", "add", "-q", "--", wc + "/" + name + (name.find('@') != std::string::npos ? "@" : "")});
    }
    svn({"svn", "commit", "-q", "-m", "odd names", wc});
    auto client = makeClient();
    for (const std::string& name : names) {
        std::string path = wc + "/" + name;
        auto status = itemStatus(*client, path);
        ASSERT_TRUE(status) << name;
        EXPECT_TRUE(status->versioned && status->inRepository) << name;
        client->queueCommand(SvnCommand::Lock, {path});
        auto locked = next<SvnCommandStatusEvent>(EVT_SVN_LOCK_DONE);
        ASSERT_TRUE(locked);
        EXPECT_TRUE(locked->success) << name << ": " << locked->output;
        // Only that file is locked (as svn itself reports).
        std::string listing = svn({"svn", "status", "-u", wc});
        size_t lockedCount = 0;
        // svn marks a lock held by the working copy with 'K' in the sixth column, behind five
        // blanks. The search includes the line break, so it counts lines that start this way and
        // not a 'K' within a path.
        for (size_t at = listing.find("\n     K"); at != std::string::npos; at = listing.find("\n     K", at + 1))
            ++lockedCount;
        // The first line has no line break in front of it, so the loop cannot see it. The
        // comparison adds 1 if that line is a locked one.
        lockedCount += listing.rfind("     K", 0) == 0;
        EXPECT_EQ(lockedCount, 1u) << listing;
        // The 2 is the revision that the commit of these names gave the file.
        EXPECT_NE(listing.find("     K           2   " + path + "\n"), std::string::npos) << listing;
        // Returns the lock, so that the next name's count starts from zero.
        client->queueCommand(SvnCommand::Unlock, {path});
        auto unlocked = next<SvnCommandStatusEvent>(EVT_SVN_UNLOCK_DONE);
        ASSERT_TRUE(unlocked);
        EXPECT_TRUE(unlocked->success) << name << ": " << unlocked->output;

        client->remove(path);
        auto deleted = next<SvnCommandStatusEvent>(EVT_SVN_DELETE_DONE);
        ASSERT_TRUE(deleted);
        EXPECT_TRUE(deleted->success) << name << ": " << deleted->output;
        std::string changes = svn({"svn", "status", wc});
        // Compares the whole status text, so a second deleted file or any other change would fail
        // as well.
        EXPECT_EQ(changes, "D       " + path + "\n") << name;
        // Brings the file back, so that the next round again begins with a clean working copy.
        svn({"svn", "revert", "-q", "--", path + (name.find('@') != std::string::npos ? "@" : "")});
    }
    // The wrapper saw each path as one argument after "--".
    std::string log = dir.read("svn.log");
    // The wrapper ends each argument with '|', so this text proves that the path was passed whole.
    // For the name with '@' the client adds the closing '@' itself.
    EXPECT_NE(log.find("delete|--non-interactive|--|" + wc + "/-r.lua|"), std::string::npos) << log;
    EXPECT_NE(log.find("lock|--non-interactive|--|" + wc + "/a@b.lua@|"), std::string::npos) << log;
}

TEST_F(SvnClientTest, MissingProgramsMeanNoClient) {
    // Besides the empty name, these are a folder that does not exist and one that exists but holds
    // no programs.
    for (const std::string& folder : {std::string(), dir / "nothing", dir / "home"}) {
        SvnClient client(folder);
        client.addListener(&listener);
        EXPECT_FALSE(client.isAvailable()) << folder;
        EXPECT_FALSE(client.hasWorker()) << folder;
        // Without a worker the requests are dropped: they neither block nor send an event, as the
        // empty queue at the end confirms.
        client.queueCommand(SvnCommand::ValidatePaths, {wc});
        client.queryItemStatus({wc + "/a.lua"});
        EXPECT_FALSE(client.isVersioned(wc + "/a.lua"));
    }
    TestSupport::pumpEvents();
    EXPECT_TRUE(events.empty());
    // Credential files: the name after the "username" key and its length line, last line too.
    EXPECT_EQ(SvnClient::userNameFromCredentials("K 8\nusername\nV 3\nbob\nEND\n"), "bob");
    // The file may end right after the name, without a line break or an END line.
    EXPECT_EQ(SvnClient::userNameFromCredentials("K 8\nusername\nV 5\nalice"), "alice");
    // A value that follows another key must not be taken for the user name.
    EXPECT_EQ(SvnClient::userNameFromCredentials("K 8\npassword\nV 3\nabc\n"), "");
}

TEST_F(SvnClientTest, UnstartableTortoiseProcReportsFailureAndEveryListenerGetsEachEvent) {
    // Declared before the client, so the client's worker has ended before this handler goes.
    wxEvtHandler second;
    int secondCount = 0;
    second.Bind(EVT_SVN_UPDATE_DONE, [&](wxCommandEvent&) { ++secondCount; });
    auto client = makeClient();
    client->addListener(&second);
    client->addListener(&listener);  // no duplicate
    // Removes the execute permission after the client has been built, so the client has already
    // found the program and the failure comes when it is started.
    chmod((dir / "tsvn/bin/TortoiseProc").c_str(), 0644);
    client->update(wc + "/a.lua");
    auto updated = next<SvnCommandStatusEvent>(EVT_SVN_UPDATE_DONE);
    ASSERT_TRUE(updated);
    EXPECT_FALSE(updated->success);
    // The second listener's copy is queued just after the first one's.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return secondCount > 0; }));
    // Lets a possible duplicate arrive before the count is checked, since the wait above stops at
    // the first event.
    TestSupport::pumpEvents();
    EXPECT_EQ(secondCount, 1);
    // next() took one event, so an empty queue shows that adding the same listener twice did not
    // deliver it twice.
    EXPECT_TRUE(events.empty());
}

TEST_F(SvnClientTest, BlameLogAndDiffStartTortoiseProcWithoutWaiting) {
    // Keeps each TortoiseProc running, so a call that waited for it to end would hang here.
    dir.write("pause", "");
    auto client = makeClient();
    client->blame(wc + "/a b.lua", 12);
    client->showLog(wc + "/a b.lua");
    client->diff(wc + "/a b.lua");
    // Each returned before its TortoiseProc ended (each pauses until the pause file goes).
    EXPECT_EQ(dir.read("tortoise.log").find("end "), std::string::npos);
    std::remove((dir / "pause").c_str());
    // The three processes end in no fixed order, so each end line is searched for separately.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        std::string log = dir.read("tortoise.log");
        return log.find("end /command:blame /path:" + wc + "/a b.lua /line:12\n") != std::string::npos &&
               log.find("end /command:log /path:" + wc + "/a b.lua\n") != std::string::npos &&
               log.find("end /command:diff /path:" + wc + "/a b.lua\n") != std::string::npos;
    })) << dir.read("tortoise.log");
    // Nothing is reported for them.
    TestSupport::pumpEvents();
    EXPECT_TRUE(events.empty());
}
