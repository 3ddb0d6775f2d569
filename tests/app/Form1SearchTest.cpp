// The drive search through the real main window: against the test FTP server in each way it
// answers a masked listing, and against a scripted console server for exact listings.

#include "AppFixture.h"
#include "DriveTree.h"
#include "Latin1.h"
#include "PyFtpServer.h"
#include "ScriptedPeer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The server's nested enum is looked up in the global scope, so its name and printer live here.
static const char *MaskModeName(PyFtpServer::MaskMode mode)
{
    switch (mode) {
    case PyFtpServer::MaskMode::Default:
        return "Default";
    case PyFtpServer::MaskMode::Filter:
        return "Filter";
    case PyFtpServer::MaskMode::FilterCase:
        return "FilterCase";
    case PyFtpServer::MaskMode::Refuse:
        return "Refuse";
    }
    return "?";
}

static void PrintTo(PyFtpServer::MaskMode mode, std::ostream *os)
{
    *os << MaskModeName(mode);
}

namespace
{

using MaskMode = PyFtpServer::MaskMode;

QStringList ToLines(const std::vector<std::string> &paths)
{
    QStringList lines;
    for (const auto &p : paths)
        lines << ToQ(p);
    return lines;
}

// The directory and listing commands a search sends, as a server receives them: the walk enters
// and lists every directory, then the search enters each again and lists it with the mask, once
// more without it where the server refused the mask or left out an XBE name that the walk saw.
std::vector<std::string> ExpectedTrace(const std::vector<std::string> &dirs,
                                       const std::vector<std::string> &xbePaths, MaskMode mask)
{
    std::vector<std::string> trace;
    for (const auto &d : dirs) {
        trace.push_back("CWD " + d);
        trace.push_back("LIST");
    }
    for (const auto &d : dirs) {
        trace.push_back("CWD " + d);
        trace.push_back("LIST *.xbe");
        bool listedAgain = mask == MaskMode::Refuse || mask == MaskMode::Default;
        if (mask == MaskMode::FilterCase)
            for (const auto &p : xbePaths)
                if (p.size() > d.size() && p.compare(0, d.size(), d) == 0 &&
                    p.find('/', d.size()) == std::string::npos && p.compare(p.size() - 4, 4, ".xbe") != 0)
                    listedAgain = true;
        if (listedAgain)
            trace.push_back("LIST");
    }
    return trace;
}

// The same for a drive of the drive-tree fixture.
std::vector<std::string> DriveTrace(const std::string &drive, MaskMode mask)
{
    return ExpectedTrace(DriveTree::ExpectedDirectories(drive), DriveTree::ExpectedXbePaths(drive), mask);
}

class Form1SearchTest : public AppTest
{
protected:
    void Connect(const std::string &host, int port, const std::string &user, const std::string &password)
    {
        Form1->Edit1->setText(ToQ(host));
        Form1->Edit2->setText(ToQ(user));
        Form1->Edit3->setText(ToQ(password));
        Form1->FTP.Port = port;
        Form1->FTP.ReadTimeout = 5000;
        Form1->Button1->click();
        ASSERT_TRUE(Form1->FTP.Connected()) << Dialogs.Messages().join('\n').toStdString();
    }
    void Connect(const PyFtpServer &server)
    {
        Connect(server.Host(), server.Port(), server.User(), server.Password());
    }

    // The button that searches a drive, by the drive's letter.
    QPushButton *DriveButton(const std::string &drive) const
    {
        const std::pair<const char *, QPushButton *> buttons[] = {
            {"c", Form1->Button23}, {"e", Form1->Button24}, {"f", Form1->Button2},  {"x", Form1->Button25},
            {"y", Form1->Button26}, {"z", Form1->Button27}, {"d", Form1->Button28},
        };
        for (const auto &[letter, button] : buttons)
            if (drive == letter)
                return button;
        ADD_FAILURE() << "no button for drive " << drive;
        return nullptr;
    }

    // The CWD and LIST lines the server received from the index `from` on.
    static std::vector<std::string> Trace(const PyFtpServer &server, size_t from)
    {
        const auto all = server.ReceivedCommands();
        std::vector<std::string> trace;
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].rfind("CWD ", 0) == 0 || all[i].rfind("LIST", 0) == 0)
                trace.push_back(all[i]);
        return trace;
    }

    QStringList Results() const { return LinesOf(Form1->Memo2); }
    QString Status() const { return Form1->StatusBar1->SimpleText(); }
};

