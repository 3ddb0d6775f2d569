#pragma once
// Dialogs answered from a script: each call takes the next answer of its kind and is recorded.
// Installed for the lifetime of the object.

#include "Dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

class TScriptedDialogs : public TDialogs {
public:
    struct Shown {
        QString Kind; // "message", "input", "open", "save", "shell"
        QString Caption;
        QString Text; // the message, the prompt, or the path opened
        TMsgIcon Icon = TMsgIcon::None;
        TMsgButtons Buttons = TMsgButtons::Ok;
        int MaxLength = 0;
        QString Initial;
    };

    TScriptedDialogs();
    ~TScriptedDialogs() override;

    // Answers, taken in order; when a queue is empty: message boxes answer Ok (or Yes), input
    // and file dialogs answer Cancel, shell opens succeed.
    std::deque<TMsgResult> MessageAnswers;
    std::deque<std::optional<QString>> InputAnswers;
    std::deque<std::optional<QString>> FileAnswers;
    bool ShellOpenResult = true;

    std::vector<Shown> Calls;

    // The texts of the message boxes shown so far.
    QStringList Messages() const;

    TMsgResult MessageBox(QWidget *parent, const QString &text, const QString &caption, TMsgIcon icon,
                          TMsgButtons buttons) override;
    std::optional<QString> InputBox(QWidget *parent, const QString &caption, const QString &prompt,
                                    const QString &initial, int maxLength) override;
    std::optional<QString> OpenFileName(QWidget *parent, const QString &title, const QString &dir,
                                        const QString &fileName, const QString &filter) override;
    std::optional<QString> SaveFileName(QWidget *parent, const QString &title, const QString &dir,
                                        const QString &fileName, const QString &filter) override;
    bool ShellOpen(const QString &path) override;
};
