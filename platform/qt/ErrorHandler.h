#pragma once
// The application's default error handler and the one guard every event handler runs through,
// so that no exception crosses Qt's event loop.

#include "Application.h"

#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

// The text the error box shows: the message with "." added when its last character comes after
// "." in character order.
QString ErrorBoxText(const QString &message);

// An exception's message as text: UTF-8 where it is valid UTF-8 (local file names), otherwise
// byte for byte (a server's 8-bit text).
QString ErrorMessageText(const char *message);

// Shows the error box: the message by the rule above, caption "Tarnwick", the error icon, OK.
// The rule looks at the whole message; where the box then cuts a long one to fit the screen
// (FitBoxText), the text ends in the mark of the cut and in no ".". The program goes on.
void ShowException(const std::exception &e);

// Runs `handler` and shows whatever it raises through ShowException.
void Guarded(const std::function<void()> &handler);

// Wraps a handler for Qt's connect(): the returned callable runs `f` under Guarded. Once the end
// of the program has been asked, a signal still queued (a click that a pause of the drive search
// lets through, in any window) runs nothing: the program is ending, and nothing more may reach
// the server.
template <typename F> auto Guard(F f)
{
    return [f = std::move(f)](auto &&...args) {
        if (TApplication::Terminated())
            return;
        Guarded([&] { f(std::forward<decltype(args)>(args)...); });
    };
}
