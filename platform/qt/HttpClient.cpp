/*
 * Fetches a document or its head over HTTP/1.0, with or without TLS, on Qt's event loop. One
 * request runs at a time: Start sets it up, Connect opens a socket for the first address and for
 * each redirection, and socket signals drive Pump, which reads the head, then the body. Data
 * reaches the owner through callbacks that may abort the request, delete the client or run an
 * event loop, so serial and phase are checked after them. Success, failure, timeout and abort all
 * end in Finish, which queues the closing callback; the client stays busy until that is delivered.
 */
#include "HttpClient.h"

#include "Latin1.h"
#include "TextRules.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <charconv>
#include <vector>

namespace
{

// With the limit used up, a further redirection is not an error: EndOfHead treats it as an
// ordinary answer and a GET receives its body.
constexpr int MaxRedirects = 10;
// The most bytes one read takes from the socket, and so the most that one call of OnDocData
// receives.
constexpr int64_t BlockSize = 64 * 1024;

// A socket's error is reported as the base plus Qt's number for it. This keeps the client's own
// timers and a timeout found by the socket on one and the same code.
static_assert(httperrTimeout == httperrTransportBase + QAbstractSocket::SocketTimeoutError);

// 304 is left out, as it sends the client nowhere else; EndOfHead ends such an answer without a
// body.
bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string TrimBlanks(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \t");
    // Text of blanks alone ends here, since substr would throw when given npos as its start.
    if (first == std::string_view::npos)
        return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// The lines of a response head, without their CR LF (or LF alone) and without empty lines.
std::vector<std::string> HeadLines(const std::string &head)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < head.size()) {
        // A last line without LF runs to the end of the text; the step past it then ends the loop.
        size_t end = head.find('\n', at);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

// Where the head ends (just after its empty line), looking only at what came after `from`.
size_t HeadEnd(const std::string &head, size_t from)
{
    // Starts at 1 at the earliest because the byte before is read. In "a\r\n\r\n" the LF at index
    // 4 follows a CR at 3 and an LF at 2, so the result is 5, where the body begins.
    for (size_t i = std::max<size_t>(from, 1); i < head.size(); ++i) {
        if (head[i] != '\n')
            continue;
        if (head[i - 1] == '\n' || (i >= 2 && head[i - 1] == '\r' && head[i - 2] == '\n'))
            return i + 1;
    }
    return std::string::npos;
}

} // namespace

// Takes digits alone, so "-5", "+5" and "5, 5" give nothing, although from_chars by itself would
// read the minus sign. A number beyond 9223372036854775807 overflows int64_t and gives nothing
// either.
std::optional<int64_t> ContentLengthValue(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

THttpClient::THttpClient(QObject *owner) : QObject(owner)
{
    const auto timedOut = [this] {
        // An expiry that is handled after the request has ended must not replace the result Finish
        // has already stored.
        if (FBusy && Phase != TPhase::Ending)
            Fail(httperrTimeout, "Connection timed out (Error #" + std::to_string(httperrTimeout) + ")");
    };
    Inactivity.setSingleShot(true);
    connect(&Inactivity, &QTimer::timeout, this, timedOut);
    TimeLimit.setSingleShot(true);
    connect(&TimeLimit, &QTimer::timeout, this, timedOut);
}

// The callbacks go before the socket does. A completion still queued by Finish does not run
// either, as Qt discards calls posted to a destroyed object.
THttpClient::~THttpClient()
{
    // Nothing of a dropped request may reach the owner while it tears down.
    OnHeaderData = nullptr;
    OnDocData = nullptr;
    OnRequestDone = nullptr;
    DropSocket();
}

void THttpClient::CheckNotBusy() const
{
    // Still true after Abort or a failure until DeliverDone has run, so the earliest place to
    // start the next request is OnRequestDone.
    if (FBusy)
        throw EHttpException("HTTP component is busy");
}

void THttpClient::Head()
{
    Start(THttpRequest::Head);
}

void THttpClient::Get()
{
    Start(THttpRequest::Get);
}

void THttpClient::Start(THttpRequest rq)
{
    CheckNotBusy();
    FBusy = true;
    FRequest = rq;
    // The new number lets code that was waiting in a callback of an earlier request notice that
    // its request is over.
    ++FSerial;
    FRedirects = 0;
    FError = httperrNone;
    FReasonText.clear();
    // Both timers start before Connect, which can fail at once on a bad address and then stops
    // them through Finish. The time limit covers the whole request with its redirections; zero or
    // less means no limit.
    Inactivity.start(InactivityTimeoutMs);
    if (TimeLimitMs > 0)
        TimeLimit.start(TimeLimitMs);
    else
        TimeLimit.stop();
    Connect(QUrl(ToQ(URL), QUrl::TolerantMode));
}

void THttpClient::Connect(const QUrl &url)
{
    // All that belongs to one connection is reset here, for each hop. The redirect count and the
    // time limit belong to the request and are left alone.
    Current = url;
    Phase = TPhase::Connecting;
    FHead.clear();
    FBodyLeft = -1;
    FClosed = false;
    FSocketError = QAbstractSocket::UnknownSocketError;
    FStatusCode = 0;
    FStatusText.clear();
    FContentLength = -1;

    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool web = secure || scheme == QLatin1String("http");
    // A file: address has no host, yet it is no unknown host but no web address at all; one
    // without scheme or host names no host.
    if (!web && (!scheme.isEmpty() || !url.host().isEmpty())) {
        Fail(httperrBadAddress, "Not an http or https address: " + FromQ(url.toString()));
        return;
    }
    if (url.host().isEmpty()) {
        Fail(httperrTransportBase + QAbstractSocket::HostNotFoundError,
             "can't resolve hostname to IP address");
        return;
    }
    if (secure && !QSslSocket::supportsSsl()) {
        const uint16_t code = httperrTransportBase + QAbstractSocket::SslInternalError;
        Fail(code, "can't connect: TLS is not available (Error #" + std::to_string(code) + ")");
        return;
    }

    QTcpSocket *socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    // The socket stops reading from the network while this much waits for us, so that a sender
    // faster than the GUI thread waits instead of filling memory.
    socket->setReadBufferSize(ReadBufferBytes);
    // Set before the signals are connected: each handler compares its own socket with this one, so
    // a late signal of a dropped socket does nothing to the next connection.
    Socket = socket;
    // With TLS the request waits for the end of the handshake, not just for the TCP connection.
    if (secure)
        connect(static_cast<QSslSocket *>(socket), &QSslSocket::encrypted, this, [this, socket] {
            if (socket == Socket)
                SendRequest();
        });
    else
        connect(socket, &QAbstractSocket::connected, this, [this, socket] {
            if (socket == Socket)
                SendRequest();
        });
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
        if (socket == Socket)
            Pump();
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
        if (socket == Socket) {
            // The closing is only noted. Bytes received before it may still lie in the buffer, and
            // Pump reads them before it calls EndOfStream.
            FClosed = true;
            Pump();
        }
    });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) {
                if (socket == Socket) {
                    FClosed = true;
                    FSocketError = error;
                    Pump();
                }
            });
    const QString host = url.host(QUrl::FullyEncoded);
    const quint16 port = static_cast<quint16>(url.port(secure ? 443 : 80));
    if (secure)
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(host, port);
    else
        socket->connectToHost(host, port);
}

