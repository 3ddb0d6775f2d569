// Connect and Disconnect, by button and pop-up item, against the real FTP server on loopback.

#include "AppFixture.h"
#include "PyFtpServer.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace
{

// Clicks the main form's connect button, or triggers the matching pop-up item, against a live FTP
// server, then compares the form's state and log, the recorded dialogs and the commands that
// reached the server. The fixture owns both the server and its root folder, so a test fills the
// login fields from the server's own host, port and credentials before it clicks. One control
// serves both directions: a second click ends the session that the first one began.
class Form1ConnectTest : public AppTest
{
protected:
    // Must stay declared before the server: members are built in this order and destroyed in
    // reverse, so the folder exists for as long as the server uses it.
    TempDir Root{"tarnwick-root"};
    PyFtpServer Server{Root.Path()};

    void FillLogin(const QString &host, const std::string &password)
    {
        Form1->Edit1->setText(host);
        Form1->Edit2->setText(QString::fromStdString(Server.User()));
        Form1->Edit3->setText(QString::fromStdString(password));
        // The port goes straight into the FTP object because the form has no box for it; it must
        // be set before the click that connects.
        Form1->FTP.Port = Server.Port();
    }
    void FillLogin() { FillLogin(QString::fromStdString(Server.Host()), Server.Password()); }

    // How many received lines start with `prefix`.
    long Received(const std::string &prefix) const
    {
        const auto all = Server.ReceivedCommands();
        // With a start position of 0, rfind can match only at the beginning of a line, so a prefix
        // found further in is not counted.
        return std::count_if(all.begin(), all.end(),
                             [&](const std::string &line) { return line.rfind(prefix, 0) == 0; });
    }
};

TEST_F(Form1ConnectTest, ConnectThenDisconnectLogsBothAndSendsQuit)
{
    FillLogin();
    Form1->Button1->click();
    EXPECT_TRUE(Form1->FTP.Connected());
    EXPECT_EQ(Form1->Button1->text(), "Disconnect");
    EXPECT_EQ(Log(), QStringList({"Connected to 127.0.0.1"}));
    EXPECT_EQ(Form1->FTP.Username, Server.User());

    Form1->Button1->click();
    EXPECT_FALSE(Form1->FTP.Connected());
    EXPECT_EQ(Form1->Button1->text(), "Connect");
    EXPECT_EQ(Log(), QStringList({"Connected to 127.0.0.1", "Disconnected from 127.0.0.1"}));
    EXPECT_TRUE(Server.WaitForCommand("QUIT"));
    EXPECT_TRUE(Dialogs.Calls.empty());
}

TEST_F(Form1ConnectTest, RejectedPasswordLogsConnectAndDisconnectThenShowsTheServerText)
{
    FillLogin(QString::fromStdString(Server.Host()), "wrong");
    Form1->Button1->click();
    EXPECT_FALSE(Form1->FTP.Connected());
    EXPECT_EQ(Form1->Button1->text(), "Connect");
    // Both lines appear although the login failed: the connection itself was made, and it is
    // closed again once the password is refused.
    EXPECT_EQ(Log(), QStringList({"Connected to 127.0.0.1", "Disconnected from 127.0.0.1"}));
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_EQ(Dialogs.Calls[0].Caption, "Tarnwick");
    EXPECT_EQ(Dialogs.Calls[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(Dialogs.Calls[0].Text, "Authentication failed.");
}

TEST_F(Form1ConnectTest, NameThatDoesNotResolveShowsTheErrorAndLogsNothing)
{
    FillLogin(QString::fromStdString(UnresolvableHost()), Server.Password());
    Form1->Button1->click();
    EXPECT_FALSE(Form1->FTP.Connected());
    EXPECT_EQ(Form1->Button1->text(), "Connect");
    // Unlike a refused password, a name without an address never gets as far as a connection, so
    // neither log line is due.
    EXPECT_TRUE(Log().isEmpty());
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_FALSE(Dialogs.Messages()[0].isEmpty());
}

TEST_F(Form1ConnectTest, PopupItemKeepsItsCaptionAndDisconnects)
{
    FillLogin();
    Form1->Connect1->trigger();
    EXPECT_TRUE(Form1->FTP.Connected());
    // The item's caption stays the same in both states; only the button's caption tells whether a
    // click will connect or disconnect.
    EXPECT_EQ(Form1->Connect1->text(), "&Connect");
    EXPECT_EQ(Form1->Button1->text(), "Disconnect");

    Form1->Connect1->trigger();
    EXPECT_FALSE(Form1->FTP.Connected());
    EXPECT_EQ(Form1->Connect1->text(), "&Connect");
    EXPECT_EQ(Form1->Button1->text(), "Connect");
    EXPECT_TRUE(Server.WaitForCommand("QUIT"));
    EXPECT_EQ(Log(), QStringList({"Connected to 127.0.0.1", "Disconnected from 127.0.0.1"}));
}

TEST_F(Form1ConnectTest, DisconnectLineShowsTheHostFieldAsEdited)
{
    FillLogin();
    Form1->Button1->click();
    // Edits the box during the session: the log line reads the box at disconnect time, while
    // FTP.Host still holds the value used to connect.
    Form1->Edit1->setText(QString::fromLatin1("edited \xe9"));
    Form1->Button1->click();
    EXPECT_EQ(Log(),
              QStringList({"Connected to 127.0.0.1", QString::fromLatin1("Disconnected from edited \xe9")}));
    EXPECT_EQ(Form1->FTP.Host, "127.0.0.1");
}

TEST_F(Form1ConnectTest, PassiveStaysOnAfterTheBoxIsUnticked)
{
    EXPECT_FALSE(Form1->FTP.Passive);
    Form1->CheckBox2->click();
    EXPECT_TRUE(Form1->FTP.Passive);
    Form1->CheckBox2->click();
    EXPECT_FALSE(Form1->CheckBox2->isChecked());
    // Ticking the box turns passive mode on, but unticking it does not turn it off, so the listing
    // below must send PASV and no PORT.
    EXPECT_TRUE(Form1->FTP.Passive);

    FillLogin();
    Form1->Button1->click();
    Form1->FTP.ListDirectory(nullptr, "", true);
    EXPECT_EQ(Received("PASV"), 1);
    EXPECT_EQ(Received("PORT"), 0);
}

TEST_F(Form1ConnectTest, CloseBoxEndsAtOnceWithoutQuestionOrQuit)
{
    FillLogin();
    Form1->show();
    Form1->Button1->click();
    ASSERT_TRUE(Form1->FTP.Connected());

    Form1->close();
    EXPECT_EQ(TerminateRequests, 1);
    EXPECT_TRUE(Dialogs.Calls.empty());
    EXPECT_EQ(Log(), QStringList({"Connected to 127.0.0.1"}));

    EndProgram();
    // A count of zero means something only once the server has caught up with all that was sent,
    // so this comes before the count.
    SyncWithServer(Server);
    EXPECT_EQ(Received("QUIT"), 0);
}

} // namespace
