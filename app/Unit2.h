#pragma once
// The About window: a heading, the list of changes and the contact lines, in a box the user may
// type into; what is typed stays until the program ends.

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class TGroupBox;

class TForm2 : public QWidget
{
public:
    explicit TForm2(QWidget *parent = nullptr);

    TGroupBox *GroupBox1;
    QPlainTextEdit *RichEdit1;
    QPushButton *Button1;

    void Button1Click(QObject *Sender);

    // The about text, one entry per line.
    static QString AboutText();

private:
    void createControls();
    void connectHandlers();
};
