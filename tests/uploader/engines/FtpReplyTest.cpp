// The reply reader's line rules: codes, multi-line replies, the abort flag
// and the kept text.
#include "uploader/engines/FtpReply.h"

#include <gtest/gtest.h>

namespace {

TEST(FtpReplyTest, SingleLine)
{
    FtpReply reply;
    reply.begin();
    EXPECT_FALSE(reply.addLine("220 ready", false));
    EXPECT_EQ(reply.code(), 220);
    EXPECT_EQ(reply.replyClass(), 2);
    EXPECT_EQ(reply.text(), QByteArray("220 ready\r\n"));
}

TEST(FtpReplyTest, MultiLineEndsAtSameCodeWithBlank)
{
    FtpReply reply;
    reply.begin();
    EXPECT_TRUE(reply.addLine("220-Welcome", false));
    EXPECT_TRUE(reply.addLine("230 another code inside", false));
    EXPECT_TRUE(reply.addLine("plain text", false));
    EXPECT_TRUE(reply.addLine("220-more", false));
    EXPECT_FALSE(reply.addLine("220 done", false));
    EXPECT_EQ(reply.code(), 220);
    EXPECT_EQ(reply.lineCount(), 5);
    EXPECT_EQ(reply.firstLine(), QByteArray("220-Welcome"));
}

TEST(FtpReplyTest, InvalidCodesAndAbort)
{
    FtpReply reply;
    reply.begin();
    EXPECT_TRUE(reply.addLine("hello", false));
    EXPECT_TRUE(reply.addLine("999 out of range", false));
    EXPECT_FALSE(reply.addLine("331 need password", false));
    EXPECT_EQ(reply.code(), 331);

    reply.begin();
    EXPECT_TRUE(reply.addLine("226-part", false));
    EXPECT_FALSE(reply.addLine("226-still going", true));
    EXPECT_EQ(reply.code(), FtpReply::AbortCode);
    EXPECT_EQ(reply.replyClass(), 4);
}

TEST(FtpReplyTest, TextKeepsAtMostTheCapacity)
{
    FtpReply reply;
    reply.begin();
    const QByteArray longLine = "220-" + QByteArray(2000, 'x');
    EXPECT_TRUE(reply.addLine("220-short", false));
    EXPECT_TRUE(reply.addLine(longLine, false));
    EXPECT_FALSE(reply.addLine("220 end", false));
    EXPECT_EQ(reply.text(), QByteArray("220-short\r\n220 end\r\n"));
    EXPECT_LE(reply.text().size(), FtpReply::TextCapacity);
}

} // namespace
