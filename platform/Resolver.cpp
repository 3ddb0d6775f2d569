#include "Resolver.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{

TIPv4Address FromInAddr(in_addr a)
{
    TIPv4Address r{};
    std::memcpy(r.data(), &a.s_addr, r.size());
    return r;
}

} // namespace

std::optional<TIPv4Address> TSystemResolver::FirstIPv4Address(const std::string &hostName)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One entry per address rather than one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (::getaddrinfo(hostName.c_str(), nullptr, &hints, &list) != 0 || !list)
        return std::nullopt;
    std::optional<TIPv4Address> r;
    for (const addrinfo *p = list; p && !r; p = p->ai_next)
        if (p->ai_family == AF_INET && p->ai_addr && p->ai_addrlen >= sizeof(sockaddr_in))
            r = FromInAddr(reinterpret_cast<const sockaddr_in *>(p->ai_addr)->sin_addr);
    ::freeaddrinfo(list);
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
