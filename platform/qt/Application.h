#pragma once
// The application object: one QApplication with the program's title, its message loop, the
// processing of queued messages and the request to end.

#include <QApplication>
#include <QString>

#include <functional>
#include <memory>

// The title of the program: the caption of the default error box and of the program's own
// message boxes.
inline const QString ApplicationTitle = QStringLiteral("Tarnwick");

class TApplication
{
public:
    // Initialises the application. Only Terminate ends the message loop: closing a window does
    // not, so that the main window decides what its close box does.
    TApplication(int &argc, char **argv);
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    QString Title() const { return FTitle; }
    void SetTitle(const QString &title);

    // Runs the message loop until Terminate is asked; returns the program's exit code.
    int Run();

    // Handles every queued message and returns when the queue is empty.
    static void ProcessMessages();
    // Asks the message loop to end once it takes the request.
    static void Terminate();
    // Whether the end has been asked. Work that lets queued messages run in its pauses (the drive
    // search) looks at this after each pause, since the message loop takes the request only
    // once that work has returned.
    static bool Terminated();

private:
    std::unique_ptr<QApplication> FApp;
    QString FTitle;
};

// What Terminate does: the message loop ends. Tests install a handler of their own to see the
// request without ending their process; an empty handler puts the default back. Installing one
// also forgets an earlier request, so that a test starts each run of the program afresh.
void SetTerminateHandler(std::function<void()> handler);
