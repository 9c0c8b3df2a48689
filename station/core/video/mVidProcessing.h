#pragma once

#include "capture/FramePlanes.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>

// The JPEG steps of one shot: the captured bitmap becomes the full-size working
// JPEG, and the working JPEG becomes the published one, copied as it is or
// reduced to 1/2, 1/4 or 1/8 by a scaled decode and a new encode. Every output
// replaces its file atomically, and a failure leaves the previous file as it
// was. One object serves shot after shot: its TurboJPEG instances and buffers
// are kept, so a long run does not allocate per shot once the sizes settle.
class mVidProcessing
{
public:
    static constexpr int DefaultQuality = 85;
    // Reduction indexes, as the size buttons are numbered: full size, 1/2, 1/4, 1/8.
    static constexpr int ReductionCount = 4;

    mVidProcessing();
    ~mVidProcessing();
    mVidProcessing(const mVidProcessing&) = delete;
    mVidProcessing& operator=(const mVidProcessing&) = delete;

    // JPEG quality 1..100; values outside are clamped.
    void setQuality(int quality);
    int quality() const { return m_quality; }

    // Encodes a 24-bit (or 32-bit) BMP file as a JPEG file.
    bool encodeBitmap(const QString& bmpPath, const QString& jpgPath, QString* error = nullptr);
    // The same for a bitmap already in memory (the bytes of a BMP file).
    bool encodeBitmapData(const QByteArray& bmp, const QString& jpgPath, QString* error = nullptr);
    // The same for the 4:2:0 planes the bitmap was made from: the JPEG takes
    // them as they are, with no colour conversion in between.
    bool encodePlanes(const FramePlanes& planes, const QString& jpgPath, QString* error = nullptr);

    // Publishes src at dst: reduction 0 copies the bytes, 1..3 reduce by 2, 4 or 8.
    bool ReductJPEGFile(const QString& src, const QString& dst, int reduction,
                        QString* error = nullptr);
    // The same with the JPEG that the last successful encode wrote, taken
    // from memory instead of reading its file back; fails when that encode failed.
    bool reduceEncoded(const QString& dst, int reduction, QString* error = nullptr);

    // 1, 2, 4 or 8 for reduction 0..3; 0 for any other index.
    static int divisorOf(int reduction);

private:
    struct TjDeleter
    {
        void operator()(void* handle) const;
    };
    struct TjBufferDeleter
    {
        void operator()(unsigned char* buffer) const;
    };
    using TjHandle = std::unique_ptr<void, TjDeleter>;
    // A byte buffer that only grows and never clears what it hands out:
    // re-sizing between a bitmap and a JPEG costs nothing once it is large enough.
    struct Bytes
    {
        std::unique_ptr<unsigned char[]> data;
        std::size_t size = 0;
        std::size_t capacity = 0;
        void resize(std::size_t bytes);
    };

    // A JPEG output buffer of TurboJPEG's own, grown to the worst case and reused.
    struct JpegBuffer
    {
        std::unique_ptr<unsigned char, TjBufferDeleter> data;
        unsigned long capacity = 0;
        unsigned long size = 0;
    };

    bool readFile(const QString& path, QString* error);
    bool encodeFrame(const unsigned char* bmp, std::size_t size, const QString& jpgPath,
                     QString* error);
    bool reduce(const unsigned char* jpeg, std::size_t size, const QString& what,
                const QString& dst, int reduction, QString* error);
    bool ensureCompressor(QString* error);
    bool ensureDecompressor(QString* error);
    bool compress(const unsigned char* pixels, int width, int pitch, int height, int pixelFormat,
                  int subsampling, int flags, JpegBuffer& out, QString* error);
    bool reserve(JpegBuffer& out, int width, int height, int subsampling, QString* error);
    bool writeEncoded(const QString& jpgPath, QString* error);
    static bool writeJpeg(const QString& path, const JpegBuffer& jpeg, QString* error);

    int m_quality = DefaultQuality;
    TjHandle m_compressor;
    TjHandle m_decompressor;
    Bytes m_file;         // the input file's bytes
    Bytes m_pixels;       // the scaled decode
    JpegBuffer m_jpeg;    // the full-size JPEG of the last encode; size 0 when it failed
    JpegBuffer m_reduced; // the reduced JPEG
};
