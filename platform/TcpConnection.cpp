#include "TcpConnection.h"

#include "Exceptions.h"
#include "TextRules.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/socket.h>

TTCPConnection::TTCPConnection() = default;

// Destruction closes the socket without raising OnDisconnected: the owner is going away.
TTCPConnection::~TTCPConnection() = default;

bool TTCPConnection::Connected() const
{
    return Sock.Valid();
}

void TTCPConnection::Disconnect()
{
    if (!Sock.Valid())
        return;
    DoStatus(fsDisconnecting, "Disconnecting.");
    CloseSocket();
    if (OnDisconnected)
        OnDisconnected(*this);
    DoStatus(fsDisconnected, "Not connected.");
}

void TTCPConnection::CloseSocket()
{
    // A connection closed under its transfer (an abort) moves no more data: what the server
    // answers now is the transfer's ending's to read.
    StopWatching();
    Sock.Close();
    InBuffer.clear();
    InStart = 0;
    ResetReplies();
}

void TTCPConnection::ResetReplies()
{
    FReply.Clear();
    FInReply = false;
    FReplyEnd.clear();
    FReplyLength = 0;
    FOwed = 0;
    FLateUntil = {};
    FMaybeLate = 0;
}

void TTCPConnection::DoStatus(TFTPStatus status, const std::string &text)
{
    if (OnStatus)
        OnStatus(*this, status, text);
}

void TTCPConnection::Attach(Socket socket, bool raiseConnected)
{
    Sock = std::move(socket);
    InBuffer.clear();
    InStart = 0;
    ResetReplies();
    DoStatus(fsConnected, "Connected.");
    if (raiseConnected && OnConnected)
        OnConnected(*this);
}

void TTCPConnection::CheckConnected() const
{
    if (!Sock.Valid())
        throw ENotConnected();
}

void TTCPConnection::TimedOut(const std::string &what)
{
    TimedOutAfter(what, ReadTimeout);
}

void TTCPConnection::TimedOutAfter(const std::string &what, long long waitedMs)
{
    Disconnect();
    throw EReadTimeout(what, waitedMs);
}

