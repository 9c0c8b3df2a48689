#pragma once

#include "capture/CapturedFrame.h"

#include <QByteArray>
#include <QImage>
#include <memory>

// Encodes a picture as a complete Windows bitmap file: 24 bits per pixel,
// rows stored bottom-up in BGR order and padded to four bytes, as every
// bitmap reader expects.
class BmpWriter
{
public:
    BmpWriter();
    ~BmpWriter();
    BmpWriter(const BmpWriter&) = delete;
    BmpWriter& operator=(const BmpWriter&) = delete;

    // Empty for a null picture.
    static QByteArray encode(const QImage& image);

    // A captured frame's bitmap. Planes are turned into BGR rows by
    // TurboJPEG's colour conversion straight into the file's bytes; the
    // buffer is reused from shot to shot once the last bitmap handed out is
    // gone. Empty for a null frame, planes of odd size, or when the
    // conversion fails.
    QByteArray encode(const CapturedFrame& frame);

    // The picture in a bitmap that encode() wrote, top row first, for a
    // display; null for anything else.
    static QImage pictureOf(const QByteArray& bitmap);

private:
    struct TjDeleter
    {
        void operator()(void* handle) const;
    };
    std::unique_ptr<void, TjDeleter> m_converter;
    QByteArray m_buffer;
};
