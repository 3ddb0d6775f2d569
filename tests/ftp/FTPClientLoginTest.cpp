// Session and login against a real server (pyftpdlib on loopback).

#include "FTPClient.h"
#include "PyFtpServer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

struct LoginFixture : ::testing::Test {
    TempDir Root{"tarnwick-login"};
    PyFtpServer Server{Root.Path()};
    TFTPClient Client;
    std::vector<std::string> Events;

    void SetUp() override
    {
        Client.Host = Server.Host();
        Client.Port = Server.Port();
        Client.Username = Server.User();
        Client.Password = Server.Password();
        Client.ReadTimeout = 10000;
        Client.OnConnected = [this](TTCPConnection &) { Events.push_back("connected"); };
        Client.OnDisconnected = [this](TTCPConnection &) { Events.push_back("disconnected"); };
        Client.OnStatus = [this](TTCPConnection &, TFTPStatus s, const std::string &t) {
            if (s == fsReady)
                Events.push_back(t);
        };
    }
};

TEST_F(LoginFixture, LoginEndsWithTypeAndSystemType)
{
    Client.ConnectAndLogin(true, -1);
    EXPECT_TRUE(Client.Connected());
    EXPECT_EQ(Client.Greeting.NumericCode, 220);
    EXPECT_EQ(Client.LoginReply.NumericCode, 230);
    EXPECT_EQ(Client.SystemType, "UNIX Type: L8");
    EXPECT_EQ(Events, (std::vector<std::string>{"connected", "Connection established"}));
    ASSERT_TRUE(Server.WaitForCommand("SYST"));
    EXPECT_EQ(Server.ReceivedCommands(),
              (std::vector<std::string>{"USER user", "PASS ****", "TYPE I", "SYST"}));
    Client.SendCommandAnyReply("QUIT");
    Client.Disconnect();
    EXPECT_EQ(Events.back(), "disconnected");
}

TEST_F(LoginFixture, AsciiTypeChosenBeforeLoginIsAnnounced)
{
    Client.SetTransferType(ftASCII);
    Client.ConnectAndLogin(true, -1);
    ASSERT_TRUE(Server.WaitForCommand("SYST"));
    EXPECT_EQ(Server.ReceivedCommands().at(2), "TYPE A");
    // Changing it while connected announces it at once; the same value again sends nothing.
    Client.SetTransferType(ftBinary);
    Client.SetTransferType(ftBinary);
    Client.SendCommandAnyReply("NOOP");
    const auto got = Server.ReceivedCommands();
    EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()), (std::vector<std::string>{"TYPE I", "NOOP"}));
}

TEST_F(LoginFixture, WrongPasswordLeavesTheClientDisconnectedWithTheServersReply)
{
    Client.Password = "wrong";
    try {
        Client.ConnectAndLogin(true, -1);
        FAIL() << "login succeeded";
    } catch (const EProtocolReplyError &e) {
        EXPECT_EQ(e.ReplyErrorCode, 530);
        EXPECT_NE(std::string(e.what()).find("Authentication failed"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos);
    }
    EXPECT_FALSE(Client.Connected());
    EXPECT_EQ(Events, (std::vector<std::string>{"connected", "disconnected"}));
}

TEST_F(LoginFixture, AutoLoginFalseSendsNothingAfterTheGreeting)
{
    Client.ConnectAndLogin(false, -1);
    EXPECT_TRUE(Client.Connected());
    EXPECT_EQ(Client.Greeting.NumericCode, 220);
    Client.Disconnect();
    Server.Stop();
    EXPECT_TRUE(Server.ReceivedCommands().empty());
    EXPECT_EQ(Events, (std::vector<std::string>{"connected", "disconnected"}));
}

TEST_F(LoginFixture, ConnectWhileConnectedFailsAndClosesTheSession)
{
    Client.ConnectAndLogin(true, -1);
    EXPECT_THROW(Client.ConnectAndLogin(true, -1), EAlreadyConnected);
    EXPECT_FALSE(Client.Connected());
}

TEST_F(LoginFixture, RefusedConnectRaisesNoConnectionEvents)
{
    Server.Stop();
    EXPECT_THROW(Client.ConnectAndLogin(true, -1), ESocketError);
    EXPECT_FALSE(Client.Connected());
    EXPECT_TRUE(Events.empty());
}

TEST_F(LoginFixture, LineBreakInAFieldIsRefusedBeforeConnecting)
{
    const std::vector<std::pair<std::string *, std::string>> fields = {
        {&Client.Username, "user\r\nDELE x"}, {&Client.Password, "secret\nx"}, {&Client.Host, "127.0.0.1\r"}};
    for (const auto &[field, bad] : fields) {
        const std::string good = *field;
        *field = bad;
        try {
            Client.ConnectAndLogin(true, -1);
            FAIL() << "accepted " << bad.size() << "-byte field";
        } catch (const EInvalidCommandText &e) {
            EXPECT_EQ(std::string(e.what()).find(bad), std::string::npos); // never echoes a secret
        }
        *field = good;
    }
    EXPECT_TRUE(Events.empty());
    Server.Stop();
    EXPECT_TRUE(Server.ReceivedCommands().empty());
}

TEST(ProxySettings, AssignCopiesEveryFieldAndNullRaises)
{
    TFtpProxySettings a;
    a.ProxyType = fpcmSite;
    a.Host = "proxy";
    a.UserName = "pu";
    a.Password = "pp";
    a.Port = 2121;
    TFTPClient client;
    client.SetProxySettings(a);
    EXPECT_EQ(client.ProxySettings().ProxyType, fpcmSite);
    EXPECT_EQ(client.ProxySettings().Host, "proxy");
    EXPECT_EQ(client.ProxySettings().UserName, "pu");
    EXPECT_EQ(client.ProxySettings().Password, "pp");
    EXPECT_EQ(client.ProxySettings().Port, 2121);
    try {
        client.ProxySettings().Assign(nullptr);
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "Cannot assign a nil to a TFtpProxySettings");
    }
}

TEST(NewClient, HasTheInitialValues)
{
    TFTPClient c;
    EXPECT_EQ(c.Port, 21);
    EXPECT_FALSE(c.Passive);
    EXPECT_EQ(c.TransferType(), ftBinary);
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(c.ResumeProbed);
    EXPECT_EQ(c.ProxySettings().ProxyType, fpcmNone);
    EXPECT_EQ(c.ListingCache, nullptr);
    // Not connected: the type is stored and announced at the next login, nothing is sent.
    c.SetTransferType(ftASCII);
    EXPECT_EQ(c.TransferType(), ftASCII);
}

} // namespace
