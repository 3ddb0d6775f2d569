// The Qt dialogs, shown for real on the offscreen platform and answered from a timer.

#include "Dialogs.h"
#include "Controls.h"
#include "TempDir.h"
#include "WhenModalShows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace
{

// Opens real modal dialogs and checks both what they show and what they return. Each callback is
// handed to WhenModalShows before the dialog call, because that call blocks until the callback
// answers the dialog. The callback copies properties into locals of the test, which are compared
// once the call has returned. The cut of long texts and the two controls are checked directly,
// without a modal dialog.
TEST(Dialogs, MessageBoxShowsServerTextAsPlainText)
{
    QMessageBox *seen = nullptr;
    // Starts as the opposite of the expected value, so the check below cannot pass unless the
    // callback has run.
    Qt::TextFormat format = Qt::RichText;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModalShows([&](QWidget *w) {
        seen = qobject_cast<QMessageBox *>(w);
        // A failed assertion leaves only this lambda, before the null pointer is used; the test
        // body itself goes on.
        ASSERT_NE(seen, nullptr);
        format = seen->textFormat();
        text = seen->text();
        title = seen->windowTitle();
        icon = seen->icon();
        seen->button(QMessageBox::No)->click();
    });
    const TMsgResult r = Dialogs().MessageBox(nullptr, "<b>550</b> &amp; more", "Exit", TMsgIcon::Information,
                                              TMsgButtons::YesNo);
    EXPECT_EQ(r, TMsgResult::No);
    EXPECT_EQ(format, Qt::PlainText);
    // The tags and the entity come back character for character, as nothing was escaped or
    // stripped on the way.
    EXPECT_EQ(text, "<b>550</b> &amp; more");
    EXPECT_EQ(title, "Exit");
    EXPECT_EQ(icon, QMessageBox::Information);
}

// What a message box shows of a long text: the cut falls after 1,000 characters or at the end of
// the 20th line, never within a character, and is marked with an ellipsis.
TEST(Dialogs, BoxTextIsCutAtALineOrCharacterBoundary)
{
    const QChar mark(0x2026);
    // Joins the numbers 1 to count with breaks between them only: numbered(3, "\n") is "1\n2\n3",
    // three lines with two breaks.
    const auto numbered = [](int count, const QString &eol) {
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QString::number(i);
        return lines.join(eol);
    };
    // QString counts UTF-16 units, so 999 letters and this character make 1,001. A cut at 1,000
    // would leave half of it, so the expected text stops at 999.
    const QString beyondPlane = QString::fromUtf8("\xf0\x9f\x98\x80"); // one character, two halves
    const struct {
        const char *Name;
        QString Text, Shown;
    } cases[] = {
        {"short", "550 Not found.", "550 Not found."},
        {"1,000 characters", QString(1000, 'x'), QString(1000, 'x')},
        {"1,001 characters", QString(1001, 'x'), QString(1000, 'x') + mark},
        {"a character of two halves across the bound", QString(999, 'x') + beyondPlane,
         QString(999, 'x') + mark},
        {"20 lines", numbered(20, "\n"), numbered(20, "\n")},
        {"20 lines and a line break", numbered(20, "\n") + "\n", numbered(20, "\n") + "\n"},
        {"21 lines", numbered(21, "\n"), numbered(20, "\n") + mark},
        {"21 lines ended by CR LF", numbered(21, "\r\n"), numbered(20, "\r\n") + mark},
        {"21 lines ended by CR alone", numbered(21, "\r"), numbered(20, "\r") + mark},
        {"21 lines apart by the separator of Unicode", numbered(21, QChar(QChar::LineSeparator)),
         numbered(20, QChar(QChar::LineSeparator)) + mark},
        {"21 empty lines", QString(20, '\n') + "x", QString(19, '\n') + mark},
        {"the character bound before the line bound",
         numbered(5, "\n") + QString(2000, 'y') + numbered(20, "\n"),
         (numbered(5, "\n") + QString(2000, 'y')).left(1000) + mark},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FitBoxText(c.Text), c.Shown) << c.Name;
}

TEST(Dialogs, InputBoxTakesAtMostMaxLengthAndCancelGivesNothing)
{
    int maxLength = 0;
    WhenModalShows([&](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        maxLength = edit->maxLength();
        // QLineEdit truncates set text to its maximum length, so 300 letters become 255 before OK
        // is clicked.
        edit->setText(QString(300, 'n'));
        w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto answer = Dialogs().InputBox(nullptr, "Change Directory", "Which directory?", "", 255);
    EXPECT_EQ(maxLength, 255);
    EXPECT_EQ(answer, QString(255, 'n'));

    WhenModalShows(
        [](QWidget *w) { w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click(); });
    // Cancel is told apart by an optional without a value, not by an empty string.
    EXPECT_FALSE(Dialogs().InputBox(nullptr, "Change Directory", "Which directory?", "", 255).has_value());
}

TEST(Dialogs, SaveDialogAsksNothingAboutAnExistingFile)
{
    TempDir dir;
    WriteWholeFile(dir / "there.xbe", "old");
    // Both start as true, the opposite of what is expected, so a callback that never ran would
    // fail the test.
    bool native = true, confirms = true;
    WhenModalShows([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        // The Qt options are worded as negatives, hence the negation here and in the next line.
        native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(QString::fromStdString(dir / "there.xbe"));
        // QFileDialog declares accept() protected while QDialog has it public; the call through
        // the base is virtual and still runs the file dialog's own version.
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
    });
    const auto chosen =
        Dialogs().SaveFileName(nullptr, "Save XBE as...", QString::fromStdString(dir.Path()), "", "");
    EXPECT_FALSE(native);
    EXPECT_FALSE(confirms);
    EXPECT_EQ(chosen, QString::fromStdString(dir / "there.xbe"));
    // Choosing the name only returns it; the file's content is untouched.
    EXPECT_EQ(ReadWholeFile(dir / "there.xbe"), "old");
}

TEST(Dialogs, OpenDialogAcceptsANameThatDoesNotExist)
{
    TempDir dir;
    WhenModalShows([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        // This name is never created in the folder, so it can come back only if the dialog does
        // not insist on an existing file.
        dialog->selectFile(QString::fromStdString(dir / "missing.xbe"));
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
    });
    const auto chosen =
        Dialogs().OpenFileName(nullptr, "Select file to upload", QString::fromStdString(dir.Path()), "", "");
    EXPECT_EQ(chosen, QString::fromStdString(dir / "missing.xbe"));
}

TEST(Controls, RadioGroupStartsWithNoItemAndReadsByIndex)
{
    TRadioGroup group("Mode", {"ASCCI", "BINARY"}, nullptr);
    EXPECT_EQ(group.ItemIndex(), -1);
    group.Item(1)->click();
    EXPECT_EQ(group.ItemIndex(), 1);
    group.Item(0)->click();
    EXPECT_EQ(group.ItemIndex(), 0);
    // Index 0 is selected at this point, so the check shows that -1 clears a real selection.
    group.SetItemIndex(-1);
    EXPECT_EQ(group.ItemIndex(), -1);
}

TEST(Controls, StatusBarSimpleText)
{
    TStatusBar bar(nullptr);
    bar.SetSimpleText(" Parsing: /f/");
    bar.Update();
    EXPECT_EQ(bar.SimpleText(), " Parsing: /f/");
    bar.SetSimpleText("");
    EXPECT_EQ(bar.SimpleText(), "");
}

} // namespace
