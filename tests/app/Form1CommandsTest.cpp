// The file and directory commands of the main window, clicked on the real widgets with scripted
// answers, against the real FTP server on loopback (and a scripted one for exact replies).

#include "AppFixture.h"
#include "Latin1.h"
#include "PyFtpServer.h"
#include "ScriptedPeer.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Clicks the button of the main window with this caption, or else the pop-up item.
void ClickCaption(TForm1 &form, const QString &caption)
{
    // Buttons are searched before pop-up items, and the caption must match to the letter, mnemonic
    // sign included: "Abort" finds the button, while "&Abort" matches no button and falls through
    // to the pop-up item.
    for (QPushButton *b : form.findChildren<QPushButton *>())
        if (b->text() == caption) {
            // A disabled button ignores click() without a word, so such a case shows up only
            // through the missing effects the caller checks.
            b->click();
            return;
        }
    for (QAction *a : form.PopupMenu1->actions())
        if (a->text() == caption) {
            a->trigger();
            return;
        }
    // FAIL() leaves only this helper, which is why it returns void; the calling test goes on and
    // its own checks still run.
    FAIL() << "no control with the caption " << caption.toStdString();
}

// The text is taken by value because replace() changes it in place, and the callers pass strings
// from the constant tables. With the local folder /tmp/x, "%L/keep.txt" becomes "/tmp/x/keep.txt";
// a text without %L comes back as it was.
QString Replaced(QString text, const std::string &local)
{
    return text.replace(QStringLiteral("%L"), ToQ(local));
}

// Each box and dialog shown, in one line: "input: title / prompt", "save: title", "open: title",
// "message: text". Also checks what every one of them must look like.
std::vector<QString> ShownLines(const TScriptedDialogs &dialogs)
{
    std::vector<QString> lines;
    for (const auto &c : dialogs.Calls) {
        // The checks in this loop are EXPECT and not ASSERT, so a wrong box is reported and still
        // gets its line, and the caller can compare the whole list.
        if (c.Kind == "input") {
            EXPECT_EQ(c.MaxLength, 255) << c.Caption.toStdString();
            EXPECT_TRUE(c.Initial.isEmpty()) << c.Caption.toStdString();
            lines.push_back("input: " + c.Caption + " / " + c.Text);
        } else if (c.Kind == "open" || c.Kind == "save") {
            // No folder and no file name proposed.
            EXPECT_TRUE(c.Text.isEmpty()) << c.Caption.toStdString();
            EXPECT_TRUE(c.Initial.isEmpty()) << c.Caption.toStdString();
            lines.push_back(c.Kind + ": " + c.Caption);
        } else {
            // Whatever is neither an input box nor a file dialog counts as a message box, and it
            // must be an error box under the program's title. A command that showed plain
            // information would fail here, so the tables give only the text.
            EXPECT_EQ(c.Caption, "Tarnwick");
            EXPECT_EQ(c.Icon, TMsgIcon::Error);
            lines.push_back(c.Kind + ": " + c.Text);
        }
    }
    return lines;
}

// The names in a folder.
std::vector<std::string> NamesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // directory_iterator promises no order, and callers compare the result with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// A window connected to the real server, with a local folder for the transfers; the commands
// the server received and the log lines are counted from the end of the login.
class Form1CommandsTest : public AppTest
{
protected:
    TempDir Root{"tarnwick-root"};
    TempDir Local{"tarnwick-local"};
    std::unique_ptr<PyFtpServer> Server;
    // How many commands the server had recorded when Connect() finished. It stays put when a test
    // logs in again through Button1, so the second login's commands then count as the test's own.
    size_t CommandMark = 0;
    int LogMark = 0;

    void SetUp() override
    {
        AppTest::SetUp();
        WriteWholeFile(Root / "a.xbe", "abc");
        // Bare LF line ends tell the transfer types apart: a binary fetch gives the four bytes
        // "x\ny\n", an ASCII fetch the six bytes "x\r\ny\r\n".
        WriteWholeFile(Root / "lf.txt", "x\ny\n");
        fs::create_directories(Root / "empty");
        // One folder with a file in it and one without, so that RMD has a case the server refuses
        // and one it carries out.
        fs::create_directories(Root / "full");
        WriteWholeFile(Root / "full/x.xbe", "x");
        // Makes both levels, so that going up from /e/Apps ends in /e and not in the root.
        fs::create_directories(Root / "e/Apps");
        WriteWholeFile(Local / "keep.txt", "keep\r\n");
        // The server starts last, when the folder it serves is already filled.
        Server = std::make_unique<PyFtpServer>(Root.Path());
    }

