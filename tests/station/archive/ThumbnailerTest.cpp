/*
 * Checks the thumbnailer on JPEG bytes built in memory. It covers which decode divisor is picked
 * for a source width and a wanted width, and that the thumbnail keeps the source's proportions
 * without enlarging. It also checks that damaged input fails with an error and leaves the output
 * untouched. Every case runs through a real JPEG encode made by jpegOf.
 */
#include "station/archive/Thumbnailer.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Encodes a width-by-height picture at quality 90 into a byte array without touching disk. Red
// follows x and green follows y, modulo 256, so the picture is a gradient rather than a flat fill.
QByteArray jpegOf(int width, int height, QImage::Format format = QImage::Format_RGB888)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x % 256, y % 256, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

TEST(ThumbnailerTest, DecodesAtTheSmallestScaleStillWideEnough)
{
    // Each row gives the divisor expected for a source width. For 1280 to 160, 1280/8 is still 160
    // wide, so 8 is chosen. For 640 to 161, 640/4 = 160 is too narrow, so 2 is chosen. A source
    // already narrower than the wanted width, such as 100, decodes at 1.
    const struct
    {
        int source;
        int width;
        int divisor;
    } cases[] = {
        {1280, 160, 8}, {640, 160, 4}, {640, 161, 2}, {320, 160, 2}, {200, 160, 1}, {100, 160, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Thumbnailer::decodeDivisor(c.source, c.width), c.divisor)
            << c.source << " for " << c.width;
}

TEST(ThumbnailerTest, ThumbnailKeepsTheShotsProportions)
{
    // The odd-width row runs 640x480 down to 150. 640/4 = 160 is still wide enough, so the picture
    // decodes at 160x120 and is then averaged to 150 wide. The height is 480*150/640 = 112.5,
    // which is expected as 113.
    const struct
    {
        const char* name;
        int sourceWidth;
        int sourceHeight;
        int width;
        QSize expected;
        QImage::Format format;
    } cases[] = {
        {"4:3 by a scaled decode alone", 640, 480, 160, {160, 120}, QImage::Format_RGB888},
        {"an odd width averaged down", 640, 480, 150, {150, 113}, QImage::Format_RGB888},
        {"16:9", 1920, 1080, 160, {160, 90}, QImage::Format_RGB888},
        {"a narrow shot is not enlarged", 120, 90, 160, {120, 90}, QImage::Format_RGB888},
        {"grey", 640, 480, 160, {160, 120}, QImage::Format_Grayscale8},
    };
    Thumbnailer thumbnailer;
    for (const auto& c : cases) {
        QByteArray thumbnail;
        QString error;
        ASSERT_TRUE(thumbnailer.make(jpegOf(c.sourceWidth, c.sourceHeight, c.format), c.width,
                                     &thumbnail, &error))
            << c.name << ": " << error.toStdString();
        // Reading the result back as JPG proves the output is a JPEG; bytes that do not decode
        // give a null image whose size matches no case.
        const QImage image = QImage::fromData(thumbnail, "JPG");
        EXPECT_EQ(image.size(), c.expected) << c.name;
    }
}

TEST(ThumbnailerTest, ADamagedJpegMakesNoThumbnail)
{
    const QByteArray good = jpegOf(640, 480);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a JPEG", QByteArray("GIF89a........")},
        {"cut in half", good.left(good.size() / 2)},
    };
    Thumbnailer thumbnailer;
    for (const auto& c : cases) {
        // The sentinel content shows that make writes nothing to the output when it fails.
        QByteArray thumbnail = "untouched";
        QString error;
        EXPECT_FALSE(thumbnailer.make(c.bytes, 160, &thumbnail, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(thumbnail, "untouched") << c.name;
    }
}

} // namespace
