#pragma once

#include <QByteArray>
#include <QColor>

// Builds BMP files for the tests: the top half of the picture is one colour,
// the bottom half another, so orientation and channel order are visible after
// a round trip through JPEG.
class TestBitmap
{
public:
    int width = 64;
    int height = 48;
    int bitCount = 24;
    bool topDown = false;
    QColor top = QColor(220, 30, 30);
    QColor bottom = QColor(30, 200, 40);

    QByteArray bytes() const;
};
