#include "TcpConnection.h"

#include "Exceptions.h"
#include "TextRules.h"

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
    Sock.Close();
    InBuffer.clear();
    InStart = 0;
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
    Disconnect();
    throw EReadTimeout(what + " timed out after " + std::to_string(ReadTimeout) + " ms.");
}

void TTCPConnection::LineTooLong()
{
    // The rest of the line would be taken for the next reply, and every reply after it for the
    // one before: the connection is closed, as after a time-out.
    Disconnect();
    throw EReadLnMaxLineLengthExceeded();
}

bool TTCPConnection::FillBuffer()
{
    CheckConnected();
    if (!net::WaitReadable(Sock.Fd(), ReadTimeout))
        TimedOut("Read");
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
        if (err == ECONNRESET)
            return false;
        // The connection is of no further use, and must not pass for an open one.
        Disconnect();
        net::ThrowErrno(err, "Read");
    }
}

std::string TTCPConnection::ReadLn()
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
            std::string line = InBuffer.substr(InStart, end - InStart);
            InStart = lf + 1;
            return line;
        }
        const size_t pending = InBuffer.size() - InStart;
        if (pending > MaxLineLength) {
            if (MaxLineAction == maException)
                LineTooLong();
            std::string line = InBuffer.substr(InStart, MaxLineLength);
            InStart += MaxLineLength;
            return line;
        }
        // FillBuffer may move the pending bytes to the front of the buffer.
        const bool more = FillBuffer();
        scanned = InStart + pending;
        if (!more) {
            // The peer closed. A last line without its LF still counts as a line.
            if (InStart < InBuffer.size()) {
                std::string line = InBuffer.substr(InStart);
                InStart = InBuffer.size();
                return line;
            }
            Disconnect();
            throw EConnClosedGracefully();
        }
    }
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
                if (!net::WaitWritable(Sock.Fd(), ReadTimeout))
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
}

// A reply as servers write it, e.g.
//   220-Welcome
//   220-second line
//   220 ready
// Lines are trimmed and blank ones skipped; a multi-line reply ends at "<code> " or at a line
// shorter than four characters.
int TTCPConnection::GetResponse(const std::vector<int> &accepted)
{
    std::string first;
    do
        first = text::Trim(ReadLn());
    while (first.empty());

    TRFCReply reply;
    reply.TextCode = first.substr(0, 3);
    reply.NumericCode = text::StrToIntDef(reply.TextCode, 0);
    reply.Text.push_back(text::Copy(first, 5));
    if (first.size() >= 4 && first[3] == '-') {
        const std::string end = reply.TextCode + " ";
        size_t length = first.size();
        for (;;) {
            const std::string line = text::Trim(ReadLn());
            // Blank lines count too: a peer could send them without end.
            length += line.size() + 1;
            if (length > MaxReplyLength) {
                Disconnect();
                throw EReplyTooLong();
            }
            if (line.empty())
                continue;
            reply.Text.push_back(text::Copy(line, 5));
            if (line.size() < 4 || line.compare(0, end.size(), end) == 0)
                break;
        }
    }
    LastCmdResult = reply;

    if (!accepted.empty()) {
        bool ok = false;
        for (int c : accepted)
            ok = ok || c == reply.NumericCode;
        if (!ok) {
            std::string message;
            for (size_t i = 0; i < reply.Text.size(); ++i)
                message += (i ? "\n" : "") + reply.Text[i];
            throw EProtocolReplyError(reply.NumericCode, message);
        }
    }
    return reply.NumericCode;
}

int TTCPConnection::SendCmd(const std::string &command, const std::vector<int> &accepted)
{
    WriteLn(command);
    return GetResponse(accepted);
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
                if (!net::WaitReadable(Sock.Fd(), ReadTimeout))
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
    const auto deadline = clock::now() + std::chrono::milliseconds(ReadTimeout);
    for (;;) {
        if (!Listener.Valid())
            throw ESocketError(ENOTSOCK, "Accept: the listener is closed");
        int wait = 0;
        if (ReadTimeout > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() <= 0)
                throw EReadTimeout("Timed out waiting for the server's data connection.");
            wait = static_cast<int>(left.count());
        }
        if (!net::WaitReadable(Listener.Fd(), wait))
            throw EReadTimeout("Timed out waiting for the server's data connection.");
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
