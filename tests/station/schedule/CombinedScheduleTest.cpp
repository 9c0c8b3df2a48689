/*
 * Tests for CombinedSchedule, which decides from the classic timer settings and the weekly,
 * day-off and sun rules of StationConfig when the station goes live. Each test calls tick with the
 * timer, the config and a wall-clock moment in the Tokyo zone, or asks nextSwitch and
 * SchedulePreview to look ahead. The drive helper turns the switches that tick returns into
 * changes of live state. The fixture sends every EventLog line to m_log for the duration of a
 * test, so tests can count what was logged.
 */
#include "station/schedule/CombinedSchedule.h"

#include "base/EventLog.h"
#include "station/schedule/SchedulePreview.h"
#include "station/settings/StationConfig.h"
#include "station/settings/TimerSettings.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

const QTimeZone kTokyo("Asia/Tokyo");

// Every day, time and loop field holds its underscore placeholder, so no timer moment is set;
// everyDay and the rules-only cases start from here.
TimerSettings noTimer()
{
    TimerSettings s;
    s.OnDay = s.OffDay = QStringLiteral("__/__/__");
    s.OnTime = s.OffTime = QStringLiteral("__:__");
    s.LoopTime = s.LoopIntervalTime = QStringLiteral("__");
    return s;
}

TimerSettings everyDay(const char* on, const char* off)
{
    // Only the on-timer and its every-day flag are armed; the day fields stay placeholders.
    TimerSettings s = noTimer();
    s.OnTimerActive = 1;
    s.EveryDayTimerActive = 1;
    s.OnTime = QString::fromLatin1(on);
    s.OffTime = QString::fromLatin1(off);
    return s;
}

StationConfig weekly(const char* text)
{
    StationConfig config;
    // Only the weekly rule text is set; an empty text gives the timer-alone case.
    config.scheduleWeekly = QString::fromLatin1(text);
    return config;
}

// 2026-12-14 is a Monday.
QDateTime at(int day, const char* time)
{
    // Every moment is in the Tokyo zone, so the wall clock the rules read is Tokyo time; time is
    // parsed as "HH:mm:ss".
    return QDateTime(QDate(2026, 12, day), QTime::fromString(QString::fromLatin1(time), "HH:mm:ss"),
                     kTokyo);
}

// Ticks at each moment and lists the switches that change the live state,
// as a station whose StartLive and StopLive do nothing twice would: "14
// 08:00 on".
QStringList drive(CombinedSchedule& schedule, TimerSettings& timer, const StationConfig& config,
                  const QList<QDateTime>& moments, bool live = false)
{
    // Only a switch that differs from the current live state is recorded: an every-day 08:00 start
    // answered on each of the 60 ticks from 08:00:00 to 08:00:59 appears once, as "14 08:00 on".
    QStringList seen;
    for (const QDateTime& now : moments) {
        for (const auto change : schedule.tick(timer, config, now)) {
            // Any switch other than StartLive counts as off.
            const bool on = change == CombinedSchedule::Switch::StartLive;
            if (on != live)
                seen << now.toString(QStringLiteral("dd HH:mm ")) + (on ? "on" : "off");
            live = on;
        }
    }
    return seen;
}

// One tick a second from `from` for `minutes` minutes.
QList<QDateTime> everySecond(const QDateTime& from, int minutes)
{
    QList<QDateTime> moments;
    // The range includes `from` and stops one second short of from plus the minutes: 17 * 60
    // minutes from 05:00:00 gives 61200 ticks, the last at 21:59:59.
    for (int s = 0; s < minutes * 60; ++s)
        moments << from.addSecs(s);
    return moments;
}

class CombinedScheduleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The previous sink is kept so TearDown can restore it for the tests that follow.
        m_previousSink = EventLog::setSink([this](const QString& line) { m_log << line; });
    }
    void TearDown() override { EventLog::setSink(m_previousSink); }

    QStringList m_log;

private:
    EventLog::Sink m_previousSink;
};

struct CombinationCase
{
    const char* name;
    TimerSettings timer;
    const char* weekly;
    QStringList expected;
};

