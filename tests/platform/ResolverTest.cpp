#include "Resolver.h"

#include <gtest/gtest.h>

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

} // namespace
