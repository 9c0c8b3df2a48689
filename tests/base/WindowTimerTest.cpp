/*
 * Checks WindowTimer's tick rules with real waits: no ticks with a zero interval, ticks only while
 * enabled, setInterval restarting the count, and enableAfter giving a single shorter first delay.
 */
#include "base/WindowTimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(WindowTimer, IntervalZeroNeverTicksEvenWhenEnabled)
{
    // Enabled from construction, but a zero interval keeps the underlying timer stopped, even
    // after toggling.
    WindowTimer timer(nullptr, 0, true);
    EXPECT_FALSE(timer.isTicking());
    timer.setEnabled(false);
    timer.setEnabled(true);
    EXPECT_FALSE(timer.isTicking());
}

TEST(WindowTimer, TicksOnlyWhileEnabledWithAnInterval)
{
    WindowTimer timer(nullptr, 10, false);
    QSignalSpy ticks(&timer, &WindowTimer::Timer);
    EXPECT_FALSE(timer.isTicking());
    timer.setEnabled(true);
    EXPECT_TRUE(ticks.wait(2000));
    timer.setEnabled(false);
    const auto seen = ticks.count();
    // The wait lets any tick already queued before disabling arrive, so an unchanged count shows
    // no tick follows setEnabled(false).
    QTest::qWait(50);
    EXPECT_EQ(ticks.count(), seen);
}

TEST(WindowTimer, SettingTheIntervalRestartsTheCount)
{
    WindowTimer timer(nullptr, 60, true);
    QSignalSpy ticks(&timer, &WindowTimer::Timer);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(40);
    timer.setInterval(60);
    const qint64 restartedAt = clock.elapsed();
    ASSERT_TRUE(ticks.wait(2000));
    // Without the restart the tick would come about 20 ms after setInterval (60 ms from
    // construction minus the 40 ms waited); 55 allows 5 ms of slack on a full 60 ms count.
    EXPECT_GE(clock.elapsed() - restartedAt, 55);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 60);
}

// A cycle that keeps to its own grid: the first tick comes early, the next
// ones a whole interval apart again, and a plain restart forgets the early one.
TEST(WindowTimer, FirstTickAfterAShorterDelay)
{
    WindowTimer timer(nullptr, 300, false);
    QSignalSpy ticks(&timer, &WindowTimer::Timer);
    QElapsedTimer clock;
    clock.start();
    timer.enableAfter(20);
    EXPECT_TRUE(timer.Enabled());
    ASSERT_TRUE(ticks.wait(2000));
    // With a 300 ms interval, a tick under 250 ms can only come from the 20 ms delay.
    EXPECT_LT(clock.elapsed(), 250);
    const qint64 first = clock.elapsed();
    ASSERT_TRUE(ticks.wait(2000));
    // The second tick is a whole interval after the first; 290 leaves 10 ms of slack.
    EXPECT_GE(clock.elapsed() - first, 290);

    timer.setEnabled(false);
    timer.enableAfter(10);
    // setInterval after enableAfter drops the pending 10 ms delay, so the next tick waits the full
    // 300 ms.
    timer.setInterval(300);
    const qint64 restarted = clock.elapsed();
    ASSERT_TRUE(ticks.wait(2000));
    EXPECT_GE(clock.elapsed() - restarted, 290);
}

TEST(WindowTimer, FirstTickDelayNeverStartsATimerWithoutInterval)
{
    WindowTimer timer(nullptr, 0, false);
    timer.enableAfter(10);
    EXPECT_TRUE(timer.Enabled());
    // enableAfter records the enabled state but, with a zero interval, starts nothing.
    EXPECT_FALSE(timer.isTicking());
}

} // namespace