    void TearDown() override
    {
        // The forms, and the FTP client inside Form1, go while the server is still there to talk
        // to; only then is the server stopped.
        AppTest::TearDown();
        Server.reset();
    }

    void Connect()
    {
        Form1->Edit1->setText(ToQ(Server->Host()));
        Form1->Edit2->setText(ToQ(Server->User()));
        Form1->Edit3->setText(ToQ(Server->Password()));
        Form1->FTP.Port = Server->Port();
        Form1->FTP.ReadTimeout = 10000;
        Form1->Button1->click();
        // A failed ASSERT ends Connect() but not the test that called it. The message carries the
        // boxes the login raised, which usually name the reason.
        ASSERT_TRUE(Form1->FTP.Connected()) << Dialogs.Messages().join('\n').toStdString();
        // The reply to NOOP proves that the server has handled all the login sent. Counting before
        // it could miss a late login command, which would then appear among the test's own. The
        // NOOP itself falls before the mark.
        Form1->FTP.SendCommandAnyReply("NOOP");
        CommandMark = Server->ReceivedCommands().size();
        LogMark = static_cast<int>(Log().size());
        // Boxes shown during the login must not appear in the list a test compares.
        Dialogs.Calls.clear();
    }

    // What the server received since the login, with the varying argument of PORT left out. A
    // final NOOP makes sure that every line the client wrote has been handled.
    std::vector<std::string> Sent() const
    {
        // Skipped without a connection, when there is nobody to answer. Each call leaves a NOOP in
        // the server's record and only the last one is taken off below, so a second call in the
        // same test would find the first call's NOOP in the middle of its list.
        if (Form1->FTP.Connected())
            Form1->FTP.SendCommandAnyReply("NOOP");
        std::vector<std::string> all = Server->ReceivedCommands();
        // The min() keeps the start within the list: were the record shorter than the mark, the
        // result would be empty instead of starting past the end.
        std::vector<std::string> got(all.begin() + static_cast<long>(std::min(CommandMark, all.size())),
                                     all.end());
        if (!got.empty() && got.back() == "NOOP")
            got.pop_back();
        // The argument of PORT names the data port, which differs from run to run: "PORT
        // 127,0,0,1,195,80" is reduced to "PORT". rfind with position 0 matches only at the start
        // of the line, so a file name containing "PORT " is left alone.
        for (auto &line : got)
            if (line.rfind("PORT ", 0) == 0)
                line = "PORT";
        return got;
    }

    QStringList NewLog() const { return Log().mid(LogMark); }

    bool OnServer(const std::string &name) const { return fs::exists(Root / name); }
};

// --- One table: the clicks, the answers at each step, and what came of them.

struct CommandCase {
    std::string Name;
    std::vector<QString> Clicks{};
    // One answer for each input box, in the order they appear. No value means Cancel, which is not
    // the same as an empty text: "" is accepted and sent, as in "MKD ".
    std::vector<std::optional<QString>> Inputs{};
    std::vector<std::optional<QString>> Files{}; // "%L" is the local folder
    // The transfer mode item to click before the commands; -1 clicks none and expects the group to
    // have no selection.
    int ModeItem = -1;
    std::vector<std::string> Sent{};
    QStringList Log{};
    // The complete list in order, in the form ShownLines() builds. A box too many fails the case
    // just as a missing one does.
    std::vector<QString> Shown{}; // "%L" is the local folder
    std::vector<std::string> OnServer{};
    std::vector<std::string> NotOnServer{};
    // The type the client holds afterwards. It can differ from the item clicked, because the
    // choice is taken over only when an upload gets past its questions.
    TFTPTransferType TypeAfter = ftBinary;
};

// Failure messages name the case, not its bytes.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.Name;
}

