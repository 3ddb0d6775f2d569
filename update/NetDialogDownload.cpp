// "Download" and "Abort": the package fetched into a temporary file beside the target, checked,
// then put in place and opened or reported.

#include "NetUpdate.h"

#include "Dialogs.h"
#include "Exceptions.h"
#include "HttpClient.h"
#include "Latin1.h"
#include "UpdateHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QSaveFile>
#include <QToolButton>

namespace
{

const std::string ZipSignature("PK\x03\x04", 4);

} // namespace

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

    // A link under the package's name would have the package written over whatever it points at,
    // which in a shared temporary folder is anybody's choice.
    if (QFileInfo(PathToQ(DownloadFileName)).isSymLink())
        throw EFCreateError("Cannot create file " + DownloadFileName + ": it is a symbolic link");
    auto file = std::make_unique<QSaveFile>(PathToQ(DownloadFileName));
    if (!file->open(QIODevice::WriteOnly))
        throw EFCreateError("Cannot create file " + DownloadFileName + ": " + FromQ(file->errorString()));
    PackageFile = std::move(file);
    PackageStart.clear();
    WriteError.clear();

    SetButtonsEnabled(false);
    HttpCli->URL = UrlBase + ".zip";
    HttpCli->Get();
}

void TNetDialog::btnAbortClick()
{
    AbortRequested = true;
}

void TNetDialog::DownloadDocData(THttpClient &Sender, const char *Buffer, int64_t Len)
{
    const std::string_view block(Buffer, static_cast<size_t>(Len));
    if (AbortRequested) {
        Sender.Abort();
        SetButtonsEnabled(true);
        return;
    }
    if (!PackageFile || !WriteError.empty())
        return;
    if (PackageStart.size() < ZipSignature.size())
        PackageStart += block.substr(0, ZipSignature.size() - PackageStart.size());
    if (PackageFile->write(Buffer, Len) != Len) {
        WriteError = "Cannot write " + DownloadFileName + ": " + FromQ(PackageFile->errorString());
        Sender.Abort();
        return;
    }
    BytesReceived += Len;
    if (PackageSizeKb > 0)
        pbSize->setValue(std::min(ClampToInt(BytesReceived / 1024), pbSize->maximum()));
}

void TNetDialog::DownloadRequestDone(THttpClient &Sender, uint16_t Error, std::string reason)
{
    // What makes a good package: a completed exchange, a 2xx answer, every byte it announced,
    // the zip signature, and the file in place.
    uint16_t code = Error;
    if (!WriteError.empty()) {
        code = ErrPackageWrite;
        reason = WriteError;
    } else if (code == 0) {
        const int status = Sender.StatusCode();
        const int64_t expected = Sender.ContentLength();
        if (status < 200 || status > 299) {
            code = status > 0 ? static_cast<uint16_t>(status) : ErrPackageIncomplete;
            reason = "HTTP " + std::to_string(status) +
                     (Sender.StatusText().empty() ? "" : " " + Sender.StatusText());
        } else if (expected >= 0 && BytesReceived != expected) {
            code = ErrPackageIncomplete;
            reason = "Package incomplete: " + std::to_string(BytesReceived) + " of " +
                     std::to_string(expected) + " bytes received";
        } else if (PackageStart != ZipSignature) {
            code = ErrPackageNotZip;
            reason = "The package is not a zip file";
        }
    }
    if (PackageFile) {
        if (code == 0 && !PackageFile->commit()) {
            code = ErrPackageSave;
            reason = "Cannot save " + DownloadFileName + ": " + FromQ(PackageFile->errorString());
        }
        if (code != 0)
            PackageFile->cancelWriting(); // the temporary file goes, the target stays as it was
        PackageFile.reset();
    }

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
