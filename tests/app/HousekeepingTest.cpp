// Clear and Reset All, About, and the ways to end the program.

#include "AppFixture.h"
#include "PyFtpServer.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace
{

const QString XbePlaceholder = "XBE Files on Xbox HDD are listed here.";

class HousekeepingTest : public AppTest
{
protected:
    // Every field the commands touch, by name.
    std::map<QString, QLineEdit *> Edits() const
    {
        return {{"Edit1", Form1->Edit1}, {"Edit2", Form1->Edit2}, {"Edit3", Form1->Edit3},
                {"Edit4", Form1->Edit4}, {"Edit5", Form1->Edit5}, {"Edit8", Form1->Edit8},
                {"Edit9", Form1->Edit9}};
    }

    // Puts a text of its own into every field and both boxes, ticks Passive.
    void FillEverything()
    {
        for (auto &[name, edit] : Edits())
            edit->setText("typed " + name);
        Form1->Memo1->setPlainText("log line 1\nlog line 2");
        Form1->Memo2->setPlainText("/f/default.xbe");
        Form1->CheckBox2->setChecked(true);
    }
};

TEST_F(HousekeepingTest, ClearCommandsEmptyTheirFieldsOnly)
{
    struct Case {
        const char *command;
        std::function<void(TForm1 &)> run;
        QStringList emptied; // of Edit1..Edit9, Memo1, Memo2
    } cases[] = {
        {"Clear of DNS Look Up", [](TForm1 &f) { f.Button8->click(); }, {"Edit4", "Edit5", "Edit8", "Edit9"}},
        {"Clear of Settings", [](TForm1 &f) { f.Button9->click(); }, {"Edit1", "Edit2", "Edit3"}},
        {"Clear of XBE Files", [](TForm1 &f) { f.Button10->click(); }, {"Memo2"}},
        {"Clear of Log", [](TForm1 &f) { f.Button20->click(); }, {"Memo1"}},
        {"pop-up Clear Log", [](TForm1 &f) { f.ClearLog1->trigger(); }, {"Memo1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        FillEverything();
        c.run(*Form1);
        for (auto &[name, edit] : Edits())
            EXPECT_EQ(edit->text(), c.emptied.contains(name) ? QString() : "typed " + name)
                << name.toStdString();
        EXPECT_EQ(Form1->Memo1->toPlainText().isEmpty(), c.emptied.contains("Memo1"));
        EXPECT_EQ(Form1->Memo2->toPlainText().isEmpty(), c.emptied.contains("Memo2"));
        EXPECT_TRUE(Form1->CheckBox2->isChecked());
    }
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
}

TEST_F(HousekeepingTest, BothResetAllFormsInOneTable)
{
    struct Case {
        const char *command;
        std::function<void(TForm1 &)> run;
        std::map<QString, QString> edits;
        bool passiveBoxTicked;
    } cases[] = {
        {"button Reset All",
         [](TForm1 &f) { f.Button12->click(); },
         {{"Edit1", ""},
          {"Edit2", ""},
          {"Edit3", ""},
          {"Edit4", "Enter address here"},
          {"Edit5", "IP is shown here"},
          {"Edit8", "Enter IP Here"},
          {"Edit9", "Address is shown here."}},
         false},
        {"pop-up Reset All",
         [](TForm1 &f) { f.ResetAll1->trigger(); },
         {{"Edit1", ""},
          {"Edit2", ""},
          {"Edit3", ""},
          {"Edit4", "Enter address here"},
          {"Edit5", "IP is shown here"},
          {"Edit8", "typed Edit8"},
          {"Edit9", "typed Edit9"}},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        FillEverything();
        Form1->RadioGroup1->SetItemIndex(1);
        Form1->StatusBar1->SetSimpleText(" Parsing: /f/");
        c.run(*Form1);
        for (auto &[name, edit] : Edits())
            EXPECT_EQ(edit->text(), c.edits.at(name)) << name.toStdString();
        EXPECT_EQ(LinesOf(Form1->Memo2), QStringList({XbePlaceholder}));
        EXPECT_TRUE(Log().isEmpty());
        EXPECT_EQ(Form1->CheckBox2->isChecked(), c.passiveBoxTicked);
        EXPECT_TRUE(Form1->FTP.Passive); // once on, passive mode stays on
        EXPECT_EQ(Form1->RadioGroup1->ItemIndex(), 1);
        EXPECT_EQ(Form1->StatusBar1->SimpleText(), " Parsing: /f/");
    }
}

TEST_F(HousekeepingTest, AboutShowsOneWindowThatKeepsWhatWasTyped)
{
    Form1->Button5->click();
    ASSERT_TRUE(Form2->isVisible());
    Form2->RichEdit1->appendPlainText("typed by the user");
    Form1->About1->trigger();
    EXPECT_TRUE(Form2->isVisible());
    Form2->Button1->click();
    EXPECT_FALSE(Form2->isVisible());
    Form1->Button5->click();
    EXPECT_TRUE(Form2->isVisible());
    EXPECT_TRUE(Form2->RichEdit1->toPlainText().endsWith("typed by the user"));
    Form2->close(); // the close box hides it
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(TerminateRequests, 0);
}

TEST_F(HousekeepingTest, AboutTextHasItsStructure)
{
    const QStringList lines = TForm2::AboutText().split('\n');
    ASSERT_EQ(lines.size(), 33);
    EXPECT_TRUE(lines[0].startsWith("Tarnwick v" TARNWICK_VERSION));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith('-'); }),
              23);
    for (int i : {2, 3, 5, 25})
        EXPECT_TRUE(lines[i].startsWith('-')) << i;
    EXPECT_TRUE(lines[26].isEmpty());
    EXPECT_TRUE(lines[32].isEmpty());
    EXPECT_EQ(Form2->windowTitle(), "About Tarnwick");
}

TEST_F(HousekeepingTest, PopupExitTwiceShowsTheSameWindowAndNoHidesIt)
{
    Form1->Exit1->trigger();
    Form1->Exit1->trigger();
    EXPECT_TRUE(Form3->isVisible());
    EXPECT_EQ(Form3->windowTitle(), "Exit? Are You Sure?");
    Form3->Button2->click();
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(TerminateRequests, 0);
}

TEST_F(HousekeepingTest, PopupYesWithoutSessionEndsTheProgramWithoutError)
{
    Form1->Exit1->trigger();
    Form3->Button1->click();
    EXPECT_EQ(TerminateRequests, 1);
    EXPECT_TRUE(Dialogs.Calls.empty());
    EXPECT_TRUE(Form3->isVisible()); // not hidden first
}

// The ways to end, each while a session is open.
class WaysToEndTest : public HousekeepingTest
{
protected:
    TempDir Root{"tarnwick-root"};
    // One server per case, so that each case reads a command log of its own.
    std::unique_ptr<PyFtpServer> Server = std::make_unique<PyFtpServer>(Root.Path());

    void ConnectForm1()
    {
        Form1->Edit1->setText(QString::fromStdString(Server->Host()));
        Form1->Edit2->setText(QString::fromStdString(Server->User()));
        Form1->Edit3->setText(QString::fromStdString(Server->Password()));
        Form1->FTP.Port = Server->Port();
        Form1->Button1->click();
        ASSERT_TRUE(Form1->FTP.Connected());
    }

    // Whether the server got QUIT, asked once the forms are gone and a new session has been
    // answered, so that everything the old session sent has been handled.
    bool ServerGotQuit()
    {
        EndProgram();
        SyncWithServer(*Server);
        const auto all = Server->ReceivedCommands();
        return std::find(all.begin(), all.end(), "QUIT") != all.end();
    }
};

TEST_F(WaysToEndTest, TableOfTheWaysToEnd)
{
    struct Case {
        const char *way;
        std::function<void(TForm1 &, TForm3 &, TScriptedDialogs &)> run;
        bool questionBox, quitSent, terminate, stillConnected;
    } cases[] = {
        {"button Exit, Yes",
         [](TForm1 &f, TForm3 &, TScriptedDialogs &d) {
             d.MessageAnswers = {TMsgResult::Yes};
             f.Button6->click();
         },
         true, false, true, true},
        {"button Exit, No",
         [](TForm1 &f, TForm3 &, TScriptedDialogs &d) {
             d.MessageAnswers = {TMsgResult::No};
             f.Button6->click();
         },
         true, false, false, true},
        {"pop-up Exit, Yes",
         [](TForm1 &f, TForm3 &t, TScriptedDialogs &) {
             f.Exit1->trigger();
             t.Button1->click();
         },
         false, true, true, false},
        {"pop-up Exit, No",
         [](TForm1 &f, TForm3 &t, TScriptedDialogs &) {
             f.Exit1->trigger();
             t.Button2->click();
         },
         false, false, false, true},
        {"close box", [](TForm1 &f, TForm3 &, TScriptedDialogs &) { f.close(); }, false, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        StartProgram();
        Dialogs.Calls.clear();
        TerminateRequests = 0;
        Form1->show();
        ConnectForm1();
        c.run(*Form1, *Form3, Dialogs);

        EXPECT_EQ(TerminateRequests, c.terminate ? 1 : 0);
        EXPECT_EQ(Form1->FTP.Connected(), c.stillConnected);
        if (c.questionBox) {
            ASSERT_EQ(Dialogs.Calls.size(), 1u);
            EXPECT_EQ(Dialogs.Calls[0].Text, "Are you sure you want to exit Tarnwick");
            EXPECT_EQ(Dialogs.Calls[0].Caption, "Exit");
            EXPECT_EQ(Dialogs.Calls[0].Icon, TMsgIcon::Information);
            EXPECT_EQ(Dialogs.Calls[0].Buttons, TMsgButtons::YesNo);
        } else {
            EXPECT_TRUE(Dialogs.Calls.empty());
        }
        EXPECT_EQ(Log().contains("Disconnected from 127.0.0.1"), c.quitSent);
        EXPECT_EQ(ServerGotQuit(), c.quitSent);
        Server = std::make_unique<PyFtpServer>(Root.Path());
    }
}

TEST_F(WaysToEndTest, PopupYesWhoseQuitFailsShowsTheErrorAndEndsNothing)
{
    ConnectForm1();
    Form1->Exit1->trigger();
    Server->Stop();
    Form3->Button1->click();
    EXPECT_EQ(TerminateRequests, 0);
    EXPECT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_TRUE(Form3->isVisible());
}

} // namespace
