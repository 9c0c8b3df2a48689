/*
 * Builds the preview of the days ahead: one Day per date, with its sun times when the rules have a
 * place, then runs the schedule's simulation from `from` to the midnight after the last day and
 * files each change under its date. Each later day's starting state is then carried over from the
 * day before, and line() renders one Day as text, using eventText() for sunrise and sunset.
 */
#include "station/schedule/SchedulePreview.h"

#include "station/schedule/CombinedSchedule.h"
#include "station/schedule/WallClock.h"

#include <QLocale>
#include <QStringList>

QList<SchedulePreview::Day> SchedulePreview::days(const CombinedSchedule& schedule,
                                                  const TimerSettings& settings,
                                                  const QDateTime& from, int days)
{
    QList<Day> result;
    const QTimeZone zone = from.timeZone();
    const std::optional<SunTimes>& place = schedule.rules().sunTimes();
    // Every day is seeded with this state; the loop after the simulation corrects all days but the
    // first.
    bool live = schedule.wantsLive(from);
    for (int i = 0; i < days; ++i) {
        Day day;
        day.date = from.date().addDays(i);
        if (place)
            day.sun = place->day(day.date, zone);
        day.onAtStart = live;
        result.append(day);
    }
    // Midnight after the last day, so the simulation covers exactly `days` dates.
    const QDateTime to = QDateTime(from.date().addDays(days), QTime(0, 0), zone);
    schedule.simulate(settings, from, to, live, [&result, &from](const QDateTime& when, bool on) {
        // A change is filed by its date's distance from `from`; one outside the list is dropped,
        // and returning true keeps the simulation going to `to`.
        const qint64 index = from.date().daysTo(when.date());
        if (index >= 0 && index < result.size())
            result[index].changes.append({when.time(), on});
        return true;
    });
    // Each day starts as the one before it ended.
    for (qsizetype i = 1; i < result.size(); ++i) {
        const Day& before = result.at(i - 1);
        result[i].onAtStart =
            before.changes.isEmpty() ? before.onAtStart : before.changes.last().on;
    }
    return result;
}

QString SchedulePreview::eventText(const SunTimes::Event& event, const QDate& date)
{
    if (event.kind != SunTimes::Event::Kind::At)
        return QStringLiteral("none");
    const qint64 minute = WallClock::nearestMinute(event.at);
    // A sunset at 00:10 of the following date gives "00:10+1"; a negative offset gets its "-" from
    // QString::number.
    const qint64 days = date.daysTo(WallClock::date(minute));
    const QString time = WallClock::time(minute).toString(QStringLiteral("HH:mm"));
    if (days == 0)
        return time;
    return time + (days > 0 ? QStringLiteral("+") : QString()) + QString::number(days);
}

QString SchedulePreview::line(const Day& day)
{
    // The C locale keeps day names in English whatever the system language.
    QString text = day.date.toString(Qt::ISODate) + QLatin1Char(' ') +
                   QLocale::c().dayName(day.date.dayOfWeek(), QLocale::ShortFormat);
    text += QStringLiteral("  sunrise %1  sunset %2")
                .arg(day.sun ? eventText(day.sun->sunrise, day.date) : QStringLiteral("-"),
                     day.sun ? eventText(day.sun->sunset, day.date) : QStringLiteral("-"));
    if (day.changes.isEmpty())
        return text +
               (day.onAtStart ? QStringLiteral("  on all day") : QStringLiteral("  off all day"));
    QStringList changes;
    for (const Change& change : day.changes)
        changes << (change.on ? QStringLiteral("on ") : QStringLiteral("off ")) +
                       change.time.toString(QStringLiteral("HH:mm"));
    return text + QStringLiteral("  ") + changes.join(QLatin1Char(' '));
}
