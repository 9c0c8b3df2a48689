// The capture's recovery from camera faults, on the fault test camera: a
// real GStreamer source that the device monitor lists, frozen, broken,
// ended, unplugged and restored through its control file.
#include "base/EventLog.h"
#include "capture/Capturo.h"
#include "capture/FaultTestCamera.h"
#include "capture/GstCaptureBackend.h"
#include "capture/HeadlessCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <ostream>

namespace {

// The camera's directory, named in the environment while the test runs.
class FaultCamera
{
public:
    // Points the camera at a fresh directory through the environment and starts it running; each
    // test makes this object before any backend.
    FaultCamera()
    {
        qputenv(FaultTestCamera::EnvironmentVariable, QFile::encodeName(m_dir.path()));
        set("run");
    }
    // The temporary directory is removed after this body runs, so the variable is gone first.
    ~FaultCamera() { qunsetenv(FaultTestCamera::EnvironmentVariable); }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The camera's device node; it disappears while the camera is "gone".
    QString node() const { return path(QStringLiteral("video")); }

    // Replaced whole, as the camera may read it at any moment.
    void set(const char* word) const
    {
        QSaveFile control(path(QStringLiteral("control")));
        // ASSERT here ends only this helper, not the test that called it.
        ASSERT_TRUE(control.open(QIODevice::WriteOnly));
        control.write(QByteArray(word) + '\n');
        ASSERT_TRUE(control.commit());
    }

private:
    QTemporaryDir m_dir;
};

// The index of the fault camera among the backend's drivers, or -1 when it is not listed.
int faultDriver(const CaptureBackend& backend)
{
    for (int i = 0; i < backend.driverCount(); ++i)
        if (backend.driverName(i) == FaultTestCamera::displayName())
            return i;
    return -1;
}

class LogLines
{
public:
    // Collects every event log line for the object's lifetime, then puts the previous sink back.
    LogLines() : m_previous(EventLog::setSink([this](const QString& line) { lines << line; })) {}
    ~LogLines() { EventLog::setSink(m_previous); }
    // Counts lines containing part, not its occurrences.
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& line : lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    QStringList lines;

private:
    EventLog::Sink m_previous;
};

// One of the two captures a station shoots from, on the fault test camera.
struct Station
{
    std::unique_ptr<ShotSource> source;
    // Stays valid while source lives, since the source took ownership of the backend.
    GstCaptureBackend* backend = nullptr;
};

using StationMaker = std::function<Station(std::unique_ptr<GstCaptureBackend>, int driver)>;

Station headless(std::unique_ptr<GstCaptureBackend> backend, int driver)
{
    Station station;
    // The pointer is taken before the backend is moved into the capture.
    station.backend = backend.get();
    auto capture = std::make_unique<HeadlessCapture>(std::move(backend));
    EXPECT_TRUE(capture->connectDriver(driver));
    station.source = std::move(capture);
    return station;
}

Station windowed(std::unique_ptr<GstCaptureBackend> backend, int driver)
{
    Station station;
    station.backend = backend.get();
    auto control = std::make_unique<Capturo>(std::move(backend));
    EXPECT_TRUE(control->setDeviceIndex(driver));
    station.source = std::move(control);
    return station;
}

// An empty Station when the camera is not listed, which the tests' ASSERT on source catches.
// Wanting frames keeps the source running and watched; the last test shows that without it no
// pipeline stays open.
Station open(const StationMaker& make, std::unique_ptr<GstCaptureBackend> backend)
{
    const int driver = faultDriver(*backend);
    EXPECT_GE(driver, 0) << "the fault test camera is not listed";
    if (driver < 0)
        return {};
    Station station = make(std::move(backend), driver);
    station.source->setFramesWanted(true);
    return station;
}

// Writes shot.bmp in dir, or returns false with the reason in error.
bool shoot(Station& station, const QTemporaryDir& dir, QString* error)
{
    return station.source->SaveFrameAsBitmap(dir.filePath(QStringLiteral("shot.bmp")), error);
}

// The longest a source in fault waits before its next try, plus the time to
// notice the control file and start.
qint64 oneStepMs(const GstCaptureBackend& backend)
{
    return qMax<qint64>(backend.watch().currentDelayMs(), SourceWatch::FirstDelayMs) + 1500;
}

} // namespace

struct MakerCase
{
    const char* name;
    StationMaker make;
};

