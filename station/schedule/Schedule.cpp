#include "station/schedule/Schedule.h"

#include "base/EventLog.h"

namespace {

const QString kUnsetDate = QStringLiteral("__/__/__");
const QString kUnsetTime = QStringLiteral("__:__");

// About 190 years of minutes: more than any schedule needs, and small enough
// that the calendar arithmetic never leaves the range of a date.
constexpr int kMaxMinutes = 99'999'999;

constexpr qint64 kMinutesPerDay = 24 * 60;

QString moment(const QString& day, const QString& time)
{
    return day + QLatin1Char(' ') + time;
}

} // namespace

QString Schedule::todayText(const QDateTime& now)
{
    return now.date().toString(QStringLiteral("yy/MM/dd"));
}

QString Schedule::NowStamp(const QDateTime& now, qint16 everyDayTimerActive)
{
    const QString day = everyDayTimerActive == 1 ? kUnsetDate : todayText(now);
    return moment(day, now.time().toString(QStringLiteral("HH:mm")));
}

int Schedule::leadingMinutes(const QString& text)
{
    int minutes = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        minutes = minutes * 10 + (c.unicode() - '0');
        if (minutes > kMaxMinutes)
            return kMaxMinutes;
    }
    return minutes;
}

QString Schedule::addMinutes(const QString& stamp, int minutes)
{
    // Two-digit years are taken in 2000..2099; a year that rolls past 2099
    // shows as "00" again, as the stamp has no room for the century.
    const QDate date = QDate::fromString(QStringLiteral("20") + stamp.left(8), "yyyy/MM/dd");
    const QTime time = QTime::fromString(stamp.mid(9), "HH:mm");
    if (stamp.size() != 14 || stamp.at(8) != QLatin1Char(' ') || !date.isValid() || !time.isValid())
        return stamp;

    // Plain calendar arithmetic, deliberately free of time zones: the stamps
    // are wall-clock minutes, and a daylight-saving change must not shift them.
    const qint64 total = time.hour() * 60 + time.minute() + qint64(minutes);
    const qint64 days = total / kMinutesPerDay;
    const qint64 minuteOfDay = total % kMinutesPerDay;
    const QDate endDate = date.addDays(days);
    const QTime endTime(int(minuteOfDay / 60), int(minuteOfDay % 60));
    return moment(endDate.toString(QStringLiteral("yy/MM/dd")),
                  endTime.toString(QStringLiteral("HH:mm")));
}

void Schedule::reset()
{
    m_intervalTimer = false;
    m_startTime.clear();
    m_endTime.clear();
}

QList<Schedule::Switch> Schedule::tick(TimerSettings& settings, const QDateTime& now)
{
    if (settings.EveryDayTimerActive == 1) {
        settings.OnDay = kUnsetDate;
        settings.OffDay = kUnsetDate;
    }

    QList<Switch> switches;
    if (settings.OnTimerActive == 1)
        applyOnOffTimer(settings, NowStamp(now, settings.EveryDayTimerActive), switches);
    // The repeat timer's moments carry real dates, so they are compared with
    // the real date also when the on/off times apply every day; otherwise a
    // stored "repeat + every day" selection would never run at all.
    if (settings.LoopTimeActive == 1)
        applyRepeatTimer(settings, NowStamp(now), switches);
    return switches;
}

void Schedule::applyOnOffTimer(const TimerSettings& settings, const QString& nowStamp,
                               QList<Switch>& switches) const
{
    if (moment(settings.OnDay, settings.OnTime) == nowStamp)
        switches.append(Switch::StartLive);

    const bool offIsSet = settings.OffTime != kUnsetTime || settings.OffDay != kUnsetDate;
    if (offIsSet && moment(settings.OffDay, settings.OffTime) == nowStamp)
        switches.append(Switch::StopLive);
}

void Schedule::applyRepeatTimer(const TimerSettings& settings, const QString& realStamp,
                                QList<Switch>& switches)
{
    if (!m_intervalTimer && m_endTime.isEmpty())
        m_startTime = realStamp;

    if (!m_intervalTimer && m_startTime == realStamp) {
        switches.append(Switch::StartLive);
        m_intervalTimer = true;
        m_endTime = addMinutes(m_startTime, leadingMinutes(settings.LoopIntervalTime));
        if (!m_quiet)
            EventLog::write(QStringLiteral("schedule: repeated run from %1 until %2")
                                .arg(m_startTime, m_endTime));
    }

    if (m_intervalTimer && m_endTime == realStamp) {
        switches.append(Switch::StopLive);
        m_intervalTimer = false;
        m_startTime = addMinutes(m_startTime, leadingMinutes(settings.LoopTime));
        if (!m_quiet)
            EventLog::write(QStringLiteral("schedule: repeated run ended at %1, next start %2")
                                .arg(m_endTime, m_startTime));
    }
}
