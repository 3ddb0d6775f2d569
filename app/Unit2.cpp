#include "Unit2.h"

#include "Controls.h"
#include "ErrorHandler.h"
#include "FormLayout.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

using namespace layout;

TForm2::TForm2(QWidget *parent) : QWidget(parent)
{
    createControls();
    connectHandlers();
}

QString TForm2::AboutText()
{
    const QStringList lines = {
        QStringLiteral("Tarnwick v" TARNWICK_VERSION),
        QStringLiteral("Recent changes:"),
        QStringLiteral("- Update command that fetches new versions from the web site"),
        QStringLiteral("- The saved password is sealed for the current user"),
        QStringLiteral("Older changes:"),
        QStringLiteral("- Search of the DVD drive for XBE files"),
        QStringLiteral("- Search of the Y and Z drives for XBE files"),
        QStringLiteral("- Search of the X drive for XBE files"),
        QStringLiteral("- Search of the C and E drives for XBE files"),
        QStringLiteral("- Search of the F drive walks every folder below the root"),
        QStringLiteral("- Status bar shows the folder being searched"),
        QStringLiteral("- Rename XBE asks for the old and the new name"),
        QStringLiteral("- Delete XBE removes a file on the console"),
        QStringLiteral("- Create and Remove Directory"),
        QStringLiteral("- Change Directory and Up One Dir"),
        QStringLiteral("- Current Directory writes the folder to the log"),
        QStringLiteral("- Upload XBE with ASCII or binary mode"),
        QStringLiteral("- Download XBE never replaces a local file"),
        QStringLiteral("- Passive mode for consoles behind a router"),
        QStringLiteral("- Abort sends the server an abort"),
        QStringLiteral("- Host, user and password are saved with Save Options"),
        QStringLiteral("- Clear buttons for every group"),
        QStringLiteral("- Reset All puts the starting texts back"),
        QStringLiteral("- Look-up of a name's IP address and of an address's name"),
        QStringLiteral("- Log of connections and disconnections"),
        QStringLiteral("- Pop-up menu with the main commands"),
        QString(),
        QStringLiteral("Suggestions are welcome by e-mail."),
        QStringLiteral("Visit the web site for more details."),
        QStringLiteral("Written by the Tarnwick developers."),
        QStringLiteral("https://tarnwick.example.org/"),
        QStringLiteral("tarnwick@example.org"),
        QString(),
    };
    return lines.join(QLatin1Char('\n'));
}

void TForm2::createControls()
{
    MakeToolWindow(this, QStringLiteral("About Tarnwick"), 330, 397, 551, 392);
    SetWindowColour(this, HotLight);

    GroupBox1 = Place(new TGroupBox(QStringLiteral("About"), this), 8, 8, 537, 377);
    GroupBox1->setFont(Face(XboxFace, 16));
    SetTextColour(GroupBox1, Qt::white);

    RichEdit1 = Place(new QPlainTextEdit(this), 16, 24, 521, 297);
    RichEdit1->setFont(Face(ArialUnicode, 13));
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetTextColour(RichEdit1, Qt::black);
    RichEdit1->setPlainText(AboutText());

    Button1 = Place(new QPushButton(QStringLiteral("OK"), this), 16, 328, 521, 49);
    // In the group's face; the caption keeps the button's own text colour, as push buttons of the
    // original platform drew theirs, since white would vanish on the light button face.
    Button1->setFont(Face(XboxFace, 16));
}

void TForm2::connectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, Guard([this](auto &&...) { Button1Click(Button1); }));
}

void TForm2::Button1Click(QObject *)
{
    hide();
}
