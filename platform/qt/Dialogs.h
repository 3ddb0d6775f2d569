#pragma once
// Every box and file dialog the windows show goes through this interface, so that tests can
// answer them from a script. Server and user text is shown as plain text, never as rich text.

#include <QString>

#include <memory>
#include <optional>

class QWidget;

enum class TMsgIcon { None, Information, Warning, Error, Question };
// No: a box whose only button is No, which the update dialog shows for a missing package.
enum class TMsgButtons { Ok, YesNo, OkCancel, No };
enum class TMsgResult { Ok, Cancel, Yes, No };

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // A modal message box over `parent` (or over the whole application when null).
    virtual TMsgResult MessageBox(QWidget *parent, const QString &text, const QString &caption,
                                  TMsgIcon icon, TMsgButtons buttons) = 0;

    // A modal input box that starts with `initial` and takes at most `maxLength` characters;
    // nothing when the user cancels.
    virtual std::optional<QString> InputBox(QWidget *parent, const QString &caption, const QString &prompt,
                                            const QString &initial, int maxLength) = 0;

    // Open and save dialogs; nothing when the user cancels. The open dialog accepts a name that
    // does not exist; the save dialog asks nothing about an existing file.
    virtual std::optional<QString> OpenFileName(QWidget *parent, const QString &title, const QString &dir,
                                                const QString &fileName, const QString &filter) = 0;
    virtual std::optional<QString> SaveFileName(QWidget *parent, const QString &title, const QString &dir,
                                                const QString &fileName, const QString &filter) = 0;

    // Opens a file with the desktop's default program; false when that could not be started.
    virtual bool ShellOpen(const QString &path) = 0;
};

// The text a message box shows: where it is longer than a box can hold, it is cut after
// MaxBoxCharacters characters or at the end of its MaxBoxLines-th line, whichever comes first, and
// an ellipsis (U+2026) marks the cut, so that the box and its buttons lie within the screen. The
// box wraps its lines to its width, also a long run of characters without a blank.
constexpr qsizetype MaxBoxCharacters = 1000;
constexpr int MaxBoxLines = 20;
QString FitBoxText(const QString &text);

// The dialogs in force: the Qt implementation unless a test installed its own.
TDialogs &Dialogs();
// Installs `dialogs` (not owned) in place of the Qt ones; null puts the Qt ones back.
void SetDialogs(TDialogs *dialogs);
