// halvex-settings against the schedule rules: the day lines of `schedule`,
// and `set` and `check` refusing a rule the station could not read.
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "station/settings/TimerSettings.h"
#include "tests/support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The same wrapper as in the other settings test: the tool path and a 30000 ms limit.
ToolRun runTool(const QStringList& arguments)
{
    return runTool(QStringLiteral(HALVEX_SETTINGS_TOOL), arguments, 30000);
}

class ScheduleCommandTest : public ::testing::Test
{
protected:
    // Creates the data directory and sets TZ. The previous value is saved so TearDown can put it
    // back.
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(QDir().mkpath(m_data));
        // The tool reads the station's clock; the lines below are Tokyo's.
        m_previousZone = qgetenv("TZ");
        qputenv("TZ", "Asia/Tokyo");
    }
    void TearDown() override
    {
        // A null saved value means TZ was unset before the test, so it is removed again rather
        // than set to empty. Later tests in the process then see their own zone.
        if (m_previousZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_previousZone);
    }

    QStringList inData(QStringList arguments) const
    {
        return QStringList{QStringLiteral("--data-dir"), m_data} + arguments;
    }

    // Latitude and longitude are given as text. The sunrise and sunset times expected below depend
    // on them together with TZ. Empty rules are written as given.
    void writeRules(const QString& weekly, const QString& sun, const QString& daysOff)
    {
        StationConfig config;
        config.scheduleLatitude = QStringLiteral("35.6895");
        config.scheduleLongitude = QStringLiteral("139.6917");
        config.scheduleWeekly = weekly;
        config.scheduleSun = sun;
        config.scheduleDaysOff = daysOff;
        ASSERT_TRUE(config.write(m_data));
    }

    // Both flags are set to 1 and the date and loop fields are left as placeholders, so only the
    // on and off times matter.
    void writeTimer(const char* on, const char* off)
    {
        TimerSettings timer;
        timer.OnDay = timer.OffDay = QStringLiteral("__/__/__");
        timer.OnTime = QString::fromLatin1(on);
        timer.OffTime = QString::fromLatin1(off);
        timer.LoopTime = timer.LoopIntervalTime = QStringLiteral("__");
        timer.OnTimerActive = 1;
        timer.EveryDayTimerActive = 1;
        ASSERT_TRUE(SettingsStore(m_data).writeTimer(timer));
    }

    QTemporaryDir m_temp;
    QString m_data = m_temp.filePath(QStringLiteral("station"));
    QByteArray m_previousZone;
};

