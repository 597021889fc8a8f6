/*
 * Tests the file requests of a connected game: open, read, close, exists and list, answered from
 * one served folder. Serving needs both the grant from an accepted discovery request and a usable
 * root; beyond that, a name is judged by where it leads once links and letter case are resolved.
 * The fixture builds a small tree with links that stay inside and links that lead out, and its
 * helpers send one request and wait for its reply. Later tests cover a game that stops reading,
 * refused roots, open descriptors and log text.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>

#include "LinkFixture.h"
#include "base/io/FileLoaderRegistry.h"
#include "support/TempDir.h"

using debugpeer::DebugPeer;
using debugpeer::DiscoveryClient;
using debugpeer::Packet;
namespace fs = std::filesystem;

namespace {
void registerNativeLoader() {
    // A static local is initialised once per process, while SetUp runs for each test, so the
    // shared registry gets a single loader from here.
    static bool done = [] {
        FileLoaderRegistry::instance().addLoader(new NativeFileLoader(-1));
        return true;
    }();
    (void)done;
}

void writeFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
}  // namespace

// Serves base/served and puts the files that must stay out of reach next to it, in base, so a
// single ".." or one link is enough to lead outside.
class FileServiceTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        registerNativeLoader();
        root = base / "served";
        fs::create_directories(root / "scripts");
        writeFile(root / "scripts/a.lua", "print('hello')");  // 14 bytes
        writeFile(root / "big.bin", std::string(40000, 'b'));
        writeFile(root / "empty.txt", "");
        writeFile(base / "secret.txt", "secret");
        fs::create_symlink(base / "secret.txt", root / "link_out.txt");
        fs::create_symlink(root / "scripts/a.lua", root / "link_in.lua");
        // Relative links out, to a file and to a folder, and a folder link that stays inside.
        fs::create_directories(base / "outside");
        writeFile(base / "outside/x.lua", "outside");
        // Relative targets are resolved from the folder that holds the link: "../secret.txt" in
        // root means base/secret.txt, outside the served tree.
        fs::create_symlink("../secret.txt", root / "linkfile");
        fs::create_symlink("../outside", root / "linkdir");
        fs::create_symlink("scripts", root / "inner");
        link->setServedFilesRoot(root.string());
    }
    void TearDown() override { LinkTest::TearDown(); }

    // Connects a game that was granted file serving through an accepted discovery request.
    void connectGranted(DebugPeer& peer, bool grant = true) {
        // The order counts: the grant is set before the request because it is decided when the
        // request is accepted, and the reply is awaited before connecting so that the Hello
        // carries that decision.
        listener.grantFiles = grant;
        ASSERT_TRUE(pump([&] { return link->hasDiscoveryServer(); }));
        DiscoveryClient discovery;
        discovery.sendRequest(discoveryPort, 1);
        std::string reply;
        ASSERT_TRUE(pump([&] { return discovery.poll(reply); }));
        HelloMessage hello;
        ASSERT_TRUE(connect(peer, &hello));
        ASSERT_EQ(hello.serveFiles, grant);
    }

    // Takes the next packet as the answer, so no other packet may be due when this is called.
    // EXPECT is used because ASSERT needs a void function; after a failure the caller gets a reply
    // that may not have been filled in.
    template <typename Reply, typename Request>
    Reply ask(DebugPeer& peer, DebugMessageType type, const Request& request, DebugMessageType replyType) {
        peer.send(type, request);
        Packet p;
        EXPECT_TRUE(next(peer, p));
        EXPECT_EQ(p.messageType(), replyType);
        Reply r;
        EXPECT_TRUE(p.read(r));
        return r;
    }
    FileOpenReplyMessage open(DebugPeer& peer, uint32_t handle, const std::string& name) {
        return ask<FileOpenReplyMessage>(peer, DebugMessageType::FileOpen, FileOpenMessage{handle, handle, name},
                                         DebugMessageType::FileOpenReply);
    }
    FileReadReplyMessage read(DebugPeer& peer, uint32_t handle, uint64_t offset, uint32_t length) {
        return ask<FileReadReplyMessage>(peer, DebugMessageType::FileRead, FileReadMessage{1, handle, offset, length},
                                         DebugMessageType::FileReadReply);
    }
    uint8_t exists(DebugPeer& peer, const std::string& name) {
        return ask<FileExistsReplyMessage>(peer, DebugMessageType::FileExists, FileExistsMessage{2, name},
                                           DebugMessageType::FileExistsReply)
            .exists;
    }

    TempDir temp;
    // Members are initialised in order of declaration, so temp must stay above base.
    const fs::path base = fs::path(temp.path()).parent_path();
    fs::path root;
};

TEST_F(FileServiceTest, ServesFilesInsideTheRoot) {
    DebugPeer peer;
    connectGranted(peer);
    FileOpenReplyMessage a = open(peer, 1, "scripts/a.lua");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.size, 14u);
    EXPECT_EQ(std::string(a.firstChunk.begin(), a.firstChunk.end()), "print('hello')");
    FileOpenReplyMessage big = open(peer, 2, "big.bin");
    EXPECT_EQ(big.size, 40000u);
    // The open reply brings 16384 of the 40000 bytes; the other 23616 have to be fetched with
    // reads.
    EXPECT_EQ(big.firstChunk.size(), 16384u);
    FileOpenReplyMessage empty = open(peer, 3, "empty.txt");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_TRUE(empty.firstChunk.empty());
    EXPECT_EQ(open(peer, 4, "link_in.lua").status, 0) << "a link that stays inside is fine";
    EXPECT_EQ(open(peer, 5, "scripts\\a.lua").status, 0);

    // 39990 + 10 ends exactly at byte 40000 and succeeds, whereas 39995 + 10 would need five bytes
    // more than there are and fails as a whole instead of returning a short piece.
    FileReadReplyMessage piece = read(peer, 2, 39990, 10);
    EXPECT_EQ(piece.status, 0);
    EXPECT_EQ(piece.offset, 39990u);
    EXPECT_EQ(std::string(piece.data.begin(), piece.data.end()), std::string(10, 'b'));
    EXPECT_EQ(read(peer, 2, 39995, 10).status, -1) << "fewer bytes than asked";
    EXPECT_EQ(read(peer, 9, 0, 1).status, -1) << "a handle that is not open";

    // The same handle again closes the first file; FileClose closes the second.
    EXPECT_EQ(open(peer, 1, "big.bin").size, 40000u);
    // FileClose has no reply, so it is sent without ask(). The read that follows on the same
    // connection is handled after it and shows its effect.
    peer.send(DebugMessageType::FileClose, FileCloseMessage{1});
    EXPECT_EQ(read(peer, 1, 0, 1).status, -1);

    EXPECT_EQ(exists(peer, "scripts/a.lua"), 1);
    EXPECT_EQ(exists(peer, "missing.lua"), 0);

    FileListReplyMessage list = ask<FileListReplyMessage>(
        peer, DebugMessageType::FileList, FileListMessage{3, "scripts"}, DebugMessageType::FileListReply);
    EXPECT_EQ(list.status, 0);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].name, "a.lua");
    EXPECT_EQ(list.entries[0].kind, 1);
    EXPECT_EQ(list.entries[0].size, 14u);
}

TEST_F(FileServiceTest, NamesThatLeaveTheRootAreRefused) {
    DebugPeer peer;
    connectGranted(peer);
    // Other letter cases reach the links through the file layer's case-blind lookup.
    for (const char* name :
         {"../secret.txt", "scripts/../../secret.txt", "..\\secret.txt", "/etc/passwd", "C:/Windows/win.ini",
          "link_out.txt", "LINK_OUT.TXT", "linkfile", "LINKFILE", "LinkFile", "linkdir/x.lua", "LINKDIR/x.lua",
          "linkdir/X.LUA", "Linkdir/../linkfile", "scripts/../LINKFILE", "inner/../LINKDIR/x.lua"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(open(peer, 7, name).status, -1);
        // The answer is 0 even where the file is there, as for secret.txt, so it does not tell a
        // refused name from a missing one.
        EXPECT_EQ(exists(peer, name), 0);
    }
    // As text "linkdir/.." would cancel out to the root, but followed through the link it is the
    // parent of base/outside, that is base.
    for (const char* folder : {"..", "linkdir", "LINKDIR", "LinkDir/", "/tmp", "linkdir/.."}) {
        SCOPED_TRACE(folder);
        FileListReplyMessage list = ask<FileListReplyMessage>(
            peer, DebugMessageType::FileList, FileListMessage{3, folder}, DebugMessageType::FileListReply);
        EXPECT_EQ(list.status, -1);
        EXPECT_TRUE(list.entries.empty());
    }
    EXPECT_TRUE(log.contains("outside the served folder"));
}

TEST_F(FileServiceTest, OtherLetterCasesAndLinksInsideTheRootAreServed) {
    DebugPeer peer;
    connectGranted(peer);
    for (const char* name : {"SCRIPTS/A.LUA", "Scripts/a.lua", "LINK_IN.LUA", "inner/a.lua", "INNER/A.Lua"}) {
        SCOPED_TRACE(name);
        FileOpenReplyMessage r = open(peer, 7, name);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(std::string(r.firstChunk.begin(), r.firstChunk.end()), "print('hello')");
        EXPECT_EQ(exists(peer, name), 1);
    }
    EXPECT_EQ(open(peer, 8, "missing.lua").status, -1);

    FileListReplyMessage inner = ask<FileListReplyMessage>(
        peer, DebugMessageType::FileList, FileListMessage{3, "INNER"}, DebugMessageType::FileListReply);
    EXPECT_EQ(inner.status, 0);
    ASSERT_EQ(inner.entries.size(), 1u);
    EXPECT_EQ(inner.entries[0].name, "a.lua");

    // The root's own listing leaves out the links that lead outside (their sizes are not ours).
    FileListReplyMessage top = ask<FileListReplyMessage>(peer, DebugMessageType::FileList, FileListMessage{4, ""},
                                                         DebugMessageType::FileListReply);
    EXPECT_EQ(top.status, 0);
    std::vector<std::string> names;
    for (const auto& e : top.entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    // The root holds eight entries; link_out.txt, linkfile and linkdir lead outside and drop out,
    // which leaves five. The names are sorted first because a folder listing has no fixed order.
    EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "empty.txt", "inner", "link_in.lua", "scripts"}));
}

TEST_F(FileServiceTest, HugeReadLengthsAnswerAnError) {
    DebugPeer peer;
    connectGranted(peer);
    ASSERT_EQ(open(peer, 1, "big.bin").status, 0);
    // An excessive length gets an error status and does not end the connection. The second case is
    // one byte above the limit.
    EXPECT_EQ(read(peer, 1, 0, 0xFFFFFFF0u).status, -1);
    EXPECT_EQ(read(peer, 1, 0, TCPDebugInterface::maxFileReadBytes + 1).status, -1);
    EXPECT_EQ(read(peer, 1, 0, 100).status, 0) << "the connection goes on";
}

TEST_F(FileServiceTest, NothingIsServedWithoutTheGrant) {
    DebugPeer peer;
    connectGranted(peer, false);
    // Status -2 means that serving is off, in contrast to -1 for a single name or handle that
    // fails. The read below gives -1 because no open succeeded, so handle 1 does not exist.
    EXPECT_EQ(open(peer, 1, "scripts/a.lua").status, -2);
    EXPECT_EQ(exists(peer, "scripts/a.lua"), 0);
    EXPECT_EQ(read(peer, 1, 0, 1).status, -1);
    FileListReplyMessage list = ask<FileListReplyMessage>(peer, DebugMessageType::FileList, FileListMessage{3, ""},
                                                          DebugMessageType::FileListReply);
    EXPECT_EQ(list.status, -2);
}

TEST_F(FileServiceTest, AnEmptyRootTurnsServingOff) {
    link->setServedFilesRoot("");
    DebugPeer peer;
    connectGranted(peer);
    EXPECT_EQ(open(peer, 1, "scripts/a.lua").status, -2);
    EXPECT_EQ(exists(peer, "scripts/a.lua"), 0);
}

TEST_F(FileServiceTest, AGameThatAsksForMoreThanItReadsIsGivenUp) {
    const uint32_t size = TCPDebugInterface::maxFileReadBytes;
    // The comma operator creates the file before its path is passed on. resize_file then grows it
    // to 16 MiB, and the added part reads as zeros.
    fs::resize_file((writeFile(root / "huge.bin", "x"), root / "huge.bin"), size);
    DebugPeer peer;
    connectGranted(peer);
    ASSERT_EQ(open(peer, 1, "huge.bin").status, 0);
    // Reading stops only after the open reply has come, since ask() waits for it. Twelve requests
    // of 16 MiB each then call for 192 MiB that the peer does not take.
    peer.setReading(false);
    // Each reply is 16 MiB; the replies queued for a game that does not read stay bounded.
    for (uint32_t i = 0; i < 12; ++i) peer.send(DebugMessageType::FileRead, FileReadMessage{i, 1, 0, size});
    ASSERT_TRUE(pump([&] { return !link->hasClientSocket(); }, 40000));
    EXPECT_TRUE(log.contains("sendPacket stalled for"));
    DebugPeer next;
    EXPECT_TRUE(connect(next));
}

// A game that stops reading while its file requests fill the send queue: the UI thread never
// waits for queue room. The bound is far above what a poll or a command normally takes.
TEST_F(FileServiceTest, TheUiThreadNeverWaitsForAGameThatStopsReading) {
    const uint32_t size = TCPDebugInterface::maxFileReadBytes;
    fs::resize_file((writeFile(root / "huge.bin", "x"), root / "huge.bin"), size);
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"update with a keep-alive due",
         [&] {
             now += TCPDebugInterface::keepAliveIntervalMs + 1;
             link->update();
         }},
        {"a command from a window", [&] { link->breakAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugPeer peer;
        connectGranted(peer);
        ASSERT_EQ(open(peer, 1, "huge.bin").status, 0);
        peer.setReading(false);
        for (uint32_t i = 0; i < 12; ++i) peer.send(DebugMessageType::FileRead, FileReadMessage{i, 1, 0, size});
        // The replies pile up until the receive thread itself waits for room.
        const auto* thread = link->serviceThread();
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(pump([&] {
            // The number of queued packets times the size of one reply estimates the queued bytes.
            // Timing starts only once this reaches the limit, so the action meets a full queue.
            return const_cast<TCPDebugUtil::NetworkServiceThread*>(thread)->queuedToSend() * uint64_t(size) >=
                   TCPDebugUtil::NetworkServiceThread::maxQueuedBytes;
        }));
        const auto start = std::chrono::steady_clock::now();
        c.act();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(100));
        EXPECT_TRUE(log.contains("the debugger connection is given up (its send queue is full)"));
        // Freeing the queued replies takes a while under a sanitizer; the polls themselves never wait.
        const auto teardown = std::chrono::steady_clock::now();
        // The action only gives the connection up; the socket goes away in later updates, which
        // are timed apart from the 100 ms allowed for the action.
        ASSERT_TRUE(pump([&] { return !link->hasClientSocket(); }, 60000)) << "never torn down";
        EXPECT_LT(std::chrono::steady_clock::now() - teardown, std::chrono::seconds(30));
    }
    DebugPeer next;
    EXPECT_TRUE(connect(next));
}

namespace {
// Descriptors of this process open on the file at path, as the kernel lists them.
size_t descriptorsOn(const fs::path& path) {
    // The kernel's links name the real file, so path is resolved before the comparison; a path
    // that goes through a link would not match otherwise.
    const fs::path target = fs::canonical(path);
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // With an error code, an entry that cannot be read is skipped instead of throwing. This
        // can happen because a descriptor, such as one of another thread, may be closed during the
        // walk.
        std::error_code error;
        const fs::path opened = fs::read_symlink(entry.path(), error);
        if (!error && opened == target) ++count;
    }
    return count;
}
}  // namespace

TEST_F(FileServiceTest, TheWholeMachineTheHomeFolderAndFoldersAboveItAreNeverServed) {
    // The home folder two levels down, as /home/<user> lies under "/home".
    const fs::path users = base / "users";
    const fs::path home = users / "ann";
    fs::create_directories(home / ".ssh");
    fs::create_directories(home / ".local/share/dravik");
    writeFile(home / ".ssh/id_ed25519", "key");
    writeFile(home / ".local/share/dravik/dravik.xml", "<settings/>");
    fs::create_symlink("/", base / "top");
    fs::create_symlink(home, base / "homelink");
    fs::create_symlink(users, base / "userslink");
    // HOME points into the test's tree, so the refusals are worked out against base/users/ann and
    // not the home folder of whoever runs the test.
    ScopedEnv env("HOME", home.c_str());
    DebugPeer peer;
    connectGranted(peer);
    // Each name leads to a file below its root, so a refusal stems from the root and not from the
    // name. Roots come with links and extra slashes because they are judged by the folder they
    // lead to.
    const struct {
        std::string root;
        const char* name;
    } cases[] = {{"/", "etc/passwd"},
                 {"/.", "etc/passwd"},
                 {"//", "etc/passwd"},
                 {(base / "top").string(), "etc/passwd"},
                 {home.string(), ".ssh/id_ed25519"},
                 {home.string() + "/", ".ssh/id_ed25519"},
                 {(base / "homelink").string(), ".ssh/id_ed25519"},
                 {users.string(), "ann/.local/share/dravik/dravik.xml"},
                 {(base / "userslink").string() + "/", "ann/.ssh/id_ed25519"},
                 {base.string(), "users/ann/.ssh/id_ed25519"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_TRUE(TCPDebugInterface::isServedRootRefused(c.root));
        link->setServedFilesRoot(c.root);
        EXPECT_EQ(open(peer, 1, c.name).status, -2);
        EXPECT_EQ(exists(peer, c.name), 0);
        FileListReplyMessage list = ask<FileListReplyMessage>(peer, DebugMessageType::FileList, FileListMessage{3, ""},
                                                              DebugMessageType::FileListReply);
        EXPECT_EQ(list.status, -2);
        EXPECT_TRUE(list.entries.empty());
        EXPECT_TRUE(TCPDebugInterface::confinedPath(c.root, c.name).empty());
    }
    EXPECT_TRUE(
        log.contains("Warning: The game source folder / is not served to the device (\"Serve Files To Device\")"));
    EXPECT_TRUE(log.contains("is not served to the device (\"Serve Files To Device\"): it is the home folder or "
                             "contains it"));
    // A folder inside the home folder, and a neighbour whose name begins like it, are served as before.
    EXPECT_FALSE(TCPDebugInterface::isServedRootRefused((home / ".ssh").string()));
    // The path of ann2 begins with the text of ann's without lying inside it, so roots must be
    // compared folder by folder and not as string prefixes.
    fs::create_directories(users / "ann2");
    EXPECT_FALSE(TCPDebugInterface::isServedRootRefused((users / "ann2").string()));
    // The same connection serves again once the root is acceptable; the earlier refusals leave no
    // lasting state.
    link->setServedFilesRoot(root.string());
    EXPECT_EQ(open(peer, 1, "scripts/a.lua").status, 0);
}

TEST_F(FileServiceTest, FilesTheGameOpenedCloseWhenItsConnectionEnds) {
    DebugPeer peer;
    connectGranted(peer);
    ASSERT_EQ(open(peer, 1, "big.bin").status, 0);
    ASSERT_EQ(open(peer, 2, "scripts/a.lua").status, 0);
    // Open files are counted in two ways, by the kernel and by the link, because a file dropped
    // from the link's own count could still hold its descriptor.
    EXPECT_EQ(descriptorsOn(root / "big.bin"), 1u);
    EXPECT_EQ(link->openFileCount(), 2u);
    peer.close();
    ASSERT_TRUE(pump([&] { return !link->hasClientSocket(); }));
    EXPECT_EQ(link->openFileCount(), 0u);
    EXPECT_EQ(descriptorsOn(root / "big.bin"), 0u);
    EXPECT_EQ(descriptorsOn(root / "scripts/a.lua"), 0u);
}

TEST_F(FileServiceTest, NamesFromTheGameAreLoggedEscapedAndCut) {
    DebugPeer peer;
    connectGranted(peer);
    // The length is needed because the text holds a null: 16 characters, the null and 12 more make
    // 29. Without it the string would end after main.lua.
    const std::string hidden("scripts/main.lua\0../../secret", 29);
    EXPECT_EQ(open(peer, 1, hidden).status, -1);
    EXPECT_TRUE(log.contains("outside the served folder: scripts/main.lua\\0../../secret\n")) << log.text();
    // 3 + 3997 characters make the 4000 bytes that the shortened log line must still report.
    const std::string longName = "../" + std::string(3997, 'n');
    EXPECT_EQ(open(peer, 2, longName).status, -1);
    FileListReplyMessage list =
        ask<FileListReplyMessage>(peer, DebugMessageType::FileList, FileListMessage{3, "../\r\nError: forged line"},
                                  DebugMessageType::FileListReply);
    EXPECT_EQ(list.status, -1);
    const std::string text = log.text();
    const size_t at = text.find("outside the served folder: ../nnn");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_LT(line.size(), 400u) << line;
    EXPECT_NE(line.find("... (4000 bytes)"), std::string::npos) << line;
    // The line break is logged as visible escape characters, so a name cannot start a log line of
    // its own.
    EXPECT_TRUE(log.contains("folder outside the served folder: ../\\r\\nError: forged line\n")) << text;
}
