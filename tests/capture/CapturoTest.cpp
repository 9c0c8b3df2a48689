/*
 * Unit tests for Capturo, split by back end. CapturoGStreamer runs the real GstCaptureBackend on
 * its test pattern driver; the driver, demand, frame, capture and extent suites run on
 * FakeCaptureBackend. Global hooks are swapped through guards whose destructors restore the
 * previous hook, so a failed assertion still restores them. A pad probe on the pipeline's "frames"
 * element counts buffers independently of the back end. The CapturoDemand table ties window state,
 * preview, live use and frame callback to two outcomes: whether frames are converted as they come
 * and whether the device stays open.
 */
#include "capture/Capturo.h"

#include "capture/CaptureAudioFormatDialog.h"
#include "capture/CaptureCompressionDialog.h"
#include "capture/CaptureDisplayDialog.h"
#include "capture/CaptureFormatDialog.h"
#include "capture/CaptureSourceDialog.h"
#include "capture/GstCaptureBackend.h"
#include "capture/V4l2Device.h"
#include "tests/support/DiskBlocks.h"
#include "tests/support/FakeCaptureBackend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Reads the 54-byte header (the 14-byte file header plus the 40-byte info header). The bit count
// is the little-endian 16-bit value at offset 28; a short or unreadable file gives -1.
int bmpBitsPerPixel(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = file.read(54);
    return header.size() == 54 ? qFromLittleEndian<quint16>(header.constData() + 28) : -1;
}

// A solid-colour RGB888 frame for the fake to deliver.
QImage frame(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// Returns -1 when no device has the test pattern's name.
int testPatternIndex(const Capturo& control)
{
    for (int i = 0; i < control.DeviceCount(); ++i)
        if (control.DeviceName(i) == GstCaptureBackend::testPatternName())
            return i;
    return -1;
}

// Says whether a display is there for as long as it lives.
struct DisplayGuard
{
    // Makes the display check return a constant answer and keeps the previous check for the
    // destructor.
    explicit DisplayGuard(bool present)
        : previous(Capturo::setDisplayCheck([present] { return present; }))
    {}
    ~DisplayGuard() { Capturo::setDisplayCheck(previous); }
    Capturo::DisplayCheck previous;
};

// Counts the buffers that reach the back end's frame sink, however the
// back end handles them: the proof that the driver keeps delivering.
class SinkCounter
{
public:
    // If the element or its sink pad is missing, no probe is added and the count stays 0, so the
    // waits that use it time out.
    explicit SinkCounter(GstElement* pipeline)
    {
        GstElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline), "frames"));
        GstPadPtr pad(sink ? gst_element_get_static_pad(sink.get(), "sink") : nullptr);
        if (pad)
            gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &SinkCounter::count, &m_buffers,
                              nullptr);
    }
    int buffers() const { return m_buffers; }

private:
    // Runs on the streaming thread, hence the atomic counter. It returns OK, so every buffer
    // passes on unchanged.
    static GstPadProbeReturn count(GstPad*, GstPadProbeInfo*, gpointer counter)
    {
        ++*static_cast<std::atomic<int>*>(counter);
        return GST_PAD_PROBE_OK;
    }
    std::atomic<int> m_buffers{0};
};

// Restores the default dialog runner after a test replaced it.
struct DialogRunnerGuard
{
    // The runner gets each dialog instead of the default runner. Its return value stands for the
    // dialog's result, so a test can fill in fields and then accept or reject.
    explicit DialogRunnerGuard(Capturo::DialogRunner runner)
        : previous(Capturo::setDialogRunner(std::move(runner)))
    {}
    ~DialogRunnerGuard() { Capturo::setDialogRunner(previous); }
    Capturo::DialogRunner previous;
};

} // namespace

