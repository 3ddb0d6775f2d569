// Downloads and uploads of whole files and streams, with restart of a download.

#include "FTPClient.h"

#include <filesystem>
#include <memory>
#include <system_error>

bool TFTPClient::ProbeResumeSupport()
{
    CheckNoTransfer();
    if (ResumeProbed)
        return ResumeSupported;
    // Counted as asked before anything goes out: a probe that breaks is not repeated.
    ResumeProbed = true;
    ResumeSupported = SendCommandAnyReply("REST 1") == 350;
    SendCommandAnyReply("REST 0");
    return ResumeSupported;
}

void TFTPClient::NotifyAfterGet(TStream &stream)
{
    if (OnAfterGet)
        OnAfterGet(*this, stream);
}

void TFTPClient::RetrieveWithoutNotice(const std::string &remoteName, TStream &dest, bool resume)
{
    CheckCommandText(remoteName, "The remote file name");
    const bool restart = resume && ProbeResumeSupport();
    TransferIn("RETR " + remoteName, dest, restart);
}

void TFTPClient::RetrieveToStream(const std::string &remoteName, TStream &dest, bool resume)
{
    CheckNoTransfer();
    RetrieveWithoutNotice(remoteName, dest, resume);
    NotifyAfterGet(dest);
}

void TFTPClient::RetrieveToFile(const std::string &remoteName, const std::string &localName, bool overwrite,
                                bool resume)
{
    // Before the local file is touched.
    CheckNoTransfer();
    CheckCommandText(remoteName, "The remote file name");
    std::unique_ptr<TFileStream> file;
    bool restart = resume;
    bool created = false;
    if (!FileExists(localName)) {
        // Created exclusively: a file (or link) that appears meanwhile is not overwritten.
        try {
            file = std::make_unique<TFileStream>(localName, TFileMode::fmCreateExclusive);
        } catch (const EFileExists &) {
            throw EFTPFileAlreadyExists();
        }
        created = true;
    } else {
        restart = resume && ProbeResumeSupport();
        // Overwriting and appending exclude each other, and doing neither leaves nothing to do.
        if (overwrite == restart)
            throw EFTPFileAlreadyExists();
        if (overwrite) {
            file = std::make_unique<TFileStream>(localName, TFileMode::fmCreate);
            created = true;
        } else {
            file = std::make_unique<TFileStream>(localName, TFileMode::fmOpenWrite);
            file->SeekToEnd();
        }
    }

    try {
        RetrieveWithoutNotice(remoteName, *file, restart);
    } catch (...) {
        file.reset();
        // A partial file must not sit under the final name, nor block the retry; a file that was
        // there before (a restart) keeps what it had and what arrived.
        if (created) {
            std::error_code ignored;
            std::filesystem::remove(localName, ignored);
        }
        throw;
    }
    // The file is whole: whatever the handler does, it stays.
    NotifyAfterGet(*file);
}

void TFTPClient::StoreFromStream(TStream &source, const std::string &remoteName, bool append)
{
    CheckNoTransfer();
    CheckCommandText(remoteName, "The remote file name");
    if (remoteName.empty())
        TransferOut("STOU ", source, true);
    else if (append)
        TransferOut("APPE " + remoteName, source, false);
    else
        TransferOut("STOR " + remoteName, source, true);
}

void TFTPClient::StoreFile(const std::string &localName, const std::string &remoteName, bool append)
{
    CheckNoTransfer();
    CheckCommandText(remoteName, "The remote file name");
    TFileStream file(localName, TFileMode::fmOpenRead);
    StoreFromStream(file, remoteName, append);
}
