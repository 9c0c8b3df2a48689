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
