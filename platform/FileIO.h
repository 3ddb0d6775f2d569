#pragma once
// Whole-buffer reads and writes on a file descriptor, EINTR retried.

#include <cstddef>

namespace fileio {

// False when the file ended or an error came before `size` bytes were read (errno tells which).
bool ReadFully(int fd, void *data, size_t size);
// False when an error came before all `size` bytes were written.
bool WriteFully(int fd, const void *data, size_t size);

} // namespace fileio
