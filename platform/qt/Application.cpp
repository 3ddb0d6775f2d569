#include "Application.h"

#include <QCoreApplication>

namespace
{

std::function<void()> &TerminateHandler()
{
    static std::function<void()> handler;
    return handler;
}

// Only the GUI thread asks and looks.
bool TerminateAsked = false;

} // namespace

TApplication::TApplication(int &argc, char **argv) : FApp(std::make_unique<QApplication>(argc, argv))
{
    QApplication::setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() = default;

void TApplication::SetTitle(const QString &title)
{
    FTitle = title;
    QCoreApplication::setApplicationName(title);
}

int TApplication::Run()
{
    return QApplication::exec();
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::Terminate()
{
    TerminateAsked = true;
    if (const auto &handler = TerminateHandler())
        handler();
    else
        // exit() rather than quit(): quit() would first offer every window a close, and the main
        // window answers a close with another request to end.
        QCoreApplication::exit(0);
}

bool TApplication::Terminated()
{
    return TerminateAsked;
}

void SetTerminateHandler(std::function<void()> handler)
{
    TerminateHandler() = std::move(handler);
    TerminateAsked = false;
}
