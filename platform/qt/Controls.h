#pragma once
// The two standard controls that Qt has no direct counterpart of: a framed group of radio items
// read by index, and a status bar with one text across its whole width.

#include <QGroupBox>
#include <QStatusBar>
#include <QString>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox
{
public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent);

    // The selected item, or -1 when none is.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton *Item(int index) const { return FItems.at(static_cast<size_t>(index)); }
    int Count() const { return static_cast<int>(FItems.size()); }

private:
    QButtonGroup *FGroup;
    std::vector<QRadioButton *> FItems;
};

class TStatusBar : public QStatusBar
{
public:
    explicit TStatusBar(QWidget *parent);

    QString SimpleText() const { return currentMessage(); }
    // Sets the text; it shows at the next repaint.
    void SetSimpleText(const QString &text);
    // Repaints at once, for commands that keep the message loop busy.
    void Update() { repaint(); }
};
