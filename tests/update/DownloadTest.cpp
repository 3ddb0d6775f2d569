// "Download" against the loopback server: the target folders, progress, Abort at each point,
// the bodies that are no package, and WM_UPDATEEND after the box.
#include "UpdateFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{

class DownloadTest : public UpdateTest
{
protected:
    const std::string Package = ZipBytes(40960, 7); // 40 Kb, as the check's HEAD says
    const std::string GoodOld = ZipBytes(2000, 3);

    // A checked dialog whose Download button is enabled, saving without opening.
    void Ready(TTargetDir target = TTargetDir::AppDir, bool autoExtract = false)
    {
        WriteInfo("tool=" + UrlBase() + "\r\n");
        MakeUpdate();
        Update->TargetDir = target;
        Update->AutoExtract = autoExtract;
        Update->ShowDialog();
        ServeCheck("version=2.0.0.0\r\n");
        RunCheck();
        ASSERT_TRUE(Dlg().btnDownload->isEnabled());
    }

    void ServePackage(THttpResponse response) { Server.Route("GET", "/files/tool.zip", std::move(response)); }

    std::string Target() const { return Dir / "tool.zip"; }

    void ExpectFailed(const std::string &reasonStart, int32_t code)
    {
        ASSERT_EQ(Ends.size(), 1u);
        EXPECT_EQ(Ends[0].Error, code);
        EXPECT_EQ(Ends[0].FName, Target());
        ASSERT_EQ(Boxes.Calls.size(), 1u);
        EXPECT_EQ(Ends[0].BoxesBefore, 1u) << "the event comes after the box";
        EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
        EXPECT_TRUE(
            Boxes.Calls[0].Text.startsWith(QString::fromStdString("Download error:\r\n" + reasonStart)))
            << Boxes.Calls[0].Text.toStdString();
        EXPECT_TRUE(Dlg().btnInfo->isEnabled());
        EXPECT_FALSE(Dlg().btnDownload->isEnabled());
        EXPECT_FALSE(Dlg().btnAbort->isEnabled());
        EXPECT_EQ(Dlg().pbSize->value(), 0);
        // Nothing half-written is left, and the package that was there stays.
        EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"tool.inf", "tool.zip"}));
        EXPECT_EQ(ReadWholeFile(Target()), GoodOld);
    }
};

TEST_F(DownloadTest, SavesInTheProgramsFolderWithProgress)
{
    Ready();
    WriteWholeFile(Target(), GoodOld);
    ServePackage(THttpResponse()
                     .Header("Content-Length", std::to_string(Package.size()))
                     .Body(Package.substr(0, 10240))
                     .Pause(5)
                     .Body(Package.substr(10240, 10240))
                     .Hold()
                     .Body(Package.substr(20480, 10240))
                     .Pause(5)
                     .Body(Package.substr(30720)));
    Dlg().btnDownload->click();
    EXPECT_FALSE(Dlg().btnInfo->isEnabled());
    EXPECT_FALSE(Dlg().btnDownload->isEnabled());
    EXPECT_TRUE(Dlg().btnAbort->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Dlg().pbSize->value() == 20; }));
    EXPECT_EQ(ReadWholeFile(Target()), GoodOld) << "the target is replaced only when the package is whole";
    Server.Release();
    ASSERT_TRUE(WaitFor([&] { return !Ends.empty(); }));

    EXPECT_EQ(Dlg().pbSize->value(), 40);
    EXPECT_EQ(ReadWholeFile(Target()), Package);
    EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"tool.inf", "tool.zip"}));
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Text.toStdString(), "Update file saved to:  " + Target());
    EXPECT_EQ(Boxes.Calls[0].Caption, "Information");
    EXPECT_EQ(Boxes.Calls[0].Icon, TMsgIcon::Information);
    ASSERT_EQ(Ends.size(), 1u);
    EXPECT_EQ(Ends[0].Error, 0);
    EXPECT_EQ(Ends[0].FName, Target());
    EXPECT_EQ(Ends[0].BoxesBefore, 1u);
    EXPECT_TRUE(Dlg().btnInfo->isEnabled());
    EXPECT_TRUE(Dlg().btnDownload->isEnabled());
    EXPECT_FALSE(Dlg().btnAbort->isEnabled());

    // A second download rewrites the same file.
    const std::string next = ZipBytes(5000, 9);
    ServePackage(THttpResponse().BodyInBlocks(next, 2));
    RunDownload();
    EXPECT_EQ(ReadWholeFile(Target()), next);
    EXPECT_EQ(Ends.back().Error, 0);
}

