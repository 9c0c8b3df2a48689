#pragma once

#include <array>

// A picture as three planes of 4:2:0 YCbCr in full range (0..255), the form
// a JPEG holds: luma at full size, each chroma plane at half width and half
// height. Width and height are even, as every camera's are: TurboJPEG reads
// luma in whole 2x2 blocks, and odd sizes would have it read past the
// planes. The planes are borrowed; whoever hands them out keeps them alive.
struct FramePlanes
{
    std::array<const unsigned char*, 3> data{};
    std::array<int, 3> stride{};
    int width = 0;
    int height = 0;

    bool isNull() const { return data[0] == nullptr; }
    bool hasEvenSize() const
    {
        return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0;
    }
};
