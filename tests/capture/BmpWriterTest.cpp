/*
 * Checks BmpWriter's 24-bit bitmaps: the static encode of a QImage, the instance encode of a
 * CapturedFrame's planes, and pictureOf, which reads back only bitmaps of the kind encode writes.
 * Headers are checked field by field at their little-endian offsets, then each bitmap goes through
 * QImageReader and is compared with its source. The writer keeps a buffer between frames, and a
 * test checks that a bitmap already returned stays intact.
 */
#include "capture/BmpWriter.h"

#include "tests/support/TestPlanes.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Little-endian header fields read at a byte offset, as BMP stores them.
quint32 field32(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 field16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Every pixel gets a colour from its position, so a swapped channel, a flipped row or a shifted
// column changes the comparison.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256));
    return image;
}

} // namespace

// rowBytes is the width times 3 rounded up to a multiple of 4: width 3 gives 9, padded to 12;
// width 5 gives 15, padded to 16.
struct BmpCase
{
    const char* name;
    int width;
    int height;
    int rowBytes;
};

void PrintTo(const BmpCase& c, std::ostream* os)
{
    *os << c.name;
}

class BmpWriterSizes : public ::testing::TestWithParam<BmpCase>
{};

TEST_P(BmpWriterSizes, HeaderPaddingAndPixelsRoundTrip)
{
    const BmpCase c = GetParam();
    const QImage image = pattern(c.width, c.height);
    const QByteArray bmp = BmpWriter::encode(image);

    // A 54-byte header, then the rows: WideOdd is 54 + 16 * 7 = 166 bytes.
    ASSERT_EQ(bmp.size(), 54 + c.rowBytes * c.height);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    // Standard BMP fields: file size at 2, pixel offset at 10, width at 18, height at 22, bits per
    // pixel at 28, compression at 30 (0 for none).
    EXPECT_EQ(field32(bmp, 2), quint32(bmp.size()));
    EXPECT_EQ(field32(bmp, 10), 54u);
    EXPECT_EQ(field32(bmp, 18), quint32(c.width));
    EXPECT_EQ(qint32(field32(bmp, 22)), c.height); // positive: bottom-up
    EXPECT_EQ(field16(bmp, 28), 24);
    EXPECT_EQ(field32(bmp, 30), 0u);

    // The first stored row is the bottom row of the picture, in B, G, R order.
    const QColor bottomLeft = image.pixelColor(0, c.height - 1);
    EXPECT_EQ(uchar(bmp[54]), bottomLeft.blue());
    EXPECT_EQ(uchar(bmp[55]), bottomLeft.green());
    EXPECT_EQ(uchar(bmp[56]), bottomLeft.red());

    QBuffer buffer;
    buffer.setData(bmp);
    QImageReader reader(&buffer, "bmp");
    const QImage back = reader.read();
    ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
    // Converted first, because the reader may return another pixel format with the same colours.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB888), image);
}

