/*
 * Checks two UploadSettings rules. The first is how a period text becomes milliseconds:
 * surrounding spaces and a trailing "ms" are accepted, empty, non-numeric or negative text gives
 * 0, and a value beyond int is clamped to the int maximum. The second is which stored period each
 * channel reads.
 */
#include "station/settings/UploadSettings.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(UploadSettingsTest, PeriodTextAsMilliseconds)
{
    struct Case
    {
        const char* text;
        int milliseconds;
    };
    // Each row pairs an input text with its expected milliseconds, and the text is streamed on
    // failure so the failing row is named.
    const Case cases[] = {
        {"1000", 1000},
        {" 250 ", 250},
        {"4000ms", 4000},
        {"", 0},
        {"abc", 0},
        {"-5", 0},
        {"99999999999", std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UploadSettings::periodMilliseconds(QString::fromLatin1(c.text)), c.milliseconds)
            << c.text;
}

TEST(UploadSettingsTest, LanTakesTheFirstPeriodTheInternetTheSecond)
{
    UploadSettings settings;
    settings.Cycle_Time1 = QStringLiteral("1000");
    settings.Cycle_Time2 = QStringLiteral("4000");
    // Channel 1 reads Cycle_Time1 and channel 0 reads Cycle_Time2, so the numbering is the reverse
    // of the field suffixes.
    EXPECT_EQ(settings.channelPeriod(1), QStringLiteral("1000"));
    EXPECT_EQ(settings.channelPeriod(0), QStringLiteral("4000"));
}

} // namespace