// Weekdays in daylight, the new year off, and a daily timer at noon that
// still runs on the days off.
TEST_F(ScheduleCommandTest, OneLineADay)
{
    // Tracing 2026-12-30, a Wednesday: sunrise-30 gives 06:20, earlier than the 07:00 window
    // start, so on is 07:00. Sunset+30 gives 17:07, earlier than 18:00, so off is 17:07. From
    // 12/31 through 1/3 the days off drop the rules and only the noon timer runs. On 2027-01-04,
    // off is 16:41+30 = 17:11. On ruled days, the timer does not appear at all.
    writeRules(QStringLiteral("Mon-Fri 07:00-18:00"), QStringLiteral("sunrise-30 sunset+30"),
               QStringLiteral("12/31-1/3"));
    writeTimer("12:00", "12:30");
    const ToolRun run = runTool(
        inData({QStringLiteral("schedule"), QStringLiteral("--from"), QStringLiteral("2026-12-30"),
                QStringLiteral("--days"), QStringLiteral("6")}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              "2026-12-30 Wed  sunrise 06:50  sunset 16:37  on 07:00 off 17:07\n"
              "2026-12-31 Thu  sunrise 06:51  sunset 16:37  on 12:00 off 12:30\n"
              "2027-01-01 Fri  sunrise 06:51  sunset 16:38  on 12:00 off 12:30\n"
              "2027-01-02 Sat  sunrise 06:51  sunset 16:39  on 12:00 off 12:30\n"
              "2027-01-03 Sun  sunrise 06:51  sunset 16:40  on 12:00 off 12:30\n"
              "2027-01-04 Mon  sunrise 06:51  sunset 16:41  on 07:00 off 17:11\n");
    // A run that succeeds prints nothing on standard error.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST_F(ScheduleCommandTest, WithoutAPlaceAndWithoutRules)
{
    StationConfig config;
    config.scheduleWeekly = QStringLiteral("Sat 22:00-02:00");
    ASSERT_TRUE(config.write(m_data));
    const ToolRun run = runTool(
        inData({QStringLiteral("schedule"), QStringLiteral("--from"), QStringLiteral("2026-12-19"),
                QStringLiteral("--days"), QStringLiteral("2")}));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The window crosses midnight: "on" is printed on Saturday and "off" on Sunday's line. With no
    // place set, the sun's times show as "-".
    EXPECT_EQ(run.out.toStdString(), "2026-12-19 Sat  sunrise -  sunset -  on 22:00\n"
                                     "2026-12-20 Sun  sunrise -  sunset -  off 02:00\n");

    // Without halvex3.conf, and with no timer written in this test, the day has no rules at all:
    // "off all day".
    QFile::remove(m_data + QStringLiteral("/halvex3.conf"));
    const ToolRun none = runTool(
        inData({QStringLiteral("schedule"), QStringLiteral("--from"), QStringLiteral("2026-12-19"),
                QStringLiteral("--days"), QStringLiteral("1")}));
    EXPECT_EQ(none.out.toStdString(), "2026-12-19 Sat  sunrise -  sunset -  off all day\n");
}

// One refused rule: the key it is set under, the value, and a part of the reason expected on
// standard error.
struct BadRule
{
    const char* key;
    const char* value;
    const char* message;
};

// A rule the station could not read is refused with its reason, and the
// file keeps what it had.
TEST_F(ScheduleCommandTest, SetRefusesABadRule)
{
    writeRules(QStringLiteral("Mon 08:00-09:00"), QString(), QString());
    // "8-18" is not written as clock times, a sun rule of one event alone is refused, and month 12
    // has no day 32.
    const BadRule cases[] = {
        {"schedule/weekly", "Mon-Fri 8-18", "is not a window of the clock"},
        {"schedule/sun", "sunrise+30", "from a morning event"},
        {"schedule/days_off", "12/32", "does not exist"},
    };
    for (const BadRule& c : cases) {
        SCOPED_TRACE(c.key);
        const ToolRun run =
            runTool(inData({QStringLiteral("set"), QStringLiteral("halvex3.conf"),
                            QString::fromLatin1(c.key), QString::fromLatin1(c.value)}));
        EXPECT_EQ(run.exitCode, 1);
        // Each refusal starts with the key and ": ", then gives the reason.
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.key) + QStringLiteral(": ")))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.message))) << run.err.toStdString();
    }
    // The three refused rules left the weekly rule as writeRules stored it. A valid sun rule
    // afterwards is still accepted and stored.
    EXPECT_EQ(StationConfig::read(m_data).scheduleWeekly, QStringLiteral("Mon 08:00-09:00"));
    EXPECT_EQ(runTool(inData({QStringLiteral("set"), QStringLiteral("halvex3.conf"),
                              QStringLiteral("schedule/sun"), QStringLiteral("dawn dusk")}))
                  .exitCode,
              0);
    EXPECT_EQ(StationConfig::read(m_data).scheduleSun, QStringLiteral("dawn dusk"));
}

TEST_F(ScheduleCommandTest, CheckNamesARuleTheStationLeavesOut)
{
    StationConfig config;
    config.scheduleSun = QStringLiteral("sunrise sunset");
    ASSERT_TRUE(config.write(m_data));
    QFile file(m_data + QStringLiteral("/halvex3.conf"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // An appended [schedule] section gives a window that starts and ends at the same time. The sun
    // rule comes with no place set, so check must name both.
    file.write("[schedule]\nweekly=Mon 08:00-08:00\n");
    file.close();
    const ToolRun run = runTool(inData({QStringLiteral("check")}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("schedule/weekly: \"Mon 08:00-08:00\": the "
                                                "window 08:00-08:00 is empty")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("schedule/sun: the sun's times need")))
        << run.out.toStdString();
}

TEST_F(ScheduleCommandTest, BadArgumentsAreUsageErrors)
{
    // Each of these exits 2 with the usage: zero days, month 13, --from without a date, and a --to
    // option.
    const QStringList bad[] = {
        {QStringLiteral("schedule"), QStringLiteral("--days"), QStringLiteral("0")},
        {QStringLiteral("schedule"), QStringLiteral("--from"), QStringLiteral("2026-13-01")},
        {QStringLiteral("schedule"), QStringLiteral("--from")},
        {QStringLiteral("schedule"), QStringLiteral("--to"), QStringLiteral("2026-12-01")},
    };
    for (const QStringList& arguments : bad) {
        const ToolRun run = runTool(inData(arguments));
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage: halvex-settings")));
    }
}

} // namespace
