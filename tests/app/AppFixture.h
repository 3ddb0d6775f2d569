#pragma once
// The three forms as the program start makes them, with their settings and key in a folder of
// the test's own, scripted dialogs, and requests to end the program counted instead of obeyed.

#include "Application.h"
#include "PyFtpServer.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QStringList>

#include <memory>
#include <string>

// A host name that no resolver can answer and that is refused before any query leaves the
// machine: its first label is longer than a name's label may be.
inline std::string UnresolvableHost()
{
    return std::string(64, 'a') + ".example";
}

// The lines of a text box; none when it is empty.
inline QStringList LinesOf(const QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Returns once the server has answered a command of a session of its own, and so has handled
// what the earlier sessions sent before it.
inline void SyncWithServer(const PyFtpServer &server)
{
    TFTPClient probe;
    probe.Host = server.Host();
    probe.Port = server.Port();
    probe.ConnectAndLogin(false, -1);
    probe.SendCommandAnyReply("NOOP");
    probe.Disconnect();
}

class AppTest : public ::testing::Test
{
protected:
    TempDir Dir{"tarnwick-app"};
    TScriptedDialogs Dialogs;
    int TerminateRequests = 0;
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm3> Form3;

    std::string SettingsPath() const { return Dir / "settings.ini"; }
    std::string KeyFolder() const { return Dir / "keys/tarnwick"; }

    void SetUp() override { StartProgram(); }

    void TearDown() override
    {
        EndProgram();
        SetTerminateHandler(nullptr);
    }

    // The forms in the program start's order; FormCreate reads the settings. A run of its own:
    // no request to end it yet.
    void StartProgram(const std::string &keyFolder = std::string())
    {
        SetTerminateHandler([this] { ++TerminateRequests; });
        Form1 = std::make_unique<TForm1>(
            TForm1Options{SettingsPath(), keyFolder.empty() ? KeyFolder() : keyFolder});
        Form2 = std::make_unique<TForm2>();
        Form3 = std::make_unique<TForm3>(*Form1);
        Form1->Form2 = Form2.get();
        Form1->Form3 = Form3.get();
    }

    // The forms go as at the program's end: in reverse order.
    void EndProgram()
    {
        Form3.reset();
        Form2.reset();
        Form1.reset();
    }

    QStringList Log() const { return LinesOf(Form1->Memo1); }
};
