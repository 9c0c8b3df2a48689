/*
 * Checks the bounds and order of the receive ring and the send spool. The ring holds at most 5119
 * bytes and the spool at most 4094. Each refuses an append that does not fit whole and leaves its
 * contents untouched.
 */
#include "serial/ReceiveRing.h"
#include "serial/SendSpool.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

std::vector<std::uint8_t> counting(std::size_t n, int start = 0)
{
    std::vector<std::uint8_t> bytes(n);
    // The start is narrowed to a byte, so the values count up modulo 256.
    std::iota(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(start));
    return bytes;
}

} // namespace

TEST(ReceiveRing, HoldsAtMost5119AndRefusesWhatDoesNotFitWhole)
{
    ReceiveRing ring;
    EXPECT_TRUE(ring.append(counting(5119)));
    EXPECT_EQ(ring.waiting(), 5119);
    EXPECT_FALSE(ring.append(counting(1)));
    EXPECT_EQ(ring.waiting(), 5119);
}

TEST(ReceiveRing, WrapsAroundTheEndInOrder)
{
    ReceiveRing ring;
    std::vector<std::uint8_t> out(5000);
    ASSERT_TRUE(ring.append(counting(5000)));
    ASSERT_TRUE(ring.take(out));
    const auto second = counting(300, 7);
    // After 5000 bytes are taken the write position sits at 5000, so these 300 run past the last
    // slot and go on from the start.
    ASSERT_TRUE(ring.append(second)); // runs over index 5119 back to 0
    std::vector<std::uint8_t> back(300);
    ASSERT_TRUE(ring.take(back));
    EXPECT_EQ(back, second);
    EXPECT_EQ(ring.waiting(), 0);
}

TEST(ReceiveRing, TakingMoreThanWaitsTakesNothing)
{
    ReceiveRing ring;
    ASSERT_TRUE(ring.append(counting(3)));
    std::vector<std::uint8_t> out(4);
    // Asking for more than waits fails as a whole, so the 3 bytes stay.
    EXPECT_FALSE(ring.take(out));
    EXPECT_EQ(ring.waiting(), 3);
    ring.clear();
    EXPECT_EQ(ring.waiting(), 0);
}

TEST(SendSpool, TakesAtMost4094BytesAndConsumesFromTheFront)
{
    SendSpool spool;
    EXPECT_FALSE(spool.append(counting(4095)));
    EXPECT_TRUE(spool.isEmpty());
    ASSERT_TRUE(spool.append(counting(4094)));
    EXPECT_FALSE(spool.append(counting(1)));
    spool.consume(4000);
    ASSERT_EQ(spool.length(), 94);
    // The front is now the byte at index 4000 of the counting run: 4000 % 256 = 160.
    EXPECT_EQ(spool.bytes().front(), static_cast<std::uint8_t>(4000 % 256));
}
