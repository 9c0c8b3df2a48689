/*
 * Tests ScheduleRules, which is built from a StationConfig's weekly windows, sun events and days
 * off and then answers isOn for a wall-clock moment. It also covers onDuring for a polar day, the
 * static check() that validates one settings key and value, and problems()/isActive() when rules
 * cannot be used. Most cases are tables: each holds a config and the expected on or off state at
 * listed Tokyo times. Each loop builds the rules once per case and checks every moment, with
 * traces naming the case and the time.
 */
#include "station/schedule/ScheduleRules.h"

#include "station/settings/StationConfig.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Every moment in the tables is read in this zone, so the clock times and sun times in the cases
// are Tokyo local times.
const QTimeZone kTokyo("Asia/Tokyo");

// Parses "yyyy-MM-dd HH:mm" and rebuilds the same date and time in Tokyo, so the written
// wall-clock time is kept and not converted from the machine's zone.
QDateTime tokyo(const char* text)
{
    // A text that does not parse gives an invalid date or time here, which the ASSERT in the table
    // loop reports.
    return QDateTime(QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm").date(),
                     QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm").time(),
                     kTokyo);
}

// The default place is Tokyo. Empty sun and days-off texts leave only the weekly rule, and empty
// latitude and longitude model a station with no place.
StationConfig rules(const char* weekly, const char* sun = "", const char* daysOff = "",
                    const char* latitude = "35.6895", const char* longitude = "139.6917")
{
    StationConfig config;
    config.scheduleWeekly = QString::fromUtf8(weekly);
    config.scheduleSun = QString::fromUtf8(sun);
    config.scheduleDaysOff = QString::fromUtf8(daysOff);
    config.scheduleLatitude = QString::fromLatin1(latitude);
    config.scheduleLongitude = QString::fromLatin1(longitude);
    return config;
}

// One expected on or off state at one Tokyo wall-clock time in the helper's text format.
struct Moment
{
    const char* at;
    bool on;
};

struct RulesCase
{
    const char* name;
    StationConfig config;
    std::vector<Moment> moments;
};

