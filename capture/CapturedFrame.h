#pragma once

#include "capture/FramePlanes.h"

#include <QImage>
#include <QSize>
#include <memory>

// The newest frame as a shot takes it. A camera's 4:2:0 planes are kept as
// they come, so that the bitmap and the JPEG are each made from them in one
// pass; a frame in any other format is a picture in BGR order.
struct CapturedFrame
{
    QImage picture;
    FramePlanes planes;
    // Holds the memory the planes lie in (the driver's buffer, or planes
    // stretched to full range) for as long as any copy of the frame lives.
    std::shared_ptr<const void> keeper;

    bool isNull() const { return picture.isNull() && planes.isNull(); }
    QSize size() const
    {
        return planes.isNull() ? picture.size() : QSize(planes.width, planes.height);
    }
};
