// The live cycle without the main window: ticks, the grid of the period, a
// stop during a shot, a period of 0, the schedule, and the upload run on the
// internet channel, against a view that records what it was told.
#include "station/core/LiveStation.h"

#include "base/EventLog.h"
#include "base/WindowTimer.h"
#include "capture/BmpWriter.h"
#include "capture/ShotSource.h"
#include "station/settings/SettingsStore.h"
#include "station/settings/StationConfig.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/RecordingTransport.h"
#include "tests/support/SampleSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// What the cycle showed, in order, and the answers a window would give.
class RecordingView : public LiveStationView
{
public:
    void showLive(bool live) override { events << (live ? "live on" : "live off"); }
    void showShooting(bool shooting) override { events << (shooting ? "shooting" : "shot done"); }
    void liveStartedBySchedule() override { events << "schedule"; }
    void liveRefused(const QString& reason) override { refusals << reason; }
    int selectedReduction() const override { return 0; }
    QString location() const override { return QStringLiteral("  駅前"); }
    bool stopOnErrorChecked() const override { return stopOnError; }

    bool stopOnError = false;
    QStringList events;
    QStringList refusals;
};

// A camera whose frame the test decides; duringSave runs inside the save,
// as events do while a real save or upload waits.
class ScriptedCamera : public ShotSource
{
public:
    bool SaveFrameAsBitmap(const QString& path, QString* error, SavedFrame* saved,
                           AtomicFile::Durability durability) override
    {
        ++saves;
        if (duringSave)
            duringSave();
        if (!delivers) {
            if (error)
                *error = QStringLiteral("no frame");
            return false;
        }
        QImage image(32, 24, QImage::Format_RGB888);
        image.fill(Qt::darkCyan);
        const QByteArray bitmap = BmpWriter::encode(image);
        if (saved)
            saved->bitmap = bitmap;
        return AtomicFile::write(path, bitmap, 0644, error, durability);
    }
    void setFramesWanted(bool wanted) override { framesWanted = wanted; }

    bool delivers = true;
    bool framesWanted = false;
    int saves = 0;
    std::function<void()> duringSave;
};

class LiveStationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previousSink = EventLog::setSink([this](const QString& line) { m_log << line; });
    }
    void TearDown() override { EventLog::setSink(m_previousSink); }

    // A station whose settings say: this channel, these periods.
    std::unique_ptr<LiveStation> station(int channel, const QString& lan = "1000",
                                         const QString& internet = "4000")
    {
        UploadSettings upload = SampleSettings::station(m_dir.path());
        upload.Cycle_Time1 = lan;
        upload.Cycle_Time2 = internet;
        EXPECT_TRUE(SettingsStore(m_dir.path()).writeUpload(upload));
        auto live = std::make_unique<LiveStation>(m_dir.path(), m_camera, m_transport, m_view);
        live->loadUploadSettings();
        live->selectChannel(channel);
        return live;
    }

    // Live every day from 08:05 to 08:07 by the timer.
    static void onEveryDayFrom0805To0807(LiveStation& live)
    {
        TimerSettings& timer = live.state().timerSettings;
        timer.OnTimerActive = 1;
        timer.EveryDayTimerActive = 1;
        timer.OnTime = QStringLiteral("08:05");
        timer.OffTime = QStringLiteral("08:07");
    }

    int logCount(const QString& text) const
    {
        int count = 0;
        for (const QString& line : m_log)
            count += line.contains(text) ? 1 : 0;
        return count;
    }

    QTemporaryDir m_dir;
    RecordingView m_view;
    ScriptedCamera m_camera;
    RecordingTransport m_transport;
    MessageBoxRecorder m_boxes;
    QStringList m_log;
    EventLog::Sink m_previousSink;
};

TEST_F(LiveStationTest, LanTickWritesTheFilesAndUploadsNothing)
{
    auto live = station(1);
    live->StartLive();
    EXPECT_TRUE(m_camera.framesWanted);
    live->Timer2_Timer();
    EXPECT_EQ(m_view.events, QStringList({"live on", "shooting", "shot done"}));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("live.jpg"))));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("point.txt"))));
    EXPECT_TRUE(m_transport.calls.isEmpty());
    EXPECT_TRUE(live->Timer2->Enabled());
    EXPECT_FALSE(live->isShotRunning());
    EXPECT_EQ(live->state().pointInfo.CAM1_point, QStringLiteral("駅前"));
}

