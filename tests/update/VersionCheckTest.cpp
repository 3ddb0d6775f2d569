// "New version ?" against the loopback server: the HEAD of the package, its wait, the version
// document, the labels and the Download button.
#include "UpdateFixture.h"

#include <QHostAddress>
#include <QTcpServer>

namespace
{

TEST_F(UpdateTest, CheckShowsVersionSizeAndDateOfThePackage)
{
    Open();
    EXPECT_EQ(Dlg().gbHomeSite->title().toStdString(),
              "Home site:  127.0.0.1:" + std::to_string(Server.Port()));
    ServeCheck("version=2.0.1.15\r\nsize=999999\r\n", "5120");
    RunCheck();

    EXPECT_EQ(Label(Dlg().lblNewVer), "Program file version:  2.0.1.15");
    EXPECT_EQ(Label(Dlg().lblFSize), "ZIP file size:  5 Kb");
    EXPECT_EQ(Label(Dlg().lblModified), "Last modified:  mon, 15 jan 2007 10:00:00 gmt");
    EXPECT_TRUE(Dlg().btnDownload->isEnabled());
    EXPECT_TRUE(Dlg().btnInfo->isEnabled());
    EXPECT_FALSE(Dlg().btnAbort->isEnabled());
    EXPECT_EQ(Dlg().pbSize->maximum(), 5);
    ASSERT_EQ(Server.Requests().size(), 2u);
    EXPECT_EQ(Server.Requests()[0].Method, "HEAD");
    EXPECT_EQ(Server.Requests()[0].Path, "/files/tool.zip");
    EXPECT_EQ(Server.Requests()[1].Method, "GET");
    EXPECT_EQ(Server.Requests()[1].Path, "/files/tool.ver");
    EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(UpdateTest, SizeFallsBackToATwoLineDocument)
{
    struct Case {
        const char *Name;
        std::string Doc;
        const char *Size;
    } cases[] = {
        {"two lines", "version=2.0.1.15\r\nsize=2097152", "ZIP file size:  2048 Kb"},
        {"three lines", "version=2.0.1.15\r\nsize=2097152\r\nnote=beta", "ZIP file size:  0 Kb"},
        {"ends in an empty line", "version=2.0.1.15\r\nsize=2097152\r\n\r\n", "ZIP file size:  0 Kb"},
        {"empty size", "version=2.0.1.15\r\nsize=", "ZIP file size:  0 Kb"},
        {"beyond 32 bits", "version=2.0.1.15\r\nsize=8589934592", "ZIP file size:  8388608 Kb"},
    };
    Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ServeCheck(c.Doc, "1023");
        RunCheck();
        EXPECT_EQ(Label(Dlg().lblFSize), c.Size);
        EXPECT_EQ(Label(Dlg().lblNewVer), "Program file version:  2.0.1.15");
        // Also without a size the bar stays an empty bar: one without a range is a busy indicator.
        EXPECT_GT(Dlg().pbSize->maximum(), Dlg().pbSize->minimum());
        EXPECT_EQ(Dlg().pbSize->value(), 0);
    }
    EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(UpdateTest, DownloadIsEnabledExactlyWhenTheVersionTextsDiffer)
{
    struct Case {
        const char *Local;
        const char *Doc;
        const char *Shown;
        bool Enabled;
    } cases[] = {
        {"2.0.1.15", "version=2.0.1.15\r\n", "Program file version:  2.0.1.15", false},
        {"2.0.1.16", "version=2.0.1.15\r\n", "Program file version:  2.0.1.15", true},
        {"2.0.1.15", "size=100\r\n", "Program file version:  Unknown", true},
        {"", "version=2.0.1.15\r\n", "Program file version:  2.0.1.15", true},
    };
    WriteInfo("tool=" + UrlBase() + "\r\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Local + std::string(" / ") + c.Doc);
        MakeUpdate(c.Local);
        Update->ShowDialog();
        EXPECT_EQ(Label(Dlg().lblCurrVersion).toStdString(),
                  std::string("Local  tool  version:  ") + c.Local);
        ServeCheck(c.Doc);
        RunCheck();
        EXPECT_EQ(Label(Dlg().lblNewVer), c.Shown);
        EXPECT_EQ(Dlg().btnDownload->isEnabled(), c.Enabled);
    }
}

TEST_F(UpdateTest, AfterTheHeadTheLabelsShowUnknownUntilTheDocumentArrives)
{
    Open("2.0.1.15");
    ServeCheck("version=2.0.1.15\r\n");
    Server.Route("GET", "/files/tool.ver", THttpResponse().Hold().BodyInBlocks("version=2.0.1.15\r\n", 1));

    Dlg().btnInfo->click(); // returns once the HEAD has ended and the GET has started
    EXPECT_EQ(Label(Dlg().lblNewVer), "Program file version:  Unknown");
    EXPECT_TRUE(Dlg().btnDownload->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Server.Holding() == 1; }));

