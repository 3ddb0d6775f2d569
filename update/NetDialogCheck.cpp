// "New version ?": the HEAD of the package, the wait for it, the version document, and what
// the dialog shows of them.

#include "NetUpdate.h"

#include "Dialogs.h"
#include "HttpClient.h"
#include "Latin1.h"
#include "StringList.h"
#include "TextRules.h"
#include "UpdateHelpers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>

namespace
{

// Far beyond the two or three lines of a version document; what goes on past it is no version
// document, and taking it in would only fill memory.
constexpr int64_t MaxVersionDocBytes = 64 * 1024;
// The failure of a version document past that size; the check posts no code anywhere.
constexpr uint16_t ErrVersionDocTooLong = 2101;

} // namespace

void TNetDialog::btnInfoClick()
{
    HttpCli->CheckNotBusy();
    FailureCode = 0;
    HttpStatus = 200;
    PackageSizeKb = 0;
    LastModified.clear();
    RemoteVersion.clear();
    RequestMode = TRequestMode::VersionRequest;
    HeaderLines.clear();
    VersionCheckBroken = false;

    HttpCli->URL = UrlBase + ".zip";
    HttpCli->TimeLimitMs = VersionCheckTimeLimitMs;
    RequestPending = true;
    HttpCli->Head();

    // Other windows, and this one, keep working while the HEAD runs.
    const QPointer<TNetDialog> self(this);
    while (self && self->RequestPending)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!self || VersionCheckBroken || HttpStatus == 404)
        return;

    HttpCli->CheckNotBusy(); // a download started meanwhile keeps its state
    RequestMode = TRequestMode::VersionRequest;
    VersionDoc.clear();
    VersionDocText.clear();
    VersionDocBytes = 0;
    HttpCli->URL = UrlBase + ".ver";
    HttpCli->TimeLimitMs = VersionCheckTimeLimitMs;
    HttpCli->Get();
}

void TNetDialog::VersionDocData(THttpClient &Sender, const char *Buffer, int64_t Len)
{
    // An answer other than success is not the version document, however long it goes on.
    const int status = Sender.StatusCode();
    if (status < 200 || status > 299) {
        FailRequest(Sender, StatusFailureCode(status), StatusFailureText(Sender));
        return;
    }
    // Counted as received: a stream of zero bytes adds nothing to the text but ends here too.
    VersionDocBytes += Len;
    if (VersionDocBytes > MaxVersionDocBytes) {
        FailRequest(Sender, ErrVersionDocTooLong,
                    "The version document is larger than " + std::to_string(MaxVersionDocBytes / 1024) +
                        " KiB");
        return;
    }
    const std::string_view block(Buffer, static_cast<size_t>(Len));
    VersionDocText += block.substr(0, block.find('\0'));
}

bool TNetDialog::VersionRequestDone(THttpClient &Sender, THttpRequest RqType, uint16_t Error,
                                    std::string reason)
{
    // The version document counts only when the site answered it with success.
    const int status = Sender.StatusCode();
    if (Error == 0 && RqType == THttpRequest::Get && (status < 200 || status > 299)) {
        Error = StatusFailureCode(status);
        reason = StatusFailureText(Sender);
    }
    if (Error != 0) {
        ErrorBox(ToQ("Get version error:\r\n" + reason));
        return true;
    }
    if (RqType == THttpRequest::Head) {
        HttpStatus = HttpStatusFromHeaders(HeaderLines);
        if (HttpStatus == 404) {
            Dialogs().MessageBox(this,
                                 ToQ("HTTP error: " + std::to_string(HttpStatus) + "\r\nRequest aborted."),
                                 QStringLiteral("Error"), TMsgIcon::Error, TMsgButtons::No);
            return false;
        }
        PackageSizeKb = HttpContentLength(HeaderLines) / 1024;
        LastModified = HttpLastModified(HeaderLines);
    } else {
        VersionDoc = text::SplitLines(VersionDocText);
    }

    RemoteVersion = text::ValueOf(VersionDoc, "version").value_or("");
    if (RemoteVersion.empty())
        RemoteVersion = "Unknown";
    SetLabel(lblNewVer, ToQ("Program file version:  " + RemoteVersion));
    // The size from the document of this check, not of an earlier one.
    if (RqType == THttpRequest::Get && PackageSizeKb == 0 && VersionDoc.size() == 2) {
        const std::string size = text::ValueOf(VersionDoc, "size").value_or("");
        PackageSizeKb = size.empty() ? 0 : StrToInt64(size) / 1024;
    }
    SetLabel(lblFSize, ToQ("ZIP file size:  " + std::to_string(PackageSizeKb) + " Kb"));
    if (!LastModified.empty())
        SetLabel(lblModified, ToQ("Last modified:  " + text::LowerCase(LastModified)));
    btnDownload->setEnabled(RemoteVersion != LocalVersion);
    // A bar whose maximum is 0 turns into a busy indicator; without a size it is to stay empty.
    pbSize->setMaximum(std::max(1, ClampToInt(PackageSizeKb)));
    pbSize->setValue(0);
    return true;
}
