// The bar steps and the progress and remaining texts while files are sent.
#include "uploader/control/UploadProgress.h"

#include <gtest/gtest.h>

namespace {

TEST(UploadProgressTest, SmallTotalShowsBytesAndFullPercent)
{
    UploadProgress progress;
    progress.start(1000);
    const auto update = progress.update(500, 0);
    EXPECT_EQ(update.progressText, QStringLiteral("500B  100%"));
    EXPECT_TRUE(update.remainingText.isEmpty());
    EXPECT_EQ(update.barSteps, 31); // 1000 / 62 = 16 bytes a step
}

// The rate comes from the milliseconds, so that a transfer of a fraction of
// a second is neither slowed to a whole second nor its bytes miscounted.
TEST(UploadProgressTest, SpeedPercentAndRemainingTime)
{
    constexpr qint64 MiB = 1024 * 1024;
    struct Case
    {
        const char* name;
        qint64 total, sent, elapsedMs;
        const char* progress;
        const char* remaining;
    };
    const Case cases[] = {
        {"quickerThanTheClock", 51'400, 51'400, 0, "50KB  100%  50195.3KB/sec", "0分 0秒"},
        {"sixtyMilliseconds", 51'400, 51'400, 60, "50KB  100%  836.5KB/sec", "0分 0秒"},
        {"justBelowASecond", 200 * MiB, 200 * MiB, 880, "204800KB  100%  232727.2KB/sec",
         "0分 0秒"},
        {"nearlyTwoSeconds", 20 * MiB, 10 * MiB, 1'900, "10240KB  50%  5389.4KB/sec", "0分 1秒"},
        {"twoSeconds", 10'000'000, MiB, 2'000, "1024KB  10%  512.0KB/sec", "0分 17秒"},
        // A slow start shows at least a tenth of a kilobyte a second.
        {"slowStart", 10'000'000, 50, 10, "0KB  0%  4.8KB/sec", "33分 19秒"},
        {"underAKilobyteASecond", 10'000'000, 100, 2'000, "0KB  0%  .1KB/sec", "3333分 18秒"},
        {"fileGrewMeanwhile", 10'000, 12'000, 1'000, "11KB  100%  11.7KB/sec", "0分 0秒"},
    };
    for (const Case& c : cases) {
        UploadProgress progress;
        progress.start(c.total);
        const auto update = progress.update(c.sent, c.elapsedMs);
        EXPECT_EQ(update.progressText, QString::fromUtf8(c.progress)) << c.name;
        EXPECT_EQ(update.remainingText,
                  QStringLiteral("推定残り時間： ") + QString::fromUtf8(c.remaining))
            << c.name;
    }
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
