#include "capture/BmpWriter.h"

#include <QtEndian>
#include <cstdint>
#include <cstring>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int PixelsPerMetre = 2835; // 72 dpi

void put16(QByteArray& out, qsizetype at, std::uint16_t value)
{
    qToLittleEndian(value, out.data() + at);
}

void put32(QByteArray& out, qsizetype at, std::uint32_t value)
{
    qToLittleEndian(value, out.data() + at);
}

} // namespace

QByteArray BmpWriter::encode(const QImage& image)
{
    if (image.isNull())
        return {};
    // A bitmap's pixels are BGR: a picture already in that order is copied
    // row by row, any other is converted once.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    const int width = bgr.width();
    const int height = bgr.height();
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype pixelBytes = rowBytes * height;
    const qsizetype offset = FileHeaderSize + InfoHeaderSize;

    QByteArray out(offset + pixelBytes, Qt::Uninitialized);
    std::memset(out.data(), 0, offset);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, std::uint32_t(out.size()));
    put32(out, 10, std::uint32_t(offset));
    put32(out, 14, InfoHeaderSize);
    put32(out, 18, std::uint32_t(width));
    put32(out, 22, std::uint32_t(height)); // positive height: bottom-up rows
    put16(out, 26, 1);                     // planes
    put16(out, 28, 24);                    // bits per pixel
    put32(out, 30, 0);                     // BI_RGB, uncompressed
    put32(out, 34, std::uint32_t(pixelBytes));
    put32(out, 38, PixelsPerMetre);
    put32(out, 42, PixelsPerMetre);

    const qsizetype used = qsizetype(width) * 3;
    for (int y = 0; y < height; ++y) {
        char* target = out.data() + offset + qsizetype(height - 1 - y) * rowBytes;
        std::memcpy(target, bgr.constScanLine(y), size_t(used));
        std::memset(target + used, 0, size_t(rowBytes - used));
    }
    return out;
}
