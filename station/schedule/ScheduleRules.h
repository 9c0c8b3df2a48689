#pragma once

#include "station/schedule/DaysOff.h"
#include "station/schedule/SunTimes.h"
#include "station/schedule/SunWindow.h"
#include "station/schedule/WallClock.h"
#include "station/schedule/WeeklyWindows.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

struct StationConfig;

// The rules of halvex3.conf's [schedule] on top of the timer: live is on
// inside the weekly windows and inside the sun window, except on days off.
// A rule that is not set does not narrow the others; with neither weekly
// nor sun windows the rules never switch live on.
class ScheduleRules
{
public:
    ScheduleRules() = default;
    // A rule that cannot be read is left out, as if it were not set, and
    // said in problems().
    explicit ScheduleRules(const StationConfig& config);

    // What is wrong with `value` for the rule `key` ("schedule/weekly",
    // "schedule/sun", "schedule/days_off"), or nothing; other keys are not
    // the schedule's to check.
    static QString check(const QString& key, const QString& value);

    // "schedule/sun: ..." for each rule left out.
    const QStringList& problems() const { return m_problems; }
    bool isActive() const { return !m_weekly.isEmpty() || !m_sun.isEmpty(); }
    // The place, when latitude and longitude are both set.
    const std::optional<SunTimes>& sunTimes() const { return m_sunTimes; }

    bool isOn(const QDateTime& now) const;
    // The minutes of `date` (on the clock of `zone`) in which the rules say
    // on, in order and merged.
    QList<WallClock::Interval> onDuring(const QDate& date, const QTimeZone& zone) const;

private:
    QList<WallClock::Interval> sunWindows(const QDate& date, const QTimeZone& zone) const;

    WeeklyWindows m_weekly;
    SunWindow m_sun;
    DaysOff m_daysOff;
    std::optional<SunTimes> m_sunTimes;
    QStringList m_problems;
    // One day's windows are asked for on every tick of the day.
    mutable QByteArray m_cacheZone;
    mutable QHash<qint64, QList<WallClock::Interval>> m_cache;
};
