#pragma once
// Whole-buffer reads and writes on a file descriptor, EINTR retried, and the bounded read of a
// file that must be a regular file.

#include <cstddef>
#include <string>

namespace fileio
{

// False when the file ended or an error came before `size` bytes were read (errno tells which).
bool ReadFully(int fd, void *data, size_t size);
// False when an error came before all `size` bytes were written.
bool WriteFully(int fd, const void *data, size_t size);

enum class TReadResult {
    Whole,    // `data` holds the whole file
    Cut,      // the file is longer than the limit: `data` holds its first `limit` bytes
    Missing,  // there is no such file (ENOENT)
    NotAFile, // a folder, a named pipe, a device or a socket: nothing was read from it
    Failed,   // it could not be opened or read (errno tells why)
};

// Reads at most `limit` bytes of the regular file `path`, following symbolic links. The file is
// opened without blocking, so that a named pipe without a writer cannot hold the caller in the
// open, and its kind is taken from the opened descriptor, so that what is read is what was
// checked; a device such as /dev/zero is never read, and a file that keeps growing ends at the
// limit.
TReadResult ReadRegularFile(const std::string &path, size_t limit, std::string &data);

} // namespace fileio
