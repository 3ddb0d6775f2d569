// Directory and file commands: one command on the control connection each, no data connection.

#include "FTPClient.h"

std::string ExtractQuotedText(const std::string &text)
{
    // A 257 reply quotes the path: 257 "/c/" is current directory.
    const size_t open = text.find('"');
    const size_t start = open == std::string::npos ? 0 : open + 1;
    const size_t close = text.find('"', start);
    if (close == std::string::npos)
        return std::string();
    return text.substr(start, close - start);
}

void TFTPClient::ChangeDirectory(const std::string &path)
{
    CheckCommandText(path, "The directory");
    Command("CWD " + path, {200, 250});
}

void TFTPClient::ChangeToParentDirectory()
{
    Command("CDUP", {200, 250});
}

std::string TFTPClient::QueryCurrentDirectory()
{
    Command("PWD", {257});
    return ExtractQuotedText(LastCmdResult.FirstLine());
}

void TFTPClient::MakeDirectory(const std::string &name)
{
    CheckCommandText(name, "The directory");
    Command("MKD " + name, {257});
}

void TFTPClient::RemoveDirectory(const std::string &name)
{
    CheckCommandText(name, "The directory");
    Command("RMD " + name, {250});
}

void TFTPClient::DeleteRemoteFile(const std::string &name)
{
    CheckCommandText(name, "The file name");
    Command("DELE " + name, {250});
}

void TFTPClient::RenameRemoteFile(const std::string &oldName, const std::string &newName)
{
    // Both names are checked first, so a bad new name cannot leave a pending RNFR behind.
    CheckCommandText(oldName, "The file name");
    CheckCommandText(newName, "The new file name");
    Command("RNFR " + oldName, {350});
    Command("RNTO " + newName, {250});
}
