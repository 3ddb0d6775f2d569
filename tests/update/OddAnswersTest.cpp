// The version check and the download against answers no good site gives: endless or huge
// ones, unreadable lengths, bodies cut short, partial answers, packages that are no whole zip
// archive, redirections that never end, and a sender faster than the GUI thread. For each:
// the code the main window gets, what the user sees, and that nothing was opened and nothing
// was left on disk.
#include "HttpClient.h"
#include "UpdateFixture.h"

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace
{

constexpr uint64_t MiB = 1024 * 1024;

class OddAnswersTest : public UpdateTest
{
protected:
    const std::string Package = ZipBytes(40960, 7);
    const std::string GoodOld = ZipBytes(2000, 3);
};

TEST_F(OddAnswersTest, NothingButAWholePackageFromA200IsOpenedAndEveryAnswerEnds)
{
    enum TStage { Check, Download };
    struct Row {
        const char *Name;
        TStage Stage;
        THttpResponse Answer; // to the GET of the version document or of the package
        // Abort is pressed once this holds; without it the request must end by itself.
        std::function<bool()> AbortWhen;
        std::optional<int32_t> Code; // WM_UPDATEEND's code; none after a version check
        std::string Box;             // the error box after "Get version error:" or "Download error:"
        // Each block costs the dialog a millisecond, so that the sender outruns it for sure.
        bool SlowDialog = false;
    };
    const std::string cut = Package.substr(0, 20000);
    const std::string commented = ZipBytes(40960, 7, "note");
    // A package that stores a zip archive first, up to the end of that archive.
    const std::string inner = ZipBytes(1500, 5);
    const std::string nested = ZipArchive({{"inner.zip", inner}, {"tool.exe", RandomBytes(40000, 6)}});
    const std::string cutAfterInner = nested.substr(0, 30 + 9 + inner.size());
    const auto badLength = [](const std::string &value) {
        return "The answer's Content-Length cannot be read: " + value;
    };
    const auto unreadable = [&](const std::string &value) {
        return THttpResponse().Header("Content-Length", value).Body(cut);
    };
    const std::string aborted = "Connection aborted on request";
    const std::string headTooLong = "The answer's header is longer than 64 KiB";
    const std::string noEnd = "The package is incomplete: its zip archive has no end record";
    Server.Route("GET", "/files/nowhere.zip", THttpResponse().Hold());
    Server.Route("GET", "/files/moved.ver", THttpResponse().BodyInBlocks("version=2.0.0.0\r\n", 1));

    Row rows[] = {
        {"endless version document",
         Check,
         THttpResponse().Flood("version=9.9.9.9\r\n"),
         {},
         {},
         "The version document is larger than 64 KiB"},
        {"endless zero bytes as version document",
         Check,
         THttpResponse().Flood(std::string(1, '\0')),
         {},
         {},
         "The version document is larger than 64 KiB"},
        {"endless header on the version document",
         Check,
         THttpResponse().Header("X-Filler", "a").OpenHead().Flood("a"),
         {},
         {},
         headTooLong},
        {"endless error page as version document",
         Check,
         THttpResponse(500, "Oops").Flood("<p>"),
         {},
         {},
         "HTTP 500 Oops"},
        {"version document behind an endless redirection",
         Check,
         THttpResponse(302, "Found").Header("Location", "/files/moved.ver").Flood("moved "),
         {},
         {},
         ""},

        {"Content-Length 40960abc",
         Download,
         unreadable("40960abc"),
         {},
         httperrBadLength,
         badLength("40960abc")},
        {"Content-Length 40960, 40960",
         Download,
         unreadable("40960, 40960"),
         {},
         httperrBadLength,
         badLength("40960, 40960")},
        {"Content-Length twice",
         Download,
         THttpResponse().Header("Content-Length", "40960").Header("Content-Length", "40960").Body(Package),
         {},
         httperrBadLength,
         badLength("40960, 40960")},
        {"Content-Length -1", Download, unreadable("-1"), {}, httperrBadLength, badLength("-1")},
        {"Content-Length 0xA000", Download, unreadable("0xA000"), {}, httperrBadLength, badLength("0xA000")},
        {"Content-Length 40960 20000",
         Download,
         unreadable("40960 20000"),
         {},
         httperrBadLength,
         badLength("40960 20000")},
        {"Content-Length of 20 digits",
         Download,
         unreadable("12345678901234567890"),
         {},
         httperrBadLength,
         badLength("12345678901234567890")},
        {"cut short with a length",
         Download,
         THttpResponse().Header("Content-Length", "40960").Body(cut),
         {},
         httperrShortBody,
         "The connection closed 20960 bytes before the 40960 bytes the answer announced"},
        {"cut short without a length", Download, THttpResponse().Body(cut), {}, ErrPackageIncomplete, noEnd},
        {"cut short without a length just after a stored zip archive",
         Download,
         THttpResponse().Body(cutAfterInner),
         {},
         ErrPackageIncomplete,
         noEnd},
        {"206 without a range asked",
         Download,
         THttpResponse(206, "Partial Content")
             .Header("Content-Range", "bytes 0-9999/40960")
             .BodyInBlocks(Package.substr(0, 10000), 2),
         {},
         206,
         "HTTP 206 Partial Content"},
        {"not a zip",
         Download,
         THttpResponse().BodyInBlocks("<html>moved</html>", 1),
         {},
         ErrPackageNotZip,
         "The package is not a zip file"},
        {"zip without its end record",
         Download,
         THttpResponse().BodyInBlocks(Package.substr(0, 40960 - 22), 2),
         {},
         ErrPackageIncomplete,
         noEnd},
        {"zip whose comment stops short of its length",
         Download,
         THttpResponse().BodyInBlocks(commented.substr(0, commented.size() - 1), 2),
         {},
         ErrPackageIncomplete,
         noEnd},
        {"endless header",
         Download,
         THttpResponse().Header("X-Filler", "a").OpenHead().Flood("a"),
         {},
         httperrHeadTooLong,
         headTooLong},
        {"header that never ends, with Abort", Download,
         THttpResponse().Header("X-Slow", "a").OpenHead().Hold(), [&] { return Server.Holding() == 1; },
         httperrAborted, aborted},
        {"endless redirection to a silent site, with Abort", Download,
         THttpResponse(302, "Found").Header("Location", "/files/nowhere.zip").Flood("moved "),
         [&] { return Server.Count("GET", "/files/nowhere.zip") > 0 && Server.Holding() == 1; },
         httperrAborted, aborted},
        {"endless redirection off the web",
         Download,
         THttpResponse(302, "Found").Header("Location", "file:///etc/passwd").Flood("moved "),
         {},
         302,
         "HTTP 302 Found"},
        {"endless error page",
         Download,
         THttpResponse(404, "Not Found").Flood("<p>"),
         {},
         404,
         "HTTP 404 Not Found"},
        {"fast sender, with Abort", Download, THttpResponse().Flood(Package.substr(0, 4096)),
         [&] { return Dlg().Received() >= static_cast<int64_t>(32 * MiB); }, httperrAborted, aborted, true},
    };

    for (auto &row : rows) {
        SCOPED_TRACE(row.Name);
        Ends.clear();
        Boxes.Calls.clear();
        WriteWholeFile(Dir / "tool.zip", GoodOld);
        WriteInfo("tool=" + UrlBase() + "\r\n");
        MakeUpdate();
        Update->TargetDir = TTargetDir::AppDir;
        Update->AutoExtract = true;
        Update->ShowDialog();
        // A size big enough that the bar moves with every block.
        ServeCheck("version=2.0.0.0\r\n", row.SlowDialog ? "1073741824" : "40960");
        if (row.SlowDialog)
            QObject::connect(Dlg().pbSize, &QProgressBar::valueChanged, Dlg().pbSize,
                             [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        if (row.Stage == Download) {
            RunCheck();
            ASSERT_TRUE(Boxes.Calls.empty());
            Server.Route("GET", "/files/tool.zip", row.Answer);
            Dlg().btnDownload->click();
        } else {
            Server.Route("GET", "/files/tool.ver", row.Answer);
            Dlg().btnInfo->click();
        }
        const uint64_t floodBefore = Server.FloodSent();
        uint64_t lead = 0; // what the sender got ahead of the dialog when Abort was pressed
        if (row.AbortWhen) {
            ASSERT_TRUE(WaitFor(row.AbortWhen, 30000));
            lead = Server.FloodSent() - floodBefore - static_cast<uint64_t>(Dlg().Received());
            Dlg().btnAbort->click();
        }
        ASSERT_TRUE(WaitFor([&] {
            return Dlg().Mode() == TRequestMode::NoRequest && !Dlg().btnAbort->isEnabled() &&
                   (row.Stage == Check || !Ends.empty());
        }));
        RunEventsFor(20);

        if (row.Stage == Download) {
            ASSERT_EQ(Ends.size(), 1u);
            EXPECT_EQ(Ends[0].Error, *row.Code);
            EXPECT_EQ(Ends[0].FName, Dir / "tool.zip");
        } else {
            EXPECT_TRUE(Ends.empty());
            EXPECT_EQ(Label(Dlg().lblNewVer).toStdString(),
                      std::string("Program file version:  ") + (row.Box.empty() ? "2.0.0.0" : "Unknown"));
        }
        if (row.Box.empty()) {
            EXPECT_TRUE(Boxes.Calls.empty());
        } else {
            ASSERT_EQ(Boxes.Calls.size(), 1u);
            EXPECT_EQ(Boxes.Calls[0].Kind, "message"); // nothing was handed to the desktop
            EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
            EXPECT_EQ(Boxes.Calls[0].Text.toStdString(),
                      (row.Stage == Check ? "Get version error:\r\n" : "Download error:\r\n") + row.Box);
        }
        // Nothing half-written is left, and the package that was there stays.
        EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"tool.inf", "tool.zip"}));
        EXPECT_EQ(ReadWholeFile(Dir / "tool.zip"), GoodOld);
        // The request was dropped: an endless sender sees its connection go.
        EXPECT_TRUE(WaitFor([&] { return Server.Flooding() == 0; }, 10000));
        // Bounded by the client's read buffer and the kernel's socket buffers on both sides;
        // an unbounded backlog would grow as fast as the sender outruns the dialog.
        EXPECT_LT(lead, 48 * MiB);
        Server.Release();
        Update.reset();
    }
}

