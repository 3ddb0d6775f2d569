#include "Controls.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent), FGroup(new QButtonGroup(this))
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
