#include "NetUpdate.h"

#include "Dialogs.h"
#include "ErrorHandler.h"
#include "HttpClient.h"
#include "Latin1.h"
#include "Streams.h"
#include "StringList.h"
#include "TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QShowEvent>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace
{

const std::string ZipSignature("PK\x03\x04", 4);

// Paths travel as the file system's own bytes; only text for the eye goes through Latin-1.
QString PathToQ(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
std::string PathFromQ(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// A whole 64-bit integer or the runtime's conversion error.
int64_t StrToInt64(const std::string &s)
{
    const int64_t a = text::StrToInt64Def(s, 0);
    if (a != text::StrToInt64Def(s, -1))
        throw EConvertError("'" + s + "' is not a valid integer value");
    return a;
}

int ClampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX));
}

void SetLabel(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

std::string ReadInfoFile(const std::string &fileName)
{
    TFileStream file(fileName, TFileMode::fmOpenRead);
    std::string data(static_cast<size_t>(file.Size()), '\0');
    data.resize(file.Read(data.data(), data.size()));
    return data;
}

} // namespace

// ---------------------------------------------------------------- window messages

QEvent::Type TWindowMessage::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject *window, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (window)
        QCoreApplication::postEvent(window, new TWindowMessage(msg, wParam, lParam));
}

bool TMessageWindow::event(QEvent *e)
{
    if (e->type() != TWindowMessage::EventType())
        return QObject::event(e);
    auto &message = static_cast<TWindowMessage &>(*e);
    if (WndProc)
        Guarded([&] { WndProc(message); });
    return true;
}

// ---------------------------------------------------------------- routines

TProgramInfo TProgramInfo::ThisProgram()
{
    return {PathFromQ(QCoreApplication::applicationFilePath()), TARNWICK_VERSION};
}

std::string FileVersionString(std::string_view versionStamp)
{
    if (versionStamp.empty())
        return {};
    unsigned parts[4] = {0, 0, 0, 0};
    size_t count = 0;
    std::string_view rest = versionStamp;
    while (true) {
        const size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        if (count == 4 || part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string_view::npos)
            return {};
        const unsigned value = static_cast<unsigned>(std::stoul(std::string(part)));
        if (value > 0xFFFF)
            return {};
        parts[count++] = value;
        if (dot == std::string_view::npos)
            break;
        rest = rest.substr(dot + 1);
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

// A response head as the client reports it, for example:
//   HTTP/1.1 200 OK
//   Content-Length: 5120
//   Last-Modified: Mon, 15 Jan 2007 10:00:00 GMT
int HttpStatusFromHeaders(std::vector<std::string> &headerLines)
{
    for (auto &line : headerLines) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            line[colon] = '=';
            if (colon + 1 < line.size() && line[colon + 1] == ' ')
                line.erase(colon + 1, 1);
        }
        line = text::UpperCase(line);
    }
    if (headerLines.empty())
        return 0;
    std::string rest = headerLines.front();
    const size_t blank = rest.find(' ');
    if (blank != std::string::npos)
        rest.erase(0, blank + 1);
    const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    return text::StrToInt(rest.substr(0, digits));
}

int64_t HttpContentLength(const std::vector<std::string> &headerLines)
{
    const auto value = text::ValueOf(headerLines, "CONTENT-LENGTH");
    if (!value || value->empty())
        return 0;
    return StrToInt64(*value);
}

std::string HttpLastModified(const std::vector<std::string> &headerLines)
{
    return text::ValueOf(headerLines, "LAST-MODIFIED").value_or("");
}

std::string UrlHostPart(const std::string &url)
{
    const QUrl parsed(ToQ(url), QUrl::TolerantMode);
    QString host = parsed.host();
    if (host.isEmpty())
        return {};
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (parsed.port() != -1)
        host += QLatin1Char(':') + QString::number(parsed.port());
    return FromQ(host);
}

std::string ExeBaseName(const std::string &exeName)
{
    std::string name = exeName.substr(exeName.rfind('/') + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot, 6);
    return name;
}

std::string InfoFileNameOf(const std::string &exeName)
{
    const size_t slash = exeName.rfind('/');
    const size_t dot = exeName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return exeName + ".inf";
    return exeName.substr(0, dot) + ".inf";
}

std::string PackageFileName(const std::string &urlBase)
{
    size_t i = urlBase.size(); // 1-based position of the character looked at
    while (i > 1 && urlBase[i - 1] != '/')
        --i;
    return urlBase.substr(std::min(i, urlBase.size())) + ".zip";
}

// ---------------------------------------------------------------- the dialog

TNetDialog::TNetDialog(const TProgramInfo &program, QWidget *parent) : QWidget(parent), Program(program)
{
    CreateControls();
    FormCreate();
}