    // Both buttons meet the busy client and change nothing.
    Dlg().btnInfo->click();
    Dlg().btnDownload->click();
    ASSERT_EQ(Boxes.Calls.size(), 2u);
    EXPECT_EQ(Boxes.Calls[0].Text, "HTTP component is busy.");
    EXPECT_EQ(Boxes.Calls[0].Caption, "Tarnwick");
    EXPECT_EQ(Boxes.Calls[1].Text, "HTTP component is busy.");
    EXPECT_TRUE(Dlg().DownloadFileName.empty());
    EXPECT_EQ(Dlg().Mode(), TRequestMode::VersionRequest);

    Server.Release();
    ASSERT_TRUE(WaitFor([&] { return Dlg().Mode() == TRequestMode::NoRequest; }));
    EXPECT_EQ(Label(Dlg().lblNewVer), "Program file version:  2.0.1.15");
    EXPECT_FALSE(Dlg().btnDownload->isEnabled());
    EXPECT_EQ(Server.Count("HEAD", "/files/tool.zip"), 1);
    EXPECT_EQ(Server.Count("GET", "/files/tool.zip"), 0);
    EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"tool.inf"}));
}

TEST_F(UpdateTest, AVersionDocumentSplitInsideALineReadsWhole)
{
    Open();
    ServeCheck("");
    Server.Route("GET", "/files/tool.ver",
                 THttpResponse().Body("version=2.0.").Hold().Body("1.15\r\nsi").Pause(5).Body("ze=2097152"));
    Dlg().btnInfo->click();
    ASSERT_TRUE(WaitFor([&] { return Server.Holding() == 1; }));
    RunEventsFor(30); // lets the first block reach the dialog on its own
    Server.Release();
    ASSERT_TRUE(WaitFor([&] { return Dlg().Mode() == TRequestMode::NoRequest; }));
    EXPECT_EQ(Label(Dlg().lblNewVer), "Program file version:  2.0.1.15");
    EXPECT_EQ(Label(Dlg().lblFSize), "ZIP file size:  40 Kb");
}

