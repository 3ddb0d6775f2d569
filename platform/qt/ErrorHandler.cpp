#include "ErrorHandler.h"

#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"

#include <QApplication>
#include <QStringDecoder>

#include <cstring>

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString ErrorMessageText(const char *message)
{
    // A message may carry a local file name, in the file system's encoding (UTF-8), or a server's
    // text, whose bytes are shown one by one. Text that is not valid UTF-8 is the latter.
    const QByteArrayView bytes(message, static_cast<qsizetype>(std::strlen(message)));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

void ShowException(const std::exception &e)
{
    Dialogs().MessageBox(QApplication::activeWindow(), ErrorBoxText(ErrorMessageText(e.what())),
                         ApplicationTitle, TMsgIcon::Error, TMsgButtons::Ok);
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
