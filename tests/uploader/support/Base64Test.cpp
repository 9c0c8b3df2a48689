#include "uploader/support/Base64.h"

#include <QByteArray>
#include <gtest/gtest.h>

TEST(Base64, MatchesQtsEncoderForLengthsZeroToFive)
{
    const std::string source("\xff\x00\x80"
                             "Ab",
                             5);
    for (std::size_t n = 0; n <= source.size(); ++n) {
        const std::string bytes = source.substr(0, n);
        const QByteArray expected = QByteArray(bytes.data(), static_cast<qsizetype>(n)).toBase64();
        EXPECT_EQ(Base64::Encode(bytes), expected.toStdString()) << "length " << n;
    }
    EXPECT_EQ(Base64::Encode("a"), "YQ==");
    EXPECT_EQ(Base64::Encode("ab"), "YWI=");
    EXPECT_EQ(Base64::Encode("user:pass"), "dXNlcjpwYXNz");
}

TEST(Base64, RefusesABufferOneByteShort)
{
    const char bytes[] = "abcd"; // 4 bytes need 8 characters and the zero
    char out[16];
    std::fill(std::begin(out), std::end(out), '#');
    EXPECT_EQ(Base64::Encode(bytes, 4, out, 8), -1);
    EXPECT_EQ(out[0], '#') << "nothing may be written";
    EXPECT_EQ(Base64::Encode(bytes, 4, out, 9), 0);
    EXPECT_STREQ(out, "YWJjZA==");
    char empty[1] = {'#'};
    EXPECT_EQ(Base64::Encode(bytes, 0, empty, 1), 0);
    EXPECT_STREQ(empty, "");
}
