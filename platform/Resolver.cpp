#include "Resolver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace
{

// A host entry of this size would list thousands of addresses and names: beyond it, none is found.
constexpr size_t MaxEntrySize = 1 << 20;

TIPv4Address FromInAddr(in_addr a)
{
    TIPv4Address r{};
    std::memcpy(r.data(), &a.s_addr, r.size());
    return r;
}

} // namespace

std::optional<TIPv4Address> TSystemResolver::FirstIPv4Address(const std::string &hostName)
{
    // The host entry lists the addresses in the resolver's own order: that of the hosts file, or
    // of the DNS answer. getaddrinfo would sort them first by its rules for picking a destination
    // (RFC 6724), which can put another address first.
    std::vector<char> buffer(1024);
    hostent entry{};
    hostent *found = nullptr;
    for (;;) {
        int error = 0;
        const int rc = ::gethostbyname2_r(hostName.c_str(), AF_INET, &entry, buffer.data(), buffer.size(),
                                          &found, &error);
        if (rc != ERANGE || buffer.size() >= MaxEntrySize)
            break;
        buffer.resize(buffer.size() * 2);
    }
    if (!found || found->h_addrtype != AF_INET || found->h_length != 4 || !found->h_addr_list ||
        !found->h_addr_list[0])
        return std::nullopt;
    TIPv4Address r{};
    std::memcpy(r.data(), found->h_addr_list[0], r.size());
    return r;
}

std::string TSystemResolver::HostNameOf(const TIPv4Address &address)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    std::memcpy(&sa.sin_addr.s_addr, address.data(), address.size());
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return std::string();
    return host;
}

TResolver &SystemResolver()
{
    static TSystemResolver resolver;
    return resolver;
}

TIPv4Address InetAddr(const std::string &text)
{
    in_addr a{};
    a.s_addr = ::inet_addr(text.c_str());
    return FromInAddr(a);
}
