// The settings file: read by FormCreate, written by Save Options, the password only sealed.

#include "AppFixture.h"
#include "Watchdog.h"

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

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
TEST_F(Form1SettingsTest, ValueTooLongToComeBackIsRefusedAndNothingChanges)
{
    WriteWholeFile(SettingsPath(), "[cfg]\r\nhost=h\r\nuser=u\r\npass=old\r\n");
    Restart();
    const std::string before = ReadWholeFile(SettingsPath());
    // Fields that would be written before the password are not written either.
    Form1->Edit1->setText("changed host");
    Form1->Edit2->setText("changed user");
    Form1->Edit3->setText(QString(1600, QLatin1Char('p')));
    Form1->Button30->click();
    EXPECT_EQ(Dialogs.Messages(), QStringList({"The password is too long to be saved."}));
    EXPECT_EQ(ReadWholeFile(SettingsPath()), before);
    EXPECT_FALSE(std::filesystem::exists(KeyFolder())) << "the refusal made the user's key";

    // A host or user name the file would give back cut short is refused the same way.
    for (QLineEdit *field : {Form1->Edit1, Form1->Edit2}) {
        Dialogs.Calls.clear();
        Form1->Edit1->setText("changed host");
        Form1->Edit2->setText("changed user");
        Form1->Edit3->setText("p");
        field->setText(QString(2048, QLatin1Char('h')));
        Form1->Button30->click();
        EXPECT_EQ(Dialogs.Messages(),
                  QStringList({field == Form1->Edit1 ? "The host name is too long to be saved."
                                                     : "The user name is too long to be saved."}));
        EXPECT_EQ(ReadWholeFile(SettingsPath()), before);
    }
    Form1->Edit1->setText("changed host");
    Form1->Edit2->setText("changed user");

    // The longest that comes back whole still does.
    Dialogs.Calls.clear();
    Form1->Edit3->setText(QString(1400, QLatin1Char('p')));
    Form1->Button30->click();
    EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
    Restart();
    EXPECT_EQ(Form1->Edit3->text(), QString(1400, QLatin1Char('p')));
}

// A line break or a NUL would split the value's line or end it there: Save Options names the field
// and writes nothing, as Connect refuses the same text.
TEST_F(Form1SettingsTest, HostOrUserThatALineCannotCarryIsNamedAndNothingIsWritten)
{
    WriteWholeFile(SettingsPath(), "[cfg]\r\nhost=h\r\nuser=u\r\n");
    const std::string before = ReadWholeFile(SettingsPath());
    const struct {
        const char *Field; // "host" or "user"
        QString Text;
    } cases[] = {
        {"host", "console\n[other]"},
        {"host", "console\r"},
        {"host", QString("con") + QChar(0) + "sole"},
        {"user", "first\nsecond"},
        {"user", QString("us") + QChar(0) + "er"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Field) + ": " + c.Text.toStdString());
        const bool host = std::string(c.Field) == "host";
        Dialogs.Calls.clear();
        Form1->Edit1->setText(host ? c.Text : "new host");
        Form1->Edit2->setText(host ? "new user" : c.Text);
        Form1->Edit3->setText("p");
        ASSERT_EQ((host ? Form1->Edit1 : Form1->Edit2)->text(), c.Text) << "the field did not take the text";
        const QString named = QString(host ? "The host name" : "The user name") +
                              " may not contain a line break or a NUL character.";
        Form1->Button30->click();
        EXPECT_EQ(Dialogs.Messages(), QStringList({named}));
        EXPECT_EQ(ReadWholeFile(SettingsPath()), before);
        EXPECT_FALSE(std::filesystem::exists(KeyFolder())) << "the refusal made the user's key";

        // Connect refuses the same text with the same words, before anything goes out.
        Dialogs.Calls.clear();
        Form1->Button1->click();
        EXPECT_EQ(Dialogs.Messages(), QStringList({named}));
    }
}

// A NUL in a value, as a damaged file may hold, ends the value there, as the profile strings do;
// the text before it is shown, and Save Options writes over the damage.
TEST_F(Form1SettingsTest, ValueHoldingANulEndsThereAndSaveOptionsWritesOverIt)
{
    WriteWholeFile(SettingsPath(), std::string("[cfg]\r\nhost=console\0junk\r\nuser=u\0\r\nkeep=me\r\n", 44));
    Restart();
    EXPECT_EQ(Fields(), QStringList({"console", "u", ""}));

    Form1->Button30->click();
    EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
    const std::string after = ReadWholeFile(SettingsPath());
    EXPECT_EQ(after.find('\0'), std::string::npos);
    EXPECT_NE(after.find("\r\nhost=console\r\nuser=u\r\nkeep=me\r\n"), std::string::npos) << after;
    Restart();
    EXPECT_EQ(Fields(), QStringList({"console", "u", ""}));
}

