/*
 * Tests Schedule, which turns TimerSettings into StartLive and StopLive switches, one call of tick
 * at a time. The settings covered are a dated or every-day on/off timer and a repeat timer. Tests
 * also cover the text helpers NowStamp, todayText, leadingMinutes and addMinutes. Schedule keeps
 * repeat-timer state between ticks, readable as IntervalTimer, StartTime and EndTime, so ticks go
 * forward in time; reset clears that state. drive feeds a fake clock and folds the per-tick
 * switches into one entry per minute. The fixture mutes EventLog and restores it afterwards.
 */
#include "station/schedule/Schedule.h"

#include "base/EventLog.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using Switch = Schedule::Switch;

QDateTime at(const char* text)
{
    // No zone is given, so the result is in local time, and a text that does not fit the format
    // gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TimerSettings unsetTimers()
{
    TimerSettings s;
    // "__/__/__", "__:__" and "__" are the unset forms of the date, time and minute fields. Tests
    // start from all of them unset and fill in only what a case needs.
    s.OnDay = s.OffDay = QStringLiteral("__/__/__");
    s.OnTime = s.OffTime = QStringLiteral("__:__");
    s.LoopTime = s.LoopIntervalTime = QStringLiteral("__");
    return s;
}

// Drives the schedule with a fake clock from `from` up to, not including,
// `to`, one tick every `step` seconds, and lists each switch once per minute
// in which it was asked for, as "yy/MM/dd HH:mm Start" or "... Stop".
QStringList drive(Schedule& schedule, TimerSettings& settings, const QDateTime& from,
                  const QDateTime& to, int step = 1)
{
    QStringList seen;
    // from is included and to is not, so a stop exactly at to is not listed.
    for (QDateTime now = from; now < to; now = now.addSecs(step)) {
        for (const Switch s : schedule.tick(settings, now)) {
            const QString entry =
                Schedule::NowStamp(now) +
                (s == Switch::StartLive ? QStringLiteral(" Start") : QStringLiteral(" Stop"));
            // A moment matches on every tick of its minute, for example 60 times at a one-second
            // step. The minute stamp is used as a key to list each switch once, in the order first
            // seen.
            if (!seen.contains(entry))
                seen.append(entry);
        }
    }
    return seen;
}

class ScheduleTest : public ::testing::Test
{
protected:
    // The repeat timer logs its runs; keep the test output quiet.
    void SetUp() override
    {
        // setSink returns the sink it replaces, which TearDown puts back so later tests log as
        // before.
        m_previousSink = EventLog::setSink([](const QString&) {});
    }
    void TearDown() override { EventLog::setSink(m_previousSink); }

private:
    EventLog::Sink m_previousSink;
};

struct OnOffCase
{
    const char* name;
    // The two flags are 1 for set and 0 for clear, as in TimerSettings.
    qint16 onTimerActive;
    qint16 everyDay;
    const char* onDay;
    const char* onTime;
    const char* offDay;
    const char* offTime;
    const char* from;
    const char* to;
    QStringList expected;
};

TEST_F(ScheduleTest, OnOffTimerSwitchesAtItsMoments)
{
    // With every day set, only the times count: 08:00 and 17:00 fire on both dates even though the
    // stored dates are 2020. Times must be two-digit "HH:mm": "8:00" and "17:0" never fire. The
    // off moment fires on its own when the on moment is unset.
    const OnOffCase cases[] = {
        {"every day 08:00-17:00 whatever dates are stored",
         1,
         1,
         "20/01/01",
         "08:00",
         "20/01/02",
         "17:00",
         "2024-05-01 00:00:00",
         "2024-05-03 00:00:00",
         {"24/05/01 08:00 Start", "24/05/01 17:00 Stop", "24/05/02 08:00 Start",
          "24/05/02 17:00 Stop"}},
        {"dated on and off",
         1,
         0,
         "24/05/01",
         "08:00",
         "24/05/02",
         "17:00",
         "2024-05-01 00:00:00",
         "2024-05-03 00:00:00",
         {"24/05/01 08:00 Start", "24/05/02 17:00 Stop"}},
        {"unset on date never fires",
         1,
         0,
         "__/__/__",
         "08:00",
         "__/__/__",
         "__:__",
         "2024-05-01 00:00:00",
         "2024-05-02 00:00:00",
         {}},
        {"inactive applies neither moment",
         0,
         0,
         "24/05/01",
         "08:00",
         "24/05/01",
         "17:00",
         "2024-05-01 00:00:00",
         "2024-05-02 00:00:00",
         {}},
        {"inactive every day applies nothing",
         0,
         1,
         "__/__/__",
         "08:00",
         "__/__/__",
         "17:00",
         "2024-05-01 00:00:00",
         "2024-05-02 00:00:00",
         {}},
        {"off set, on unset: off still applies",
         1,
         0,
         "__/__/__",
         "__:__",
         "24/05/01",
         "17:00",
         "2024-05-01 00:00:00",
         "2024-05-02 00:00:00",
         {"24/05/01 17:00 Stop"}},
        {"malformed time never fires",
         1,
         0,
         "24/05/01",
         "8:00",
         "24/05/01",
         "17:0",
         "2024-05-01 00:00:00",
         "2024-05-02 00:00:00",
         {}},
    };
    for (const OnOffCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from all-unset settings and a fresh Schedule, so no timer field or
        // repeat state leaks between cases.
        TimerSettings settings = unsetTimers();
        settings.OnTimerActive = c.onTimerActive;
        settings.EveryDayTimerActive = c.everyDay;
        settings.OnDay = QString::fromLatin1(c.onDay);
        settings.OnTime = QString::fromLatin1(c.onTime);
        settings.OffDay = QString::fromLatin1(c.offDay);
        settings.OffTime = QString::fromLatin1(c.offTime);
        Schedule schedule;
        // A moment matches during its whole minute, so one tick a minute is
        // enough to see every switch.
        EXPECT_EQ(drive(schedule, settings, at(c.from), at(c.to), 60), c.expected);
    }
}

TEST_F(ScheduleTest, EveryDayClearsTheStoredDatesInMemory)
{
    TimerSettings settings = unsetTimers();
    settings.EveryDayTimerActive = 1;
    settings.OnDay = QStringLiteral("24/05/01");
    settings.OffDay = QStringLiteral("24/05/02");
    Schedule schedule;
    // tick takes the settings by non-const reference. With every day set, the first tick writes
    // the unset form back into both stored dates.
    schedule.tick(settings, at("2024-05-01 12:00:00"));
    EXPECT_EQ(settings.OnDay, "__/__/__");
    EXPECT_EQ(settings.OffDay, "__/__/__");
}

TEST_F(ScheduleTest, MomentMatchesOnEveryTickOfItsMinuteOnly)
{
    TimerSettings settings = unsetTimers();
    settings.OnTimerActive = 1;
    settings.OnDay = QStringLiteral("24/05/01");
    settings.OnTime = QStringLiteral("08:00");
    Schedule schedule;
    int starts = 0;
    // From 07:59:00 to 08:01:59 is 180 one-second ticks, and only the 60 inside 08:00 may yield
    // StartLive.
    for (QDateTime now = at("2024-05-01 07:59:00"); now < at("2024-05-01 08:02:00");
         now = now.addSecs(1))
        starts += int(schedule.tick(settings, now).count(Switch::StartLive));
    EXPECT_EQ(starts, 60);
}

TEST_F(ScheduleTest, OnAndOffInTheSameMinuteStartThenStop)
{
    TimerSettings settings = unsetTimers();
    settings.OnTimerActive = 1;
    settings.EveryDayTimerActive = 1;
    settings.OnTime = settings.OffTime = QStringLiteral("08:00");
    Schedule schedule;
    // When on and off share a minute, one tick yields both switches with StartLive first, so live
    // ends stopped.
    EXPECT_EQ(schedule.tick(settings, at("2024-05-01 08:00:30")),
              (QList<Switch>{Switch::StartLive, Switch::StopLive}));
}

struct RepeatCase
{
    const char* name;
    qint16 everyDay;
    const char* loopTime;
    const char* loopIntervalTime;
    const char* from;
    const char* to;
    QStringList expected;
};

TEST_F(ScheduleTest, RepeatTimerRunsFromItsFirstMinute)
{
    // LoopTime is the repeat period and LoopIntervalTime the run length. For "30" and "10" from
    // 10:05, the runs are 10:05 to 10:15, 10:35 to 10:45, and 11:05 to 11:15. An unset run length
    // stops in the starting minute. An unset period never starts again. A 30-minute run with a
    // 10-minute period stops at 10:35 and is not restarted.
    const RepeatCase cases[] = {
        {"every 30 minutes for 10",
         0,
         "30",
         "10",
         "2024-05-01 10:05:00",
         "2024-05-01 11:20:00",
         {"24/05/01 10:05 Start", "24/05/01 10:15 Stop", "24/05/01 10:35 Start",
          "24/05/01 10:45 Stop", "24/05/01 11:05 Start", "24/05/01 11:15 Stop"}},
        {"activated mid-minute starts at once",
         0,
         "30",
         "10",
         "2024-05-01 10:05:40",
         "2024-05-01 10:40:00",
         {"24/05/01 10:05 Start", "24/05/01 10:15 Stop", "24/05/01 10:35 Start"}},
        {"run over midnight",
         0,
         "60",
         "10",
         "2024-05-01 23:55:00",
         "2024-05-02 00:10:00",
         {"24/05/01 23:55 Start", "24/05/02 00:05 Stop"}},
        {"run over the new year",
         0,
         "60",
         "10",
         "2025-12-31 23:55:00",
         "2026-01-01 00:56:00",
         {"25/12/31 23:55 Start", "26/01/01 00:05 Stop", "26/01/01 00:55 Start"}},
        {"leading digits only",
         0,
         "20min",
         "5x",
         "2024-05-01 10:00:00",
         "2024-05-01 10:30:00",
         {"24/05/01 10:00 Start", "24/05/01 10:05 Stop", "24/05/01 10:20 Start",
          "24/05/01 10:25 Stop"}},
        {"no run length stops within the starting minute",
         0,
         "30",
         "__",
         "2024-05-01 10:05:00",
         "2024-05-01 10:40:00",
         {"24/05/01 10:05 Start", "24/05/01 10:05 Stop", "24/05/01 10:35 Start",
          "24/05/01 10:35 Stop"}},
        {"no repeat interval never starts again",
         0,
         "__",
         "10",
         "2024-05-01 10:05:00",
         "2024-05-01 13:00:00",
         {"24/05/01 10:05 Start", "24/05/01 10:15 Stop"}},
        {"run longer than the interval is never restarted",
         0,
         "10",
         "30",
         "2024-05-01 10:05:00",
         "2024-05-01 12:00:00",
         {"24/05/01 10:05 Start", "24/05/01 10:35 Stop"}},
        {"works with the every-day box too",
         1,
         "30",
         "10",
         "2024-05-01 10:05:00",
         "2024-05-01 10:40:00",
         {"24/05/01 10:05 Start", "24/05/01 10:15 Stop", "24/05/01 10:35 Start"}},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        TimerSettings settings = unsetTimers();
        settings.LoopTimeActive = 1;
        settings.EveryDayTimerActive = c.everyDay;
        settings.LoopTime = QString::fromLatin1(c.loopTime);
        settings.LoopIntervalTime = QString::fromLatin1(c.loopIntervalTime);
        Schedule schedule;
        // At the default one-second step, a start at 10:05:40 is seen in that same minute.
        EXPECT_EQ(drive(schedule, settings, at(c.from), at(c.to)), c.expected);
    }
}

TEST_F(ScheduleTest, RepeatStateIsReadableAndResets)
{
    TimerSettings settings = unsetTimers();
    settings.LoopTimeActive = 1;
    settings.LoopTime = QStringLiteral("30");
    settings.LoopIntervalTime = QStringLiteral("10");
    Schedule schedule;
    // Before any tick no run is in progress and no end stamp exists.
    EXPECT_FALSE(schedule.IntervalTimer());
    EXPECT_TRUE(schedule.EndTime().isEmpty());

    schedule.tick(settings, at("2024-05-01 10:05:00"));
    EXPECT_TRUE(schedule.IntervalTimer());
    EXPECT_EQ(schedule.StartTime(), "24/05/01 10:05");
    EXPECT_EQ(schedule.EndTime(), "24/05/01 10:15");

    // The stop at 10:15 ends the run and moves StartTime on by the 30-minute period, to 10:35.
    schedule.tick(settings, at("2024-05-01 10:15:00"));
    EXPECT_FALSE(schedule.IntervalTimer());
    EXPECT_EQ(schedule.StartTime(), "24/05/01 10:35");

    // Switching the repeat timer off leaves its state alone ...
    settings.LoopTimeActive = 0;
    // With the repeat timer off, its 10:35 start is neither taken nor moved on.
    EXPECT_TRUE(schedule.tick(settings, at("2024-05-01 10:35:00")).isEmpty());
    EXPECT_EQ(schedule.StartTime(), "24/05/01 10:35");

    // ... and after a reset the first run starts in the current minute again.
    schedule.reset();
    settings.LoopTimeActive = 1;
    // After reset the next active tick starts at once, and EndTime is that minute plus the
    // 10-minute run length.
    EXPECT_EQ(schedule.tick(settings, at("2024-05-01 11:00:00")), QList<Switch>{Switch::StartLive});
    EXPECT_EQ(schedule.EndTime(), "24/05/01 11:10");
}

TEST(ScheduleText, NowStampIsFourteenCharacters)
{
    const QDateTime now = at("2024-05-01 08:07:59");
    // The stamp is "yy/MM/dd HH:mm" with seconds dropped, and a second argument of 1 puts the
    // unset date form in place of the date.
    EXPECT_EQ(Schedule::NowStamp(now), "24/05/01 08:07");
    EXPECT_EQ(Schedule::NowStamp(now, 1), "__/__/__ 08:07");
    EXPECT_EQ(Schedule::NowStamp(now).size(), 14);
    EXPECT_EQ(Schedule::todayText(at("2009-01-02 00:00:00")), "09/01/02");
}

TEST(ScheduleText, LeadingMinutes)
{
    const struct
    {
        const char* text;
        int minutes;
    } cases[] = {
        {"30", 30}, {"05", 5}, {"5x", 5},
        {"5.9", 5}, {"__", 0}, {"", 0},
        {"-5", 0},  {" 5", 0}, {"99999999999999999999", 99'999'999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Schedule::leadingMinutes(QString::fromLatin1(c.text)), c.minutes) << c.text;
}

TEST(ScheduleText, AddMinutesRollsOverTheCalendar)
{
    const struct
    {
        const char* stamp;
        int minutes;
        const char* expected;
    } cases[] = {
        {"24/05/01 10:05", 0, "24/05/01 10:05"},
        {"24/05/01 10:55", 10, "24/05/01 11:05"},
        {"24/05/01 23:55", 10, "24/05/02 00:05"},
        {"24/01/31 23:59", 1, "24/02/01 00:00"},
        {"24/02/28 23:55", 10, "24/02/29 00:05"},
        {"23/02/28 23:55", 10, "23/03/01 00:05"},
        {"25/12/31 23:55", 10, "26/01/01 00:05"},
        {"99/12/31 23:59", 1, "00/01/01 00:00"},
        {"24/05/01 10:05", 3 * 24 * 60 + 1, "24/05/04 10:06"},
        {"__/__/__ 10:05", 10, "__/__/__ 10:05"},
        {"24/02/30 10:05", 10, "24/02/30 10:05"},
        {"", 10, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Schedule::addMinutes(QString::fromLatin1(c.stamp), c.minutes), c.expected)
            << c.stamp << " + " << c.minutes;

    // The largest count still lands on a valid date.
    EXPECT_EQ(Schedule::addMinutes(QStringLiteral("24/05/01 10:05"), 99'999'999).size(), 14);
}

} // namespace
