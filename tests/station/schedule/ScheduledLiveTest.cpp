// The live cycle switched by the schedule over a week on a fake clock: the
// daily timer and the rules of halvex3.conf together, days off, and clocks
// that are set forward and back.
#include "base/EventLog.h"
#include "base/WindowTimer.h"
#include "capture/ShotSource.h"
#include "station/core/LiveStation.h"
#include "station/settings/SettingsStore.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/RecordingTransport.h"
#include "tests/support/SampleSettings.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

class QuietView : public LiveStationView
{
public:
    int selectedReduction() const override { return 0; }
    QString location() const override { return QString(); }
    bool stopOnErrorChecked() const override { return false; }
};

// The schedule never shoots here: a camera that is never asked.
class IdleCamera : public ShotSource
{
public:
    bool SaveFrameAsBitmap(const QString&, QString* error, SavedFrame*,
                           AtomicFile::Durability) override
    {
        if (error)
            *error = QStringLiteral("not in this test");
        return false;
    }
    void setFramesWanted(bool) override {}
};

const QTimeZone kTokyo("Asia/Tokyo");

class ScheduledLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previousSink = EventLog::setSink([this](const QString& line) { m_log << line; });
        UploadSettings upload = SampleSettings::station(m_dir.path());
        upload.Cycle_Time1 = QStringLiteral("1000");
        ASSERT_TRUE(SettingsStore(m_dir.path()).writeUpload(upload));
        m_live = std::make_unique<LiveStation>(m_dir.path(), m_camera, m_transport, m_view);
        m_live->loadUploadSettings();
        m_live->selectChannel(1);
        m_live->setClock([this] { return m_now; });

        TimerSettings& timer = m_live->state().timerSettings;
        timer.OnDay = timer.OffDay = QStringLiteral("__/__/__");
        timer.LoopTime = timer.LoopIntervalTime = QStringLiteral("__");
        timer.OnTimerActive = 1;
        timer.EveryDayTimerActive = 1;
        timer.OnTime = QStringLiteral("20:00");
        timer.OffTime = QStringLiteral("21:00");
        StationConfig& config = m_live->state().config;
        config.scheduleWeekly = QStringLiteral("Mon-Fri 09:00-12:00; Sat 23:00-01:00");
        config.scheduleDaysOff = QStringLiteral("12/17");
    }
    void TearDown() override { EventLog::setSink(m_previousSink); }

    // Ticks Timer1 at each moment and notes each change of live as
    // "12/14 09:00 on".
    void tickAt(const QDateTime& now)
    {
        m_now = now;
        const bool before = m_live->state().LIVE_Running == 1;
        m_live->Timer1_Timer();
        const bool after = m_live->state().LIVE_Running == 1;
        EXPECT_EQ(m_live->Timer2->Enabled(), after);
        if (after != before)
            m_changes << now.toString(QStringLiteral("MM/dd HH:mm ")) + (after ? "on" : "off");
    }

    void tickUntil(const QDateTime& end, int stepSeconds)
    {
        for (QDateTime now = m_now.addSecs(stepSeconds); now < end; now = now.addSecs(stepSeconds))
            tickAt(now);
    }

    QTemporaryDir m_dir;
    QuietView m_view;
    IdleCamera m_camera;
    RecordingTransport m_transport;
    MessageBoxRecorder m_boxes;
    std::unique_ptr<LiveStation> m_live;
    QDateTime m_now;
    QStringList m_changes;
    QStringList m_log;
    EventLog::Sink m_previousSink;
};

// Monday 12/14 to Monday 12/21, a tick every 7 seconds (so that ticks fall
// on every second of the minute in turn).
TEST_F(ScheduledLiveTest, AWeekOfTimerAndRules)
{
    m_now = QDateTime(QDate(2026, 12, 14), QTime(0, 0), kTokyo);
    tickAt(m_now);
    tickUntil(QDateTime(QDate(2026, 12, 21), QTime(0, 0), kTokyo), 7);
    EXPECT_EQ(m_changes, QStringList({
                             "12/14 09:00 on",
                             "12/14 12:00 off",
                             "12/14 20:00 on",
                             "12/14 21:00 off",
                             "12/15 09:00 on",
                             "12/15 12:00 off",
                             "12/15 20:00 on",
                             "12/15 21:00 off",
                             "12/16 09:00 on",
                             "12/16 12:00 off",
                             "12/16 20:00 on",
                             "12/16 21:00 off",
                             // 12/17 is a day off for the rules; the timer still runs.
                             "12/17 20:00 on",
                             "12/17 21:00 off",
                             "12/18 09:00 on",
                             "12/18 12:00 off",
                             "12/18 20:00 on",
                             "12/18 21:00 off",
                             "12/19 20:00 on",
                             "12/19 21:00 off",
                             "12/19 23:00 on",
                             "12/20 01:00 off",
                             "12/20 20:00 on",
                             "12/20 21:00 off",
                         }))
        << m_changes.join(QLatin1Char('\n')).toStdString();
}

// A live cycle started by the rules, a clock set forward past a start and
// past an end, and set back: each crossing switches once.
TEST_F(ScheduledLiveTest, ClockSetForwardAndBack)
{
    m_now = QDateTime(QDate(2026, 12, 14), QTime(8, 58), kTokyo);
    tickAt(m_now);
    // Set forward over 09:00: one start, at the first tick after.
    tickAt(QDateTime(QDate(2026, 12, 14), QTime(10, 30), kTokyo));
    tickUntil(QDateTime(QDate(2026, 12, 14), QTime(10, 32), kTokyo), 1);
    // Set back by an hour inside the window: nothing.
    tickAt(QDateTime(QDate(2026, 12, 14), QTime(9, 31), kTokyo));
    tickUntil(QDateTime(QDate(2026, 12, 14), QTime(9, 33), kTokyo), 1);
    // Set forward past 12:00: one stop.
    tickAt(QDateTime(QDate(2026, 12, 14), QTime(12, 40), kTokyo));
    tickUntil(QDateTime(QDate(2026, 12, 14), QTime(12, 42), kTokyo), 1);
    // Set back before 12:00: the window holds again.
    tickAt(QDateTime(QDate(2026, 12, 14), QTime(11, 59, 50), kTokyo));
    tickUntil(QDateTime(QDate(2026, 12, 14), QTime(12, 0, 10), kTokyo), 1);
    EXPECT_EQ(m_changes, QStringList({"12/14 10:30 on", "12/14 12:40 off", "12/14 11:59 on",
                                      "12/14 12:00 off"}));
    EXPECT_EQ(m_log.filter(QStringLiteral("live on")).size(), 2);
}

// The owner stops live by hand inside a window: the rules do not start it
// again until their next window.
TEST_F(ScheduledLiveTest, AStopByHandHoldsUntilTheNextWindow)
{
    m_now = QDateTime(QDate(2026, 12, 14), QTime(9, 0), kTokyo);
    tickAt(m_now);
    ASSERT_EQ(m_live->state().LIVE_Running, 1);
    m_live->toggleLive();
    tickUntil(QDateTime(QDate(2026, 12, 14), QTime(12, 1), kTokyo), 10);
    EXPECT_EQ(m_live->state().LIVE_Running, 0);
    tickUntil(QDateTime(QDate(2026, 12, 14), QTime(20, 1), kTokyo), 10);
    EXPECT_EQ(m_live->state().LIVE_Running, 1);
}

} // namespace
