// The update component: its hidden message window, its dialog, and the update-end message
// turned into its event.

#include "NetUpdate.h"

TNetUpdate::TNetUpdate(QObject *owner, const TProgramInfo &program)
    : QObject(owner), MessageWindow(std::make_unique<TMessageWindow>())
{
    MessageWindow->WndProc = [this](TWindowMessage &message) { HiddenWindowProc(message); };
    AutoExtract = true;
    SourceURL.clear();
    TargetDir = TTargetDir::TempDir;
    FDialog = std::make_unique<TNetDialog>(program);
    FDialog->setVisible(false);
}

TNetUpdate::~TNetUpdate()
{
    // The window goes first: an update-end message still queued for it is dropped with it.
    MessageWindow.reset();
    FDialog.reset();
}

void TNetUpdate::ShowDialog()
{
    FDialog->NotifyWindow = MessageWindow.get();
    FDialog->AutoExtract = AutoExtract;
    FDialog->SourceURL = SourceURL;
    FDialog->TargetDir = TargetDir;
    if (!FDialog->isVisible())
        FDialog->show();
    FDialog->raise();
    FDialog->activateWindow();
}

void TNetUpdate::HiddenWindowProc(TWindowMessage &Message)
{
    if (Message.Msg == WM_UPDATEEND)
        WMUpdateEnd(Message);
}

void TNetUpdate::WMUpdateEnd(TWindowMessage &Message)
{
    if (!OnUpdateEnd)
        return;
    OnUpdateEnd(*this, FDialog->DownloadFileName,
                static_cast<int32_t>(static_cast<uint32_t>(Message.WParam)));
}