TNetDialog::~TNetDialog()
{
    FormDestroy();
}

void TNetDialog::CreateControls()
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(374, 173);
    move(368, 214);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    setFont(font);

    lblCurrVersion = new QLabel(this);
    lblCurrVersion->setTextFormat(Qt::PlainText);
    lblCurrVersion->move(14, 6);

    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setGeometry(0, 173 - 50, 374, 50);
    Panel1 = panel;

    const auto makeButton = [this](int left, const char *caption, const char *hint) {
        auto *button = new QToolButton(Panel1);
        button->setGeometry(left, 24, 120, 22);
        button->setText(QString::fromLatin1(caption));
        button->setToolTip(QString::fromLatin1(hint));
        return button;
    };
    btnInfo = makeButton(6, "New version ?", "Get latest version info\r\nfrom Ostrand server");
    btnDownload = makeButton(126, "Download", "Download new version\r\nfrom Ostrand server");
    btnAbort = makeButton(246, "Abort", "Download new version\r\nfrom Ostrand server");

    pbSize = new QProgressBar(Panel1);
    pbSize->setGeometry(126, 4, 239, 16);
    pbSize->setRange(0, 100);
    pbSize->setValue(0);
    pbSize->setTextVisible(false);

    gbHomeSite = new QGroupBox(QStringLiteral("Home site"), this);
    gbHomeSite->setGeometry(6, 28, 359, 92);
    const auto makeLabel = [this](int top) {
        auto *label = new QLabel(gbHomeSite);
        label->setTextFormat(Qt::PlainText); // the update site's text, never markup
        label->move(8, top);
        return label;
    };
    lblNewVer = makeLabel(20);
    lblFSize = makeLabel(42);
    lblModified = makeLabel(64);

    connect(btnInfo, &QToolButton::clicked, this, [this] { Guarded([this] { btnInfoClick(); }); });
    connect(btnDownload, &QToolButton::clicked, this, [this] { Guarded([this] { btnDownloadClick(); }); });
    connect(btnAbort, &QToolButton::clicked, this, [this] { Guarded([this] { btnAbortClick(); }); });
}

void TNetDialog::FormCreate()
{
    AbortRequested = false;
    RequestPending = false;
    RequestMode = TRequestMode::NoRequest;
    HttpStatus = 200;
    PackageSizeKb = 0;
    BytesReceived = 0;
    LastModified.clear();
    UrlBase.clear();
    RemoteVersion.clear();

    btnDownload->setEnabled(false);
    btnAbort->setEnabled(false);

    HttpCli = std::make_unique<THttpCli>();
    HttpCli->OnHeaderData = [this](THttpCli &sender) { Guarded([&] { HttpCliHeaderData(sender); }); };
    HttpCli->OnDocData = [this](THttpCli &sender, const char *buffer, int64_t len) {
        Guarded([&] { HttpCliDocData(sender, buffer, len); });
    };
    HttpCli->OnRequestDone = [this](THttpCli &sender, THttpRequest rqType, uint16_t error) {
        const QPointer<TNetDialog> self(this);
        bool completed = false;
        Guarded([&] {
            HttpCliRequestDone(sender, rqType, error);
            completed = true;
        });
        // An error out of the HEAD's handling ends the version check that waits for it.
        if (self && !completed && rqType == THttpRequest::Head)
            VersionCheckBroken = true;
    };

    VersionDoc.clear();
    InfoLines.clear();
    HeaderLines.clear();

    LocalVersion = FileVersionString(Program.VersionStamp);
    const std::string baseName = text::LowerCase(ExeBaseName(Program.ExeName));
    setWindowTitle(ToQ(baseName + "   Update"));
    SetLabel(lblCurrVersion, ToQ("Local  " + baseName + "  version:  " + LocalVersion));
}

void TNetDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TNetDialog::FormShow()
{
    InfoFileName = InfoFileNameOf(Program.ExeName);
    if (FileExists(InfoFileName)) {
        InfoLines = text::SplitLines(ReadInfoFile(InfoFileName));
        UrlBase = text::ValueOf(InfoLines, ExeBaseName(Program.ExeName)).value_or("");
    } else if (!SourceURL.empty()) {
        UrlBase = SourceURL;
    } else {
        ErrorBox(QStringLiteral("Information file: ") + PathToQ(InfoFileName) +
                 QStringLiteral(" doesn't exist,\r\nSource URL not defined,\r\nNetUpdate aborted."));
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    }
    if (!UrlBase.empty())
        gbHomeSite->setTitle(ToQ("Home site:  " + UrlHostPart(UrlBase)));
}

