#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <QtGlobal>

// Moments of the schedule's rules as minutes on the wall clock: the day's
// number times 1440 plus the minute of the day. Rules speak of the clock on
// the wall ("08:00", "sunset+30"), so a daylight-saving change or a clock
// that is set moves nothing on this scale; and a window that runs past
// midnight is simply one that ends after its day's 1440th minute.
namespace WallClock {

constexpr qint64 MinutesPerDay = 24 * 60;

// [from, to) in wall minutes; empty when to <= from.
struct Interval
{
    qint64 from = 0;
    qint64 to = 0;

    bool isEmpty() const { return to <= from; }
    bool contains(qint64 minute) const { return from <= minute && minute < to; }
    bool operator==(const Interval&) const = default;
};

inline qint64 dayStart(const QDate& date)
{
    return date.toJulianDay() * MinutesPerDay;
}

// The minute `moment` shows on the clock of its own zone; seconds are cut.
inline qint64 minute(const QDateTime& moment)
{
    const QTime time = moment.time();
    return dayStart(moment.date()) + time.hour() * 60 + time.minute();
}

// The minute nearest to `moment`, as a table of sun times rounds it.
inline qint64 nearestMinute(const QDateTime& moment)
{
    return minute(moment.addSecs(30));
}

inline QDate date(qint64 wallMinute)
{
    return QDate::fromJulianDay(wallMinute / MinutesPerDay);
}

inline QTime time(qint64 wallMinute)
{
    const int ofDay = int(wallMinute % MinutesPerDay);
    return QTime(ofDay / 60, ofDay % 60);
}

} // namespace WallClock