namespace
{

long long MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

bool IsPreliminary(int code)
{
    return code >= 100 && code < 200;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A moment already past: a reading by it takes what has arrived and never waits.
constexpr std::chrono::steady_clock::time_point kNoWait{};

} // namespace

TTCPConnection::Clock::time_point TTCPConnection::DeadlineIn(int ms)
{
    return ms > 0 ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point::max();
}

int TTCPConnection::WithinReadTimeout(int ms) const
{
    return ReadTimeout > 0 ? std::min(ms, ReadTimeout) : ms;
}

bool TTCPConnection::WaitInput(Clock::time_point deadline)
{
    CheckConnected();
    if (deadline == Clock::time_point::max())
        return net::WaitReadable(Sock.Fd(), 0);
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return false;
    // Rounded up: a wait cut short by rounding down would end before the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return net::WaitReadable(Sock.Fd(), static_cast<int>(std::min<long long>(ms, 1 << 30)));
}

void TTCPConnection::LineTooLong()
{
    // The rest of the line would be taken for the next reply, and every reply after it for the
    // one before: the connection is closed, as after a time-out.
    Disconnect();
    throw EReadLnMaxLineLengthExceeded();
}

// Takes what the socket holds without waiting; the caller waits first, against its deadline.
bool TTCPConnection::FillBuffer()
{
    CheckConnected();
    if (InStart == InBuffer.size()) {
        InBuffer.clear();
        InStart = 0;
    } else if (InStart > 65536) {
        InBuffer.erase(0, InStart);
        InStart = 0;
    }
    const size_t block = RecvBufferSize > 0 ? static_cast<size_t>(RecvBufferSize) : 32768;
    const size_t old = InBuffer.size();
    InBuffer.resize(old + block);
    for (;;) {
        const ssize_t n = ::recv(Sock.Fd(), InBuffer.data() + old, block, MSG_DONTWAIT);
        if (n >= 0) {
            InBuffer.resize(old + static_cast<size_t>(n));
            return n > 0;
        }
        if (errno == EINTR)
            continue;
        const int err = errno;
        InBuffer.resize(old);
        if (err == EAGAIN || err == EWOULDBLOCK)
            return true; // a spurious wake-up; the caller loops
        // The connection is of no further use, and must not pass for an open one. A reset is
        // reported as what it is: the server did not end the session, it broke it.
        Disconnect();
        net::ThrowErrno(err, "Read");
    }
}

bool TTCPConnection::ReadLineBy(Clock::time_point deadline, std::string &line, size_t &bytes)
{
    size_t scanned = InStart;
    for (;;) {
        const size_t lf = InBuffer.find('\n', scanned);
        if (lf != std::string::npos) {
            size_t end = lf;
            if (end > InStart && InBuffer[end - 1] == '\r')
                --end;
            if (end - InStart > MaxLineLength && MaxLineAction == maException)
                LineTooLong();
            line = InBuffer.substr(InStart, end - InStart);
            bytes = lf + 1 - InStart;
            InStart = lf + 1;
            return true;
        }
        const size_t pending = InBuffer.size() - InStart;
        if (pending > MaxLineLength) {
            if (MaxLineAction == maException)
                LineTooLong();
            line = InBuffer.substr(InStart, MaxLineLength);
            bytes = MaxLineLength;
            InStart += MaxLineLength;
            return true;
        }
        if (!WaitInput(deadline))
            return false;
        // FillBuffer may move the pending bytes to the front of the buffer.
        const bool more = FillBuffer();
        scanned = InStart + pending;
        if (!more) {
            // The peer closed. A line without its LF was cut off: taking it for a whole one
            // could make a reply of half a line.
            Disconnect();
            throw EConnClosedGracefully();
        }
    }
}

std::string TTCPConnection::ReadLn()
{
    const auto start = Clock::now();
    std::string line;
    size_t bytes = 0;
    if (!ReadLineBy(DeadlineIn(ReadTimeout), line, bytes))
        TimedOutAfter("Waiting for a line from the server", MillisecondsSince(start));
    return line;
}

void TTCPConnection::Write(const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        if (!Sock.Valid())
            throw ESocketError(ENOTSOCK, "Write: the connection is closed");
        // Try first and wait only when the socket's buffer is full: one system call per block
        // in the common case.
        const ssize_t n = ::send(Sock.Fd(), p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!WaitReady(Sock.Fd(), true, ReadTimeout))
                    TimedOut("Write");
                continue;
            }
            const int err = errno;
            Disconnect();
            net::ThrowErrno(err, "Write");
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void TTCPConnection::WriteLn(const std::string &line)
{
    CheckConnected();
    // A line break inside would let one argument smuggle in a second command.
    if (text::HasLineBreakOrNul(line))
        throw EInvalidCommandText("A command may not contain a line break or a NUL character.");
    std::string out = line;
    out += "\r\n";
    Write(out.data(), out.size());
    ++FOwed;
}

// A reply as servers write it, e.g.
//   230-Welcome to the console.
//    230 users may log in at once.
//   Hi
//   230 User logged in.
// A multi-line reply ends only at the line that begins with its code and a blank, or that is its
// bare code, tested on the line as it came: servers pad inner lines that begin with digits, and
// an inner line may be short or blank. Lines are trimmed and blank ones skipped for the text
// kept; a line that begins with the code and "-" or a blank gives its text from the fifth
// character, any other inner line its whole text. Returns true when `line` completed the reply.
bool TTCPConnection::FeedReplyLine(const std::string &line, size_t bytes, TRFCReply &reply)
{
    // Every byte counts, those of blank lines before the first too: a peer could send them
    // without end.
    FReplyLength += bytes;
    if (FReplyLength > MaxReplyLength) {
        Disconnect();
        throw EReplyTooLong();
    }
    const std::string trimmed = text::Trim(line);
    bool complete = false;
    if (!FInReply) {
        if (trimmed.empty())
            return false;
        if (trimmed.size() < 3 || !IsDigit(trimmed[0]) || !IsDigit(trimmed[1]) || !IsDigit(trimmed[2])) {
            // No command can be answered by it, and nothing tells where the real reply begins.
            Disconnect();
            throw EInvalidReply(trimmed);
        }
        FReply.Clear();
        FReply.TextCode = trimmed.substr(0, 3);
        FReply.NumericCode = (trimmed[0] - '0') * 100 + (trimmed[1] - '0') * 10 + (trimmed[2] - '0');
        FReply.Text.push_back(text::Copy(trimmed, 5));
        complete = trimmed.size() < 4 || trimmed[3] != '-';
        FInReply = !complete;
        FReplyEnd = FReply.TextCode + " ";
    } else {
        const std::string &code = FReply.TextCode;
        complete = StartsWith(line, FReplyEnd) || line == code;
        if (complete || StartsWith(line, code + "-"))
            FReply.Text.push_back(text::Copy(trimmed, 5));
        else if (!trimmed.empty())
            FReply.Text.push_back(trimmed);
    }
    if (!complete)
        return false;
    reply = std::move(FReply);
    FReply.Clear();
    FInReply = false;
    FReplyLength = 0;
    return true;
}

void TTCPConnection::PayFor(const TRFCReply &reply)
{
    // A preliminary reply leaves its command's final reply still to come.
    if (!IsPreliminary(reply.NumericCode) && FOwed > 0)
        --FOwed;
}

bool TTCPConnection::ReadReplyBy(Clock::time_point deadline, TRFCReply &reply)
{
    std::string line;
    size_t bytes = 0;
    for (;;) {
        if (!ReadLineBy(deadline, line, bytes))
            return false;
        if (FeedReplyLine(line, bytes, reply))
            return true;
    }
}

bool TTCPConnection::ReadAnswerBy(Clock::time_point deadline, const std::string &command, TRFCReply &reply)
{
    for (;;) {
        if (!ReadReplyBy(deadline, reply))
            return false;
        if (!ReplyFits || ReplyFits(command, reply.NumericCode)) {
            PayFor(reply);
            return true;
        }
        // Not this command's: a reply the server owed before, or one it sent unasked.
        ReportStray(reply);
        // A peer pouring out such replies never makes a read wait.
        if (Clock::now() >= deadline && deadline != kNoWait)
            return false;
    }
}

namespace
{

void CheckAccepted(const TRFCReply &reply, const std::vector<int> &accepted)
{
    if (accepted.empty() || std::find(accepted.begin(), accepted.end(), reply.NumericCode) != accepted.end())
        return;
    throw EProtocolReplyError(reply.NumericCode, reply.JoinedText());
}

} // namespace

int TTCPConnection::GetResponse(const std::vector<int> &accepted, const std::string &command)
{
    const auto start = Clock::now();
    TRFCReply reply;
    if (!ReadAnswerBy(DeadlineIn(ReadTimeout), command, reply))
        TimedOutAfter("Waiting for the server's reply", MillisecondsSince(start));
    LastCmdResult = reply;
    CheckAccepted(reply, accepted);
    return reply.NumericCode;
}

int TTCPConnection::GetFinalResponse(const std::vector<int> &accepted, const std::string &command)
{
    const auto start = Clock::now();
    const auto deadline = DeadlineIn(ReadTimeout);
    TRFCReply reply;
    do {
        if (Clock::now() >= deadline || !ReadAnswerBy(deadline, command, reply))
            TimedOutAfter("Waiting for the server's reply", MillisecondsSince(start));
    } while (IsPreliminary(reply.NumericCode));
    LastCmdResult = reply;
    CheckAccepted(reply, accepted);
    return reply.NumericCode;
}

bool TTCPConnection::TryGetResponse(int ms, const std::string &command)
{
    TRFCReply reply;
    if (!ReadAnswerBy(DeadlineIn(std::max(ms, 1)), command, reply))
        return false;
    LastCmdResult = reply;
    return true;
}

bool TTCPConnection::PollResponse(const std::string &command, bool readSocket)
{
    if (!Sock.Valid())
        return false;
    TRFCReply reply;
    // What came in already goes first: a reply sent just before the peer closed is read.
    bool whole = ReadAnswerBy(kNoWait, command, reply);
    if (!whole && readSocket && Sock.Valid() && net::ReadableNow(Sock.Fd())) {
        if (!FillBuffer()) {
            Disconnect();
            throw EConnClosedGracefully();
        }
        whole = ReadAnswerBy(kNoWait, command, reply);
    }
    if (whole)
        LastCmdResult = reply;
    return whole;
}

int TTCPConnection::SendCmd(const std::string &command, const std::vector<int> &accepted)
{
    SettleReplies();
    WriteLn(command);
    return GetResponse(accepted, command);
}

void TTCPConnection::AllowLateReply(int ms)
{
    FLateUntil = Clock::now() + std::chrono::milliseconds(WithinReadTimeout(ms));
}

void TTCPConnection::ForgiveOwedReplies()
{
    FMaybeLate += FOwed;
    FOwed = 0;
}

void TTCPConnection::ReportReply(const std::string &kind, const TRFCReply &reply)
{
    std::string text = kind + reply.TextCode;
    for (const std::string &line : reply.Text)
        text += " " + line;
    DoStatus(fsStatusText, text);
}

void TTCPConnection::ReportStray(const TRFCReply &reply)
{
    if (FMaybeLate > 0) {
        --FMaybeLate;
        ReportReply("Late reply: ", reply);
    } else {
        ReportReply("Unasked reply: ", reply);
    }
}

bool TTCPConnection::ReplyWaiting()
{
    const auto hasText = [this] { return InBuffer.find_first_not_of(" \t\r\n", InStart) != std::string::npos; };
    // What came in already goes first: it may hold a reply sent just before the peer closed.
    if (FInReply || hasText())
        return true;
    // Then one look at the socket. Blank lines alone are left for the next reply, which counts
    // them against MaxReplyLength.
    if (net::ReadableNow(Sock.Fd()) && !FillBuffer()) {
        Disconnect();
        throw EConnClosedGracefully();
    }
    return hasText();
}

void TTCPConnection::SettleReplies()
{
    if (!Sock.Valid())
        return;
    const auto start = Clock::now();
    const auto deadline = DeadlineIn(ReadTimeout);
    TRFCReply reply;
    // Each loop also looks at the clock: a peer that pours out replies never makes a read wait.
    while (FOwed > 0) {
        if (Clock::now() >= deadline || !ReadReplyBy(deadline, reply))
            TimedOutAfter("Waiting for a reply the server still owes", MillisecondsSince(start));
        PayFor(reply);
        ReportReply("Late reply: ", reply);
    }
    if (FLateUntil != Clock::time_point{}) {
        const auto until = std::min(FLateUntil, deadline);
        FLateUntil = {};
        if (Clock::now() < until && ReadReplyBy(until, reply))
            ReportReply("Late reply: ", reply);
        else
            ++FMaybeLate; // it may still come, after the next command was written
    }
    while (ReplyWaiting()) {
        if (Clock::now() >= deadline || !ReadReplyBy(deadline, reply))
            TimedOutAfter("Waiting for the rest of an unasked reply", MillisecondsSince(start));
        ReportStray(reply);
    }
}

bool TTCPConnection::ReadOwedReply(int ms, TRFCReply &reply)
{
    if (!ReadReplyBy(DeadlineIn(std::max(WithinReadTimeout(ms), 1)), reply))
        return false;
    PayFor(reply);
    ReportReply("Late reply: ", reply);
    return true;
}

int TTCPConnection::SettleOwedReplies(int graceMs)
{
    if (!Sock.Valid() || FOwed == 0)
        return 0;
    const auto deadline = DeadlineIn(WithinReadTimeout(graceMs));
    int last = 0;
    try {
        TRFCReply reply;
        while (FOwed > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !ReadOwedReply(static_cast<int>(left), reply)) {
                Disconnect();
                break;
            }
            last = reply.NumericCode;
        }
    } catch (const Exception &) {
        // Whatever broke, the replies can no longer be matched to commands.
        Disconnect();
    }
    return last;
}

