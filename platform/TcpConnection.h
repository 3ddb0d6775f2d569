#pragma once
// Blocking TCP over POSIX sockets: the control connection with its reply reader, the passive data
// client and the single-connection listener of active mode. Every wait is bounded by poll().

#include "Socket.h"
#include "Streams.h"

#include <chrono>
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
    // The text lines joined by line breaks, as an error shows them.
    std::string JoinedText() const
    {
        std::string joined;
        for (size_t i = 0; i < Text.size(); ++i)
            joined += (i ? "\n" : "") + Text[i];
        return joined;
    }
};

class TTCPConnection;

using TWorkBeginEvent = std::function<void(TTCPConnection &sender, TWorkMode mode, int64_t max)>;
using TWorkEvent = std::function<void(TTCPConnection &sender, TWorkMode mode, int64_t count)>;
using TWorkEndEvent = std::function<void(TTCPConnection &sender, TWorkMode mode)>;
using TNotifyEvent = std::function<void(TTCPConnection &sender)>;
using TStatusEvent = std::function<void(TTCPConnection &sender, TFTPStatus status, const std::string &text)>;
// Whether a reply with `code` can answer `command` (the command line; empty for the greeting).
using TReplyFits = std::function<bool(const std::string &command, int code)>;

// One connected socket with line reading, reply reading and stream transfer.
class TTCPConnection
{
public:
    TTCPConnection();
    virtual ~TTCPConnection();
    TTCPConnection(const TTCPConnection &) = delete;
    TTCPConnection &operator=(const TTCPConnection &) = delete;

    // Milliseconds a wait for the peer may take; 0 or less waits without bound. On the control
    // connection it bounds the whole of one reply, from the start of the wait to its last line; on
    // a data connection it bounds each silence, so a slow but steady transfer goes on.
    int ReadTimeout = 30000;
    int SendBufferSize = 32768;
    int RecvBufferSize = 32768;
    size_t MaxLineLength = 16384;
    // The most text one reply may hold, its lines together, blank lines before its first line
    // included; beyond it GetResponse raises EReplyTooLong and closes the connection.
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

    // Which codes can answer which command; the protocol above this layer knows. A reply whose
    // code cannot answer the command awaited is not taken for its answer: it is reported through
    // OnStatus (fsStatusText) as a late or unasked reply, and the reading goes on within the same
    // deadline. Unset, every reply answers.
    TReplyFits ReplyFits;

    virtual bool Connected() const;

    // Closes the socket when open, raising OnDisconnected; nothing happens when already closed.
    virtual void Disconnect();
    // Closes only the socket, raising nothing; the object stays usable.
    virtual void CloseSocket();

    // One line up to LF, the CR before it dropped, within ReadTimeout. Raises EConnClosedGracefully
    // at the end of the stream (a last line that the close cut off is no line), a socket error
    // for a reset, EReadTimeout past ReadTimeout, EReadLnMaxLineLengthExceeded for a line longer
    // than MaxLineLength; each closes the connection.
    std::string ReadLn();
    void WriteLn(const std::string &line);
    void Write(const void *data, size_t size);

    // Reads the reply to `command` (empty: the greeting) into LastCmdResult and checks its code
    // against `accepted` (empty: any); raises EProtocolReplyError with the reply's text otherwise.
    // Returns the code. Past ReadTimeout the connection is closed and EReadTimeout raised. A line
    // that does not begin with three digits where a reply begins raises EInvalidReply and closes
    // the connection.
    int GetResponse(const std::vector<int> &accepted, const std::string &command);
    // The same, passing over any number of preliminary (1xx) replies: the final reply, all of
    // them within one ReadTimeout.
    int GetFinalResponse(const std::vector<int> &accepted, const std::string &command);
    // Reads the reply to `command` into LastCmdResult when it is complete within `ms`, checking
    // no code. False when it is not; what came of it so far is kept for the next reading.
    bool TryGetResponse(int ms, const std::string &command);
    // Takes what has already arrived, without waiting, and what the socket holds when
    // `readSocket` (one read): true when it completes the reply to `command`, which is then in
    // LastCmdResult. Raises as GetResponse does, and EConnClosedGracefully when the peer has
    // closed.
    bool PollResponse(const std::string &command, bool readSocket);
    // SettleReplies, writes `command` + CR LF, then GetResponse.
    int SendCmd(const std::string &command, const std::vector<int> &accepted);

