#pragma once

#include <QByteArray>
#include <QImage>

// Encodes a picture as a complete Windows bitmap file: 24 bits per pixel,
// rows stored bottom-up in BGR order and padded to four bytes, as every
// bitmap reader expects.
class BmpWriter
{
public:
    // Empty for a null picture.
    static QByteArray encode(const QImage& image);
};
