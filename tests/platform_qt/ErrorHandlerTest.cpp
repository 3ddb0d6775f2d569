#include "ErrorHandler.h"
#include "Application.h"
#include "Exceptions.h"
#include "ScriptedDialogs.h"
#include "WhenModalShows.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <string>

namespace
{

TEST(ErrorHandler, DotIsAddedWhenTheLastCharacterComesAfterDot)
{
    struct Case {
        QString message, shown;
    } cases[] = {
        {"Not Connected", "Not Connected."},
        {"Ends in a dot.", "Ends in a dot."},
        {"Exclamation!", "Exclamation!"},       // '!' comes before '.'
        {"Closing paren)", "Closing paren)"},   // ')' too
        {"Trailing blank ", "Trailing blank "}, // and the blank
        {"Comma,", "Comma,"},
        {"Dash-", "Dash-"},
        {"Slash/", "Slash/."}, // '/' comes right after '.'
        {"Digit 0", "Digit 0."},
        {"Colon:", "Colon:."},
        {QString::fromLatin1("Latin-1 \xe9"), QString::fromLatin1("Latin-1 \xe9.")},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message.toStdString();
}

TEST(ErrorHandler, MessageBytesAreUtf8WhereValidElseShownOneByOne)
{
    EXPECT_EQ(ErrorMessageText("Cannot open file /home/a/Dossier-\xc3\xa9/x.xbe"),
              QString::fromUtf8("Cannot open file /home/a/Dossier-\xc3\xa9/x.xbe"));
    EXPECT_EQ(ErrorMessageText("550 Fichier d\xe9j\xe0 l\xe0"),
              QString::fromLatin1("550 Fichier d\xe9j\xe0 l\xe0"));
    EXPECT_EQ(ErrorMessageText("Not Connected"), "Not Connected");
    EXPECT_EQ(ErrorMessageText(""), "");
}

TEST(ErrorHandler, GuardedShowsTheErrorBoxAndGoesOn)
{
    TScriptedDialogs dialogs;
    bool after = false;
    Guarded([] { throw EProtocolReplyError(530, "Login incorrect"); });
    Guarded([] { throw std::runtime_error("Ends in a dot."); });
    Guarded([] { throw 42; });
    Guarded([&] { after = true; });
    EXPECT_TRUE(after);
    ASSERT_EQ(dialogs.Calls.size(), 3u);
    for (const auto &c : dialogs.Calls) {
        EXPECT_EQ(c.Kind, "message");
        EXPECT_EQ(c.Caption, "Tarnwick");
        EXPECT_EQ(c.Icon, TMsgIcon::Error);
        EXPECT_EQ(c.Buttons, TMsgButtons::Ok);
    }
    EXPECT_EQ(dialogs.Messages(), QStringList({"Login incorrect.", "Ends in a dot.", "Unknown error."}));
}

// A server's reply may run to a megabyte: the real error box shows no more than it can hold, so
// that the box and its OK button lie within the screen, whatever the shape of the text, over the
// main window where it stands at its place or with no window active.
TEST(ErrorHandler, ErrorBoxAndItsButtonLieWithinTheScreen)
{
    std::string lines, crLines, words;
    for (int i = 0; i < 16000; ++i) {
        lines += (i ? "\n" : "") + std::to_string(i);
        crLines += (i ? "\r" : "") + std::to_string(i);
    }
    while (words.size() < 16000)
        words += "word ";
    const struct {
        const char *Name;
        std::string Message;
    } cases[] = {
        {"one line of 16,000 characters without a blank", std::string(16000, 'x')},
        {"16,000 lines", lines},
        {"16,000 lines ended by CR alone", crLines},
        {"16,000 characters in words", words},
        {"a server's 8-bit text", std::string(16000, '\xe9')},
        {"a local name in UTF-8",
         [] {
             std::string name;
             while (name.size() < 16000)
                 name += "/Dossier-\xc3\xa9t\xc3\xa9";
             return name;
         }()},
    };
    QWidget mainWindow;
    mainWindow.setGeometry(335, 140, 719, 591);
    for (const bool owned : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (owned ? ", over the main window" : ""));
            // The default handler shows its box over the active window.
            if (owned) {
                mainWindow.show();
                QApplication::setActiveWindow(&mainWindow);
                ASSERT_EQ(QApplication::activeWindow(), &mainWindow);
            }
            QRect screen, box, button, label, needed;
            QString shown;
            WhenModalShows([&](QWidget *w) {
                auto *messageBox = qobject_cast<QMessageBox *>(w);
                if (!messageBox) {
                    ADD_FAILURE() << "not a message box";
                    w->close();
                    return;
                }
                const auto globalRect = [](const QWidget *widget) {
                    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
                };
                screen = messageBox->screen()->availableGeometry();
                box = messageBox->frameGeometry();
                QAbstractButton *ok = messageBox->button(QMessageBox::Ok);
                button = globalRect(ok);
                shown = messageBox->text();
                // What the label needs to show the whole text, wrapped to its width as it draws it.
                for (const QLabel *l : messageBox->findChildren<QLabel *>()) {
                    if (l->text() != shown)
                        continue;
                    label = globalRect(l);
                    needed = QFontMetrics(l->font()).boundingRect(QRect(0, 0, l->width(), 1 << 20),
                                                                  Qt::TextWordWrap, l->text());
                }
                ok->click();
            });
            Guarded([&] { throw EProtocolReplyError(550, c.Message); });
            ASSERT_FALSE(screen.isEmpty());
            EXPECT_TRUE(screen.contains(box))
                << "box " << box.width() << " x " << box.height() << " at " << box.x() << ", " << box.y()
                << " on " << screen.width() << " x " << screen.height();
            EXPECT_TRUE(box.contains(button));
            EXPECT_TRUE(box.contains(label));
            // All of the text shows, the mark of the cut included: none of it runs past the label.
            ASSERT_FALSE(label.isEmpty()) << "no label shows the text";
            EXPECT_LE(needed.width(), label.width());
            EXPECT_LE(needed.height(), label.height());
            // The start of the text is there, and the cut is marked.
            shown.remove(QChar(0x200B)); // the label's chances to wrap, which show nothing
            EXPECT_TRUE(shown.startsWith(ErrorMessageText(c.Message.c_str()).left(20)));
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.right(20).toStdString();
        }
    }
}

TEST(ErrorHandler, GuardConnectsAHandlerSoNoExceptionLeavesTheSignal)
{
    TScriptedDialogs dialogs;
    QPushButton button;
    int runs = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, Guard([&](bool) {
        ++runs;
        throw ENotConnected();
    }));
    button.click();
    button.click();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(dialogs.Messages(), QStringList({"Not Connected.", "Not Connected."}));
}

TEST(Application, TerminateGoesToTheInstalledHandler)
{
    int asked = 0;
    SetTerminateHandler([&] { ++asked; });
    EXPECT_FALSE(TApplication::Terminated());
    TApplication::Terminate();
    // The request is remembered for work that runs on in a pause of its own.
    EXPECT_TRUE(TApplication::Terminated());
    SetTerminateHandler(nullptr);
    EXPECT_FALSE(TApplication::Terminated());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ApplicationTitle, "Tarnwick");
}

} // namespace
