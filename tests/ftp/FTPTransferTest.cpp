// Data connections: passive and active transfers against pyftpdlib, and the exact sequences
// (reply forms, closing replies, stalls, foreign peers) against the scripted peer.

#include "FTPClient.h"
#include "FTPClientTestSupport.h"
#include "PyFtpServer.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <utility>

using namespace ftptest;

namespace
{

// --- The pure parts ---

struct PassiveCase {
    const char *Name;
    const char *Line;
    const char *Host;
    int Port;
};

TEST(PassiveReplyParse, ReplyForms)
{
    const PassiveCase cases[] = {
        {"parentheses", "Entering Passive Mode (192,168,0,10,4,1).", "192.168.0.10", 1025},
        {"after last blank", "Entering Passive Mode 10,0,0,2,200,10", "10.0.0.2", 51210},
        {"open without close", "Entering (Passive Mode 10,0,0,2,200,10", "10.0.0.2", 51210},
        {"open without close, no blank after it", "Mode (10,0,0,2,200,10", "(10.0.0.2", 51210},
        {"no blank at all", "=127,0,0,1,195,80", "=127.0.0.1", 50000},
        {"surrounding blanks trimmed", "  Entering Passive Mode 1,2,3,4,0,21  ", "1.2.3.4", 21},
        {"host fields kept as text", "Mode (a, b,c,d,1,2)", "a. b.c.d", 258},
        {"extra fields ignored", "(1,2,3,4,0,80,99)", "1.2.3.4", 80},
    };
    for (const PassiveCase &c : cases) {
        std::string host;
        int port = -1;
        ParsePassiveReply(c.Line, host, port);
        EXPECT_EQ(host, c.Host) << c.Name << ": " << c.Line;
        EXPECT_EQ(port, c.Port) << c.Name << ": " << c.Line;
    }
}

TEST(PassiveReplyParse, MissingOrBadPortFieldRaisesConvertError)
{
    const char *lines[] = {"Entering Passive Mode (127,0,0,1,4).", "(127,0,0,1,4,x)", "(127,0,0,1)"};
    for (const char *line : lines) {
        std::string host = "untouched";
        int port = 0;
        EXPECT_THROW(ParsePassiveReply(line, host, port), EConvertError) << line;
    }
    try {
        std::string host;
        int port = 0;
        ParsePassiveReply("(127,0,0,1,4)", host, port);
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
}

TEST(PassiveReplyParse, PortFieldsOutsideAByteOrPortZeroRaiseAProtocolError)
{
    const struct {
        const char *Line;
        int Port; // 0: refused
    } cases[] = {
        {"(127,0,0,1,255,255)", 65535}, {"(127,0,0,1,0,1)", 1},     {"(127,0,0,1,256,1)", 0},
        {"(127,0,0,1,1,256)", 0},       {"(127,0,0,1,-1,80)", 0},   {"(127,0,0,1,4,-1)", 0},
        {"(127,0,0,1,0,0)", 0},         {"(127,0,0,1,65536,0)", 0},
    };
    for (const auto &c : cases) {
        std::string host;
        int port = -1;
        try {
            ParsePassiveReply(c.Line, host, port);
            EXPECT_EQ(port, c.Port) << c.Line;
        } catch (const EProtocolReplyError &e) {
            EXPECT_EQ(c.Port, 0) << c.Line;
            EXPECT_EQ(e.ReplyErrorCode, 227);
            EXPECT_NE(std::string(e.what()).find(c.Line), std::string::npos) << e.what();
            EXPECT_EQ(port, -1) << "the port was set before the check: " << c.Line;
        }
    }
}

TEST(PortArgument, DottedAddressAndPortBytes)
{
    EXPECT_EQ(FormatPortArgument("192.168.1.5", 50001), "192,168,1,5,195,81");
    EXPECT_EQ(FormatPortArgument("127.0.0.1", 255), "127,0,0,1,0,255");
    EXPECT_EQ(FormatPortArgument("127.0.0.1", 256), "127,0,0,1,1,0");
}

// --- Round trips against a real server ---

struct RoundTripCase {
    bool Passive;
    size_t Size;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
protected:
    TempDir Root{"tarnwick-transfer"};
    PyFtpServer Server{Root.Path()};
    TFTPClient Client;
};

TEST_P(RoundTrip, StoreRetrieveAndListMoveEveryByte)
{
    const RoundTripCase c = GetParam();
    LogInto(Client, Server);
    Client.Passive = c.Passive;
    const std::string payload = RandomBytes(c.Size, 7);

    TMemoryStream upload(payload);
    Client.StoreFromStream(upload, "blob.bin", false);
    EXPECT_EQ(ReadWholeFile(Root / "blob.bin"), payload);

    TMemoryStream download;
    Client.RetrieveToStream("blob.bin", download, false);
    EXPECT_TRUE(download.DataString() == payload) << "downloaded " << download.Size() << " of " << c.Size;

    std::vector<std::string> lines;
    Client.ListDirectory(&lines, "", true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" " + std::to_string(c.Size) + " "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("blob.bin"), std::string::npos) << lines[0];
    EXPECT_EQ(Client.DataConnection, nullptr);

    const std::vector<std::string> got = CommandsAfterLogin(Client, Server);
    ASSERT_EQ(got.size(), 6u);
    const std::regex port(R"(PORT 127,0,0,1,\d{1,3},\d{1,3})");
    for (size_t i = 0; i < got.size(); i += 2) {
        if (c.Passive)
            EXPECT_EQ(got[i], "PASV");
        else
            EXPECT_TRUE(std::regex_match(got[i], port)) << got[i];
    }
    EXPECT_EQ(got[1], "STOR blob.bin");
    EXPECT_EQ(got[3], "RETR blob.bin");
    EXPECT_EQ(got[5], "LIST");
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip,
                         ::testing::Values(RoundTripCase{true, 0}, RoundTripCase{false, 0},
                                           RoundTripCase{true, 3 * 1024 * 1024 + 17},
                                           RoundTripCase{false, 3 * 1024 * 1024 + 17}),
                         [](const ::testing::TestParamInfo<RoundTripCase> &info) {
                             return std::string(info.param.Passive ? "Passive" : "Active") +
                                    std::to_string(info.param.Size) + "Bytes";
                         });

struct TransferOnRealServer : ::testing::Test {
    TempDir Root{"tarnwick-transfer"};
    PyFtpServer Server{Root.Path()};
    TFTPClient Client;
};

TEST_F(TransferOnRealServer, AbortWhenIdleLeavesEachLaterCommandItsOwnReply)
{
    LogInto(Client, Server);
    Client.AbortTransfer();
    // Had the answer to ABOR been left unread, RMD would take it for its own and succeed.
    EXPECT_THROW(Client.RemoveDirectory("missing"), EProtocolReplyError);
    EXPECT_EQ(Client.QueryCurrentDirectory(), "/");
    EXPECT_EQ(CommandsAfterLogin(Client, Server), (std::vector<std::string>{"ABOR", "RMD missing", "PWD"}));
}

TEST_F(TransferOnRealServer, AbortFromAWorkHandlerEndsTheDownloadAndKeepsTheSessionInStep)
{
    MakeRandomFile(Root / "big.bin", 16 * 1024 * 1024);
    LogInto(Client, Server);
    Client.Passive = true;
    bool aborted = false;
    Client.OnWork = [&](TTCPConnection &, TWorkMode, int64_t) {
        if (!aborted) {
            aborted = true;
            Client.AbortTransfer();
        }
    };
    TMemoryStream dest;
    EXPECT_THROW(Client.RetrieveToStream("big.bin", dest, false), ENetError);
    EXPECT_TRUE(aborted);
    EXPECT_LT(dest.Size(), 16 * 1024 * 1024);
    EXPECT_EQ(Client.DataConnection, nullptr);
    Client.OnWork = nullptr;
    EXPECT_EQ(Client.QueryCurrentDirectory(), "/");
}

// A handler of a running transfer may abort it but start nothing else: another operation would
// take the transfer's replies or free its data connection. Each attempt raises and changes
// nothing, and the transfer goes on to the last byte.
TEST_F(TransferOnRealServer, OperationsStartedFromItsHandlersRaiseAndTheTransferCompletes)
{
    const std::string payload = MakeRandomFile(Root / "big.bin", 3 * 1024 * 1024 + 5);
    TempDir local{"tarnwick-local"};
    const std::string neverMade = local / "never-made.bin";
    LogInto(Client, Server);
    Client.Passive = true;

    using Attempt = std::pair<const char *, std::function<void()>>;
    TMemoryStream scratch(std::string("scratch"));
    std::vector<std::string> lines;
    std::string host;
    int port = 0;
    const std::vector<Attempt> attempts = {
        {"RetrieveToStream", [&] { Client.RetrieveToStream("big.bin", scratch, false); }},
        {"RetrieveToFile", [&] { Client.RetrieveToFile("big.bin", neverMade, false, false); }},
        {"StoreFromStream", [&] { Client.StoreFromStream(scratch, "other.bin", false); }},
        {"StoreFile", [&] { Client.StoreFile(Root / "big.bin", "other.bin", false); }},
        {"TransferIn", [&] { Client.TransferIn("RETR big.bin", scratch, false); }},
        {"ListDirectory", [&] { Client.ListDirectory(&lines, "", true); }},
        {"ChangeDirectory", [&] { Client.ChangeDirectory("/"); }},
        {"QueryCurrentDirectory", [&] { Client.QueryCurrentDirectory(); }},
        {"MakeDirectory", [&] { Client.MakeDirectory("made"); }},
        {"RenameRemoteFile", [&] { Client.RenameRemoteFile("big.bin", "moved.bin"); }},
        {"SendCommandAnyReply", [&] { Client.SendCommandAnyReply("NOOP"); }},
        {"ProbeResumeSupport", [&] { Client.ProbeResumeSupport(); }},
        {"RequestPassiveAddress", [&] { Client.RequestPassiveAddress(host, port); }},
        {"ConnectAndLogin", [&] { Client.ConnectAndLogin(true, -1); }},
    };
    std::vector<std::string> unexpected;
    int refused = 0;
    const auto tryAll = [&](const char *where) {
        for (const Attempt &a : attempts) {
            try {
                a.second();
                unexpected.push_back(std::string(where) + " " + a.first + ": no error");
            } catch (const EFTPTransferInProgress &e) {
                ++refused;
                EXPECT_STREQ(e.what(), "A transfer is in progress.");
            } catch (const std::exception &e) {
                unexpected.push_back(std::string(where) + " " + a.first + ": " + e.what());
            }
        }
        // The transfer type of a running transfer is not changed under it.
        Client.SetTransferType(ftASCII);
    };

    for (const bool download : {true, false}) {
        SCOPED_TRACE(download ? "download" : "upload");
        bool inWork = false;
        bool atComplete = false;
        Client.OnWork = [&](TTCPConnection &, TWorkMode, int64_t) {
            if (!std::exchange(inWork, true))
                tryAll("work");
        };
        // After the data connection is gone the closing reply is still unread.
        Client.OnStatus = [&](TTCPConnection &, TFTPStatus, const std::string &text) {
            if (text == "Transfer complete" && !std::exchange(atComplete, true))
                tryAll("complete");
        };
        if (download) {
            TMemoryStream dest;
            Client.RetrieveToStream("big.bin", dest, false);
            EXPECT_TRUE(dest.DataString() == payload) << "downloaded " << dest.Size() << " bytes";
        } else {
            TMemoryStream source(payload);
            Client.StoreFromStream(source, "up.bin", false);
            EXPECT_TRUE(ReadWholeFile(Root / "up.bin") == payload);
        }
        Client.OnWork = nullptr;
        Client.OnStatus = nullptr;
        EXPECT_TRUE(inWork);
        EXPECT_TRUE(atComplete);
    }
    EXPECT_EQ(unexpected, std::vector<std::string>{});
    EXPECT_EQ(refused, static_cast<int>(4 * attempts.size()));
    EXPECT_EQ(scratch.DataString(), "scratch");
    EXPECT_FALSE(FileExists(neverMade));
    EXPECT_FALSE(Client.ResumeProbed);
    EXPECT_EQ(Client.TransferType(), ftBinary);
    EXPECT_TRUE(Client.Connected());
    EXPECT_EQ(CommandsAfterLogin(Client, Server),
              (std::vector<std::string>{"PASV", "RETR big.bin", "PASV", "STOR up.bin"}));
}

TEST(NotConnected, TransfersFailBeforeAnythingIsListenedOnOrSent)
{
    for (const bool passive : {true, false}) {
        TFTPClient client;
        client.Passive = passive;
        std::vector<std::string> reports;
        client.OnStatus = [&](TTCPConnection &, TFTPStatus, const std::string &t) { reports.push_back(t); };
        TMemoryStream stream("x");
        EXPECT_THROW(client.TransferIn("RETR a", stream, false), ENotConnected) << passive;
        EXPECT_THROW(client.TransferOut("STOR a", stream, true), ENotConnected) << passive;
        EXPECT_EQ(client.DataConnection, nullptr);
        EXPECT_EQ(reports, (std::vector<std::string>{"Starting FTP transfer", "Transfer complete",
                                                     "Starting FTP transfer", "Transfer complete"}));
        // Nothing to abort and nobody to tell: no error either.
        EXPECT_NO_THROW(client.AbortTransfer());
    }
}

TEST(CommandText, LineBreaksInATransferCommandAreRefusedBeforeAnythingRuns)
{
    TFTPClient client;
    std::vector<std::string> reports;
    client.OnStatus = [&](TTCPConnection &, TFTPStatus, const std::string &t) { reports.push_back(t); };
    TMemoryStream stream;
    EXPECT_THROW(client.TransferIn(std::string("RETR a\r\nDELE b"), stream, false), EInvalidCommandText);
    EXPECT_THROW(client.RetrieveToStream(std::string("a\0b", 3), stream, false), EInvalidCommandText);
    EXPECT_TRUE(reports.empty());
}

// --- Exact sequences against the scripted peer ---

struct Reports {
    std::vector<std::string> Texts;
    void Attach(TFTPClient &client)
    {
        client.OnStatus = [this](TTCPConnection &, TFTPStatus s, const std::string &t) {
            if (s >= fsTransferring)
                Texts.push_back(t);
        };
    }
};

struct PassiveFormCase {
    const char *Name;
    const char *Template; // %p: the two port numbers of the peer's listener
    bool Parses;
};

TEST(ScriptedTransfer, PassiveReplyFormsConnectToTheControlPeerNotTheAnnouncedHost)
{
    // 127.0.0.9 is announced, but nothing listens there: a client that trusted it would fail.
    const PassiveFormCase cases[] = {
        {"parentheses", "227 Entering Passive Mode (127,0,0,9,%p).", true},
        {"after the last blank", "227 Entering Passive Mode 127,0,0,9,%p", true},
        {"open without close", "227 Entering (Passive Mode 127,0,0,9,%p", true},
        {"five fields", "227 Entering Passive Mode (127,0,0,9,4)", false},
    };
    for (const PassiveFormCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        ScriptLogin(peer).Expect("PASV").PassiveListen(c.Template);
        if (c.Parses)
            peer.DataAccept()
                .Expect("LIST")
                .Reply("150 here")
                .DataSend("line\r\n")
                .DataClose()
                .Reply("226 done");
        peer.Expect("NOOP").Reply("200 still in step");
        peer.Start();

        TFTPClient client;
        LogInto(client, peer);
        client.Passive = true;
        Reports reports;
        reports.Attach(client);
        TMemoryStream stream;
        if (c.Parses) {
            client.TransferIn("LIST", stream, false);
            EXPECT_EQ(stream.DataString(), "line\r\n");
        } else {
            EXPECT_THROW(client.TransferIn("LIST", stream, false), EConvertError);
        }
        EXPECT_EQ(client.DataConnection, nullptr);
        EXPECT_EQ(reports.Texts, (std::vector<std::string>{"Starting FTP transfer", "Transfer complete"}));
        EXPECT_EQ(client.SendCommandAnyReply("NOOP"), 200);
        EXPECT_TRUE(peer.Finish()) << peer.Report();
    }
}

TEST(ScriptedTransfer, ActiveDownloadAnnouncesItsListenerWithPort)
{
    ScriptedPeer peer;
    ScriptLogin(peer).ExpectPort().Reply("200 PORT ok").Expect("RETR f").Reply("150 opening");
    peer.ActiveConnect().DataSend("abc").DataClose().Reply("226 done");
    peer.Start();
    TFTPClient client;
    LogInto(client, peer);
    TMemoryStream stream;
    client.TransferIn("RETR f", stream, false);
    EXPECT_EQ(stream.DataString(), "abc");
    ASSERT_TRUE(peer.Finish()) << peer.Report();
    const std::vector<std::string> lines = LinesAfterLogin(peer);
    ASSERT_EQ(lines.size(), 2u);
    // The peer connected to the address and port this line named, so they were the listener's.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(PORT 127,0,0,1,\d{1,3},\d{1,3})"))) << lines[0];
}

TEST(ScriptedTransfer, PassiveDownloadConnectsBeforeRestAndItsCommand)
{
    // Had the client sent REST before connecting, it would wait for 350 while the peer waits for
    // the connection, and the step would time out.
    ScriptedPeer peer;
    ScriptLogin(peer).Expect("PASV").PassiveListen().DataAccept().Expect("REST 3").Reply("350 restarting");
    peer.Expect("RETR f").Reply("150 opening").DataSend("def").DataClose().Reply("226 done");
    peer.Start();
    TFTPClient client;
    LogInto(client, peer);
    client.Passive = true;
    TMemoryStream stream("abc");
    stream.SeekToEnd();
    client.TransferIn("RETR f", stream, true);
    EXPECT_EQ(stream.DataString(), "abcdef");
    EXPECT_TRUE(peer.Finish()) << peer.Report();
}

TEST(ScriptedTransfer, PassiveUploadSendsItsCommandBeforeTheReplyAndTheData)
{
    ScriptedPeer peer;
    ScriptLogin(peer).Expect("PASV").PassiveListen().Expect("STOR f").DataAccept().Reply("150 go ahead");
    peer.DataReceiveAll().Reply("226 stored");
    peer.Start();
    TFTPClient client;
    LogInto(client, peer);
    client.Passive = true;
    TMemoryStream stream("payload");
    stream.SeekToEnd();
    client.TransferOut("STOR f", stream, true);
    ASSERT_TRUE(peer.Finish()) << peer.Report();
    EXPECT_EQ(peer.DataReceived(), (std::vector<std::string>{"payload"}));
    EXPECT_EQ(LinesAfterLogin(peer), (std::vector<std::string>{"PASV", "STOR f"}));
}

TEST(ScriptedTransfer, RefusedRetrCleansUpAndReadsNoFurtherReply)
{
    ScriptedPeer peer;
    ScriptLogin(peer)
        .Expect("PASV")
        .PassiveListen()
        .DataAccept()
        .Expect("RETR gone")
        .Reply("550 No such file.");
    peer.Expect("NOOP").Reply("200 still in step");
    peer.Start();
    TFTPClient client;
    LogInto(client, peer);
    client.Passive = true;
    Reports reports;
    reports.Attach(client);
    TMemoryStream stream;
    try {
        client.TransferIn("RETR gone", stream, false);
        ADD_FAILURE() << "no error";
    } catch (const EProtocolReplyError &e) {
        EXPECT_EQ(e.ReplyErrorCode, 550);
        EXPECT_STREQ(e.what(), "No such file.");
    }
    EXPECT_EQ(client.DataConnection, nullptr);
    EXPECT_EQ(reports.Texts, (std::vector<std::string>{"Starting FTP transfer", "Transfer complete"}));
    EXPECT_EQ(client.SendCommandAnyReply("NOOP"), 200);
    EXPECT_TRUE(peer.Finish()) << peer.Report();
}

TEST(ScriptedTransfer, ClosingReply426Or450IsAFailureAndNoSecondReplyIsAwaited)
{
    for (const char *closing : {"426 Connection closed; transfer aborted.", "450 Transfer failed."}) {
        SCOPED_TRACE(closing);
        ScriptedPeer peer;
        ScriptLogin(peer).Expect("PASV").PassiveListen().DataAccept().Expect("RETR f").Reply("150 opening");
        peer.DataSend("part").DataClose().Reply(closing).Expect("NOOP").Reply("200 still in step");
        peer.Start();
        TFTPClient client;
        LogInto(client, peer);
        client.Passive = true;
        Reports reports;
        reports.Attach(client);
        TMemoryStream stream;
        try {
            client.TransferIn("RETR f", stream, false);
            ADD_FAILURE() << "no error";
        } catch (const EProtocolReplyError &e) {
            EXPECT_EQ(e.ReplyErrorCode, std::stoi(std::string(closing, 3)));
            EXPECT_EQ(std::string(e.what()), std::string(closing + 4));
        }
        EXPECT_EQ(reports.Texts, (std::vector<std::string>{"Starting FTP transfer", "Transfer complete",
                                                           "Transfer aborted"}));
        EXPECT_EQ(client.SendCommandAnyReply("NOOP"), 200);
        EXPECT_TRUE(peer.Finish()) << peer.Report();
    }
}

TEST(ScriptedTransfer, ActiveListenerTurnsAwayAForeignAddress)
{
    ScriptedPeer peer;
    ScriptLogin(peer).ExpectPort().Reply("200 PORT ok").Expect("RETR f").Reply("150 opening");
    peer.ActiveConnect("127.0.0.2").ActiveConnect("127.0.0.1").DataSend("mine").DataClose().Reply("226 done");
    peer.Start();
    TFTPClient client;
    LogInto(client, peer);
    TMemoryStream stream;
    client.TransferIn("RETR f", stream, false);
    // Accepting the intruder would have read its empty stream instead.
    EXPECT_EQ(stream.DataString(), "mine");
    EXPECT_TRUE(peer.Finish()) << peer.Report();
}

TEST(ScriptedTransfer, StalledDataConnectionEndsWithinTheReadTimeout)
{
    ScriptedPeer peer;
    ScriptLogin(peer).Expect("PASV").PassiveListen().DataAccept().Expect("RETR f").Reply("150 opening");
    peer.DataSend("abc").Stall(2000);
    peer.Start();
    TFTPClient client;
    LogInto(client, peer);
    client.Passive = true;
    client.ReadTimeout = 200;
    TMemoryStream stream;
    EXPECT_THROW(client.TransferIn("RETR f", stream, false), EReadTimeout);
    EXPECT_EQ(client.DataConnection, nullptr);
    // The closing reply never came either, so the replies can no longer be matched to commands.
    EXPECT_FALSE(client.Connected());
    peer.Finish();
}

} // namespace
