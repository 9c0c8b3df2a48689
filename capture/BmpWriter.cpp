/*
 * Builds a 24-bit bottom-up bitmap file in memory. writeHeader fills the 54 bytes of file and info
 * header. The pixel rows are then either copied from a BGR image or decoded by TurboJPEG from
 * 4:2:0 planes straight into the file's bytes, and clearRowPadding zeroes the tail of each row.
 * rowBytesOf and fileSizeOf set the layout both for writing and for the checks in pictureOf. Only
 * the planes path keeps state: a converter handle and an output buffer that is reused.
 */
#include "capture/BmpWriter.h"

#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <turbojpeg.h>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int PixelOffset = FileHeaderSize + InfoHeaderSize;
constexpr int PixelsPerMetre = 2835; // 72 dpi
// The largest width or height pictureOf accepts.
constexpr std::int32_t MaxSide = 1 << 16;

void put16(char* out, std::uint16_t value)
{
    qToLittleEndian(value, out);
}

void put32(char* out, std::uint32_t value)
{
    qToLittleEndian(value, out);
}

// Three bytes a pixel, rounded up to a multiple of four: width 5 needs 15 bytes and gets 16, while
// width 4 needs 12 and gets exactly 12.
qsizetype rowBytesOf(int width)
{
    return (qsizetype(width) * 3 + 3) & ~qsizetype(3);
}

// The headers plus all padded rows; pictureOf accepts only a file of exactly this size.
qsizetype fileSizeOf(int width, int height)
{
    return PixelOffset + rowBytesOf(width) * height;
}

void writeHeader(char* out, int width, int height)
{
    const qsizetype pixelBytes = rowBytesOf(width) * height;
    // Zeroed first so that every field not set below is 0.
    std::memset(out, 0, PixelOffset);
    out[0] = 'B';
    out[1] = 'M';
    // The file size goes at offset 2 and the offset of the pixel data at 10; the info header
    // starts at 14.
    put32(out + 2, std::uint32_t(PixelOffset + pixelBytes));
    put32(out + 10, std::uint32_t(PixelOffset));
    put32(out + 14, InfoHeaderSize);
    put32(out + 18, std::uint32_t(width));
    put32(out + 22, std::uint32_t(height)); // positive height: bottom-up rows
    put16(out + 26, 1);                     // planes
    put16(out + 28, 24);                    // bits per pixel
    put32(out + 30, 0);                     // BI_RGB, uncompressed
    put32(out + 34, std::uint32_t(pixelBytes));
    put32(out + 38, PixelsPerMetre);
    put32(out + 42, PixelsPerMetre);
}

// Rows shorter than their four-byte stride end in zeros, never in stale bytes.
void clearRowPadding(char* pixels, int width, int height)
{
    const qsizetype used = qsizetype(width) * 3;
    const qsizetype rowBytes = rowBytesOf(width);
    if (used == rowBytes)
        return;
    for (int row = 0; row < height; ++row)
        std::memset(pixels + row * rowBytes + used, 0, size_t(rowBytes - used));
}

} // namespace

void BmpWriter::TjDeleter::operator()(void* handle) const
{
    tjDestroy(handle);
}

BmpWriter::BmpWriter() = default;
BmpWriter::~BmpWriter() = default;

QByteArray BmpWriter::encode(const QImage& image)
{
    if (image.isNull())
        return {};
    // A bitmap's pixels are BGR: a picture already in that order is copied
    // row by row, any other is converted once.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    const int width = bgr.width();
    const int height = bgr.height();
    const qsizetype rowBytes = rowBytesOf(width);

    // Left uninitialised because every byte is written below, by the header, a row copy or the
    // padding clear.
    QByteArray out(fileSizeOf(width, height), Qt::Uninitialized);
    writeHeader(out.data(), width, height);
    const qsizetype used = qsizetype(width) * 3;
    for (int y = 0; y < height; ++y) {
        // Picture row y goes to file row height-1-y: with a height of 3, row 0 lands last and row
        // 2 first.
        char* target = out.data() + PixelOffset + qsizetype(height - 1 - y) * rowBytes;
        std::memcpy(target, bgr.constScanLine(y), size_t(used));
    }
    clearRowPadding(out.data() + PixelOffset, width, height);
    return out;
}

QByteArray BmpWriter::encode(const CapturedFrame& frame)
{
    if (frame.planes.isNull())
        return encode(frame.picture);
    const FramePlanes& planes = frame.planes;
    // Planes of odd width or height are refused, and the result is empty.
    if (!planes.hasEvenSize())
        return {};
    // Created on first use. If creation fails the member stays null, nothing is encoded, and the
    // next call tries again.
    if (!m_converter)
        m_converter.reset(tjInitDecompress());
    if (!m_converter)
        return {};

    const qsizetype size = fileSizeOf(planes.width, planes.height);
    // A buffer still shared with a bitmap handed out earlier is not detached, and writing into it
    // would change that bitmap, so a new buffer is made instead. A new one is also made when the
    // size changes.
    if (m_buffer.size() != size || !m_buffer.isDetached())
        m_buffer = QByteArray(size, Qt::Uninitialized);
    char* out = m_buffer.data();
    writeHeader(out, planes.width, planes.height);
    unsigned char* pixels = reinterpret_cast<unsigned char*>(out + PixelOffset);
    const unsigned char* data[3] = {planes.data[0], planes.data[1], planes.data[2]};
    int strides[3] = {planes.stride[0], planes.stride[1], planes.stride[2]};
    // The row pitch is the padded row length, and TJFLAG_BOTTOMUP writes the bottom row first,
    // matching the positive height in the header.
    if (tjDecodeYUVPlanes(m_converter.get(), data, strides, TJSAMP_420, pixels, planes.width,
                          int(rowBytesOf(planes.width)), planes.height, TJPF_BGR,
                          TJFLAG_BOTTOMUP) != 0)
        return {};
    clearRowPadding(out + PixelOffset, planes.width, planes.height);
    // The caller gets a shared copy. While the caller holds it the buffer counts as not detached,
    // which is what the reuse check above relies on.
    return m_buffer;
}

QImage BmpWriter::pictureOf(const QByteArray& bitmap)
{
    // Only a bitmap with exactly the layout encode writes gets past this check and the next one.
    if (bitmap.size() < PixelOffset || !bitmap.startsWith("BM"))
        return {};
    const auto width = qFromLittleEndian<std::int32_t>(bitmap.constData() + 18);
    const auto height = qFromLittleEndian<std::int32_t>(bitmap.constData() + 22);
    const auto bits = qFromLittleEndian<std::uint16_t>(bitmap.constData() + 28);
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide || bits != 24 ||
        bitmap.size() != fileSizeOf(width, height))
        return {};
    // Wraps the bitmap's bytes without copying them. mirrored() then flips the rows into a new
    // image with the top row first, so the result does not depend on the bitmap's bytes
    // afterwards.
    const QImage bottomUp(reinterpret_cast<const uchar*>(bitmap.constData()) + PixelOffset, width,
                          height, rowBytesOf(width), QImage::Format_BGR888);
    return bottomUp.mirrored();
}
