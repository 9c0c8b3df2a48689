/*
 * Serialises a TestBitmap into an uncompressed BMP byte array: a 14-byte file header and a 40-byte
 * info header, then pixel rows in blue, green, red byte order, each padded to a four-byte
 * boundary.
 */
#include "tests/station/core/video/TestBitmap.h"

#include <QtEndian>

namespace {

void put16(QByteArray& out, int value)
{
    char bytes[2];
    qToLittleEndian<quint16>(static_cast<quint16>(value), bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, qint64 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(static_cast<quint32>(value), bytes);
    out.append(bytes, 4);
}

} // namespace

QByteArray TestBitmap::bytes() const
{
    const int bytesPerPixel = bitCount / 8;
    // Rows round up to whole 32-bit words: width 63 at 24 bits gives (1512 + 31) / 32 * 4 = 192
    // bytes, three past the 189 bytes of pixels; at 32 bits each pixel's fourth byte stays zero.
    const int pitch = (width * bitCount + 31) / 32 * 4;
    const int headers = 14 + 40;
    QByteArray out;
    out.append("BM");
    put32(out, headers + qint64(pitch) * height);
    put32(out, 0);
    put32(out, headers);
    put32(out, 40);
    put32(out, width);
    put32(out, topDown ? -height : height);
    put16(out, 1);
    put16(out, bitCount);
    put32(out, 0); // uncompressed
    put32(out, qint64(pitch) * height);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int memoryRow = 0; memoryRow < height; ++memoryRow) {
        // Bottom-up files store the last picture row first, so memory row 0 of a 47-row bitmap is
        // picture row 46 and gets the bottom colour.
        const int pictureRow = topDown ? memoryRow : height - 1 - memoryRow;
        const QColor c = pictureRow < height / 2 ? top : bottom;
        QByteArray row(pitch, '\0');
        for (int x = 0; x < width; ++x) {
            row[x * bytesPerPixel] = static_cast<char>(c.blue());
            row[x * bytesPerPixel + 1] = static_cast<char>(c.green());
            row[x * bytesPerPixel + 2] = static_cast<char>(c.red());
        }
        out.append(row);
    }
    return out;
}