TEST_F(LiveStationTest, InternetTickSendsThePatternAndPoint)
{
    auto live = station(0);
    live->StartLive();
    live->Timer2_Timer();
    EXPECT_EQ(m_transport.files, QStringList({m_dir.path() + QStringLiteral("/l*.jpg"),
                                              m_dir.path() + QStringLiteral("/point.txt")}));
    EXPECT_FALSE(live->state().FTPFlag);
    EXPECT_TRUE(live->Timer2->Enabled());
}

// A camera without a fresh frame publishes nothing: the last good picture
// keeps its own time. The fault is said once, with one box, and clears with
// the next good frame; the cycle goes on throughout.
TEST_F(LiveStationTest, ACameraWithoutAFrameIsAFaultAndPublishesNothing)
{
    auto live = station(0);
    live->StartLive();
    live->Timer2_Timer();
    const QString point = m_dir.filePath(QStringLiteral("point.txt"));
    const QDateTime published = QFileInfo(point).lastModified();
    m_transport.calls.clear();

    m_camera.delivers = false;
    live->Timer2_Timer();
    live->Timer2_Timer();
    EXPECT_TRUE(m_transport.calls.isEmpty()) << "nothing is uploaded without a frame";
    EXPECT_EQ(QFileInfo(point).lastModified(), published);
    EXPECT_EQ(m_boxes.boxes.size(), 1);
    EXPECT_EQ(logCount(QStringLiteral("frame not saved: no frame")), 1);
    EXPECT_EQ(logCount(QStringLiteral("fault: camera lost since")), 1);
    EXPECT_TRUE(live->state().faults.isActive(FaultBook::Fault::CameraLost));
    EXPECT_EQ(live->status().counters.shotsRefused, 2);
    EXPECT_EQ(live->state().LIVE_Running, 1);
    EXPECT_TRUE(live->Timer2->Enabled());

    m_camera.delivers = true;
    live->Timer2_Timer();
    EXPECT_FALSE(live->state().faults.isActive(FaultBook::Fault::CameraLost));
    EXPECT_EQ(logCount(QStringLiteral("fault cleared: camera lost after")), 1);
    EXPECT_FALSE(m_transport.calls.isEmpty());
}

// A tick that comes while a shot runs is ignored; a stop then holds after it.
TEST_F(LiveStationTest, TickAndStopDuringAShot)
{
    auto live = station(1);
    live->StartLive();
    LiveStation& cycle = *live;
    m_camera.duringSave = [&cycle] {
        EXPECT_TRUE(cycle.isShotRunning());
        cycle.Timer2_Timer();
        cycle.toggleLive();
    };
    live->Timer2_Timer();
    EXPECT_EQ(m_camera.saves, 1);
    EXPECT_EQ(live->state().LIVE_Running, 0);
    EXPECT_FALSE(live->Timer2->Enabled());
    EXPECT_FALSE(live->isShotRunning());
    EXPECT_FALSE(m_camera.framesWanted);
}

// Live on a period of 0 ms would take no shot at all while it says it runs.
TEST_F(LiveStationTest, PeriodOfZeroIsRefusedWithOneLine)
{
    struct Case
    {
        const char* name;
        int channel;
        const char* expected;
    } const cases[] = {
        {"lan", 1, "live refused: the period of the LAN channel is 0 ms; set Cycle_Time1"},
        {"internet", 0,
         "live refused: the period of the internet channel is 0 ms; set Cycle_Time2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        m_view.refusals.clear();
        auto live = station(c.channel, "0", "0");
        live->toggleLive();
        EXPECT_EQ(live->state().LIVE_Running, 0);
        EXPECT_FALSE(live->Timer2->Enabled());
        EXPECT_EQ(m_view.refusals.size(), 1);
        EXPECT_EQ(logCount(QString::fromUtf8(c.expected)), 1);
        EXPECT_EQ(logCount(QStringLiteral("live on")), 0);
    }
}

// The first shot comes on the next whole multiple of the period on the wall
// clock; after a shot, the wait is what is left to the next point.
TEST_F(LiveStationTest, ShotsKeepToTheGridOfThePeriod)
{
    auto live = station(1, "1000");
    live->setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0, 250)); });
    live->StartLive();
    EXPECT_NEAR(live->Timer2->remainingTime(), 750, 30);

    live->Timer2_Timer();
    // The shot took some milliseconds; the next point is still the grid's.
    EXPECT_GT(live->Timer2->remainingTime(), 500);
    EXPECT_LE(live->Timer2->remainingTime(), 1000);
}