void THttpClient::SendRequest()
{
    // Encoded, so that nothing in the address can end the request line or add a header line.
    std::string target = Current.path(QUrl::FullyEncoded).toStdString();
    if (target.empty())
        target = "/";
    if (Current.hasQuery())
        target += "?" + Current.query(QUrl::FullyEncoded).toStdString();
    // Keeps a port given in the address but drops a user name and password: "user:pw@host:8080"
    // becomes "host:8080".
    const std::string host =
        Current.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toStdString();
    const std::string request = std::string(FRequest == THttpRequest::Head ? "HEAD " : "GET ") + target +
                                " HTTP/1.0\r\n"
                                "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                                "User-Agent: Mozilla/3.0 (compatible)\r\n"
                                "Host: " +
                                host + "\r\n\r\n";
    // Pump reads nothing while the phase is Connecting; from here on it takes what arrives as the
    // head.
    Phase = TPhase::Head;
    Socket->write(request.data(), static_cast<qint64>(request.size()));
}

bool THttpClient::StillRunning(const QPointer<THttpClient> &self, uint64_t serial) const
{
    // The pointer is tested first, so that no member is read once a callback has deleted the
    // client. The serial tells a request started meanwhile from the one the caller was working on.
    return self && serial == FSerial && FBusy && Phase != TPhase::Ending;
}