// 2026-12-14 is a Monday; 2026-12-20 a Sunday.
TEST(ScheduleRulesTest, WindowsSunAndDaysOffCombine)
{
    // Windows are half-open. With "Mon-Fri 08:00-18:00" on Monday 2026-12-14, 08:00 and 17:59 are
    // on and 18:00 is off. Rules intersect: with a 07:00 weekday start and a 06:47 sunrise, 06:59
    // is off and 07:00 is on. The sunset itself, 16:31, is already off.
    const RulesCase cases[] = {
        {"weekdays, end excluded",
         rules("Mon-Fri 08:00-18:00"),
         {{"2026-12-14 07:59", false},
          {"2026-12-14 08:00", true},
          {"2026-12-14 17:59", true},
          {"2026-12-14 18:00", false},
          {"2026-12-19 12:00", false},
          {"2026-12-18 12:00", true}}},
        {"two windows a day and a second item",
         rules("Mon-Fri 08:00-12:00, 13:00-18:00; Sat 10:00-16:00"),
         {{"2026-12-15 12:30", false},
          {"2026-12-15 13:00", true},
          {"2026-12-19 09:59", false},
          {"2026-12-19 10:00", true},
          {"2026-12-20 12:00", false}}},
        {"across midnight into the next day",
         rules("Fri 22:00-02:00"),
         {{"2026-12-18 21:59", false},
          {"2026-12-18 23:30", true},
          {"2026-12-19 01:59", true},
          {"2026-12-19 02:00", false},
          {"2026-12-14 01:00", false}}},
        {"across the week's end: Sunday night into Monday",
         rules("Sun 23:00-01:00"),
         {{"2026-12-20 23:00", true}, {"2026-12-21 00:59", true}, {"2026-12-21 01:00", false}}},
        {"a day range over the week's end, to 24:00",
         rules("fri-mon 20:00-24:00"),
         {{"2026-12-20 23:59", true},
          {"2026-12-21 20:00", true},
          {"2026-12-22 20:00", false},
          {"2026-12-18 20:00", true}}},
        {"sun alone, with offsets (Tokyo 12-21: 06:47 to 16:31)",
         rules("", "sunrise-30 sunset+30"),
         {{"2026-12-21 06:16", false},
          {"2026-12-21 06:17", true},
          {"2026-12-21 17:00", true},
          {"2026-12-21 17:01", false}}},
        {"weekly and sun intersect",
         rules("Mon-Fri 07:00-18:00", "sunrise sunset"),
         {{"2026-12-21 07:00", true},
          {"2026-12-21 06:59", false},
          {"2026-12-21 06:47", false},
          {"2026-12-21 07:10", true},
          {"2026-12-21 16:31", false},
          {"2026-12-20 12:00", false}}},
        {"civil dawn and dusk",
         rules("", "dawn dusk"),
         {{"2026-12-21 06:17", false}, {"2026-12-21 06:18", true}, {"2026-12-21 17:00", false}}},
        {"days off: a yearly range over the new year",
         rules("Mon-Sun 00:00-24:00", "", "12/31-1/3, 2027-05-05"),
         {{"2026-12-30 23:59", true},
          {"2026-12-31 00:00", false},
          {"2027-01-01 12:00", false},
          {"2027-01-03 23:59", false},
          {"2027-01-04 00:00", true},
          {"2027-05-05 12:00", false},
          {"2028-05-05 12:00", true},
          {"2027-12-31 12:00", false}}},
        {"a day off cuts a window over midnight at the date",
         rules("Fri 22:00-02:00", "", "2026-12-19"),
         {{"2026-12-18 23:00", true}, {"2026-12-19 00:00", false}}},
        {"a dated range",
         rules("Mon-Sun 09:00-17:00", "", "2026-12-24..2026-12-26"),
         {{"2026-12-23 12:00", true},
          {"2026-12-24 12:00", false},
          {"2026-12-26 12:00", false},
          {"2026-12-27 12:00", true}}},
        {"days off alone switch nothing on", rules("", "", "12/31"), {{"2026-12-21 12:00", false}}},
        {"a sun rule without a place is left out; the weekly rule holds",
         rules("Mon 08:00-09:00", "sunrise sunset", "", "", ""),
         {{"2026-12-14 08:30", true}, {"2026-12-14 12:00", false}}},
    };
    // Each case is traced by name and each moment by its text, so a failure shows which table row
    // broke.
    for (const RulesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Inside the loop this local shadows the rules() helper, which is only needed when the
        // table is built.
        const ScheduleRules rules(c.config);
        for (const Moment& moment : c.moments) {
            SCOPED_TRACE(moment.at);
            const QDateTime at = tokyo(moment.at);
            // ASSERT stops the whole test on a bad time text, so a mistyped moment cannot pass as
            // an expected off.
            ASSERT_TRUE(at.isValid());
            EXPECT_EQ(rules.isOn(at), moment.on);
        }
    }
}

// At 69.6 degrees north the sun stays up all day at midsummer and never rises at midwinter. The
// offset sun rule is therefore on at every tested hour in June and off at every tested hour in
// December.
TEST(ScheduleRulesTest, PolarDayIsAWholeDayAndPolarNightNone)
{
    const QTimeZone oslo("Europe/Oslo");
    const ScheduleRules tromso(rules("", "sunrise-30 sunset+30", "", "69.6492", "18.9553"));
    for (const char* time : {"00:00", "03:00", "12:00", "23:59"}) {
        SCOPED_TRACE(time);
        EXPECT_TRUE(
            tromso.isOn(QDateTime(QDate(2026, 6, 21), QTime::fromString(time, "HH:mm"), oslo)));
        EXPECT_FALSE(
            tromso.isOn(QDateTime(QDate(2026, 12, 21), QTime::fromString(time, "HH:mm"), oslo)));
    }
    // A whole polar day is a single interval from the start of the date to the start of the next
    // date, not two touching pieces.
    EXPECT_EQ(tromso.onDuring(QDate(2026, 6, 21), oslo),
              QList<WallClock::Interval>({{WallClock::dayStart(QDate(2026, 6, 21)),
                                           WallClock::dayStart(QDate(2026, 6, 22))}}));
    // Civil twilight at noon of the polar night: dawn to dusk is a window.
    const ScheduleRules twilight(rules("", "dawn dusk", "", "69.6492", "18.9553"));
    EXPECT_TRUE(twilight.isOn(QDateTime(QDate(2026, 12, 21), QTime(12, 0), oslo)));
    // 08:00 on the polar-night date comes before civil dawn, so the twilight window is closed.
    EXPECT_FALSE(twilight.isOn(QDateTime(QDate(2026, 12, 21), QTime(8, 0), oslo)));
}

