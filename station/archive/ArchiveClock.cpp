#include "station/archive/ArchiveClock.h"

#include <algorithm>

namespace {
constexpr qint64 MinuteMs = 60 * 1000;
}

QString ArchiveClock::Slot::dayName() const
{
    return ArchiveClock::dayName(day);
}

QString ArchiveClock::Slot::baseName() const
{
    return time.toString(QStringLiteral("HHmm"));
}

QString ArchiveClock::dayName(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

void ArchiveClock::setEveryMinutes(int minutes)
{
    if (minutes != m_everyMinutes)
        m_last = {};
    m_everyMinutes = minutes;
}

// The grid counts from local midnight, so 07:00, 07:10, ... stay the same
// from day to day; a day length that is not a multiple of the step ends
// with a shorter last step.
ArchiveClock::Slot ArchiveClock::slotAt(const QDateTime& time, int everyMinutes)
{
    if (everyMinutes <= 0 || !time.isValid())
        return {};
    const int minuteOfDay = time.time().hour() * 60 + time.time().minute();
    const int slotMinute = minuteOfDay - minuteOfDay % everyMinutes;
    return {time.date(), QTime(slotMinute / 60, slotMinute % 60)};
}

ArchiveClock::Slot ArchiveClock::take(const QDateTime& shotTime, bool live, qint64 periodMs)
{
    if (!live)
        return {};
    const Slot slot = slotAt(shotTime, m_everyMinutes);
    if (slot.isNull() || slot == m_last)
        return {};
    const qint64 late = slot.time.msecsTo(shotTime.time());
    if (late >= std::max(MinuteMs, periodMs))
        return {};
    m_last = slot;
    return slot;
}
