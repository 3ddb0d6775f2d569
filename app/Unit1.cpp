// The main window: its layout, its start, the settings and the connection commands.

#include "Unit1.h"

#include "Application.h"
#include "ErrorHandler.h"
#include "FormLayout.h"
#include "Latin1.h"
#include "TextRules.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace layout;

TForm1::TForm1(const TForm1Options &options, QWidget *parent) : QWidget(parent), FOptions(options)
{
    createControls();
    createMenu();
    createComponents();
    connectHandlers();
    Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1()
{
    // A session still open ends with the program: closed without QUIT and without a log line.
    FTP.OnConnected = nullptr;
    FTP.OnDisconnected = nullptr;
}

void TForm1::createControls()
{
    MakeToolWindow(this, QStringLiteral("Tarnwick v1.2"), 335, 140, 719, 591);

    const QFont buttonFont = Face(SansSerif, 11);
    const QFont groupFont = Face(XboxFace, 16);
    const QFont labelFont = Face(ArialUnicode, 16, true);
    const QFont lookupFont = Face(ArialUnicode, 11);

    // Controls are children of the window in the order of the layout; the group boxes only frame
    // them, so each control's bounds are in the window's client area.
    auto group = [&](const char *caption, int l, int t, int w, int h) {
        auto *g = Place(new TGroupBox(QString::fromLatin1(caption), this), l, t, w, h);
        g->setFont(groupFont);
        SetTextColour(g, Qt::black);
        return g;
    };
    auto label = [&](const char *caption, const QFont &font, int l, int t, int w, int h) {
        auto *lb = new QLabel(QString::fromLatin1(caption), this);
        lb->setTextFormat(Qt::PlainText);
        lb->setFont(font);
        // Labels size themselves to their text, so a large face is not cut off.
        const QSize hint = lb->sizeHint();
        return Place(lb, l, t, std::max(w, hint.width()), std::max(h, hint.height()));
    };
    auto edit = [&](const char *text, const QFont &font, int l, int t, int w, int h) {
        auto *e = Place(new QLineEdit(QString::fromLatin1(text), this), l, t, w, h);
        e->setFont(font);
        return e;
    };
    auto button = [&](const char *caption, int l, int t, int w, int h) {
        auto *b = Place(new QPushButton(QString::fromLatin1(caption), this), l, t, w, h);
        b->setFont(buttonFont);
        b->setAutoDefault(false);
        return b;
    };
    auto memo = [&](const QFont &font, int l, int t, int w, int h) {
        auto *m = Place(new QPlainTextEdit(this), l, t, w, h);
        m->setFont(font);
        m->setReadOnly(true);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        return m;
    };

    GroupBox1 = group("Settings", 8, 8, 377, 161);
    Label1 = label("Host", labelFont, 16, 32, 37, 21);
    Edit1 = edit("", buttonFont, 72, 32, 137, 21);
    Label2 = label("User", labelFont, 16, 56, 38, 21);
    Edit2 = edit("", buttonFont, 72, 56, 137, 21);
    Label3 = label("Pass", labelFont, 16, 80, 40, 21);
    Edit3 = edit("", buttonFont, 72, 80, 137, 21);
    Edit3->setEchoMode(QLineEdit::Password);
    Edit3->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    CheckBox2 = Place(new QCheckBox(QStringLiteral("Passive"), this), 16, 120, 81, 17);
    CheckBox2->setFont(labelFont);
    Button1 = button("Connect", 216, 32, 153, 25);
    Button21 = button("Abort", 216, 64, 153, 25);
    Button30 = button("Save Options", 216, 96, 153, 25);
    Button9 = button("Clear", 16, 144, 75, 17);
    Button12 = button("Reset All", 296, 144, 75, 17);

    GroupBox2 = group("DNS Look Up", 8, 176, 377, 153);
    Label4 = label("HTTP/FTP Address", Face(ArialUnicode, 12, true), 16, 192, 120, 16);
    Edit4 = edit("Enter address here", lookupFont, 16, 208, 177, 23);
    Button7 = button("Get IP", 16, 240, 177, 25);
    Edit5 = edit("IP is shown here", lookupFont, 16, 272, 177, 23);
    Edit8 = edit("Enter IP Here", lookupFont, 200, 208, 177, 23);
    Button22 = button("Get Address", 200, 240, 177, 25);
    Edit9 = edit("Address is shown here.", lookupFont, 200, 272, 177, 23);
    Button8 = button("Clear", 16, 304, 75, 17);

    GroupBox3 = group("XBE Files", 8, 336, 377, 201);
    Memo2 = memo(Face(ArialUnicode, 16), 16, 352, 361, 153);
    Button10 = button("Clear", 16, 512, 75, 17);

    GroupBox4 = group("Menu", 392, 8, 321, 209);
    Button16 = button("Delete XBE", 400, 24, 97, 25);
    Button17 = button("Rename XBE", 504, 24, 97, 25);
    Button2 = button("List F Drive", 608, 24, 97, 25);
    Button14 = button("Create Directory", 400, 56, 97, 25);
    Button13 = button("Change Directory", 504, 56, 97, 25);
    Button23 = button("List C Drive", 608, 56, 97, 25);
    Button15 = button("Remove Directory", 400, 88, 97, 25);
    Button19 = button("Current Directory", 504, 88, 97, 25);
    Button24 = button("List E Drive", 608, 88, 97, 25);
    Button3 = button("Download XBE", 400, 120, 97, 25);
    Button4 = button("Upload XBE", 504, 120, 97, 25);
    Button25 = button("List X Drive", 608, 120, 97, 25);
    Button18 = button("Up One Dir", 400, 152, 97, 25);
    Button27 = button("List Z Drive", 504, 152, 97, 25);
    Button26 = button("List Y Drive", 608, 152, 97, 25);
    Button28 = button("List DVD Drive", 400, 184, 305, 25);

    RadioGroup1 = Place(
        new TRadioGroup(QStringLiteral("Mode"), {QStringLiteral("ASCCI"), QStringLiteral("BINARY")}, this),
        392, 224, 321, 105);
    RadioGroup1->setFont(groupFont);
    SetTextColour(RadioGroup1, Qt::black);

    GroupBox5 = group("Log", 392, 336, 321, 201);
    Memo1 = memo(lookupFont, 400, 352, 305, 153);
    Button20 = button("Clear", 400, 512, 75, 17);

    Button29 = button("Update", 8, 544, 75, 25);
    Button5 = button("&About", 88, 544, 75, 25);
    Button6 = button("&Exit", 168, 544, 75, 25);
    Label7 = label("BETA", groupFont, 248, 544, 65, 12);
    SetTextColour(Label7, Qt::black);

    StatusBar1 = Place(new TStatusBar(this), 0, 572, 719, 19);
}

void TForm1::createMenu()
{
    PopupMenu1 = new QMenu(this);
    Connect1 = PopupMenu1->addAction(QStringLiteral("&Connect"));
    Abort1 = PopupMenu1->addAction(QStringLiteral("&Abort"));
    ClearLog1 = PopupMenu1->addAction(QStringLiteral("&Clear Log"));
    ResetAll1 = PopupMenu1->addAction(QStringLiteral("&Reset All"));
    N1 = PopupMenu1->addSeparator();
    About1 = PopupMenu1->addAction(QStringLiteral("&About"));
    Exit1 = PopupMenu1->addAction(QStringLiteral("&Exit"));
}

void TForm1::createComponents()
{
    FTP.MaxLineAction = maException;
    FTP.ProxySettings().ProxyType = fpcmNone;
    FTP.ProxySettings().Port = 0;
    NetUpdate1.TargetDir = TTargetDir::AppDir;
}

void TForm1::connectHandlers()
{
    using Handler = void (TForm1::*)(QObject *);
    auto onClick = [this](QPushButton *b, Handler h) {
        connect(b, &QPushButton::clicked, this, Guard([this, b, h](auto &&...) { (this->*h)(b); }));
    };
    auto onMenu = [this](QAction *a, Handler h) {
        connect(a, &QAction::triggered, this, Guard([this, a, h](auto &&...) { (this->*h)(a); }));
    };

    onClick(Button1, &TForm1::Button1Click);
    onClick(Button21, &TForm1::Button21Click);
    onClick(Button30, &TForm1::Button30Click);
    onClick(Button9, &TForm1::Button9Click);
    onClick(Button12, &TForm1::Button12Click);
    onClick(Button7, &TForm1::Button7Click);
    onClick(Button22, &TForm1::Button22Click);
    onClick(Button8, &TForm1::Button8Click);
    onClick(Button10, &TForm1::Button10Click);
    onClick(Button16, &TForm1::Button16Click);
    onClick(Button17, &TForm1::Button17Click);
    onClick(Button2, &TForm1::Button2Click);
    onClick(Button14, &TForm1::Button14Click);
    onClick(Button13, &TForm1::Button13Click);
    onClick(Button23, &TForm1::Button23Click);
    onClick(Button15, &TForm1::Button15Click);
    onClick(Button19, &TForm1::Button19Click);
    onClick(Button24, &TForm1::Button24Click);
    onClick(Button3, &TForm1::Button3Click);
    onClick(Button4, &TForm1::Button4Click);
    onClick(Button25, &TForm1::Button25Click);
    onClick(Button18, &TForm1::Button18Click);
    onClick(Button27, &TForm1::Button27Click);
    onClick(Button26, &TForm1::Button26Click);
    onClick(Button28, &TForm1::Button28Click);
    onClick(Button20, &TForm1::Button20Click);
    onClick(Button29, &TForm1::Button29Click);
    onClick(Button5, &TForm1::Button5Click);
    onClick(Button6, &TForm1::Button6Click);

    // Every change of the box's state, also one made by a command.
    connect(CheckBox2, &QCheckBox::toggled, this, Guard([this](auto &&...) { CheckBox2Click(CheckBox2); }));

    onMenu(Connect1, &TForm1::Connect1Click);
    onMenu(Abort1, &TForm1::Abort1Click);
    onMenu(ClearLog1, &TForm1::ClearLog1Click);
    onMenu(ResetAll1, &TForm1::ResetAll1Click);
    onMenu(About1, &TForm1::About1Click);
    onMenu(Exit1, &TForm1::Exit1Click);

    FTP.OnConnected = [this](TTCPConnection &sender) { FTPConnected(sender); };
    FTP.OnDisconnected = [this](TTCPConnection &sender) { FTPDisconnected(sender); };

    NetUpdate1.OnUpdateEnd = [this](TNetUpdate &sender, std::string fName, int32_t error) {
        NetUpdate1UpdateEnd(&sender, fName, error);
    };
}

void TForm1::contextMenuEvent(QContextMenuEvent *event)
{
    PopupMenu1->popup(event->globalPos());
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The close box ends the program at once: no question, no QUIT.
    TApplication::Terminate();
    event->accept();
}

void TForm1::AddLogLine(const std::string &line)
{
    AddLogLine(ToQ(line));
}

void TForm1::AddLogLine(const QString &line)
{
    Memo1->appendPlainText(line);
}

namespace
{

const char *const SettingsSection = "cfg";
// The sealed password has a key of its own; "pass" is only read, from files that hold it in clear.
const char *const SealedPasswordKey = "sealedpass";

} // namespace

std::string TForm1::SettingsFileIn(const QString &folder)
{
    // The file system's own encoding of the folder, not the engine's 8-bit text.
    std::string path = PathFromQ(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + "settings.ini";
}

void TForm1::FormCreate(QObject *)
{
    const std::string path = FOptions.SettingsPath.empty()
                                 ? SettingsFileIn(QCoreApplication::applicationDirPath())
                                 : FOptions.SettingsPath;
    SettingsFile = std::make_unique<TIniFile>(path);
    Sealing = std::make_unique<TSealing>(FOptions.KeyFolder);

    Edit1->setText(ToQ(SettingsFile->ReadString(SettingsSection, "host", "")));
    Edit2->setText(ToQ(SettingsFile->ReadString(SettingsSection, "user", "")));
    std::optional<std::string> password;
    const std::string sealed = SettingsFile->ReadString(SettingsSection, SealedPasswordKey, "");
    if (!sealed.empty())
        password = Sealing->Unseal(sealed);
    if (!password)
        password = SettingsFile->ReadString(SettingsSection, "pass", "");
    Edit3->setText(ToQ(*password));
}

void TForm1::Button30Click(QObject *)
{
    // Every field is checked before the first write: a refused one leaves the file as it was. A
    // value is one line of the file: a line break or a NUL would split it or end it there, and a
    // value longer than MaxValueLength would come back cut short at the next start. The password
    // is sealed, and so known to fit before the user's key is made.
    const auto tooLong = [](const char *field) {
        return Exception(std::string(field) + " is too long to be saved.");
    };
    const auto oneLine = [&](const QString &text, const char *field) {
        std::string value = CheckedFromQ(text, field, TTextUse::Saved);
        if (text::HasLineBreakOrNul(value))
            throw Exception(std::string(field) + " may not contain a line break or a NUL character.");
        if (value.size() > TIniFile::MaxValueLength)
            throw tooLong(field);
        return value;
    };
    const std::string host = oneLine(Edit1->text(), "The host name");
    const std::string user = oneLine(Edit2->text(), "The user name");
    const std::string password = CheckedFromQ(Edit3->text(), "The password", TTextUse::Saved, true);
    if (TSealing::SealedLength(password.size()) > TIniFile::MaxValueLength)
        throw tooLong("The password");
    const std::string sealed = Sealing->Seal(password);

    SettingsFile->WriteString(SettingsSection, "host", host);
    SettingsFile->WriteString(SettingsSection, "user", user);
    // The clear password goes only once the sealed one is safely in the file.
    SettingsFile->WriteString(SettingsSection, SealedPasswordKey, sealed);
    SettingsFile->DeleteKey(SettingsSection, "pass");
}

void TForm1::ConnectOrDisconnect()
{
    if (FTP.Connected()) {
        FTP.SendCommandAnyReply("QUIT");
        FTP.Disconnect();
    } else {
        // All three are checked before the client takes any of them.
        const std::string host = CheckedFromQ(Edit1->text(), "The host name");
        const std::string user = CheckedFromQ(Edit2->text(), "The user name");
        const std::string password = CheckedFromQ(Edit3->text(), "The password", TTextUse::Sent, true);
        FTP.Host = host;
        FTP.Username = user;
        FTP.Password = password;
        FTP.ConnectAndLogin(true, -1);
    }
    Button1->setText(FTP.Connected() ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
}

void TForm1::Button1Click(QObject *)
{
    ConnectOrDisconnect();
}

void TForm1::Connect1Click(QObject *)
{
    ConnectOrDisconnect();
}

void TForm1::CheckBox2Click(QObject *)
{
    // Once on, passive mode stays on for the run, whatever the box shows later.
    if (CheckBox2->isChecked())
        FTP.Passive = true;
}

void TForm1::FTPConnected(TTCPConnection &)
{
    // The field as it reads, whatever it holds: the line is shown, not sent.
    AddLogLine(QStringLiteral("Connected to ") + Edit1->text());
}

void TForm1::FTPDisconnected(TTCPConnection &)
{
    AddLogLine(QStringLiteral("Disconnected from ") + Edit1->text());
}
