#pragma once
// Name and address look-ups through the system resolver, behind an interface so that tests can
// give scripted answers. IPv4 only, as the console speaks nothing else.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// An IPv4 address in network byte order: the first byte is the leftmost number.
using TIPv4Address = std::array<uint8_t, 4>;

class TResolver
{
public:
    virtual ~TResolver() = default;

    // The first IPv4 address the resolver gives for `hostName`, in the resolver's own order;
    // nothing when it gives none.
    virtual std::optional<TIPv4Address> FirstIPv4Address(const std::string &hostName) = 0;

    // The host name registered for `address`; empty when there is none.
    virtual std::string HostNameOf(const TIPv4Address &address) = 0;
};

// The system's host entry (gethostbyname2_r, AF_INET) and getnameinfo (NI_NAMEREQD).
class TSystemResolver : public TResolver
{
public:
    std::optional<TIPv4Address> FirstIPv4Address(const std::string &hostName) override;
    std::string HostNameOf(const TIPv4Address &address) override;
};

// The one system resolver of the program.
TResolver &SystemResolver();

// A dotted address by the rules of the classic inet_addr: text that is not an address gives
// 255.255.255.255, its "no address" value.
TIPv4Address InetAddr(const std::string &text);
