#include "station/headless/HeadlessStation.h"

#include "base/EventLog.h"
#include "base/WindowTimer.h"
#include "capture/GstCaptureBackend.h"
#include "station/headless/HeadlessRemoteControl.h"
#include "station/remote/RemoteCommand.h"
#include "station/settings/SettingsRecordFile.h"
#include "tests/support/CommandFileWriter.h"
#include "tests/support/FakeCaptureBackend.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SampleSettings.h"
#include "tests/support/SimulatorProcess.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class HeadlessStationTest : public ::testing::Test
{
protected:
    QString dataDir() const { return m_dir.path(); }
    QString file(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    void writeSettings(const ScreenSettings& screen, const QString& location = QString())
    {
        SettingsStore store(dataDir());
        UploadSettings upload = SampleSettings::station(dataDir());
        upload.Cycle_Time1 = QStringLiteral("700");
        ASSERT_TRUE(store.writeUpload(upload, nullptr));
        ASSERT_TRUE(store.writeScreen(screen, nullptr));
        PointInfo point;
        point.CAM1_point = location;
        ASSERT_TRUE(store.writePoint(point, PointKey::LocationButton, nullptr));
    }

    // GStreamer's test pattern, the last driver whatever cameras the machine has.
    static int testPatternIndex()
    {
        GstCaptureBackend probe;
        return probe.driverCount() - 1;
    }

    // The key of command.txt's first record: "No Command", "Live Stop", or
    // a visitor's ID.
    QString commandFileKey() const
    {
        const auto records = SettingsRecordFile::read(file("command.txt"));
        return records && !records->isEmpty() ? records->first().key : QString();
    }

    QTemporaryDir m_dir;
    MessageBoxRecorder m_boxes;
};

// Collects the event log for one test.
class LogLines
{
public:
    LogLines() : m_previous(EventLog::setSink([this](const QString& line) { lines << line; })) {}
    ~LogLines() { EventLog::setSink(m_previous); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    QStringList matching(const QString& text) const { return lines.filter(text); }

    QStringList lines;

private:
    EventLog::Sink m_previous;
};

} // namespace

// The choices the main window would show come from the settings files: the
// driver, the LAN channel and its period, the half-size JPEG and the
// location typed with blanks in front. The device is open only for the shot.
TEST_F(HeadlessStationTest, ShotOnTheLanUsesTheWindowsSettings)
{
    ScreenSettings screen;
    screen.DriverIndex = testPatternIndex();
    screen.NetworkChoice = 1;
    screen.JpegReduction = 1;
    writeSettings(screen, QStringLiteral("  屋上"));

    HeadlessStation station(dataDir());
    EXPECT_TRUE(m_boxes.boxes.isEmpty()) << m_boxes.texts().join('\n').toStdString();
    CaptureBackend& camera = station.capture().backend();
    EXPECT_EQ(camera.connectedDriver(), screen.DriverIndex);
    EXPECT_FALSE(camera.isDeviceOpen());
    EXPECT_EQ(station.live().state().IT_select, 1);
    EXPECT_EQ(station.live().Timer2->Interval(), 700);

    station.live().Timer2_Timer();
    EXPECT_TRUE(m_boxes.boxes.isEmpty()) << m_boxes.texts().join('\n').toStdString();
    EXPECT_FALSE(camera.isDeviceOpen());
    const QImage bitmap(file("live.bmp"));
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(QImage(file("jpgconv.jpg")).size(), bitmap.size());
    EXPECT_EQ(QImage(file("live.jpg")).size(), bitmap.size() / 2);
    EXPECT_EQ(station.live().state().pointInfo.CAM1_point, QStringLiteral("屋上"));
    PointInfo written;
    SettingsStore(dataDir()).readPoint(written);
    EXPECT_EQ(written.CAM1_point, QStringLiteral("屋上"));
}

// Live keeps the device open and the shot timer running; a close with
// nothing on its way ends the station at once and stops both.
TEST_F(HeadlessStationTest, LiveHoldsTheDeviceUntilTheClose)
{
    ScreenSettings screen;
    screen.NetworkChoice = 1;
    writeSettings(screen);
    HeadlessStation station(
        dataDir(), std::make_unique<FakeCaptureBackend>(QStringList{QStringLiteral("Camera A")}));
    CaptureBackend& camera = station.capture().backend();
    EXPECT_FALSE(camera.isDeviceOpen());

    station.startLive();
    EXPECT_EQ(station.live().state().LIVE_Running, 1);
    EXPECT_TRUE(camera.isDeviceOpen());
    EXPECT_TRUE(station.live().Timer2->Enabled());
    station.startLive(); // a second start is no toggle
    EXPECT_EQ(station.live().state().LIVE_Running, 1);

    QSignalSpy ended(&station, &HeadlessStation::ended);
    station.close();
    EXPECT_EQ(ended.size(), 1);
    EXPECT_FALSE(station.live().Timer1->Enabled());
    EXPECT_FALSE(station.live().Timer2->Enabled());
}

// What the window would report as "画面情報を取得できませんでした。" is
// reported the same way, and the defaults stay: the first driver that
// connects, the LAN channel.
TEST_F(HeadlessStationTest, BadScreenSettingsAreReportedAndDefaultsKept)
{
    const struct
    {
        const char* name;
        int driver;
        int network;
        int reduction;
    } rows[] = {
        {"unplugged driver", 0, 1, 0},
        {"channel out of range", 1, 5, 0},
        {"size out of range", 1, 1, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenSettings screen;
        screen.DriverIndex = row.driver;
        screen.NetworkChoice = row.network;
        screen.JpegReduction = row.reduction;
        writeSettings(screen);
        m_boxes.boxes.clear();
        HeadlessStation station(
            dataDir(),
            std::make_unique<FakeCaptureBackend>(
                QStringList{QStringLiteral("Gone"), QStringLiteral("Camera B")}, QSet<int>{0}));
        EXPECT_EQ(m_boxes.count(QStringLiteral("画面情報を取得できませんでした。")), 1);
        EXPECT_EQ(station.capture().backend().connectedDriver(), 1);
        EXPECT_EQ(station.live().state().IT_select, 1);
    }

    QFile::remove(file("gamenset.txt"));
    m_boxes.boxes.clear();
    HeadlessStation station(
        dataDir(), std::make_unique<FakeCaptureBackend>(QStringList{QStringLiteral("Camera A")}));
    EXPECT_EQ(m_boxes.count(QStringLiteral("画面情報を取得できませんでした。")), 1);
    EXPECT_EQ(station.capture().backend().connectedDriver(), 0);
}

// External control as gamenset.txt has it, without any window: the service
// resets the command file, keeps the camera open for the visitors' shots,
// carries out a visitor's pan on the serial line and logs where the camera
// was turned to, not every status of the transactions; the close publishes
// "Live Stop" and ends the station.
TEST_F(HeadlessStationTest, ExternalControlServesVisitorsAndEndsWithLiveStop)
{
    SimulatorProcess camera;
    QString error;
    ASSERT_TRUE(camera.start(&error)) << error.toStdString();
    ScreenSettings screen;
    screen.NetworkChoice = 1;
    screen.ExternalControl = 1;
    writeSettings(screen);
    LogLines log;
    HeadlessStation station(
        dataDir(), std::make_unique<FakeCaptureBackend>(QStringList{QStringLiteral("Camera A")}));
    // The module's service, built in here so that the test can look into it.
    HeadlessRemoteControl* remote = nullptr;
    station.setRemoteControlFactory([&remote](const QString& directory, StationState& state,
                                              std::function<void()> stopped, QString*) {
        auto control =
            std::make_unique<HeadlessRemoteControl>(directory, state, std::move(stopped));
        remote = control.get();
        return std::unique_ptr<RemoteControlModule>(std::move(control));
    });
    ASSERT_TRUE(station.externalControlSet());
    EXPECT_EQ(station.remoteControl(), nullptr); // not before the program asks

    station.startExternalControl();
    ASSERT_NE(station.remoteControl(), nullptr);
    ASSERT_NE(remote, nullptr);
    RemoteService& service = remote->service();
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.Timer1().Interval(), 700);
    EXPECT_EQ(commandFileKey(), RemoteCommand::NoCommand);
    EXPECT_TRUE(station.capture().backend().isDeviceOpen());

    VisitorCommand command;
    command.operation = 4;
    command.pan = 6;
    ASSERT_TRUE(command.writeTo(file("command.txt")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !log.matching(QStringLiteral("remote command 4 of visitor-a")).isEmpty(); },
        15000))
        << log.lines.join('\n').toStdString();
    EXPECT_FALSE(camera.cameraPackets().filter(QStringLiteral("rx 81 01 06 02")).isEmpty());
    // One line per place the camera shows, the last one where it is now;
    // the statuses of the transactions in between add none.
    QStringList shown;
    for (const QString& line : log.matching(QStringLiteral("remote camera: ")))
        shown << line.section(QStringLiteral("remote camera: "), 1);
    ASSERT_FALSE(shown.isEmpty());
    for (qsizetype i = 1; i < shown.size(); ++i)
        EXPECT_NE(shown[i], shown[i - 1]);
    EXPECT_NE(service.display().panLabel, QStringLiteral("±0"));
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("pan %1,").arg(service.display().panLabel)))
        << shown.join('\n').toStdString();

    QSignalSpy ended(&station, &HeadlessStation::ended);
    station.close();
    ASSERT_TRUE(ended.size() == 1 || ended.wait(10000));
    EXPECT_EQ(commandFileKey(), RemoteCommand::LiveStop);
    EXPECT_FALSE(service.isRunning());
}

