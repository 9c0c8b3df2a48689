#pragma once

#include "capture/CapturedFrame.h"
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

    // The frame as JPEG-ready 4:2:0 planes when the sample holds I420 or YV12,
    // or packed 4:2:2 (YUY2, UYVY, YVYU), of even size, with the JPEG's own
    // colour matrix (BT.601). Full-range 4:2:0 planes are used where they lie
    // in the sample; limited-range ones (16..235) are stretched into a copy,
    // and packed frames are split into one in the same pass, the chroma of
    // each two rows averaged. A null frame for any other sample, which then
    // needs toPicture().
    static CapturedFrame toPlanes(GstSample* sample);

private:
    GstVideoConverterPtr m_converter;
    GstVideoInfo m_in{};
    int m_outStride = 0;
};
