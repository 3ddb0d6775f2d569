#include "ScriptedDialogs.h"

TScriptedDialogs::TScriptedDialogs() { SetDialogs(this); }

TScriptedDialogs::~TScriptedDialogs() { SetDialogs(nullptr); }

QStringList TScriptedDialogs::Messages() const
{
    QStringList r;
    for (const auto &c : Calls)
        if (c.Kind == "message")
            r << c.Text;
    return r;
}

TMsgResult TScriptedDialogs::MessageBox(QWidget *, const QString &text, const QString &caption, TMsgIcon icon,
                                        TMsgButtons buttons)
{
    Calls.push_back({"message", caption, text, icon, buttons, 0, {}});
    if (MessageAnswers.empty())
        return buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
    const TMsgResult r = MessageAnswers.front();
    MessageAnswers.pop_front();
    return r;
}

std::optional<QString> TScriptedDialogs::InputBox(QWidget *, const QString &caption, const QString &prompt,
                                                  const QString &initial, int maxLength)
{
    Calls.push_back({"input", caption, prompt, TMsgIcon::None, TMsgButtons::OkCancel, maxLength, initial});
    if (InputAnswers.empty())
        return std::nullopt;
    auto r = InputAnswers.front();
    InputAnswers.pop_front();
    if (r && maxLength > 0 && r->size() > maxLength)
        r->truncate(maxLength); // the real box takes no more than that
    return r;
}

std::optional<QString> TScriptedDialogs::OpenFileName(QWidget *, const QString &title, const QString &dir,
                                                      const QString &fileName, const QString &)
{
    Calls.push_back({"open", title, dir, TMsgIcon::None, TMsgButtons::OkCancel, 0, fileName});
    if (FileAnswers.empty())
        return std::nullopt;
    auto r = FileAnswers.front();
    FileAnswers.pop_front();
    return r;
}

std::optional<QString> TScriptedDialogs::SaveFileName(QWidget *, const QString &title, const QString &dir,
                                                      const QString &fileName, const QString &)
{
    Calls.push_back({"save", title, dir, TMsgIcon::None, TMsgButtons::OkCancel, 0, fileName});
    if (FileAnswers.empty())
        return std::nullopt;
    auto r = FileAnswers.front();
    FileAnswers.pop_front();
    return r;
}

bool TScriptedDialogs::ShellOpen(const QString &path)
{
    Calls.push_back({"shell", {}, path, TMsgIcon::None, TMsgButtons::Ok, 0, {}});
    return ShellOpenResult;
}
