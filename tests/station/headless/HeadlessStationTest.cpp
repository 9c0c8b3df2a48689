#include "station/headless/HeadlessStation.h"

#include "base/WindowTimer.h"
#include "capture/GstCaptureBackend.h"
#include "tests/support/FakeCaptureBackend.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/SampleSettings.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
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

    QTemporaryDir m_dir;
    MessageBoxRecorder m_boxes;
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