// A sunset after midnight (Reykjavik at midsummer) keeps the window open
// into the next date.
TEST(ScheduleRulesTest, SunWindowRunsPastMidnight)
{
    const QTimeZone reykjavik("Atlantic/Reykjavik");
    // The variable being declared is already in scope in its own initializer, so ::rules is needed
    // to reach the helper function.
    const ScheduleRules rules(::rules("", "sunrise sunset", "", "64.1466", "-21.9426"));
    // 00:02 on 6/22 still lies in the window opened by the sunrise of 6/21, 01:00 lies between
    // that sunset and the next sunrise, and 03:00 is after the next sunrise.
    EXPECT_TRUE(rules.isOn(QDateTime(QDate(2026, 6, 22), QTime(0, 2), reykjavik)));
    EXPECT_FALSE(rules.isOn(QDateTime(QDate(2026, 6, 22), QTime(1, 0), reykjavik)));
    EXPECT_TRUE(rules.isOn(QDateTime(QDate(2026, 6, 22), QTime(3, 0), reykjavik)));
}

struct CheckCase
{
    const char* key;
    const char* value;
    // Only a fragment is matched, so the full message wording can change around it.
    const char* error; // a part of the message; nullptr when sound
};

TEST(ScheduleRulesTest, CheckSaysWhatIsWrong)
{
    // Accepted forms include lower-case and comma-separated days, single-digit hours, 24:00 as an
    // end, and "2/29" as a yearly day. "2027-02-29" is rejected because 2027 is not a leap year. A
    // trailing "; " leaves an empty item that is reported, and a key that is not a schedule key is
    // always accepted.
    const CheckCase cases[] = {
        {"schedule/weekly", "", nullptr},
        {"schedule/weekly", "Mon-Fri 08:00-18:00; Sat 10:00-16:00", nullptr},
        {"schedule/weekly", "mon,wed,fri 08:00-12:00,13:00-24:00", nullptr},
        {"schedule/weekly", "Mon-Fri 8:00-18:00", nullptr},
        {"schedule/weekly", "Mon-Fry 08:00-18:00", "\"Mon-Fry\" is not a day"},
        {"schedule/weekly", "Mon-Fri 08:00-25:00", "is not a window of the clock"},
        {"schedule/weekly", "Mon 08:00-08:00", "is empty"},
        {"schedule/weekly", "08:00-18:00", "write days and times"},
        {"schedule/weekly", "Mon 24:00-02:00", "is not a window"},
        {"schedule/sun", "sunrise-30 sunset+30", nullptr},
        {"schedule/sun", "DAWN dusk+15", nullptr},
        {"schedule/sun", "sunset sunrise", "from a morning event"},
        {"schedule/sun", "sunrise-800 sunset", "at most 720 minutes"},
        {"schedule/sun", "noon", "from a morning event"},
        {"schedule/days_off", "12/31-1/3, 2027-05-05", nullptr},
        {"schedule/days_off", "2/29", nullptr},
        {"schedule/days_off", "2027-08-13..2027-08-16; ", "is not a day off"},
        {"schedule/days_off", "2027-08-13..2027-08-16", nullptr},
        {"schedule/days_off", "2/30", "does not exist"},
        {"schedule/days_off", "2027-02-29", "does not exist"},
        {"schedule/days_off", "2027-08-16..2027-08-13", "ends before it begins"},
        {"schedule/days_off", "christmas", "is not a day off"},
        {"upload/ftp_tls", "anything", nullptr},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // check is static and needs no config: one key and its text in, an empty string back when
        // the text is sound.
        const QString error =
            ScheduleRules::check(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        if (!c.error) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        } else {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
        }
    }
}

TEST(ScheduleRulesTest, BadRulesAreLeftOutAndSaid)
{
    // The weekly text has impossible hours and the sun rule has no place, so both are left out and
    // neither rule is usable.
    const ScheduleRules rules(::rules("Mon 25:00-26:00", "sunrise sunset", "", "", ""));
    // Problems come in the order weekly, then sun. The first is prefixed with its key, and the
    // second names the missing latitude setting.
    ASSERT_EQ(rules.problems().size(), 2);
    EXPECT_TRUE(rules.problems()[0].startsWith(QStringLiteral("schedule/weekly: ")));
    EXPECT_TRUE(rules.problems()[1].contains(QStringLiteral("schedule/latitude")));
    EXPECT_FALSE(rules.isActive());
}

} // namespace