// These texts must stay above the tables that copy them. Objects in one source file are
// initialised in the order they are defined, so a table placed earlier would copy strings that do
// not exist yet.
const QString InChangeDir = "input: Change Directory / Which directory?";
const QString InCreateDir = "input: Create Directory / Directory name?";
const QString InRemoveDir = "input: Remove Directory / Directory name?";
const QString InDelete = "input: Delete File / File name?";
const QString InRenameOld = "input: Rename file / File to rename?";
const QString InRenameNew = "input: Rename file / New file name?";
const QString InDownload = "input: Download a file / File to download: ";
const QString SaveDialog = "save: Save XBE as...";
const QString OpenDialog = "open: Select file to upload";
const QString InUpload = "input: Choose Remote File Name / Filename?";

const std::optional<QString> Cancel = std::nullopt;

// Fields left out keep their defaults, and an empty Sent or Log means that nothing may be sent or
// logged. Three upload cases fix the order of the steps: cancelling the name box sends no TYPE, a
// name with a line break is refused before TYPE too, but a missing local file is noticed only
// after "TYPE A" has gone out, so that case ends with ftASCII.
const std::vector<CommandCase> CommandCases = {
    {.Name = "ChangeDirectoryCancelled",
     .Clicks = {"Change Directory"},
     .Inputs = {Cancel},
     .Shown = {InChangeDir}},
    {.Name = "ChangeDirectoryThenCurrentDirectory",
     .Clicks = {"Change Directory", "Current Directory"},
     .Inputs = {"/e/Apps"},
     .Sent = {"CWD /e/Apps", "PWD"},
     .Log = {"Current Directory is, /e/Apps"},
     .Shown = {InChangeDir}},
    {.Name = "ChangeDirectoryRefusedShowsTheServerText",
     .Clicks = {"Change Directory"},
     .Inputs = {"nowhere"},
     .Sent = {"CWD nowhere"},
     .Shown = {InChangeDir, "message: No such file or directory."}},
    {.Name = "RelativeNamesFollowUpOneDir",
     .Clicks = {"Change Directory", "Up One Dir", "Current Directory"},
     .Inputs = {"e/Apps"},
     .Sent = {"CWD e/Apps", "CDUP", "PWD"},
     .Log = {"Current Directory is, /e"},
     .Shown = {InChangeDir}},
    {.Name = "CreateDirectoryKeepsBlanks",
     .Clicks = {"Create Directory"},
     .Inputs = {"made "},
     .Sent = {"MKD made "},
     .Shown = {InCreateDir}},
    {.Name = "CreateDirectoryWithEmptyNameSendsIt",
     .Clicks = {"Create Directory"},
     .Inputs = {""},
     .Sent = {"MKD "},
     .Shown = {InCreateDir, "message: Syntax error: command needs an argument."}},
    {.Name = "RemoveDirectory",
     .Clicks = {"Remove Directory"},
     .Inputs = {"empty"},
     .Sent = {"RMD empty"},
     .Shown = {InRemoveDir},
     .NotOnServer = {"empty"}},
    {.Name = "RemoveDirectoryNotEmptyRefused",
     .Clicks = {"Remove Directory"},
     .Inputs = {"full"},
     .Sent = {"RMD full"},
     .Shown = {InRemoveDir, "message: Directory not empty."},
     .OnServer = {"full/x.xbe"}},
    {.Name = "DeleteFile",
     .Clicks = {"Delete XBE"},
     .Inputs = {"a.xbe"},
     .Sent = {"DELE a.xbe"},
     .Shown = {InDelete},
     .NotOnServer = {"a.xbe"}},
    {.Name = "DeleteCancelled",
     .Clicks = {"Delete XBE"},
     .Inputs = {Cancel},
     .Shown = {InDelete},
     .OnServer = {"a.xbe"}},
    {.Name = "DeleteOfNameWithLineBreakSendsNothing",
     .Clicks = {"Delete XBE"},
     .Inputs = {"a.xbe\r\nRMD empty"},
     .Shown = {InDelete, "message: The file name may not contain a line break or a NUL character."},
     .OnServer = {"a.xbe", "empty"}},
    {.Name = "RenameCancelledInFirstBox",
     .Clicks = {"Rename XBE"},
     .Inputs = {Cancel},
     .Shown = {InRenameOld}},
    {.Name = "RenameCancelledInSecondBox",
     .Clicks = {"Rename XBE"},
     .Inputs = {"a.xbe", Cancel},
     .Shown = {InRenameOld, InRenameNew},
     .OnServer = {"a.xbe"}},
    {.Name = "Rename",
     .Clicks = {"Rename XBE"},
     .Inputs = {"a.xbe", "b.xbe"},
     .Sent = {"RNFR a.xbe", "RNTO b.xbe"},
     .Shown = {InRenameOld, InRenameNew},
     .OnServer = {"b.xbe"},
     .NotOnServer = {"a.xbe"}},
    {.Name = "RenameWithNewNameRefusedRenamesNothing",
     .Clicks = {"Rename XBE"},
     .Inputs = {"a.xbe", "nodir/b.xbe"},
     .Sent = {"RNFR a.xbe", "RNTO nodir/b.xbe"},
     .Shown = {InRenameOld, InRenameNew, "message: No such file or directory."},
     .OnServer = {"a.xbe"}},
    {.Name = "AbortWhileIdleThenDelete",
     .Clicks = {"Abort", "Delete XBE"},
     .Inputs = {"a.xbe"},
     .Sent = {"ABOR", "DELE a.xbe"},
     .Shown = {InDelete},
     .NotOnServer = {"a.xbe"}},
    {.Name = "PopupAbortWhileIdleThenDelete",
     .Clicks = {"&Abort", "Delete XBE"},
     .Inputs = {"a.xbe"},
     .Sent = {"ABOR", "DELE a.xbe"},
     .Shown = {InDelete},
     .NotOnServer = {"a.xbe"}},
    {.Name = "DownloadCancelledInNameBoxShowsNoDialog",
     .Clicks = {"Download XBE"},
     .Inputs = {Cancel},
     .Shown = {InDownload}},
    {.Name = "DownloadCancelledInSaveDialog",
     .Clicks = {"Download XBE"},
     .Inputs = {"a.xbe"},
     .Files = {Cancel},
     .Shown = {InDownload, SaveDialog}},
    {.Name = "DownloadOntoExistingFileSendsNothing",
     .Clicks = {"Download XBE"},
     .Inputs = {"a.xbe"},
     .Files = {"%L/keep.txt"},
     .Shown = {InDownload, SaveDialog, "message: Destination file already exists."}},
    {.Name = "DownloadIntoMissingFolderSendsNothing",
     .Clicks = {"Download XBE"},
     .Inputs = {"a.xbe"},
     .Files = {"%L/nofolder/a.xbe"},
     .Shown = {InDownload, SaveDialog, "message: Cannot create file %L/nofolder/a.xbe."}},
    {.Name = "DownloadOfMissingRemoteNameLeavesNoFile",
     .Clicks = {"Download XBE"},
     .Inputs = {"none.xbe"},
     .Files = {"%L/none.xbe"},
     .Sent = {"PORT", "RETR none.xbe"},
     .Shown = {InDownload, SaveDialog, "message: No such file or directory."}},
    {.Name = "UploadCancelledInOpenDialog",
     .Clicks = {"Upload XBE"},
     .Files = {Cancel},
     .ModeItem = 0,
     .Shown = {OpenDialog}},
    {.Name = "UploadCancelledInNameBoxKeepsTheType",
     .Clicks = {"Upload XBE"},
     .Inputs = {Cancel},
     .Files = {"%L/keep.txt"},
     .ModeItem = 0,
     .Shown = {OpenDialog, InUpload}},
    {.Name = "UploadOfMissingLocalFileSendsOnlyTheType",
     .Clicks = {"Upload XBE"},
     .Inputs = {"up.bin"},
     .Files = {"%L/missing.bin"},
     .ModeItem = 0,
     .Sent = {"TYPE A"},
     .Shown = {OpenDialog, InUpload, "message: Cannot open file %L/missing.bin."},
     .NotOnServer = {"up.bin"},
     .TypeAfter = ftASCII},
    {.Name = "UploadOfNameWithLineBreakSendsNothing",
     .Clicks = {"Upload XBE"},
     .Inputs = {"up.bin\nDELE a.xbe"},
     .Files = {"%L/keep.txt"},
     .ModeItem = 0,
     .Shown = {OpenDialog, InUpload,
               "message: The remote file name may not contain a line break or a NUL character."},
     .OnServer = {"a.xbe"}},
    {.Name = "UploadWithEmptyRemoteNameLetsTheServerChoose",
     .Clicks = {"Upload XBE"},
     .Inputs = {""},
     .Files = {"%L/keep.txt"},
     .Sent = {"PORT", "STOU "},
     .Shown = {OpenDialog, InUpload}},
};