// With the box clear no service starts: no command file, the camera closed.
TEST_F(HeadlessStationTest, ExternalControlClearStartsNoService)
{
    ScreenSettings screen;
    screen.NetworkChoice = 1;
    writeSettings(screen);
    HeadlessStation station(
        dataDir(), std::make_unique<FakeCaptureBackend>(QStringList{QStringLiteral("Camera A")}));
    EXPECT_FALSE(station.externalControlSet());
    station.startExternalControl();
    EXPECT_EQ(station.remoteControl(), nullptr);
    EXPECT_FALSE(QFile::exists(file("command.txt")));
    EXPECT_FALSE(station.capture().backend().isDeviceOpen());
}

// A service that cannot be opened (its module missing) is one error line;
// the station goes on live without it.
TEST_F(HeadlessStationTest, ExternalControlThatCannotOpenIsLoggedAndLiveGoesOn)
{
    ScreenSettings screen;
    screen.NetworkChoice = 1;
    screen.ExternalControl = 1;
    writeSettings(screen);
    LogLines log;
    HeadlessStation station(
        dataDir(), std::make_unique<FakeCaptureBackend>(QStringList{QStringLiteral("Camera A")}));
    station.setRemoteControlFactory(
        [](const QString&, StationState&, std::function<void()>, QString* error) {
            *error = QStringLiteral("halvex-station-remote.so: no such file");
            return std::unique_ptr<RemoteControlModule>();
        });
    station.startExternalControl();
    EXPECT_EQ(station.remoteControl(), nullptr);
    EXPECT_EQ(log.matching(QStringLiteral("error: external control cannot start: "
                                          "halvex-station-remote.so: no such file"))
                  .size(),
              1)
        << log.lines.join('\n').toStdString();
    station.startLive();
    EXPECT_EQ(station.live().state().LIVE_Running, 1);
    QSignalSpy ended(&station, &HeadlessStation::ended);
    station.close();
    EXPECT_EQ(ended.size(), 1);
}
