/*
 * Exercises mVidProcessing's JPEG steps in a temporary directory: encoding a BMP file, BMP bytes
 * or camera planes to a working JPEG, and reducing a JPEG by a power of two or copying it
 * unchanged. Each test builds input with TestBitmap or TestPlanes, runs a step, then decodes the
 * output with Qt's reader and checks the size and the colour of each half. Failure tests require
 * false, a non-empty error and the earlier output left byte for byte, and no file matching *.tmp*
 * left in the directory. reduceEncoded takes no source path: it reduces the JPEG just encoded by
 * the same object, and fails once an encode has failed.
 */
#include "station/core/video/mVidProcessing.h"

#include "tests/station/core/video/TestBitmap.h"
#include "tests/support/TestPlanes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, so a comparison with an expected file
    // fails instead of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Decodes with Qt's own JPEG reader, independent of the encoder under test.
QImage decode(const QString& path)
{
    QImageReader reader(path, "jpeg");
    return reader.read();
}

::testing::AssertionResult near(QColor actual, QColor expected)
{
    // JPEG loss shifts each channel a little; 40 on the 0 to 255 scale tolerates that yet still
    // tells red (220, 30, 30) from green (30, 200, 40).
    const int tolerance = 40;
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actual.name().toStdString() << " is not near " << expected.name().toStdString();
}

void expectHalves(const QImage& image, const TestBitmap& bmp)
{
    ASSERT_FALSE(image.isNull());
    // Samples at one fifth and four fifths of the height, away from the boundary where compression
    // blends the two colours; a 47-row image is sampled at rows 9 and 37.
    const int x = image.width() / 2;
    EXPECT_TRUE(near(image.pixelColor(x, image.height() / 5), bmp.top));
    EXPECT_TRUE(near(image.pixelColor(x, image.height() * 4 / 5), bmp.bottom));
}

class mVidProcessingTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A shot's files: a BMP and the working JPEG made from it.
    void makeWorkingJpeg(const TestBitmap& bmp)
    {
        writeAll(path("frame.bmp"), bmp.bytes());
        QString error;
        ASSERT_TRUE(m_video.encodeBitmap(path("frame.bmp"), path("jpgconv.jpg"), &error))
            << error.toStdString();
    }

    QStringList leftovers() const
    {
        // Any file whose name contains .tmp, hidden ones included, counts as left behind by a
        // step.
        return QDir(m_dir.path()).entryList({"*.tmp*"}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir m_dir;
    mVidProcessing m_video;
};

struct EncodeCase
{
    const char* name;
    int bitCount;
    bool topDown;
};

// Lets GoogleTest print a parameter by its name instead of its raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class mVidProcessingEncode : public mVidProcessingTest,
                             public ::testing::WithParamInterface<EncodeCase>
{};

} // namespace

// Odd sizes on purpose: 63 pixels at 24 bits leaves 3 padding bytes per row, so mishandled padding
// would skew the picture.
TEST_P(mVidProcessingEncode, KeepsSizeOrientationAndColours)
{
    TestBitmap bmp;
    bmp.width = 63;
    bmp.height = 47;
    bmp.bitCount = GetParam().bitCount;
    bmp.topDown = GetParam().topDown;
    makeWorkingJpeg(bmp);
    const QImage image = decode(path("jpgconv.jpg"));
    EXPECT_EQ(image.size(), QSize(63, 47));
    expectHalves(image, bmp);
}