TEST(CapturoGStreamer, TestPatternIsTheLastDriverAndSavesCompleteBitmaps)
{
    QTemporaryDir dir;
    Capturo control;
    ASSERT_GE(control.DeviceCount(), 1);
    const int pattern = testPatternIndex(control);
    // The test pattern is expected as the last device in the list.
    EXPECT_EQ(pattern, control.DeviceCount() - 1);
    QString error;
    ASSERT_TRUE(control.setDeviceIndex(pattern, &error)) << error.toStdString();
    EXPECT_EQ(control.DeviceIndex(), pattern);
    EXPECT_TRUE(control.HasSourceDialog());
    EXPECT_TRUE(control.HasFormatDialog());
    const QList<SourceControl> controls = control.backend().sourceControls();
    ASSERT_EQ(controls.size(), 1);
    // The single source control's current value names the moving pattern.
    EXPECT_EQ(controls[0].menu.value(controls[0].value), "ball"); // a picture that moves

    const QString path = dir.filePath("frame.bmp");
    ASSERT_TRUE(control.SaveFrameAsBitmap(path, &error)) << error.toStdString();
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("bmp"));
    EXPECT_EQ(reader.size(), QSize(320, 240));
    EXPECT_FALSE(reader.read().isNull());
    // A complete 24-bit bitmap with nothing else left in the directory.
    EXPECT_EQ(bmpBitsPerPixel(path), 24);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"frame.bmp"});
    EXPECT_TRUE(control.DeviceStatus().contains(GstCaptureBackend::testPatternName()));
}

TEST(CapturoGStreamer, FormatAndSourceDialogsChangeTheFrames)
{
    QTemporaryDir dir;
    Capturo control;
    ASSERT_TRUE(control.setDeviceIndex(testPatternIndex(control)));

    // The format dialog picks 160 x 120; the next bitmap has that size.
    {
        DialogRunnerGuard guard([](QDialog& dialog) {
            auto& format = dynamic_cast<CaptureFormatDialog&>(dialog);
            // 160 x 120 at 15 must be one of the formats the dialog offers.
            EXPECT_TRUE(format.selectFormat(VideoFormat{160, 120, 15}));
            dialog.accept();
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(control.ShowFormatDialog());
    }
    const QString small = dir.filePath("small.bmp");
    ASSERT_TRUE(control.SaveFrameAsBitmap(small));
    EXPECT_EQ(QImageReader(small).size(), QSize(160, 120));

    // The source dialog switches the pattern to plain black.
    const QList<SourceControl> controls = control.backend().sourceControls();
    ASSERT_EQ(controls.size(), 1);
    // The menu index of "black" is the value the control is set to.
    const int black = int(controls[0].menu.indexOf("black"));
    ASSERT_GE(black, 0);
    {
        DialogRunnerGuard guard([&](QDialog& dialog) {
            EXPECT_TRUE(dynamic_cast<CaptureSourceDialog&>(dialog).setValue(controls[0].id, black));
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(control.ShowSourceDialog());
    }
    // Frames already queued may still show the old pattern; a few new ones
    // will not. The frame callback has every frame announced.
    control.setFrameCallback(true);
    QSignalSpy frames(&control.backend(), &CaptureBackend::frameArrived);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 3; }, 5000));
    const QString dark = dir.filePath("dark.bmp");
    ASSERT_TRUE(control.SaveFrameAsBitmap(dark));
    const QImage picture = QImageReader(dark).read();
    // The centre pixel of the 160 x 120 frame set above.
    EXPECT_EQ(picture.pixelColor(80, 60), QColor(Qt::black));
}

TEST(CapturoGStreamer, CancelledDialogChangesNothing)
{
    Capturo control;
    ASSERT_TRUE(control.setDeviceIndex(testPatternIndex(control)));
    const VideoFormat before = control.backend().videoFormat();
    DialogRunnerGuard guard([](QDialog& dialog) {
        // A format is picked inside the dialog, but the rejection must leave the video format
        // unchanged.
        dynamic_cast<CaptureFormatDialog&>(dialog).selectFormat(VideoFormat{640, 480, 5});
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(control.ShowFormatDialog());
    EXPECT_EQ(control.backend().videoFormat(), before);
}

TEST(CapturoGStreamer, StreamingErrorDropsTheFrameAndThePreviewRecovers)
{
    QTemporaryDir dir;
    Capturo control;
    ASSERT_TRUE(control.setDeviceIndex(testPatternIndex(control)));
    // Frames wanted keeps the pipeline up, so there is a bus to post the error on.
    control.setFramesWanted(true); // as while live: the device stays open
    ASSERT_TRUE(control.SaveFrameAsBitmap(dir.filePath("before.bmp")));
    auto& backend = dynamic_cast<GstCaptureBackend&>(control.backend());

    QSignalSpy errors(&control, &Capturo::ErrorEvent);
    GstElement* pipeline = backend.pipeline();
    ASSERT_NE(pipeline, nullptr);
    // Posts a resource read error on the pipeline, as a failing device would. The control forwards
    // its code and message, drops the kept frame and tears the pipeline down.
    GError* failure = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "unplugged");
    gst_element_post_message(pipeline,
                             gst_message_new_error(GST_OBJECT(pipeline), failure, nullptr));
    g_error_free(failure);
    ASSERT_TRUE(errors.wait(2000));
    EXPECT_EQ(errors[0][0].toInt(), int(GST_RESOURCE_ERROR_READ));
    EXPECT_EQ(errors[0][1].toString(), "unplugged");
    EXPECT_TRUE(backend.latestFrame().isNull());
    EXPECT_EQ(backend.pipeline(), nullptr);

    // The source watch rebuilds the pipeline after its first delay, and frames return.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.latestFrame().isNull(); },
                                SourceWatch::FirstDelayMs + 5000));
    EXPECT_TRUE(control.SaveFrameAsBitmap(dir.filePath("after.bmp")));
}