// The settings file as the user set it up: a file the user may not write is left alone with the
// error box of a failed write, and a symbolic link leads the write to its target, the link
// itself staying in place.
TEST_F(Form1SettingsTest, SaveOptionsKeepsToTheFileAsTheUserSetItUp)
{
    namespace fs = std::filesystem;
    const std::string before = "[cfg]\r\nhost=old\r\nuser=old\r\n";
    const struct {
        const char *Name;
        std::function<void(const TempDir &)> SetUp;
        const char *Written; // the file that holds the settings after Save Options; null: none
    } cases[] = {
        {"read-only file",
         [&](const TempDir &d) {
             WriteWholeFile(d / "settings.ini", before);
             fs::permissions(d / "settings.ini",
                             fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         nullptr},
        {"link to a file in another folder",
         [&](const TempDir &d) {
             fs::create_directories(d / "elsewhere");
             WriteWholeFile(d / "elsewhere/mine.ini", before);
             fs::create_symlink("elsewhere/mine.ini", d / "settings.ini");
         },
         "elsewhere/mine.ini"},
        {"dangling link",
         [&](const TempDir &d) {
             fs::create_directories(d / "elsewhere");
             fs::create_symlink(d / "elsewhere/new.ini", d / "settings.ini");
         },
         "elsewhere/new.ini"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir d{"tarnwick-settings"};
        c.SetUp(d);
        const bool wasLink = fs::is_symlink(d / "settings.ini");
        const std::string linkTarget = wasLink ? fs::read_symlink(d / "settings.ini").string() : "";
        EndProgram();
        Dialogs.Calls.clear();
        Form1 = std::make_unique<TForm1>(TForm1Options{d / "settings.ini", KeyFolder()});
        Form1->Edit1->setText("new host");
        Form1->Edit2->setText("new user");
        Form1->Edit3->setText("new password");
        Form1->Button30->click();

        if (!c.Written) {
            EXPECT_EQ(Dialogs.Messages(),
                      QStringList{QString::fromStdString("Unable to write to " + d / "settings.ini") + "."});
            EXPECT_EQ(ReadWholeFile(d / "settings.ini"), before);
            EXPECT_EQ(fs::status(d / "settings.ini").permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            EXPECT_EQ(Fields(), QStringList({"new host", "new user", "new password"}));
            continue;
        }
        EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
        EXPECT_TRUE(fs::is_symlink(d / "settings.ini"));
        EXPECT_EQ(fs::read_symlink(d / "settings.ini").string(), linkTarget);
        const TIniFile written(d / c.Written);
        EXPECT_EQ(written.ReadString("cfg", "host", "-"), "new host");
        EXPECT_EQ(written.ReadString("cfg", "user", "-"), "new user");
        // Nothing left beside the link or the target.
        int entries = 0;
        for (const auto &e : fs::directory_iterator(d / "elsewhere"))
            entries += e.is_regular_file();
        EXPECT_EQ(entries, 1);

        EndProgram();
        Form1 = std::make_unique<TForm1>(TForm1Options{d / "settings.ini", KeyFolder()});
        EXPECT_EQ(Fields(), QStringList({"new host", "new user", "new password"}));
    }
}

// Only a regular file holds settings. A named pipe without a writer would hold the open for ever,
// /dev/zero would be read without end, a folder cannot be read: each is taken as no settings file,
// the program starts as on its first run, and Save Options leaves the thing as it was.
TEST_F(Form1SettingsTest, SettingsThatAreNoFileAreNoSettingsAndAreLeftAlone)
{
    namespace fs = std::filesystem;
    const struct {
        const char *Name;
        std::function<void(const std::string &)> Make;
        std::function<bool(const std::string &)> Untouched;
    } cases[] = {
        {"named pipe", [](const std::string &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](const std::string &p) { return fs::is_fifo(fs::symlink_status(p)); }},
        {"link to /dev/zero", [](const std::string &p) { fs::create_symlink("/dev/zero", p); },
         [](const std::string &p) { return fs::is_symlink(p) && fs::read_symlink(p) == "/dev/zero"; }},
        {"folder",
         [](const std::string &p) {
             fs::create_directory(p);
             WriteWholeFile(p + "/inside", "[cfg]\nhost=not this\n");
         },
         [](const std::string &p) {
             return fs::is_directory(fs::symlink_status(p)) &&
                    ReadWholeFile(p + "/inside") == "[cfg]\nhost=not this\n" &&
                    std::distance(fs::directory_iterator(p), fs::directory_iterator()) == 1;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir d{"tarnwick-settings"};
        const std::string path = d / "settings.ini";
        c.Make(path);
        EndProgram();
        Dialogs.Calls.clear();
        {
            const Watchdog bound(std::string("Reading settings.ini as a ") + c.Name);
            Form1 = std::make_unique<TForm1>(TForm1Options{path, KeyFolder()});
        }
        EXPECT_EQ(Fields(), QStringList({"", "", ""}));
        EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
        EXPECT_TRUE(c.Untouched(path));

        Form1->Edit1->setText("h");
        {
            const Watchdog bound(std::string("Save Options on a ") + c.Name);
            Form1->Button30->click();
        }
        EXPECT_EQ(Dialogs.Messages(),
                  QStringList({QString::fromStdString("Unable to write to " + path) + "."}));
        EXPECT_TRUE(c.Untouched(path));
        int entries = 0;
        for (const auto &e : fs::directory_iterator(d.Path()))
            entries += e.path() != path;
        EXPECT_EQ(entries, 0) << "something was left beside the settings";
    }
}

} // namespace