void TNetDialog::FormDestroy()
{
    if (HttpCli)
        HttpCli->Abort();
    HttpCli.reset();
    VersionDoc.clear();
    InfoLines.clear();
    HeaderLines.clear();
}

void TNetDialog::SetButtonsEnabled(bool enabled)
{
    btnInfo->setEnabled(enabled);
    btnDownload->setEnabled(enabled);
    btnAbort->setEnabled(!enabled);
}

void TNetDialog::ErrorBox(const QString &text)
{
    Dialogs().MessageBox(this, text, QStringLiteral("Error"), TMsgIcon::Error, TMsgButtons::Ok);
}

std::string TNetDialog::ExeFolder() const
{
    return Program.ExeName.substr(0, Program.ExeName.rfind('/') + 1);
}

void TNetDialog::btnInfoClick()
{
    HttpCli->CheckNotBusy();
    HttpStatus = 200;
    PackageSizeKb = 0;
    LastModified.clear();
    RemoteVersion.clear();
    RequestMode = TRequestMode::VersionRequest;
    HeaderLines.clear();
    VersionCheckBroken = false;

    HttpCli->URL = UrlBase + ".zip";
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
    HttpCli->URL = UrlBase + ".ver";
    HttpCli->Get();
}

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

void TNetDialog::HttpCliHeaderData(THttpCli &Sender)
{
    for (auto &line : text::SplitLines(Sender.LastHeaderLine()))
        HeaderLines.push_back(std::move(line));
}

void TNetDialog::HttpCliDocData(THttpCli &Sender, const char *Buffer, int64_t Len)
{
    const std::string_view block(Buffer, static_cast<size_t>(Len));
    switch (RequestMode) {
    case TRequestMode::VersionRequest:
        VersionDocText += block.substr(0, block.find('\0'));
        break;
    case TRequestMode::DownloadRequest:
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
        break;
    case TRequestMode::NoRequest:
        break;
    }
}

void TNetDialog::HttpCliRequestDone(THttpCli &Sender, THttpRequest RqType, uint16_t Error)
{
    std::string reason;
    if (Error != 0)
        reason = Sender.ReasonText();
    RequestPending = false;
    switch (RequestMode) {
    case TRequestMode::VersionRequest:
        if (!VersionRequestDone(Sender, RqType, Error, reason))
            return;
        break;
    case TRequestMode::DownloadRequest:
        DownloadRequestDone(Sender, Error, reason);
        break;
    case TRequestMode::NoRequest:
        break;
    }
    RequestMode = TRequestMode::NoRequest;
}

bool TNetDialog::VersionRequestDone(THttpCli &Sender, THttpRequest RqType, uint16_t Error, std::string reason)
{
    // The version document counts only when the site answered it with success.
    const int status = Sender.StatusCode();
    if (Error == 0 && RqType == THttpRequest::Get && (status < 200 || status > 299)) {
        Error = static_cast<uint16_t>(status);
        reason =
            "HTTP " + std::to_string(status) + (Sender.StatusText().empty() ? "" : " " + Sender.StatusText());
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

void TNetDialog::DownloadRequestDone(THttpCli &Sender, uint16_t Error, std::string reason)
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

// ---------------------------------------------------------------- the component

TNetUpdate::TNetUpdate(QObject *owner, const TProgramInfo &program)
    : QObject(owner), MessageWindow(std::make_unique<TMessageWindow>())
{
    MessageWindow->WndProc = [this](TWindowMessage &message) { HiddenWindowProc(message); };
    AutoExtract = true;
    SourceURL.clear();
    TargetDir = TTargetDir::TempDir;
    FDialog = std::make_unique<TNetDialog>(program);
    FDialog->setVisible(false);
}

TNetUpdate::~TNetUpdate()
{
    // The window goes first: an update-end message still queued for it is dropped with it.
    MessageWindow.reset();
    FDialog.reset();
}

void TNetUpdate::ShowDialog()
{
    FDialog->NotifyWindow = MessageWindow.get();
    FDialog->AutoExtract = AutoExtract;
    FDialog->SourceURL = SourceURL;
    FDialog->TargetDir = TargetDir;
    if (!FDialog->isVisible())
        FDialog->show();
    FDialog->raise();
    FDialog->activateWindow();
}

void TNetUpdate::HiddenWindowProc(TWindowMessage &Message)
{
    if (Message.Msg == WM_UPDATEEND)
        WMUpdateEnd(Message);
}

void TNetUpdate::WMUpdateEnd(TWindowMessage &Message)
{
    if (!OnUpdateEnd)
        return;
    OnUpdateEnd(*this, FDialog->DownloadFileName,
                static_cast<int32_t>(static_cast<uint32_t>(Message.WParam)));
}
