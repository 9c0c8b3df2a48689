/*
 * Checks that Cp932 encodes and decodes mixed full-width, half-width and ASCII text back to the
 * same string, and that input with no Shift JIS form yields no value rather than partial output.
 */
#include "base/Cp932.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp932, RoundTripsJapaneseAndAscii)
{
    const QString text = QStringLiteral("カメラ設置場所=ｶﾒﾗ abc－＆（）");
    const auto bytes = Cp932::encode(text);
    ASSERT_TRUE(bytes.has_value());
    // Pins the first character's two bytes, so a round trip through a wrong but self-consistent
    // table would still fail here.
    EXPECT_EQ(bytes->left(2), QByteArray("\x83\x4A"));
    const auto back = Cp932::decode(*bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, text);
}

TEST(Cp932, RefusesWhatHasNoShiftJisForm)
{
    EXPECT_FALSE(Cp932::encode(QStringLiteral("emoji \U0001F600")).has_value());
    EXPECT_FALSE(Cp932::decode(QByteArray("\x81", 1)).has_value());
    // Empty input is not a failure: it encodes to an empty array with a value present.
    EXPECT_EQ(Cp932::encode(QString()).value(), QByteArray());
}

} // namespace