void THttpClient::Pump()
{
    // An owner's handler that runs an event loop of its own brings us back here; the outer pump
    // reads on once the handler has returned, and the socket's bound holds meanwhile.
    if (FPumping) {
        FPumpAgain = true;
        return;
    }
    const QPointer<THttpClient> self(this);
    const uint64_t serial = FSerial;
    FPumping = true;
    do {
        FPumpAgain = false;
        while (Socket && Socket->bytesAvailable() > 0 && (Phase == TPhase::Head || Phase == TPhase::Body)) {
            const QTcpSocket *reading = Socket;
            if (Phase == TPhase::Head)
                ReadHeadPart();
            else
                ReadBodyBlock();
            // The callbacks run inside the two reads above. When this fails, members may be
            // touched only if the client still exists, and the socket may already belong to
            // another request.
            if (!StillRunning(self, serial)) {
                if (self) {
                    FPumping = false;
                    // A request started meanwhile may have data waiting that its signal left to us.
                    if (FPumpAgain)
                        QMetaObject::invokeMethod(this, &THttpClient::Pump, Qt::QueuedConnection);
                }
                return;
            }
            if (Socket != reading)
                break; // a redirection: the next connection reads on its own
        }
    } while (FPumpAgain);
    FPumping = false;
    // Reached with the buffer empty and the connection closed. A body of known length that came in
    // full has already dropped its socket in Deliver and does not get here.
    if (Socket && FClosed && Socket->bytesAvailable() == 0)
        EndOfStream();
}

void THttpClient::ReadHeadPart()
{
    // One byte beyond the bound is enough to know that the head is too long.
    const auto room = static_cast<qint64>(MaxHeadBytes + 1 - FHead.size());
    const QByteArray chunk = Socket->read(std::min<qint64>(room, BlockSize));
    const size_t from = FHead.size() >= 2 ? FHead.size() - 2 : 0;
    FHead.append(chunk.constData(), static_cast<size_t>(chunk.size()));
    const size_t end = HeadEnd(FHead, from);
    // A head of exactly MaxHeadBytes passes. If its empty line ends on the one extra byte, the
    // head is too long and the branch below fails the request.
    if (end != std::string::npos && end <= MaxHeadBytes) {
        // Body bytes that came in the same read as the end of the head; they are copied out before
        // resize cuts them off.
        std::string rest = FHead.substr(end);
        FHead.resize(end);
        EndOfHead(std::move(rest));
    } else if (FHead.size() > MaxHeadBytes) {
        Fail(httperrHeadTooLong,
             "The answer's header is longer than " + std::to_string(MaxHeadBytes / 1024) + " KiB");
    }
}

