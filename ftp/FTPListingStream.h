#pragma once
// The stream a listing is received into: it splits the text into lines as the blocks arrive, so
// that a listing is held once, as its lines, and never as text and lines at the same time. It
// also bounds what one listing may hold, since a server could send one without end.

#include "Exceptions.h"
#include "Streams.h"

#include <cstdint>
#include <string>
#include <vector>

class EFTPListingTooLong : public ENetError
{
public:
    EFTPListingTooLong() : ENetError("The directory listing is too long.") {}
};

class TFTPListingStream : public TStream
{
public:
    // `maxSize` bounds the memory the lines take: their bytes and one line record for each.
    explicit TFTPListingStream(int64_t maxSize);

    // Splits as text::SplitLines does: a line ends at CR, at LF or at CR LF, a break at the very
    // end adds no empty line, and a NUL ends the text (what follows it is counted, not kept).
    // Raises EFTPListingTooLong when the listing would pass its bound.
    void Write(const void *buffer, size_t count) override;
    // Nothing can be read back, and the position is always the number of bytes received.
    size_t Read(void *buffer, size_t count) override;
    int64_t Position() const override { return FReceived; }
    void SetPosition(int64_t position) override;
    int64_t Size() const override { return FReceived; }
    void SetSize(int64_t size) override;

    // The lines received, the last one included when no line break ended it. The stream holds
    // none afterwards.
    std::vector<std::string> TakeLines();

private:
    void EndLine();

    int64_t FMaxSize;
    int64_t FReceived = 0;
    int64_t FHeld = 0;
    std::vector<std::string> FLines;
    std::string FLine;
    bool FAfterCr = false;
    bool FEnded = false;
};
