// Login sequences that need exact replies: odd greeting and reply codes, every proxy scheme.

#include "FTPClient.h"
#include "ScriptedPeer.h"

#include <gtest/gtest.h>

namespace {

struct Session {
    ScriptedPeer Peer;
    TFTPClient Client;
    std::vector<std::string> Events;

    Session()
    {
        Client.Host = Peer.Host();
        Client.Port = Peer.Port();
        Client.Username = "u";
        Client.Password = "pw";
        Client.ReadTimeout = 3000;
        Client.OnConnected = [this](TTCPConnection &) { Events.push_back("connected"); };
        Client.OnDisconnected = [this](TTCPConnection &) { Events.push_back("disconnected"); };
    }
    // The client's side of a normal login after the greeting.
    void ScriptLogin()
    {
        Peer.Expect("USER u").Reply("331 Password required").Expect("PASS pw").Reply("230 Logged in");
        Peer.Expect("TYPE I").Reply("200 Type set");
        Peer.Expect("SYST");
    }
};

struct CodeCase {
    const char *Name;
    std::function<void(ScriptedPeer &)> Script; // after the greeting
    int ErrorCode;                              // 0: the login succeeds
    std::string SystemType;
    friend void PrintTo(const CodeCase &c, std::ostream *os) { *os << c.Name; }
};

class LoginReplies : public ::testing::TestWithParam<CodeCase> {};

TEST_P(LoginReplies, SucceedOrLeaveTheClientDisconnected)
{
    const CodeCase &c = GetParam();
    Session s;
    s.Peer.Reply("220 Console ready");
    c.Script(s.Peer);
    s.Peer.Start();
    if (c.ErrorCode == 0) {
        s.Client.ConnectAndLogin(true, -1);
        EXPECT_TRUE(s.Client.Connected());
        EXPECT_EQ(s.Client.SystemType, c.SystemType);
        EXPECT_EQ(s.Events, (std::vector<std::string>{"connected"}));
    } else {
        try {
            s.Client.ConnectAndLogin(true, -1);
            FAIL() << "login succeeded";
        } catch (const EProtocolReplyError &e) {
            EXPECT_EQ(e.ReplyErrorCode, c.ErrorCode);
        }
        EXPECT_FALSE(s.Client.Connected());
        EXPECT_EQ(s.Events, (std::vector<std::string>{"connected", "disconnected"}));
    }
    EXPECT_TRUE(s.Peer.Finish()) << s.Peer.Report();
}

void LoginThenType(ScriptedPeer &p)
{
    p.Expect("USER u").Reply("331 pw please").Expect("PASS pw").Reply("230 ok").Expect("TYPE I").Reply("200 ok");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginReplies,
    ::testing::Values(
        CodeCase{"Syst215", [](ScriptedPeer &p) { LoginThenType(p); p.Expect("SYST").Reply("215 UNIX Type: L8"); },
                 0, "UNIX Type: L8"},
        CodeCase{"Syst500GivesUnknown",
                 [](ScriptedPeer &p) { LoginThenType(p); p.Expect("SYST").Reply("500 What?"); }, 0, "Unknown"},
        CodeCase{"Syst502Fails", [](ScriptedPeer &p) { LoginThenType(p); p.Expect("SYST").Reply("502 No"); }, 502,
                 ""},
        CodeCase{"SystMultiLineKeepsFirstLine",
                 [](ScriptedPeer &p) {
                     LoginThenType(p);
                     p.Expect("SYST").Send("215-XBOX\r\n215-more\r\n215 end\r\n");
                 },
                 0, "XBOX"},
        CodeCase{"User230SendsNoPass",
                 [](ScriptedPeer &p) {
                     p.Expect("USER u").Reply("230 no password needed").Expect("TYPE I").Reply("200 ok");
                     p.Expect("SYST").Reply("215 XBOX");
                 },
                 0, "XBOX"},
        CodeCase{"User332Fails", [](ScriptedPeer &p) { p.Expect("USER u").Reply("332 Need account"); }, 332, ""},
        CodeCase{"User530Fails", [](ScriptedPeer &p) { p.Expect("USER u").Reply("530 Not allowed"); }, 530, ""},
        CodeCase{"TypeRefusedFails",
                 [](ScriptedPeer &p) {
                     p.Expect("USER u").Reply("230 ok").Expect("TYPE I").Reply("504 no binary");
                 },
                 504, ""}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(Greeting, OnlyCode220IsAccepted)
{
    for (const char *greeting : {"120 Ready in 5 minutes", "421 Too many users"}) {
        Session s;
        s.Peer.Reply(greeting);
        s.Peer.Start();
        try {
            s.Client.ConnectAndLogin(true, -1);
            FAIL() << greeting;
        } catch (const EProtocolReplyError &e) {
            EXPECT_EQ(e.ReplyErrorCode, std::stoi(greeting));
        }
        EXPECT_FALSE(s.Client.Connected());
        EXPECT_EQ(s.Events, (std::vector<std::string>{"connected", "disconnected"})) << greeting;
        EXPECT_TRUE(s.Peer.Finish()) << s.Peer.Report();
    }
}

TEST(Greeting, SilentServerTimesOutAndDisconnects)
{
    Session s;
    s.Client.ReadTimeout = 200;
    s.Peer.Stall(1500);
    s.Peer.Start();
    EXPECT_THROW(s.Client.ConnectAndLogin(true, -1), EReadTimeout);
    EXPECT_FALSE(s.Client.Connected());
    EXPECT_EQ(s.Events, (std::vector<std::string>{"connected", "disconnected"}));
}

TEST(Greeting, DroppedConnectionReportsClosedGracefully)
{
    Session s;
    s.Peer.Reply("220 hi").Expect("USER u").Drop();
    s.Peer.Start();
    EXPECT_THROW(s.Client.ConnectAndLogin(true, -1), EConnClosedGracefully);
    EXPECT_FALSE(s.Client.Connected());
    EXPECT_EQ(s.Events, (std::vector<std::string>{"connected", "disconnected"}));
}

struct ProxyCase {
    const char *Name;
    TFtpProxyType Type;
    std::string ProxyUser, ProxyPassword;
    std::vector<std::pair<std::string, std::string>> Exchange; // line expected, reply
    friend void PrintTo(const ProxyCase &c, std::ostream *os) { *os << c.Name; }
};

class ProxyLogin : public ::testing::TestWithParam<ProxyCase> {};

// The peer plays the proxy; the client's Host is the FTP server behind it, which the proxy
// schemes name in their commands and which the client reads back afterwards.
TEST_P(ProxyLogin, SendsTheSchemesCommandsAndRestoresHostAndPort)
{
    const ProxyCase &c = GetParam();
    ScriptedPeer peer;
    peer.Reply("220 proxy ready");
    for (const auto &[line, reply] : c.Exchange)
        peer.Expect(line).Reply(reply);
    peer.Expect("TYPE I").Reply("200 ok").Expect("SYST").Reply("215 XBOX");
    peer.Start();

    TFTPClient client;
    client.ReadTimeout = 3000;
    client.Host = "console";
    client.Port = 2100;
    client.Username = "u";
    client.Password = "pw";
    TFtpProxySettings proxy;
    proxy.ProxyType = c.Type;
    proxy.Host = peer.Host();
    proxy.Port = peer.Port();
    proxy.UserName = c.ProxyUser;
    proxy.Password = c.ProxyPassword;
    client.SetProxySettings(proxy);
    client.ConnectAndLogin(true, -1);
    EXPECT_EQ(client.Host, "console");
    EXPECT_EQ(client.Port, 2100);
    EXPECT_EQ(client.LoginReply.NumericCode, 230);
    EXPECT_TRUE(peer.Finish()) << peer.Report();
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ProxyLogin,
    ::testing::Values(
        ProxyCase{"UserSite", fpcmUserSite, "pu", "pp",
                  {{"USER pu", "331 pw"}, {"PASS pp", "230 proxy ok"}, {"USER u@console", "331 pw"},
                   {"PASS pw", "230 in"}}},
        ProxyCase{"UserSiteWithoutProxyUser", fpcmUserSite, "", "", {{"USER u@console", "230 in"}}},
        ProxyCase{"SiteAcceptsAnyReply", fpcmSite, "", "",
                  {{"SITE console", "500 whatever"}, {"USER u", "331 pw"}, {"PASS pw", "230 in"}}},
        ProxyCase{"OpenAcceptsAnyReply", fpcmOpen, "pu", "pp",
                  {{"USER pu", "230 proxy ok"}, {"OPEN console", "421 odd"}, {"USER u", "331 pw"},
                   {"PASS pw", "230 in"}}},
        ProxyCase{"UserPassWithProxyPassword", fpcmUserPass, "pu", "pp",
                  {{"USER u@pu@console", "331 pw"}, {"PASS pw@pp", "230 in"}}},
        ProxyCase{"UserPassWithoutProxyPassword", fpcmUserPass, "pu", "",
                  {{"USER u@pu@console", "331 pw"}, {"PASS pw", "230 in"}}},
        ProxyCase{"Transparent", fpcmTransparent, "pu", "pp",
                  {{"USER pu", "331 pw"}, {"PASS pp", "230 ok"}, {"USER u", "331 pw"}, {"PASS pw", "230 in"}}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(ProxyLoginEdges, SiteWithoutProxyHostGoesStraightToTheServer)
{
    Session s;
    s.Peer.Reply("220 hi").Expect("SITE " + s.Peer.Host()).Reply("200 ok");
    s.ScriptLogin();
    s.Peer.Reply("215 XBOX");
    s.Peer.Start();
    TFtpProxySettings proxy;
    proxy.ProxyType = fpcmSite;
    s.Client.SetProxySettings(proxy);
    s.Client.ConnectAndLogin(true, -1);
    EXPECT_TRUE(s.Peer.Finish()) << s.Peer.Report();
}

TEST(ProxyLoginEdges, ProxyHostIgnoredWithoutAProxyType)
{
    Session s;
    s.Peer.Reply("220 hi");
    s.ScriptLogin();
    s.Peer.Reply("215 XBOX");
    s.Peer.Start();
    TFtpProxySettings proxy;
    proxy.Host = "no.such.host.invalid";
    proxy.Port = 1;
    s.Client.SetProxySettings(proxy);
    s.Client.ConnectAndLogin(true, -1);
    EXPECT_TRUE(s.Peer.Finish()) << s.Peer.Report();
}

TEST(ProxyLoginEdges, HttpProxyWithFtpIsNotSupportedAndRestoresHost)
{
    ScriptedPeer peer;
    peer.Reply("220 hi").WaitClose();
    peer.Start();
    TFTPClient client;
    client.Host = "console";
    client.Port = 21;
    TFtpProxySettings proxy;
    proxy.ProxyType = fpcmHttpProxyWithFtp;
    proxy.Host = peer.Host();
    proxy.Port = peer.Port();
    client.SetProxySettings(proxy);
    try {
        client.ConnectAndLogin(true, -1);
        FAIL();
    } catch (const ENetError &e) {
        EXPECT_STREQ(e.what(), "Command not supported.");
    }
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.Host, "console");
    EXPECT_EQ(client.Port, 21);
    EXPECT_TRUE(peer.Finish()) << peer.Report();
    EXPECT_TRUE(peer.Received().empty());
}

TEST(TransferTypeSetter, RejectedTypeRaisesWithTheNewValueStored)
{
    Session s;
    s.Peer.Reply("220 hi");
    s.ScriptLogin();
    s.Peer.Reply("215 XBOX").Expect("TYPE A").Reply("504 no ascii here");
    s.Peer.Start();
    s.Client.ConnectAndLogin(true, -1);
    EXPECT_THROW(s.Client.SetTransferType(ftASCII), EProtocolReplyError);
    EXPECT_EQ(s.Client.TransferType(), ftASCII);
    EXPECT_TRUE(s.Client.Connected());
    EXPECT_TRUE(s.Peer.Finish()) << s.Peer.Report();
}

TEST(TransferTypeSetter, IgnoredWhileADataConnectionExists)
{
    TFTPClient c;
    c.DataConnection = std::make_unique<TTCPClient>();
    c.SetTransferType(ftASCII);
    EXPECT_EQ(c.TransferType(), ftBinary);
}

} // namespace
