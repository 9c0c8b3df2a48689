/*
 * Checks that BmpFrame::parse accepts uncompressed 24- and 32-bit bitmaps and refuses other inputs
 * with an error text that names the reason. Each case builds a 63×5 TestBitmap and may patch the
 * bytes through a lambda that rewrites header fields at fixed offsets. It then parses the buffer
 * in place. An accepted frame must report its size, row order and bytes per pixel, a pitch that is
 * a multiple of 4, and a pixel pointer just past the headers.
 */
#include "station/core/video/BmpFrame.h"

#include "tests/station/core/video/TestBitmap.h"

#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct BmpCase
{
    const char* name;
    TestBitmap bitmap;
    // Runs on the built bytes before parsing; empty means they are parsed as built.
    std::function<void(QByteArray&)> damage;
    bool accepted;
    bool bottomUp;
    int bytesPerPixel;
    // Only a substring is matched, so the error text can say more than this.
    const char* refusal; // part of the error text when refused
};

void PrintTo(const BmpCase& c, std::ostream* out)
{
    *out << c.name;
}

TestBitmap bitmap(int bitCount, bool topDown)
{
    TestBitmap b;
    b.width = 63; // 63 * 3 = 189 bytes: rows carry 3 bytes of padding
    b.height = 5;
    b.bitCount = bitCount;
    b.topDown = topDown;
    return b;
}

void setField16(QByteArray& bmp, int offset, int value)
{
    // Writes in place and does not grow the buffer, so offset + 2 must lie within it.
    qToLittleEndian<quint16>(static_cast<quint16>(value), bmp.data() + offset);
}

void setField32(QByteArray& bmp, int offset, qint64 value)
{
    qToLittleEndian<quint32>(static_cast<quint32>(value), bmp.data() + offset);
}

// Turns a 32-bit file into one with explicit masks after the 40-byte header.
std::function<void(QByteArray&)> withMasks(quint32 red, quint32 green, quint32 blue)
{
    // Inserts the three masks right after the 14-byte file header and the 40-byte info header. The
    // pixel offset at byte 10 moves to 66 = 54 + 12, and compression at byte 30 becomes 3 (bit
    // fields).
    return [=](QByteArray& bmp) {
        QByteArray masks(12, '\0');
        qToLittleEndian<quint32>(red, masks.data());
        qToLittleEndian<quint32>(green, masks.data() + 4);
        qToLittleEndian<quint32>(blue, masks.data() + 8);
        bmp.insert(54, masks);
        setField32(bmp, 10, 66);
        setField32(bmp, 30, 3);
    };
}

// Offsets follow the BMP header: 10 pixel offset, 18 width, 22 height, 28 bit count, 30
// compression. Chopping 3 bytes removes only the last row's padding and is accepted, while
// chopping 4 also removes a pixel byte.
const BmpCase cases[] = {
    {"Bgr24BottomUp", bitmap(24, false), nullptr, true, true, 3, ""},
    {"Bgr24TopDown", bitmap(24, true), nullptr, true, false, 3, ""},
    {"Bgrx32", bitmap(32, false), nullptr, true, true, 4, ""},
    {"Bgrx32StandardMasks", bitmap(32, false), withMasks(0xFF0000, 0xFF00, 0xFF), true, true, 4,
     ""},
    {"LastRowWithoutPadding", bitmap(24, false), [](QByteArray& b) { b.chop(3); }, true, true, 3,
     ""},
    {"RgbMasksRefused", bitmap(32, false), withMasks(0xFF, 0xFF00, 0xFF0000), false, false, 0,
     "masks"},
    {"EightBitRefused", bitmap(24, false), [](QByteArray& b) { setField16(b, 28, 8); }, false,
     false, 0, "8-bit"},
    {"RleRefused", bitmap(24, false), [](QByteArray& b) { setField32(b, 30, 1); }, false, false, 0,
     "compressed"},
    {"PixelsTruncated", bitmap(24, false), [](QByteArray& b) { b.chop(4); }, false, false, 0,
     "truncated"},
    {"HeaderTruncated", bitmap(24, false), [](QByteArray& b) { b.truncate(30); }, false, false, 0,
     "truncated"},
    {"PixelOffsetPastEnd", bitmap(24, false), [](QByteArray& b) { setField32(b, 10, 1 << 30); },
     false, false, 0, "truncated"},
    {"ZeroWidth", bitmap(24, false), [](QByteArray& b) { setField32(b, 18, 0); }, false, false, 0,
     "range"},
    {"HugeHeightClaim", bitmap(24, false), [](QByteArray& b) { setField32(b, 22, 0x7FFFFFFF); },
     false, false, 0, "range"},
    {"NotABitmap", bitmap(24, false), [](QByteArray& b) { b = "GIF89a not a bitmap at all"; },
     false, false, 0, "not a BMP"},
};

class BmpFrameCases : public ::testing::TestWithParam<BmpCase>
{};

} // namespace

TEST_P(BmpFrameCases, ParsesOrRefuses)
{
    const BmpCase& c = GetParam();
    QByteArray bytes = c.bitmap.bytes();
    if (c.damage)
        c.damage(bytes);
    QString error;
    const auto frame = BmpFrame::parse(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size()), &error);
    ASSERT_EQ(frame.has_value(), c.accepted) << error.toStdString();
    if (!c.accepted) {
        EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
        return;
    }
    EXPECT_EQ(frame->width, 63);
    EXPECT_EQ(frame->height, 5);
    EXPECT_EQ(frame->bottomUp, c.bottomUp);
    EXPECT_EQ(frame->bytesPerPixel, c.bytesPerPixel);
    // For 24-bit, 189 bytes per row round up to a pitch of 192.
    EXPECT_EQ(frame->pitch % 4, 0);
    EXPECT_GE(frame->pitch, 63 * c.bytesPerPixel);
    // The pixels are read in place, starting right after the headers.
    const int headers = c.damage && c.bytesPerPixel == 4 ? 66 : 54;
    EXPECT_EQ(frame->pixels, reinterpret_cast<const unsigned char*>(bytes.constData()) + headers);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpFrameCases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });
