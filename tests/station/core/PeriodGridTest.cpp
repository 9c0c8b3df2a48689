#include "station/core/PeriodGrid.h"

#include <gtest/gtest.h>

namespace {

struct AfterCase
{
    const char* name;
    qint64 shotStart; // when the tick came, from the grid's start
    qint64 shotEnd;
    qint64 expectedDelay;
    qint64 expectedSkipped;
};

void PrintTo(const AfterCase& c, std::ostream* os)
{
    *os << c.name;
}

// A grid started at 10 000 ms with its first point 1000 ms later and a
// period of 1000 ms: points at 11 000, 12 000, 13 000 ...
class PeriodGridAfter : public ::testing::TestWithParam<AfterCase>
{};

TEST_P(PeriodGridAfter, NextPointAfterAShot)
{
    const AfterCase& c = GetParam();
    PeriodGrid grid;
    grid.start(10000, 1000, 1000);
    const qint64 point = grid.pointAt(10000 + c.shotStart);
    const PeriodGrid::Next next = grid.after(point, 10000 + c.shotEnd);
    EXPECT_EQ(next.delayMs, c.expectedDelay);
    EXPECT_EQ(next.skipped, c.expectedSkipped);
}

INSTANTIATE_TEST_SUITE_P(Cases, PeriodGridAfter,
                         ::testing::Values(
                             // The shot's own time is taken off the wait: no drift.
                             AfterCase{"ShortShot", 1000, 1050, 950, 0},
                             AfterCase{"ShotOfNineHundredMs", 2000, 2900, 100, 0},
                             // A tick a few milliseconds early is still that point's shot, and
                             // the next shot is not taken again for the same point.
                             AfterCase{"EarlyTick", 1997, 2010, 990, 0},
                             AfterCase{"LateTick", 1030, 1080, 920, 0},
                             // A tick more than half a period late (after a long shot
                             // that waited for the camera) is still the passed point's:
                             // the next shot comes on the grid, not a period later.
                             AfterCase{"VeryLateTick", 1600, 1800, 200, 0},
                             // An overrun skips to the next point still ahead, never a burst.
                             AfterCase{"OverrunByAFraction", 1000, 2300, 700, 1},
                             AfterCase{"OverrunBySeveralPeriods", 1000, 4500, 500, 3},
                             AfterCase{"EndsExactlyOnAPoint", 1000, 2000, 1000, 1}),
                         [](const ::testing::TestParamInfo<AfterCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PeriodGrid, DelayToTheNextWallMultiple)
{
    struct Case
    {
        qint64 msOfDay, period, expected;
    } const cases[] = {
        {0, 1000, 1000},                     // on a second: a whole period
        {8 * 3600000 + 123, 1000, 877},      // 08:00:00.123 → 08:00:01
        {8 * 3600000 + 59999, 60000, 1},     // 08:00:59.999 → 08:01
        {13 * 60000 + 5000, 600000, 415000}, // 00:13:05 → 00:20 (every ten minutes)
        {1234, 0, 0},                        // no period, no wait
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeriodGrid::delayToWallMultiple(c.msOfDay, c.period), c.expected)
            << c.msOfDay << " / " << c.period;
}

} // namespace
