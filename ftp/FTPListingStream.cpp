#include "FTPListingStream.h"

TFTPListingStream::TFTPListingStream(int64_t maxSize) : FMaxSize(maxSize) {}

void TFTPListingStream::EndLine()
{
    // An empty line costs its record all the same: a listing of line breaks alone must be
    // bounded too.
    FHeld += static_cast<int64_t>(sizeof(std::string));
    if (FHeld > FMaxSize)
        throw EFTPListingTooLong();
    FLines.push_back(std::move(FLine));
    FLine.clear();
}

void TFTPListingStream::Write(const void *buffer, size_t count)
{
    if (static_cast<int64_t>(count) > FMaxSize - FHeld)
        throw EFTPListingTooLong();
    FReceived += static_cast<int64_t>(count);
    FHeld += static_cast<int64_t>(count);
    if (FEnded || count == 0)
        return;
    const char *p = static_cast<const char *>(buffer);
    const char *const end = p + count;
    // A CR at the end of the last block and an LF at the start of this one are one line break.
    if (FAfterCr && *p == '\n')
        ++p;
    FAfterCr = false;
    while (p < end) {
        const char *stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0')
            ++stop;
        FLine.append(p, stop);
        if (stop == end)
            return;
        if (*stop == '\0') {
            FEnded = true;
            return;
        }
        EndLine();
        if (*stop == '\r') {
            if (stop + 1 == end)
                FAfterCr = true;
            else if (stop[1] == '\n')
                ++stop;
        }
        p = stop + 1;
    }
}

size_t TFTPListingStream::Read(void *, size_t)
{
    return 0;
}

void TFTPListingStream::SetPosition(int64_t position)
{
    if (position != FReceived)
        throw EStreamError("A listing cannot be moved within.");
}

void TFTPListingStream::SetSize(int64_t size)
{
    if (size != FReceived)
        throw EStreamError("A listing cannot be cut or extended.");
}

std::vector<std::string> TFTPListingStream::TakeLines()
{
    if (!FLine.empty())
        EndLine();
    std::vector<std::string> lines = std::move(FLines);
    FLines.clear();
    FHeld = 0;
    return lines;
}
