#include "ErrorHandler.h"

#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "Latin1.h"

#include <QApplication>

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowException(const std::exception &e)
{
    Dialogs().MessageBox(QApplication::activeWindow(), ErrorBoxText(ToQ(e.what())), ApplicationTitle,
                         TMsgIcon::Error, TMsgButtons::Ok);
}

void Guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        ShowException(e);
    } catch (...) {
        ShowException(Exception("Unknown error"));
    }
}
