#pragma once

#include "capture/FramePlanes.h"

#include <QImage>
#include <QSize>
#include <QtGlobal>
#include <chrono>
#include <memory>

// The newest frame as a shot takes it. A camera's 4:2:0 planes are kept as
// they come, so that the bitmap and the JPEG are each made from them in one
// pass; a frame in any other format is a picture in BGR order.
struct CapturedFrame
{
    // A frame older than two frame intervals, and never less than this, is
    // not a live picture: the source has stopped delivering.
    static constexpr qint64 StaleFloorNs = 2'000'000'000;

    QImage picture;
    FramePlanes planes;
    // Holds the memory the planes lie in (the driver's buffer, or planes
    // stretched to full range) for as long as any copy of the frame lives.
    std::shared_ptr<const void> keeper;
    // When the frame reached us, on monotonicNs()'s clock, so that a picture
    // is never published as newer than it is.
    qint64 arrivedNs = 0;
    // The time between two frames at the negotiated rate; 0 when unknown.
    qint64 intervalNs = 0;

    bool isNull() const { return picture.isNull() && planes.isNull(); }
    QSize size() const
    {
        return planes.isNull() ? picture.size() : QSize(planes.width, planes.height);
    }

    // The steady clock: wall-clock changes and midnight do not move it.
    static qint64 monotonicNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // How long a source may go without a frame before it counts as stalled.
    static qint64 staleAfterNs(qint64 intervalNs) { return qMax(2 * intervalNs, StaleFloorNs); }
    qint64 ageNs(qint64 nowNs) const { return nowNs - arrivedNs; }
    bool isStale(qint64 nowNs) const { return ageNs(nowNs) > staleAfterNs(intervalNs); }
};
