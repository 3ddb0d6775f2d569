#include "FTPClient.h"

#include "FTPReplyRules.h"
#include "TextRules.h"

#include <algorithm>

TFTPClient::TFTPClient()
{
    Port = 21;
    ReplyFits = ReplyCanAnswer;
}

// Members go before the base closes the socket; the socket closes without OnDisconnected.
TFTPClient::~TFTPClient() = default;

void TFtpProxySettings::Assign(const TFtpProxySettings *source)
{
    if (source == nullptr)
        AssignFrom("nil");
    if (source == this)
        return;
    ProxyType = source->ProxyType;
    Host = source->Host;
    UserName = source->UserName;
    Password = source->Password;
    Port = source->Port;
}

void TFtpProxySettings::AssignFrom(const char *sourceClassName)
{
    throw EConvertError(std::string("Cannot assign a ") + sourceClassName + " to a TFtpProxySettings");
}

void TFTPClient::CheckCommandText(const std::string &value, const char *what)
{
    if (text::HasLineBreakOrNul(value))
        throw EInvalidCommandText(std::string(what) + " may not contain a line break or a NUL character.");
}

void TFTPClient::CheckNoTransfer() const
{
    if (FTransferRunning)
        throw EFTPTransferInProgress();
}

int TFTPClient::Command(const std::string &command, const std::vector<int> &accepted)
{
    CheckNoTransfer();
    const auto start = std::chrono::steady_clock::now();
    try {
        return SendCmd(command, accepted);
    } catch (const EProtocolReplyError &) {
        SettleOwedReplies(OwedReplyGrace);
        throw;
    } catch (const EReadTimeout &e) {
        throw WholeWait(e, start);
    }
}

EReadTimeout TFTPClient::WholeWait(const EReadTimeout &timeout, std::chrono::steady_clock::time_point start)
{
    const long long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    return EReadTimeout(timeout.What, std::max(waited, timeout.WaitedMs));
}

void TFTPClient::ConnectAndLogin(bool autoLogin, int timeout)
{
    // Before anything else: the failure path below would close the running transfer's session.
    CheckNoTransfer();
    // Refused before anything reaches the network: any of these would end up in a command line.
    CheckCommandText(Host, "The host name");
    CheckCommandText(Username, "The user name");
    CheckCommandText(Password, "The password");
    CheckCommandText(FProxySettings.Host, "The proxy host name");
    CheckCommandText(FProxySettings.UserName, "The proxy user name");
    CheckCommandText(FProxySettings.Password, "The proxy password");

    const std::string serverHost = Host;
    const int serverPort = Port;
    const auto start = std::chrono::steady_clock::now();
    try {
        if (FProxySettings.ProxyType != fpcmNone && !FProxySettings.Host.empty()) {
            Host = FProxySettings.Host;
            Port = FProxySettings.Port;
        }
        try {
            Connect(timeout);
        } catch (...) {
            Host = serverHost;
            Port = serverPort;
            throw;
        }
        Host = serverHost;
        Port = serverPort;

        GetResponse({220}, "");
        Greeting = LastCmdResult;

        if (autoLogin) {
            PerformLogin();
            NotifyAfterLogin();
            SendTypeCommand();
            // SYST
            // 215 UNIX Type: L8
            if (SendCmd("SYST", {200, 215, 500}) == 500)
                SystemType = "Unknown";
            else
                SystemType = LastCmdResult.FirstLine();
            DoStatus(fsReady, "Connection established");
        }
    } catch (const EReadTimeout &e) {
        Disconnect();
        throw WholeWait(e, start);
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TFTPClient::PerformLogin()
{
    CheckNoTransfer();
    const auto login = [this](const std::string &user, const std::string &password) {
        if (SendCmd("USER " + user, {230, 331}) == 331)
            SendCmd("PASS " + password, {230});
    };
    const auto proxyPreLogin = [&] {
        if (!FProxySettings.UserName.empty())
            login(FProxySettings.UserName, FProxySettings.Password);
    };

    switch (FProxySettings.ProxyType) {
    case fpcmNone:
        login(Username, Password);
        break;
    case fpcmUserSite:
        proxyPreLogin();
        login(Username + "@" + Host, Password);
        break;
    case fpcmSite:
        proxyPreLogin();
        SendCmd("SITE " + Host, {});
        login(Username, Password);
        break;
    case fpcmOpen:
        proxyPreLogin();
        SendCmd("OPEN " + Host, {});
        login(Username, Password);
        break;
    case fpcmUserPass:
        if (SendCmd("USER " + Username + "@" + FProxySettings.UserName + "@" + Host, {230, 331}) == 331) {
            if (!FProxySettings.Password.empty())
                SendCmd("PASS " + Password + "@" + FProxySettings.Password, {230});
            else
                SendCmd("PASS " + Password, {230});
        }
        break;
    case fpcmTransparent:
        proxyPreLogin();
        login(Username, Password);
        break;
    case fpcmHttpProxyWithFtp:
        throw ENetError("Command not supported.");
    }
    LoginReply = LastCmdResult;
}

void TFTPClient::NotifyAfterLogin()
{
    if (OnAfterClientLogin)
        OnAfterClientLogin(*this);
}

void TFTPClient::SendTypeCommand()
{
    Command(FTransferType == ftASCII ? "TYPE A" : "TYPE I", {200});
}

void TFTPClient::SetTransferType(TFTPTransferType value)
{
    if (value == FTransferType)
        return;
    // The type of a running transfer cannot change under it.
    if (DataConnection || FTransferRunning)
        return;
    FTransferType = value;
    if (Connected())
        SendTypeCommand();
}

int TFTPClient::SendCommandAnyReply(const std::string &command)
{
    return Command(command, {});
}
