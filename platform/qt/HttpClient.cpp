#include "HttpClient.h"

#include "Latin1.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace
{

constexpr int MaxRedirects = 10;
constexpr qint64 BlockSize = 64 * 1024;

bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The toolkit turns 4xx and 5xx answers into errors of its own; for us such an exchange has
// completed, and the caller judges the status.
bool ExchangeCompleted(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError err = reply.error();
    if (err == QNetworkReply::NoError)
        return true;
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    return answered && err >= QNetworkReply::ContentAccessDenied && err != QNetworkReply::ProtocolFailure;
}

std::string TransportReason(QNetworkReply::NetworkError err, const QString &description, uint16_t code)
{
    if (err == QNetworkReply::HostNotFoundError)
        return "can't resolve hostname to IP address";
    std::string reason = FromQ(description) + " (Error #" + std::to_string(code) + ")";
    if (err == QNetworkReply::ConnectionRefusedError)
        reason = "can't connect: " + reason;
    return reason;
}

} // namespace

THttpClient::THttpClient(QObject *owner) : QObject(owner), Manager(new QNetworkAccessManager(this))
{
    Inactivity.setSingleShot(true);
    connect(&Inactivity, &QTimer::timeout, this, &THttpClient::InactivityTimedOut);
}

THttpClient::~THttpClient()
{
    // Nothing of a dropped request may reach the owner while it tears down.
    OnHeaderData = nullptr;
    OnDocData = nullptr;
    OnRequestDone = nullptr;
    DropReply();
}

void THttpClient::CheckNotBusy() const
{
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
    FEnding = false;
    FRequest = rq;
    ++FSerial;
    FRedirects = 0;
    FError = httperrNone;
    FReasonText.clear();
    Send(QUrl(ToQ(URL), QUrl::TolerantMode));
}

void THttpClient::Send(const QUrl &url)
{
    FHeadersReported = false;
    FStatusCode = 0;
    FStatusText.clear();
    FContentLength = -1;

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible)");
    // Bytes as the server stores them: a transparently unpacked body would not match its
    // Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    // Redirections are followed here, so that the header lines of every response are reported.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkReply *reply = FRequest == THttpRequest::Head ? Manager->head(request) : Manager->get(request);
    Reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == Reply) {
            Inactivity.start();
            ReportHeaders();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == Reply)
            ReadBody();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply] {
        if (reply == Reply)
            Inactivity.start();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == Reply)
            ReplyFinished();
    });
    Inactivity.start(InactivityTimeoutMs);
}

void THttpClient::ReportHeaders()
{
    if (FHeadersReported || !Reply)
        return;
    const QVariant status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return; // no response yet
    FHeadersReported = true;
    FStatusCode = status.toInt();
    FStatusText = FromQ(Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    bool lengthOk = false;
    const qlonglong length = Reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthOk);
    FContentLength = lengthOk && length >= 0 ? length : -1;

    std::vector<std::string> lines;
    lines.push_back("HTTP/1.1 " + std::to_string(FStatusCode) +
                    (FStatusText.empty() ? "" : " " + FStatusText));
    for (const auto &[name, value] : Reply->rawHeaderPairs())
        lines.push_back(name.toStdString() + ": " + value.toStdString());

    const QPointer<THttpClient> self(this);
    const uint64_t serial = FSerial;
    for (auto &line : lines) {
        if (line.empty())
            continue;
        FLastHeaderLine = std::move(line);
        if (OnHeaderData)
            OnHeaderData(*this);
        if (!self || serial != FSerial || FEnding)
            return;
    }
}

bool THttpClient::WillFollowRedirect() const
{
    if (!Reply || !IsRedirectStatus(FStatusCode) || FRedirects >= MaxRedirects)
        return false;
    const QByteArray location = Reply->rawHeader("Location");
    if (location.isEmpty())
        return false;
    const QUrl target = Reply->url().resolved(QUrl::fromEncoded(location));
    // Only to the web: a file: address would hand the local disk to whoever answers.
    const QString scheme = target.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // Never from an encrypted address to a clear one.
    const bool downgrade =
        Reply->url().scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https");
    return target.isValid() && !downgrade;
}

void THttpClient::ReadBody()
{
    ReportHeaders();
    if (FEnding || !Reply)
        return;
    if (WillFollowRedirect()) {
        Reply->readAll(); // the body of a redirection is not the document
        return;
    }
    const QPointer<THttpClient> self(this);
    const uint64_t serial = FSerial;
    while (Reply && Reply->bytesAvailable() > 0) {
        const QByteArray block = Reply->read(BlockSize);
        if (block.isEmpty())
            break;
        Inactivity.start();
        if (OnDocData)
            OnDocData(*this, block.constData(), block.size());
        if (!self || serial != FSerial || FEnding)
            return;
    }
}

void THttpClient::ReplyFinished()
{
    ReadBody();
    if (FEnding || !Reply)
        return;
    if (WillFollowRedirect()) {
        const QUrl target = Reply->url().resolved(QUrl::fromEncoded(Reply->rawHeader("Location")));
        ++FRedirects;
        DropReply();
        Send(target);
        return;
    }
    if (ExchangeCompleted(*Reply)) {
        DropReply();
        Finish(httperrNone, {});
        return;
    }
    const QNetworkReply::NetworkError err = Reply->error();
    const auto code = static_cast<uint16_t>(httperrTransportBase + static_cast<int>(err));
    const std::string reason = TransportReason(err, Reply->errorString(), code);
    DropReply();
    Finish(code, reason);
}

void THttpClient::InactivityTimedOut()
{
    if (!FBusy || FEnding)
        return;
    DropReply();
    const auto code = static_cast<uint16_t>(httperrTransportBase + QNetworkReply::TimeoutError);
    Finish(code, "Connection timed out (Error #" + std::to_string(code) + ")");
}

void THttpClient::Abort()
{
    if (!FBusy || FEnding)
        return;
    DropReply();
    Finish(httperrAborted, "Connection aborted on request");
}

void THttpClient::DropReply()
{
    Inactivity.stop();
    if (!Reply)
        return;
    QNetworkReply *reply = Reply;
    Reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

void THttpClient::Finish(uint16_t error, const std::string &reason)
{
    FEnding = true;
    FError = error;
    FReasonText = reason;
    QMetaObject::invokeMethod(
        this, [this, serial = FSerial] { DeliverDone(serial); }, Qt::QueuedConnection);
}

void THttpClient::DeliverDone(uint64_t serial)
{
    if (serial != FSerial || !FEnding)
        return;
    FBusy = false;
    FEnding = false;
    if (OnRequestDone)
        OnRequestDone(*this, FRequest, FError);
}
