#include "uploader/support/NumberText.h"

#include "uploader/support/UploadClock.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(NumberText, ThousandthsAndTenths)
{
    const std::pair<long long, const char*> thousandths[] = {
        {12345, "12.34"}, {5, "0.00"},  {999, "0.99"},        {1000, "1.00"},   {2500, "2.50"},
        {0, "0.00"},      {10, "0.01"}, {1234567, "1234.56"}, {-2500, "-2.50"},
    };
    for (const auto& [value, text] : thousandths)
        EXPECT_EQ(NumberText::Thousandths(value), QLatin1String(text)) << value;

    const std::pair<long long, const char*> tenths[] = {
        {5, ".5"}, {123, "12.3"}, {0, ".0"}, {10, "1.0"}, {-15, "-1.5"},
    };
    for (const auto& [value, text] : tenths)
        EXPECT_EQ(NumberText::Tenths(value), QLatin1String(text)) << value;
}

// Each unit from its first value to its last, truncated, never rounded up
// into a unit the value has not reached.
TEST(NumberText, ByteSizeAndRate)
{
    struct Case
    {
        const char* name;
        long long value;
        const char* size;
        const char* rate;
    };
    const Case cases[] = {
        {"nothing", 0, "0B", "0B/sec"},
        {"lastByte", 1023, "1023B", "1023B/sec"},
        {"firstKilobyte", 1024, "1KB", "1.0KB/sec"},
        {"tenthNotReached", 1126, "1KB", "1.0KB/sec"},
        {"tenthReached", 1127, "1KB", "1.1KB/sec"},
        {"lastKilobyte", 1024 * 1024 - 1, "1023KB", "1023.9KB/sec"},
        {"firstMegabyte", 1024 * 1024, "1.0MB", "1.0MB/sec"},
        {"megabyteAndAHalf", 1536 * 1024, "1.5MB", "1.5MB/sec"},
        {"lastMegabyte", 1024LL * 1024 * 1024 - 1, "1023.9MB", "1023.9MB/sec"},
        {"firstGigabyte", 1024LL * 1024 * 1024, "1.0GB", "1.0GB/sec"},
        {"terabyteInGigabytes", 1024LL * 1024 * 1024 * 1024, "1024.0GB", "1024.0GB/sec"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberText::byteSize(c.value), QLatin1String(c.size)) << c.name;
        EXPECT_EQ(NumberText::byteRate(c.value), QLatin1String(c.rate)) << c.name;
    }
}

TEST(NumberText, TimeStampIsTheLogPrefix)
{
    const QString stamp = NumberText::TimeStamp();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  $"))
                    .match(stamp)
                    .hasMatch())
        << stamp.toStdString();
}

TEST(UploadClock, ElapsedIsAtLeastTenMilliseconds)
{
    EXPECT_EQ(UploadClock::ElapsedMs(UploadClock::now()), 10);
    const auto anHourAgo = UploadClock::now() - std::chrono::hours(1);
    EXPECT_NEAR(static_cast<double>(UploadClock::ElapsedMs(anHourAgo)), 3600000.0, 1000.0);
    // Spans across midnight and of more than a day come out whole.
    const auto twoDaysAgo = UploadClock::now() - std::chrono::hours(49);
    EXPECT_GE(UploadClock::ElapsedMs(twoDaysAgo), 49LL * 3600 * 1000);
}
