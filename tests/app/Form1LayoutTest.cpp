// The main window's layout: every control at its bounds with its caption or starting text.

#include "AppFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <utility>
#include <vector>

namespace
{

using Form1LayoutTest = AppTest;

// Group boxes and plain text edits are handled first because they keep their wording outside a
// "text" property. For the rest the property is read by name, and a widget without one gives an
// invalid QVariant, hence an empty string.
QString CaptionOf(const QWidget *w)
{
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto *m = qobject_cast<const QPlainTextEdit *>(w))
        return m->toPlainText();
    return w->property("text").toString();
}

TEST_F(Form1LayoutTest, EveryControlAtItsBoundsWithItsText)
{
    const TForm1 &f = *Form1;
    // Bounds are x, y, width and height in the form's coordinates, even for controls drawn within
    // a group. Label1 at 16,32 thus lies 8 pixels right of and 24 below the corner of GroupBox1,
    // which stands at 8,8.
    struct Row {
        const char *name;
        QWidget *control;
        QRect bounds;
        QString caption;
    } table[] = {
        {"GroupBox1", f.GroupBox1, {8, 8, 377, 161}, "Settings"},
        {"Label1", f.Label1, {16, 32, 37, 21}, "Host"},
        {"Edit1", f.Edit1, {72, 32, 137, 21}, ""},
        {"Label2", f.Label2, {16, 56, 38, 21}, "User"},
        {"Edit2", f.Edit2, {72, 56, 137, 21}, ""},
        {"Label3", f.Label3, {16, 80, 40, 21}, "Pass"},
        {"Edit3", f.Edit3, {72, 80, 137, 21}, ""},
        {"CheckBox2", f.CheckBox2, {16, 120, 81, 17}, "Passive"},
        {"Button1", f.Button1, {216, 32, 153, 25}, "Connect"},
        {"Button21", f.Button21, {216, 64, 153, 25}, "Abort"},
        {"Button30", f.Button30, {216, 96, 153, 25}, "Save Options"},
        {"Button9", f.Button9, {16, 144, 75, 17}, "Clear"},
        {"Button12", f.Button12, {296, 144, 75, 17}, "Reset All"},
        {"GroupBox2", f.GroupBox2, {8, 176, 377, 153}, "DNS Look Up"},
        {"Label4", f.Label4, {16, 192, 120, 16}, "HTTP/FTP Address"},
        {"Edit4", f.Edit4, {16, 208, 177, 23}, "Enter address here"},
        {"Button7", f.Button7, {16, 240, 177, 25}, "Get IP"},
        {"Edit5", f.Edit5, {16, 272, 177, 23}, "IP is shown here"},
        {"Edit8", f.Edit8, {200, 208, 177, 23}, "Enter IP Here"},
        {"Button22", f.Button22, {200, 240, 177, 25}, "Get Address"},
        {"Edit9", f.Edit9, {200, 272, 177, 23}, "Address is shown here."},
        {"Button8", f.Button8, {16, 304, 75, 17}, "Clear"},
        {"GroupBox3", f.GroupBox3, {8, 336, 377, 201}, "XBE Files"},
        {"Memo2", f.Memo2, {16, 352, 361, 153}, ""},
        {"Button10", f.Button10, {16, 512, 75, 17}, "Clear"},
        {"GroupBox4", f.GroupBox4, {392, 8, 321, 209}, "Menu"},
        {"Button16", f.Button16, {400, 24, 97, 25}, "Delete XBE"},
        {"Button17", f.Button17, {504, 24, 97, 25}, "Rename XBE"},
        {"Button2", f.Button2, {608, 24, 97, 25}, "List F Drive"},
        {"Button14", f.Button14, {400, 56, 97, 25}, "Create Directory"},
        {"Button13", f.Button13, {504, 56, 97, 25}, "Change Directory"},
        {"Button23", f.Button23, {608, 56, 97, 25}, "List C Drive"},
        {"Button15", f.Button15, {400, 88, 97, 25}, "Remove Directory"},
        {"Button19", f.Button19, {504, 88, 97, 25}, "Current Directory"},
        {"Button24", f.Button24, {608, 88, 97, 25}, "List E Drive"},
        {"Button3", f.Button3, {400, 120, 97, 25}, "Download XBE"},
        {"Button4", f.Button4, {504, 120, 97, 25}, "Upload XBE"},
        {"Button25", f.Button25, {608, 120, 97, 25}, "List X Drive"},
        {"Button18", f.Button18, {400, 152, 97, 25}, "Up One Dir"},
        {"Button27", f.Button27, {504, 152, 97, 25}, "List Z Drive"},
        {"Button26", f.Button26, {608, 152, 97, 25}, "List Y Drive"},
        {"Button28", f.Button28, {400, 184, 305, 25}, "List DVD Drive"},
        {"RadioGroup1", f.RadioGroup1, {392, 224, 321, 105}, "Mode"},
        {"GroupBox5", f.GroupBox5, {392, 336, 321, 201}, "Log"},
        {"Memo1", f.Memo1, {400, 352, 305, 153}, ""},
        {"Button20", f.Button20, {400, 512, 75, 17}, "Clear"},
        {"Button29", f.Button29, {8, 544, 75, 25}, "Update"},
        {"Button5", f.Button5, {88, 544, 75, 25}, "&About"},
        {"Button6", f.Button6, {168, 544, 75, 25}, "&Exit"},
        {"Label7", f.Label7, {248, 544, 65, 12}, "BETA"},
        {"StatusBar1", f.StatusBar1, {0, 572, 719, 19}, ""},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // A null control ends the whole test here, since the checks below dereference it; the
        // other mismatches let the loop go on to the next row.
        ASSERT_NE(row.control, nullptr);
        // Controls are children of the form and not of the group box around them, which is why the
        // table can use one coordinate system.
        EXPECT_EQ(row.control->parentWidget(), &f);
        const QRect g = row.control->geometry();
        if (qobject_cast<QLabel *>(row.control)) {
            // Labels grow to fit their text, from the same corner.
            EXPECT_EQ(g.topLeft(), row.bounds.topLeft());
            EXPECT_GE(g.width(), row.bounds.width());
            EXPECT_GE(g.height(), row.bounds.height());
        } else {
            EXPECT_EQ(g, row.bounds);
        }
        EXPECT_EQ(CaptionOf(row.control), row.caption);
    }
}

