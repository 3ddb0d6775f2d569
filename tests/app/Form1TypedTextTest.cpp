// Text the user types reaches the server, the settings and the resolver as typed, or not at all:
// a character that the 8-bit text cannot carry is refused with an error box that names the field,
// while Latin-1 text (accented letters included) goes through byte for byte.

#include "AppFixture.h"
#include "Latin1.h"
#include "PyFtpServer.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Records the names it is asked for, and knows none.
class TRecordingResolver : public TResolver
{
public:
    std::vector<std::string> NamesAsked;
    std::vector<TIPv4Address> AddressesAsked;

    std::optional<TIPv4Address> FirstIPv4Address(const std::string &hostName) override
    {
        NamesAsked.push_back(hostName);
        return std::nullopt;
    }
    std::string HostNameOf(const TIPv4Address &address) override
    {
        AddressesAsked.push_back(address);
        return std::string();
    }
};

class Form1TypedTextTest;

struct TypedCase {
    const char *Name;
    // Types `text` where the case says and gives the command.
    std::function<void(Form1TypedTextTest &, const QString &text)> Run;
    // The refusal of a text with the character `c` beyond Latin-1 in it ("%c" stands for it).
    QString Refusal;
    // The character beyond Latin-1 that the case types.
    QString Beyond = QStringLiteral("\u03a9");
    // Whether the case needs a session first.
    bool Connected = false;
    // What the case must show after it typed a text with "\xe9" (é, in Latin-1) in its place.
    std::function<void(Form1TypedTextTest &)> CheckLatin1;
};

void PrintTo(const TypedCase &c, std::ostream *os)
{
    *os << c.Name;
}

// The typed text: "<c>mega", with the character under test in front.
QString Typed(const QString &c)
{
    return c + QStringLiteral("mega");
}
const std::string Latin1Typed = "\xe9mega";

class Form1TypedTextTest : public AppTest, public ::testing::WithParamInterface<TypedCase>
{
public:
    // The table's steps reach into the program as the test body does.
    using AppTest::Dialogs;
    using AppTest::Form1;
    using AppTest::SettingsPath;

    TempDir Root{"tarnwick-root"};
    TempDir Local{"tarnwick-local"};
    PyFtpServer Server{Root.Path()};
    TRecordingResolver Resolver;
    size_t CommandMark = 0;

    void SetUp() override
    {
        AppTest::SetUp();
        Form1->Resolver = &Resolver;
        Form1->FTP.Port = Server.Port();
        Form1->FTP.ReadTimeout = 10000;
    }

    void FillLogin()
    {
        Form1->Edit1->setText(ToQ(Server.Host()));
        Form1->Edit2->setText(ToQ(Server.User()));
        Form1->Edit3->setText(ToQ(Server.Password()));
    }

    void Connect()
    {
        FillLogin();
        Form1->Button1->click();
        ASSERT_TRUE(Form1->FTP.Connected()) << Dialogs.Messages().join('\n').toStdString();
        Form1->FTP.SendCommandAnyReply("NOOP");
        CommandMark = Server.ReceivedCommands().size();
        Dialogs.Calls.clear();
    }

    // What the server received since the mark; a final NOOP shows that everything written has
    // been handled.
    std::vector<std::string> Sent()
    {
        if (Form1->FTP.Connected())
            Form1->FTP.SendCommandAnyReply("NOOP");
        const auto all = Server.ReceivedCommands();
        std::vector<std::string> got(all.begin() + static_cast<long>(std::min(CommandMark, all.size())),
                                     all.end());
        if (!got.empty() && got.back() == "NOOP")
            got.pop_back();
        return got;
    }

    bool SentLine(const std::string &line)
    {
        const auto sent = Sent();
        return std::find(sent.begin(), sent.end(), line) != sent.end();
    }

    void Restart()
    {
        EndProgram();
        StartProgram();
        Form1->Resolver = &Resolver;
    }
};

void ConnectWithUser(Form1TypedTextTest &t, const QString &user)
{
    t.FillLogin();
    t.Form1->Edit2->setText(user);
    t.Form1->Button1->click();
}