// Live but headless: the test pattern runs at its rate, each frame only
// replaces the kept one; a shot takes the newest one's planes as they are,
// and only a preview on a screen has every frame converted.
TEST(CapturoGStreamer, UnwatchedPreviewConvertsNoFrames)
{
    QTemporaryDir dir;
    QWidget window;
    // Parented to the window, so the window's destruction deletes it.
    auto* control = new Capturo(&window);
    ASSERT_TRUE(control->setDeviceIndex(testPatternIndex(*control)));
    control->setFramesWanted(true);
    window.show();
    auto& backend = dynamic_cast<GstCaptureBackend&>(control->backend());
    ASSERT_NE(backend.pipeline(), nullptr);
    SinkCounter sink(backend.pipeline());
    QSignalSpy arrived(&backend, &CaptureBackend::frameArrived);

    // Without a display guard the check comes from the default display check. Ten buffers reach
    // the sink with no conversion, and at most one frameArrived, for a waiting shot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.buffers() >= 10; }, 5000));
    EXPECT_EQ(backend.conversions(), 0);
    EXPECT_LE(arrived.size(), 1); // the first frame after the start, for a waiting shot
    SavedFrame saved;
    // The shot uses the newest frame's raw planes without counting a conversion. The bitmap bytes
    // it kept equal the written file.
    ASSERT_TRUE(control->SaveFrameAsBitmap(dir.filePath("shot.bmp"), nullptr, &saved));
    EXPECT_EQ(backend.conversions(), 0);
    EXPECT_FALSE(saved.frame.planes.isNull());
    EXPECT_EQ(saved.picture().size(), QSize(320, 240));
    EXPECT_EQ(saved.bitmap.size(), QFileInfo(dir.filePath("shot.bmp")).size());

    {
        DisplayGuard display(true);
        // Toggling Preview makes the control re-read the display check.
        control->setPreview(false); // the display is read when the demand changes
        control->setPreview(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.conversions() >= 6; }, 5000));
        window.showMinimized();
        const int minimised = backend.conversions();
        const int buffers = sink.buffers();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sink.buffers() >= buffers + 10; }, 5000));
        // Minimised, the window stops conversions, and at most one was already under way. The
        // pipeline stays up because frames are still wanted.
        EXPECT_LE(backend.conversions(), minimised + 1); // one may have been under way
        EXPECT_NE(backend.pipeline(), nullptr);          // still live
    }
}