INSTANTIATE_TEST_SUITE_P(, BmpWriterSizes,
                         ::testing::Values(BmpCase{"OnePixel", 1, 1, 4},
                                           BmpCase{"OddWidthPadded", 3, 2, 12},
                                           BmpCase{"AlignedWidth", 4, 3, 12},
                                           BmpCase{"WideOdd", 5, 7, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpWriter, NullImageGivesNoBytes)
{
    EXPECT_TRUE(BmpWriter::encode(QImage()).isEmpty());
    BmpWriter writer;
    // A default CapturedFrame has no planes to encode, so it also gives no bytes.
    EXPECT_TRUE(writer.encode(CapturedFrame()).isEmpty());
    // Planes of odd size would have TurboJPEG read past them.
    const TestPlanes planes(8, 8, [](int, int) { return QColor(Qt::gray); });
    CapturedFrame odd;
    odd.planes = planes.planes();
    // Width and data stay those of an 8 by 8 picture; only the declared height becomes 7.
    odd.planes.height = 7;
    EXPECT_TRUE(writer.encode(odd).isEmpty());
}

namespace {

// Left half red, right half blue: orientation, channel order and padding
// all show in a few pixels.
QColor halves(int x, int width)
{
    return x < width / 2 ? QColor(230, 20, 20) : QColor(20, 20, 230);
}

// Allows 6 per channel, since the colours come back through the planes and not exactly.
bool near(QColor actual, QColor expected)
{
    const int tolerance = 6;
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace

TEST(BmpWriter, PlanesBecomeBottomUpBgrRowsWithZeroPadding)
{
    const int width = 14; // 42 bytes a row, two of padding
    const int height = 6;
    // Top rows darker than the bottom ones, so a flipped picture shows.
    const TestPlanes planes(width, height, [&](int x, int y) {
        return halves(x, width).darker(y < height / 2 ? 200 : 100);
    });
    BmpWriter writer;
    CapturedFrame frame;
    frame.planes = planes.planes();
    const QByteArray bmp = writer.encode(frame);

    // 14 * 3 = 42 bytes of pixels plus 2 of padding, so 44 a row.
    ASSERT_EQ(bmp.size(), 54 + 44 * height);
    EXPECT_EQ(field32(bmp, 18), quint32(width));
    EXPECT_EQ(qint32(field32(bmp, 22)), height);
    for (int row = 0; row < height; ++row) {
        EXPECT_EQ(bmp[54 + row * 44 + 42], '\0') << "padding of row " << row;
        EXPECT_EQ(bmp[54 + row * 44 + 43], '\0') << "padding of row " << row;
    }

    QBuffer buffer;
    buffer.setData(bmp);
    QImageReader reader(&buffer, "bmp");
    const QImage back = reader.read();
    ASSERT_EQ(back.size(), QSize(width, height));
    // Points on both halves of the top and bottom rows: a mirrored picture swaps red and blue, a
    // flipped one swaps dark and light.
    for (const QPoint at : {QPoint(1, 0), QPoint(12, 0), QPoint(1, 5), QPoint(12, 5)}) {
        const QColor expected = halves(at.x(), width).darker(at.y() < height / 2 ? 200 : 100);
        EXPECT_TRUE(near(back.pixelColor(at), expected))
            << at.x() << "," << at.y() << ": " << back.pixelColor(at).name().toStdString();
    }
    // pictureOf must read the same picture as QImageReader does.
    EXPECT_EQ(BmpWriter::pictureOf(bmp).convertToFormat(QImage::Format_RGB888),
              back.convertToFormat(QImage::Format_RGB888));
}

// The writer reuses its buffer, but never under a bitmap still handed out.
TEST(BmpWriter, ABitmapHandedOutIsNeverOverwritten)
{
    const TestPlanes red(8, 8, [](int, int) { return QColor(230, 20, 20); });
    const TestPlanes blue(8, 8, [](int, int) { return QColor(20, 20, 230); });
    CapturedFrame redFrame, blueFrame;
    redFrame.planes = red.planes();
    blueFrame.planes = blue.planes();
    BmpWriter writer;

    const QByteArray first = writer.encode(redFrame);
    // Built from the raw bytes, so it shares no storage with the writer's buffer.
    const QByteArray kept = QByteArray(first.constData(), first.size()); // a deep copy
    const QByteArray second = writer.encode(blueFrame);
    EXPECT_EQ(first, kept);
    EXPECT_NE(second, first);
    // Encoding the same frame again gives the same bytes as the first time.
    EXPECT_EQ(writer.encode(redFrame), kept);
}

// A valid bitmap reads back as its picture; each altered or foreign one gives a null image.
TEST(BmpWriter, PictureOfRefusesWhatItDidNotWrite)
{
    const QByteArray good = BmpWriter::encode(pattern(5, 3));
    EXPECT_EQ(BmpWriter::pictureOf(good).convertToFormat(QImage::Format_RGB888), pattern(5, 3));

    QByteArray eightBit = good;
    // Offset 28 is the bits-per-pixel field.
    eightBit[28] = 8;
    QByteArray huge = good;
    huge[21] = 0x7f; // width 2^31 - ...
    const struct
    {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"empty", QByteArray()},
        {"header only", good.left(54)},
        {"cut short", good.left(good.size() - 1)},
        {"not a bitmap", QByteArray(good.size(), 'x')},
        {"8 bits a pixel", eightBit},
        {"absurd width", huge},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(BmpWriter::pictureOf(row.bytes).isNull()) << row.name;
}
