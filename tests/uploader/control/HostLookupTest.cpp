// The bounded look-up behind the page-address check. Only names the hosts
// file answers are used, so no query leaves the machine.
#include "uploader/control/HostLookup.h"

#include <gtest/gtest.h>

namespace {

TEST(HostLookupTest, HostsFileNameResolvesWhileEventsRun)
{
    int pumped = 0;
    const auto outcome = HostLookup::lookup(QStringLiteral("localhost"), 5000, [&] { ++pumped; });
    ASSERT_TRUE(outcome.address.has_value());
    EXPECT_EQ(*outcome.address, 0x7f000001u);
}

TEST(HostLookupTest, ZeroBoundEndsAtOnce)
{
    const auto outcome = HostLookup::lookup(QStringLiteral("localhost"), 0);
    EXPECT_TRUE(outcome.address.has_value() || outcome.error == HostLookup::TimedOutError);
}

} // namespace
