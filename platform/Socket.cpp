/*
 * Opens IPv4 TCP sockets for connecting and listening, waits on them with poll(), and reads their
 * addresses. A descriptor goes into a Socket as soon as ::socket returns it, so a throw further
 * down closes it. The sockets are non-blocking: a caller waits first, through wrappers that end in
 * WaitAny, then does its I/O. Failed system calls mostly end in ThrowErrno, while the address
 * getters return an empty value instead.
 */
#include "Socket.h"

#include "Exceptions.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Socket &Socket::operator=(Socket &&other) noexcept
{
    // Without this test, a move onto itself would close the descriptor and lose it.
    if (this != &other) {
        Close();
        Fd_ = other.Fd_;
        // The source must give up the number, or its destructor would close a descriptor this
        // object now owns.
        other.Fd_ = -1;
    }
    return *this;
}

void Socket::Close()
{
    if (Fd_ >= 0) {
        ::close(Fd_);
        // The kernel may hand the same number to the next file opened, so a later Close() or the
        // destructor must not see it again.
        Fd_ = -1;
    }
}

namespace net {
namespace {

sockaddr_in Resolve(const std::string &host, int port)
{
    addrinfo hints{};
    // Limiting the lookup to IPv4 is what lets the copy below treat the first result as a
    // sockaddr_in.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (rc != 0 || res == nullptr)
        throw ESocketError(rc, "Cannot resolve host name " + host + ": " + ::gai_strerror(rc));
    sockaddr_in addr{};
    std::memcpy(&addr, res->ai_addr, sizeof addr);
    ::freeaddrinfo(res);
    // getaddrinfo was given no service name, so the port is filled in here, in network byte order.
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

// Waits until `fd` is ready for `events` or `otherFd` (which may be -1: none) is readable. Returns
// bit 1 for `fd`, bit 2 for `otherFd`, 0 when `timeoutMs` (0 or less: no bound) passed first.
int WaitAny(int fd, short events, int otherFd, int timeoutMs)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            // After an interrupted poll only the rest is waited: of 100 ms, 40 ms gone leaves
            // about 60. Once the deadline has passed, 0 still gives one last look.
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        // poll() passes over a negative descriptor.
        pollfd p[2] = {{fd, events, 0}, {otherFd, POLLIN, 0}};
        const int rc = ::poll(p, 2, wait);
        // poll() also reports errors and hang-ups nobody asked for, so "ready" can mean that the
        // next call on the descriptor fails. Both ready gives 1 | 2 = 3.
        if (rc > 0)
            return (p[0].revents != 0 ? 1 : 0) | (p[1].revents != 0 ? 2 : 0);
        if (rc == 0)
            return 0;
        if (errno != EINTR)
            ThrowErrno("poll");
    }
}

bool WaitFor(int fd, short events, int timeoutMs)
{
    return WaitAny(fd, events, -1, timeoutMs) != 0;
}

std::string IpOf(const sockaddr_in &a)
{
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return buf;
}

} // namespace

void ThrowErrno(const std::string &what) { ThrowErrno(errno, what); }

// Takes the code as an argument for callers that saved errno before a clean-up that may change it,
// or that got the code from SO_ERROR.
void ThrowErrno(int error, const std::string &what)
{
    throw ESocketError(error, what + ": " + std::strerror(error));
}

Socket ConnectTcp(const std::string &host, int port, int timeoutMs)
{
    const sockaddr_in addr = Resolve(host, port);
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.Valid())
        ThrowErrno("socket");
    const std::string where = host + ":" + std::to_string(port);
    if (::connect(s.Fd(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect, and after EINTR the attempt
        // also goes on in the background; both are waited for below.
        if (errno != EINPROGRESS && errno != EINTR)
            ThrowErrno("Cannot connect to " + where);
        // 0 means no bound to WaitFor, so the kernel's own connect limit then ends the wait.
        if (!WaitFor(s.Fd(), POLLOUT, timeoutMs < 0 ? 0 : timeoutMs))
            throw ESocketError(ETIMEDOUT, "Cannot connect to " + where + ": connect timed out");
        // Writable only means the attempt is over; SO_ERROR tells how it ended, with 0 for
        // success.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0)
            ThrowErrno(err, "Cannot connect to " + where);
    }
    return s;
}

Socket ListenTcp(const std::string &ip, int port, int backlog)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // An empty address listens on all local interfaces. Anything else must be a dotted IPv4
    // address, as no name is looked up here.
    if (ip.empty())
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1)
        throw ESocketError(EINVAL, "Cannot listen on " + ip + ": not an IPv4 address");
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.Valid())
        ThrowErrno("socket");
    if (::bind(s.Fd(), reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
        ThrowErrno("Cannot bind " + ip + ":" + std::to_string(port));
    if (::listen(s.Fd(), backlog) != 0)
        ThrowErrno("listen");
    return s;
}

bool WaitReadable(int fd, int timeoutMs) { return WaitFor(fd, POLLIN, timeoutMs); }

bool WaitWritable(int fd, int timeoutMs) { return WaitFor(fd, POLLOUT, timeoutMs); }

int WaitEither(int fd, bool forWrite, int otherFd, int timeoutMs)
{
    return WaitAny(fd, forWrite ? POLLOUT : POLLIN, otherFd, timeoutMs);
}

bool ReadableNow(int fd)
{
    for (;;) {
        // Polls directly because WaitFor would take a timeout of 0 as no bound.
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, 0);
        if (rc >= 0)
            return rc > 0;
        if (errno != EINTR)
            ThrowErrno("poll");
    }
}

std::string LocalIP(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return {};
    return IpOf(a);
}

int LocalPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

std::string PeerIP(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return {};
    return IpOf(a);
}

void SetNoDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace net
