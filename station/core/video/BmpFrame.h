#pragma once

#include <QString>
#include <cstddef>
#include <optional>

// Where the pixels of an uncompressed BMP lie inside the file's bytes, so an
// encoder can read them in place: 24-bit BGR or 32-bit BGRX, bottom-up or
// top-down. Anything else (palettes, RLE, 16-bit, odd bit masks) is refused
// with a reason.
class BmpFrame
{
public:
    const unsigned char* pixels = nullptr; // first row in memory order
    int width = 0;
    int height = 0; // always positive
    int pitch = 0;  // bytes from one row to the next, padding included
    int bytesPerPixel = 0;
    bool bottomUp = false; // first row in memory is the bottom row of the picture

    static std::optional<BmpFrame> parse(const unsigned char* data, std::size_t size,
                                         QString* error = nullptr);
};
