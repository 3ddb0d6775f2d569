#pragma once
// A thin layer over BSD sockets: one owner per descriptor, errno turned into ESocketError,
// every wait a poll() with a deadline. IPv4 only, as the console speaks nothing else.

#include <string>

// Owns one descriptor; closing twice or using it after close is impossible by construction.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : Fd_(fd) {}
    ~Socket() { Close(); }
    Socket(Socket &&other) noexcept : Fd_(other.Fd_) { other.Fd_ = -1; }
    Socket &operator=(Socket &&other) noexcept;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int Fd() const { return Fd_; }
    bool Valid() const { return Fd_ >= 0; }
    void Close();

private:
    int Fd_ = -1;
};

namespace net {

// Raises ESocketError with errno and `what`.
[[noreturn]] void ThrowErrno(const std::string &what);
[[noreturn]] void ThrowErrno(int error, const std::string &what);

// Connects to host:port (name looked up as IPv4). `timeoutMs` < 0 waits as long as the
// operating system lets a connect take.
Socket ConnectTcp(const std::string &host, int port, int timeoutMs);

// Binds ip:port (port 0: any free one) and listens.
Socket ListenTcp(const std::string &ip, int port, int backlog);

// Waits until `fd` is readable (or writable); false when `timeoutMs` passed first. A timeout of
// 0 or less waits without bound. EINTR is retried against the same deadline.
bool WaitReadable(int fd, int timeoutMs);
bool WaitWritable(int fd, int timeoutMs);
// Waits until `fd` is readable (or writable) or `otherFd` readable, at most `timeoutMs` (0 or less:
// no bound). Returns which: bit 1 for `fd`, bit 2 for `otherFd`; 0 when the time passed first.
int WaitEither(int fd, bool forWrite, int otherFd, int timeoutMs);
// Whether `fd` has something to read (or its end) at this moment; never waits.
bool ReadableNow(int fd);

std::string LocalIP(int fd);
int LocalPort(int fd);
std::string PeerIP(int fd);

void SetNoDelay(int fd);

} // namespace net
