#pragma once
// Small helpers the engine's transfer, file and listing tests share: a client logged in to a
// server on loopback, the commands a server received after the login, and the login a scripted
// peer plays.

#include "FTPClient.h"
#include "PyFtpServer.h"
#include "ScriptedPeer.h"

#include <string>
#include <vector>

namespace ftptest
{

// Lines every login sends: USER, PASS, TYPE I and SYST.
constexpr size_t LoginCommandCount = 4;

inline void LogInto(TFTPClient &client, const PyFtpServer &server, int readTimeoutMs = 10000)
{
    client.Host = server.Host();
    client.Port = server.Port();
    client.Username = server.User();
    client.Password = server.Password();
    client.ReadTimeout = readTimeoutMs;
    client.ConnectAndLogin(true, -1);
}

inline void LogInto(TFTPClient &client, const ScriptedPeer &peer, int readTimeoutMs = 5000)
{
    client.Host = peer.Host();
    client.Port = peer.Port();
    client.Username = "u";
    client.Password = "p";
    client.ReadTimeout = readTimeoutMs;
    client.ConnectAndLogin(true, -1);
}

// What the server received after the login. A final NOOP makes sure that every line the client
// wrote has been handled; it is not part of the result.
inline std::vector<std::string> CommandsAfterLogin(TFTPClient &client, const PyFtpServer &server)
{
    if (client.Connected())
        client.SendCommandAnyReply("NOOP");
    std::vector<std::string> got = server.ReceivedCommands();
    got.erase(got.begin(), got.begin() + static_cast<long>(std::min(got.size(), LoginCommandCount)));
    if (!got.empty() && got.back() == "NOOP")
        got.pop_back();
    return got;
}

// The lines a scripted peer read after the login.
inline std::vector<std::string> LinesAfterLogin(const ScriptedPeer &peer)
{
    std::vector<std::string> got = peer.Received();
    got.erase(got.begin(), got.begin() + static_cast<long>(std::min(got.size(), LoginCommandCount)));
    return got;
}

} // namespace ftptest