void ConnectWithPassword(Form1TypedTextTest &t, const QString &password)
{
    t.FillLogin();
    t.Form1->Edit3->setText(password);
    t.Form1->Button1->click();
}

void ConnectToHost(Form1TypedTextTest &t, const QString &host)
{
    t.FillLogin();
    t.Form1->Edit1->setText(host);
    t.Form1->Button1->click();
}

void SaveField(Form1TypedTextTest &t, QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    t.Form1->Button30->click();
}

// What Save Options wrote, as the next start reads it.
void ExpectSavedAndBack(Form1TypedTextTest &t, const char *key, QLineEdit *TForm1::*edit)
{
    EXPECT_TRUE(t.Dialogs.Calls.empty()) << t.Dialogs.Messages().join('\n').toStdString();
    if (key) {
        EXPECT_EQ(TIniFile(t.SettingsPath()).ReadString("cfg", key, "-"), Latin1Typed);
    }
    t.Restart();
    EXPECT_EQ((t.Form1.get()->*edit)->text(), ToQ(Latin1Typed));
}

const std::vector<TypedCase> TypedCases = {
    {.Name = "UserNameOnConnect",
     .Run = ConnectWithUser,
     .Refusal = "The user name holds a character that cannot be sent: %c.",
     .CheckLatin1 =
         [](Form1TypedTextTest &t) {
             EXPECT_TRUE(t.SentLine("USER " + Latin1Typed));
             EXPECT_EQ(t.Form1->FTP.Username, Latin1Typed);
         }},
    // The password's refusal names no character: the box would show part of the secret.
    {.Name = "PasswordOnConnect",
     .Run = ConnectWithPassword,
     .Refusal = "The password holds a character that cannot be sent.",
     .CheckLatin1 =
         [](Form1TypedTextTest &t) {
             EXPECT_TRUE(t.SentLine("PASS ****"));
             EXPECT_EQ(t.Form1->FTP.Password, Latin1Typed);
         }},
    {.Name = "HostNameOnConnect",
     .Run = ConnectToHost,
     .Refusal = "The host name holds a character that cannot be sent: %c.",
     .CheckLatin1 = [](Form1TypedTextTest &t) { EXPECT_EQ(t.Form1->FTP.Host, Latin1Typed); }},
    {.Name = "UserNameOnSave",
     .Run = [](Form1TypedTextTest &t, const QString &s) { SaveField(t, t.Form1->Edit2, s); },
     .Refusal = "The user name holds a character that cannot be saved: %c.",
     .CheckLatin1 = [](Form1TypedTextTest &t) { ExpectSavedAndBack(t, "user", &TForm1::Edit2); }},
    {.Name = "PasswordOnSave",
     .Run = [](Form1TypedTextTest &t, const QString &s) { SaveField(t, t.Form1->Edit3, s); },
     .Refusal = "The password holds a character that cannot be saved.",
     .CheckLatin1 = [](Form1TypedTextTest &t) { ExpectSavedAndBack(t, nullptr, &TForm1::Edit3); }},
    {.Name = "HostNameOnSave",
     .Run = [](Form1TypedTextTest &t, const QString &s) { SaveField(t, t.Form1->Edit1, s); },
     .Refusal = "The host name holds a character that cannot be saved: %c.",
     .Beyond = QString::fromUtf8("\xf0\x9f\x98\x80"), // one character, two halves in the widget's text
     .CheckLatin1 = [](Form1TypedTextTest &t) { ExpectSavedAndBack(t, "host", &TForm1::Edit1); }},
    // Refused in the name box, before the save dialog: no local file is made.
    {.Name = "DownloadName",
     .Run =
         [](Form1TypedTextTest &t, const QString &s) {
             t.Dialogs.InputAnswers = {s};
             t.Dialogs.FileAnswers = {ToQ(t.Local / "fetched")};
             t.Form1->Button3->click();
         },
     .Refusal = "The remote file name holds a character that cannot be sent: %c.",
     .Connected = true,
     .CheckLatin1 = [](Form1TypedTextTest &t) { EXPECT_TRUE(t.SentLine("RETR " + Latin1Typed)); }},
    {.Name = "NewDirectory",
     .Run =
         [](Form1TypedTextTest &t, const QString &s) {
             t.Dialogs.InputAnswers = {s};
             t.Form1->Button14->click();
         },
     .Refusal = "The directory holds a character that cannot be sent: %c.",
     .Beyond = QString::fromUtf8("\xf0\x9f\x98\x80"),
     .Connected = true,
     .CheckLatin1 = [](Form1TypedTextTest &t) { EXPECT_TRUE(t.SentLine("MKD " + Latin1Typed)); }},
    // Refused in the first box: the second is not asked.
    {.Name = "RenameOldName",
     .Run =
         [](Form1TypedTextTest &t, const QString &s) {
             t.Dialogs.InputAnswers = {s, QStringLiteral("new")};
             t.Form1->Button17->click();
         },
     .Refusal = "The file name holds a character that cannot be sent: %c.",
     .Connected = true,
     .CheckLatin1 = [](Form1TypedTextTest &t) { EXPECT_TRUE(t.SentLine("RNFR " + Latin1Typed)); }},
    {.Name = "NameToLookUp",
     .Run =
         [](Form1TypedTextTest &t, const QString &s) {
             t.Form1->Edit4->setText(s);
             t.Form1->Button7->click();
         },
     .Refusal = "The address to look up holds a character that cannot be sent: %c.",
     .CheckLatin1 =
         [](Form1TypedTextTest &t) {
             EXPECT_EQ(t.Resolver.NamesAsked, std::vector<std::string>{Latin1Typed});
         }},
};