void TTCPConnection::WatchInputOf(TTCPConnection &other, std::function<bool()> onInput)
{
    FWatched = &other;
    FOnWatchedInput = std::move(onInput);
    FNextWatchCheck = {};
    // What the other connection has taken in already, with a reply read before the watch began,
    // wakes no wait: it is looked at first.
    FWatchedBufferUnread = true;
}

void TTCPConnection::StopWatching()
{
    FWatched = nullptr;
    FOnWatchedInput = nullptr;
}

void TTCPConnection::RunWatch()
{
    FWatchedBufferUnread = false;
    // The handler may ask to stop, or meet the end of the watched connection.
    if (!FWatched->Sock.Valid() || !FOnWatchedInput() || !FWatched->Sock.Valid())
        StopWatching();
}

void TTCPConnection::CheckWatchInFlow()
{
    if (!FWatched)
        return;
    const auto now = Clock::now();
    if (now < FNextWatchCheck && !FWatchedBufferUnread)
        return;
    // Often enough that a refusal ends the transfer at once, seldom enough to cost nothing.
    FNextWatchCheck = now + std::chrono::milliseconds(50);
    if (!FWatched->Sock.Valid())
        StopWatching();
    else if (FWatchedBufferUnread || net::ReadableNow(FWatched->Sock.Fd()))
        RunWatch();
}