TEST_F(DownloadTest, OpensThePackageWithTheShell)
{
    Ready(TTargetDir::AppDir, true);
    ServePackage(THttpResponse().BodyInBlocks(Package, 3));
    RunDownload();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Kind, "shell");
    EXPECT_EQ(Boxes.Calls[0].Text.toStdString(), Target());
    EXPECT_EQ(Ends[0].Error, 0);

    // A shell that cannot open it: the box, and still a success.
    Boxes.ShellOpenResult = false;
    RunDownload();
    ASSERT_EQ(Boxes.Messages().size(), 1);
    EXPECT_EQ(Boxes.Messages()[0].toStdString(),
              "Cannot open " + Target() + "\r\nTry to extract it manually.");
    EXPECT_EQ(Ends.back().Error, 0);
    EXPECT_EQ(ReadWholeFile(Target()), Package);
}

TEST_F(DownloadTest, SavesInTheTemporaryFolder)
{
    const std::string temp = Dir / "tmp"; // given without a trailing "/"
    std::filesystem::create_directory(temp);
    const char *old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", temp.c_str(), 1);
    Ready(TTargetDir::TempDir);
    ServePackage(THttpResponse().BodyInBlocks(Package, 2));
    RunDownload();
    old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");

    EXPECT_EQ(Ends.at(0).FName, temp + "/tool.zip");
    EXPECT_EQ(ReadWholeFile(temp + "/tool.zip"), Package);
    EXPECT_FALSE(std::filesystem::exists(Target()));
}

TEST_F(DownloadTest, SavesWhereTheSaveDialogSays)
{
    Ready(TTargetDir::SaveAsDir);
    ServePackage(THttpResponse().BodyInBlocks(Package, 2));

    // Cancelled: no file, no request, no box, no event.
    Dlg().btnDownload->click();
    RunEventsFor(50);
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Kind, "save");
    EXPECT_EQ(Boxes.Calls[0].Caption, "Save downloaded file as");
    EXPECT_EQ(Boxes.Calls[0].Text.toStdString(), Dir.Path() + "/");
    EXPECT_EQ(Boxes.Calls[0].Initial, "tool.zip");
    EXPECT_EQ(Server.Count("GET", "/files/tool.zip"), 0);
    EXPECT_TRUE(Ends.empty());
    EXPECT_TRUE(Dlg().btnDownload->isEnabled());

    // A name without extension gets ".zip".
    Boxes.FileAnswers.push_back(QString::fromStdString(Dir / "saved"));
    RunDownload();
    EXPECT_EQ(Ends.at(0).FName, Dir / "saved.zip");
    EXPECT_EQ(ReadWholeFile(Dir / "saved.zip"), Package);

    // A folder that does not exist: the default error box, nothing else.
    Boxes.FileAnswers.push_back(QString::fromStdString(Dir / "missing/pkg.zip"));
    const size_t calls = Boxes.Calls.size();
    const int gets = Server.Count("GET", "/files/tool.zip");
    Dlg().btnDownload->click();
    RunEventsFor(50);
    ASSERT_EQ(Boxes.Calls.size(), calls + 2);
    EXPECT_EQ(Boxes.Calls.back().Caption, "Tarnwick");
    EXPECT_TRUE(Boxes.Calls.back().Text.startsWith(
        QString::fromStdString("Cannot create file " + Dir / "missing/pkg.zip")));
    EXPECT_EQ(Server.Count("GET", "/files/tool.zip"), gets);
    EXPECT_EQ(Ends.size(), 1u);
    EXPECT_TRUE(Dlg().btnDownload->isEnabled());
}

