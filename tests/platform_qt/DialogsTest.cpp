// The Qt dialogs, shown for real on the offscreen platform and answered from a timer.

#include "Dialogs.h"
#include "Controls.h"
#include "TempDir.h"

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

// Runs `answer` on the modal box once it shows.
void WhenModalShows(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        }
    });
    timer->start();
}

TEST(Dialogs, MessageBoxShowsServerTextAsPlainText)
{
    QMessageBox *seen = nullptr;
    Qt::TextFormat format = Qt::RichText;
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModalShows([&](QWidget *w) {
        seen = qobject_cast<QMessageBox *>(w);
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
    EXPECT_EQ(text, "<b>550</b> &amp; more");
    EXPECT_EQ(title, "Exit");
    EXPECT_EQ(icon, QMessageBox::Information);
}

TEST(Dialogs, InputBoxTakesAtMostMaxLengthAndCancelGivesNothing)
{
    int maxLength = 0;
    WhenModalShows([&](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        maxLength = edit->maxLength();
        edit->setText(QString(300, 'n'));
        w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto answer = Dialogs().InputBox(nullptr, "Change Directory", "Which directory?", "", 255);
    EXPECT_EQ(maxLength, 255);
    EXPECT_EQ(answer, QString(255, 'n'));

    WhenModalShows(
        [](QWidget *w) { w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_FALSE(Dialogs().InputBox(nullptr, "Change Directory", "Which directory?", "", 255).has_value());
}

TEST(Dialogs, SaveDialogAsksNothingAboutAnExistingFile)
{
    TempDir dir;
    WriteWholeFile(dir / "there.xbe", "old");
    bool native = true, confirms = true;
    WhenModalShows([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(QString::fromStdString(dir / "there.xbe"));
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's own button does
    });
    const auto chosen =
        Dialogs().SaveFileName(nullptr, "Save XBE as...", QString::fromStdString(dir.Path()), "", "");
    EXPECT_FALSE(native);
    EXPECT_FALSE(confirms);
    EXPECT_EQ(chosen, QString::fromStdString(dir / "there.xbe"));
    EXPECT_EQ(ReadWholeFile(dir / "there.xbe"), "old");
}

TEST(Dialogs, OpenDialogAcceptsANameThatDoesNotExist)
{
    TempDir dir;
    WhenModalShows([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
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
