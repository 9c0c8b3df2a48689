/*
 * Reads the [schedule] rules of the station config, each on its own, and answers minute by minute
 * whether they say on. onDuring() builds a day's on-minutes from the weekly windows and the sun
 * windows, each clipped to that day, keeps only their overlap and merges it, caching the result
 * per Julian day for one zone. isOn() looks up the current minute in those intervals; check()
 * validates one key's text without building any rules.
 */
#include "station/schedule/ScheduleRules.h"

#include "station/settings/StationConfig.h"

#include <algorithm>

namespace {

const QString kWeekly = QStringLiteral("schedule/weekly");
const QString kSun = QStringLiteral("schedule/sun");
const QString kDaysOff = QStringLiteral("schedule/days_off");

// The parts of `intervals` inside `range`.
QList<WallClock::Interval> clipped(const QList<WallClock::Interval>& intervals,
                                   const WallClock::Interval& range)
{
    // Each interval is cut to the overlap with `range`: a window running from 22:00 the day before
    // to 02:00 keeps only 00:00 to 02:00 of a day's range, and one wholly outside is dropped.
    QList<WallClock::Interval> inside;
    for (const WallClock::Interval& interval : intervals) {
        const WallClock::Interval part{std::max(interval.from, range.from),
                                       std::min(interval.to, range.to)};
        if (!part.isEmpty())
            inside.append(part);
    }
    return inside;
}

QList<WallClock::Interval> merged(QList<WallClock::Interval> intervals)
{
    // Sorted by start, then joined when one begins at or before the end of the last: [10,20],
    // [15,30] and [30,40] become [10,40].
    std::sort(intervals.begin(), intervals.end(),
              [](const auto& a, const auto& b) { return a.from < b.from; });
    QList<WallClock::Interval> result;
    for (const WallClock::Interval& interval : intervals) {
        if (!result.isEmpty() && interval.from <= result.last().to)
            result.last().to = std::max(result.last().to, interval.to);
        else
            result.append(interval);
    }
    return result;
}

} // namespace

ScheduleRules::ScheduleRules(const StationConfig& config)
{
    QString error;
    // The error text is reused for each rule; each failure is recorded under its key and does not
    // stop the rules after it.
    if (!WeeklyWindows::parse(config.scheduleWeekly, &m_weekly, &error))
        m_problems << QStringLiteral("%1: %2").arg(kWeekly, error);
    if (!DaysOff::parse(config.scheduleDaysOff, &m_daysOff, &error))
        m_problems << QStringLiteral("%1: %2").arg(kDaysOff, error);

    bool latitudeOk = false;
    bool longitudeOk = false;
    const double latitude = config.scheduleLatitude.toDouble(&latitudeOk);
    const double longitude = config.scheduleLongitude.toDouble(&longitudeOk);
    // A place needs both numbers to parse.
    if (latitudeOk && longitudeOk)
        m_sunTimes.emplace(latitude, longitude);

    // The sun window is kept only when it parses and is either empty or has a place, so
    // sunWindows() never runs without m_sunTimes.
    SunWindow sun;
    if (!SunWindow::parse(config.scheduleSun, &sun, &error))
        m_problems << QStringLiteral("%1: %2").arg(kSun, error);
    else if (!sun.isEmpty() && !m_sunTimes)
        m_problems << QStringLiteral("%1: the sun's times need schedule/latitude and "
                                     "schedule/longitude; the sun window is left out")
                          .arg(kSun);
    else
        m_sun = sun;
}

QString ScheduleRules::check(const QString& key, const QString& value)
{
    QString error;
    // Starts true, so a key that is not a schedule rule gets an empty answer.
    bool sound = true;
    if (key == kWeekly)
        sound = WeeklyWindows::parse(value, nullptr, &error);
    else if (key == kSun)
        sound = SunWindow::parse(value, nullptr, &error);
    else if (key == kDaysOff)
        sound = DaysOff::parse(value, nullptr, &error);
    return sound ? QString() : error;
}

bool ScheduleRules::isOn(const QDateTime& now) const
{
    const qint64 minute = WallClock::minute(now);
    const QList<WallClock::Interval> intervals = onDuring(now.date(), now.timeZone());
    return std::any_of(intervals.begin(), intervals.end(),
                       [minute](const auto& interval) { return interval.contains(minute); });
}

QList<WallClock::Interval> ScheduleRules::onDuring(const QDate& date, const QTimeZone& zone) const
{
    // Days off and inactive rules return before the cache is touched.
    if (!isActive() || m_daysOff.contains(date))
        return {};
    // Keys hold only the Julian day, so a change of zone must clear the cache.
    if (zone.id() != m_cacheZone) {
        m_cache.clear();
        m_cacheZone = zone.id();
    }
    const auto cached = m_cache.constFind(date.toJulianDay());
    if (cached != m_cache.constEnd())
        return *cached;

    const WallClock::Interval day{WallClock::dayStart(date),
                                  WallClock::dayStart(date) + WallClock::MinutesPerDay};
    // Yesterday's weekly windows are included because one that starts late that day can run past
    // midnight; with no weekly rule the whole day counts.
    const QList<WallClock::Interval> weekly =
        m_weekly.isEmpty()
            ? QList<WallClock::Interval>{day}
            : clipped(m_weekly.startingOn(date.addDays(-1)) + m_weekly.startingOn(date), day);
    const QList<WallClock::Interval> sun =
        m_sun.isEmpty() ? QList<WallClock::Interval>{day} : clipped(sunWindows(date, zone), day);

    // Intersection: each weekly piece is cut by every sun piece, and merged() joins what remains.
    QList<WallClock::Interval> both;
    for (const WallClock::Interval& a : weekly)
        both += clipped(sun, a);
    const QList<WallClock::Interval> result = merged(both);
    // A week of days is all the schedule ever looks at around one moment.
    if (m_cache.size() > 64)
        m_cache.clear();
    m_cache.insert(date.toJulianDay(), result);
    return result;
}

// The windows of the day before and after as well: an offset can carry a
// window over midnight.
QList<WallClock::Interval> ScheduleRules::sunWindows(const QDate& date, const QTimeZone& zone) const
{
    QList<WallClock::Interval> windows;
    // The sun window of the day before and after is added, since an offset can carry a window over
    // midnight; clipped() later keeps only this day's part.
    for (int offset : {-1, 0, 1}) {
        const QDate day = date.addDays(offset);
        windows.append(m_sun.on(day, m_sunTimes->day(day, zone)));
    }
    return windows;
}
