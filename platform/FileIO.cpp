#include "FileIO.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

namespace
{

// Closes the descriptor when it goes, keeping the errno of what failed before.
struct TFd {
    int Fd;
    ~TFd()
    {
        const int saved = errno;
        ::close(Fd);
        errno = saved;
    }
};

} // namespace

TReadResult ReadRegularFile(const std::string &path, size_t limit, std::string &data)
{
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? TReadResult::Missing : TReadResult::Failed;
    const TFd closer{fd};
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return TReadResult::Failed;
    if (!S_ISREG(st.st_mode))
        return TReadResult::NotAFile;
    // A regular file reads the same either way; the flag was there only for the open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return TReadResult::Failed;

    // One byte beyond the limit tells a file that ends there from a longer one.
    const size_t wanted = limit + 1;
    data.resize(std::min(wanted, st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : size_t{8192}));
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            if (data.size() == wanted)
                break;
            data.resize(std::min(wanted, data.size() * 2));
        }
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            data.clear();
            return TReadResult::Failed;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > limit) {
        data.resize(limit);
        return TReadResult::Cut;
    }
    data.resize(got);
    return TReadResult::Whole;
}

} // namespace fileio
