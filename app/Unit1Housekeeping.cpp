// The main window's housekeeping: the Clear and Reset All commands, About and the Exit button.

#include "Unit1.h"

#include "Application.h"
#include "Dialogs.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace
{

const char *const XbePlaceholder = "XBE Files on Xbox HDD are listed here.";

// Shows a modeless window, or brings it to the front when it is already shown.
void ShowAndRaise(QWidget *w)
{
    if (!w)
        return;
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

void TForm1::Button8Click(QObject *)
{
    Edit8->clear();
    Edit9->clear();
    Edit4->clear();
    Edit5->clear();
}

void TForm1::Button9Click(QObject *)
{
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
}

void TForm1::Button10Click(QObject *)
{
    Memo2->clear();
}

void TForm1::Button20Click(QObject *)
{
    Memo1->clear();
}

void TForm1::ClearLog1Click(QObject *)
{
    Memo1->clear();
}

void TForm1::Button12Click(QObject *)
{
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    // Its handler does nothing for an unticked box: passive mode, once on, stays on.
    CheckBox2->setChecked(false);
    Edit4->setText(QStringLiteral("Enter address here"));
    Edit5->setText(QStringLiteral("IP is shown here"));
    Memo2->setPlainText(QString::fromLatin1(XbePlaceholder));
    Edit8->setText(QStringLiteral("Enter IP Here"));
    Edit9->setText(QStringLiteral("Address is shown here."));
    Memo1->clear();
}

void TForm1::ResetAll1Click(QObject *)
{
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    Edit4->setText(QStringLiteral("Enter address here"));
    Edit5->setText(QStringLiteral("IP is shown here"));
    Memo2->setPlainText(QString::fromLatin1(XbePlaceholder));
    Memo1->clear();
}

void TForm1::Button5Click(QObject *)
{
    ShowAndRaise(Form2);
}

void TForm1::About1Click(QObject *)
{
    ShowAndRaise(Form2);
}

void TForm1::Button6Click(QObject *)
{
    // Ends without QUIT: the connection closes with the program.
    if (Dialogs().MessageBox(this, QStringLiteral("Are you sure you want to exit Tarnwick"),
                             QStringLiteral("Exit"), TMsgIcon::Information,
                             TMsgButtons::YesNo) == TMsgResult::Yes)
        TApplication::Terminate();
}

void TForm1::Exit1Click(QObject *)
{
    ShowAndRaise(Form3);
}
