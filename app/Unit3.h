#pragma once
// The exit confirmation window of the pop-up menu's Exit: Yes ends the session with QUIT and then
// the program, No hides the window.

#include <QWidget>

class QLabel;
class QPushButton;
class TForm1;

class TForm3 : public QWidget
{
public:
    explicit TForm3(TForm1 &mainForm, QWidget *parent = nullptr);

    QLabel *Label1;
    QPushButton *Button1;
    QPushButton *Button2;

    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);

private:
    void createControls();
    void connectHandlers();

    TForm1 &Form1;
};
