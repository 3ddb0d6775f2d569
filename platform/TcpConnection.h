#pragma once
// Blocking TCP over POSIX sockets: the control connection with its reply reader, the passive data
// client and the single-connection listener of active mode. Every wait is bounded by poll().

#include "Socket.h"
#include "Streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Status values reported through OnStatus.
enum TFTPStatus {
    fsResolving = 0,
    fsConnecting = 1,
    fsConnected = 2,
    fsDisconnecting = 3,
    fsDisconnected = 4,
    fsStatusText = 5,
    fsTransferring = 6,
    fsReady = 7,
    fsAborted = 8,
};

enum TWorkMode { wmRead, wmWrite };
enum TMaxLineAction { maException, maSplit };

// A server reply: code, and its lines without the leading code and the character after it.
struct TRFCReply {
    int NumericCode = 0;
    std::vector<std::string> Text;
    std::string TextCode;

    void Clear() { *this = TRFCReply(); }
    // The first text line, or the empty text when the reply has none.
    std::string FirstLine() const { return Text.empty() ? std::string() : Text.front(); }
};

class TTCPConnection;

using TWorkBeginEvent = std::function<void(TTCPConnection &sender, TWorkMode mode, int64_t max)>;
using TWorkEvent = std::function<void(TTCPConnection &sender, TWorkMode mode, int64_t count)>;
using TWorkEndEvent = std::function<void(TTCPConnection &sender, TWorkMode mode)>;
using TNotifyEvent = std::function<void(TTCPConnection &sender)>;
using TStatusEvent = std::function<void(TTCPConnection &sender, TFTPStatus status, const std::string &text)>;

// One connected socket with line reading, reply reading and stream transfer.
class TTCPConnection
{
public:
    TTCPConnection();
    virtual ~TTCPConnection();
    TTCPConnection(const TTCPConnection &) = delete;
    TTCPConnection &operator=(const TTCPConnection &) = delete;

    // Milliseconds every wait for the peer may take; 0 or less waits without bound.
    int ReadTimeout = 30000;
    int SendBufferSize = 32768;
    int RecvBufferSize = 32768;
    size_t MaxLineLength = 16384;
    // The most text one reply may hold, its lines together; beyond it GetResponse raises
    // EReplyTooLong and closes the connection.
    size_t MaxReplyLength = 1 << 20;
    TMaxLineAction MaxLineAction = maException;

    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    TStatusEvent OnStatus;
    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;

    TRFCReply Greeting;
    TRFCReply LastCmdResult;

    virtual bool Connected() const;

    // Closes the socket when open, raising OnDisconnected; nothing happens when already closed.
    virtual void Disconnect();
    // Closes only the socket, raising nothing; the object stays usable.
    virtual void CloseSocket();

    // One line up to LF, the CR before it dropped. Raises EConnClosedGracefully at the end of the
    // stream, EReadTimeout past ReadTimeout (and then closes the connection),
    // EReadLnMaxLineLengthExceeded for a line longer than MaxLineLength.
    std::string ReadLn();
    void WriteLn(const std::string &line);
    void Write(const void *data, size_t size);

    // Reads one reply into LastCmdResult and checks its code against `accepted` (empty: any);
    // raises EProtocolReplyError with the reply's text otherwise. Returns the code.
    int GetResponse(const std::vector<int> &accepted);
    // Writes `command` + CR LF, then GetResponse.
    int SendCmd(const std::string &command, const std::vector<int> &accepted);

    // Reads everything into `stream` from its position until the peer closes, then cuts the
    // stream off there.
    void ReadStream(TStream &stream);
    // Writes `stream` from its beginning (or its position) to its end in SendBufferSize blocks.
    // A write after the socket was closed raises ESocketError with LastError ENOTSOCK.
    void WriteStream(TStream &stream, bool fromBeginning);

    // Addresses of the open socket (dotted IPv4); empty when there is none.
    std::string LocalAddress() const;
    std::string PeerAddress() const;

    void DoStatus(TFTPStatus status, const std::string &text);

protected:
    // Takes over a connected socket and raises OnConnected.
    void Attach(Socket socket, bool raiseConnected);
    // A wait ran out: the connection can no longer be trusted, so it is closed.
    [[noreturn]] void TimedOut(const std::string &what);
    // A reply line past MaxLineLength: the same, since its rest cannot be told from a reply.
    [[noreturn]] void LineTooLong();
    void CheckConnected() const;

    Socket Sock;

private:
    std::string InBuffer;
    size_t InStart = 0;
    bool FillBuffer(); // false at the end of the stream
};

// A connection this side opens: the control connection and the passive data connection.
class TTCPClient : public TTCPConnection
{
public:
    std::string Host;
    int Port = 0;

    // Connects to Host:Port; `timeoutMs` -1 leaves the wait to the operating system. Raises
    // EAlreadyConnected when open.
    void Connect(int timeoutMs = -1);
};

// The listener of an active data connection; once it has accepted, it is the connection.
class TSimpleServer : public TTCPConnection
{
public:
    std::string BoundIP;
    int BoundPort = 0;

    // Binds BoundIP:BoundPort and listens with a backlog of 15.
    void BeginListen();
    // The address and port actually bound.
    std::string BindingIP() const;
    int BindingPort() const;
    // Waits (bounded by ReadTimeout) for a connection from `allowedPeer` and accepts it; a
    // connection from any other address is closed and the wait goes on. Closes the listener.
    void Listen(const std::string &allowedPeer);
    void CloseSocket() override;

private:
    Socket Listener;
};
