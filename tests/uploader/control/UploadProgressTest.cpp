// The bar steps and the progress and remaining texts while files are sent.
#include "uploader/control/UploadProgress.h"

#include <gtest/gtest.h>

namespace {

TEST(UploadProgressTest, SmallTotalShowsBytesAndFullPercent)
{
    UploadProgress progress;
    progress.start(1000);
    const auto update = progress.update(500, 0);
    EXPECT_EQ(update.progressText, QStringLiteral("500  100%"));
    EXPECT_TRUE(update.remainingText.isEmpty());
    EXPECT_EQ(update.barSteps, 31); // 1000 / 62 = 16 bytes a step
}

TEST(UploadProgressTest, SpeedPercentAndRemainingTime)
{
    UploadProgress progress;
    progress.start(10'000'000);
    const auto update = progress.update(1'048'576, 2'000);
    EXPECT_EQ(update.progressText, QStringLiteral("1024KB  10%  514.0KB/sec"));
    EXPECT_EQ(update.remainingText, QStringLiteral("推定残り時間： 0分 17秒"));
    // Less than a second counts as one; a slow start shows at least 0.1 KB/s.
    progress.start(10'000'000);
    EXPECT_EQ(progress.update(50, 10).progressText, QStringLiteral("0KB  0%  .1KB/sec"));
}

TEST(UploadProgressTest, BarNeverPassesItsSteps)
{
    UploadProgress progress;
    progress.start(62 * 1000);
    int steps = progress.update(30 * 1000 + 1, 1000).barSteps;
    EXPECT_EQ(steps, 30);
    steps += progress.update(62 * 1000, 2000).barSteps;
    steps += progress.update(90 * 1000, 3000).barSteps; // a file that grew meanwhile
    EXPECT_EQ(steps, UploadProgress::BarSteps);
    EXPECT_EQ(progress.remainingSteps(), 0);
    EXPECT_EQ(UploadProgress::tenths(5), QStringLiteral(".5"));
    EXPECT_EQ(UploadProgress::tenths(123), QStringLiteral("12.3"));
}

} // namespace