class Form1SearchByMaskTest : public Form1SearchTest, public ::testing::WithParamInterface<MaskMode>
{
};

// Root first, breadth-first in listing order; "." and ".." never walked, "..." walked, a link to
// a folder not walked, an empty folder, a folder named like an XBE reported and walked, XBE files
// directly in a root; the box keeps what it held and each search adds below.
TEST_P(Form1SearchByMaskTest, EveryDriveListsItsXbeFilesInWalkOrder)
{
    DriveTree tree;
    PyFtpServer server(tree.Root(), PyFtpServer::Options{.Mask = GetParam()});
    Connect(server);
    Form1->Memo2->appendPlainText("kept");

    QStringList expected{"kept"};
    for (const auto &drive : DriveTree::Drives()) {
        const size_t before = server.ReceivedCommands().size();
        DriveButton(drive)->click();
        expected << ToLines(DriveTree::ExpectedXbePaths(drive));
        EXPECT_EQ(Results(), expected) << "drive " << drive;
        EXPECT_EQ(Trace(server, before), DriveTrace(drive, GetParam())) << "drive " << drive;
        EXPECT_EQ(Status(), "") << "drive " << drive;
    }
    EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
}

TEST_P(Form1SearchByMaskTest, SuffixRuleAsOneTable)
{
    struct Case {
        const char *Name;
        bool Found;
    };
    const Case cases[] = {
        {"a.xbe", true},
        {"B.XBE", true},
        {"c.XbE", true},
        {".xbe", true},
        {"xbe", false},
        {".xb", false},
        {"default.xbe.bak", false},
        {"default.xbe ", false},
        {"default.xbex", false},
        {"GAME.XB\xc3\x89", false}, // a capital beyond ASCII, as the server writes it (UTF-8)
        {"GAME.\xef\xbc\xb8\xef\xbc\xa2\xef\xbc\xa5", false}, // full-width "XBE"
    };
    TempDir root{"tarnwick-suffix"};
    std::filesystem::create_directories(root / "x");
    std::vector<std::string> found;
    for (const auto &c : cases) {
        WriteWholeFile(root / ("x/" + std::string(c.Name)), "x");
        if (c.Found)
            found.push_back("/x/" + std::string(c.Name));
    }
    // The server lists a folder sorted by name, byte by byte.
    std::sort(found.begin(), found.end());

    PyFtpServer server(root.Path(), PyFtpServer::Options{.Mask = GetParam()});
    Connect(server);
    Form1->Button25->click();
    EXPECT_EQ(Results(), ToLines(found));
    EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Masks, Form1SearchByMaskTest,
                         ::testing::Values(MaskMode::Filter, MaskMode::FilterCase, MaskMode::Refuse,
                                           MaskMode::Default),
                         [](const auto &info) { return std::string(MaskModeName(info.param)); });

// A server that writes login and folder messages, with short inner lines and inner lines padded
// with a blank, the last line of each 100 ms after the rest: the search reads every reply whole.
TEST_F(Form1SearchTest, DriveSearchThroughLoginAndFolderMessages)
{
    DriveTree tree;
    PyFtpServer server(tree.Root(), PyFtpServer::Options{.Mask = MaskMode::Filter, .Messages = true});
    Connect(server);
    for (const char *drive : {"f", "y"}) {
        const size_t before = server.ReceivedCommands().size();
        Form1->Memo2->clear();
        DriveButton(drive)->click();
        EXPECT_EQ(Results(), ToLines(DriveTree::ExpectedXbePaths(drive))) << "drive " << drive;
        EXPECT_EQ(Trace(server, before), DriveTrace(drive, MaskMode::Filter)) << "drive " << drive;
    }
    EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
}

class Form1SearchServerTest : public Form1SearchTest
{
protected:
    DriveTree Tree;
    PyFtpServer Server{Tree.Root(), PyFtpServer::Options{.Mask = MaskMode::Filter}};
};

