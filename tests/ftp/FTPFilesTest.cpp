// Downloads and uploads of files and streams, with restart: pyftpdlib for what a real server
// does, the scripted peer for a server that refuses a restart position.

#include "FTPClient.h"
#include "FTPClientTestSupport.h"
#include "PyFtpServer.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace ftptest;

namespace
{

// LocalPrefix must stay the beginning of Remote. A resumed download then asks for "REST 4" and
// appends "456789", and the file equals Remote. With other bytes in front the result of a correct
// resume would not match.
const std::string Remote = "0123456789";
const std::string LocalPrefix = "0123";

struct RetrieveCase {
    const char *Name;
    bool Exists;
    bool Overwrite;
    bool Resume;
    int RestAnswer; // the answer to "REST 1": 350 from pyftpdlib, 500 from the scripted peer
    // Each line sent after the login, in order. With the real server this is compared with its
    // log; with the scripted peer it is the script itself.
    std::vector<std::string> Commands;
    bool Raises;
    // What the local file holds at the end, also when the call raises: a refusal must leave
    // LocalPrefix untouched.
    std::string ContentAfter;
};

// Plays a server that knows no restart: each line of the case gets its answer.
void ScriptRefusingRestart(ScriptedPeer &peer, const std::vector<std::string> &commands)
{
    ScriptLogin(peer);
    // Only three kinds of line occur in the cases that come here, so the last branch is the RETR.
    // It sends the whole of Remote, since a server without restart can't begin anywhere but at the
    // start.
    for (const std::string &line : commands) {
        peer.Expect(line);
        if (line.rfind("REST", 0) == 0)
            peer.Reply("500 Command not understood.");
        else if (line == "PASV")
            peer.PassiveListen().DataAccept();
        else
            peer.Reply("150 opening").DataSend(Remote).DataClose().Reply("226 done");
    }
    peer.Expect("NOOP").Reply("200 in step");
}

TEST(RetrieveToFileTable, ExistingFileOverwriteResumeAndRestartAnswer)
{
    // The question whether the server knows restart takes two lines. When it does, "REST 1" would
    // leave position 1 set for the next transfer, and "REST 0" takes it back. Both are sent even
    // when the first is refused.
    const std::vector<std::string> probe = {"REST 1", "REST 0"};
    // Resume asks the probe first, even when there is no local file. For a new file on a server
    // with restart, "REST 0" then comes a second time, now as the start position for the RETR. An
    // existing file with both flags set depends on the probe: restart known raises and keeps the
    // file, restart unknown downloads it anew.
    const RetrieveCase cases[] = {
        {"new file", false, false, false, 350, {"PASV", "RETR r"}, false, Remote},
        {"new file, resume, restart known",
         false,
         false,
         true,
         350,
         {"REST 1", "REST 0", "PASV", "REST 0", "RETR r"},
         false,
         Remote},
        {"new file, resume, restart unknown",
         false,
         false,
         true,
         500,
         {"REST 1", "REST 0", "PASV", "RETR r"},
         false,
         Remote},
        {"new file, overwrite", false, true, false, 350, {"PASV", "RETR r"}, false, Remote},
        {"exists, overwrite", true, true, false, 350, {"PASV", "RETR r"}, false, Remote},
        {"exists, neither", true, false, false, 350, {}, true, LocalPrefix},
        {"exists, resume, restart known: appends the tail",
         true,
         false,
         true,
         350,
         {"REST 1", "REST 0", "PASV", "REST 4", "RETR r"},
         false,
         Remote},
        {"exists, resume, restart unknown", true, false, true, 500, probe, true, LocalPrefix},
        {"exists, overwrite and resume, restart known", true, true, true, 350, probe, true, LocalPrefix},
        {"exists, overwrite and resume, restart unknown: overwrites",
         true,
         true,
         true,
         500,
         {"REST 1", "REST 0", "PASV", "RETR r"},
         false,
         Remote},
    };
    for (const RetrieveCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir local{"tarnwick-local"};
        const std::string target = local / "r.bin";
        if (c.Exists)
            WriteWholeFile(target, LocalPrefix);
        // A new client for each case is needed: the answer to the probe stays with the client, so
        // a shared one would skip the REST lines the later cases expect.
        TFTPClient client;
        client.Passive = true;

        // Held outside the branches so that the chosen server lives until the checks below are
        // done. Root comes before server, so the server is destroyed before its folder.
        std::unique_ptr<TempDir> root;
        std::unique_ptr<PyFtpServer> server;
        std::unique_ptr<ScriptedPeer> peer;
        if (c.RestAnswer == 350) {
            root = std::make_unique<TempDir>("tarnwick-remote");
            WriteWholeFile(*root / "r", Remote);
            server = std::make_unique<PyFtpServer>(root->Path());
            LogInto(client, *server);
        } else {
            peer = std::make_unique<ScriptedPeer>();
            ScriptRefusingRestart(*peer, c.Commands);
            peer->Start();
            LogInto(client, *peer);
        }

        try {
            client.RetrieveToFile("r", target, c.Overwrite, c.Resume);
            EXPECT_FALSE(c.Raises) << "no error";
        } catch (const EFTPFileAlreadyExists &e) {
            // Reached for the existing-file error alone. A protocol or socket error is not caught
            // and fails the test.
            EXPECT_TRUE(c.Raises) << e.what();
            EXPECT_STREQ(e.what(), "Destination file already exists.");
        }
        EXPECT_EQ(ReadWholeFile(target), c.ContentAfter);

        if (server) {
            // The scripted peer needs no such comparison, as it checks each line on arrival. It
            // does need the NOOP its script ends with before Finish can succeed.
            EXPECT_EQ(CommandsAfterLogin(client, *server), c.Commands);
        } else {
            EXPECT_EQ(client.SendCommandAnyReply("NOOP"), 200);
            EXPECT_TRUE(peer->Finish()) << peer->Report();
        }
    }
}

// The order of the members matters: Server is built from Root's path, and Client, declared last,
// is destroyed first.
struct FilesOnRealServer : ::testing::Test {
    TempDir Root{"tarnwick-remote"};
    PyFtpServer Server{Root.Path()};
    TempDir Local{"tarnwick-local"};
    TFTPClient Client;

