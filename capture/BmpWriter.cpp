#include "capture/BmpWriter.h"

#include <QtEndian>
#include <cstdint>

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
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype pixelBytes = rowBytes * height;
    const qsizetype offset = FileHeaderSize + InfoHeaderSize;

    QByteArray out(offset + pixelBytes, '\0');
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

    for (int y = 0; y < height; ++y) {
        const uchar* source = rgb.constScanLine(y);
        char* target = out.data() + offset + qsizetype(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            target[3 * x + 0] = char(source[3 * x + 2]);
            target[3 * x + 1] = char(source[3 * x + 1]);
            target[3 * x + 2] = char(source[3 * x + 0]);
        }
    }
    return out;
}
