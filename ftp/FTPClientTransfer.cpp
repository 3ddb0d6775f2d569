// Data connections: passive and active set-up, the download and upload cores, and the abort.

#include "FTPClient.h"
#include "TextRules.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace
{

// Marks a transfer as running for as long as it is on the stack, however it ends.
class TRunningScope
{
public:
    explicit TRunningScope(bool &flag) : Flag(flag) { Flag = true; }
    ~TRunningScope() { Flag = false; }
    TRunningScope(const TRunningScope &) = delete;
    TRunningScope &operator=(const TRunningScope &) = delete;

private:
    bool &Flag;
};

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
    // Each field is one byte of the port: a larger one would wrap to some other port.
    if (high < 0 || high > 255 || low < 0 || low > 255 || high * 256 + low == 0)
        throw EProtocolReplyError(227, "The server's passive reply names no valid port: " + trimmed);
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
    CheckNoTransfer();
    PassiveAddress(host, port);
}

void TFTPClient::SendPortCommand(const TSimpleServer &binding)
{
    CheckNoTransfer();
    PortCommand(binding);
}

void TFTPClient::PassiveAddress(std::string &host, int &port)
{
    SendCmd("PASV", {227});
    ParsePassiveReply(LastCmdResult.FirstLine(), host, port);
}

void TFTPClient::PortCommand(const TSimpleServer &binding)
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
    if (connected) {
        // While idle, "ABOR" is a command like any other: what is still owed or came unasked is
        // read first, so that its answer is the next reply. During a transfer the transfer's
        // ending reads the answers, in the order the server sends them.
        if (!FTransferRunning)
            SettleReplies();
        WriteLn("ABOR");
        if (DataConnection)
            FAbortPending = true;
    }
    DropDataConnection();
    if (connected && !FTransferRunning) {
        // Left unread, the answer would be taken by the next command for its own, and a refusal
        // reported as a success. A server that ignores "ABOR" must not freeze the window, though:
        // after a short wait it is taken to have ignored it. An answer that comes later is read
        // before the next command, or, once that command is written, passed over by its code.
        if (!TryGetResponse(WithinReadTimeout(IdleAbortGrace), "ABOR"))
            ForgiveOwedReplies();
        else if (LastCmdResult.NumericCode == 426 || LastCmdResult.NumericCode == 450)
            AllowLateReply(LateReplyGrace);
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
    CheckNoTransfer();
    const TRunningScope running(FTransferRunning);
    const auto start = std::chrono::steady_clock::now();
    DoStatus(fsTransferring, "Starting FTP transfer");
    FAbortPending = false;
    FEarlyReply.reset();
    FRefusedCode = 0;
    try {
        MoveData(download, command, stream, flag);
        ReadClosingReply(command);
    } catch (const EReadTimeout &e) {
        throw WholeWait(e, start);
    }
}