    // --- Replies in step with their commands ---
    // Replies the peer certainly still owes: each command line written adds one, each final (not
    // 1xx) reply read pays one.
    int OwedReplies() const { return FOwed; }
    // One more reply may still come within `ms` (at most ReadTimeout); SettleReplies reads it
    // when it does. When the grace ends without it, it may still come later (see below).
    void AllowLateReply(int ms);
    // The peer is taken to have ignored what it still owes: nothing is owed any more. Each reply
    // forgiven may still come, at any later time; one that comes where it cannot answer the
    // command awaited is reported as a late reply.
    void ForgiveOwedReplies();
    // Run before a new command is written: reads every reply that is certainly owed, a late one
    // while its grace lasts, and any reply already waiting unasked, and reports each through
    // OnStatus (fsStatusText) instead of handing it to the command. An owed or waiting reply that
    // is not whole within ReadTimeout closes the connection and raises EReadTimeout.
    void SettleReplies();
    // Run after a failed operation: reads the replies certainly owed within `graceMs` (at most
    // ReadTimeout), reporting each. When they do not come, or the connection fails meanwhile, the
    // connection is closed, since later replies could no longer be matched to their commands.
    // Raises nothing: the failure on its way is the one the caller sees. Returns the code of the
    // last reply read, 0 when none was.
    int SettleOwedReplies(int graceMs);
    // Reads one reply within `ms` (at most ReadTimeout) and reports it as a late reply; a final
    // one pays a reply owed. False when none is whole in time; what came of it is kept. Raises as
    // GetResponse does, leaving the connection open where GetResponse does.
    bool ReadOwedReply(int ms, TRFCReply &reply);
    // `ms`, but no longer than ReadTimeout when that is set.
    int WithinReadTimeout(int ms) const;

    // Reads everything into `stream` from its position until the peer closes, then cuts the
    // stream off there.
    void ReadStream(TStream &stream);
    // Writes `stream` from its beginning (or its position) to its end in SendBufferSize blocks.
    // A write after the socket was closed raises ESocketError with LastError ENOTSOCK.
    void WriteStream(TStream &stream, bool fromBeginning);

    // While this connection's data flows, input on `other` matters too (the control connection
    // during a transfer, where the server may refuse it): every wait of this connection also
    // wakes for input on `other`, and runs `onInput` then, and at times while data flows without
    // waits. `onInput` may raise, which ends the wait with its error, or return false to stop
    // the watch. The watch also stops when `other` closes. `other` must outlive the watch.
    void WatchInputOf(TTCPConnection &other, std::function<bool()> onInput);
    void StopWatching();

    // Addresses of the open socket (dotted IPv4); empty when there is none.
    std::string LocalAddress() const;
    std::string PeerAddress() const;

    void DoStatus(TFTPStatus status, const std::string &text);

protected:
    // Takes over a connected socket and raises OnConnected.
    void Attach(Socket socket, bool raiseConnected);
    // A wait ran out: the connection can no longer be trusted, so it is closed.
    [[noreturn]] void TimedOut(const std::string &what);
    // The same for a wait that took `waitedMs`.
    [[noreturn]] void TimedOutAfter(const std::string &what, long long waitedMs);
    // A reply line past MaxLineLength: the same, since its rest cannot be told from a reply.
    [[noreturn]] void LineTooLong();
    void CheckConnected() const;
    // Waits until `fd` is readable (or writable), at most `timeoutMs` (0 or less: no bound),
    // running the watch meanwhile; false when the time passed first.
    bool WaitReady(int fd, bool forWrite, int timeoutMs);

    Socket Sock;

private:
    using Clock = std::chrono::steady_clock;
    // The moment `ms` from now; none (the far future) when `ms` is 0 or less.
    static Clock::time_point DeadlineIn(int ms);
    // Waits until the socket has something to read; false when `deadline` passed first.
    bool WaitInput(Clock::time_point deadline);
    // One line as ReadLn reads it, and the number of bytes it took off the stream; false at
    // `deadline`, with the part of it that came kept.
    bool ReadLineBy(Clock::time_point deadline, std::string &line, size_t &bytes);
    // One reply, its lines fed one at a time; false at `deadline`, with the lines read so far
    // kept, so that a later reading goes on where this one stopped.
    bool ReadReplyBy(Clock::time_point deadline, TRFCReply &reply);
    bool FeedReplyLine(const std::string &line, size_t bytes, TRFCReply &reply);
    // The reply to `command`, passing over (and reporting) any reply that cannot answer it;
    // false at `deadline`.
    bool ReadAnswerBy(Clock::time_point deadline, const std::string &command, TRFCReply &reply);
    // A final reply pays one reply owed.
    void PayFor(const TRFCReply &reply);
    // Whether a reply has begun to arrive that no command has asked for yet.
    bool ReplyWaiting();
    void ReportReply(const std::string &kind, const TRFCReply &reply);
    // A reply that answers nothing asked: late where one may still come, else unasked.
    void ReportStray(const TRFCReply &reply);
    void ResetReplies();
    void RunWatch();
    // During a flow without waits, the watch runs at most this often.
    void CheckWatchInFlow();

    // The reply being read, kept across a reading that ran out of time.
    TRFCReply FReply;
    bool FInReply = false;
    std::string FReplyEnd;
    size_t FReplyLength = 0;
    int FOwed = 0;
    Clock::time_point FLateUntil{};
    // Replies forgiven or past their grace, which may still come.
    int FMaybeLate = 0;

    TTCPConnection *FWatched = nullptr;
    std::function<bool()> FOnWatchedInput;
    Clock::time_point FNextWatchCheck{};
    bool FWatchedBufferUnread = false;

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
