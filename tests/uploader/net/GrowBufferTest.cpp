#include "GrowBuffer.h"

#include <gtest/gtest.h>

TEST(GrowBuffer, AppendGrowsByNeedPlusSlackAndKeepsTheTrailingZero)
{
    GrowBuffer buffer;
    buffer.append("abc", 3);
    EXPECT_EQ(buffer.view(), "abc");
    EXPECT_EQ(buffer.data()[3], '\0');
    const GrowBuffer::Size capacity = buffer.capacity();
    EXPECT_GE(capacity, 3 + GrowBuffer::GrowthSlack);

    // Appends inside the slack keep the block.
    const std::string more(static_cast<std::size_t>(capacity - 4), 'x');
    buffer.append(more);
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_EQ(buffer.data()[buffer.length()], '\0');

    // Reaching the capacity exactly already grows (room for the zero).
    buffer.append("y", 1);
    EXPECT_EQ(buffer.capacity(), capacity + 1 + GrowBuffer::GrowthSlack);
    EXPECT_EQ(buffer.view().substr(0, 3), "abc");
    EXPECT_EQ(buffer.view().back(), 'y');

    buffer.append("z", 0);
    buffer.append("z", -5);
    EXPECT_EQ(buffer.view().back(), 'y');
}

TEST(GrowBuffer, RemoveFrontAndReset)
{
    struct Case
    {
        const char* name;
        GrowBuffer::Size k;
        const char* expected;
    };
    const Case cases[] = {
        {"two bytes", 2, "cdef"},
        {"nothing", 0, "abcdef"},
        {"negative changes nothing", -1, "abcdef"},
        {"the whole length changes nothing", 6, "abcdef"},
        {"past the length changes nothing", 9, "abcdef"},
    };
    for (const Case& c : cases) {
        GrowBuffer buffer;
        buffer.append("abcdef");
        buffer.removeFront(c.k);
        EXPECT_EQ(buffer.view(), c.expected) << c.name;
        EXPECT_STREQ(buffer.data(), c.expected) << c.name;
    }

    GrowBuffer buffer;
    buffer.append("abcdef");
    const GrowBuffer::Size capacity = buffer.capacity();
    buffer.reset();
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_STREQ(buffer.data(), "");
    EXPECT_EQ(buffer.capacity(), capacity);
}
