/*
 * Checks when a shot refuses a frame as too old, and how a shot through the headless capture
 * behaves with a fake camera. The parameterised cases call FrameShooter::refusal directly on a
 * frame built by hand. The other tests go through HeadlessCapture::SaveFrameAsBitmap: they drive
 * the fake backend that the capture owns, then read back the error text and whether the file was
 * written. Frame times are nanosecond counts, so every millisecond figure is scaled by Ms.
 */
#include "capture/FrameShooter.h"

#include "capture/HeadlessCapture.h"
#include "tests/support/FakeCaptureBackend.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Nanoseconds in a millisecond, because a frame's arrival and interval fields are nanosecond
// counts.
constexpr qint64 Ms = 1'000'000;

QImage picture()
{
    QImage image(8, 6, QImage::Format_RGB888);
    image.fill(Qt::darkGreen);
    return image;
}

// The capture of the station without windows on a fake camera, live.
struct LiveFake
{
    // Connects driver 0 and asks for frames, so the capture is live before any shot; a failed
    // connect is reported but does not stop the test.
    LiveFake()
    {
        EXPECT_TRUE(capture.connectDriver(0));
        capture.setFramesWanted(true);
    }

    // Declared before capture so that it is built first and can be handed to capture's
    // initializer; the test keeps this raw pointer to drive the fake after capture owns it.
    FakeCaptureBackend* fake = new FakeCaptureBackend(QStringList{"cam"});
    HeadlessCapture capture{std::unique_ptr<CaptureBackend>(fake)};
};

} // namespace

struct AgeCase
{
    const char* name;
    qint64 ageMs;
    // Frames a second the frame claims, 0 for unknown.
    double framesPerSecond;
    // Empty when the frame is taken.
    QString refusal;
};

void PrintTo(const AgeCase& c, std::ostream* out)
{
    *out << c.name;
}

class FrameShooterAge : public ::testing::TestWithParam<AgeCase>
{};

TEST_P(FrameShooterAge, StaleFramesAreNoFrame)
{
    const AgeCase& c = GetParam();
    // A clock far from zero, 1000 s in nanoseconds, so now minus any case's age stays positive.
    const qint64 now = 1000'000 * Ms;
    CapturedFrame frame;
    frame.picture = picture();
    frame.arrivedNs = now - c.ageMs * Ms;
    // Turns a rate into a frame interval: 30 frames a second gives 33,333,333 ns, 0.25 gives
    // 4,000,000,000 ns (4 s), and 0 leaves the interval unknown.
    frame.intervalNs = c.framesPerSecond > 0 ? qint64(1e9 / c.framesPerSecond) : 0;
    EXPECT_EQ(FrameShooter::refusal(frame, now), c.refusal);
}

// The cases trace a limit of two seconds or two frame intervals, whichever is longer, with exactly
// the limit still taken. At 30 frames a second two intervals are about 67 ms, so 1900 ms passes on
// the two-second floor. At 0.25 two intervals are 8 s, so 7900 ms passes and 8100 ms does not. The
// age is shown to one decimal, so 2001 ms reads 2.0 s.
INSTANTIATE_TEST_SUITE_P(Rule, FrameShooterAge,
                         ::testing::Values(AgeCase{"Fresh", 0, 30, {}},
                                           AgeCase{"JustUnderTheFloorAtUnknownRate", 2000, 0, {}},
                                           AgeCase{"OverTheFloorAtUnknownRate", 2001, 0,
                                                   "no frame: the newest frame is 2.0 s old"},
                                           AgeCase{"FastCameraStillGetsTwoSeconds", 1900, 30, {}},
                                           AgeCase{"FrozenFastCamera", 7400, 30,
                                                   "no frame: the newest frame is 7.4 s old"},
                                           AgeCase{"SlowCameraGetsTwoIntervals", 7900, 0.25, {}},
                                           AgeCase{"SlowCameraPastTwoIntervals", 8100, 0.25,
                                                   "no frame: the newest frame is 8.1 s old"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameShooter, NoFrameAtAllSaysSo)
{
    // A default frame stands for none delivered, so the message names the two-second wait instead
    // of an age.
    EXPECT_EQ(FrameShooter::refusal(CapturedFrame(), 0),
              "no frame: the capture driver delivered none within 2.0 s");
}

// Through a shot: a stale frame writes no file; a fresh one arriving while
// the shot waits is taken at once.
TEST(FrameShooter, StaleFrameIsRefusedAndAFreshOneIsWaitedFor)
{
    QTemporaryDir dir;
    LiveFake live;
    FakeCaptureBackend* fake = live.fake;
    HeadlessCapture& capture = live.capture;

    // The second argument is the frame's age, here 7.4 s, well past the two-second floor.
    fake->deliverFrame(picture(), 7400 * Ms);
    QString error;
    EXPECT_FALSE(capture.SaveFrameAsBitmap(dir.filePath("stale.bmp"), &error));
    EXPECT_TRUE(error.startsWith("no frame: the newest frame is ")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("stale.bmp")));

    // Also stale, so the shot cannot take it and must wait. The timer is parented to the fake and
    // delivers a fresh frame 300 ms later, so the shot has to keep events running while it waits.
    fake->deliverFrame(picture(), 3000 * Ms);
    QTimer::singleShot(300, fake, [fake] { fake->deliverFrame(picture()); });
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(capture.SaveFrameAsBitmap(dir.filePath("fresh.bmp"), &error))
        << error.toStdString();
    // Finishing under the first-frame bound shows the shot took the fresh frame on arrival instead
    // of waiting out the bound.
    EXPECT_LT(elapsed.elapsed(), FrameShooter::FirstFrameWaitMs);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("fresh.bmp")));
}

// A camera known to fail is not waited for, and the shot says why.
TEST(FrameShooter, KnownFaultFailsAtOnceWithItsCause)
{
    QTemporaryDir dir;
    LiveFake live;
    FakeCaptureBackend* fake = live.fake;
    HeadlessCapture& capture = live.capture;
    fake->fault = QStringLiteral("device usb-Cam gone");
    // The capture reports the backend's fault text as its own.
    EXPECT_EQ(capture.cameraFault(), fake->fault);

    QElapsedTimer elapsed;
    elapsed.start();
    QString error;
    // With no frame and a known fault, the shot fails without waiting and puts the fault text
    // after the prefix.
    EXPECT_FALSE(capture.SaveFrameAsBitmap(dir.filePath("none.bmp"), &error));
    EXPECT_EQ(error, "no frame: device usb-Cam gone");
    fake->deliverFrame(picture(), 5000 * Ms);
    // Once a frame exists, its age is the reason given, not the fault.
    EXPECT_FALSE(capture.SaveFrameAsBitmap(dir.filePath("stale.bmp"), &error));
    EXPECT_EQ(error, "no frame: the newest frame is 5.0 s old");
    EXPECT_LT(elapsed.elapsed(), FrameShooter::FirstFrameWaitMs);

    capture.setFramesWanted(false); // released: no fault to report
    EXPECT_EQ(capture.cameraFault(), "");
}