// A shot longer than its period gives up the points it passed, said once
// until the shots fit their period again.
TEST_F(LiveStationTest, OverrunSkipsToTheNextPointAndIsSaidOnce)
{
    auto live = station(1, "100");
    live->StartLive();
    m_camera.duringSave = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    live->Timer2_Timer();
    live->Timer2_Timer();
    EXPECT_EQ(logCount(QStringLiteral("shots take longer than the period of 100 ms")), 1);
    EXPECT_LE(live->Timer2->remainingTime(), 100);

    m_camera.duringSave = nullptr;
    live->Timer2_Timer();
    m_camera.duringSave = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    live->Timer2_Timer();
    EXPECT_EQ(logCount(QStringLiteral("shots take longer than the period")), 2);
}

// Which failures are tried again within the period, and what stop-on-error
// does once no retry is left.
TEST_F(LiveStationTest, AFailedUploadIsTriedAgainOnlyWhenItMayPass)
{
    const struct
    {
        const char* name;
        int result;
        const char* reason;
        bool stopOnError;
        bool retried;
        bool liveAfter;
    } cases[] = {
        {"connection refused", -3, "接続エラー 111", true, true, true},
        {"421 busy", -3, "接続エラー 2  421 Too many users", false, true, true},
        {"reset while sending", -4, "送信エラー  3", true, true, true},
        {"disk full", -4, "送信エラー  5  552 Disk full", false, false, true},
        {"login incorrect, stop on error", -3, "接続エラー 2  530 Login incorrect.", true, false,
         false},
        {"bad address", -1, "URLエラー", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto live = station(0, QStringLiteral("1000"), QStringLiteral("60000"));
        // Just after a whole minute: the next shot is a minute away.
        live->setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(12, 0, 0, 500)); });
        m_view.stopOnError = c.stopOnError;
        live->StartLive();
        m_transport.results = {c.result, c.result};
        m_transport.reason = QString::fromUtf8(c.reason);
        live->Timer2_Timer();
        EXPECT_EQ(live->retryPending(), c.retried);
        if (c.retried) {
            // A coarse timer may run up to 5 % short.
            EXPECT_NEAR(live->retryRemainingMs(), LiveStation::FirstRetryDelayMs, 200);
        }
        EXPECT_EQ(live->state().LIVE_Running, c.liveAfter ? 1 : 0);
        EXPECT_TRUE(live->state().faults.isActive(FaultBook::Fault::UploadsFailing));
    }
}

// Retries come after 2, 4, 8 ... (here scaled down) while they fit before
// the next shot, send the same newest files, and the first good one clears
// the fault; stop-on-error waits for the last retry.
TEST_F(LiveStationTest, RetriesBackOffAndTheFirstGoodOneClearsTheFault)
{
    auto live = station(0, QStringLiteral("1000"), QStringLiteral("2000"));
    live->setFirstRetryDelay(100);
    live->StartLive();
    m_transport.results = {-3, -3, -3, -3, -3, -3};
    m_transport.reason = QStringLiteral("接続エラー 110");
    live->Timer2_Timer();
    ASSERT_TRUE(live->retryPending());
    const QStringList shotFiles = m_transport.files;

    QElapsedTimer waited;
    waited.start();
    QList<qint64> retryTimes;
    int runs = 1;
    while (waited.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_transport.files.size() > runs * 2) {
            retryTimes << waited.elapsed();
            ++runs;
            if (runs == 2)
                m_transport.results = {0, 0};
        }
    }
    ASSERT_EQ(retryTimes.size(), 2);
    EXPECT_NEAR(retryTimes[0], 100, 60);
    EXPECT_NEAR(retryTimes[1], 300, 80);
    EXPECT_FALSE(live->retryPending()) << "a good run ends the retries";
    EXPECT_EQ(m_transport.files.mid(2, 2), shotFiles) << "a retry sends the shot's files again";
    EXPECT_FALSE(live->state().faults.isActive(FaultBook::Fault::UploadsFailing));
    EXPECT_EQ(logCount(QStringLiteral("fault: uploads failing since")), 1);
    EXPECT_EQ(logCount(QStringLiteral("fault cleared: uploads failing")), 1);
    EXPECT_EQ(live->status().counters.retries, 2);
    EXPECT_TRUE(live->status().lastGoodUpload.isValid());
    // Only the first failed run is logged transfer by transfer.
    EXPECT_EQ(logCount(QStringLiteral("result -3")), 2);
}

