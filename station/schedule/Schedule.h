#pragma once

#include "station/settings/TimerSettings.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The schedule that switches the live cycle on and off by the clock: the
// on/off timer (a switch-on and a switch-off moment, on given dates or every
// day) and the repeat timer (a run of LoopIntervalTime minutes every LoopTime
// minutes). Moments are "yy/mm/dd hh:mm" texts compared for equality, so a
// moment matches on every tick of the minute it names; StartLive and StopLive
// are idempotent in the main window, so answering a switch on each of those
// ticks is harmless.
//
// The clock is passed in on every tick and never read here, so the schedule
// can be driven minute by minute without waiting.
class Schedule
{
public:
    enum class Switch
    {
        None,
        StartLive,
        StopLive
    };

    // Applies one tick at `now` (local time). With EveryDayTimerActive = 1,
    // OnDay and OffDay are set to "__/__/__" in memory (the file is not
    // rewritten). Returns the switches the main window must make, in order;
    // empty when nothing is due.
    QList<Switch> tick(TimerSettings& settings, const QDateTime& now);

    // Back to the start-up state: no repeated run since start-up.
    void reset();
    // A copy that looks ahead keeps its repeated runs out of the log.
    void setQuiet(bool quiet) { m_quiet = quiet; }

    bool IntervalTimer() const { return m_intervalTimer; }
    const QString& StartTime() const { return m_startTime; }
    const QString& EndTime() const { return m_endTime; }

    // "yy/mm/dd hh:mm" of `now`; the date is "__/__/__" with
    // everyDayTimerActive = 1.
    static QString NowStamp(const QDateTime& now, qint16 everyDayTimerActive = 0);
    // Today's date as "yy/mm/dd".
    static QString todayText(const QDateTime& now);
    // The decimal number at the start of the text; 0 when it starts with no
    // digit. Very long numbers are capped (see Schedule.cpp).
    static int leadingMinutes(const QString& text);
    // The stamp `minutes` later on the calendar (hours, days, months and
    // years roll over); a text that is not a dated stamp comes back unchanged.
    static QString addMinutes(const QString& stamp, int minutes);

private:
    void applyOnOffTimer(const TimerSettings& settings, const QString& nowStamp,
                         QList<Switch>& switches) const;
    void applyRepeatTimer(const TimerSettings& settings, const QString& realStamp,
                          QList<Switch>& switches);

    bool m_quiet = false;
    bool m_intervalTimer = false;
    QString m_startTime;
    QString m_endTime;
};