// A site that trickles out the check's answers, a byte at a time within the inactivity bound,
// would keep the check busy for days (Abort cannot stop it): each request of the check ends at
// its time limit instead, through the failure branch.
TEST_F(OddAnswersTest, ACheckWhoseAnswerTricklesEndsAtItsTimeLimit)
{
    THttpResponse trickle;
    for (int i = 0; i < 100; ++i)
        trickle.Body("v").Pause(200); // 20 s in all
    THttpResponse trickledHead;
    trickledHead.Header("X-Slow", "a").OpenHead();
    for (int i = 0; i < 100; ++i)
        trickledHead.Body("a").Pause(200);
    const struct {
        const char *Name;
        const char *Method;
        const char *Path;
        const THttpResponse &Answer;
        const char *Version; // shown at the end: a failed HEAD is followed by the GET as ever
    } cases[] = {
        {"version document", "GET", "/files/tool.ver", trickle, "Unknown"},
        {"head of the package", "HEAD", "/files/tool.zip", trickledHead, "2.0.0.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.Calls.clear();
        Open();
        Dlg().VersionCheckTimeLimitMs = 1000;
        ServeCheck("version=2.0.0.0\r\n");
        Server.Route(c.Method, c.Path, c.Answer);
        Dlg().btnInfo->click();
        // Far below the 20 s the answer would take.
        ASSERT_TRUE(WaitFor([&] { return Dlg().Mode() == TRequestMode::NoRequest; }, 10000));
        ASSERT_EQ(Boxes.Calls.size(), 1u);
        EXPECT_EQ(Boxes.Calls[0].Text.toStdString(), "Get version error:\r\nConnection timed out (Error #" +
                                                         std::to_string(httperrTimeout) + ")");
        EXPECT_EQ(Label(Dlg().lblNewVer).toStdString(), std::string("Program file version:  ") + c.Version);
        Update.reset();
    }
}

} // namespace
