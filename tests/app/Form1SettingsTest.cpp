// The settings file: read by FormCreate, written by Save Options, the password only sealed.

#include "AppFixture.h"

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace
{

class Form1SettingsTest : public AppTest
{
protected:
    // The program started again on the settings file as it now is.
    void Restart(const std::string &keyFolder = std::string())
    {
        EndProgram();
        StartProgram(keyFolder);
    }

    QStringList Fields() const { return {Form1->Edit1->text(), Form1->Edit2->text(), Form1->Edit3->text()}; }
};

TEST_F(Form1SettingsTest, FirstStartWithoutAFileGivesEmptyFieldsAndCreatesNone)
{
    EXPECT_EQ(Fields(), QStringList({"", "", ""}));
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    EXPECT_FALSE(std::filesystem::exists(KeyFolder()));
    EXPECT_TRUE(Dialogs.Calls.empty());
}

TEST_F(Form1SettingsTest, ClearPasswordIsReadThenReplacedBySealedOne)
{
    WriteWholeFile(SettingsPath(), "[cfg]\r\nhost=192.168.0.9\r\nuser=game\r\npass=clear-secret\r\n");
    Restart();
    EXPECT_EQ(Fields(), QStringList({"192.168.0.9", "game", "clear-secret"}));

    Form1->Button30->click();
    EXPECT_TRUE(Dialogs.Calls.empty());
    const TIniFile ini(SettingsPath());
    EXPECT_EQ(ini.ReadString("cfg", "host", "-"), "192.168.0.9");
    EXPECT_EQ(ini.ReadString("cfg", "user", "-"), "game");
    EXPECT_FALSE(ini.ValueExists("cfg", "pass"));
    EXPECT_EQ(ReadWholeFile(SettingsPath()).find("clear-secret"), std::string::npos);

    Restart();
    EXPECT_EQ(Fields(), QStringList({"192.168.0.9", "game", "clear-secret"}));
}

TEST_F(Form1SettingsTest, SavedFieldsComeBackAndThePasswordIsNeverInClear)
{
    Form1->Edit1->setText("console");
    Form1->Edit2->setText("user name");
    Form1->Edit3->setText(QString::fromLatin1("p\xe4ss word"));
    Form1->Button30->click();
    EXPECT_EQ(ReadWholeFile(SettingsPath()).find("ss word"), std::string::npos);

    Restart();
    EXPECT_EQ(Fields(), QStringList({"console", "user name", QString::fromLatin1("p\xe4ss word")}));
}

TEST_F(Form1SettingsTest, EmptyFieldsAreWrittenAsEmptyValues)
{
    Form1->Button30->click();
    const TIniFile ini(SettingsPath());
    EXPECT_TRUE(ini.ValueExists("cfg", "host"));
    EXPECT_TRUE(ini.ValueExists("cfg", "user"));
    EXPECT_EQ(ini.ReadString("cfg", "host", "-"), "");
    EXPECT_EQ(ini.ReadString("cfg", "user", "-"), "");
    Restart();
    EXPECT_EQ(Fields(), QStringList({"", "", ""}));
}

TEST_F(Form1SettingsTest, MissingKeyGivesEmptyFieldAndLongValueIsCut)
{
    WriteWholeFile(SettingsPath(), "[cfg]\nhost=" + std::string(3000, 'h') + "\n");
    Restart();
    EXPECT_EQ(Form1->Edit1->text(), QString(2047, 'h'));
    EXPECT_EQ(Form1->Edit2->text(), "");
    EXPECT_EQ(Form1->Edit3->text(), "");
}

TEST_F(Form1SettingsTest, SealedPasswordOfAnotherUserFallsBackToClearThenEmpty)
{
    Form1->Edit3->setText("mine");
    Form1->Button30->click();

    // Someone else's key: the sealed value cannot be opened, and there is no clear one.
    Restart(Dir / "other-keys");
    EXPECT_EQ(Form1->Edit3->text(), "");
    EXPECT_TRUE(Dialogs.Calls.empty());

    TIniFile(SettingsPath()).WriteString("cfg", "pass", "old-clear");
    Restart(Dir / "other-keys");
    EXPECT_EQ(Form1->Edit3->text(), "old-clear");
}

TEST_F(Form1SettingsTest, FailedWriteShowsTheFullPathAndKeepsTheFields)
{
    WriteWholeFile(Dir / "plain", "a file where the folder should be");
    EndProgram();
    Form1 = std::make_unique<TForm1>(TForm1Options{Dir / "plain/settings.ini", KeyFolder()});
    Form1->Edit1->setText("h");
    Form1->Edit2->setText("u");
    Form1->Edit3->setText("p");
    Form1->Button30->click();
    EXPECT_EQ(
        Dialogs.Messages(),
        QStringList({QString::fromStdString("Unable to write to " + Dir / "plain/settings.ini") + "."}));
    EXPECT_EQ(Fields(), QStringList({"h", "u", "p"}));
}

// A program in a folder whose name is not ASCII finds its settings there, and the error box names
// that folder as the user sees it.
TEST_F(Form1SettingsTest, FolderWithANonAsciiNameHoldsTheSettings)
{
    const QString folder = QString::fromStdString(Dir.Path()) + QString::fromUtf8("/Dossier-\xc3\xa9");
    const std::string path = TForm1::SettingsFileIn(folder);
    EXPECT_EQ(path, Dir / "Dossier-\xc3\xa9/settings.ini");
    std::filesystem::create_directories(Dir / "Dossier-\xc3\xa9");
    WriteWholeFile(path, "[cfg]\r\nhost=console\r\nuser=u\r\n");
    EndProgram();
    Form1 = std::make_unique<TForm1>(TForm1Options{path, KeyFolder()});
    EXPECT_EQ(Fields(), QStringList({"console", "u", ""}));

    EndProgram();
    const std::string missing = TForm1::SettingsFileIn(folder + QString::fromUtf8("/\xc3\xa9t\xc3\xa9"));
    Form1 = std::make_unique<TForm1>(TForm1Options{missing, KeyFolder()});
    Form1->Button30->click();
    EXPECT_EQ(Dialogs.Messages(), QStringList({"Unable to write to " + folder +
                                               QString::fromUtf8("/\xc3\xa9t\xc3\xa9/settings.ini.")}));
}

// A sealed password longer than the file gives back would be lost at the next start, with the clear
// one already gone: Save Options refuses it and changes nothing.
TEST_F(Form1SettingsTest, PasswordTooLongToComeBackIsRefusedAndNothingChanges)
{
    WriteWholeFile(SettingsPath(), "[cfg]\r\nhost=h\r\nuser=u\r\npass=old\r\n");
    Restart();
    const std::string before = ReadWholeFile(SettingsPath());
    Form1->Edit3->setText(QString(1600, QLatin1Char('p')));
    Form1->Button30->click();
    EXPECT_EQ(Dialogs.Messages(), QStringList({"The password is too long to be saved."}));
    EXPECT_EQ(ReadWholeFile(SettingsPath()), before);

    // The longest that comes back whole still does.
    Dialogs.Calls.clear();
    Form1->Edit3->setText(QString(1400, QLatin1Char('p')));
    Form1->Button30->click();
    EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
    Restart();
    EXPECT_EQ(Form1->Edit3->text(), QString(1400, QLatin1Char('p')));
}

} // namespace
