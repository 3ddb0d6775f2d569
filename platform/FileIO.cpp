#include "FileIO.h"

#include <cerrno>
#include <unistd.h>

namespace fileio
{

namespace
{

// Repeats `transfer` (read or write) until all `size` bytes are through; an interrupted call is
// retried, an error or the end of the file ends it.
template <typename Byte, typename Transfer> bool Fully(int fd, Byte *p, size_t size, Transfer transfer)
{
    while (size > 0) {
        const ssize_t n = transfer(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool ReadFully(int fd, void *data, size_t size)
{
    return Fully(fd, static_cast<char *>(data), size, ::read);
}

bool WriteFully(int fd, const void *data, size_t size)
{
    return Fully(fd, static_cast<const char *>(data), size, ::write);
}

} // namespace fileio
