#include "ErrorHandler.h"
#include "Application.h"
#include "Exceptions.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QPushButton>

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