// A day from 05:00 to 22:00, one tick a second.
TEST_F(CombinedScheduleTest, TimerOrRules)
{
    // The expected lists show the station live while the timer or the rules say on: a timer of
    // 07:00-10:00 with rules of 09:00-12:00 gives a single span from 07:00 to 12:00.
    const CombinationCase cases[] = {
        {"the timer alone, as it always switched",
         everyDay("08:00", "17:00"),
         "",
         {"14 08:00 on", "14 17:00 off"}},
        {"the rules alone",
         noTimer(),
         "Mon 09:00-12:00, 13:00-15:30",
         {"14 09:00 on", "14 12:00 off", "14 13:00 on", "14 15:30 off"}},
        {"the timer's off waits while the rules say on",
         everyDay("07:00", "10:00"),
         "Mon 09:00-12:00",
         {"14 07:00 on", "14 12:00 off"}},
        {"the rules' end waits while the timer says on",
         everyDay("10:00", "20:00"),
         "Mon 09:00-12:00",
         {"14 09:00 on", "14 20:00 off"}},
        {"the timer's off after the rules' end switches off",
         everyDay("10:00", "11:00"),
         "Mon 09:00-12:00",
         {"14 09:00 on", "14 12:00 off"}},
        {"rules and timer apart",
         everyDay("18:00", "19:00"),
         "Mon 06:00-07:00",
         {"14 06:00 on", "14 07:00 off", "14 18:00 on", "14 19:00 off"}},
    };
    for (const CombinationCase& c : cases) {
        SCOPED_TRACE(c.name);
        CombinedSchedule schedule;
        // drive takes the timer by non-const reference, so each case passes its own copy and the
        // const case array is not touched.
        TimerSettings timer = c.timer;
        EXPECT_EQ(
            drive(schedule, timer, weekly(c.weekly), everySecond(at(14, "05:00:00"), 17 * 60)),
            c.expected);
    }
}

// The timer's moment matches on every tick of its minute, as it always did:
// without rules each of those ticks still answers with a start.
TEST_F(CombinedScheduleTest, WithoutRulesTheTimerSwitchesAsBefore)
{
    CombinedSchedule schedule;
    // a and b are separate copies, so the two schedules never share a timer; with an empty
    // StationConfig the two switch lists are compared on each of 180 ticks, from 07:59:00 to
    // 08:01:59.
    Schedule timerAlone;
    TimerSettings a = everyDay("08:00", "08:01");
    TimerSettings b = a;
    for (const QDateTime& now : everySecond(at(14, "07:59:00"), 3))
        EXPECT_EQ(schedule.tick(a, StationConfig(), now), timerAlone.tick(b, now));
}

struct JumpCase
{
    const char* name;
    QList<QDateTime> moments;
    QStringList expected;
};

// The rules are judged from the wall clock of each tick: a clock set
// forward past an on or off time switches once; one set back is judged by
// the time it shows.
TEST_F(CombinedScheduleTest, ClockJumps)
{
    // With the window 09:00-12:00, two ticks that both fall outside it give no switch at all, and
    // a tick on the next day at 10:00 is inside Tuesday's window, so the state stays on.
    const JumpCase cases[] = {
        {"forward past the start",
         {at(14, "08:59:58"), at(14, "10:30:00"), at(14, "10:30:01")},
         {"14 10:30 on"}},
        {"forward past the end",
         {at(14, "10:00:00"), at(14, "12:45:00"), at(14, "12:45:01")},
         {"14 10:00 on", "14 12:45 off"}},
        {"forward over a whole window", {at(14, "08:00:00"), at(14, "13:00:00")}, {}},
        {"back before the start and forward again",
         {at(14, "09:00:05"), at(14, "08:59:30"), at(14, "09:00:00"), at(14, "09:00:01")},
         {"14 09:00 on", "14 08:59 off", "14 09:00 on"}},
        {"a second back inside the window",
         {at(14, "10:00:00"), at(14, "09:59:59")},
         {"14 10:00 on"}},
        {"a day forward into the same window",
         {at(14, "10:00:00"), at(15, "10:00:00")},
         {"14 10:00 on"}},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        CombinedSchedule schedule;
        TimerSettings timer = noTimer();
        EXPECT_EQ(drive(schedule, timer, weekly("Mon-Fri 09:00-12:00"), c.moments), c.expected);
    }
}

// Daylight-saving changes are clock changes too: the rules read the wall
// clock, so a window inside the skipped hour ends at the first minute after
// it, and one inside the repeated hour runs twice.
TEST_F(CombinedScheduleTest, DaylightSavingChanges)
{
    const QTimeZone london("Europe/London");
    // The lambda hides the outer drive, and its weekly parameter hides the helper function, so
    // ::weekly reaches the helper.
    const auto drive = [&london](const char* weekly, const QDate& date) {
        CombinedSchedule schedule;
        TimerSettings timer = noTimer();
        const StationConfig config = ::weekly(weekly);
        QStringList seen;
        bool live = false;
        const QDateTime from(date, QTime(0, 0), london);
        // addSecs counts elapsed seconds, so the wall clock skips or repeats an hour over a
        // daylight-saving change; four hours of 20-second ticks start at local midnight.
        for (QDateTime now = from; now < from.addSecs(4 * 3600); now = now.addSecs(20)) {
            for (const auto change : schedule.tick(timer, config, now)) {
                const bool on = change == CombinedSchedule::Switch::StartLive;
                if (on != live)
                    seen << now.toString(QStringLiteral("HH:mm t ")) + (on ? "on" : "off");
                live = on;
            }
        }
        return seen;
    };
    // The window 00:30-01:30 lies partly in the skipped hour; the first tick after the jump reads
    // 02:00 BST and switches off.
    EXPECT_EQ(drive("Sun 00:30-01:30", QDate(2027, 3, 28)),
              QStringList({"00:30 GMT on", "02:00 BST off"}));
    EXPECT_EQ(drive("Sun 01:15-01:45", QDate(2026, 10, 25)),
              QStringList({"01:15 BST on", "01:45 BST off", "01:15 GMT on", "01:45 GMT off"}));
}