TEST_F(UpdateTest, AMissingPackageEndsTheCheckWithTheNoBox)
{
    Open();
    Server.Route("GET", "/files/tool.ver", THttpResponse().BodyInBlocks("version=2.0.1.15", 1));
    Dlg().btnInfo->click(); // no HEAD route: the server answers 404
    RunEventsFor(50);

    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Text, "HTTP error: 404\r\nRequest aborted.");
    EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
    EXPECT_EQ(Boxes.Calls[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(Boxes.Calls[0].Buttons, TMsgButtons::No);
    EXPECT_EQ(Server.Count("GET", "/files/tool.ver"), 0);
    EXPECT_TRUE(Label(Dlg().lblNewVer).isEmpty());
    EXPECT_FALSE(Dlg().btnDownload->isEnabled());
}

TEST_F(UpdateTest, AMissingVersionDocumentIsAnError)
{
    Open();
    ServeCheck("");
    Server.Route("GET", "/files/tool.ver",
                 THttpResponse(404, "Not Found").BodyInBlocks("version=9.9.9.9", 1));
    RunCheck();
    ASSERT_EQ(Boxes.Messages().size(), 1);
    EXPECT_EQ(Boxes.Messages()[0], "Get version error:\r\nHTTP 404 Not Found");
    // The labels as the HEAD left them.
    EXPECT_EQ(Label(Dlg().lblNewVer), "Program file version:  Unknown");
    EXPECT_EQ(Label(Dlg().lblFSize), "ZIP file size:  40 Kb");
}

TEST_F(UpdateTest, AnUnreachableSiteGivesOneBoxPerRequest)
{
    uint16_t deadPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    WriteInfo("tool=http://127.0.0.1:" + std::to_string(deadPort) + "/files/tool\r\n");
    MakeUpdate();
    Update->ShowDialog();
    Dlg().btnInfo->click();
    ASSERT_TRUE(WaitFor([&] { return Boxes.Calls.size() == 2 && Dlg().Mode() == TRequestMode::NoRequest; }));
    for (const auto &text : Boxes.Messages())
        EXPECT_TRUE(text.startsWith("Get version error:\r\ncan't connect: ")) << text.toStdString();
    EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
}

TEST_F(UpdateTest, ANumberThatIsNoNumberStopsTheCheck)
{
    Open();
    Server.Route("HEAD", "/files/tool.zip", THttpResponse().Header("Content-Length", "abc"));
    Server.Route("GET", "/files/tool.ver", THttpResponse().BodyInBlocks("version=2.0.1.15", 1));
    Dlg().btnInfo->click();
    RunEventsFor(50);
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Text, "'ABC' is not a valid integer value.");
    EXPECT_EQ(Boxes.Calls[0].Caption, "Tarnwick");
    EXPECT_EQ(Server.Count("GET", "/files/tool.ver"), 0);

    // The document's size is converted the same way.
    ServeCheck("version=2.0.1.15\r\nsize=12kb", "10");
    Dlg().btnInfo->click();
    ASSERT_TRUE(WaitFor([&] { return Boxes.Calls.size() == 2; }));
    EXPECT_EQ(Boxes.Calls[1].Text, "'12kb' is not a valid integer value.");
}

TEST_F(UpdateTest, CaptionAndUpdateAddressFollowTheExecutablesName)
{
    struct Case {
        const char *Exe;
        const char *Info;
        const char *Lines;
        const char *Caption;
        const char *HomeSite;
    } cases[] = {
        {"tool.exe", "tool.inf", "tool=http://h.example:8080/p/tool\r\n", "tool   Update",
         "Home site:  h.example:8080"},
        {"my.tool.exe", "my.tool.inf", "x=1\r\nMyExe=http://a.example/x\r\n", "myexe   Update",
         "Home site:  a.example"},
        {"TOOL.EXE", "TOOL.inf", "tool=https://s.example/x\r\n", "tool   Update", "Home site:  s.example"},
        {"tool.exe", "tool.inf", "TOOL=http://one.example/a\r\ntool=http://two.example/b\r\n",
         "tool   Update", "Home site:  one.example"},
        {"tool.exe", "tool.inf", "other=http://a.example/x\r\nno line\r\n", "tool   Update", "Home site"},
        {"tarnwick", "tarnwick.inf", "tarnwick=http://t.example/u/tarnwick\n", "tarnwick   Update",
         "Home site:  t.example"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Exe + std::string(" ") + c.Lines);
        TempDir folder("tarnwick-update-names");
        WriteWholeFile(folder / c.Info, c.Lines);
        MakeUpdate("1.2.0.0", folder / c.Exe);
        EXPECT_EQ(Dlg().windowTitle(), c.Caption);
        Update->ShowDialog();
        EXPECT_EQ(Dlg().gbHomeSite->title(), c.HomeSite);
        Update.reset();
    }
    EXPECT_TRUE(Boxes.Calls.empty());
}

} // namespace
