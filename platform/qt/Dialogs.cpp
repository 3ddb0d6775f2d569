#include "Dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

QMessageBox::Icon ToQtIcon(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ToQtButtons(TMsgButtons buttons)
{
    switch (buttons) {
    case TMsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case TMsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case TMsgButtons::No:
        return QMessageBox::No;
    case TMsgButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

// Modal to its owner only, as a box with an owner window is; without one, to the application.
void SetModality(QWidget &box, QWidget *parent)
{
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
}

std::optional<QString> RunFileDialog(QWidget *parent, const QString &title, const QString &dir,
                                     const QString &fileName, const QString &filter, bool save)
{
    QFileDialog dialog(parent, title, dir, filter);
    SetModality(dialog, parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A typed name that does not exist is accepted: opening it is the caller's business.
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

class TQtDialogs : public TDialogs
{
public:
    TMsgResult MessageBox(QWidget *parent, const QString &text, const QString &caption, TMsgIcon icon,
                          TMsgButtons buttons) override
    {
        QMessageBox box(ToQtIcon(icon), caption, text, ToQtButtons(buttons), parent);
        box.setTextFormat(Qt::PlainText);
        SetModality(box, parent);
        switch (box.exec()) {
        case QMessageBox::Yes:
            return TMsgResult::Yes;
        case QMessageBox::No:
            return TMsgResult::No;
        case QMessageBox::Cancel:
            return TMsgResult::Cancel;
        default:
            // A box with Yes and No that is closed otherwise answers neither.
            return buttons == TMsgButtons::YesNo ? TMsgResult::Cancel : TMsgResult::Ok;
        }
    }

    std::optional<QString> InputBox(QWidget *parent, const QString &caption, const QString &prompt,
                                    const QString &initial, int maxLength) override
    {
        QDialog dialog(parent);
        SetModality(dialog, parent);
        dialog.setWindowTitle(caption);
        auto *label = new QLabel(prompt, &dialog);
        label->setTextFormat(Qt::PlainText);
        auto *edit = new QLineEdit(&dialog);
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        edit->setText(initial);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addWidget(buttons);
        dialog.setMinimumWidth(320);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return edit->text();
    }

    std::optional<QString> OpenFileName(QWidget *parent, const QString &title, const QString &dir,
                                        const QString &fileName, const QString &filter) override
    {
        return RunFileDialog(parent, title, dir, fileName, filter, false);
    }

    std::optional<QString> SaveFileName(QWidget *parent, const QString &title, const QString &dir,
                                        const QString &fileName, const QString &filter) override
    {
        return RunFileDialog(parent, title, dir, fileName, filter, true);
    }

    bool ShellOpen(const QString &path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

TDialogs *Installed = nullptr;

} // namespace

TDialogs &Dialogs()
{
    static TQtDialogs qtDialogs;
    if (Installed)
        return *Installed;
    return qtDialogs;
}

void SetDialogs(TDialogs *dialogs)
{
    Installed = dialogs;
}
