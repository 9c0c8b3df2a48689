/*
 * Records real AVI files through Capturo with its default back end. SetUp selects the GStreamer
 * test pattern driver when it is listed and points the capture file into a temporary directory. A
 * test starts a capture, lets recordBriefly wait for ten YieldEvents and stop it, then waits for
 * CaptureFinished; the signal's first argument tells success and its second an error text. Files
 * are checked both by their RIFF bytes and by decoding them in a separate gst-launch-1.0 process.
 * Message boxes are recorded and answered Ok unless a test says otherwise.
 */
#include "capture/Capturo.h"
#include "capture/GstCaptureBackend.h"
#include "tests/support/MessageBoxRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so comparisons fail instead of the test
// stopping.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Decodes the file's video (and audio, when asked) in a separate GStreamer
// process, as an independent reader would; returns its exit code.
int decodeInOtherProcess(const QString& path, bool withAudio, QString* output)
{
    // Demuxes the first video stream, decodes it as JPEG and discards it, so a non-zero exit means
    // the MJPEG stream is unreadable; -q keeps the output to errors.
    QStringList arguments{
        "-q",    "filesrc", "location=" + path, "!", "avidemux", "name=d", "d.video_0", "!",
        "queue", "!",       "jpegdec",          "!", "fakesink"};
    if (withAudio)
        arguments << QStringList{"d.audio_0", "!", "queue", "!", "audioconvert", "!", "fakesink"};
    QProcess reader;
    // Merged channels put GStreamer's error text into output for the failure message.
    reader.setProcessChannelMode(QProcess::MergedChannels);
    reader.start("gst-launch-1.0", arguments);
    // Allows 20 s; a hung reader is killed and reported as -1.
    if (!reader.waitForFinished(20000)) {
        reader.kill();
        reader.waitForFinished(5000);
        return -1;
    }
    *output = QString::fromLocal8Bit(reader.readAll());
    // A crash also gives -1, never an exit code that could read as success.
    return reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -1;
}

class RecordingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recorder.answer = MessageBoxHook::Answer::Ok;
        // If no device has the test pattern's name, setDeviceIndex is not called here.
        for (int i = 0; i < control.DeviceCount(); ++i) {
            if (control.DeviceName(i) == GstCaptureBackend::testPatternName()) {
                ASSERT_TRUE(control.setDeviceIndex(i));
            }
        }
        // Each test gets a fresh directory, which the entry-list checks rely on.
        control.setCaptureFile(dir.filePath("capture.avi"));
    }

    // Records until some frames went into the file, then stops.
    void recordBriefly()
    {
        // The spy counts only the yields after this point; ten must come within 10 s.
        QSignalSpy yields(&control, &Capturo::YieldEvent);
        ASSERT_TRUE(QTest::qWaitFor([&] { return yields.size() >= 10; }, 10000));
        control.StopCapture();
    }

    QTemporaryDir dir;
    Capturo control;
    MessageBoxRecorder recorder;
};

} // namespace

TEST_F(RecordingFixture, StoppedCaptureIsAPlayableMotionJpegAvi)
{
    QSignalSpy finished(&control, &Capturo::CaptureFinished);
    QString error;
    ASSERT_TRUE(control.StartCapture(&error)) << error.toStdString();
    EXPECT_TRUE(control.CaptureRunning());
    recordBriefly();
    // Waits for the back end's finish timeout plus a 2 s margin.
    ASSERT_TRUE(finished.wait(GstCaptureBackend::FinishTimeoutMs + 2000));
    EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
    EXPECT_FALSE(control.CaptureRunning());

    const QByteArray avi = readAll(control.CaptureFile());
    EXPECT_TRUE(avi.startsWith("RIFF"));
    // Bytes 8 to 11 of a RIFF file hold its form type.
    EXPECT_EQ(avi.mid(8, 4), "AVI ");
    EXPECT_TRUE(avi.contains("MJPG"));
    // The index chunk is present only if the file was finished properly.
    EXPECT_TRUE(avi.contains("idx1")) << "the index is written when the capture ends";
    EXPECT_FALSE(avi.contains("auds"));
    QString output;
    EXPECT_EQ(decodeInOtherProcess(control.CaptureFile(), false, &output), 0)
        << output.toStdString();
    // The capture directory holds only the finished file and no leftover temporary files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"capture.avi"});

    // The preview runs again and the capture can be saved under another name.
    EXPECT_TRUE(control.SaveFrameAsBitmap(dir.filePath("after.bmp")));
    // SaveCaptureAs copies the recording byte for byte.
    ASSERT_TRUE(control.SaveCaptureAs(dir.filePath("kept.avi"), &error)) << error.toStdString();
    EXPECT_EQ(readAll(dir.filePath("kept.avi")), avi);
}