// WithParamInterface adds only GetParam(). TestWithParam would bring in a second ::testing::Test
// beside the one AppTest already has.
class Form1CommandTable : public Form1CommandsTest, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(Form1CommandTable, SendsAndShows)
{
    const CommandCase &c = GetParam();
    Connect();
    // Clicking an item sends nothing by itself; the upload cancelled in its open dialog relies on
    // that, expecting no command with item 0 chosen.
    if (c.ModeItem >= 0)
        Form1->RadioGroup1->Item(c.ModeItem)->click();
    ASSERT_EQ(Form1->RadioGroup1->ItemIndex(), c.ModeItem);
    // All answers are queued before the first click, because the boxes open while the click is
    // being handled and take their answers from here.
    for (const auto &answer : c.Inputs)
        Dialogs.InputAnswers.push_back(answer);
    // A Cancel has no text to expand, so it is passed on as it is; only a real path goes through
    // Replaced().
    for (const auto &answer : c.Files)
        Dialogs.FileAnswers.push_back(answer ? std::optional<QString>(Replaced(*answer, Local.Path()))
                                             : answer);

    for (const QString &caption : c.Clicks)
        ClickCaption(*Form1, caption);

    // This comes before the folder checks on purpose: its final NOOP makes the server finish the
    // earlier commands, so the files looked at below are in their final state.
    EXPECT_EQ(Sent(), c.Sent);
    EXPECT_EQ(NewLog(), c.Log);
    std::vector<QString> shown;
    for (const QString &line : c.Shown)
        shown.push_back(Replaced(line, Local.Path()));
    EXPECT_EQ(ShownLines(Dialogs), shown);
    EXPECT_TRUE(Dialogs.InputAnswers.empty() && Dialogs.FileAnswers.empty()) << "an answer was not asked for";
    for (const auto &name : c.OnServer)
        EXPECT_TRUE(OnServer(name)) << name;
    for (const auto &name : c.NotOnServer)
        EXPECT_FALSE(OnServer(name)) << name;
    EXPECT_EQ(Form1->FTP.TransferType(), c.TypeAfter);
    // The local side: no file made, and the existing one untouched.
    EXPECT_EQ(NamesIn(Local.Path()), std::vector<std::string>({"keep.txt"}));
    EXPECT_EQ(ReadWholeFile(Local / "keep.txt"), "keep\r\n");
    // A refusal, a cancelled box or an idle abort must not cost the user the session.
    EXPECT_TRUE(Form1->FTP.Connected());
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Commands, Form1CommandTable, ::testing::ValuesIn(CommandCases),
                         [](const auto &info) { return info.param.Name; });

