// Window messages: posting one to a QObject that stands for a window, and the hidden window
// whose every message goes to its window procedure.

#include "NetUpdate.h"

#include "ErrorHandler.h"

#include <QCoreApplication>

QEvent::Type TWindowMessage::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject *window, uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    if (window)
        QCoreApplication::postEvent(window, new TWindowMessage(msg, wParam, lParam));
}

bool TMessageWindow::event(QEvent *e)
{
    if (e->type() != TWindowMessage::EventType())
        return QObject::event(e);
    auto &message = static_cast<TWindowMessage &>(*e);
    if (WndProc)
        Guarded([&] { WndProc(message); });
    return true;
}