TEST_F(Form1LayoutTest, WindowMenuAndStartingState)
{
    const TForm1 &f = *Form1;
    EXPECT_EQ(f.windowTitle(), "Tarnwick v1.2");
    // Agrees with the status bar's row in the table: it starts at 572 and is 19 high, so it ends
    // at 591, and it spans the full width of 719.
    EXPECT_EQ(f.size(), QSize(719, 591));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);

    QStringList items;
    // Turns each separator into "-", so that one comparison covers the order, the captions and the
    // place of the dividing line.
    for (const QAction *a : f.PopupMenu1->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, QStringList({"&Connect", "&Abort", "&Clear Log", "&Reset All", "-", "&About", "&Exit"}));
    EXPECT_TRUE(f.N1->isSeparator());

    EXPECT_EQ(f.Edit3->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(f.Memo1->isReadOnly());
    EXPECT_TRUE(f.Memo2->isReadOnly());
    EXPECT_EQ(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(f.CheckBox2->isChecked());
    EXPECT_EQ(f.RadioGroup1->Count(), 2);
    EXPECT_EQ(f.RadioGroup1->Item(0)->text(), "ASCCI");
    EXPECT_EQ(f.RadioGroup1->Item(1)->text(), "BINARY");
    // An index of -1 means that neither mode is chosen at the start, although the FTP object
    // already transfers in binary.
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), -1);
    EXPECT_EQ(f.StatusBar1->SimpleText(), "");

    // QFont reports the family that was asked for, not the one the system substitutes, so these
    // checks hold on a machine without the fonts.
    EXPECT_EQ(f.Label1->font().family(), "Arial Unicode MS");
    EXPECT_TRUE(f.Label1->font().bold());
    EXPECT_EQ(f.GroupBox1->font().family(), "Xbox");
    EXPECT_EQ(f.GroupBox1->font().pixelSize(), 16);
    EXPECT_EQ(f.Button1->font().family(), "MS Sans Serif");
    EXPECT_EQ(f.Memo2->font().pixelSize(), 16);

    EXPECT_EQ(f.FTP.Port, 21);
    EXPECT_FALSE(f.FTP.Passive);
    EXPECT_EQ(f.FTP.TransferType(), ftBinary);
    EXPECT_EQ(f.FTP.MaxLineAction, maException);
    EXPECT_EQ(f.FTP.ProxySettings().ProxyType, fpcmNone);
    EXPECT_EQ(f.FTP.ProxySettings().Port, 0);

    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(Form3->isVisible());
    EXPECT_EQ(Form3->Label1->text(), "Are You Sure you want to exit Tarnwick");
    EXPECT_EQ(Form3->Button1->text(), "&Yes");
    EXPECT_EQ(Form3->Button2->text(), "&No");
}

// The frame of a group box as it is painted: the rows and columns on which a line runs along most
// of the box, read from the pixels.
struct PaintedFrame {
    // A value of -1 means that no line was found. Top and Left hold the first row and column that
    // count as a line, Bottom and Right the last, so together they give the frame's outer edges.
    int Top = -1, Bottom = -1, Left = -1, Right = -1;
    // The rows on which the caption's letters have ink, beside the line.
    int CaptionTop = -1, CaptionBottom = -1;
};