std::optional<QUrl> THttpClient::RedirectTarget(const std::string &location) const
{
    const QUrl target =
        Current.resolved(QUrl::fromEncoded(QByteArray::fromStdString(location), QUrl::TolerantMode));
    // Only to the web: a file: address would hand the local disk to whoever answers.
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // Never from an encrypted address to a clear one.
    if (Current.scheme().toLower() == QLatin1String("https") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (!target.isValid() || target.host().isEmpty())
        return std::nullopt;
    return target;
}

// A response head as it comes, for example:
//   HTTP/1.0 200 OK
//   Content-Length: 5120
//   Last-Modified: Mon, 15 Jan 2007 10:00:00 GMT
void THttpClient::EndOfHead(std::string rest)
{
    const std::vector<std::string> lines = HeadLines(FHead);
    FHead.clear();
    if (!lines.empty()) {
        // The status: the digits after the first blank, then the reason phrase.
        const std::string &status = lines.front();
        const size_t blank = status.find(' ');
        const size_t digits = blank == std::string::npos ? status.size() : blank + 1;
        // For "HTTP/1.0 404 Not Found" the digits are at 9 to 11 and digitsEnd is 12, giving 404
        // and "Not Found". The min turns npos into the line's length when no reason follows.
        // Without a blank, or with more than three digits, the status stays 0.
        const size_t digitsEnd = std::min(status.find_first_not_of("0123456789", digits), status.size());
        if (digitsEnd > digits && digitsEnd - digits <= 3)
            std::from_chars(status.data() + digits, status.data() + digitsEnd, FStatusCode);
        FStatusText = TrimBlanks(std::string_view(status).substr(digitsEnd));
    }
    // Each length is kept, since two of them, even equal ones, count as unreadable. Of several
    // locations the first filled one counts, of several codings the last.
    std::vector<std::string> lengths;
    std::string coding, location;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t colon = lines[i].find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = text::LowerCase(TrimBlanks(std::string_view(lines[i]).substr(0, colon)));
        std::string value = TrimBlanks(std::string_view(lines[i]).substr(colon + 1));
        if (name == "content-length")
            lengths.push_back(std::move(value));
        else if (name == "transfer-encoding")
            coding = std::move(value);
        else if (name == "location" && location.empty())
            location = std::move(value);
    }
    const std::optional<int64_t> length = lengths.size() == 1 ? ContentLengthValue(lengths[0]) : std::nullopt;
    FContentLength = length.value_or(-1);

    const QPointer<THttpClient> self(this);
    const uint64_t serial = FSerial;
    if (!lines.empty())
        Inactivity.start(InactivityTimeoutMs);
    // Runs for the head of each redirection too, beginning with the status line. Status and length
    // are already stored, and the lines are a local copy, so a callback cannot change what is
    // being walked through.
    for (const auto &line : lines) {
        FLastHeaderLine = line;
        if (OnHeaderData)
            OnHeaderData(*this);
        if (!StillRunning(self, serial))
            return;
    }

    if (IsRedirectStatus(FStatusCode) && FRedirects < MaxRedirects && !location.empty()) {
        if (const auto target = RedirectTarget(location)) {
            // Its body is not the document: the connection goes without reading it.
            DropSocket();
            ++FRedirects;
            Connect(*target);
            return;
        }
    }
    // Tested before coding and length, so that a HEAD, or an answer without a body, does not fail
    // over headers that describe a body it will not read.
    const bool hasBody = FRequest == THttpRequest::Get && !(FStatusCode >= 100 && FStatusCode < 200) &&
                         FStatusCode != 204 && FStatusCode != 304;
    if (!hasBody) {
        DropSocket();
        Finish(httperrNone, {});
        return;
    }
    if (!coding.empty() && text::LowerCase(coding) != "identity") {
        Fail(httperrBadCoding, "The answer's Transfer-Encoding cannot be read: " + coding);
        return;
    }
    if (!lengths.empty() && !length) {
        std::string joined;
        for (const auto &l : lengths)
            joined += (joined.empty() ? "" : ", ") + l;
        Fail(httperrBadLength, "The answer's Content-Length cannot be read: " + joined);
        return;
    }
    Phase = TPhase::Body;
    FBodyLeft = FContentLength;
    // Finished at once, without waiting for the server to close the connection.
    if (FBodyLeft == 0) {
        DropSocket();
        Finish(httperrNone, {});
        return;
    }
    if (!rest.empty()) {
        // Bytes beyond the announced length are not part of the document: with 5 announced and 8
        // at hand, 5 are delivered. A length of -1 means unknown, and nothing is cut.
        if (FBodyLeft >= 0 && static_cast<int64_t>(rest.size()) > FBodyLeft)
            rest.resize(static_cast<size_t>(FBodyLeft));
        Deliver(rest.c_str(), static_cast<int64_t>(rest.size()));
    }
}

