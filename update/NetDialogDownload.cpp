// "Download" and "Abort": the package fetched into a file of its own beside the target, proven a
// whole zip archive from a 200 answer before it replaces the target, then opened or reported.

#include "NetUpdate.h"

#include "Dialogs.h"
#include "HttpClient.h"
#include "Latin1.h"
#include "PackageFile.h"
#include "UpdateHelpers.h"

#include <QDir>
#include <QProgressBar>
#include <QToolButton>

void TNetDialog::btnDownloadClick()
{
    HttpCli->CheckNotBusy();
    RequestMode = TRequestMode::DownloadRequest;
    AbortRequested = false;
    BytesReceived = 0;

    const std::string packageName = PackageFileName(UrlBase);
    DownloadFileName = ExeFolder() + packageName;
    if (TargetDir == TTargetDir::TempDir) {
        std::string temp = PathFromQ(QDir::tempPath());
        if (!temp.empty()) {
            if (temp.back() != '/')
                temp += '/';
            DownloadFileName = temp + packageName;
        }
    }
    if (TargetDir == TTargetDir::SaveAsDir) {
        const size_t slash = DownloadFileName.rfind('/');
        const auto chosen = Dialogs().SaveFileName(
            this, QStringLiteral("Save downloaded file as"), PathToQ(DownloadFileName.substr(0, slash + 1)),
            PathToQ(DownloadFileName.substr(slash + 1)), QStringLiteral("Zip file (*.ZIP);;Any file (*.*)"));
        if (!chosen)
            return;
        DownloadFileName = PathFromQ(*chosen);
        const std::string chosenName = DownloadFileName.substr(DownloadFileName.rfind('/') + 1);
        if (chosenName.find('.') == std::string::npos)
            DownloadFileName += ".zip";
    }

    PackageFile = std::make_unique<TPackageFile>(DownloadFileName);
    FailureCode = 0;

    SetButtonsEnabled(false);
    HttpCli->URL = UrlBase + ".zip";
    // A package of any size may take its time, as long as it keeps coming.
    HttpCli->TimeLimitMs = 0;
    HttpCli->Get();
}

void TNetDialog::btnAbortClick()
{
    AbortRequested = true;
    // At whatever stage the download is, also before its first block or while a header or a
    // redirection is under way: waiting for a block could be waiting for ever. The buttons follow
    // when the request has ended: until then the client is still busy.
    if (RequestMode == TRequestMode::DownloadRequest && HttpCli->Busy())
        HttpCli->Abort();
}

void TNetDialog::DownloadDocData(THttpClient &Sender, const char *Buffer, int64_t Len)
{
    // Nothing of an answer other than 200 is the package: it ends here, however long it goes on.
    if (Sender.StatusCode() != 200) {
        FailRequest(Sender, StatusFailureCode(Sender.StatusCode()), StatusFailureText(Sender));
        return;
    }
    if (!PackageFile)
        return;
    if (!PackageFile->Write(Buffer, static_cast<size_t>(Len))) {
        FailRequest(Sender, ErrPackageWrite,
                    "Cannot write " + DownloadFileName + ": " + PackageFile->ErrorText());
        return;
    }
    BytesReceived += Len;
    if (PackageSizeKb > 0)
        pbSize->setValue(std::min(ClampToInt(BytesReceived / 1024), pbSize->maximum()));
}

void TNetDialog::DownloadRequestDone(THttpClient &Sender, uint16_t Error, std::string reason)
{
    // A good package: a completed exchange, a final answer of 200, every byte it announced (the
    // client fails the request otherwise), a whole zip archive, and the file in place.
    uint16_t code = Error;
    if (code == 0 && Sender.StatusCode() != 200) {
        code = StatusFailureCode(Sender.StatusCode());
        reason = StatusFailureText(Sender);
    }
    if (code == 0 && PackageFile) {
        switch (PackageFile->Check()) {
        case TZipCheck::Whole:
            break;
        case TZipCheck::NotZip:
            code = ErrPackageNotZip;
            reason = "The package is not a zip file";
            break;
        case TZipCheck::NoEndRecord:
            code = ErrPackageIncomplete;
            reason = "The package is incomplete: its zip archive has no end record";
            break;
        }
    }
    if (code == 0 && PackageFile && !PackageFile->Commit()) {
        code = ErrPackageSave;
        reason = "Cannot save " + DownloadFileName + ": " + PackageFile->ErrorText();
    }
    PackageFile.reset(); // the temporary file goes unless it became the package

    SetButtonsEnabled(true);
    if (code == 0) {
        if (AutoExtract) {
            if (!Dialogs().ShellOpen(PathToQ(DownloadFileName)))
                ErrorBox(QStringLiteral("Cannot open ") + PathToQ(DownloadFileName) +
                         QStringLiteral("\r\nTry to extract it manually."));
        } else {
            Dialogs().MessageBox(this, QStringLiteral("Update file saved to:  ") + PathToQ(DownloadFileName),
                                 QStringLiteral("Information"), TMsgIcon::Information, TMsgButtons::Ok);
        }
    } else {
        pbSize->setValue(0);
        btnDownload->setEnabled(false);
        ErrorBox(ToQ("Download error:\r\n" + reason));
    }
    PostWindowMessage(NotifyWindow, WM_UPDATEEND, code, 0);
}
