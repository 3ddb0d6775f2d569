#include "Controls.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QPainter>
#include <QRadioButton>
#include <QRegion>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// The caption's distance from the box's left edge, and the gap between it and the frame line on
// each side, as group boxes of the original platform draw them.
constexpr int CaptionIndent = 8;
constexpr int CaptionGap = 2;

} // namespace

TGroupBox::TGroupBox(const QString &caption, QWidget *parent) : QGroupBox(caption, parent) {}

QRect TGroupBox::CaptionRect() const
{
    if (title().isEmpty())
        return QRect();
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(title()) + 2 * CaptionGap;
    return QRect(CaptionIndent, 0, std::min(width, std::max(0, this->width() - 2 * CaptionIndent)),
                 metrics.height());
}

QRect TGroupBox::FrameRect() const
{
    const int top = title().isEmpty() ? 0 : QFontMetrics(font()).height() / 2;
    return QRect(0, top, width(), std::max(0, height() - top));
}

void TGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect caption = CaptionRect();
    // The line stops at either side of the caption, which stands on it. The toolkit's styles
    // place their frame below the caption whatever rectangle they are given, so the box draws
    // its own: an etched line, a dark one with a light one beside it.
    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(caption)));
    const QRect frame = FrameRect();
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    painter.restore();
    if (!caption.isEmpty())
        style()->drawItemText(&painter, caption.adjusted(CaptionGap, 0, -CaptionGap, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                              title(), QPalette::WindowText);
}

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : TGroupBox(caption, parent), FGroup(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QRadioButton(items[i], this);
        FGroup->addButton(item, i);
        layout->addWidget(item);
        FItems.push_back(item);
    }
}

int TRadioGroup::ItemIndex() const
{
    return FGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    // An exclusive group cannot untick its last item, so it lets go for a moment.
    FGroup->setExclusive(false);
    for (int i = 0; i < Count(); ++i)
        Item(i)->setChecked(i == index);
    FGroup->setExclusive(true);
}

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
}

void TStatusBar::SetSimpleText(const QString &text)
{
    if (text.isEmpty())
        clearMessage();
    else
        showMessage(text);
}
