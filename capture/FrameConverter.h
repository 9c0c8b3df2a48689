#pragma once

#include "capture/GstPtr.h"

#include <QImage>

// Turns a frame in the driver's own format (YUY2, I420, ...) into a picture
// in BGR order, the order of a bitmap file's pixels, so that writing the
// bitmap is a copy of rows. The converter is kept while the format stays the
// same, so a conversion costs one pass over the pixels and no set-up.
class FrameConverter
{
public:
    // A null picture when the sample holds no raw video.
    QImage toPicture(GstSample* sample);

private:
    GstVideoConverterPtr m_converter;
    GstVideoInfo m_in{};
    int m_outStride = 0;
};