TEST_F(Form1SearchServerTest, SameSearchTwiceAddsTheSamePathsAgain)
{
    Connect(Server);
    Form1->Button2->click();
    Form1->Button2->click();
    const QStringList once = ToLines(DriveTree::ExpectedXbePaths("f"));
    EXPECT_EQ(Results(), once + once);
    EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
}

TEST_F(Form1SearchServerTest, FailureInTheLastDirectoryAddsNothingAndKeepsTheStatus)
{
    Connect(Server);
    Form1->Memo2->appendPlainText("kept");
    const std::string last = DriveTree::ExpectedDirectories("f").back();
    ASSERT_EQ(last, "/f/Games/Demo/");
    // The last folder goes away once the walk has listed it: its CWD of the search then fails.
    QTimer remover;
    remover.setInterval(0);
    QObject::connect(&remover, &QTimer::timeout, [&] {
        if (Status().startsWith(" Searching: ")) {
            std::filesystem::remove_all(Tree.LocalPath(last));
            remover.stop();
        }
    });
    remover.start();
    Form1->Button2->click();

    EXPECT_FALSE(remover.isActive());
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_EQ(Dialogs.Calls[0].Caption, "Tarnwick");
    EXPECT_EQ(Dialogs.Calls[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(Dialogs.Calls[0].Text.contains("No such file or directory"))
        << Dialogs.Calls[0].Text.toStdString();
    EXPECT_EQ(Results(), QStringList{"kept"});
    EXPECT_EQ(Status(), ToQ(" Searching: " + last));
    EXPECT_EQ(Trace(Server, 0).back(), "CWD " + last);
    EXPECT_TRUE(Form1->FTP.Connected());
}

TEST_F(Form1SearchServerTest, SecondSearchDuringAPauseShowsItsResultsFirst)
{
    Connect(Server);
    // Fires at the first pause of the F drive's search, once its root has been walked.
    QTimer::singleShot(0, Form1->Button25, &QPushButton::click);
    Form1->Button2->click();

    EXPECT_EQ(Results(),
              ToLines(DriveTree::ExpectedXbePaths("x")) + ToLines(DriveTree::ExpectedXbePaths("f")));
    EXPECT_EQ(Status(), "");
    // The X drive's search ran whole inside the F drive's, right after the walk of /f/.
    std::vector<std::string> expected = {"CWD /f/", "LIST"};
    for (const auto &line : DriveTrace("x", MaskMode::Filter))
        expected.push_back(line);
    const auto rest = DriveTrace("f", MaskMode::Filter);
    expected.insert(expected.end(), rest.begin() + 2, rest.end());
    EXPECT_EQ(Trace(Server, 0), expected);
    EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
}

TEST_F(Form1SearchTest, ListFDriveWithoutAConnectionSaysNotConnected)
{
    Form1->Memo2->appendPlainText("kept");
    Form1->Button2->click();
    EXPECT_EQ(Dialogs.Messages(), QStringList{"Not Connected."});
    EXPECT_EQ(Status(), " Parsing: /f/");
    EXPECT_EQ(Results(), QStringList{"kept"});
}

// --- A scripted console server, for listings exactly as the console writes them ---

// The console's side of a session: the login, then the exchanges a test adds, in passive mode.
class ConsoleScript
{
public:
    ScriptedPeer Peer;

    ConsoleScript()
    {
        Peer.Reply("220 Console FTP ready");
        Peer.Expect("USER game").Reply("331 Password required").Expect("PASS game").Reply("230 Logged in");
        Peer.Expect("TYPE I").Reply("200 Type set to I").Expect("SYST").Reply("215 UNIX Type: L8");
    }

    void Cwd(const std::string &path) { Peer.Expect("CWD " + path).Reply("250 CWD command successful"); }
    // The data connection comes first, then the command and its replies.
    void Listing(const std::string &command, const std::string &data)
    {
        Peer.Expect("PASV").PassiveListen().DataAccept().Expect(command).Reply("150 Opening data connection");
        Peer.DataSend(data).DataClose().Reply("226 Transfer complete");
    }
    void RefusedListing(const std::string &command, const std::string &reply)
    {
        Peer.Expect("PASV").PassiveListen().DataAccept().Expect(command).Reply(reply);
    }
};

class Form1ConsoleSearchTest : public Form1SearchTest
{
protected:
    ConsoleScript Console;

    // Logs in with the Passive box ticked, as a user of the console does.
    void Start()
    {
        Console.Peer.Start();
        Form1->CheckBox2->setChecked(true);
        Connect(Console.Peer.Host(), Console.Peer.Port(), "game", "game");
    }
};

// The console's server ignores the mask and lists the whole folder, ends its lines with LF alone,
// pads days with a blank or a zero, lists "." and "..", and may write a line whose name the parser
// cannot find (here: none at all); names are bytes, Latin-1 ones included.
TEST_F(Form1ConsoleSearchTest, ConsoleServerThatIgnoresTheMask)
{
    const std::string root = "drwxr-xr-x   1 game     game            0 Jan  1 12:00 .\n"
                             "drwxr-xr-x   1 game     game            0 Jan 01 12:00 ..\n"
                             "drwxr-xr-x   1 game     game            0 Jan 01 12:00\n"
                             "drwxr-xr-x   1 game     game            0 Feb  3 09:30 Games\n"
                             "-rw-r--r--   1 game     game         1024 Mar 04  2004 default.xbe\n"
                             "-rw-r--r--   1 game     game         1024 Mar  4  2004 JEU.XB\xc9\n"
                             "-rw-r--r--   1 game     game         1024 Mar 04  2004 \xc9t\xe9.XbE\n";
    const std::string games = "drwxr-xr-x   1 game     game            0 Jan 01 12:00 .\n"
                              "drwxr-xr-x   1 game     game            0 Jan 01 12:00 ..\n"
                              "-rw-r--r--   1 game     game         2048 Dec  9 23:59 Demo.XBE\n";
    Console.Cwd("/f/");
    Console.Listing("LIST", root);
    Console.Cwd("/f/Games/");
    Console.Listing("LIST", games);
    Console.Cwd("/f/");
    Console.Listing("LIST *.xbe", root);
    Console.Cwd("/f/Games/");
    Console.Listing("LIST *.xbe", games);
    Start();

    Form1->Button2->click();
    EXPECT_TRUE(Dialogs.Calls.empty()) << Dialogs.Messages().join('\n').toStdString();
    EXPECT_EQ(Results(), QStringList({"/f/default.xbe", ToQ("/f/\xc9t\xe9.XbE"), "/f/Games/Demo.XBE"}));
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(Console.Peer.Finish()) << Console.Peer.Report();
}

// A server that shows a link back up the tree as a directory: the walk stops at its bound, 64
// levels below the root, naming the directory it would have entered, and sends nothing for it.
TEST_F(Form1ConsoleSearchTest, WalkThatWouldGoDeeperThanTheBoundStops)
{
    const std::string loop = "drwxr-xr-x   1 game     game            0 Jan 01 12:00 Loop\r\n";
    std::string path = "/e/";
    for (int depth = 0; depth <= 64; ++depth) {
        Console.Cwd(path);
        Console.Listing("LIST", loop);
        if (depth < 64)
            path += "Loop/";
    }
    Start();
    Form1->Memo2->appendPlainText("kept");

    Form1->Button24->click();
    EXPECT_EQ(Dialogs.Messages(), QStringList{ToQ("The search stops at " + path +
                                                  "Loop/: it lies more than 64 levels below /e/.")});
    EXPECT_EQ(Status(), ToQ(" Parsing: " + path));
    EXPECT_EQ(Results(), QStringList{"kept"});
    EXPECT_TRUE(Console.Peer.Finish()) << Console.Peer.Report();
    EXPECT_EQ(Console.Peer.Received().back(), "LIST") << Console.Peer.Report();
}

// 450 or 550 to the masked listing: the folder is listed once more without the mask and its
// entries go through the suffix test; a refusal of that listing, or any other failure of the
// masked one, ends the search.
struct RefusalCase {
    const char *Name;
    const char *MaskedReply;
    const char *RetryReply; // nullptr: no retry; "": the retry lists the folder
    QStringList Results;
    QStringList Messages;
    friend void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.Name; }
};

class Form1MaskRefusalTest : public Form1SearchTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Form1MaskRefusalTest, RefusedMaskedListingIsRetriedOnceWithoutTheMask)
{
    const RefusalCase &c = GetParam();
    const std::string listing = "-rw-r--r--   1 game     game           10 Jan 01 12:00 game.XBE\r\n"
                                "-rw-r--r--   1 game     game           10 Jan 01 12:00 notes.txt\r\n";
    ConsoleScript console;
    console.Cwd("/x/");
    console.Listing("LIST", listing);
    console.Cwd("/x/");
    console.RefusedListing("LIST *.xbe", c.MaskedReply);
    if (c.RetryReply && *c.RetryReply)
        console.RefusedListing("LIST", c.RetryReply);
    else if (c.RetryReply)
        console.Listing("LIST", listing);
    console.Peer.Start();
    Form1->CheckBox2->setChecked(true);
    Connect(console.Peer.Host(), console.Peer.Port(), "game", "game");