void THttpClient::ReadBodyBlock()
{
    // Stops at the announced length: 100000 bytes are read as 65536 and then at most 34464. A read
    // may also return less than was wanted.
    const int64_t want = FBodyLeft >= 0 ? std::min(BlockSize, FBodyLeft) : BlockSize;
    const QByteArray block = Socket->read(want);
    if (!block.isEmpty())
        Deliver(block.constData(), block.size()); // a QByteArray's data is followed by a zero byte
}

void THttpClient::Deliver(const char *data, int64_t len)
{
    // Counted before the callback, so the test below sees the true remainder. An unknown length
    // stays at -1 and so cannot reach 0 here.
    if (FBodyLeft > 0)
        FBodyLeft -= len;
    Inactivity.start(InactivityTimeoutMs);
    const QPointer<THttpClient> self(this);
    const uint64_t serial = FSerial;
    if (OnDocData)
        OnDocData(*this, data, len);
    if (StillRunning(self, serial) && FBodyLeft == 0) {
        DropSocket();
        Finish(httperrNone, {});
    }
}

void THttpClient::EndOfStream()
{
    // If the socket closed without reporting an error, it is treated as closed by the server.
    const QAbstractSocket::SocketError error = FSocketError == QAbstractSocket::UnknownSocketError
                                                   ? QAbstractSocket::RemoteHostClosedError
                                                   : FSocketError;
    if (Phase == TPhase::Body && error == QAbstractSocket::RemoteHostClosedError) {
        if (FBodyLeft < 0) { // a body without a length ends with its connection
            DropSocket();
            Finish(httperrNone, {});
        } else {
            // With 5120 bytes announced and 5000 received, the message speaks of 120 bytes before
            // the 5120.
            Fail(httperrShortBody, "The connection closed " + std::to_string(FBodyLeft) +
                                       " bytes before the " + std::to_string(FContentLength) +
                                       " bytes the answer announced");
        }
        return;
    }
    const auto code = static_cast<uint16_t>(httperrTransportBase + static_cast<int>(error));
    if (error == QAbstractSocket::HostNotFoundError) {
        Fail(code, "can't resolve hostname to IP address");
        return;
    }
    // The socket's own text is taken now, because Fail drops the socket.
    std::string reason = FromQ(Socket->errorString()) + " (Error #" + std::to_string(code) + ")";
    if (Phase == TPhase::Connecting)
        reason = "can't connect: " + reason;
    Fail(code, reason);
}

// Does not call the owner back directly: OnRequestDone follows from the event loop with
// httperrAborted. With no request running, or one already ending, it does nothing.
void THttpClient::Abort()
{
    if (!FBusy || Phase == TPhase::Ending)
        return;
    Fail(httperrAborted, "Connection aborted on request");
}

void THttpClient::Fail(uint16_t error, const std::string &reason)
{
    DropSocket();
    Finish(error, reason);
}

void THttpClient::DropSocket()
{
    if (!Socket)
        return;
    QTcpSocket *socket = Socket;
    // Cleared and disconnected before abort(), which can emit signals of its own; those must not
    // come back into Pump as the end of the stream.
    Socket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater(); // it may be inside one of its own signals
}

void THttpClient::Finish(uint16_t error, const std::string &reason)
{
    // From here StillRunning is false, and timers and Abort leave the stored result alone.
    Phase = TPhase::Ending;
    Inactivity.stop();
    TimeLimit.stop();
    FError = error;
    FReasonText = reason;
    // Queued, so that OnRequestDone does not run inside Get() or Head(), even when the address is
    // refused at once, nor inside a signal of the socket.
    QMetaObject::invokeMethod(
        this, [this, serial = FSerial] { DeliverDone(serial); }, Qt::QueuedConnection);
}

void THttpClient::DeliverDone(uint64_t serial)
{
    if (serial != FSerial || Phase != TPhase::Ending)
        return;
    // Idle and no longer busy before the callback, so that the owner can start its next request
    // from within it. Nothing follows the call, as that request may by then have replaced the
    // state.
    Phase = TPhase::Idle;
    FBusy = false;
    if (OnRequestDone)
        OnRequestDone(*this, FRequest, FError);
}