TEST_P(Form1TypedTextTest, BeyondLatin1IsRefusedAndLatin1GoesThroughAsTyped)
{
    const TypedCase &c = GetParam();
    if (c.Connected)
        Connect();

    c.Run(*this, Typed(c.Beyond));

    QString refusal = c.Refusal;
    refusal.replace(QStringLiteral("%c"), c.Beyond);
    ASSERT_EQ(Dialogs.Messages(), QStringList{refusal});
    EXPECT_EQ(Dialogs.Calls.back().Icon, TMsgIcon::Error);
    // Nothing sent, saved, created or looked up, and no further question asked.
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    EXPECT_EQ(Form1->FTP.Connected(), c.Connected);
    EXPECT_EQ(Log().size(), c.Connected ? 1 : 0) << Log().join('\n').toStdString();
    EXPECT_FALSE(fs::exists(SettingsPath()));
    EXPECT_FALSE(fs::exists(KeyFolder()));
    EXPECT_TRUE(Resolver.NamesAsked.empty());
    EXPECT_TRUE(fs::is_empty(Local.Path()));
    EXPECT_TRUE(fs::is_empty(Root.Path()));
    int inputs = 0;
    for (const auto &shown : Dialogs.Calls) {
        EXPECT_NE(shown.Kind, "save");
        inputs += shown.Kind == "input";
    }
    EXPECT_LE(inputs, 1);
    // The fields show what was typed: nothing was put in its place.
    for (QLineEdit *edit : {Form1->Edit1, Form1->Edit2, Form1->Edit3, Form1->Edit4})
        EXPECT_FALSE(edit->text().contains(QLatin1Char('?'))) << edit->text().toStdString();

    // The same with a Latin-1 letter in place of that character: it goes through byte for byte.
    Dialogs.Calls.clear();
    Dialogs.InputAnswers.clear();
    Dialogs.FileAnswers.clear();
    c.Run(*this, ToQ(Latin1Typed));
    for (const QString &message : Dialogs.Messages())
        EXPECT_FALSE(message.contains(QStringLiteral("holds a character"))) << message.toStdString();
    c.CheckLatin1(*this);
}

INSTANTIATE_TEST_SUITE_P(Fields, Form1TypedTextTest, ::testing::ValuesIn(TypedCases),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
