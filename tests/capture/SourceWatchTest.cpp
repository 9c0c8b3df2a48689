/*
 * Checks the retry pace of SourceWatch. Each failed() call doubles the delay from a first value up
 * to a longest one and says which failures deserve a log line. A delivery or clear() ends the
 * fault and starts the pace over. The helper records the delay and log flag for a run of failures,
 * each with a numbered cause, so the last cause can be checked.
 */
#include "capture/SourceWatch.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace {

struct Step
{
    qint64 delayMs;
    bool log;
};

std::vector<Step> failures(SourceWatch& watch, int count)
{
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        // Each cause differs, so cause() can be checked to hold the latest one.
        const SourceWatch::Retry retry = watch.failed(QStringLiteral("cause %1").arg(i));
        steps.push_back({retry.delayMs, retry.log});
    }
    return steps;
}

} // namespace

struct PaceCase
{
    const char* name;
    qint64 first;
    qint64 last;
    std::vector<qint64> delays;
    // Which failures are worth a log line.
    std::vector<bool> logged;
};

void PrintTo(const PaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class SourceWatchPace : public ::testing::TestWithParam<PaceCase>
{};

TEST_P(SourceWatchPace, DoublesUpToTheLongestAndLogsTheFirstFewAndTheLongest)
{
    const PaceCase& c = GetParam();
    SourceWatch watch(c.first, c.last);
    const std::vector<Step> steps = failures(watch, int(c.delays.size()));
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].delayMs, c.delays[i]) << "failure " << i + 1;
        EXPECT_EQ(steps[i].log, bool(c.logged[i])) << "failure " << i + 1;
    }
    EXPECT_EQ(watch.failures(), int(c.delays.size()));
    // After n failures the cause is the last one, numbered n - 1.
    EXPECT_EQ(watch.cause(), QStringLiteral("cause %1").arg(c.delays.size() - 1));
}

// Across the cases the first three failures are logged, and so is the first failure that reaches
// the longest delay if it comes after them. With the defaults that is the seventh, at 60000 ms.
// With a longest of 1000 ms it is reached at the third, already logged, and no later line follows.
// A longest below the first is raised to the first, so 2000 and 10 give 2000 twice.
INSTANTIATE_TEST_SUITE_P(
    Pace, SourceWatchPace,
    ::testing::Values(
        PaceCase{"Defaults",
                 SourceWatch::FirstDelayMs,
                 SourceWatch::LastDelayMs,
                 {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000},
                 {true, true, true, false, false, false, true, false, false}},
        PaceCase{"LongestWithinTheFirstFew",
                 250,
                 1000,
                 {250, 500, 1000, 1000, 1000},
                 {true, true, true, false, false}},
        PaceCase{"LongestRightAfterTheFirstFew",
                 100,
                 800,
                 {100, 200, 400, 800, 800},
                 {true, true, true, true, false}},
        PaceCase{
            "FirstIsTheLongest", 5000, 5000, {5000, 5000, 5000, 5000}, {true, true, true, false}},
        PaceCase{"LongestBelowFirstIsRaised", 2000, 10, {2000, 2000}, {true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceWatch, FramesEndTheFaultAndThePaceStartsOver)
{
    SourceWatch watch;
    EXPECT_FALSE(watch.delivered()); // frames without a fault end nothing
    failures(watch, 5);
    EXPECT_TRUE(watch.inFault());
    // Five failures doubling from 1000 ms: 1000, 2000, 4000, 8000, 16000.
    EXPECT_EQ(watch.currentDelayMs(), 16000);
    // True here because this delivery ends a fault; the next call, with no fault left, returns
    // false.
    EXPECT_TRUE(watch.delivered());
    EXPECT_FALSE(watch.inFault());
    EXPECT_TRUE(watch.cause().isEmpty());
    EXPECT_FALSE(watch.delivered());
    const std::vector<Step> again = failures(watch, 2);
    // The pace starts over, and the first failure after a delivery is logged again.
    EXPECT_EQ(again[0].delayMs, 1000);
    EXPECT_TRUE(again[0].log);
    EXPECT_EQ(again[1].delayMs, 2000);
}

TEST(SourceWatch, ClearForgetsTheFaultWithoutCountingAsDelivery)
{
    SourceWatch watch;
    failures(watch, 3);
    watch.clear();
    EXPECT_FALSE(watch.inFault());
    EXPECT_EQ(watch.currentDelayMs(), 0);
    EXPECT_FALSE(watch.delivered());
    // Clearing also resets the pace, so the next failure starts again at the first delay.
    EXPECT_EQ(failures(watch, 1)[0].delayMs, 1000);
}
