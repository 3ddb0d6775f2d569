#pragma once
// A small event-driven HTTP client on the GUI thread: HEAD and GET, reported through three
// events (each header line, each block of the body, the end of the request). The end of a
// request is always reported later, from the event loop, never inside the call that started or
// aborted it, and exactly once per request.

#include "Exceptions.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// Raised when a request is started while another one runs.
class EHttpException : public Exception
{
public:
    using Exception::Exception;
};

enum class THttpRequest { Head, Get };

// Error codes of a failed request. A request whose exchange completed ends with 0 whatever its
// status code; the failures of the transport carry httperrTransportBase + the toolkit's network
// error number.
constexpr uint16_t httperrNone = 0;
constexpr uint16_t httperrAborted = 3;
constexpr uint16_t httperrTransportBase = 1000;

class THttpClient : public QObject
{
public:
    explicit THttpClient(QObject *owner = nullptr);
    ~THttpClient() override;
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    // Full address of the next request, 8-bit as it was typed.
    std::string URL;
    // A request that receives nothing for this long fails, so that no wait is endless.
    int InactivityTimeoutMs = 60000;

    std::function<void(THttpClient &Sender)> OnHeaderData;
    std::function<void(THttpClient &Sender, const char *Buffer, int64_t Len)> OnDocData;
    std::function<void(THttpClient &Sender, THttpRequest RqType, uint16_t Error)> OnRequestDone;

    // Start a request without waiting; raise EHttpException "HTTP component is busy" while one
    // runs (from its start until its request-done event has been called).
    void Head();
    void Get();
    // Drops the running request; it then ends with httperrAborted and "Connection aborted on
    // request". Without a running request nothing happens.
    void Abort();

    bool Busy() const { return FBusy; }
    // Raises the busy error when a request runs, for callers that must refuse before they
    // change anything of their own.
    void CheckNotBusy() const;

    // The header line just reported (valid during OnHeaderData).
    const std::string &LastHeaderLine() const { return FLastHeaderLine; }
    // Why the latest request failed; empty after a request that did not.
    const std::string &ReasonText() const { return FReasonText; }
    // Of the final response of the latest request (after redirections): its status code (0 when
    // no response came), its reason phrase and its Content-Length (-1 when it sent none).
    int StatusCode() const { return FStatusCode; }
    const std::string &StatusText() const { return FStatusText; }
    int64_t ContentLength() const { return FContentLength; }

private:
    void Start(THttpRequest rq);
    void Send(const QUrl &url);
    void ReportHeaders();
    void ReadBody();
    void ReplyFinished();
    void InactivityTimedOut();
    // Stops the reply without any of its signals reaching us again.
    void DropReply();
    // Ends the request: its request-done event follows from the event loop.
    void Finish(uint16_t error, const std::string &reason);
    void DeliverDone(uint64_t serial);
    bool WillFollowRedirect() const;

    QNetworkAccessManager *Manager; // owned as a child
    QPointer<QNetworkReply> Reply;
    QTimer Inactivity;
    THttpRequest FRequest = THttpRequest::Get;
    bool FBusy = false;
    bool FEnding = false;
    bool FHeadersReported = false;
    uint64_t FSerial = 0;
    int FRedirects = 0;
    uint16_t FError = 0;
    std::string FLastHeaderLine;
    std::string FReasonText;
    int FStatusCode = 0;
    std::string FStatusText;
    int64_t FContentLength = -1;
};