    Form1->Button25->click();
    EXPECT_EQ(Results(), c.Results);
    EXPECT_EQ(Dialogs.Messages(), c.Messages);
    EXPECT_TRUE(console.Peer.Finish()) << console.Peer.Report();
    // Nothing follows: no second retry, no further directory.
    EXPECT_EQ(console.Peer.Received().back(), c.RetryReply ? "LIST" : "LIST *.xbe") << console.Peer.Report();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Form1MaskRefusalTest,
    ::testing::Values(
        RefusalCase{"Refused450IsRetried", "450 No files found", "", {"/x/game.XBE"}, {}},
        RefusalCase{"Refused550IsRetried", "550 *.xbe: No such file or directory", "", {"/x/game.XBE"}, {}},
        RefusalCase{"RefusedRetryEndsTheSearch",
                    "550 *.xbe: No such file or directory",
                    "550 Permission denied",
                    {},
                    {"Permission denied."}},
        RefusalCase{"Reply501EndsTheSearch",
                    "501 Syntax error in parameters",
                    nullptr,
                    {},
                    {"Syntax error in parameters."}},
        RefusalCase{"Reply425EndsTheSearch",
                    "425 Can't open data connection",
                    nullptr,
                    {},
                    {"Can't open data connection."}}),
    [](const auto &info) { return std::string(info.param.Name); });

