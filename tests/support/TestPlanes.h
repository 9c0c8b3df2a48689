#pragma once

#include "capture/FramePlanes.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// 4:2:0 planes in full range for the tests, filled from a colour per pixel by
// JPEG's own equations; each chroma sample takes the colour of the top-left
// pixel of its 2x2 block. Sizes are even, as the planes' users require.
class TestPlanes
{
public:
    using Paint = std::function<QColor(int x, int y)>;

    TestPlanes(int width, int height, const Paint& paint)
        : m_width(width), m_height(height), m_chromaWidth((width + 1) / 2),
          m_y(std::size_t(width * height)), m_cb(std::size_t(m_chromaWidth * ((height + 1) / 2))),
          m_cr(m_cb.size())
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QColor c = paint(x, y);
                m_y[std::size_t(y * width + x)] =
                    sample(0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue());
                if (x % 2 == 0 && y % 2 == 0) {
                    const std::size_t at = std::size_t((y / 2) * m_chromaWidth + x / 2);
                    m_cb[at] =
                        sample(-0.168736 * c.red() - 0.331264 * c.green() + 0.5 * c.blue() + 128);
                    m_cr[at] =
                        sample(0.5 * c.red() - 0.418688 * c.green() - 0.081312 * c.blue() + 128);
                }
            }
    }

    FramePlanes planes() const
    {
        FramePlanes p;
        p.data = {m_y.data(), m_cb.data(), m_cr.data()};
        p.stride = {m_width, m_chromaWidth, m_chromaWidth};
        p.width = m_width;
        p.height = m_height;
        return p;
    }

private:
    static unsigned char sample(double value)
    {
        return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
    }

    int m_width;
    int m_height;
    int m_chromaWidth;
    std::vector<unsigned char> m_y;
    std::vector<unsigned char> m_cb;
    std::vector<unsigned char> m_cr;
};