// From the first command to the end of the data phase, then the ending's first three steps; a
// failure goes on to the caller once the replies it leaves owed are read.
void TFTPClient::MoveData(bool download, const std::string &command, TStream &stream, bool flag)
{
    const bool passive = Passive;
    const std::vector<int> commandAccepted = download  ? std::vector<int>{125, 150, 154}
                                             : passive ? std::vector<int>{110, 125, 150}
                                                       : std::vector<int>{125, 150};
    bool dataConnected = false;
    TSimpleServer *listener = nullptr;
    std::exception_ptr failure;
    try {
        if (passive) {
            std::string announcedHost;
            int port = 0;
            PassiveAddress(announcedHost, port);
            // An upload names its file before the data connection exists.
            if (!download) {
                SettleReplies();
                WriteLn(command);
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
                SettleReplies();
                WriteLn(command);
            }
            GetResponse(commandAccepted, command);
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
            PortCommand(data);
            if (download && flag)
                SendCmd("REST " + std::to_string(stream.Position()), {350});
            SendCmd(command, commandAccepted);
            listener = &data;
        }
        // From here on the server may refuse the transfer without closing the data connection.
        DataConnection->WatchInputOf(*this, [this, &command] { return WatchControl(command); });
        if (listener)
            listener->Listen(PeerAddress());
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
    if (failure)
        EndFailedTransfer(failure);
}

// While the data flows, the server may refuse the transfer on the control connection and leave
// the data connection open: the refusal ends the transfer at once. An early success changes
// nothing: the data is read to its end, and the reply kept as the closing one.
bool TFTPClient::WatchControl(const std::string &command)
{
    // The socket is read once a look: a server pouring out replies must not hold the data up.
    for (bool first = true; PollResponse(command, first); first = false) {
        const TRFCReply &reply = LastCmdResult;
        if (reply.NumericCode < 200)
            continue; // one more preliminary reply
        if (reply.NumericCode >= 400) {
            FRefusedCode = reply.NumericCode;
            throw EProtocolReplyError(reply.NumericCode, reply.JoinedText());
        }
        FEarlyReply = reply;
        return false;
    }
    return true;
}

// The replies the server still owes (the answer to a command line written, the closing reply of
// an accepted command, the answer to an "ABOR") are read once the data connection is gone,
// within a short grace: the failure then costs one bound, not two, and the next command meets its
// own reply. When they do not come the session is closed, since later replies could no longer be
// matched to their commands; but a 225 or 226 after "ABOR", with no 426 or 451 before it, may be
// the server's one answer to both the transfer and the abort, and is taken for both once a
// second answer fails to follow.
void TFTPClient::SettleTransferReplies(int last)
{
    if (!Connected())
        return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(WithinReadTimeout(OwedReplyGrace));
    bool abortRefused = last == 426 || last == 451;
    try {
        while (OwedReplies() > 0) {
            const bool mayBeAnswered =
                FAbortPending && !abortRefused && (last == 225 || last == 226) && OwedReplies() == 1;
            long long left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (mayBeAnswered)
                left = std::min<long long>(left, WithinReadTimeout(AbortAnswerGrace));
            TRFCReply reply;
            if (left <= 0 || !ReadOwedReply(static_cast<int>(left), reply)) {
                if (mayBeAnswered)
                    ForgiveOwedReplies();
                else
                    Disconnect();
                return;
            }
            if (reply.NumericCode >= 200) {
                last = reply.NumericCode;
                abortRefused = abortRefused || last == 426 || last == 451;
            }
        }
    } catch (const Exception &) {
        // Whatever broke, the replies can no longer be matched to commands.
        Disconnect();
        return;
    }
    // Some servers follow a 426 or 450 with a 226; the next command reads that first if it comes.
    if (last == 426 || last == 450)
        AllowLateReply(LateReplyGrace);
}

void TFTPClient::EndFailedTransfer(std::exception_ptr failure)
{
    SettleTransferReplies(FRefusedCode);
    // A refusal that ended the data phase is the transfer's closing reply.
    if (FRefusedCode == 426 || FRefusedCode == 450)
        DoStatus(fsAborted, "Transfer aborted");
    std::rethrow_exception(failure);
}

void TFTPClient::ReadClosingReply(const std::string &command)
{
    if (FEarlyReply) {
        LastCmdResult = *FEarlyReply;
        FEarlyReply.reset();
    } else {
        GetFinalResponse({}, command);
    }
    const TRFCReply closing = LastCmdResult;
    const int code = closing.NumericCode;
    SettleTransferReplies(code);
    // A transfer that the server reports as cut short did not complete, whatever the stream holds.
    if (code == 426 || code == 450) {
        DoStatus(fsAborted, "Transfer aborted");
        throw EProtocolReplyError(code, closing.JoinedText());
    }
    if (code != 225 && code != 226 && code != 250)
        throw EProtocolReplyError(code, closing.JoinedText());
    // The data connection was closed under the transfer: what arrived may lack its tail.
    if (FAbortPending)
        throw ENetError("Transfer aborted");
}