bool TTCPConnection::WaitReady(int fd, bool forWrite, int timeoutMs)
{
    const auto deadline = DeadlineIn(timeoutMs);
    for (;;) {
        if (FWatched && !FWatched->Sock.Valid())
            StopWatching();
        if (FWatched && FWatchedBufferUnread)
            RunWatch();
        int wait = 0;
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            wait = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        if (!FWatched)
            return forWrite ? net::WaitWritable(fd, wait) : net::WaitReadable(fd, wait);
        const int ready = net::WaitEither(fd, forWrite, FWatched->Sock.Fd(), wait);
        if (ready & 2)
            RunWatch();
        if (ready & 1)
            return true;
        // The watch woke the wait, or a rounded poll ended early: the deadline decides.
    }
}

void TTCPConnection::ReadStream(TStream &stream)
{
    if (OnWorkBegin)
        OnWorkBegin(*this, wmRead, 0);
    int64_t total = 0;
    // Bytes that came in with the last line read belong to the stream first.
    if (InStart < InBuffer.size()) {
        stream.Write(InBuffer.data() + InStart, InBuffer.size() - InStart);
        total += static_cast<int64_t>(InBuffer.size() - InStart);
        InBuffer.clear();
        InStart = 0;
    }
    // recv and write rather than splice through a pipe into a file: the splice measured slower
    // (bench/transfer/run.sh), and the page-cache write, not the copy, is what a download costs.
    const size_t block = RecvBufferSize > 0 ? static_cast<size_t>(RecvBufferSize) : 32768;
    std::string buffer(block, '\0');
    while (Sock.Valid()) {
        const ssize_t n = ::recv(Sock.Fd(), buffer.data(), block, MSG_DONTWAIT);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!WaitReady(Sock.Fd(), false, ReadTimeout))
                    TimedOut("Data read");
                continue;
            }
            // A reset is no end of data: what arrived may lack its tail.
            net::ThrowErrno("Data read");
        }
        stream.Write(buffer.data(), static_cast<size_t>(n));
        total += n;
        if (OnWork)
            OnWork(*this, wmRead, total);
        CheckWatchInFlow();
    }
    stream.SetSize(stream.Position());
    if (OnWorkEnd)
        OnWorkEnd(*this, wmRead);
}