TEST_F(CombinedScheduleTest, NextSwitch)
{
    CombinedSchedule schedule;
    TimerSettings timer = everyDay("20:00", "21:00");
    const StationConfig config = weekly("Mon-Fri 09:00-12:00");
    // nextSwitch is given no config; it looks ahead with the rules from this tick, and the
    // never-ticked `nothing` below, with no timer either, finds no switch.
    schedule.tick(timer, config, at(18, "10:00:00"));

    // The last argument is the current live state: while live, the next switch is the rules' 12:00
    // off; after 12:00 and not live, it is the timer's 20:00 on.
    auto next = schedule.nextSwitch(timer, at(18, "10:00:30"), true);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->when, at(18, "12:00:00"));
    EXPECT_FALSE(next->on);
    next = schedule.nextSwitch(timer, at(18, "12:00:10"), false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->when, at(18, "20:00:00"));
    EXPECT_TRUE(next->on);
    // Over the weekend: Friday 21:00 off, next on is Monday 09:00.
    next = schedule.nextSwitch(timer, at(18, "21:00:10"), false);
    ASSERT_TRUE(next);
    // The expected switch is the next day's 20:00, from the every-day timer.
    EXPECT_EQ(next->when, at(19, "20:00:00"));

    CombinedSchedule rulesOnly;
    TimerSettings none = noTimer();
    rulesOnly.tick(none, config, at(18, "13:00:00"));
    // Rules only, after the Friday window: the next on is Monday's 09:00, day 21.
    next = rulesOnly.nextSwitch(none, at(18, "13:00:00"), false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->when, at(21, "09:00:00"));

    CombinedSchedule nothing;
    EXPECT_FALSE(nothing.nextSwitch(none, at(18, "13:00:00"), false));
    // The look-ahead leaves the log to the real ticks.
    EXPECT_FALSE(m_log.join('\n').contains(QStringLiteral("20:00")));
}

TEST_F(CombinedScheduleTest, BadRuleIsLoggedOnceAndLeftOut)
{
    CombinedSchedule schedule;
    TimerSettings timer = noTimer();
    StationConfig config = weekly("Mon 09:00-12:00");
    // Two minutes of ticks with this days-off value must give one log line, and the weekly rule
    // keeps working without it.
    config.scheduleDaysOff = QStringLiteral("12/32");
    drive(schedule, timer, config, everySecond(at(14, "08:59:00"), 2));
    EXPECT_EQ(m_log.filter(QStringLiteral("schedule rule left out: schedule/days_off")).size(), 1);
    EXPECT_EQ(schedule.rules().isOn(at(14, "09:00:00")), true);
}

TEST_F(CombinedScheduleTest, PreviewLines)
{
    StationConfig config;
    config.scheduleLatitude = QStringLiteral("35.6895");
    config.scheduleLongitude = QStringLiteral("139.6917");
    config.scheduleSun = QStringLiteral("sunrise-30 sunset+30");
    config.scheduleWeekly = QStringLiteral("Mon-Sat 00:00-24:00");
    config.scheduleDaysOff = QStringLiteral("12/31-1/3");
    CombinedSchedule schedule;
    // setRules loads the rules without a tick, for the preview alone.
    schedule.setRules(config);
    TimerSettings timer = everyDay("12:00", "13:00");
    QStringList lines;
    for (const auto& day : SchedulePreview::days(schedule, timer, at(19, "00:00:00"), 3))
        lines << SchedulePreview::line(day);
    // Saturday's on 06:16 is sunrise 06:46 minus 30 minutes, and its off 17:00 is sunset 16:30
    // plus 30; Sunday has no weekly rule, so only the timer's 12:00-13:00 is shown.
    EXPECT_EQ(lines.join('\n').toStdString(),
              QStringList({
                              "2026-12-19 Sat  sunrise 06:46  sunset 16:30  on 06:16 off 17:00",
                              "2026-12-20 Sun  sunrise 06:46  sunset 16:31  on 12:00 off 13:00",
                              "2026-12-21 Mon  sunrise 06:47  sunset 16:31  on 06:17 off 17:01",
                          })
                  .join('\n')
                  .toStdString());
    // A default-constructed event is rendered as "none".
    const auto polar = SchedulePreview::eventText(SunTimes::Event{}, QDate(2026, 12, 21));
    EXPECT_EQ(polar, QStringLiteral("none"));
}

} // namespace