// Each case's name becomes the suffix of its test name, such as Bgr24TopDown.
INSTANTIATE_TEST_SUITE_P(Layouts, mVidProcessingEncode,
                         ::testing::Values(EncodeCase{"Bgr24BottomUp", 24, false},
                                           EncodeCase{"Bgr24TopDown", 24, true},
                                           EncodeCase{"Bgrx32BottomUp", 32, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(mVidProcessingTest, FullSizeIsAByteForByteCopy)
{
    makeWorkingJpeg(TestBitmap());
    QString error;
    // Reduction 0 must give exactly the source bytes, not a re-encode.
    ASSERT_TRUE(m_video.ReductJPEGFile(path("jpgconv.jpg"), path("live.jpg"), 0, &error))
        << error.toStdString();
    EXPECT_EQ(readAll(path("live.jpg")), readAll(path("jpgconv.jpg")));
}

// The shot's path: the bitmap from memory and the reduction from the JPEG
// just encoded give the very files that the file-to-file steps give, for
// every reduction, while the reduced output never overwrites the source it
// is decoded from.
TEST_F(mVidProcessingTest, InMemoryStepsWriteTheSameFilesAsTheFileSteps)
{
    TestBitmap bmp;
    bmp.width = 101;
    bmp.height = 75;
    makeWorkingJpeg(bmp);
    // The file encode's output, which the in-memory encode of the same bitmap must match byte for
    // byte.
    const QByteArray working = readAll(path("jpgconv.jpg"));
    for (int reduction = 0; reduction < mVidProcessing::ReductionCount; ++reduction) {
        SCOPED_TRACE(reduction);
        QString error;
        ASSERT_TRUE(
            m_video.ReductJPEGFile(path("jpgconv.jpg"), path("fromfile.jpg"), reduction, &error))
            << error.toStdString();
        // Encoding again on each pass renews the JPEG that reduceEncoded works from.
        ASSERT_TRUE(m_video.encodeBitmapData(bmp.bytes(), path("memory.jpg"), &error))
            << error.toStdString();
        EXPECT_EQ(readAll(path("memory.jpg")), working);
        ASSERT_TRUE(m_video.reduceEncoded(path("reduced.jpg"), reduction, &error))
            << error.toStdString();
        // A second reduction from the same encode must give identical bytes, so the first
        // reduction must leave the kept encode unchanged.
        ASSERT_TRUE(m_video.reduceEncoded(path("again.jpg"), reduction, &error))
            << error.toStdString();
        EXPECT_EQ(readAll(path("reduced.jpg")), readAll(path("fromfile.jpg")));
        EXPECT_EQ(readAll(path("again.jpg")), readAll(path("fromfile.jpg")));
    }
}

// A camera's planes are encoded as they are, and the published JPEG is
// reduced from that encode as from any other.
TEST_F(mVidProcessingTest, PlanesKeepSizeOrientationAndColours)
{
    TestBitmap colours;
    // Colour depends only on the row: rows 0 to 22 get the top colour, rows 23 to 45 the bottom.
    const TestPlanes planes(62, 46,
                            [&](int, int y) { return y < 46 / 2 ? colours.top : colours.bottom; });
    QString error;
    ASSERT_TRUE(m_video.encodePlanes(planes.planes(), path("jpgconv.jpg"), &error))
        << error.toStdString();
    const QImage image = decode(path("jpgconv.jpg"));
    EXPECT_EQ(image.size(), QSize(62, 46));
    expectHalves(image, colours);

    ASSERT_TRUE(m_video.reduceEncoded(path("live.jpg"), 1, &error)) << error.toStdString();
    const QImage half = decode(path("live.jpg"));
    // Reduction 1 halves 62x46 to 31x23.
    EXPECT_EQ(half.size(), QSize(31, 23));
    expectHalves(half, colours);
}

TEST_F(mVidProcessingTest, NothingToReduceAfterAFailedEncode)
{
    makeWorkingJpeg(TestBitmap());
    QString error;
    // Publishes a good live.jpg first, so each failing row can be compared with it.
    ASSERT_TRUE(m_video.reduceEncoded(path("live.jpg"), 1, &error));
    const QByteArray published = readAll(path("live.jpg"));

    const struct
    {
        const char* name;
        QByteArray bitmap;
        QString target;
    } rows[] = {
        {"not a bitmap", QByteArray("BM not really a bitmap"), path("jpgconv.jpg")},
        {"unwritable target", TestBitmap().bytes(), path("missing/jpgconv.jpg")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(m_video.encodeBitmapData(row.bitmap, row.target, &error));
        // Cleared so the check below sees only reduceEncoded's message, not the encode's.
        error.clear();
        EXPECT_FALSE(m_video.reduceEncoded(path("live.jpg"), 1, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readAll(path("live.jpg")), published);
    }
    // Planes of odd size would have TurboJPEG read past them.
    const TestPlanes even(8, 8, [](int, int) { return QColor(Qt::gray); });
    // Buffers of an 8x8 picture reported as 7 wide: an odd size whose buffers are otherwise valid.
    FramePlanes odd = even.planes();
    odd.width = 7;
    // A default FramePlanes and the odd one must both be refused, leaving nothing to reduce.
    for (const FramePlanes& planes : {FramePlanes(), odd}) {
        EXPECT_FALSE(m_video.encodePlanes(planes, path("jpgconv.jpg"), &error));
        EXPECT_FALSE(m_video.reduceEncoded(path("live.jpg"), 1, &error));
        EXPECT_EQ(readAll(path("live.jpg")), published);
    }
}

TEST_F(mVidProcessingTest, ReductionsRoundSizesUp)
{
    TestBitmap bmp;
    bmp.width = 101;
    bmp.height = 75;
    makeWorkingJpeg(bmp);
    const struct
    {
        int reduction;
        QSize size;
    } rows[] = {{1, {51, 38}}, {2, {26, 19}}, {3, {13, 10}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reduction);
        QString error;
        ASSERT_TRUE(
            m_video.ReductJPEGFile(path("jpgconv.jpg"), path("live.jpg"), row.reduction, &error))
            << error.toStdString();
        const QImage image = decode(path("live.jpg"));
        EXPECT_EQ(image.size(), row.size);
        expectHalves(image, bmp);
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(mVidProcessingTest, BuffersFollowChangingFrameSizes)
{
    // Grow, shrink and grow again: the kept buffers must resize correctly.
    for (QSize size : {QSize(32, 16), QSize(1280, 720), QSize(41, 33), QSize(640, 480)}) {
        // Traced by width alone, as each width here is distinct.
        SCOPED_TRACE(size.width());
        TestBitmap bmp;
        bmp.width = size.width();
        bmp.height = size.height();
        makeWorkingJpeg(bmp);
        QString error;
        ASSERT_TRUE(m_video.ReductJPEGFile(path("jpgconv.jpg"), path("live.jpg"), 1, &error));
        const QImage image = decode(path("live.jpg"));
        // (w + 1) / 2 rounds an odd side up, so 41x33 gives 21x17.
        EXPECT_EQ(image.size(), QSize((size.width() + 1) / 2, (size.height() + 1) / 2));
        expectHalves(image, bmp);
    }
}

TEST_F(mVidProcessingTest, QualityIsUsed)
{
    TestBitmap bmp;
    bmp.width = 320;
    bmp.height = 240;
    writeAll(path("frame.bmp"), bmp.bytes());
    // Sharp edges between the halves and a noisy pattern make quality visible in the size.
    QByteArray noisy = bmp.bytes();
    // Offset 54 skips both headers; every seventh byte then gets i * 31 cut to 8 bits, noise whose
    // size grows with quality.
    for (qsizetype i = 54; i < noisy.size(); i += 7)
        noisy[i] = static_cast<char>(i * 31);
    writeAll(path("frame.bmp"), noisy);
    m_video.setQuality(95);
    ASSERT_TRUE(m_video.encodeBitmap(path("frame.bmp"), path("high.jpg")));
    m_video.setQuality(20);
    ASSERT_TRUE(m_video.encodeBitmap(path("frame.bmp"), path("low.jpg")));
    EXPECT_LT(readAll(path("low.jpg")).size(), readAll(path("high.jpg")).size());
    // Values above the range are clamped: 500 reads back as 100.
    m_video.setQuality(500);
    EXPECT_EQ(m_video.quality(), 100);
}

TEST_F(mVidProcessingTest, FailedEncodeKeepsTheOldJpeg)
{
    makeWorkingJpeg(TestBitmap());
    const QByteArray before = readAll(path("jpgconv.jpg"));
    QByteArray truncated = TestBitmap().bytes();
    truncated.chop(500);
    QByteArray eightBit = TestBitmap().bytes();
    // Offset 28 is the bit-count field (14-byte file header, then size, width, height and the
    // 2-byte planes field), so the header claims 8 bits over 24-bit data.
    eightBit[28] = 8;

    const struct
    {
        const char* name;
        QByteArray bmp; // empty: no file at all
        bool writeFile;
    } rows[] = {
        {"missing", {}, false},
        {"truncated", truncated, true},
        {"not a bitmap", "<html>not a picture</html>", true},
        {"empty", {}, true},
        {"8-bit", eightBit, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Removed on each pass so the missing row really has no input file.
        QFile::remove(path("in.bmp"));
        if (row.writeFile)
            writeAll(path("in.bmp"), row.bmp);
        QString error;
        EXPECT_FALSE(m_video.encodeBitmap(path("in.bmp"), path("jpgconv.jpg"), &error));
        // The message must start with the input path and fit on one line.
        EXPECT_TRUE(error.startsWith(path("in.bmp"))) << error.toStdString();
        EXPECT_FALSE(error.contains('\n'));
        EXPECT_EQ(readAll(path("jpgconv.jpg")), before);
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(mVidProcessingTest, FailedReductionKeepsThePublishedJpeg)
{
    makeWorkingJpeg(TestBitmap());
    ASSERT_TRUE(m_video.ReductJPEGFile(path("jpgconv.jpg"), path("live.jpg"), 0));
    const QByteArray published = readAll(path("live.jpg"));
    QByteArray halfJpeg = published;
    // Keeps only the first half of a valid JPEG.
    halfJpeg.truncate(published.size() / 2);
    writeAll(path("half.jpg"), halfJpeg);
    writeAll(path("text.jpg"), "not a jpeg");

    const struct
    {
        const char* name;
        const char* source;
        int reduction;
    } rows[] = {
        {"missing source, copy", "none.jpg", 0}, {"missing source, 1/4", "none.jpg", 2},
        {"not a jpeg, copy", "text.jpg", 0},     {"not a jpeg, 1/2", "text.jpg", 1},
        {"truncated jpeg, 1/8", "half.jpg", 3},  {"index below range", "jpgconv.jpg", -1},
        {"index above range", "jpgconv.jpg", 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        EXPECT_FALSE(
            m_video.ReductJPEGFile(path(row.source), path("live.jpg"), row.reduction, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readAll(path("live.jpg")), published);
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(mVidProcessingTest, UnwritableTargetFailsCleanly)
{
    makeWorkingJpeg(TestBitmap());
    // A target that is a non-empty directory cannot be replaced, even by root.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("live.jpg/keep"));
    const struct
    {
        const char* name;
        QString target;
    } rows[] = {
        {"missing directory", path("no/such/dir/live.jpg")},
        {"directory in the way", path("live.jpg")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int reduction : {0, 2}) {
            QString error;
            EXPECT_FALSE(
                m_video.ReductJPEGFile(path("jpgconv.jpg"), row.target, reduction, &error));
            EXPECT_FALSE(error.isEmpty());
        }
        QString error;
        EXPECT_FALSE(m_video.encodeBitmap(path("frame.bmp"), row.target, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // The failed steps must leave the directory and its contents in place.
    EXPECT_TRUE(QFileInfo(path("live.jpg/keep")).isDir());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(mVidProcessingTest, FullDiskKeepsTheOldFiles)
{
    TestBitmap bmp;
    bmp.width = 320;
    bmp.height = 240;
    makeWorkingJpeg(bmp);
    ASSERT_TRUE(m_video.ReductJPEGFile(path("jpgconv.jpg"), path("live.jpg"), 0));
    const QByteArray working = readAll(path("jpgconv.jpg"));
    const QByteArray published = readAll(path("live.jpg"));

    // A file size limit makes writes fail as a full disk does.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    // Only the soft limit drops, to 64 bytes, so each step's output fails partway like a full
    // disk; the hard limit stays so the old limit can be restored.
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    QString encodeError, copyError, reduceError;
    const bool encoded = m_video.encodeBitmap(path("frame.bmp"), path("jpgconv.jpg"), &encodeError);
    const bool copied =
        m_video.ReductJPEGFile(path("jpgconv.jpg"), path("live.jpg"), 0, &copyError);
    const bool reduced =
        m_video.ReductJPEGFile(path("jpgconv.jpg"), path("live.jpg"), 1, &reduceError);
    // Restored right after the three calls, before any check, so the rest of the test writes
    // normally.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(encoded);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(reduced);
    EXPECT_FALSE(encodeError.isEmpty());
    EXPECT_FALSE(reduceError.isEmpty());
    EXPECT_EQ(readAll(path("jpgconv.jpg")), working);
    EXPECT_EQ(readAll(path("live.jpg")), published);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(mVidProcessingTest, GrayJpegIsReducedAsGray)
{
    QImage gray(90, 60, QImage::Format_Grayscale8);
    gray.fill(Qt::black);
    // The bottom 30 rows of 90 bytes get grey level 200; the top half stays black.
    for (int y = 30; y < 60; ++y)
        std::fill_n(gray.scanLine(y), 90, 200);
    ASSERT_TRUE(gray.save(path("gray.jpg"), "JPEG", 90));
    QString error;
    ASSERT_TRUE(m_video.ReductJPEGFile(path("gray.jpg"), path("live.jpg"), 1, &error))
        << error.toStdString();
    const QImage image = decode(path("live.jpg"));
    // 90x60 reduced once is 45x30; (20, 5) lies in the dark top half and (20, 25) in the light
    // bottom half.
    EXPECT_EQ(image.size(), QSize(45, 30));
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8); // one channel in the file
    EXPECT_LT(qGray(image.pixel(20, 5)), 40);
    EXPECT_GT(qGray(image.pixel(20, 25)), 160);
}