void TTCPConnection::WriteStream(TStream &stream, bool fromBeginning)
{
    if (fromBeginning)
        stream.SetPosition(0);
    const int64_t size = stream.Size() - stream.Position();
    if (OnWorkBegin)
        OnWorkBegin(*this, wmWrite, size);
    // read and send rather than sendfile, also from a file: against a server on the same machine
    // the kernel copy measured far slower (bench/transfer/run.sh), the server falling behind and
    // the socket staying full; the two calls per block are not what an upload waits for.
    const size_t block = SendBufferSize > 0 ? static_cast<size_t>(SendBufferSize) : 32768;
    std::string buffer(block, '\0');
    int64_t total = 0;
    while (total < size) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block), size - total));
        const size_t n = stream.Read(buffer.data(), want);
        if (n == 0)
            throw ENoDataToRead();
        Write(buffer.data(), n);
        total += static_cast<int64_t>(n);
        if (OnWork)
            OnWork(*this, wmWrite, total);
        CheckWatchInFlow();
    }
    if (OnWorkEnd)
        OnWorkEnd(*this, wmWrite);
}

std::string TTCPConnection::LocalAddress() const
{
    return Sock.Valid() ? net::LocalIP(Sock.Fd()) : std::string();
}

std::string TTCPConnection::PeerAddress() const
{
    return Sock.Valid() ? net::PeerIP(Sock.Fd()) : std::string();
}

