// Replies kept with the command they answer: which codes can answer which command, multi-line
// replies whose rest comes after a pause, and a real server that writes login and folder messages.

#include "FTPClient.h"
#include "FTPClientTestSupport.h"
#include "FTPReplyRules.h"
#include "PyFtpServer.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ftptest;

namespace
{

TEST(ReplyRules, CodesThatOnlySomeCommandsGet)
{
    const struct {
        const char *Command;
        int Code;
        bool Answers;
    } cases[] = {
        // Transfer replies answer only transfers and ABOR.
        {"RETR f", 226, true},
        {"LIST", 226, true},
        {"NLST *.xbe", 225, true},
        {"ABOR", 225, true},
        {"ABOR", 226, true},
        {"DELE victim", 226, false},
        {"PASV", 226, false},
        {"PORT 1,2,3,4,5,6", 225, false},
        // Preliminary replies answer only the commands that open a data connection, and the
        // greeting's 120.
        {"RETR f", 150, true},
        {"STOR f", 110, true},
        {"APPE f", 125, true},
        {"STOU ", 150, true},
        {"CWD /c/", 150, false},
        {"PASV", 150, false},
        {"ABOR", 150, false},
        {"", 120, true},
        {"", 150, false},
        // One or two commands each.
        {"PASV", 227, true},
        {"RETR f", 227, false},
        {"STOR f", 227, false},
        {"QUIT", 221, true},
        {"NOOP", 221, false},
        {"USER u", 331, true},
        {"PASS p", 332, true},
        {"CWD /c/", 331, false},
        {"REST 0", 350, true},
        {"RNFR a", 350, true},
        {"RNTO b", 350, false},
        {"PWD", 257, true},
        {"MKD new", 257, true},
        {"RMD old", 257, false},
        {"", 220, true},
        {"USER u", 220, false},
        // Codes any command may get.
        {"RETR f", 200, true},
        {"CWD /c/", 250, true},
        {"ABOR", 250, true},
        {"MKD new", 250, true},
        {"DELE victim", 421, true},
        {"PASV", 500, true},
        {"", 421, true},
        {"SYST", 215, true},
        {"TYPE I", 202, true},
        // Commands the rules do not know may get anything (a proxy's answer, say).
        {"SITE host", 220, true},
        {"OPEN host", 220, true},
        {"FEAT", 150, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplyCanAnswer(c.Command, c.Code), c.Answers) << '"' << c.Command << "\" " << c.Code;
}

// The first line comes, then, after a pause in which a reader that ended the reply too early has
// written its next command, the rest.
TEST(MultiLineReplies, EndWhereTheStandardSaysWhenTheRestComesLate)
{
    const struct {
        const char *Name;
        const char *First;
        const char *Rest;
        const char *Tail; // after one more pause
        std::vector<std::string> Text;
    } cases[] = {
        {"short inner line", "250-a", " Hi\r\n250 b\r\n", "", {"a", "Hi", "b"}},
        {"padded inner line with the code",
         "250-a",
         " 250 padded\r\n250 b\r\n",
         "",
         {"a", "250 padded", "b"}},
        {"padded lines", "250-x", " ok\r\n 250 y\r\n250 z\r\n", "", {"x", "ok", "250 y", "z"}},
        {"bare code as the last line", "250-a", "more\r\n250\r\n", "", {"a", "more", ""}},
        {"last line in two pieces", "250-a", "250", " end\r\n", {"a", "end"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedPeer peer;
        ScriptLogin(peer).Expect("CWD /c/").Reply(c.First).Stall(150).Send(c.Rest);
        if (*c.Tail)
            peer.Stall(150).Send(c.Tail);
        peer.Expect("NOOP").Reply("200 in step");
        peer.Start();
        TFTPClient client;
        LogInto(client, peer);
        client.ChangeDirectory("/c/");
        EXPECT_EQ(client.LastCmdResult.NumericCode, 250);
        EXPECT_EQ(client.LastCmdResult.Text, c.Text);
        EXPECT_EQ(client.SendCommandAnyReply("NOOP"), 200);
        EXPECT_EQ(client.LastCmdResult.Text, std::vector<std::string>{"in step"});
        EXPECT_TRUE(peer.Finish()) << peer.Report();
    }
}

// A real server whose greeting, login reply and 250 replies carry messages with short and padded
// inner lines, the last line 100 ms after the rest: the session stays in step through login,
// folder changes, listings and transfers, in both modes.
TEST(MultiLineReplies, RealServerWithLoginAndFolderMessages)
{
    TempDir root{"tarnwick-messages"};
    std::filesystem::create_directories(root / "c/games");
    WriteWholeFile(root / "c/default.xbe", std::string(5000, 'x'));
    PyFtpServer server(root.Path(), PyFtpServer::Options{.Messages = true});
    TFTPClient client;
    LogInto(client, server);
    const std::vector<std::string> message = {"A message for this folder or login.", "Hi",
                                              "220 users may log in at once.", "ok"};
    EXPECT_EQ(client.Greeting.NumericCode, 220);
    EXPECT_EQ(std::vector<std::string>(client.Greeting.Text.begin(), client.Greeting.Text.end() - 1),
              message);
    EXPECT_EQ(client.LoginReply.NumericCode, 230);
    EXPECT_EQ(client.LoginReply.Text.size(), message.size() + 1);

    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        client.Passive = passive;
        client.ChangeDirectory("/c/");
        EXPECT_EQ(client.LastCmdResult.Text.at(2), "250 users may log in at once.");
        EXPECT_EQ(client.QueryCurrentDirectory(), "/c");
        std::vector<std::string> lines;
        client.ListDirectory(&lines, "", true);
        EXPECT_EQ(client.ParsedListing().Count(), 2);
        TMemoryStream file;
        client.RetrieveToStream("default.xbe", file, false);
        EXPECT_EQ(file.DataString(), std::string(5000, 'x'));
        client.ChangeDirectory("games");
        EXPECT_EQ(client.QueryCurrentDirectory(), "/c/games");
        client.ChangeToParentDirectory();
    }
    EXPECT_EQ(client.SendCommandAnyReply("NOOP"), 200);
}

} // namespace
