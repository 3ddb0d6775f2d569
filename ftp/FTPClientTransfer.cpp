// Data connections: passive and active set-up, the download and upload cores, and the abort.

#include "FTPClient.h"
#include "TextRules.h"

#include <exception>
#include <utility>

namespace
{

std::string JoinReplyText(const TRFCReply &reply)
{
    std::string message;
    for (size_t i = 0; i < reply.Text.size(); ++i)
        message += (i ? "\n" : "") + reply.Text[i];
    return message;
}

// A reply the server still owes after a failed step, read so that the next command meets its
// own reply. The failure already on its way is the one the caller sees, so an error here is
// dropped; a wait that runs out has closed the control connection, which is then safe too.
int ReadOwedReply(TFTPClient &client)
{
    try {
        return client.GetResponse({});
    } catch (const ENetError &) {
        return 0;
    }
}

bool IsPreliminary(int code)
{
    return code >= 100 && code < 200;
}

} // namespace

// Servers word the 227 reply in several ways; all of these occur:
//   227 Entering Passive Mode (192,168,0,10,4,1).
//   227 Entering Passive Mode 10,0,0,2,200,10
//   227 =127,0,0,1,195,80
// The text between the parentheses is taken when there are both, else the text after the last
// blank (the whole line when there is none).
void ParsePassiveReply(const std::string &line, std::string &host, int &port)
{
    const std::string trimmed = text::Trim(line);
    std::string fields;
    const size_t open = text::Pos("(", trimmed);
    const size_t close = text::Pos(")", trimmed);
    if (open > 0 && close > 0) {
        fields = close > open ? text::Copy(trimmed, static_cast<long long>(open) + 1,
                                           static_cast<long long>(close - open) - 1)
                              : std::string();
    } else {
        const size_t blank = trimmed.rfind(' ');
        fields = blank == std::string::npos ? trimmed : trimmed.substr(blank + 1);
    }

    std::string address;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            address += '.';
        address += text::Fetch(fields, ",");
    }
    const int64_t high = text::StrToInt(text::Fetch(fields, ","));
    const int64_t low = text::StrToInt(text::Fetch(fields, ","));
    host = address;
    port = static_cast<int>(high * 256 + low);
}

