// The update component: its settings, showing the dialog, and the update-end message.
#include "UpdateFixture.h"

namespace
{

TEST_F(UpdateTest, ComponentStartsWithItsDefaultsAndAHiddenDialog)
{
    MakeUpdate();
    EXPECT_TRUE(Update->AutoExtract);
    EXPECT_EQ(Update->TargetDir, TTargetDir::TempDir);
    EXPECT_TRUE(Update->SourceURL.empty());
    EXPECT_FALSE(Dlg().isVisible());
    // The dialog has no window to notify until ShowDialog() hands one over.
    EXPECT_FALSE(Dlg().NotifyWindow);
    EXPECT_EQ(Dlg().windowTitle(), "tool   Update");
    EXPECT_EQ(Dlg().LocalVersionText(), "1.2.0.0");
    EXPECT_EQ(Dlg().gbHomeSite->title(), "Home site");
    EXPECT_TRUE(Dlg().btnInfo->isEnabled());
    EXPECT_FALSE(Dlg().btnDownload->isEnabled());
    EXPECT_FALSE(Dlg().btnAbort->isEnabled());
}

TEST_F(UpdateTest, ShowDialogHandsOverTheSettingsEachTime)
{
    MakeUpdate();
    Update->SourceURL = UrlBase(); // no information file: the address comes from here
    Update->TargetDir = TTargetDir::SaveAsDir;
    Update->AutoExtract = false;
    Update->ShowDialog();
    EXPECT_TRUE(Dlg().isVisible());
    EXPECT_TRUE(Dlg().NotifyWindow);
    EXPECT_EQ(Dlg().TargetDir, TTargetDir::SaveAsDir);
    EXPECT_FALSE(Dlg().AutoExtract);
    EXPECT_EQ(Dlg().SourceURL, UrlBase());
    EXPECT_EQ(Dlg().gbHomeSite->title().toStdString(),
              "Home site:  127.0.0.1:" + std::to_string(Server.Port()));

    // The dialog is still visible at this point, so this checks that a repeated call passes on
    // changed settings and not only the first one.
    Update->TargetDir = TTargetDir::AppDir;
    Update->ShowDialog();
    EXPECT_EQ(Dlg().TargetDir, TTargetDir::AppDir);
    EXPECT_TRUE(Boxes.Calls.empty());
}

TEST_F(UpdateTest, WithoutAnyAddressTheDialogSaysSoAndClosesItself)
{
    MakeUpdate();
    Update->ShowDialog();
    Update->ShowDialog(); // already shown: only brought to the front, the show handler does not run again
    // One box for two calls, since the second found the dialog still open.
    ASSERT_EQ(Boxes.Calls.size(), 1u);
    EXPECT_EQ(Boxes.Calls[0].Text.toStdString(),
              "Information file: " + Dir / "tool.inf" +
                  " doesn't exist,\r\nSource URL not defined,\r\nNetUpdate aborted.");
    EXPECT_EQ(Boxes.Calls[0].Caption, "Error");
    // The dialog closes only once the event loop runs, which is why the second call above could
    // still find it visible.
    ASSERT_TRUE(WaitFor([&] { return !Dlg().isVisible(); }));

    Update->ShowDialog(); // shown again after it was closed: the handler runs again
    EXPECT_EQ(Boxes.Calls.size(), 2u);
}

TEST_F(UpdateTest, OnlyUpdateEndBecomesTheEventWithItsCode)
{
    MakeUpdate();
    Update->ShowDialog();
    // Showing the dialog without any address raises an error box, which is of no interest here.
    Boxes.Calls.clear();
    QObject *window = Dlg().NotifyWindow;
    // A neighbouring message number with a code of its own: if it were taken for the end message,
    // three events would arrive instead of two.
    PostWindowMessage(window, WM_UPDATEEND + 1, 5, 0);
    PostWindowMessage(window, WM_UPDATEEND, 1002, 0);
    PostWindowMessage(window, WM_UPDATEEND, 0, 0);
    EXPECT_TRUE(Ends.empty()) << "posted, not sent";
    ASSERT_TRUE(WaitFor([&] { return Ends.size() == 2; }));
    // Gives a surplus third event time to show up before the count is checked again.
    RunEventsFor(20);
    ASSERT_EQ(Ends.size(), 2u);
    EXPECT_EQ(Ends[0].Error, 1002);
    EXPECT_EQ(Ends[1].Error, 0);

    // Without a handler the message is dropped quietly; after the component is gone, it is lost.
    Update->OnUpdateEnd = nullptr;
    PostWindowMessage(window, WM_UPDATEEND, 0, 0);
    RunEventsFor(20);
    // The handler is set again so that a message delivered after all would be counted.
    Update->OnUpdateEnd = [this](TNetUpdate &, std::string fName, int32_t error) {
        Ends.push_back({fName, error, 0});
    };
    PostWindowMessage(window, WM_UPDATEEND, 0, 0);
    // The message is still waiting in the queue here, because the loop has not run since it was
    // posted.
    Update.reset();
    RunEventsFor(20);
    EXPECT_EQ(Ends.size(), 2u);
}

TEST_F(UpdateTest, DestroyingTheComponentDuringADownloadRaisesNoEvent)
{
    Open();
    ServeCheck("version=2.0.0.0\r\n");
    RunCheck();
    const std::string package = ZipBytes(40960);
    Server.Route("GET", "/files/tool.zip",
                 THttpResponse()
                     .Header("Content-Length", std::to_string(package.size()))
                     .Body(package.substr(0, 20480))
                     .Hold()
                     .Body(package.substr(20480)));
    Dlg().btnDownload->click();
    // The bar counts in KiB: 20480 / 1024 = 20, so the first half has arrived and the server holds
    // back the rest.
    ASSERT_TRUE(WaitFor([&] { return Dlg().pbSize->value() == 20; }));
    // Destroys the component in the middle of the transfer; the release afterwards offers the
    // second half to a receiver that is gone.
    Update.reset();
    Server.Release();
    RunEventsFor(100);
    EXPECT_TRUE(Ends.empty());
    EXPECT_TRUE(Boxes.Calls.empty());
    // The half already received must leave no file behind, neither under the package's name nor
    // under another.
    EXPECT_EQ(FilesIn(Dir.Path()), (std::set<std::string>{"tool.inf"}));
}

TEST_F(UpdateTest, ADownloadWithoutHandlerEndsAsUsual)
{
    Open();
    Update->TargetDir = TTargetDir::AppDir;
    Update->AutoExtract = false;
    // Changed settings reach the dialog only through ShowDialog(), so it is called again after
    // Open().
    Update->ShowDialog();
    Update->OnUpdateEnd = nullptr;
    ServeCheck("version=2.0.0.0\r\n");
    RunCheck();
    Server.Route("GET", "/files/tool.zip", THttpResponse().BodyInBlocks(ZipBytes(3000), 2));
    Dlg().btnDownload->click();
    // Waits for the box and for the idle mode together, as one may come before the other.
    ASSERT_TRUE(WaitFor([&] { return Boxes.Calls.size() == 1 && Dlg().Mode() == TRequestMode::NoRequest; }));
    RunEventsFor(20);
    EXPECT_TRUE(Boxes.Calls[0].Text.startsWith("Update file saved to:  "));
    // The package is saved and announced although nobody listens for the end.
    EXPECT_TRUE(std::filesystem::exists(Dir / "tool.zip"));
}

} // namespace
