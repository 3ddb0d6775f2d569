// The file and directory commands of the main window. Each asks its questions, then hands the
// answers to one operation of the FTP client exactly as typed; whatever the client raises goes to
// the error box through the handler guard.

#include "Unit1.h"

#include "Dialogs.h"
#include "Latin1.h"


#include <optional>
#include <string>

namespace
{

// The input box takes no more than this many characters.
constexpr int InputMaxLength = 255;

// Asks in an input box that starts empty; nothing when the user cancels. An answer that holds a
// character the 8-bit text cannot carry is refused at once, naming `field`, so that nothing is
// sent for it and no further question is asked.
std::optional<std::string> Ask(QWidget *owner, const char *caption, const char *prompt, const char *field)
{
    const std::optional<QString> answer = Dialogs().InputBox(
        owner, QString::fromLatin1(caption), QString::fromLatin1(prompt), QString(), InputMaxLength);
    if (!answer)
        return std::nullopt;
    return CheckedFromQ(*answer, field);
}

} // namespace

void TForm1::Button13Click(QObject *)
{
    if (const auto path = Ask(this, "Change Directory", "Which directory?", "The directory"))
        FTP.ChangeDirectory(*path);
}

void TForm1::Button14Click(QObject *)
{
    if (const auto name = Ask(this, "Create Directory", "Directory name?", "The directory"))
        FTP.MakeDirectory(*name);
}

void TForm1::Button15Click(QObject *)
{
    if (const auto name = Ask(this, "Remove Directory", "Directory name?", "The directory"))
        FTP.RemoveDirectory(*name);
}

void TForm1::Button16Click(QObject *)
{
    if (const auto name = Ask(this, "Delete File", "File name?", "The file name"))
        FTP.DeleteRemoteFile(*name);
}

void TForm1::Button17Click(QObject *)
{
    const auto oldName = Ask(this, "Rename file", "File to rename?", "The file name");
    if (!oldName)
        return;
    const auto newName = Ask(this, "Rename file", "New file name?", "The new file name");
    if (!newName)
        return;
    FTP.RenameRemoteFile(*oldName, *newName);
}

void TForm1::Button18Click(QObject *)
{
    FTP.ChangeToParentDirectory();
}

void TForm1::Button19Click(QObject *)
{
    AddLogLine("Current Directory is, " + FTP.QueryCurrentDirectory());
}

void TForm1::Button3Click(QObject *)
{
    const auto remote = Ask(this, "Download a file", "File to download: ", "The remote file name");
    if (!remote)
        return;
    const std::optional<QString> local =
        Dialogs().SaveFileName(this, QStringLiteral("Save XBE as..."), QString(), QString(), QString());
    if (!local)
        return;
    // The mode box is not read: the file comes in the transfer type in force.
    FTP.RetrieveToFile(*remote, PathFromQ(*local), false, false);
}

void TForm1::Button4Click(QObject *)
{
    const std::optional<QString> local = Dialogs().OpenFileName(this, QStringLiteral("Select file to upload"),
                                                                QString(), QString(), QString());
    if (!local)
        return;
    const auto remote = Ask(this, "Choose Remote File Name", "Filename?", "The remote file name");
    if (!remote)
        return;
    // A name the client would refuse must not first cost a change of transfer type on the wire.
    TFTPClient::CheckCommandText(*remote, "The remote file name");
    switch (RadioGroup1->ItemIndex()) {
    case 0:
        FTP.SetTransferType(ftASCII);
        break;
    case 1:
        FTP.SetTransferType(ftBinary);
        break;
    default:
        // No item chosen: the type in force stays.
        break;
    }
    FTP.StoreFile(PathFromQ(*local), *remote, false);
}

void TForm1::Button21Click(QObject *)
{
    FTP.AbortTransfer();
}

void TForm1::Abort1Click(QObject *)
{
    FTP.AbortTransfer();
}
