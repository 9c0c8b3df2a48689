#pragma once

#include "station/schedule/SunTimes.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

class CombinedSchedule;
struct TimerSettings;

// The days ahead as the schedule will run them: each day's sunrise and
// sunset and the times live goes on and off, for the timer window's preview
// and `halvex-settings schedule`.
class SchedulePreview
{
public:
    struct Change
    {
        QTime time;
        bool on = false;
    };
    struct Day
    {
        QDate date;
        // Only when the rules have a place.
        std::optional<SunTimes::Day> sun;
        // Live at the start of the day (at `from` for the first day).
        bool onAtStart = false;
        QList<Change> changes;
    };

    // `days` days from `from` (the first one from that moment on, the others
    // whole), on the clock of `from`'s zone. Live starts as `schedule` wants
    // it at `from`.
    static QList<Day> days(const CombinedSchedule& schedule, const TimerSettings& settings,
                           const QDateTime& from, int days);

    // "HH:MM", "HH:MM+1" when the event falls on the next date, "none".
    static QString eventText(const SunTimes::Event& event, const QDate& date);
    // "2026-12-21 Mon  sunrise 06:47  sunset 16:31  on 06:17 off 17:01";
    // "-" for sunrise and sunset without a place.
    static QString line(const Day& day);
};