void TTCPClient::Connect(int timeoutMs)
{
    if (Connected())
        throw EAlreadyConnected();
    DoStatus(fsResolving, "Resolving hostname " + Host + ".");
    DoStatus(fsConnecting, "Connecting to " + Host + ".");
    Socket s = net::ConnectTcp(Host, Port, timeoutMs);
    // Commands are small and each waits for its reply: without this, Nagle and delayed
    // acknowledgements would add a stall to every exchange.
    net::SetNoDelay(s.Fd());
    Attach(std::move(s), true);
}

void TSimpleServer::BeginListen()
{
    Listener = net::ListenTcp(BoundIP, BoundPort, 15);
}

std::string TSimpleServer::BindingIP() const
{
    return Listener.Valid() ? net::LocalIP(Listener.Fd()) : std::string();
}

int TSimpleServer::BindingPort() const
{
    return Listener.Valid() ? net::LocalPort(Listener.Fd()) : 0;
}

void TSimpleServer::Listen(const std::string &allowedPeer)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto deadline = start + std::chrono::milliseconds(ReadTimeout);
    const char *what = "Waiting for the server's data connection";
    for (;;) {
        if (!Listener.Valid())
            throw ESocketError(ENOTSOCK, "Accept: the listener is closed");
        int wait = 0;
        if (ReadTimeout > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() <= 0)
                throw EReadTimeout(what, MillisecondsSince(start));
            wait = static_cast<int>(left.count());
        }
        if (!WaitReady(Listener.Fd(), false, wait))
            throw EReadTimeout(what, MillisecondsSince(start));
        Socket s(::accept4(Listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!s.Valid()) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
                continue;
            net::ThrowErrno("Accept");
        }
        // Only the server we talk to may deliver or take our data.
        if (net::PeerIP(s.Fd()) != allowedPeer)
            continue;
        Listener.Close();
        net::SetNoDelay(s.Fd());
        Attach(std::move(s), false);
        return;
    }
}

void TSimpleServer::CloseSocket()
{
    Listener.Close();
    TTCPConnection::CloseSocket();
}
