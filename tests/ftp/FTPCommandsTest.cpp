// Directory and file commands: their exact lines and accepted codes against the scripted peer,
// the quoted path of a 257 reply, and the commands' effects on a real server.

#include "FTPClient.h"
#include "FTPClientTestSupport.h"
#include "PyFtpServer.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace ftptest;

namespace
{

using Operation = std::function<void(TFTPClient &)>;

// One line the peer waits for and what it sends back. Reply may hold more than one reply, as "257
// odd\r\n250 removed" does: the peer sends both for a single command.
struct Exchange {
    std::string Line;  // what the client must send
    std::string Reply; // what the peer answers
};

struct CommandCase {
    const char *Name;
    Operation Run;
    // In the order the peer expects them. When ErrorCode is not 0, the refused command must be the
    // last one, because the expected error text is taken from the last Reply.
    std::vector<Exchange> Exchanges;
    int ErrorCode; // 0: the operation succeeds
};

// The path is captured by value: the returned operation runs long after the argument of this call
// is gone.
Operation Cwd(const std::string &path)
{
    return [path](TFTPClient &c) { c.ChangeDirectory(path); };
}

TEST(DirectoryAndFileCommands, LinesAndAcceptedCodes)
{
    const Operation cdup = [](TFTPClient &c) { c.ChangeToParentDirectory(); };
    const Operation pwd = [](TFTPClient &c) { c.QueryCurrentDirectory(); };
    const Operation mkd = [](TFTPClient &c) { c.MakeDirectory("new"); };
    const Operation rmd = [](TFTPClient &c) { c.RemoveDirectory("old"); };
    const Operation dele = [](TFTPClient &c) { c.DeleteRemoteFile("a.xbe"); };
    const Operation rename = [](TFTPClient &c) { c.RenameRemoteFile("a.xbe", "b.xbe"); };
    // A case lists just the commands the client may send. In "RNFR refused: no RNTO" the script
    // goes straight on to the NOOP, so an RNTO sent after the 550 would arrive where NOOP is
    // expected and fail the case.
    const CommandCase cases[] = {
        {"CWD 250", Cwd("/c/"), {{"CWD /c/", "250 ok"}}, 0},
        {"CWD 200", Cwd("/c/"), {{"CWD /c/", "200 ok"}}, 0},
        {"CWD 550", Cwd("/q/"), {{"CWD /q/", "550 No such directory."}}, 550},
        {"CWD empty path keeps its blank", Cwd(""), {{"CWD ", "250 ok"}}, 0},
        {"CWD blanks sent as given", Cwd(" a b "), {{"CWD  a b ", "250 ok"}}, 0},
        {"CDUP 200", cdup, {{"CDUP", "200 ok"}}, 0},
        {"CDUP 250", cdup, {{"CDUP", "250 ok"}}, 0},
        {"CDUP 550", cdup, {{"CDUP", "550 At the top."}}, 550},
        {"PWD 257", pwd, {{"PWD", "257 \"/c/\" is current."}}, 0},
        {"PWD 550", pwd, {{"PWD", "550 No."}}, 550},
        {"MKD 257", mkd, {{"MKD new", "257 \"/new\" created."}}, 0},
        {"MKD 250 is not accepted", mkd, {{"MKD new", "250 created anyway"}}, 250},
        {"RMD 250", rmd, {{"RMD old", "250 removed"}}, 0},
        {"RMD 550", rmd, {{"RMD old", "550 Not empty."}}, 550},
        // No RMD is answered with 257: it is taken for a reply owed before, and passed over.
        {"RMD 257 is no answer to it", rmd, {{"RMD old", "257 odd\r\n250 removed"}}, 0},
        {"DELE 250", dele, {{"DELE a.xbe", "250 deleted"}}, 0},
        {"DELE 550", dele, {{"DELE a.xbe", "550 No such file."}}, 550},
        {"RNFR 350 RNTO 250", rename, {{"RNFR a.xbe", "350 ready"}, {"RNTO b.xbe", "250 renamed"}}, 0},
        {"RNTO refused", rename, {{"RNFR a.xbe", "350 ready"}, {"RNTO b.xbe", "553 Not allowed."}}, 553},
        {"RNFR refused: no RNTO", rename, {{"RNFR a.xbe", "550 No such file."}}, 550},
        {"RNFR 250 is not accepted", rename, {{"RNFR a.xbe", "250 odd"}}, 250},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own peer and client, so a reply left unread by one case can't reach
        // the next.
        ScriptedPeer peer;
        ScriptLogin(peer);
        for (const Exchange &e : c.Exchanges)
            peer.Expect(e.Line).Reply(e.Reply);
        // Whatever happened, the next command must meet its own reply.
        peer.Expect("NOOP").Reply("200 in step");
        peer.Start();
        TFTPClient client;
        LogInto(client, peer);
        try {
            // An operation that wrongly succeeds fails on the line after this, where its code, say
            // 550, is compared with 0. One that wrongly raises fails in the handler. Errors of
            // other types are not caught and end the test.
            c.Run(client);
            EXPECT_EQ(c.ErrorCode, 0) << "succeeded";
        } catch (const EProtocolReplyError &e) {
            EXPECT_EQ(e.ReplyErrorCode, c.ErrorCode);
            // Four characters are cut, the three digits and the blank: "550 No such directory."
            // must be raised as "No such directory.".
            EXPECT_EQ(std::string(e.what()), c.Exchanges.back().Reply.substr(4));
        }
        EXPECT_TRUE(client.Connected());
        // The operation's replies must be used up by now. One left over would be read here in
        // place of the 200.
        EXPECT_EQ(client.SendCommandAnyReply("NOOP"), 200);
        EXPECT_TRUE(peer.Finish()) << peer.Report();
    }
}

// The first reply has its quoted path on the last line, where it must be ignored, so the result is
// empty and no error is raised. The second has a doubled quote in the path: "/e/""x" gives /e/,
// because the second quote ends the text.
TEST(DirectoryAndFileCommands, PwdReadsOnlyTheFirstLineOfAMultiLineReply)
{
    ScriptedPeer peer;
    ScriptLogin(peer).Expect("PWD").Send("257-no quotes here\r\n257 \"/e/\" is current\r\n");
    peer.Expect("PWD").Reply("257 \"/e/\"\"x\" is current");
    peer.Start();
    TFTPClient client;
    LogInto(client, peer);
    EXPECT_EQ(client.QueryCurrentDirectory(), "");
    EXPECT_EQ(client.QueryCurrentDirectory(), "/e/");
    EXPECT_TRUE(peer.Finish()) << peer.Report();
}

// The text needs both quotes: with one or none the result is empty, the same as for a pair with
// nothing between. A doubled quote is not read as an escaped one, so "/a ""b"" c/" yields "/a "
// with its blank.
TEST(ExtractQuotedTextTable, BetweenTheFirstTwoQuotes)
{
    const struct {
        const char *Text;
        const char *Result;
    } cases[] = {
        {"\"/c/\" is the current directory", "/c/"},
        {"\"/c/\"", "/c/"},
        {"no quotes at all", ""},
        {"only \"one quote", ""},
        {"\"\" empty", ""},
        {"\"/a \"\"b\"\" c/\" doubled quote ends it", "/a "},
        {"MKD created \"/x/y\" here", "/x/y"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExtractQuotedText(c.Text), c.Result) << c.Text;
}

TEST(DirectoryAndFileCommands, LineBreaksInANameAreRefusedBeforeAnythingIsSent)
{
    const std::string bad = std::string("x\r\nDELE y");
    // The length is given because a string built from the bare literal would end at the zero byte
    // and hold just "x", a valid name.
    const std::string nul = std::string("x\0y", 3);
    const Operation operations[] = {
        [&](TFTPClient &c) { c.ChangeDirectory(bad); },
        [&](TFTPClient &c) { c.MakeDirectory(bad); },
        [&](TFTPClient &c) { c.RemoveDirectory(nul); },
        [&](TFTPClient &c) { c.DeleteRemoteFile("x\ny"); },
        [&](TFTPClient &c) { c.RenameRemoteFile("a", bad); },
        [&](TFTPClient &c) { c.RenameRemoteFile(nul, "b"); },
    };
    // NOOP is the first line expected after the login, so anything sent by a refused operation
    // would arrive in its place. This matters most for the rename from "a" to a bad name: both
    // names have to be checked before RNFR goes out, or the server would be left waiting for an
    // RNTO.
    ScriptedPeer peer;
    ScriptLogin(peer).Expect("NOOP").Reply("200 nothing else came");
    peer.Start();
    TFTPClient client;
    LogInto(client, peer);
    for (const Operation &op : operations)
        EXPECT_THROW(op(client), EInvalidCommandText);
    EXPECT_EQ(client.SendCommandAnyReply("NOOP"), 200);
    EXPECT_TRUE(peer.Finish()) << peer.Report();
}

// The client has neither a host nor a session here, so the error must come from the client's own
// state and not from a failed send.
TEST(DirectoryAndFileCommands, NotConnectedFailsBeforeAnythingIsSent)
{
    TFTPClient client;
    EXPECT_THROW(client.ChangeDirectory("/c/"), ENotConnected);
    EXPECT_THROW(client.ChangeToParentDirectory(), ENotConnected);
    EXPECT_THROW(client.QueryCurrentDirectory(), ENotConnected);
    EXPECT_THROW(client.RenameRemoteFile("a", "b"), ENotConnected);
}

TEST(DirectoryAndFileCommands, WorkOnARealServer)
{
    TempDir root{"tarnwick-commands"};
    // Declared after the folder it serves and before the client, so that destruction in reverse
    // order ends the client first, then the server, then the folder.
    PyFtpServer server{root.Path()};
    WriteWholeFile(root / "a.xbe", "xbe");
    TFTPClient client;
    LogInto(client, server);

    client.MakeDirectory("games");
    EXPECT_TRUE(std::filesystem::is_directory(root / "games"));
    client.ChangeDirectory("/games");
    EXPECT_EQ(client.QueryCurrentDirectory(), "/games");
    client.ChangeToParentDirectory();
    EXPECT_EQ(client.QueryCurrentDirectory(), "/");
    // Both names are relative to "/", where CDUP has just put the session. The rename also moves
    // the file into another folder.
    client.RenameRemoteFile("a.xbe", "games/b.xbe");
    EXPECT_EQ(ReadWholeFile(root / "games/b.xbe"), "xbe");
    client.DeleteRemoteFile("games/b.xbe");
    // The folder has to be empty for this, which is why the file in it is deleted first.
    client.RemoveDirectory("games");
    EXPECT_FALSE(std::filesystem::exists(root / "games"));
    EXPECT_THROW(client.ChangeDirectory("/missing"), EProtocolReplyError);
    // The log holds the lines as received, refused ones included: CWD /missing is there although
    // it raised.
    EXPECT_EQ(
        CommandsAfterLogin(client, server),
        (std::vector<std::string>{"MKD games", "CWD /games", "PWD", "CDUP", "PWD", "RNFR a.xbe",
                                  "RNTO games/b.xbe", "DELE games/b.xbe", "RMD games", "CWD /missing"}));
}

} // namespace