// Not live, not watched: the device is closed (no pipeline), comes back for
// one shot within the bound and is closed again; live keeps it open.
TEST(CapturoGStreamer, IdleDeviceIsReleasedAndOpenedForAShot)
{
    QTemporaryDir dir;
    Capturo control;
    ASSERT_TRUE(control.setDeviceIndex(testPatternIndex(control)));
    auto& backend = dynamic_cast<GstCaptureBackend&>(control.backend());
    // With nothing asking for frames, the device is closed and the status says so.
    EXPECT_FALSE(backend.isDeviceOpen());
    EXPECT_EQ(backend.pipeline(), nullptr);
    EXPECT_TRUE(control.DeviceStatus().endsWith("released"));

    for (const char* name : {"first.bmp", "second.bmp"}) {
        const QString path = dir.filePath(name);
        QElapsedTimer elapsed;
        elapsed.start();
        QString error;
        ASSERT_TRUE(control.SaveFrameAsBitmap(path, &error)) << error.toStdString();
        // Each shot opens the device and gets a frame within the first-frame wait, then closes it
        // again.
        EXPECT_LT(elapsed.elapsed(), Capturo::FirstFrameWaitMs);
        QImageReader reader(path);
        EXPECT_EQ(reader.size(), QSize(320, 240));
        EXPECT_FALSE(reader.read().isNull());
        EXPECT_EQ(bmpBitsPerPixel(path), 24);
        EXPECT_EQ(backend.pipeline(), nullptr) << name;
    }

    // Frames wanted opens the device at once, and clearing it closes the device again.
    control.setFramesWanted(true);
    EXPECT_NE(backend.pipeline(), nullptr);
    control.setFramesWanted(false);
    EXPECT_EQ(backend.pipeline(), nullptr);
}

TEST(V4l2Device, MissingNodeHasNoControlsAndRefusesSettings)
{
    const V4l2Device device("/dev/halvex-no-such-video");
    EXPECT_TRUE(device.controls().isEmpty());
    QString error;
    // The control id and value are arbitrary. The error names the device path first.
    EXPECT_FALSE(device.setControl(0x00980900, 10, &error));
    EXPECT_TRUE(error.startsWith("/dev/halvex-no-such-video")) << error.toStdString();
}

TEST(CapturoDrivers, FailingDriverKeepsThePreviousOne)
{
    auto backend =
        std::make_unique<FakeCaptureBackend>(QStringList{"cam A", "cam B"}, QSet<int>{1});
    Capturo control(std::move(backend));
    ASSERT_TRUE(control.setDeviceIndex(0));
    QString error;
    EXPECT_FALSE(control.setDeviceIndex(1, &error));
    // The fake's refusal text is passed through unchanged, and index 7, past the two drivers, is
    // refused as well.
    EXPECT_EQ(error, "driver 1 is unplugged");
    EXPECT_EQ(control.DeviceIndex(), 0);
    EXPECT_FALSE(control.setDeviceIndex(7, &error));
    EXPECT_EQ(control.DeviceIndex(), 0);
}

