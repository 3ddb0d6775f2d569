// The update dialog as a form: its controls, creation, showing and destruction, and the HTTP
// client's three events, which go to the version check or the download by the request's mode.

#include "NetUpdate.h"

#include "Dialogs.h"
#include "ErrorHandler.h"
#include "HttpClient.h"
#include "Latin1.h"
#include "PackageFile.h"
#include "Streams.h"
#include "StringList.h"
#include "TextRules.h"
#include "UpdateHelpers.h"

#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QProgressBar>
#include <QShowEvent>
#include <QToolButton>

namespace
{

std::string ReadInfoFile(const std::string &fileName)
{
    TFileStream file(fileName, TFileMode::fmOpenRead);
    std::string data(static_cast<size_t>(file.Size()), '\0');
    data.resize(file.Read(data.data(), data.size()));
    return data;
}

} // namespace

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

    HttpCli = std::make_unique<THttpClient>();
    HttpCli->OnHeaderData = [this](THttpClient &sender) { Guarded([&] { HttpCliHeaderData(sender); }); };
    HttpCli->OnDocData = [this](THttpClient &sender, const char *buffer, int64_t len) {
        Guarded([&] { HttpCliDocData(sender, buffer, len); });
    };
    HttpCli->OnRequestDone = [this](THttpClient &sender, THttpRequest rqType, uint16_t error) {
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

void TNetDialog::HttpCliHeaderData(THttpClient &Sender)
{
    for (auto &line : text::SplitLines(Sender.LastHeaderLine()))
        HeaderLines.push_back(std::move(line));
}

void TNetDialog::HttpCliDocData(THttpClient &Sender, const char *Buffer, int64_t Len)
{
    switch (RequestMode) {
    case TRequestMode::VersionRequest:
        VersionDocData(Sender, Buffer, Len);
        break;
    case TRequestMode::DownloadRequest:
        DownloadDocData(Sender, Buffer, Len);
        break;
    case TRequestMode::NoRequest:
        break;
    }
}

void TNetDialog::FailRequest(THttpClient &Sender, uint16_t code, const std::string &reason)
{
    FailureCode = code;
    FailureText = reason;
    Sender.Abort();
}

void TNetDialog::HttpCliRequestDone(THttpClient &Sender, THttpRequest RqType, uint16_t Error)
{
    std::string reason;
    if (Error != 0)
        reason = Sender.ReasonText();
    // A request that the dialog ended itself fails with the dialog's own code and text.
    if (FailureCode != 0) {
        Error = FailureCode;
        reason = FailureText;
        FailureCode = 0;
        FailureText.clear();
    }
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
