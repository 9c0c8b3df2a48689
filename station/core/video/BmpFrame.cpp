/*
 * Locates the pixels of an uncompressed 24- or 32-bit BMP without copying them. parse reads the
 * 14-byte file header and then either the 12-byte core header or a header of 40 bytes or more. It
 * checks bit depth, compression, masks and sizes, and returns a frame that points into the
 * caller's bytes, so those bytes must outlive it.
 */
#include "station/core/video/BmpFrame.h"

#include <cstdint>

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiBitfields = 3;
// JPEG frame dimensions are 16-bit.
constexpr std::int64_t MaxDimension = 65535;

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::optional<BmpFrame> refuse(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// 32-bit pixels with explicit masks are accepted only in the usual B,G,R,X byte order.
bool standardMasks(const unsigned char* masks)
{
    return le32(masks) == 0x00FF0000u && le32(masks + 4) == 0x0000FF00u &&
           le32(masks + 8) == 0x000000FFu;
}

} // namespace

std::optional<BmpFrame> BmpFrame::parse(const unsigned char* data, std::size_t size, QString* error)
{
    if (size < FileHeaderSize + CoreHeaderSize || data[0] != 'B' || data[1] != 'M')
        return refuse(error, QStringLiteral("not a BMP file"));
    // The offset of the pixel array, stored at byte 10 of the file header.
    const std::uint32_t pixelOffset = le32(data + 10);
    const unsigned char* info = data + FileHeaderSize;
    const std::uint32_t infoSize = le32(info);
    // Only the 12-byte core header or a header of at least 40 bytes passes; every other size below
    // 40 is refused.
    if (infoSize != CoreHeaderSize && infoSize < InfoHeaderSize)
        return refuse(error, QStringLiteral("unknown BMP header size %1").arg(infoSize));
    if (FileHeaderSize + infoSize > size)
        return refuse(error, QStringLiteral("BMP header is truncated"));

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = BiRgb;
    if (infoSize == CoreHeaderSize) {
        // The core header stores unsigned 16-bit sizes, so its pictures are always bottom-up.
        width = le16(info + 4);
        height = le16(info + 6);
        bitCount = le16(info + 10);
    } else {
        // Wider headers store signed 32-bit sizes; a negative height marks a top-down picture.
        width = static_cast<std::int32_t>(le32(info + 4));
        height = static_cast<std::int32_t>(le32(info + 8));
        bitCount = le16(info + 14);
        compression = le32(info + 16);
    }

    if (bitCount != 24 && bitCount != 32)
        return refuse(
            error,
            QStringLiteral("%1-bit BMP is not supported (24 or 32 bits only)").arg(bitCount));
    if (compression == BiBitfields && bitCount == 32) {
        // The masks follow a 40-byte header, or lie inside a V4/V5 header.
        const std::size_t masksAt = FileHeaderSize + InfoHeaderSize;
        // masksAt is 54, just past a 40-byte header.
        if (masksAt + 12 > size || !standardMasks(data + masksAt))
            return refuse(error, QStringLiteral("BMP bit masks are not B,G,R order"));
    } else if (compression != BiRgb) {
        return refuse(error, QStringLiteral("compressed BMP is not supported"));
    }

    const bool bottomUp = height > 0;
    if (height < 0)
        height = -height;
    if (width <= 0 || height == 0 || width > MaxDimension || height > MaxDimension)
        return refuse(error,
                      QStringLiteral("BMP size %1 x %2 is out of range").arg(width).arg(height));

    const std::int64_t bytesPerPixel = bitCount / 8;
    // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12.
    const std::int64_t pitch = (width * bitCount + 31) / 32 * 4;
    // The last row's padding is sometimes left out by writers; the pixels themselves must be there.
    const std::int64_t needed = pitch * (height - 1) + width * bytesPerPixel;
    // pixelOffset is checked against size first so that size - pixelOffset cannot wrap.
    if (pixelOffset < FileHeaderSize + infoSize || pixelOffset > size ||
        static_cast<std::int64_t>(size - pixelOffset) < needed)
        return refuse(error, QStringLiteral("BMP pixel data is truncated"));

    BmpFrame frame;
    frame.pixels = data + pixelOffset;
    frame.width = static_cast<int>(width);
    frame.height = static_cast<int>(height);
    frame.pitch = static_cast<int>(pitch);
    frame.bytesPerPixel = static_cast<int>(bytesPerPixel);
    frame.bottomUp = bottomUp;
    return frame;
}
