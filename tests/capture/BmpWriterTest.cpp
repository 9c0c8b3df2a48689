#include "capture/BmpWriter.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

quint32 field32(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 field16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256));
    return image;
}

} // namespace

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

    ASSERT_EQ(bmp.size(), 54 + c.rowBytes * c.height);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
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
}
