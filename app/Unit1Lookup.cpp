// The name and address look-ups of the "DNS Look Up" group. They report failure by their result
// only and touch nothing of the FTP session.

#include "Unit1.h"

#include "Latin1.h"

#include <QLineEdit>

namespace
{

// The longest host name the look-up hands to the resolver. A longer one is taken as not found
// rather than cut, which would look up some other name.
constexpr size_t HostNameMaxLength = 255;

} // namespace

bool HostNameToAddress(TResolver &resolver, const std::string &hostName, std::string &address)
{
    if (hostName.size() > HostNameMaxLength)
        return false;
    const std::optional<TIPv4Address> found = resolver.FirstIPv4Address(hostName);
    if (!found)
        return false;
    // The bytes in the order they are stored, network order: the first is the leftmost number.
    const TIPv4Address &a = *found;
    address = std::to_string(a[0]) + '.' + std::to_string(a[1]) + '.' + std::to_string(a[2]) + '.' +
              std::to_string(a[3]);
    return true;
}

std::string AddressToHostName(TResolver &resolver, const std::string &address)
{
    // Text that is not an address is looked up as 255.255.255.255, as the classic conversion
    // gives it.
    return resolver.HostNameOf(InetAddr(address));
}

void TForm1::Button7Click(QObject *)
{
    const std::string name = CheckedFromQ(Edit4->text(), "The address to look up");
    std::string address;
    if (HostNameToAddress(*Resolver, name, address))
        Edit5->setText(ToQ(address));
}

void TForm1::Button22Click(QObject *)
{
    const std::string address = CheckedFromQ(Edit8->text(), "The IP address to look up");
    Edit9->setText(ToQ(AddressToHostName(*Resolver, address)));
}
