#include "Unit3.h"

#include "Application.h"
#include "ErrorHandler.h"
#include "FormLayout.h"
#include "Unit1.h"

#include <QLabel>
#include <QPushButton>

using namespace layout;

TForm3::TForm3(TForm1 &mainForm, QWidget *parent) : QWidget(parent), Form1(mainForm)
{
    createControls();
    connectHandlers();
}

void TForm3::createControls()
{
    MakeToolWindow(this, QStringLiteral("Exit? Are You Sure?"), 512, 213, 494, 101);
    SetWindowColour(this, HotLight);

    Label1 = new QLabel(QStringLiteral("Are You Sure you want to exit Tarnwick"), this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setFont(Face(XboxFace, 13, true));
    SetTextColour(Label1, Qt::white);
    // A label sizes itself to its text, so the face is not cut off.
    Place(Label1, 8, 24, std::max(480, Label1->sizeHint().width()),
          std::max(10, Label1->sizeHint().height()));

    Button1 = Place(new QPushButton(QStringLiteral("&Yes"), this), 136, 64, 105, 25);
    Button2 = Place(new QPushButton(QStringLiteral("&No"), this), 248, 64, 105, 25);
    Button1->setFocus();
}

void TForm3::connectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, Guard([this](auto &&...) { Button1Click(Button1); }));
    connect(Button2, &QPushButton::clicked, this, Guard([this](auto &&...) { Button2Click(Button2); }));
}

void TForm3::Button1Click(QObject *)
{
    // An error on the way ends nothing: the error box shows it and this window stays.
    if (Form1.FTP.Connected()) {
        Form1.FTP.SendCommandAnyReply("QUIT");
        Form1.FTP.Disconnect();
    }
    TApplication::Terminate();
}

void TForm3::Button2Click(QObject *)
{
    hide();
}
