#include "Dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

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

// Where the box's label starts a new line: LF, CR alone (CR LF is one break, ended by its LF) and
// the two separators of Unicode, which a UTF-8 message may hold.
bool EndsLine(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r'))
        return i + 1 == text.size() || text.at(i + 1) != QLatin1Char('\n');
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The box's label wraps a line only where a break is allowed, and shows a run of characters
// without one (a long name, a line of a single character) on one line cut off at the box's edge,
// with the mark of a cut out of sight. A zero-width space, which shows nothing, after every
// RunBetweenBreaks characters of such a run lets the label wrap it too. A run that short keeps the
// box narrower than a screen of 640 pixels, even in wide letters; it is longer than any word, and
// words are left whole.
QString WithBreaks(const QString &text)
{
    constexpr int RunBetweenBreaks = 40;
    const QChar zeroWidthSpace(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / RunBetweenBreaks);
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        out += c;
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            run = 0;
            continue;
        }
        // Never between the halves of a character, nor before a mark that belongs to the one before.
        const bool canBreak =
            i + 1 < text.size() && !text.at(i + 1).isLowSurrogate() && !text.at(i + 1).isMark();
        if (++run >= RunBetweenBreaks && canBreak) {
            out += zeroWidthSpace;
            run = 0;
        }
    }
    return out;
}

// Moves a window back within its screen where its frame passes the screen's edge. A window larger
// than the screen keeps its top left corner, and with it its caption, in sight.
void KeepWithinScreen(QWidget &window)
{
    if (!window.screen())
        return;
    const QRect screen = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const int x = std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - frame.width()));
    const int y = std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window.move(x, y);
}

// A message box takes its size from its text only as it shows, and the toolkit keeps the box's
// inside, not its frame, within the screen as it places it over its owner. Once it has been
// placed, and whenever it changes size while shown, it is kept within the screen: from the event
// loop, since the toolkit places it in its own handling of the show, after the filter, and would
// not place a box that was moved before.
class TKeepOnScreen : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (!window || !window->isWindow())
            return false;
        const bool placed =
            event->type() == QEvent::Show || (event->type() == QEvent::Resize && window->isVisible());
        if (placed)
            QTimer::singleShot(0, window, [window] { KeepWithinScreen(*window); });
        return false;
    }
};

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
        QMessageBox box(ToQtIcon(icon), caption, WithBreaks(FitBoxText(text)), ToQtButtons(buttons), parent);
        box.setTextFormat(Qt::PlainText);
        TKeepOnScreen keepOnScreen;
        box.installEventFilter(&keepOnScreen);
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

QString FitBoxText(const QString &text)
{
    qsizetype cut = -1;
    int lines = 1;
    for (qsizetype i = 0; i < text.size() && cut < 0; ++i) {
        if (i == MaxBoxCharacters) {
            // Both halves of a character beyond the basic plane stay together.
            cut = text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate() ? i - 1 : i;
        } else if (EndsLine(text, i) && ++lines > MaxBoxLines && i + 1 < text.size()) {
            // At the end of the last line shown, without its line break (CR LF cut whole).
            cut = text.at(i) == QLatin1Char('\n') && i > 0 && text.at(i - 1) == QLatin1Char('\r') ? i - 1 : i;
        }
    }
    if (cut < 0)
        return text;
    // The box's text is a QString: the mark is the one character it is, whatever the message's
    // bytes were decoded from, and never goes through the program's 8-bit text.
    return text.left(cut) + QChar(0x2026);
}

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