// --- The end of the program asked for during a pause of the search ---

// However the end is asked, in a pause of the walk or of the search, the search sends nothing
// more: it stops at once, adds nothing to "XBE Files", and a click still queued does nothing.
TEST_F(Form1SearchServerTest, EndOfTheProgramAskedInAPauseStopsTheSearchAtOnce)
{
    const struct {
        const char *Name;
        const char *PauseAfter; // the status text whose first pause asks for the end
        std::function<void()> AskToEnd;
        QStringList Messages;
        std::vector<std::string> SentAfter; // what the server receives from then on
    } cases[] = {
        {"close box in the walk", " Parsing: ", [this] { Form1->close(); }, {}, {}},
        {"close box in the search", " Searching: ", [this] { Form1->close(); }, {}, {}},
        {"Exit button, Yes",
         " Parsing: ",
         [this] {
             Dialogs.MessageAnswers = {TMsgResult::Yes};
             Form1->Button6->click();
         },
         {"Are you sure you want to exit Tarnwick"},
         {}},
        // The session ends with QUIT first, and the search does not fail on the closed connection.
        {"pop-up Exit, Yes",
         " Searching: ",
         [this] {
             Form1->Exit1->trigger();
             Form3->Button1->click();
         },
         {},
         {"QUIT"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        StartProgram();
        Dialogs.Calls.clear();
        TerminateRequests = 0;
        Form1->show();
        Connect(Server);
        Form1->Memo2->setPlainText("kept");

        size_t mark = 0;
        QTimer asker;
        asker.setInterval(0);
        QObject::connect(&asker, &QTimer::timeout, [&] {
            if (!Status().startsWith(QString::fromLatin1(c.PauseAfter)))
                return;
            asker.stop();
            mark = Server.ReceivedCommands().size();
            c.AskToEnd();
            // Clicks already queued behind the request, in the main window and in another one:
            // a download, and Yes of the exit box (which would send QUIT).
            Dialogs.InputAnswers = {"default.xbe"};
            QMetaObject::invokeMethod(Form1->Button16, &QPushButton::click, Qt::QueuedConnection);
            QMetaObject::invokeMethod(Form3->Button1, &QPushButton::click, Qt::QueuedConnection);
        });
        asker.start();
        Form1->Button2->click();
        QCoreApplication::processEvents();

        EXPECT_FALSE(asker.isActive());
        EXPECT_EQ(TerminateRequests, 1);
        EXPECT_EQ(Dialogs.Messages(), c.Messages);
        EXPECT_EQ(Dialogs.InputAnswers.size(), 1u) << "the queued click ran";
        EXPECT_EQ(Results(), QStringList{"kept"});
        SyncWithServer(Server);
        auto after = Server.ReceivedCommands();
        after.erase(after.begin(), after.begin() + static_cast<long>(mark));
        ASSERT_GE(after.size(), 1u);
        EXPECT_EQ(std::vector<std::string>(after.begin(), after.end() - 1), c.SentAfter);
        EXPECT_EQ(after.back(), "NOOP");
        EXPECT_TRUE(std::filesystem::exists(Tree.LocalPath("/f/default.xbe")));
        EndProgram();
    }
}

// --- Listings the parser cannot read ---

struct UnreadableCase {
    const char *Name;
    // Scripts the console's side of the search of /f/.
    std::function<void(ConsoleScript &)> Script;
    QStringList Results;
    QStringList Messages;
    QString Status;
    friend void PrintTo(const UnreadableCase &c, std::ostream *os) { *os << c.Name; }
};

class Form1UnreadableListingTest : public Form1ConsoleSearchTest,
                                   public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P(Form1UnreadableListingTest, SaidNotHidden)
{
    const UnreadableCase &c = GetParam();
    c.Script(Console);
    Start();
    Form1->Memo2->setPlainText("kept");
    Form1->Button2->click();
    EXPECT_EQ(Dialogs.Messages(), c.Messages);
    EXPECT_EQ(Results(), c.Results);
    EXPECT_EQ(Status(), c.Status);
    // Nothing was sent after the listing that ended the search.
    EXPECT_TRUE(Console.Peer.Finish()) << Console.Peer.Report();
    EXPECT_EQ(Console.Peer.Received().back().rfind("LIST", 0), 0u) << Console.Peer.Report();
}

// A console server that writes its dates as year-month-day and a 24-hour time without padding.
const std::string DatedGame = "-rw-r--r--   1 root     root         1024 2027-1-1 9:25 default.xbe\n";
const std::string DatedFolder = "drwxr-xr-x   1 root     root            0 2027-1-1 9:25 Games\n";
const std::string GoodGame = "-rw-r--r--   1 root     root         1024 Jan  1 09:25 default.xbe\n";
const std::string GoodFolder = "drwxr-xr-x   1 root     root            0 Jan  1 09:25 Games\n";
const std::string GoodDemo = "-rw-r--r--   1 root     root         1024 Jan  1 09:25 demo.XBE\n";
// "x" followed by 150 two-byte characters of UTF-8, 301 bytes in all.
const std::string LongLine = "x" + [] {
    std::string s;
    for (int i = 0; i < 150; ++i)
        s += "\xc3\xa9";
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Listings, Form1UnreadableListingTest,
    ::testing::Values(UnreadableCase{"DatesTheParserCannotRead",
                                     [](ConsoleScript &s) {
                                         s.Cwd("/f/");
                                         s.Listing("LIST", DatedGame + DatedFolder);
                                     },
                                     {"kept"},
                                     {ToQ("The listing of /f/ cannot be read: " +
                                          DatedGame.substr(0, DatedGame.size() - 1) + ".")},
                                     " Parsing: /f/"},
                      UnreadableCase{"TotalAndBlankLinesAreNotQuoted",
                                     [](ConsoleScript &s) {
                                         s.Cwd("/f/");
                                         s.Listing("LIST",
                                                   "total 2\r\n\r\n \t\r\n" + DatedFolder + DatedGame);
                                     },
                                     {"kept"},
                                     {ToQ("The listing of /f/ cannot be read: " +
                                          DatedFolder.substr(0, DatedFolder.size() - 1) + ".")},
                                     " Parsing: /f/"},
                      UnreadableCase{"InASubfolder",
                                     [](ConsoleScript &s) {
                                         s.Cwd("/f/");
                                         s.Listing("LIST", GoodFolder + GoodGame);
                                         s.Cwd("/f/Games/");
                                         s.Listing("LIST", DatedGame);
                                     },
                                     {"kept"},
                                     {ToQ("The listing of /f/Games/ cannot be read: " +
                                          DatedGame.substr(0, DatedGame.size() - 1) + ".")},
                                     " Parsing: /f/Games/"},
                      // Cut where a character of UTF-8 begins, so that the box still reads it as UTF-8.
                      UnreadableCase{"LongLineIsCutShort",
                                     [](ConsoleScript &s) {
                                         s.Cwd("/f/");
                                         s.Listing("LIST", LongLine + "\r\n");
                                     },
                                     {"kept"},
                                     {QString::fromUtf8("The listing of /f/ cannot be read: " +
                                                        LongLine.substr(0, 159) + "...")},
                                     " Parsing: /f/"},
                      UnreadableCase{"OnlyATotalLineIsAnEmptyFolder",
                                     [](ConsoleScript &s) {
                                         s.Cwd("/f/");
                                         s.Listing("LIST", "total 0\n");
                                         s.Cwd("/f/");
                                         s.Listing("LIST *.xbe", "total 0\n");
                                     },
                                     {"kept"},
                                     {},
                                     ""},
                      UnreadableCase{"OneUnreadableLineAmongGoodOnesCostsOnlyItself",
                                     [](ConsoleScript &s) {
                                         const std::string root = GoodFolder + DatedGame + GoodDemo;
                                         s.Cwd("/f/");
                                         s.Listing("LIST", root);
                                         s.Cwd("/f/Games/");
                                         s.Listing("LIST", GoodGame);
                                         s.Cwd("/f/");
                                         s.Listing("LIST *.xbe", root);
                                         s.Cwd("/f/Games/");
                                         s.Listing("LIST *.xbe", GoodGame);
                                     },
                                     {"kept", "/f/demo.XBE", "/f/Games/default.xbe"},
                                     {},
                                     ""},
                      // Some servers write their "no such file" text into the data of a mask that matches
                      // nothing: the folder is listed once more without the mask, as for a refusal.
                      UnreadableCase{"UnreadableMaskedListingIsListedAgainWithoutTheMask",
                                     [](ConsoleScript &s) {
                                         s.Cwd("/f/");
                                         s.Listing("LIST", GoodGame);
                                         s.Cwd("/f/");
                                         s.Listing("LIST *.xbe", "*.xbe: No such file or directory\r\n");
                                         s.Listing("LIST", GoodGame);
                                     },
                                     {"kept", "/f/default.xbe"},
                                     {},
                                     ""}),
    [](const auto &info) { return std::string(info.param.Name); });

// --- A tree that fans out through links ---

// A server that shows links back up the tree as folders, a thousand in each folder: the walk
// stops once more than 50000 folders lie below the root, naming the first one beyond, and lists
// no folder beyond the bound.
TEST_F(Form1ConsoleSearchTest, WalkThatFansOutThroughLinksStopsAtItsSizeBound)
{
    std::string listing;
    char name[16];
    for (int i = 1; i <= 1000; ++i) {
        std::snprintf(name, sizeof name, "L%04d", i);
        listing += "drwxr-xr-x   1 game     game            0 Jan 01 12:00 " + std::string(name) + "\r\n";
    }
    // The root, then the first fifty folders below it: by then 50000 folders are known, and the
    // fiftieth's first one is the 50001st.
    Console.Cwd("/f/");
    Console.Listing("LIST", listing);
    for (int i = 1; i <= 50; ++i) {
        std::snprintf(name, sizeof name, "L%04d", i);
        Console.Cwd("/f/" + std::string(name) + "/");
        Console.Listing("LIST", listing);
    }
    Start();
    Form1->Memo2->setPlainText("kept");

    Form1->Button2->click();
    EXPECT_EQ(Dialogs.Messages(),
              QStringList{"The search stops at /f/L0050/L0001/: more than 50000 folders below /f/."});
    EXPECT_EQ(Status(), " Parsing: /f/L0050/");
    EXPECT_EQ(Results(), QStringList{"kept"});
    EXPECT_TRUE(Console.Peer.Finish()) << Console.Peer.Report();
    EXPECT_EQ(Console.Peer.Received().back(), "LIST");
}

} // namespace