void PrintTo(const MakerCase& c, std::ostream* out)
{
    *out << c.name;
}

class CaptureFaultFreeze : public ::testing::TestWithParam<MakerCase>
{};

// Checks both the headless capture and Capturo on a camera that stops delivering frames without an
// error.
TEST_P(CaptureFaultFreeze, FrozenCameraIsNoFrameUntilItDeliversAgain)
{
    FaultCamera camera;
    QTemporaryDir dir;
    LogLines log;
    Station station = open(GetParam().make, std::make_unique<GstCaptureBackend>());
    ASSERT_TRUE(station.source);
    QString error;
    ASSERT_TRUE(shoot(station, dir, &error)) << error.toStdString();
    EXPECT_EQ(station.source->cameraFault(), "");

    camera.set("freeze");
    // Reported as soon as it is stale, and restarted at the watch's next look.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return station.source->cameraFault().startsWith("no frames for "); }, 5000));
    // The stale report comes first; the watch enters fault at its next look.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.backend->watch().inFault(); }, 2000));
    EXPECT_TRUE(station.source->cameraFault().startsWith("no frames for "));
    EXPECT_FALSE(shoot(station, dir, &error));
    EXPECT_TRUE(error.startsWith("no frame: the newest frame is ")) << error.toStdString();
    // A failed shot leaves no temporary file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("shot.bmp.tmp")));

    // Taken while still in fault, so the bound holds the watch's current delay.
    const qint64 bound = oneStepMs(*station.backend);
    camera.set("run");
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.source->cameraFault().isEmpty(); }, bound));
    std::cout << "frames again " << back.elapsed() << " ms after run (bound " << bound << ")\n";
    EXPECT_TRUE(shoot(station, dir, &error)) << error.toStdString();

    EXPECT_EQ(log.count("no frames for"), 1) << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.count("delivers frames again"), 1) << log.lines.join('\n').toStdString();
    // One line for the fault, one for the recovery, and no flood of repeats.
    EXPECT_LE(log.lines.size(), 6) << log.lines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureFaultFreeze,
                         ::testing::Values(MakerCase{"Headless", &headless},
                                           MakerCase{"Capturo", &windowed}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BreakCase
{
    const char* name;
    const char* word;
    const char* fault;
};

void PrintTo(const BreakCase& c, std::ostream* out)
{
    *out << c.name;
}

class CaptureFaultBreak : public ::testing::TestWithParam<BreakCase>
{};

// An error or end of stream makes the source restart; while the camera keeps failing, each pause
// grows until it runs again.
TEST_P(CaptureFaultBreak, SourceIsRestartedUntilItDeliversAgain)
{
    const BreakCase& c = GetParam();
    FaultCamera camera;
    QTemporaryDir dir;
    Station station = open(&headless, std::make_unique<GstCaptureBackend>());
    ASSERT_TRUE(station.source);
    QString error;
    ASSERT_TRUE(shoot(station, dir, &error)) << error.toStdString();

    camera.set(c.word);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return station.source->cameraFault().startsWith(c.fault); }, 3000))
        << station.source->cameraFault().toStdString();
    EXPECT_FALSE(shoot(station, dir, &error));
    EXPECT_TRUE(error.startsWith("no frame")) << error.toStdString();
    // Still broken at the next try: the pause before the one after grows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.backend->watch().failures() >= 2; }, 3000));
    const SourceWatch& watch = station.backend->watch();
    // The pause doubles per failure up to LastDelayMs: after 2 failures it is twice FirstDelayMs.
    EXPECT_EQ(watch.currentDelayMs(),
              qMin(SourceWatch::FirstDelayMs << (watch.failures() - 1), SourceWatch::LastDelayMs));

    const qint64 bound = oneStepMs(*station.backend);
    camera.set("run");
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.source->cameraFault().isEmpty(); }, bound));
    EXPECT_TRUE(shoot(station, dir, &error)) << error.toStdString();
    // A recovery resets the failure count.
    EXPECT_EQ(station.backend->watch().failures(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CaptureFaultBreak,
    ::testing::Values(BreakCase{"Error", "error", "GStreamer error: Could not read from resource."},
                      BreakCase{"EndOfStream", "eos", "end of stream from the source"}),
    [](const auto& info) { return std::string(info.param.name); });

struct GoneCase
{
    const char* name;
    // Whether udev made a by-id link for the camera; without, its serial
    // and product find it.
    bool byIdLink;
};

void PrintTo(const GoneCase& c, std::ostream* out)
{
    *out << c.name;
}

class CaptureFaultGone : public ::testing::TestWithParam<GoneCase>
{};

TEST_P(CaptureFaultGone, CameraBackIsReopenedWithinTenSeconds)
{
    FaultCamera camera;
    QTemporaryDir dir;
    LogLines log;
    auto backend = std::make_unique<GstCaptureBackend>();
    const QString link = camera.path("by-id/usb-Halvex_Fault_Test_Camera-video-index0");
    // A relative link to ../video under a by-id directory, which the backend is told to search.
    if (GetParam().byIdLink) {
        ASSERT_TRUE(QDir(camera.path(".")).mkdir("by-id"));
        ASSERT_TRUE(QFile::link("../video", link));
        backend->setByIdRoot(camera.path("by-id"));
    }
    Station station = open(&headless, std::move(backend));
    ASSERT_TRUE(station.source);
    QString error;
    ASSERT_TRUE(shoot(station, dir, &error)) << error.toStdString();
    const DeviceIdentity identity = station.backend->connectedIdentity();
    // The identity keeps the by-id path only when the link exists.
    EXPECT_EQ(identity.byIdPath(), GetParam().byIdLink ? link : QString());
    ASSERT_FALSE(identity.describe().isEmpty());

    camera.set("gone");
    const QString fault = QStringLiteral("device %1 gone").arg(identity.describe());
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.source->cameraFault() == fault; }, 3000))
        << station.source->cameraFault().toStdString();
    EXPECT_FALSE(QFileInfo::exists(camera.node()));
    EXPECT_FALSE(shoot(station, dir, &error));
    EXPECT_TRUE(error.startsWith("no frame")) << error.toStdString();
    // While the device is gone no pipeline is kept.
    EXPECT_EQ(station.backend->pipeline(), nullptr);

    camera.set("run");
    QElapsedTimer back;
    back.start();
    // Reopening must finish within 10 s of the node's return.
    ASSERT_TRUE(QTest::qWaitFor([&] { return station.source->cameraFault().isEmpty(); }, 10000))
        << station.source->cameraFault().toStdString();
    std::cout << "reopened " << back.elapsed() << " ms after its return\n";
    EXPECT_TRUE(shoot(station, dir, &error)) << error.toStdString();
    EXPECT_EQ(log.count(" gone; looking for it every 2 s"), 1)
        << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.count("is back at " + camera.node()), 1) << log.lines.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Identity, CaptureFaultGone,
                         ::testing::Values(GoneCase{"ByProperties", false},
                                           GoneCase{"ByIdLink", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Not wanted, the device is released; a shot that finds the camera gone
// fails at once, leaves nothing running, and the next shot after its return
// works.
TEST(CaptureFault, ReleasedCameraGoneFailsTheShotAndWorksWhenBack)
{
    FaultCamera camera;
    QTemporaryDir dir;
    auto backend = std::make_unique<GstCaptureBackend>();
    const int driver = faultDriver(*backend);
    ASSERT_GE(driver, 0);
    // A reference kept before the backend moves into the capture.
    GstCaptureBackend& gst = *backend;
    HeadlessCapture capture(std::move(backend));
    ASSERT_TRUE(capture.connectDriver(driver));
    // Connected but not wanting frames, the capture keeps no pipeline open.
    ASSERT_EQ(gst.pipeline(), nullptr);

    camera.set("gone");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(camera.node()); }, 2000));
    QString error;
    EXPECT_FALSE(capture.SaveFrameAsBitmap(dir.filePath("gone.bmp"), &error));
    // The shot itself finds the device gone and fails at once.
    EXPECT_TRUE(error.startsWith("device ") && error.endsWith(" gone")) << error.toStdString();
    EXPECT_FALSE(gst.isDeviceOpen());
    // No fault is reported, since no one wants frames.
    EXPECT_EQ(capture.cameraFault(), ""); // nobody wants frames

    camera.set("run");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(camera.node()); }, 2000));
    EXPECT_TRUE(capture.SaveFrameAsBitmap(dir.filePath("back.bmp"), &error)) << error.toStdString();
    // After a successful shot the device is released again.
    EXPECT_EQ(gst.pipeline(), nullptr);
}