std::string FormatPortArgument(const std::string &ip, int port)
{
    std::string argument = ip;
    for (char &c : argument)
        if (c == '.')
            c = ',';
    return argument + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

void TFTPClient::RequestPassiveAddress(std::string &host, int &port)
{
    SendCmd("PASV", {227});
    ParsePassiveReply(LastCmdResult.FirstLine(), host, port);
}

void TFTPClient::SendPortCommand(const TSimpleServer &binding)
{
    SendCmd("PORT " + FormatPortArgument(binding.BindingIP(), binding.BindingPort()), {200});
}

void TFTPClient::ConfigureDataConnection()
{
    if (!DataConnection)
        return;
    TTCPConnection &data = *DataConnection;
    data.SendBufferSize = SendBufferSize;
    data.RecvBufferSize = RecvBufferSize;
    // Every wait on the data connection is bounded like those on the control connection.
    data.ReadTimeout = ReadTimeout;
    data.OnWork = OnWork;
    data.OnWorkBegin = OnWorkBegin;
    data.OnWorkEnd = OnWorkEnd;
}

void TFTPClient::DropDataConnection()
{
    if (DataConnection)
        DataConnection->CloseSocket();
}

void TFTPClient::AbortTransfer()
{
    const bool connected = Connected();
    const bool running = DataConnection != nullptr;
    if (connected) {
        WriteLn("ABOR");
        // During a transfer its ending reads the answers, in the order the server sends them.
        if (running)
            FAbortPending = true;
    }
    DropDataConnection();
    if (connected && !running) {
        // The server answers "ABOR" even when nothing runs; left unread, that answer would be
        // taken by the next command for its own, and a refusal reported as a success.
        if (GetResponse({}) == 426)
            GetResponse({});
    }
}

void TFTPClient::TransferIn(const std::string &command, TStream &dest, bool resume)
{
    RunTransfer(true, command, dest, resume);
}

void TFTPClient::TransferOut(const std::string &command, TStream &source, bool fromBeginning)
{
    RunTransfer(false, command, source, fromBeginning);
}

// One transfer in either direction. `flag` is the restart flag of a download and the
// from-beginning flag of an upload.
void TFTPClient::RunTransfer(bool download, const std::string &command, TStream &stream, bool flag)
{
    CheckCommandText(command, "The command");
    DoStatus(fsTransferring, "Starting FTP transfer");
    const bool passive = Passive;
    FAbortPending = false;

    const std::vector<int> commandAccepted = download  ? std::vector<int>{125, 150, 154}
                                             : passive ? std::vector<int>{110, 125, 150}
                                                       : std::vector<int>{125, 150};
    // What the server still owes when a step fails: the reply to a command line written but not
    // yet answered, and the closing reply of an accepted command.
    bool replyOwed = false;
    bool closingOwed = false;
    bool dataConnected = false;
    std::exception_ptr failure;
    try {
        if (passive) {
            std::string announcedHost;
            int port = 0;
            RequestPassiveAddress(announcedHost, port);
            if (!download) {
                // An upload names its file before the data connection exists.
                WriteLn(command);
                replyOwed = true;
            }
            auto client = std::make_unique<TTCPClient>();
            TTCPClient &data = *client;
            DataConnection = std::move(client);
            ConfigureDataConnection();
            // The announced host is not trusted: the data goes to the server we are talking to,
            // never to a third machine it names.
            data.Host = PeerAddress();
            data.Port = port;
            data.Connect(ReadTimeout);
            dataConnected = true;
            if (download) {
                if (flag)
                    SendCmd("REST " + std::to_string(stream.Position()), {350});
                WriteLn(command);
            }
            replyOwed = false;
            GetResponse(commandAccepted);
            closingOwed = true;
        } else {
            // Without a control socket there is no local address to listen on.
            if (!Connected())
                throw ENotConnected();
            auto server = std::make_unique<TSimpleServer>();
            TSimpleServer &data = *server;
            DataConnection = std::move(server);
            ConfigureDataConnection();
            data.BoundIP = LocalAddress();
            data.BeginListen();
            SendPortCommand(data);
            if (download && flag)
                SendCmd("REST " + std::to_string(stream.Position()), {350});
            SendCmd(command, commandAccepted);
            closingOwed = true;
            data.Listen(PeerAddress());
        }
        if (download)
            DataConnection->ReadStream(stream);
        else
            DataConnection->WriteStream(stream, flag);
    } catch (...) {
        failure = std::current_exception();
    }

    if (passive && dataConnected && DataConnection)
        DataConnection->Disconnect();
    DataConnection.reset();
    DoStatus(fsReady, "Transfer complete");
    const bool aborOwed = std::exchange(FAbortPending, false);

    if (failure) {
        if (replyOwed && IsPreliminary(ReadOwedReply(*this)))
            closingOwed = true;
        if (closingOwed)
            ReadOwedReply(*this);
        if (aborOwed)
            ReadOwedReply(*this);
        std::rethrow_exception(failure);
    }

    GetResponse({});
    const TRFCReply closing = LastCmdResult;
    if (aborOwed)
        GetResponse({});
    const int code = closing.NumericCode;
    // A transfer that the server reports as cut short did not complete, whatever the stream holds.
    if (code == 426 || code == 450) {
        DoStatus(fsAborted, "Transfer aborted");
        throw EProtocolReplyError(code, JoinReplyText(closing));
    }
    if (code != 225 && code != 226 && code != 250)
        throw EProtocolReplyError(code, JoinReplyText(closing));
    // The data connection was closed under the transfer: what arrived may lack its tail.
    if (aborOwed)
        throw ENetError("Transfer aborted");
}