// --- Round trips: upload a file, fetch it back, and fetch a file written on the server with bare
// LF line ends, which shows the transfer type in force.

struct ModeCase {
    std::string Name;
    int ModeItem;
    bool Passive;
    std::string Upload;
    // In ASCII mode the server keeps its own LF line ends: the 20 bytes "line one\r\nline two\r\n"
    // are stored as 18, and fetching them back restores the 20.
    std::string StoredOnServer;
    // The TYPE commands expected before the first transfer. Binary cases have none, even with the
    // binary item clicked, because that type is already in force.
    std::vector<std::string> TypeLines;
    std::string LfFileFetched;
};

void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.Name;
}

// The length 6 is needed because the literal contains a NUL; without it the string would end after
// "\r\n". The mixed line ends, the NUL and the 0xff byte would each expose a conversion that
// binary mode must not make.
const std::string BinaryBytes = RandomBytes(300000, 7) + std::string("\r\n\0\xff\n\r", 6);

const std::vector<ModeCase> ModeCases = {
    {"NoModeItemKeepsBinary", -1, false, BinaryBytes, BinaryBytes, {}, "x\ny\n"},
    {"Ascii", 0, false, "line one\r\nline two\r\n", "line one\nline two\n", {"TYPE A"}, "x\r\ny\r\n"},
    {"AsciiPassive", 0, true, "line one\r\nline two\r\n", "line one\nline two\n", {"TYPE A"}, "x\r\ny\r\n"},
    {"Binary", 1, false, BinaryBytes, BinaryBytes, {}, "x\ny\n"},
    {"BinaryPassive", 1, true, BinaryBytes, BinaryBytes, {}, "x\ny\n"},
};