// A link under the package's name is replaced by the package, never written through: what it
// points at stays as it was, whether it was there before the download or came during it.
TEST_F(DownloadTest, ALinkAtThePackagesNameIsReplacedNeverFollowed)
{
    Ready(TTargetDir::SaveAsDir);
    ServePackage(THttpResponse().BodyInBlocks(Package, 2));
    WriteWholeFile(Dir / "victim", "keep me");
    std::filesystem::create_symlink(Dir / "victim", Dir / "link.zip");
    Boxes.FileAnswers.push_back(QString::fromStdString(Dir / "link.zip"));
    RunDownload();
    EXPECT_EQ(Ends.back().Error, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(Dir / "link.zip"));
    EXPECT_EQ(ReadWholeFile(Dir / "link.zip"), Package);
    EXPECT_EQ(ReadWholeFile(Dir / "victim"), "keep me");

    // Planted while the package streams, after the file was made.
    Update->TargetDir = TTargetDir::AppDir;
    Update->ShowDialog();
    ServePackage(THttpResponse()
                     .Header("Content-Length", std::to_string(Package.size()))
                     .Body(Package.substr(0, 20480))
                     .Hold()
                     .Body(Package.substr(20480)));
    Dlg().btnDownload->click();
    ASSERT_TRUE(WaitFor([&] { return Dlg().Received() == 20480; }));
    std::filesystem::create_symlink(Dir / "victim", Target());
    Server.Release();
    ASSERT_TRUE(WaitFor([&] { return Ends.size() == 2; }));
    EXPECT_EQ(Ends.back().Error, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(Target()));
    EXPECT_EQ(ReadWholeFile(Target()), Package);
    EXPECT_EQ(ReadWholeFile(Dir / "victim"), "keep me");
    EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"tool.inf", "tool.zip", "link.zip", "victim"}));
}