// Finds lines by counting the pixels that differ from the background: a row or column is a line
// when more than half of it has ink. In a box of 377 by 161 that takes at least 189 pixels in a
// row or 81 in a column, which keeps short strokes such as the caption's letters from counting.
PaintedFrame FrameAsPainted(QWidget *box)
{
    // The box alone, without the items it holds.
    QImage image(box->size(), QImage::Format_RGB32);
    // The image starts with undefined pixels, so the window background has to be drawn too. Naming
    // this flag alone drops DrawChildren, which render would otherwise include.
    box->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const int w = image.width();
    const int h = image.height();
    // The top right corner lies outside the frame, above its top line.
    const QRgb background = image.pixel(w - 1, 0);
    auto ink = [&](int x, int y) { return image.pixel(x, y) != background; };
    PaintedFrame f;
    for (int y = 0; y < h; ++y) {
        int n = 0;
        for (int x = 0; x < w; ++x)
            n += ink(x, y);
        if (n > w / 2) {
            // The first row that qualifies fixes Top and every later one moves Bottom down, so the
            // bottom line has the last word. Were only the top line painted, Bottom would stay up
            // there and the caller's check against the height would fail.
            if (f.Top < 0)
                f.Top = y;
            f.Bottom = y;
        }
    }
    for (int x = 0; x < w; ++x) {
        int n = 0;
        for (int y = 0; y < h; ++y)
            n += ink(x, y);
        if (n > h / 2) {
            if (f.Left < 0)
                f.Left = x;
            f.Right = x;
        }
    }
    // The caption stands at the top left, clear of the side line; the etched line is two pixels.
    for (int y = 0; y < h / 2; ++y) {
        // The line's own two rows are left out, as their ink would otherwise be taken for letters.
        if (y == f.Top || y == f.Top + 1)
            continue;
        // Starts four columns in from the left line, so that line is not read as a letter, and
        // stops at a quarter of the width: in a box 321 wide, column 79 is the last one looked at.
        for (int x = f.Left + 4; x < w / 4; ++x)
            if (ink(x, y)) {
                if (f.CaptionTop < 0)
                    f.CaptionTop = y;
                f.CaptionBottom = y;
                // One inked pixel settles the row, so the scan moves on to the next.
                break;
            }
    }
    return f;
}

// Every group's frame runs its top line through the middle of its caption, and every control
// placed in a group's area lies wholly inside the lines as they are painted.
TEST_F(Form1LayoutTest, EveryControlLiesInsideTheFrameOfItsGroup)
{
    // Pairs each group with the window that holds it, because the controls to be measured are
    // mostly the group's siblings and have to be looked up through that window.
    std::vector<std::pair<QWidget *, TGroupBox *>> windows;
    // The cast gives all entries of the braced list one type, without which the loop could not
    // deduce its element type.
    for (TGroupBox *g : {Form1->GroupBox1, Form1->GroupBox2, Form1->GroupBox3, Form1->GroupBox4,
                         static_cast<TGroupBox *>(Form1->RadioGroup1), Form1->GroupBox5})
        windows.emplace_back(Form1.get(), g);
    windows.emplace_back(Form2.get(), Form2->GroupBox1);
    // Shown, so that the items of the Mode box are laid out as the user sees them.
    Form1->show();
    Form2->show();

    for (const auto &[window, group] : windows) {
        SCOPED_TRACE(group->title().toStdString());
        const PaintedFrame f = FrameAsPainted(group);
        // Stops here when no line was found: with -1 left in place, the comparisons further down
        // could pass without measuring anything.
        ASSERT_GE(f.Top, 0);
        ASSERT_GE(f.Left, 0);
        EXPECT_LT(f.CaptionTop, f.Top) << "no caption above the line";
        // This check also catches a missing caption. CaptionBottom is then -1 and fails here,
        // whereas a CaptionTop of -1 would pass the check above.
        EXPECT_GT(f.CaptionBottom, f.Top + 1) << "no caption below the line";
        EXPECT_EQ(f.Bottom, group->height() - 1);
        EXPECT_EQ(f.Right, group->width() - 1);

        // The controls placed in the group's area: the window's shown ones whose centre lies in
        // the group, and the group's own items.
        std::vector<QRect> inside;
        // A control belongs to the group that contains its centre, so one that sticks out over the
        // frame is still picked up and fails below. Its position is moved into the group's
        // coordinates: Edit1 at 72,32 in GroupBox1 at 8,8 becomes 64,24.
        for (QWidget *w : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !w->isWindow() && !qobject_cast<QGroupBox *>(w) &&
                group->geometry().contains(w->geometry().center()))
                inside.push_back(w->geometry().translated(-group->pos()));
        // The group's own children, such as the mode buttons, already have coordinates relative to
        // it and need no shift.
        for (QWidget *w : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            inside.push_back(w->geometry());
        // Without this, a group for which no control was found would pass, as the loop below would
        // have nothing to check.
        EXPECT_FALSE(inside.empty());
        for (const QRect &r : inside) {
            SCOPED_TRACE(testing::Message() << "control at " << r.x() << "," << r.y() << " " << r.width()
                                            << "x" << r.height() << " in the group");
            EXPECT_GT(r.top(), f.Top + 1);
            EXPECT_GT(r.left(), f.Left + 1);
            // QRect's right and bottom are the last column and row inside the rectangle. The frame
            // takes two pixels on each side, so in a box 377 wide, with Right at 376, a control
            // may reach column 374 at most.
            EXPECT_LT(r.right(), f.Right - 1);
            EXPECT_LT(r.bottom(), f.Bottom - 1);
        }
    }
}

} // namespace