class Form1RoundTrip : public Form1CommandsTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(Form1RoundTrip, ComesBackByteForByte)
{
    const ModeCase &c = GetParam();
    // With this box ticked every transfer opens with PASV in place of PORT, which the expected
    // commands below take into account.
    if (c.Passive)
        Form1->CheckBox2->click();
    Connect();
    WriteWholeFile(Local / "source.bin", c.Upload);
    if (c.ModeItem >= 0)
        Form1->RadioGroup1->Item(c.ModeItem)->click();

    // Files and names are separate queues, so it does not matter that an upload asks for the file
    // first and a download for the name first. Each queue only has to follow the order of the
    // three clicks: upload, fetch back, fetch lf.txt.
    Dialogs.FileAnswers = {ToQ(Local / "source.bin"), ToQ(Local / "back.bin"), ToQ(Local / "lf.txt")};
    Dialogs.InputAnswers = {"up.bin", "up.bin", "lf.txt"};
    Form1->Button4->click();
    Form1->Button3->click();
    Form1->Button3->click();

    EXPECT_TRUE(Dialogs.Messages().isEmpty()) << Dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(ReadWholeFile(Root / "up.bin"), c.StoredOnServer);
    EXPECT_EQ(ReadWholeFile(Local / "back.bin"), c.Upload);
    // No download chooses a type of its own, so the line ends of this file show the type the
    // upload left behind.
    EXPECT_EQ(ReadWholeFile(Local / "lf.txt"), c.LfFileFetched);
    EXPECT_EQ(ReadWholeFile(Local / "source.bin"), c.Upload);

