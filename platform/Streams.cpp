/*
 * Implements the in-memory and on-disk streams behind TStream. The memory stream keeps its own
 * position beside its bytes, while the file stream leaves the position to the kernel's file
 * offset, which reads, writes and seeks share. Failed reads, writes and truncations of a file
 * raise EStreamError.
 */
#include "Streams.h"

#include "FileIO.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

size_t TMemoryStream::Read(void *buffer, size_t count)
{
    // Also covers a position set past the end, where the subtraction below would go negative and
    // become a huge size_t.
    if (Pos >= Size())
        return 0;
    const size_t n = std::min(count, static_cast<size_t>(Size() - Pos));
    std::memcpy(buffer, Data.data() + Pos, n);
    Pos += static_cast<int64_t>(n);
    return n;
}

void TMemoryStream::Write(const void *buffer, size_t count)
{
    // Overwrites in place and grows only as needed. With 3 bytes held and Pos at 5, writing 2
    // makes end 7, and the resize fills bytes 3 and 4 with NULs.
    const size_t end = static_cast<size_t>(Pos) + count;
    if (end > Data.size())
        Data.resize(end);
    std::memcpy(Data.data() + Pos, buffer, count);
    Pos = static_cast<int64_t>(end);
}

void TMemoryStream::SetPosition(int64_t position)
{
    Pos = position < 0 ? 0 : position;
}

void TMemoryStream::SetSize(int64_t size)
{
    Data.resize(static_cast<size_t>(size < 0 ? 0 : size));
    if (Pos > Size())
        Pos = Size();
}

TFileStream::TFileStream(const std::string &fileName, TFileMode mode) : Name(fileName)
{
    switch (mode) {
    case TFileMode::fmCreate:
        Fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        break;
    case TFileMode::fmCreateExclusive:
        Fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (Fd < 0 && errno == EEXIST) {
            // A folder under that name is no file that could be replaced.
            struct stat st {
            };
            // lstat does not follow links, so a dangling link counts as an existing file. A folder
            // falls through to the plain EFCreateError below.
            if (::lstat(fileName.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                throw EFileExists("Cannot create file " + fileName);
        }
        break;
    case TFileMode::fmOpenWrite:
        Fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC);
        break;
    case TFileMode::fmOpenRead:
        Fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        break;
    }
    if (Fd < 0) {
        if (mode == TFileMode::fmCreate || mode == TFileMode::fmCreateExclusive)
            throw EFCreateError("Cannot create file " + fileName);
        throw EFOpenError("Cannot open file " + fileName);
    }
    struct stat st {
    };
    // open() accepts a folder for reading, so it is turned away here. The descriptor is closed by
    // hand because a constructor that throws never runs its own destructor.
    if (::fstat(Fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(Fd);
        Fd = -1;
        if (mode == TFileMode::fmCreate || mode == TFileMode::fmCreateExclusive)
            throw EFCreateError("Cannot create file " + fileName);
        throw EFOpenError("Cannot open file " + fileName);
    }
}

TFileStream::~TFileStream()
{
    if (Fd >= 0)
        ::close(Fd);
}

size_t TFileStream::Read(void *buffer, size_t count)
{
    for (;;) {
        // May return fewer bytes than asked for; only 0 means the end.
        const ssize_t n = ::read(Fd, buffer, count);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            throw EStreamError("Stream read error in " + Name + ": " + std::strerror(errno));
    }
}

void TFileStream::Write(const void *buffer, size_t count)
{
    if (!fileio::WriteFully(Fd, buffer, count))
        throw EStreamError("Stream write error in " + Name + ": " + std::strerror(errno));
}

int64_t TFileStream::Position() const
{
    return ::lseek(Fd, 0, SEEK_CUR);
}

void TFileStream::SetPosition(int64_t position)
{
    ::lseek(Fd, position, SEEK_SET);
}

int64_t TFileStream::Size() const
{
    struct stat st {
    };
    return ::fstat(Fd, &st) == 0 ? st.st_size : 0;
}

void TFileStream::SetSize(int64_t size)
{
    // Unlike in the memory stream, the position stays where it was, even past the new end.
    if (::ftruncate(Fd, size) != 0)
        throw EStreamError("Stream write error in " + Name + ": " + std::strerror(errno));
}

bool FileExists(const std::string &fileName)
{
    struct stat st {
    };
    // Judges the name itself: a link counts as a file even when its target is missing or a folder.
    return ::lstat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}
