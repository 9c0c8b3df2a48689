#pragma once

#include <QtGlobal>

// The points in time a periodic shot keeps to: the first point, then one
// every period after it, on the monotonic clock. A shot does not move the
// grid, so the period never grows by the time the shot takes; a shot that
// overruns its period gives up the points it passed instead of crowding the
// next ones in.
class PeriodGrid
{
public:
    // Milliseconds from msOfDay (the wall clock's time of day) to its next
    // whole multiple of the period, so that a period that divides a day
    // puts its shots on whole seconds, minutes or hours; 1 .. periodMs.
    static qint64 delayToWallMultiple(qint64 msOfDay, qint64 periodMs);

    // The grid's first point is firstDelayMs after nowMs.
    void start(qint64 nowMs, qint64 periodMs, qint64 firstDelayMs);
    qint64 period() const { return m_period; }

    // The number of the point a tick at tMs is for: the point just ahead
    // when the tick is a little early (a timer may fire early), else the
    // last point that passed, however late the tick: a shot that waited for
    // an earlier one is that point's, and the next still comes on the grid.
    qint64 pointAt(qint64 tMs) const;

    struct Next
    {
        qint64 delayMs = 0; // from now to the next point
        qint64 skipped = 0; // points passed while the shot ran
    };
    // After the shot of point shotPoint, at nowMs: the first point still ahead.
    Next after(qint64 shotPoint, qint64 nowMs) const;

private:
    qint64 earlyTolerance() const;

    qint64 m_origin = 0;
    qint64 m_period = 1;
};
