// The shared fixtures checked with a bare socket client, so that a fault in a fixture does not
// pass for a fault in the engine.

#include "DriveTree.h"
#include "PyFtpServer.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace
{

// A blocking loopback client with bounded reads.
class RawClient
{
public:
    RawClient(const std::string &host, int port)
    {
        FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        if (FFd < 0 || connect(FFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port));
    }
    explicit RawClient(int connectedFd) : FFd(connectedFd) {}
    ~RawClient() { close(FFd); }
    int Fd() const { return FFd; }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    void Write(const std::string &text)
    {
        ASSERT_EQ(send(FFd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }

    // Everything until the peer closes (bounded by 5 s of silence).
    std::string ReadAll()
    {
        std::string bytes = FBuffer;
        FBuffer.clear();
        while (true) {
            pollfd p{FFd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                return bytes;
            char buffer[512];
            ssize_t got = recv(FFd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return bytes;
            bytes.append(buffer, static_cast<size_t>(got));
        }
    }

    // One line without its CR LF; empty when nothing came within 5 s or the peer closed.
    std::string ReadLine()
    {
        while (FBuffer.find('\n') == std::string::npos) {
            pollfd p{FFd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0)
                return "";
            char buffer[512];
            ssize_t got = recv(FFd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return "";
            FBuffer.append(buffer, static_cast<size_t>(got));
        }
        size_t end = FBuffer.find('\n');
        std::string line = FBuffer.substr(0, end);
        FBuffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

private:
    int FFd = -1;
    std::string FBuffer;
};

} // namespace

TEST(PyFtpServerTest, GreetsLogsInAndRecordsCommandsWithPasswordHidden)
{
    TempDir root;
    PyFtpServer server(root.Path());
    ASSERT_GT(server.Port(), 0);

    RawClient client(server.Host(), server.Port());
    EXPECT_EQ(client.ReadLine().substr(0, 4), "220 ");
    client.Write("USER user\r\n");
    EXPECT_EQ(client.ReadLine().substr(0, 4), "331 ");
    client.Write("PASS secret\r\n");
    EXPECT_EQ(client.ReadLine().substr(0, 4), "230 ");
    client.Write("NOOP\r\n");
    EXPECT_TRUE(server.WaitForCommand("NOOP"));

    std::vector<std::string> expected = {"USER user", "PASS ****", "NOOP"};
    EXPECT_EQ(server.ReceivedCommands(), expected);
}

// Lists "*.xbe" in /z/ over a passive connection; gives the reply line and the data.
std::pair<std::string, std::string> MaskedListing(PyFtpServer::MaskMode mode)
{
    DriveTree tree;
    PyFtpServer::Options options;
    options.Mask = mode;
    PyFtpServer server(tree.Root(), options);
    RawClient control(server.Host(), server.Port());
    control.ReadLine();
    control.Write("USER user\r\nPASS secret\r\nCWD /z/\r\nPASV\r\n");
    for (int i = 0; i < 3; ++i)
        control.ReadLine();
    unsigned p1 = 0, p2 = 0;
    std::sscanf(control.ReadLine().c_str(), "227 Entering passive mode (127,0,0,1,%u,%u).", &p1, &p2);
    RawClient data(server.Host(), static_cast<int>(p1 * 256 + p2));
    control.Write("LIST *.xbe\r\n");
    std::string reply = control.ReadLine();
    return {reply, reply.rfind("1", 0) == 0 ? data.ReadAll() : ""};
}

TEST(PyFtpServerTest, MaskModesAnswerAMaskedListing)
{
    auto [filterReply, filterData] = MaskedListing(PyFtpServer::MaskMode::Filter);
    EXPECT_EQ(filterReply.substr(0, 1), "1") << filterReply;
    // ".xb", "default.xbe " and "xbe" do not match; letters match in any case.
    auto lines = std::vector<std::string>();
    for (size_t start = 0, end; (end = filterData.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(filterData.substr(start, end - start));
    ASSERT_EQ(lines.size(), 2u) << filterData;
    EXPECT_TRUE(lines[0].ends_with(" .xbe")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" UPPER.XBE")) << lines[1];

    EXPECT_EQ(MaskedListing(PyFtpServer::MaskMode::Default).first.substr(0, 4), "550 ");
    EXPECT_EQ(MaskedListing(PyFtpServer::MaskMode::Refuse).first.substr(0, 4), "550 ");
}

TEST(PyFtpServerTest, StopRefusesLaterConnections)
{
    TempDir root;
    PyFtpServer server(root.Path());
    int port = server.Port();
    server.Stop();
    EXPECT_THROW(RawClient(server.Host(), port), std::runtime_error);
}

TEST(ScriptedPeerTest, PlaysPassiveAndActiveDataConnections)
{
    ScriptedPeer peer;
    peer.Send("220-multi\r\n220 line\r\n").Expect("USER u").Reply("331 pw");
    peer.Expect("PASV").PassiveListen().Expect("RETR a");
    peer.DataAccept().DataSend("abc").DataClose().Reply("226 ok");
    peer.ExpectPort().Reply("200 ok").Expect("STOR b").ActiveConnect("127.0.0.2").DataReceiveAll();
    peer.Reply("226 stored").WaitClose();
    peer.Start();

    std::string portLine;
    {
        RawClient control(peer.Host(), peer.Port());
        EXPECT_EQ(control.ReadLine(), "220-multi");
        EXPECT_EQ(control.ReadLine(), "220 line");
        control.Write("USER u\r\n");
        EXPECT_EQ(control.ReadLine(), "331 pw");

        control.Write("PASV\r\n");
        std::string pasv = control.ReadLine();
        unsigned h1, h2, h3, h4, p1, p2;
        ASSERT_EQ(std::sscanf(pasv.c_str(), "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u).", &h1, &h2, &h3,
                              &h4, &p1, &p2),
                  6)
            << pasv;
        EXPECT_EQ(std::to_string(h1) + "." + std::to_string(h2) + "." + std::to_string(h3) + "." +
                      std::to_string(h4),
                  "127.0.0.1");
        RawClient passive("127.0.0.1", static_cast<int>(p1 * 256 + p2));
        control.Write("RETR a\r\n");
        EXPECT_EQ(passive.ReadAll(), "abc");
        EXPECT_EQ(control.ReadLine(), "226 ok");

        // Active mode: listen, name the port, and see the peer come from the address it was given.
        RawClient listening(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        int listener = listening.Fd();
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        socklen_t len = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
        int port = ntohs(addr.sin_port);
        portLine = "PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
        control.Write(portLine + "\r\n");
        EXPECT_EQ(control.ReadLine(), "200 ok");
        control.Write("STOR b\r\n");
        pollfd p{listener, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        sockaddr_in from{};
        len = sizeof from;
        {
            RawClient active(accept(listener, reinterpret_cast<sockaddr *>(&from), &len));
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            EXPECT_STREQ(text, "127.0.0.2");
            active.Write("uploaded");
        }
        EXPECT_EQ(control.ReadLine(), "226 stored");
        control.Write("QUIT\r\n");
    }

    EXPECT_TRUE(peer.Finish()) << peer.Report();
    EXPECT_EQ(peer.DataReceived(), std::vector<std::string>{"uploaded"});
    std::vector<std::string> expected = {"USER u", "PASV", "RETR a", portLine, "STOR b", "QUIT"};
    EXPECT_EQ(peer.Received(), expected);
}

TEST(ScriptedPeerTest, ReportsAWrongLineAndClosesTheConnection)
{
    ScriptedPeer peer;
    peer.Reply("220 hi").Expect("USER u").Reply("331 never sent");
    peer.Start();
    {
        RawClient control(peer.Host(), peer.Port());
        EXPECT_EQ(control.ReadLine(), "220 hi");
        control.Write("USER x\r\n");
        EXPECT_EQ(control.ReadAll(), ""); // closed at once, nothing more sent
    }
    EXPECT_FALSE(peer.Finish());
    ASSERT_EQ(peer.Failures().size(), 1u);
    EXPECT_EQ(peer.Failures()[0], "step 2 (expect \"USER u\"): got \"USER x\"");
}
