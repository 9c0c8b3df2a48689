#pragma once

#include "station/schedule/Schedule.h"
#include "station/schedule/ScheduleRules.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

struct StationConfig;
struct TimerSettings;

// The schedule the station runs: live is on when the timer of timer.txt
// says on, or when the rules of halvex3.conf say on. The timer keeps its
// own way of switching (a moment matches on every tick of its minute); the
// rules switch at the minute their answer changes, judged from the wall
// clock alone, so a clock that is set forward past an on or off time
// switches once. Neither side switches off what the other holds on: the
// timer's stop waits while the rules say on, and the rules' end waits while
// the timer's last word was on. Without rules it is the timer alone.
class CombinedSchedule
{
public:
    using Switch = Schedule::Switch;

    struct NextSwitch
    {
        QDateTime when;
        bool on = false;
    };

    // Applies one tick at `now` (local time, or any zone: the rules read the
    // clock of `now`'s zone). Takes the rules of `config` when they changed
    // since the last tick and logs, once, each rule it must leave out.
    QList<Switch> tick(TimerSettings& settings, const StationConfig& config, const QDateTime& now);

    // The timer back to its start-up state (no repeated run since start-up).
    // What the rules said at the last tick stays, so a reload does not
    // switch live again.
    void reset();

    // Takes the rules of `config`; returns whether they differ from those
    // in force.
    bool setRules(const StationConfig& config);
    const ScheduleRules& rules() const { return m_rules; }
    const Schedule& timer() const { return m_timer; }
    // What the schedule wants at `now`: the timer's last word was on, or the
    // rules say on.
    bool wantsLive(const QDateTime& now) const;

    // The first switch after the minute of `now` that changes the live
    // state `live`, within `days` days; nothing when none comes. Runs a copy
    // of this schedule minute by minute, so the timer's moments and the
    // rules are judged exactly as the ticks will.
    std::optional<NextSwitch> nextSwitch(const TimerSettings& settings, const QDateTime& now,
                                         bool live, int days = 8) const;

    // Runs a copy tick by tick, one tick at the start of each minute from
    // `from` (its seconds dropped) up to `to`, with live starting at `live`;
    // calls `changed` for each tick that changes it, until that returns
    // false.
    using Changed = std::function<bool(const QDateTime& when, bool on)>;
    void simulate(const TimerSettings& settings, const QDateTime& from, const QDateTime& to,
                  bool live, const Changed& changed) const;

private:
    QList<Switch> combine(const QList<Switch>& timerSwitches, bool rulesOn);

    Schedule m_timer;
    ScheduleRules m_rules;
    QStringList m_ruleTexts;
    // The timer's last switch was a start.
    bool m_timerOn = false;
    // The rules' answer at the last tick.
    bool m_rulesOn = false;
};
