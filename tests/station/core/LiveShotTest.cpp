/*
 * Runs LiveShot against a 642x481 gradient bitmap in a temporary directory and checks its outcome
 * flags and files. A full-size publish must copy the working jpgconv.jpg byte for byte, and
 * reductions must halve per step, rounding up. Bitmap bytes handed in are encoded instead of the
 * file. point.txt gets the location and the current time. A reduction of -1 publishes nothing, and
 * failures keep the last published JPEG. The fixture captures the event log.
 */
#include "station/core/LiveShot.h"

#include "base/EventLog.h"
#include "station/settings/SettingsStore.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty array.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LiveShotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousSink = EventLog::setSink([this](const QString& line) { log.append(line); });
        // Odd sides exercise rounding up at every reduction.
        QImage frame(642, 481, QImage::Format_RGB888);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixelColor(x, y, QColor(x % 256, y % 256, (x + y) % 256));
        ASSERT_TRUE(frame.save(bitmap(), "BMP"));
    }
    void TearDown() override { EventLog::setSink(m_previousSink); }

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QString bitmap() const { return path("live.bmp"); }
    QString published() const { return path("live.jpg"); }

    LiveShot::Outcome shoot(int reduction, const QString& jpegPath = QString())
    {
        return m_shot.run(bitmap(), jpegPath.isEmpty() ? published() : jpegPath, reduction,
                          QStringLiteral("屋上"), m_point);
    }

    QTemporaryDir m_dir;
    SettingsStore m_store{m_dir.path()};
    // m_dir is declared first, so the store and the shot are built on an existing directory.
    LiveShot m_shot{m_dir.path(), m_store};
    PointInfo m_point;
    QStringList log;
    EventLog::Sink m_previousSink;
};

TEST_F(LiveShotTest, FullSizeIsAByteCopyOfTheWorkingJpeg)
{
    const auto outcome = shoot(0);
    EXPECT_TRUE(outcome.encoded && outcome.published && outcome.pointWritten);
    const QByteArray working = readAll(path("jpgconv.jpg"));
    ASSERT_FALSE(working.isEmpty());
    EXPECT_EQ(readAll(published()), working);
}

TEST_F(LiveShotTest, ReductionsDecodeToTheDividedSizeRoundedUp)
{
    struct Case
    {
        int reduction;
        QSize size;
    };
    // Reduction n divides each side by 2 to the n and rounds up. For example 481/2 = 240.5 gives
    // 241, 481/4 = 120.25 gives 121, and 642/8 = 80.25 gives 81.
    for (const Case& c : {Case{1, {321, 241}}, Case{2, {161, 121}}, Case{3, {81, 61}}}) {
        ASSERT_TRUE(shoot(c.reduction).published) << c.reduction;
        QImageReader reader(published());
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.read().size(), c.size) << c.reduction;
    }
}

// The capture hands over the bitmap it has just written: the shot encodes
// those bytes and publishes from the JPEG it made, never reading a file back.
TEST_F(LiveShotTest, EncodesTheBitmapBytesItIsGiven)
{
    QImage blue(64, 48, QImage::Format_RGB888);
    blue.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && blue.save(&buffer, "BMP"));

    // The file on disk is still the 642x481 gradient. A 64x48 working JPEG therefore shows that
    // the handed-in bytes were encoded. Reduction 1 halves that to 32x24.
    const auto outcome =
        m_shot.run(bitmap(), published(), 1, QStringLiteral("屋上"), m_point, bytes);
    EXPECT_TRUE(outcome.encoded && outcome.published && outcome.pointWritten);
    EXPECT_EQ(QImageReader(path("jpgconv.jpg")).size(), QSize(64, 48));
    const QImage half = QImageReader(published()).read();
    EXPECT_EQ(half.size(), QSize(32, 24));
    // The colour bounds leave room for JPEG error around pure blue.
    EXPECT_GT(half.pixelColor(16, 12).blue(), 230);
    EXPECT_LT(half.pixelColor(16, 12).red(), 25);
}

TEST_F(LiveShotTest, PointFileHoldsLocationAndShotTimeOfNow)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    shoot(0);
    PointInfo read;
    m_store.readPoint(read);
    EXPECT_EQ(read.CAM1_point, QStringLiteral("屋上"));
    const QDateTime shot =
        QDateTime::fromString(read.Shot_Time, QStringLiteral("yyyy/MM/dd  HH:mm:ss"));
    ASSERT_TRUE(shot.isValid()) << read.Shot_Time.toStdString();
    // The window runs from two seconds before the shot to one second after it, allowing for
    // whole-second stamps.
    EXPECT_GE(shot, before.addSecs(-1));
    EXPECT_LE(shot, QDateTime::currentDateTime().addSecs(1));
    // point.txt is checked as raw bytes, so the key's stored encoding is what is compared.
    EXPECT_TRUE(
        readAll(path("point.txt")).contains(QByteArray("\x8e\x42\x89\x65\x8e\x9e\x8d\x8f=")));
}

TEST_F(LiveShotTest, NoSelectedReductionWritesNoJpeg)
{
    const auto outcome = shoot(-1);
    EXPECT_TRUE(outcome.encoded);
    EXPECT_FALSE(outcome.published);
    EXPECT_FALSE(QFile::exists(published()));
}

TEST_F(LiveShotTest, FailuresLeaveThePublishedJpegAsItWas)
{
    ASSERT_TRUE(shoot(0).published);
    const QByteArray good = readAll(published());

    // With the bitmap gone, encoding fails. point.txt is still written, and the earlier JPEG must
    // stay byte for byte.
    QFile::remove(bitmap());
    auto outcome = shoot(2);
    EXPECT_FALSE(outcome.encoded);
    EXPECT_TRUE(outcome.pointWritten);
    EXPECT_EQ(readAll(published()), good);

    QFile garbage(bitmap());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("BM not really a bitmap");
    garbage.close();
    EXPECT_FALSE(shoot(1).encoded);
    EXPECT_EQ(readAll(published()), good);

    // The target directory does not exist, so publishing fails. The three failures together must
    // leave at least three log lines.
    EXPECT_FALSE(shoot(0, path("missing-dir/live.jpg")).published);
    EXPECT_GE(log.size(), 3);
}

} // namespace