// Off by its schedule, the station publishes status.json with its next
// start beside the picture, so that the web page can say when it is back.
TEST_F(LiveStationTest, StatusCarriesTheNextStartAndGoesBesideThePicture)
{
    auto live = station(0);
    QDateTime now(QDate(2026, 12, 13), QTime(8, 6, 59));
    live->setClock([&now] { return now; });
    onEveryDayFrom0805To0807(*live);
    live->StartLive();
    now = now.addSecs(1);
    live->Timer1_Timer();
    ASSERT_EQ(live->state().LIVE_Running, 0);
    QCoreApplication::processEvents();

    EXPECT_EQ(m_transport.files,
              QStringList({m_dir.path() + QLatin1Char('/') + StationStatus::FileName}));
    StationStatus status;
    QString error;
    ASSERT_TRUE(StationStatus::read(m_dir.path(), &status, &error)) << error.toStdString();
    EXPECT_FALSE(status.live);
    EXPECT_TRUE(status.nextSwitchOn);
    EXPECT_EQ(status.nextSwitch, QDateTime(QDate(2026, 12, 14), QTime(8, 5)));
}

// The schedule switches through Timer1 on the station's clock.
TEST_F(LiveStationTest, EveryDayTimerSwitchesTheLiveCycle)
{
    auto live = station(1);
    QDateTime now(QDate(2026, 12, 13), QTime(8, 4, 59));
    live->setClock([&now] { return now; });
    onEveryDayFrom0805To0807(*live);

    live->Timer1_Timer();
    EXPECT_EQ(live->state().LIVE_Running, 0);
    now = now.addSecs(1);
    live->Timer1_Timer();
    EXPECT_EQ(live->state().LIVE_Running, 1);
    EXPECT_TRUE(live->Timer2->Enabled());
    EXPECT_TRUE(m_view.events.contains(QStringLiteral("schedule")));
    now = now.addSecs(120);
    live->Timer1_Timer();
    EXPECT_EQ(live->state().LIVE_Running, 0);
    EXPECT_FALSE(live->Timer2->Enabled());
}

// The archive on the internet channel: its files go one a period after the
// live picture, never when the live picture failed, and a shot an outage
// held back follows the next good live transfer.
TEST_F(LiveStationTest, ArchiveFilesFollowTheLivePictureOneAPeriod)
{
    StationConfig config;
    config.archiveEveryMinutes = 1;
    ASSERT_TRUE(config.write(m_dir.path()));
    auto live = station(0);
    QDateTime now(QDate(2026, 12, 13), QTime(7, 0, 0));
    live->setClock([&now] { return now; });
    live->StartLive();
    const QString archive = QStringLiteral("/archive/2026-12-13/");
    // What the shot at `time` sent, the pattern and point.txt as two names.
    auto shotAt = [&](int minute, int second) {
        now = QDateTime(QDate(2026, 12, 13), QTime(7, minute, second));
        m_transport.files.clear();
        live->Timer2_Timer();
        QStringList sent;
        for (const QString& file : m_transport.files)
            sent << QFileInfo(file).fileName();
        return sent;
    };
    EXPECT_EQ(shotAt(0, 0), QStringList({"l*.jpg", "point.txt", "0700.jpg"}));
    EXPECT_TRUE(m_transport.files.last().endsWith(archive + "0700.jpg"));
    EXPECT_TRUE(m_transport.urls.last().endsWith("/halvex2/archive/2026-12-13"))
        << m_transport.urls.last().toStdString();
    EXPECT_EQ(shotAt(0, 4), QStringList({"l*.jpg", "point.txt", "0700_t.jpg"}));
    EXPECT_EQ(shotAt(0, 8), QStringList({"l*.jpg", "point.txt", "index.json"}));
    EXPECT_EQ(shotAt(0, 12), QStringList({"l*.jpg", "point.txt"}));

    m_transport.results = {-3, -3};
    EXPECT_EQ(shotAt(1, 0), QStringList({"l*.jpg", "point.txt"}));
    EXPECT_EQ(shotAt(1, 4), QStringList({"l*.jpg", "point.txt", "0701.jpg"}));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath("archive/2026-12-13/0701_t.jpg")));
}

} // namespace