// Another process plants and removes a link at the package's name over and over while
// downloads run: not one of them writes through it, and none is refused.
TEST_F(DownloadTest, ALinkRacingTheDownloadsIsNeverFollowed)
{
    Ready();
    ServePackage(THttpResponse().BodyInBlocks(Package, 2));
    WriteWholeFile(Dir / "victim", "keep me");
    std::atomic<bool> stop{false};
    std::atomic<int> planted{0};
    std::thread racer([&] {
        const std::string target = Target(), victim = Dir / "victim";
        while (!stop) {
            // The name is taken from whatever holds it (an earlier package too); the link stays
            // for a while, then goes for a while: a download may begin, write or end at any
            // moment of that.
            ::unlink(target.c_str());
            if (::symlink(victim.c_str(), target.c_str()) == 0) {
                ++planted;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                char seen[4096];
                const ssize_t n = ::readlink(target.c_str(), seen, sizeof seen);
                if (n > 0 && std::string(seen, static_cast<size_t>(n)) == victim)
                    ::unlink(target.c_str()); // only its own link
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 30 && !HasFatalFailure(); ++i)
        RunDownload();
    stop = true;
    racer.join();
    EXPECT_GT(planted, 0);
    EXPECT_EQ(ReadWholeFile(Dir / "victim"), "keep me");
    for (const auto &end : Ends)
        EXPECT_EQ(end.Error, 0);
    // Only the names the test made: no temporary file is left behind.
    for (const auto &name : FilesIn(Dir.Path()))
        EXPECT_TRUE(name == "tool.inf" || name == "tool.zip" || name == "victim") << name;
}

// Abort ends the download at once, also before its first block: nothing has to arrive first.
TEST_F(DownloadTest, AbortBeforeTheFirstBlockEndsTheDownloadAtOnce)
{
    Ready();
    WriteWholeFile(Target(), GoodOld);
    ServePackage(
        THttpResponse().Header("Content-Length", std::to_string(Package.size())).Hold().Body(Package));
    Dlg().btnDownload->click();
    ASSERT_TRUE(WaitFor([&] { return Server.Holding() == 1; }));
    Dlg().btnAbort->click();
    ASSERT_TRUE(WaitFor([&] { return !Ends.empty(); }));
    ExpectFailed("Connection aborted on request", 3);
    Server.Release();
}

TEST_F(DownloadTest, AbortMidStream)
{
    Ready();
    WriteWholeFile(Target(), GoodOld);
    ServePackage(THttpResponse()
                     .Header("Content-Length", std::to_string(Package.size()))
                     .Body(Package.substr(0, 20480))
                     .Hold()
                     .Body(Package.substr(20480)));
    Dlg().btnDownload->click();
    ASSERT_TRUE(WaitFor([&] { return Dlg().pbSize->value() == 20; }));
    Dlg().btnAbort->click();
    Server.Release();
    ASSERT_TRUE(WaitFor([&] { return !Ends.empty(); }));
    ExpectFailed("Connection aborted on request", 3);
}

TEST_F(DownloadTest, AbortAfterTheLastAnnouncedByteChangesNothing)
{
    Ready();
    // The server keeps the connection open: the announced length, not the close, ends the body.
    ServePackage(THttpResponse()
                     .Header("Content-Length", std::to_string(Package.size()))
                     .Body(Package.substr(0, 20480))
                     .Pause(5)
                     .Body(Package.substr(20480))
                     .Hold());
    // Abort is pressed once the last block is in, before the end of the request has been
    // handled: the button is still enabled then.
    bool pressed = false;
    QObject::connect(Dlg().pbSize, &QProgressBar::valueChanged, Dlg().btnAbort, [&] {
        if (Dlg().Received() != static_cast<int64_t>(Package.size()))
            return;
        QMetaObject::invokeMethod(
            Dlg().btnAbort,
            [&] {
                pressed = Ends.empty() && Dlg().btnAbort->isEnabled();
                Dlg().btnAbort->click();
            },
            Qt::QueuedConnection);
    });
    Dlg().btnDownload->click();
    ASSERT_TRUE(WaitFor([&] { return !Ends.empty(); }));
    RunEventsFor(30);
    EXPECT_TRUE(pressed);
    ASSERT_EQ(Ends.size(), 1u);
    EXPECT_EQ(Ends[0].Error, 0);
    EXPECT_EQ(ReadWholeFile(Target()), Package);
    EXPECT_EQ(Boxes.Calls.size(), 1u);
    Server.Release();
}

TEST_F(DownloadTest, AFailureBeforeAnyBlockKeepsTheClientsReason)
{
    Ready();
    WriteWholeFile(Target(), GoodOld);
    ServePackage(THttpResponse::CloseAtOnce());
    RunDownload();
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_FALSE(Boxes.Calls[0].Text.contains("Connection aborted on request"))
        << Boxes.Calls[0].Text.toStdString();
    EXPECT_NE(Ends[0].Error, 0);
    EXPECT_NE(Ends[0].Error, 3);
    EXPECT_EQ(ReadWholeFile(Target()), GoodOld);
}

TEST_F(DownloadTest, AnErrorPageIsNoPackage)
{
    Ready();
    WriteWholeFile(Target(), GoodOld);
    ServePackage(THttpResponse(404, "Not Found").BodyInBlocks(ZipBytes(3000), 2));
    RunDownload();
    ExpectFailed("HTTP 404 Not Found", 404);
}

TEST_F(DownloadTest, ATruncatedBodyIsNoPackage)
{
    Ready();
    WriteWholeFile(Target(), GoodOld);
    ServePackage(THttpResponse()
                     .Header("Content-Length", std::to_string(Package.size()))
                     .Body(Package.substr(0, 10000)));
    RunDownload();
    ExpectFailed("", Ends.at(0).Error);
    EXPECT_NE(Ends[0].Error, 0);
}

TEST_F(DownloadTest, ABodyWithoutTheZipSignatureIsNoPackage)
{
    Ready();
    WriteWholeFile(Target(), GoodOld);
    ServePackage(THttpResponse().Header("Content-Type", "text/html").BodyInBlocks("<html>moved</html>", 1));
    RunDownload();
    ExpectFailed("The package is not a zip file", ErrPackageNotZip);
}

} // namespace
