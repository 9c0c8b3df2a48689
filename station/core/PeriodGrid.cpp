/*
 * Shot points are whole periods counted from an origin on the monotonic clock: start fixes the
 * origin, pointAt names the point a tick belongs to, and after finds the first point still ahead
 * of a finished shot.
 */
#include "station/core/PeriodGrid.h"

#include <algorithm>

qint64 PeriodGrid::delayToWallMultiple(qint64 msOfDay, qint64 periodMs)
{
    if (periodMs <= 0)
        return 0;
    // At an exact multiple the delay is a whole period, never 0: 120000 ms of day on a 60000 ms
    // period gives 60000.
    return periodMs - msOfDay % periodMs;
}

void PeriodGrid::start(qint64 nowMs, qint64 periodMs, qint64 firstDelayMs)
{
    m_period = std::max<qint64>(periodMs, 1);
    m_origin = nowMs + std::max<qint64>(firstDelayMs, 0);
}

qint64 PeriodGrid::pointAt(qint64 tMs) const
{
    const qint64 since = tMs - m_origin;
    if (since <= 0)
        return 0;
    return (since + earlyTolerance()) / m_period;
}

// A coarse timer fires up to 5 % of its interval early.
qint64 PeriodGrid::earlyTolerance() const
{
    return m_period / 20 + 1;
}

PeriodGrid::Next PeriodGrid::after(qint64 shotPoint, qint64 nowMs) const
{
    const qint64 since = nowMs - m_origin;
    const qint64 passed = since < 0 ? 0 : since / m_period + 1;
    const qint64 next = std::max(shotPoint + 1, passed);
    // For example, period 1000, shot 2 done at 4500 ms past the origin: passed is 5, so the delay
    // is 500 ms and 2 points are skipped.
    return {m_origin + next * m_period - nowMs, next - shotPoint - 1};
}