TEST(CapturoDrivers, ZeroDriversOfferNothingAndSaveNoFile)
{
    QTemporaryDir dir;
    Capturo control(std::make_unique<FakeCaptureBackend>());
    EXPECT_EQ(control.DeviceCount(), 0);
    // With no drivers the index is -1, every dialog is unavailable and every action fails with a
    // message, leaving no file.
    EXPECT_EQ(control.DeviceIndex(), -1);
    EXPECT_FALSE(control.HasSourceDialog() || control.HasFormatDialog() ||
                 control.HasDisplayDialog() || control.HasAudioFormatDialog() ||
                 control.HasCompressionDialog());
    EXPECT_FALSE(control.ShowSourceDialog());
    QString error;
    EXPECT_FALSE(control.SaveFrameAsBitmap(dir.filePath("x.bmp"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(control.StartCapture(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(CapturoDrivers, DialogsFollowTheDriver)
{
    auto backend = std::make_unique<FakeCaptureBackend>(QStringList{"cam"});
    backend->dialogs.format = true;
    backend->dialogs.compression = true;
    Capturo control(std::move(backend));
    // Dialog flags count only once a driver is connected.
    EXPECT_FALSE(control.HasFormatDialog()); // nothing connected yet
    ASSERT_TRUE(control.setDeviceIndex(0));
    EXPECT_TRUE(control.HasFormatDialog());
    EXPECT_TRUE(control.HasCompressionDialog());
    EXPECT_FALSE(control.HasAudioFormatDialog());
    EXPECT_FALSE(control.HasSourceDialog());
    EXPECT_FALSE(control.ShowAudioFormatDialog());
}

// One row of the demand table: display is what the display check answers, the next two describe
// the window, the next three are set on the control, and the last two are expected.
struct DemandCase
{
    const char* name;
    bool display;
    bool shown;
    bool minimised;
    bool preview;
    bool framesWanted;
    bool frameCallback;
    bool everyFrame; // expected: frames converted as they come
    bool open;       // expected: the device kept open
};

void PrintTo(const DemandCase& c, std::ostream* os)
{
    *os << c.name;
}

class CapturoDemand : public ::testing::TestWithParam<DemandCase>
{};

// Who needs frames decides what the back end does; each state is reached
// the way a user reaches it (the window shown, then minimised or hidden).
TEST_P(CapturoDemand, DeviceAndConversionFollowWhoNeedsFrames)
{
    const DemandCase c = GetParam();
    // The guard outlives the window and the control, so the check is answered for the whole test.
    DisplayGuard display(c.display);
    QWidget window;
    auto* fake = new FakeCaptureBackend(QStringList{"cam"});
    auto* control = new Capturo(std::unique_ptr<CaptureBackend>(fake), &window);
    ASSERT_TRUE(control->setDeviceIndex(0));
    // The window is shown before the flags are set and is minimised or hidden afterwards, the
    // order a user follows.
    window.show();
    control->setPreview(c.preview);
    control->setFramesWanted(c.framesWanted);
    control->setFrameCallback(c.frameCallback);
    if (c.minimised)
        window.setWindowState(Qt::WindowMinimized);
    if (!c.shown)
        window.hide();
    EXPECT_EQ(fake->everyFrame, c.everyFrame);
    EXPECT_EQ(fake->isDeviceOpen(), c.open);

    // Back to a window on screen with nothing else asked: only a display makes it watched.
    window.setWindowState(Qt::WindowNoState);
    window.show();
    control->setPreview(true);
    control->setFramesWanted(false);
    control->setFrameCallback(false);
    // With the window back on screen, preview on and nothing else asked, both outcomes equal the
    // display answer.
    EXPECT_EQ(fake->everyFrame, c.display);
    EXPECT_EQ(fake->isDeviceOpen(), c.display);
}

// Worked rows: HeadlessLive keeps the device open for live use but converts nothing, and
// FrameCallback converts every frame even without a display.
INSTANTIATE_TEST_SUITE_P(
    , CapturoDemand,
    ::testing::Values(
        //        name            disp   shown  minim  prev   wanted callbk every  open
        DemandCase{"OnScreen", true, true, false, true, false, false, true, true},
        DemandCase{"Headless", false, true, false, true, false, false, false, false},
        DemandCase{"Minimised", true, true, true, true, false, false, false, false},
        DemandCase{"Hidden", true, false, false, true, false, false, false, false},
        DemandCase{"PreviewOff", true, true, false, false, false, false, false, false},
        DemandCase{"HeadlessLive", false, true, false, true, true, false, false, true},
        DemandCase{"MinimisedLive", true, true, true, true, true, false, false, true},
        DemandCase{"FrameCallback", false, true, false, true, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CapturoFrames, NoFrameWithinTheBoundFailsAndLeavesNoFile)
{
    QTemporaryDir dir;
    // This fake delivers no frames, so the save waits out the bound and fails.
    Capturo control(std::make_unique<FakeCaptureBackend>(QStringList{"silent cam"}));
    ASSERT_TRUE(control.setDeviceIndex(0));
    QString error;
    EXPECT_FALSE(control.SaveFrameAsBitmap(dir.filePath("none.bmp"), &error));
    // The error states the bound in seconds.
    EXPECT_EQ(error, "no frame: the capture driver delivered none within 2.0 s");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(CapturoFrames, FailedWriteLeavesNoPartialFile)
{
    QTemporaryDir dir;
    auto* fake = new FakeCaptureBackend(QStringList{"cam"});
    Capturo control{std::unique_ptr<CaptureBackend>(fake)};
    ASSERT_TRUE(control.setDeviceIndex(0));
    fake->deliverFrame(frame(8, 6, Qt::red));
    QString error;
    // A missing directory fails the save with a message.
    EXPECT_FALSE(control.SaveFrameAsBitmap(dir.filePath("missing/dir/f.bmp"), &error));
    EXPECT_FALSE(error.isEmpty());

    // A directory in the way: the rename fails after the bytes were written.
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken.bmp/inside"));
    error.clear();
    EXPECT_FALSE(control.SaveFrameAsBitmap(dir.filePath("taken.bmp"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"taken.bmp"});
}

// A frame a user saves (Save DIB..., or a caller of the control) is on the
// disk when the call returns. The directory is on the build's disk, which
// can tell; /tmp may be tmpfs.
TEST(CapturoFrames, SavedFrameIsOnTheDiskOnReturn)
{
    // Created under the build directory, whose file system can report block placement.
    QTemporaryDir dir(QStringLiteral(HALVEX_BINARY_DIR "/capturo-save-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    auto* fake = new FakeCaptureBackend(QStringList{"cam"});
    Capturo control{std::unique_ptr<CaptureBackend>(fake)};
    ASSERT_TRUE(control.setDeviceIndex(0));
    fake->deliverFrame(frame(320, 240, Qt::blue));

    const QString saved = dir.filePath("saved.bmp");
    ASSERT_TRUE(control.SaveFrameAsBitmap(saved));
    // An empty answer means the file system cannot tell, and the test is skipped; false means no
    // blocks are still waiting to be written.
    const std::optional<bool> waiting = waitsForTheDisk(saved);
    if (!waiting)
        GTEST_SKIP() << "the file system does not tell where a file's blocks are";
    EXPECT_FALSE(*waiting);
}

TEST(CapturoFrames, FrameCallbackRaisesFrameEventOnlyWhenOn)
{
    auto* fake = new FakeCaptureBackend(QStringList{"cam"});
    Capturo control{std::unique_ptr<CaptureBackend>(fake)};
    ASSERT_TRUE(control.setDeviceIndex(0));
    QSignalSpy events(&control, &Capturo::FrameEvent);
    fake->deliverFrame(frame(4, 4, Qt::green));
    // A delivered frame raises FrameEvent only while the frame callback is on.
    EXPECT_EQ(events.size(), 0);
    control.setFrameCallback(true);
    fake->deliverFrame(frame(4, 4, Qt::green));
    EXPECT_EQ(events.size(), 1);
}

TEST(CapturoCapture, DialogSettingsReachTheRecording)
{
    auto* fake = new FakeCaptureBackend(QStringList{"cam"});
    // Every dialog flag is set, so all five dialogs can be shown.
    fake->dialogs = DriverDialogs{true, true, true, true, true};
    Capturo control{std::unique_ptr<CaptureBackend>(fake)};
    ASSERT_TRUE(control.setDeviceIndex(0));
    {
        DialogRunnerGuard guard([](QDialog& dialog) {
            dynamic_cast<CaptureCompressionDialog&>(dialog).qualityBox()->setValue(40);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(control.ShowCompressionDialog());
    }
    {
        DialogRunnerGuard guard([](QDialog& dialog) {
            auto& audio = dynamic_cast<CaptureAudioFormatDialog&>(dialog);
            audio.rateBox()->setCurrentIndex(audio.rateBox()->findData(22050));
            // Index 1 of the channel box gives two channels, as the request checks below.
            audio.channelsBox()->setCurrentIndex(1);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(control.ShowAudioFormatDialog());
    }
    {
        DialogRunnerGuard guard([](QDialog& dialog) {
            auto& display = dynamic_cast<CaptureDisplayDialog&>(dialog);
            display.previewBox()->setChecked(false);
            display.stretchBox()->setChecked(true);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(control.ShowDisplayDialog());
    }
    EXPECT_FALSE(control.Preview());
    EXPECT_TRUE(control.StretchPreview());
    // The display dialog sets preview off and stretch on; AutoCenter keeps its default.
    EXPECT_FALSE(control.AutoCenter());

    control.setCaptureAudio(true);
    control.setCaptureFile("/somewhere/take.avi");
    ASSERT_TRUE(control.StartCapture());
    // The fake records the request, so the path need not exist.
    EXPECT_EQ(fake->lastRequest.path, "/somewhere/take.avi");
    EXPECT_EQ(fake->lastRequest.jpegQuality, 40);
    EXPECT_TRUE(fake->lastRequest.audio);
    EXPECT_EQ(fake->lastRequest.audioRate, 22050);
    EXPECT_EQ(fake->lastRequest.audioChannels, 2);
    control.StopCapture();
}

TEST(CapturoCapture, UnansweredPreRollIsCancelledAfterTheTimeLimit)
{
    auto* fake = new FakeCaptureBackend(QStringList{"cam"});
    Capturo control{std::unique_ptr<CaptureBackend>(fake)};
    ASSERT_TRUE(control.setDeviceIndex(0));
    control.setPreRoll(true);
    // An unanswered pre-roll is cancelled when the 1 s limit runs out: it finishes with false, is
    // cancelled once and never started.
    control.setCaptureTimeLimit(1);
    QSignalSpy finished(&control, &Capturo::CaptureFinished);
    ASSERT_TRUE(control.StartCapture());
    EXPECT_TRUE(control.CaptureRunning());
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_EQ(fake->cancelCalls, 1);
    EXPECT_EQ(fake->startCalls, 0);
    EXPECT_FALSE(control.CaptureRunning());
}

struct ExtentCase
{
    const char* name;
    int requested;
    int kept;
};

void PrintTo(const ExtentCase& c, std::ostream* os)
{
    *os << c.name;
}

class CapturoExtent : public ::testing::TestWithParam<ExtentCase>
{};

// Worked cases: 333 rounds down to the even 332, 10 and -5 rise to 80, and 5000 is clamped to
// 1920. The setters return the kept value.
TEST_P(CapturoExtent, WidthAndHeightAreClampedAndEven)
{
    const ExtentCase c = GetParam();
    Capturo control(std::make_unique<FakeCaptureBackend>());
    EXPECT_EQ(control.setWidth(c.requested), c.kept);
    EXPECT_EQ(control.Width(), c.kept);
    EXPECT_EQ(control.setHeight(c.requested), c.kept);
    EXPECT_EQ(control.Height(), c.kept);
}

INSTANTIATE_TEST_SUITE_P(, CapturoExtent,
                         ::testing::Values(ExtentCase{"Plain", 320, 320},
                                           ExtentCase{"OddRoundsDown", 333, 332},
                                           ExtentCase{"TooSmall", 10, 80},
                                           ExtentCase{"Negative", -5, 80},
                                           ExtentCase{"TooLarge", 5000, 1920}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CapturoExtentRule, AutoSizeTakesTheVideoSizeAndRefusesOthers)
{
    auto* fake = new FakeCaptureBackend(QStringList{"cam"});
    Capturo control{std::unique_ptr<CaptureBackend>(fake)};
    ASSERT_TRUE(control.setDeviceIndex(0));
    control.setAutoSize(true);
    // With AutoSize on, the extent follows the delivered 640 x 480 frame and refuses other widths.
    // Turning it off lets setWidth work again.
    fake->deliverFrame(frame(640, 480, Qt::white));
    EXPECT_EQ(control.Width(), 640);
    EXPECT_EQ(control.setWidth(200), 640);
    control.setAutoSize(false);
    EXPECT_EQ(control.setWidth(200), 200);
}
