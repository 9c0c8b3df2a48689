/*
 * Merges the start and stop switches of the time-based timer with the on/off state of the
 * configured schedule rules into one list of live switches per tick. Rules are rebuilt only when
 * one of their five texts changes. m_timerOn and m_rulesOn remember each source's last state, so a
 * stop from one source is held back while the other still wants live. simulate replays the same
 * merge minute by minute on a copy, and nextSwitch uses it to find the first change ahead.
 */
#include "station/schedule/CombinedSchedule.h"

#include "base/EventLog.h"
#include "station/settings/StationConfig.h"
#include "station/settings/TimerSettings.h"

namespace {

QStringList ruleTexts(const StationConfig& config)
{
    return {config.scheduleLatitude, config.scheduleLongitude, config.scheduleWeekly,
            config.scheduleSun, config.scheduleDaysOff};
}

QDateTime startOfMinute(const QDateTime& moment)
{
    const QTime time = moment.time();
    // Example: 12:34:56.789 becomes 12:34:00.000.
    return moment.addMSecs(-(time.second() * 1000 + time.msec()));
}

} // namespace

bool CombinedSchedule::setRules(const StationConfig& config)
{
    const QStringList texts = ruleTexts(config);
    // When the texts are unchanged, setRules returns false, so tick logs rule problems only once
    // per change.
    if (texts == m_ruleTexts)
        return false;
    m_ruleTexts = texts;
    m_rules = ScheduleRules(config);
    return true;
}

QList<CombinedSchedule::Switch>
CombinedSchedule::tick(TimerSettings& settings, const StationConfig& config, const QDateTime& now)
{
    if (setRules(config)) {
        for (const QString& problem : m_rules.problems())
            EventLog::warning(QStringLiteral("schedule rule left out: %1").arg(problem));
    }
    const QList<Switch> timerSwitches = m_timer.tick(settings, now);
    // This is read before combine, because combine overwrites m_rulesOn.
    const bool wasOn = m_rulesOn;
    const QList<Switch> switches = combine(timerSwitches, m_rules.isOn(now));
    if (m_rulesOn != wasOn)
        EventLog::write(m_rulesOn ? QStringLiteral("schedule: the rules say on")
                                  : QStringLiteral("schedule: the rules say off"));
    return switches;
}

QList<CombinedSchedule::Switch> CombinedSchedule::combine(const QList<Switch>& timerSwitches,
                                                          bool rulesOn)
{
    QList<Switch> switches;
    // A timer start always passes. A timer stop passes only while the rules are off. For example,
    // if the rules are on and the timer stops, m_timerOn becomes false, nothing is emitted and
    // live goes on.
    for (const Switch change : timerSwitches) {
        if (change == Switch::StartLive) {
            m_timerOn = true;
            switches.append(change);
        } else if (change == Switch::StopLive) {
            m_timerOn = false;
            if (!rulesOn)
                switches.append(change);
        }
    }
    const bool rulesStart = rulesOn && !m_rulesOn;
    const bool rulesStop = !rulesOn && m_rulesOn;
    m_rulesOn = rulesOn;
    // A rules start is not added after a StartLive that is already last, so no start is doubled. A
    // rules stop is added only when the timer is off too.
    if (rulesStart && (switches.isEmpty() || switches.last() != Switch::StartLive))
        switches.append(Switch::StartLive);
    else if (rulesStop && !m_timerOn)
        switches.append(Switch::StopLive);
    return switches;
}

void CombinedSchedule::reset()
{
    // m_rulesOn is kept, so the next tick reports only a real change of the rules.
    m_timer.reset();
    m_timerOn = false;
}

bool CombinedSchedule::wantsLive(const QDateTime& now) const
{
    return m_timerOn || m_rules.isOn(now);
}

void CombinedSchedule::simulate(const TimerSettings& settings, const QDateTime& from,
                                const QDateTime& to, bool live, const Changed& changed) const
{
    const bool timerRuns = settings.OnTimerActive == 1 || settings.LoopTimeActive == 1;
    // With neither the timer nor the rules active, nothing can switch and the callback is never
    // called.
    if (!timerRuns && !m_rules.isActive())
        return;
    // The copy keeps this const object's timer and rule state untouched; the settings are copied
    // too, since tick takes them by non-const reference.
    CombinedSchedule copy = *this;
    // The copy's log lines would read as if the station had switched.
    copy.m_timer.setQuiet(true);
    TimerSettings timer = settings;
    for (QDateTime now = startOfMinute(from); now < to; now = now.addSecs(60)) {
        QList<Switch> switches = timerRuns ? copy.m_timer.tick(timer, now) : QList<Switch>();
        switches = copy.combine(switches, copy.m_rules.isOn(now));
        bool after = live;
        // The last switch of a minute decides the state. For example, [StopLive, StartLive] ends
        // on, and while already live no change is reported.
        for (const Switch change : switches)
            after = change == Switch::StartLive;
        if (after == live)
            continue;
        live = after;
        // The callback returns false to end the walk.
        if (!changed(now, live))
            break;
    }
}

std::optional<CombinedSchedule::NextSwitch>
CombinedSchedule::nextSwitch(const TimerSettings& settings, const QDateTime& now, bool live,
                             int days) const
{
    std::optional<NextSwitch> next;
    // The walk starts at the next whole minute, for example 12:35:00 for 12:34:56. The callback
    // stops it at the first change, so the result is empty when nothing switches within the given
    // number of days.
    const QDateTime from = startOfMinute(now).addSecs(60);
    simulate(settings, from, from.addDays(days), live, [&next](const QDateTime& when, bool on) {
        next = NextSwitch{when, on};
        return false;
    });
    return next;
}
