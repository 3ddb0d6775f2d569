#pragma once
// The standard controls that Qt draws otherwise or has no direct counterpart of: a group box
// framed as the forms were laid out for, a framed group of radio items read by index, and a
// status bar with one text across its whole width.

#include <QGroupBox>
#include <QRect>
#include <QStatusBar>
#include <QString>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QPaintEvent;
class QRadioButton;

// A group box whose frame's top line runs through the middle of its caption, the caption drawn
// on the line. The forms place their controls from just below the caption's middle, so a frame
// drawn below the whole caption (as the toolkit's own styles draw it) would cut through them.
class TGroupBox : public QGroupBox
{
public:
    TGroupBox(const QString &caption, QWidget *parent);

    // Where the caption is drawn, with a small gap on each side, in the box's own coordinates.
    QRect CaptionRect() const;
    // The rectangle the frame's lines are drawn on, in the box's own coordinates.
    QRect FrameRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TRadioGroup : public TGroupBox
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