TEST_F(RecordingFixture, AudioCaptureCarriesAPcmStream)
{
    control.setCaptureAudio(true);
    control.setAudioRate(22050);
    QSignalSpy finished(&control, &Capturo::CaptureFinished);
    QString error;
    ASSERT_TRUE(control.StartCapture(&error)) << error.toStdString();
    recordBriefly();
    ASSERT_TRUE(finished.wait(GstCaptureBackend::FinishTimeoutMs + 2000));
    ASSERT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
    const QByteArray avi = readAll(control.CaptureFile());
    // An audio stream header appears only when audio was captured.
    EXPECT_TRUE(avi.contains("auds"));
    QString output;
    EXPECT_EQ(decodeInOtherProcess(control.CaptureFile(), true, &output), 0)
        << output.toStdString();
}

TEST_F(RecordingFixture, TimeLimitEndsTheCapture)
{
    // A limit of 1 s ends the capture without StopCapture, hence the wait of 1000 ms plus the
    // finish timeout plus a margin.
    control.setCaptureTimeLimit(1);
    QSignalSpy finished(&control, &Capturo::CaptureFinished);
    ASSERT_TRUE(control.StartCapture());
    ASSERT_TRUE(finished.wait(1000 + GstCaptureBackend::FinishTimeoutMs + 2000));
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_TRUE(QFileInfo(control.CaptureFile()).size() > 0);
}

TEST_F(RecordingFixture, CancelledPreRollKeepsThePreviousCapture)
{
    // An earlier file at the capture path must survive a cancelled pre-roll.
    const QByteArray previous("an earlier capture");
    {
        QFile file(control.CaptureFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(previous);
    }
    control.setPreRoll(true);
    QSignalSpy preRoll(&control, &Capturo::PreRollEvent);
    QSignalSpy finished(&control, &Capturo::CaptureFinished);
    ASSERT_TRUE(control.StartCapture());
    // StartCapture emits PreRollEvent before it returns, and the capture counts as running while
    // it waits.
    ASSERT_EQ(preRoll.size(), 1);
    EXPECT_TRUE(control.CaptureRunning());
    ASSERT_TRUE(control.CancelPreRolledCapture());
    ASSERT_EQ(finished.size(), 1);
    // A cancelled capture finishes with false, the old file is unchanged and no other file
    // appears.
    EXPECT_FALSE(finished[0][0].toBool());
    EXPECT_EQ(readAll(control.CaptureFile()), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"capture.avi"});
    // The preview still delivers frames after the cancel.
    EXPECT_TRUE(control.SaveFrameAsBitmap(dir.filePath("still.bmp")));
}

TEST_F(RecordingFixture, PreRolledCaptureStartsOnRequest)
{
    control.setPreRoll(true);
    QSignalSpy finished(&control, &Capturo::CaptureFinished);
    ASSERT_TRUE(control.StartCapture());
    QString error;
    ASSERT_TRUE(control.StartPreRolledCapture(&error)) << error.toStdString();
    recordBriefly();
    ASSERT_TRUE(finished.wait(GstCaptureBackend::FinishTimeoutMs + 2000));
    EXPECT_TRUE(finished[0][0].toBool());
    QString output;
    EXPECT_EQ(decodeInOtherProcess(control.CaptureFile(), false, &output), 0)
        << output.toStdString();
}

TEST_F(RecordingFixture, DeclinedConfirmationRecordsNothing)
{
    control.setUserConfirm(true);
    recorder.answer = MessageBoxHook::Answer::Cancel;
    // The error is set beforehand to show that a declined confirmation clears it rather than
    // leaving it unchanged.
    QString error = "untouched";
    EXPECT_FALSE(control.StartCapture(&error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(recorder.boxes.size(), 1);
    EXPECT_FALSE(control.CaptureRunning());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(RecordingFixture, UnwritableCaptureFileFailsAndPreviewGoesOn)
{
    // A path in a directory that does not exist makes the start fail, but the preview keeps
    // running.
    control.setCaptureFile(dir.filePath("no/such/dir/capture.avi"));
    QString error;
    EXPECT_FALSE(control.StartCapture(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(control.CaptureRunning());
    EXPECT_TRUE(control.SaveFrameAsBitmap(dir.filePath("still.bmp"), &error))
        << error.toStdString();
}

TEST_F(RecordingFixture, DriverCannotChangeDuringACapture)
{
    ASSERT_TRUE(control.StartCapture());
    QString error;
    // Even re-selecting the current device is refused while a capture runs, and so is copying the
    // capture file.
    EXPECT_FALSE(control.setDeviceIndex(control.DeviceIndex(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(control.SaveCaptureAs(dir.filePath("copy.avi"), &error));
    QSignalSpy finished(&control, &Capturo::CaptureFinished);
    control.StopCapture();
    ASSERT_TRUE(finished.wait(GstCaptureBackend::FinishTimeoutMs + 2000));
}