    const std::string open = c.Passive ? "PASV" : "PORT";
    // TYPE is expected once at most, ahead of the three pairs. The "Ascii" case gives seven lines:
    // TYPE A, PORT, STOR up.bin, PORT, RETR up.bin, PORT, RETR lf.txt.
    std::vector<std::string> expected = c.TypeLines;
    for (const char *line : {"STOR up.bin", "RETR up.bin", "RETR lf.txt"}) {
        expected.push_back(open);
        expected.push_back(line);
    }
    EXPECT_EQ(Sent(), expected);
    EXPECT_TRUE(NewLog().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, Form1RoundTrip, ::testing::ValuesIn(ModeCases),
                         [](const auto &info) { return info.param.Name; });

// The type an upload set holds for every later transfer, across a new login too, until an
// upload sets another.
TEST_F(Form1CommandsTest, TransferTypeStaysAsTheLastUploadLeftIt)
{
    Connect();
    WriteWholeFile(Local / "up.txt", "a\r\n");
    auto upload = [&](int item, const char *remote) {
        Form1->RadioGroup1->Item(item)->click();
        Dialogs.FileAnswers.push_back(ToQ(Local / "up.txt"));
        Dialogs.InputAnswers.push_back(QString::fromLatin1(remote));
        Form1->Button4->click();
    };
    // Every call needs a new local name, since a download onto an existing file is refused before
    // anything is sent.
    auto fetchLf = [&](const char *local) {
        Dialogs.InputAnswers.push_back("lf.txt");
        Dialogs.FileAnswers.push_back(ToQ(Local / local));
        Form1->Button3->click();
        return ReadWholeFile(Local / local);
    };

    upload(0, "up1.txt");
    // The button is used directly instead of Connect(), which would move the command mark and drop
    // the first upload from the list checked below.
    Form1->Button1->click(); // disconnect
    Form1->Button1->click(); // and connect again
    ASSERT_TRUE(Form1->FTP.Connected());
    // Nothing chose a type after the second login, so the CRLF line ends prove that ASCII outlived
    // the disconnection.
    EXPECT_EQ(fetchLf("lf1.txt"), "x\r\ny\r\n");
    upload(1, "up2.txt");
    EXPECT_EQ(fetchLf("lf2.txt"), "x\ny\n");

    EXPECT_TRUE(Dialogs.Messages().isEmpty()) << Dialogs.Messages().join('\n').toStdString();
    // The new login announces the held type itself, with "TYPE A" between PASS and SYST, so the
    // fetch that follows needs no TYPE of its own. "TYPE I" appears only with the upload that
    // changes the type.
    EXPECT_EQ(Sent(), std::vector<std::string>({"TYPE A", "PORT", "STOR up1.txt", "QUIT", "USER user",
                                                "PASS ****", "TYPE A", "SYST", "PORT", "RETR lf.txt",
                                                "TYPE I", "PORT", "STOR up2.txt", "PORT", "RETR lf.txt"}));
    // The same local bytes "a\r\n" were uploaded twice: under ASCII they lose the CR on the
    // server, under binary they keep it.
    EXPECT_EQ(ReadWholeFile(Root / "up1.txt"), "a\n");
    EXPECT_EQ(ReadWholeFile(Root / "up2.txt"), "a\r\n");
}

// --- Without a session every command asks its questions first, then fails.

struct NoSessionCase {
    std::string Name;
    QString Click;
    std::vector<std::optional<QString>> Inputs;
    // Unlike in CommandCase, every entry must be a path: the test reads the value without asking
    // whether there is one, so Cancel cannot be used here.
    std::vector<std::optional<QString>> Files;
    int ModeItem = -1;
    std::vector<QString> Shown;
    TFTPTransferType TypeAfter = ftBinary;
};

void PrintTo(const NoSessionCase &c, std::ostream *os)
{
    *os << c.Name;
}

const QString NotConnected = "message: Not Connected.";

// The entries are positional, so they follow the order of the fields, and a missing last value
// means ftBinary. The upload takes over the ASCII type although it then fails for want of a
// connection. Both aborts expect an empty list: without a session they do nothing and show no
// error.
const std::vector<NoSessionCase> NoSessionCases = {
    {"ChangeDirectory", "Change Directory", {"x"}, {}, -1, {InChangeDir, NotConnected}},
    {"CreateDirectory", "Create Directory", {"x"}, {}, -1, {InCreateDir, NotConnected}},
    {"RemoveDirectory", "Remove Directory", {"x"}, {}, -1, {InRemoveDir, NotConnected}},
    {"Delete", "Delete XBE", {"x"}, {}, -1, {InDelete, NotConnected}},
    {"Rename", "Rename XBE", {"x", "y"}, {}, -1, {InRenameOld, InRenameNew, NotConnected}},
    {"CurrentDirectory", "Current Directory", {}, {}, -1, {NotConnected}},
    {"UpOneDir", "Up One Dir", {}, {}, -1, {NotConnected}},
    {"DownloadLeavesNoFile",
     "Download XBE",
     {"a.xbe"},
     {"%L/a.xbe"},
     -1,
     {InDownload, SaveDialog, NotConnected}},
    {"UploadStoresTheType",
     "Upload XBE",
     {"up"},
     {"%L/keep.txt"},
     0,
     {OpenDialog, InUpload, NotConnected},
     ftASCII},
    {"Abort", "Abort", {}, {}, -1, {}},
    {"PopupAbort", "&Abort", {}, {}, -1, {}},
};

class Form1NoSession : public AppTest, public ::testing::WithParamInterface<NoSessionCase>
{
protected:
    TempDir Local{"tarnwick-local"};
};

TEST_P(Form1NoSession, AsksThenFails)
{
    const NoSessionCase &c = GetParam();
    WriteWholeFile(Local / "keep.txt", "keep\r\n");
    if (c.ModeItem >= 0)
        Form1->RadioGroup1->Item(c.ModeItem)->click();
    for (const auto &answer : c.Inputs)
        Dialogs.InputAnswers.push_back(answer);
    for (const auto &answer : c.Files)
        Dialogs.FileAnswers.push_back(Replaced(*answer, Local.Path()));

    ClickCaption(*Form1, c.Click);

    std::vector<QString> shown;
    for (const QString &line : c.Shown)
        shown.push_back(Replaced(line, Local.Path()));
    EXPECT_EQ(ShownLines(Dialogs), shown);
    EXPECT_EQ(Form1->FTP.TransferType(), c.TypeAfter);
    // The download case named a.xbe in this folder, so a file created before the connection was
    // checked would show up here.
    EXPECT_EQ(NamesIn(Local.Path()), std::vector<std::string>({"keep.txt"}));
    // No mark is needed without a login: the log must be empty from the program's start on.
    EXPECT_TRUE(Log().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Commands, Form1NoSession, ::testing::ValuesIn(NoSessionCases),
                         [](const auto &info) { return info.param.Name; });

// --- Exact replies that the real server does not give.

class Form1ScriptedCommands : public AppTest
{
protected:
    // Being a member, the peer outlives TearDown(), so the forms and their client are gone before
    // it is destroyed.
    ScriptedPeer Peer;

    // The leading :: reaches the free function; without it the name would mean this member, which
    // takes no argument. The peer is returned so that a test can chain its own steps after the
    // login.
    ScriptedPeer &ScriptLogin() { return ::ScriptLogin(Peer); }

    void Connect()
    {
        Peer.Start();
        Form1->Edit1->setText(ToQ(Peer.Host()));
        Form1->Edit2->setText("u");
        Form1->Edit3->setText("p");
        Form1->FTP.Port = Peer.Port();
        Form1->FTP.ReadTimeout = 5000;
        Form1->Button1->click();
        ASSERT_TRUE(Form1->FTP.Connected()) << Peer.Report();
    }
};

TEST_F(Form1ScriptedCommands, CurrentDirectoryLogsTheQuotedTextOfTheFirstLine)
{
    // The path is what stands between the quotes of the reply's first line. In the third case
    // "257-" opens a reply of several lines, and /c/ is logged, not the /x/ of its last line. A
    // reply without quotes, or with nothing between them, still logs a line, with an empty path.
    const struct {
        std::string Reply;
        QString Line;
    } cases[] = {
        {"257 \"/e/Apps\" is current directory", "Current Directory is, /e/Apps"},
        {"257 current directory unknown", "Current Directory is, "},
        {"257-\"/c/\" first line\r\n257 \"/x/\" last line", "Current Directory is, /c/"},
        {"257 \"\" empty", "Current Directory is, "},
    };
    ScriptLogin();
    // The replies are scripted in the same order as the clicks below, so each case meets its own
    // reply.
    for (const auto &c : cases)
        Peer.Expect("PWD").Reply(c.Reply);
    Connect();
    // The lines the login logged are taken as they are; only the one line added by each click is
    // under test.
    QStringList expected = Log();
    for (const auto &c : cases) {
        Form1->Button19->click();
        expected << c.Line;
    }
    EXPECT_EQ(Log(), expected);
    // A reply without a path is not treated as an error, so no box may appear.
    EXPECT_TRUE(Dialogs.Calls.empty());
    EXPECT_TRUE(Peer.Finish()) << Peer.Report();
}

// The reply to an idle abort is read by the abort, so the next command's refusal is its own.
TEST_F(Form1ScriptedCommands, AbortWhileIdleLeavesTheNextReplyToTheNextCommand)
{
    // If the 225 stayed unread, DELE would take it for its own answer, a success code, and the
    // refusal would never be shown.
    ScriptLogin()
        .Expect("ABOR")
        .Reply("225 No transfer to abort.")
        .Expect("DELE a.xbe")
        .Reply("550 a.xbe: Permission denied");
    Connect();
    // One answer is enough for two clicks: the abort asks nothing.
    Dialogs.InputAnswers = {"a.xbe"};
    Form1->Button21->click();
    Form1->Button16->click();
    // The box shows the reply without its code and with a full stop added: "550 a.xbe: Permission
    // denied" becomes "a.xbe: Permission denied."
    EXPECT_EQ(Dialogs.Messages(), QStringList({"a.xbe: Permission denied."}));
    EXPECT_TRUE(Peer.Finish()) << Peer.Report();
}

TEST_F(Form1ScriptedCommands, UploadWithEmptyNameRefusedShowsTheServerText)
{
    TempDir local{"tarnwick-local"};
    WriteWholeFile(local / "f.bin", "data");
    // An empty remote name turns the upload into STOU, sent with its trailing blank. No TYPE is
    // scripted, since no mode item is chosen and the type stays binary. The refusal arrives in
    // place of the go-ahead for the data, and its text must reach the user.
    ScriptLogin().ExpectPort().Reply("200 port ok").Expect("STOU ").Reply("502 STOU not implemented");
    Connect();
    Dialogs.FileAnswers = {ToQ(local / "f.bin")};
    Dialogs.InputAnswers = {""};
    Form1->Button4->click();
    EXPECT_EQ(Dialogs.Messages(), QStringList({"STOU not implemented."}));
    EXPECT_TRUE(Peer.Finish()) << Peer.Report();
}

} // namespace
