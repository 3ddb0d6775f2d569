// The main window's Update command and its answer to the end of an update download.

#include "AppFixture.h"
#include "NetUpdate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>

namespace {

void RunEventsFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class Form1UpdateTest : public AppTest {};

TEST_F(Form1UpdateTest, UpdateOpensTheUpdateDialogOnceForTheProgramsFolder)
{
    ASSERT_EQ(Form1->Button29->text(), "Update");
    EXPECT_EQ(Form1->NetUpdate1.TargetDir, TTargetDir::AppDir);
    // Beside the test program there is no information file, so the dialog says so once: the
    // second click only brings the open dialog to the front.
    Form1->Button29->click();
    Form1->Button29->click();
    RunEventsFor(50);
    ASSERT_EQ(Dialogs.Messages().size(), 1);
    EXPECT_TRUE(Dialogs.Messages()[0].startsWith("Information file: ")) << Dialogs.Messages()[0].toStdString();
    EXPECT_EQ(Form1->NetUpdate1.Dialog().TargetDir, TTargetDir::AppDir);
}

TEST_F(Form1UpdateTest, OnlyASuccessfulDownloadShowsTheSuccessBox)
{
    Form1->Button29->click();
    Dialogs.Calls.clear();
    QObject *window = Form1->NetUpdate1.Dialog().NotifyWindow;
    PostWindowMessage(window, WM_UPDATEEND, 1002, 0); // the dialog has reported this one itself
    RunEventsFor(50);
    EXPECT_TRUE(Dialogs.Messages().isEmpty());
    PostWindowMessage(window, WM_UPDATEEND, 0, 0);
    RunEventsFor(50);
    ASSERT_EQ(Dialogs.Messages(), QStringList{"Update Downloaded Sucessfully"});
    EXPECT_EQ(Dialogs.Calls.back().Caption, "Tarnwick");
    Form1->NetUpdate1.Dialog().close();
}

} // namespace
