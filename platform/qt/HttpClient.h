#pragma once
// A small event-driven HTTP/1.0 client on the GUI thread: HEAD and GET, reported through three
// events (each header line, each block of the body, the end of the request). The end of a
// request is always reported later, from the event loop, never inside the call that started or
// aborted it, and exactly once per request.
//
// Every answer is bounded: a response head beyond MaxHeadBytes fails the request, the socket
// holds at most ReadBufferBytes that the owner has not taken yet (the sender waits meanwhile),
// and a redirection's body is never read.

#include "Exceptions.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QTcpSocket;

// Raised when a request is started while another one runs.
class EHttpException : public Exception
{
public:
    using Exception::Exception;
};

enum class THttpRequest { Head, Get };

// Error codes of a failed request. A request whose exchange completed ends with 0 whatever its
// status code.
constexpr uint16_t httperrNone = 0;
constexpr uint16_t httperrAborted = 3;
// The socket's failures: this base + the toolkit's socket error number.
constexpr uint16_t httperrTransportBase = 1000;
constexpr uint16_t httperrTimeout = httperrTransportBase + 5; // nothing reached the owner in time
// Answers that break HTTP's rules.
constexpr uint16_t httperrHeadTooLong = 1101; // the head did not end within MaxHeadBytes
constexpr uint16_t httperrBadLength = 1102;   // a Content-Length that is not one number
constexpr uint16_t httperrShortBody = 1103;   // the connection closed before the announced end
constexpr uint16_t httperrBadCoding = 1104;   // a transfer coding an HTTP/1.0 client cannot read
constexpr uint16_t httperrBadAddress = 1105;  // neither http: nor https:

// The value of a Content-Length field (blanks around it already taken off): one non-negative
// decimal number that fits 63 bits; nothing for anything else ("40960, 40960", "-1", "0xA000").
std::optional<int64_t> ContentLengthValue(std::string_view text);

class THttpClient : public QObject
{
public:
    static constexpr size_t MaxHeadBytes = 64 * 1024;
    static constexpr int64_t ReadBufferBytes = 1024 * 1024;

    explicit THttpClient(QObject *owner = nullptr);
    ~THttpClient() override;
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // Full address of the next request, 8-bit as it was typed.
    std::string URL;
    // A request fails when for this long nothing of it has reached the owner (no header lines,
    // no block of the body), so that no wait is endless.
    int InactivityTimeoutMs = 60000;
    // A request fails when it has not ended this long after it started, its redirections
    // included; 0 or less sets no such bound. For answers of a few lines, which a site could
    // otherwise trickle out for ever, one byte at a time, within the inactivity bound.
    int TimeLimitMs = 0;

    std::function<void(THttpClient &Sender)> OnHeaderData;
    std::function<void(THttpClient &Sender, const char *Buffer, int64_t Len)> OnDocData;
    std::function<void(THttpClient &Sender, THttpRequest RqType, uint16_t Error)> OnRequestDone;

    // Start a request without waiting; raise EHttpException "HTTP component is busy" while one
    // runs (from its start until its request-done event has been called).
    void Head();
    void Get();
    // Drops the running request at whatever stage it is; it then ends with httperrAborted and
    // "Connection aborted on request". Without a running request nothing happens.
    void Abort();

    bool Busy() const { return FBusy; }
    // Raises the busy error when a request runs, for callers that must refuse before they
    // change anything of their own.
    void CheckNotBusy() const;

    // The header line just reported (valid during OnHeaderData), as the server sent it.
    const std::string &LastHeaderLine() const { return FLastHeaderLine; }
    // Why the latest request failed; empty after a request that did not.
    const std::string &ReasonText() const { return FReasonText; }
    // Of the latest response (the final one once the request has ended): its status code (0
    // when no response came or its status line has no number), its reason phrase and its
    // Content-Length (-1 when it sent none).
    int StatusCode() const { return FStatusCode; }
    const std::string &StatusText() const { return FStatusText; }
    int64_t ContentLength() const { return FContentLength; }

private:
    enum class TPhase { Idle, Connecting, Head, Body, Ending };

    void Start(THttpRequest rq);
    void Connect(const QUrl &url);
    void SendRequest();
    // Reads what the socket holds, then handles its end; every socket signal comes here.
    void Pump();
    void ReadHeadPart();
    void ReadBodyBlock();
    void EndOfHead(std::string rest);
    std::optional<QUrl> RedirectTarget(const std::string &location) const;
    void Deliver(const char *data, int64_t len);
    void EndOfStream();
    void Fail(uint16_t error, const std::string &reason);
    // Closes the connection without any of its signals reaching us again.
    void DropSocket();
    // Ends the request: its request-done event follows from the event loop.
    void Finish(uint16_t error, const std::string &reason);
    void DeliverDone(uint64_t serial);
    // True while the request that was running when `serial` was taken still runs, on `self`.
    bool StillRunning(const QPointer<THttpClient> &self, uint64_t serial) const;

    QPointer<QTcpSocket> Socket; // a child; deleted later once dropped
    QTimer Inactivity;
    QTimer TimeLimit;
    QUrl Current;
    TPhase Phase = TPhase::Idle;
    THttpRequest FRequest = THttpRequest::Get;
    bool FBusy = false;
    bool FPumping = false;
    bool FPumpAgain = false;
    bool FClosed = false;
    QAbstractSocket::SocketError FSocketError = QAbstractSocket::UnknownSocketError;
    uint64_t FSerial = 0;
    int FRedirects = 0;
    std::string FHead;
    int64_t FBodyLeft = -1; // bytes still to come, -1: until the connection closes
    uint16_t FError = 0;
    std::string FLastHeaderLine;
    std::string FReasonText;
    int FStatusCode = 0;
    std::string FStatusText;
    int64_t FContentLength = -1;
};