    void SetUp() override { LogInto(Client, Server); }
};

TEST_F(FilesOnRealServer, RestartAppendsTheMissingTailByteForByte)
{
    // The file has 2097485 bytes and the local part 700001, so 1397484 are missing. Neither size
    // is a round number, so a position rounded to some block would show up as a difference.
    const std::string whole = MakeRandomFile(Root / "game.xbe", 2 * 1024 * 1024 + 333, 11);
    const std::string target = Local / "game.xbe";
    WriteWholeFile(target, whole.substr(0, 700001));
    Client.Passive = true;
    Client.RetrieveToFile("game.xbe", target, false, true);
    // Compared inside EXPECT_TRUE so that a failure does not print two megabytes of random bytes.
    EXPECT_TRUE(ReadWholeFile(target) == whole);
    EXPECT_EQ(CommandsAfterLogin(Client, Server),
              (std::vector<std::string>{"REST 1", "REST 0", "PASV", "REST 700001", "RETR game.xbe"}));

    // The answer to the probe is kept for the client's life, across sessions: no second probe.
    Client.SendCommandAnyReply("QUIT");
    Client.Disconnect();
    LogInto(Client, Server);
    Client.Passive = false;
    WriteWholeFile(target, whole.substr(0, 5));
    Client.RetrieveToFile("game.xbe", target, false, true);
    EXPECT_TRUE(ReadWholeFile(target) == whole);
    const std::vector<std::string> got = Server.ReceivedCommands();
    ASSERT_GE(got.size(), 3u);
    // Counted from the end, because this log still holds the first session: RETR is last and the
    // restart position stands just before it.
    EXPECT_EQ(got[got.size() - 2], "REST 5");
    // Only the beginning is compared, as the address and port that follow differ from run to run.
    EXPECT_EQ(got[got.size() - 3].substr(0, 5), "PORT ");
    // SYST is the last line of the login. Finding it right before PORT shows that no probe was
    // sent in the second session.
    EXPECT_EQ(got[got.size() - 4], "SYST");
}

// The second call has overwrite and resume off, so an empty file left behind by the refused one
// would make it fail with the existing-file error.
TEST_F(FilesOnRealServer, RefusedDownloadLeavesNoFileAndTheRetrySucceeds)
{
    const std::string target = Local / "late.xbe";
    EXPECT_THROW(Client.RetrieveToFile("late.xbe", target, false, false), EProtocolReplyError);
    EXPECT_FALSE(std::filesystem::exists(target));
    WriteWholeFile(Root / "late.xbe", "arrived");
    Client.RetrieveToFile("late.xbe", target, false, false);
    EXPECT_EQ(ReadWholeFile(target), "arrived");
}

// The server has no such file, so the RETR is refused after the local file was chosen for
// appending. Removing the target after a failure is right only when the call created it, and here
// it did not.
TEST_F(FilesOnRealServer, FailedRestartKeepsTheFileThatWasThere)
{
    const std::string target = Local / "gone.xbe";
    WriteWholeFile(target, "partial");
    EXPECT_THROW(Client.RetrieveToFile("gone.xbe", target, false, true), EProtocolReplyError);
    EXPECT_EQ(ReadWholeFile(target), "partial");
}

TEST_F(FilesOnRealServer, AfterGetSeesTheFinishedStreamAndOnlyAfterSuccess)
{
    WriteWholeFile(Root / "a.bin", "abcdef");
    std::vector<int64_t> seen;
    Client.OnAfterGet = [&](TFTPClient &, TStream &s) { seen.push_back(s.Position()); };
    // The stream starts with two bytes and its position behind them, so the six downloaded bytes
    // are added and the handler sees position 8. The failed download that follows must not add a
    // second entry.
    TMemoryStream stream("xy");
    stream.SeekToEnd();
    Client.RetrieveToStream("a.bin", stream, false);
    EXPECT_EQ(stream.DataString(), "xyabcdef");
    EXPECT_THROW(Client.RetrieveToStream("missing.bin", stream, false), EProtocolReplyError);
    EXPECT_EQ(seen, (std::vector<int64_t>{8}));
}

// The download is over when the handler runs: its error reaches the caller, the file stays whole.
TEST_F(FilesOnRealServer, AfterGetHandlerErrorKeepsTheFinishedFile)
{
    WriteWholeFile(Root / "a.bin", "abcdef");
    Client.OnAfterGet = [](TFTPClient &, TStream &) { throw Exception("handler failed"); };
    EXPECT_THROW(Client.RetrieveToFile("a.bin", Local / "a.bin", false, false), Exception);
    EXPECT_EQ(ReadWholeFile(Local / "a.bin"), "abcdef");
}

TEST_F(FilesOnRealServer, FolderUnderTheLocalNameCannotBeCreated)
{
    WriteWholeFile(Root / "a.bin", "abcdef");
    // A folder at the target is not an existing file to overwrite or resume: the expected error is
    // that of a failed creation, with the full path in its text, and the folder must still be
    // there afterwards.
    std::filesystem::create_directories(Local / "dir.bin");
    try {
        Client.RetrieveToFile("a.bin", Local / "dir.bin", false, false);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError &e) {
        EXPECT_STREQ(e.what(), ("Cannot create file " + Local / "dir.bin").c_str());
    }
    EXPECT_TRUE(std::filesystem::is_directory(Local / "dir.bin"));
}

// Without a session the download can't begin, and the target folder must look as it did before the
// call.
TEST(NotConnected, DownloadRemovesTheFileItCreated)
{
    TempDir local{"tarnwick-local"};
    TFTPClient client;
    EXPECT_THROW(client.RetrieveToFile("r", local / "r.bin", false, false), ENotConnected);
    EXPECT_FALSE(std::filesystem::exists(local / "r.bin"));
}

// The one file in the server's root other than those named.
std::string OnlyNewFile(const std::string &root, const std::set<std::string> &known)
{
    // For uploads whose name the server picks. The result is empty when nothing new is found; a
    // second new file is recorded as a failure, not thrown.
    std::string found;
    for (const auto &entry : std::filesystem::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (!known.count(name)) {
            EXPECT_TRUE(found.empty()) << "more than one new file: " << found << ", " << name;
            found = name;
        }
    }
    return found;
}

TEST_F(FilesOnRealServer, UploadsStoreAppendAndStoreUnique)
{
    Client.Passive = true;
    TMemoryStream stream("0123456789");
    // The position is moved to 6 before each upload to show which ones respect it. STOR sends the
    // stream from its beginning, all ten bytes. APPE sends from the position, "6789", which gives
    // "01234567896789".
    stream.SetPosition(6);
    Client.StoreFromStream(stream, "s.bin", false);
    EXPECT_EQ(ReadWholeFile(Root / "s.bin"), "0123456789");
    stream.SetPosition(6);
    Client.StoreFromStream(stream, "s.bin", true);
    EXPECT_EQ(ReadWholeFile(Root / "s.bin"), "01234567896789");
    stream.SetPosition(6);
    // An empty remote name selects STOU even though append is set, and the stream is sent from its
    // beginning again. The command keeps its blank, "STOU ".
    Client.StoreFromStream(stream, "", true);
    const std::string unique = OnlyNewFile(Root.Path(), {"s.bin"});
    EXPECT_EQ(ReadWholeFile(Root / unique), "0123456789");
    EXPECT_EQ(CommandsAfterLogin(Client, Server),
              (std::vector<std::string>{"PASV", "STOR s.bin", "PASV", "APPE s.bin", "PASV", "STOU "}));
}

// Appending from a stream starts at the stream's position, but a file given by name is sent from
// its first byte, so the result is the content twice, 200000 bytes.
TEST_F(FilesOnRealServer, StoreFileSendsTheWholeFileEvenWhenAppending)
{
    const std::string source = Local / "up.xbe";
    const std::string bytes = MakeRandomFile(source, 100000, 3);
    Client.StoreFile(source, "up.xbe", false);
    Client.StoreFile(source, "up.xbe", true);
    EXPECT_TRUE(ReadWholeFile(Root / "up.xbe") == bytes + bytes);
}

// The local file must be opened before PASV, PORT or STOR is sent. Otherwise the server could be
// left with an empty x.xbe or an unused data connection.
TEST_F(FilesOnRealServer, StoreFileOfAMissingLocalFileSendsNothing)
{
    const std::string source = Local / "missing.xbe";
    try {
        Client.StoreFile(source, "x.xbe", false);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + source);
    }
    EXPECT_TRUE(CommandsAfterLogin(Client, Server).empty());
}

} // namespace
