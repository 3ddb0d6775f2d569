#include "Resolver.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

TEST(Resolver, InetAddrFollowsTheClassicRules)
{
    struct Case {
        const char *text;
        TIPv4Address expected;
    } cases[] = {
        {"10.0.0.255", {10, 0, 0, 255}},
        {"0.0.0.0", {0, 0, 0, 0}},
        {"127.1", {127, 0, 0, 1}},               // short forms fill the last part
        {"Enter IP Here", {255, 255, 255, 255}}, // not an address: the "no address" value
        {"", {255, 255, 255, 255}},
        {"256.1.1.1", {255, 255, 255, 255}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InetAddr(c.text), c.expected) << c.text;
}

TEST(Resolver, SystemResolverAnswersForLoopback)
{
    TResolver &r = SystemResolver();
    EXPECT_EQ(r.FirstIPv4Address("127.0.0.1"), (TIPv4Address{127, 0, 0, 1}));
    EXPECT_EQ(r.FirstIPv4Address("localhost"), (TIPv4Address{127, 0, 0, 1}));
    EXPECT_FALSE(r.FirstIPv4Address("").has_value());
    EXPECT_FALSE(r.HostNameOf({127, 0, 0, 1}).empty());
}

// Writes `text` to the file at `path`; false when that fails.
bool WriteSmallFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && ok;
}

// In a child process of its own, puts `hostsFile` in place of /etc/hosts (in a mount namespace
// of its own, so the machine's file is never touched) and asks the system resolver for `name`.
// `listedName` is one that the file lists, to see that the resolver reads the file at all.
// The answer comes back as "ok a.b.c.d", "none", or "skip <why>" when the machine does not let a
// test set up a hosts file of its own.
std::string AskWithHostsFile(const std::string &hostsFile, const std::string &listedName,
                             const std::string &name)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return "skip no pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "skip no fork";
    if (pid == 0) {
        ::close(pipeFds[0]);
        auto answer = [&](const std::string &text) {
            (void)!::write(pipeFds[1], text.data(), text.size());
            ::_exit(0);
        };
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // An administrator needs only the mount namespace; anyone else first maps themselves to
        // the administrator of a user namespace of their own, where the system allows that.
        if (uid == 0 ? ::unshare(CLONE_NEWNS) != 0 : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            answer(std::string("skip unshare: ") + std::strerror(errno));
        if (uid != 0 && !(WriteSmallFile("/proc/self/setgroups", "deny") &&
                          WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                          WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
            answer("skip no user mapping");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(hostsFile.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
            answer(std::string("skip mount: ") + std::strerror(errno));
        // Only where the resolver reads the hosts file at all.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo *list = nullptr;
        if (::getaddrinfo(listedName.c_str(), nullptr, &hints, &list) != 0)
            answer("skip the hosts file is not read");
        ::freeaddrinfo(list);
        const auto found = SystemResolver().FirstIPv4Address(name);
        if (!found)
            answer("none");
        answer("ok " + std::to_string((*found)[0]) + "." + std::to_string((*found)[1]) + "." +
               std::to_string((*found)[2]) + "." + std::to_string((*found)[3]));
    }
    ::close(pipeFds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{pipeFds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);
            text = "timed out";
            break;
        }
        char buffer[256];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

// A name the hosts file lists three times: the host entry, and so Get IP, gives them in the
// file's order. A destination-sorted look-up would give the loopback address first.
TEST(Resolver, FirstAddressIsTheHostEntrysFirstInTheResolversOrder)
{
    TempDir dir;
    WriteWholeFile(dir / "hosts", "127.0.0.1 localhost\n"
                                  "203.0.113.7 several.tarnwick.test\n"
                                  "127.0.0.9 several.tarnwick.test\n"
                                  "10.1.2.3 several.tarnwick.test\n");
    const std::string listed = "several.tarnwick.test";
    const std::string answer = AskWithHostsFile(dir / "hosts", listed, listed);
    if (answer.rfind("skip ", 0) == 0)
        GTEST_SKIP() << "no hosts file of the test's own: " << answer.substr(5);
    EXPECT_EQ(answer, "ok 203.0.113.7");
    EXPECT_EQ(AskWithHostsFile(dir / "hosts", listed, "other.tarnwick.test"), "none");
}

} // namespace
