/*
 * Tests GrowBuffer, a byte buffer always kept zero-terminated. An append grows the block to at
 * least twice its size once the data would leave no byte for the zero, and lengths of zero or less
 * append nothing. removeFront drops a prefix only when it is shorter than the data, and reset
 * empties the buffer but keeps its block.
 */
#include "uploader/net/GrowBuffer.h"

#include <gtest/gtest.h>

TEST(GrowBuffer, AppendGrowsWhenFullAndKeepsTheTrailingZero)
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
    // One more byte would make the length equal the capacity, so the block is replaced by one at
    // least twice as large, with the old contents copied over.
    EXPECT_GE(buffer.capacity(), 2 * capacity);
    EXPECT_EQ(buffer.view().substr(0, 3), "abc");
    EXPECT_EQ(buffer.view().back(), 'y');

    buffer.append("z", 0);
    buffer.append("z", -5);
    EXPECT_EQ(buffer.view().back(), 'y');
}

TEST(GrowBuffer, ManySmallAppendsReplaceTheBlockFewTimes)
{
    // 16 MiB in 1 KiB appends: doubling needs about a dozen blocks, a fixed
    // step thousands, each copying everything received so far.
    GrowBuffer buffer;
    const std::string piece(1024, 'p');
    int blocks = 0;
    GrowBuffer::Size capacity = buffer.capacity();
    for (int i = 0; i < 16 * 1024; ++i) {
        buffer.append(piece);
        if (buffer.capacity() != capacity) {
            ++blocks;
            capacity = buffer.capacity();
        }
    }
    EXPECT_EQ(buffer.length(), 16 * 1024 * 1024);
    // 16 MiB in 16384 appends may change the capacity at most 16 times.
    EXPECT_LE(blocks, 16);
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
        // The shifted data must still end in a zero, so data() reads as a C string.
        EXPECT_STREQ(buffer.data(), c.expected) << c.name;
    }

    GrowBuffer buffer;
    buffer.append("abcdef");
    const GrowBuffer::Size capacity = buffer.capacity();
    buffer.reset();
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_STREQ(buffer.data(), "");
    // reset keeps the block, so refilling it need not grow again.
    EXPECT_EQ(buffer.capacity(), capacity);
}
