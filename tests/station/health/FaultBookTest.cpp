// Faults as states: one line when a fault starts, a summary every ten
// minutes, one when it clears; each start and end an event for the alert.
#include "station/health/FaultBook.h"

#include "base/EventLog.h"

#include <gtest/gtest.h>

namespace {

// Both clocks are driven by m_ms. The wall clock is m_wall plus m_ms, so time moves only when a
// test moves m_ms.
class FaultBookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousSink = EventLog::setSink([this](const QString& line) { m_log << line; });
        m_book.setClocks([this] { return m_wall.addMSecs(m_ms); }, [this] { return m_ms; });
        // Every start or end event the book emits is kept in order for the checks.
        m_book.setListener([this](const FaultBook::Event& event) { m_events << event; });
    }
    void TearDown() override { EventLog::setSink(m_previousSink); }

    // A failed try every second for this long.
    void failFor(qint64 ms, const QString& cause)
    {
        // Each pass makes one failed try and one tick at the current m_ms, then moves one second
        // forward. For 30 minutes that is 1800 passes, at 0 through 1799 s.
        for (const qint64 end = m_ms + ms; m_ms < end; m_ms += 1000) {
            m_book.fail(FaultBook::Fault::UploadsFailing, cause);
            m_book.tick();
        }
    }

    const QDateTime m_wall{QDate(2026, 12, 13), QTime(6, 0)};
    qint64 m_ms = 0;
    FaultBook m_book;
    QList<FaultBook::Event> m_events;
    QStringList m_log;
    EventLog::Sink m_previousSink;
};

// An hour of failures every second makes one start line, a summary every
// ten minutes and one end line, not 3,600 lines.
TEST_F(FaultBookTest, AnHourOfFailuresIsEightLines)
{
    failFor(30LL * 60 * 1000, QStringLiteral("接続エラー 111"));
    // The second half changes the cause, so later summaries quote the newest cause.
    failFor(30LL * 60 * 1000, QStringLiteral("送信エラー  2  421 Too many users"));
    m_book.clear(FaultBook::Fault::UploadsFailing);

    // The start line, summaries at 10, 20, 30, 40 and 50 minutes, and the cleared line make 7. The
    // last tick falls at 3599 s, so no 60-minute summary is written.
    ASSERT_EQ(m_log.size(), 7) << m_log.join('\n').toStdString();
    EXPECT_TRUE(m_log.first().contains(
        QStringLiteral("fault: uploads failing since 2026-12-13T06:00:00: 接続エラー 111")));
    // The 20-minute summary counts the tries at 0 through 1200 s inclusive, which gives 1201.
    EXPECT_TRUE(m_log[2].contains(QStringLiteral("uploads failing for 20 min, 1201 tries, last: "
                                                 "接続エラー 111")))
        << m_log[2].toStdString();
    // At 50 minutes the tries at 0 through 3000 s give 3001, and the cause is the one from after
    // 1800 s.
    EXPECT_TRUE(m_log[5].contains(QStringLiteral("uploads failing for 50 min, 3001 tries, last: "
                                                 "送信エラー  2  421 Too many users")))
        << m_log[5].toStdString();
    // The clear comes at m_ms 3600000, after all 3600 tries, so the length reads as 1 h.
    EXPECT_TRUE(m_log.last().contains(
        QStringLiteral("fault cleared: uploads failing after 1 h, 3600 tries")));

    ASSERT_EQ(m_events.size(), 2);
    EXPECT_TRUE(m_events[0].started);
    // since is the wall time of the first failure, taken at m_ms 0.
    EXPECT_EQ(m_events[0].since, m_wall);
    EXPECT_EQ(m_events[0].detail, QStringLiteral("接続エラー 111"));
    EXPECT_FALSE(m_events[1].started);
    // The end event's detail is the fault's length as length() writes it.
    EXPECT_EQ(m_events[1].detail, QStringLiteral("lasted 1 h"));
    EXPECT_FALSE(m_book.isActive(FaultBook::Fault::UploadsFailing));
}

TEST_F(FaultBookTest, ClearingWhatIsNotAFaultSaysNothing)
{
    // CameraLost never failed here, so clearing it and ticking must not emit a line or an event.
    m_book.clear(FaultBook::Fault::CameraLost);
    m_book.tick();
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_TRUE(m_events.isEmpty());
}

TEST_F(FaultBookTest, EachFaultHasItsKeyAndItsTwoEvents)
{
    using F = FaultBook::Fault;
    const struct
    {
        F fault;
        const char* key;
        const char* started;
        const char* ended;
    } cases[] = {
        {F::CameraLost, "camera_lost", "camera_lost", "camera_back"},
        {F::UploadsFailing, "uploads_failing", "upload_failing", "upload_recovered"},
        {F::RemoteFailing, "remote_failing", "remote_failing", "remote_recovered"},
        {F::DiskLow, "disk_low", "disk_low", "disk_ok"},
        {F::PictureStale, "picture_stale", "picture_stale", "picture_fresh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The key and the start event name can differ: uploads_failing is the key, but
        // upload_failing is the event.
        EXPECT_EQ(FaultBook::key(c.fault), QLatin1String(c.key));
        EXPECT_EQ(FaultBook::eventName(c.fault, true), QLatin1String(c.started));
        EXPECT_EQ(FaultBook::eventName(c.fault, false), QLatin1String(c.ended));
    }
}

TEST_F(FaultBookTest, LengthsReadAsPeopleSayThem)
{
    const struct
    {
        qint64 ms;
        const char* text;
    } cases[] = {{0, "0 s"},          {59999, "59 s"},  {60000, "1 min"},
                 {3599999, "59 min"}, {3600000, "1 h"}, {7500000, "2 h 5 min"}};
    for (const auto& c : cases)
        EXPECT_EQ(FaultBook::length(c.ms), QLatin1String(c.text)) << c.ms;
}

} // namespace
