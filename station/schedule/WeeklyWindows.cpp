/*
 * Parses the text of schedule/weekly into a flat list of windows, one per weekday and clock range,
 * and hands out those that start on a given date as wall minutes. parse splits the text on
 * semicolons into items, each a list of days and a list of clock ranges, and pairs every day of an
 * item with every one of its ranges. Nothing is stored until the whole text has parsed. startingOn
 * moves an end that is not after its start to the next day.
 */
#include "station/schedule/WeeklyWindows.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Index 0 is Monday; dayNumber adds 1 so the numbers match QDate::dayOfWeek().
const QStringList kDays = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                           QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                           QStringLiteral("sun")};

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// 1..7, or 0 for a word that is no day.
int dayNumber(const QString& word)
{
    // indexOf gives -1 for an unknown word, so the sum is 0; "MON " and "Mon" both give 1.
    return int(kDays.indexOf(word.trimmed().toLower())) + 1;
}

// "HH:MM" to a minute of the day; "24:00" is allowed as an end only.
int clockMinute(const QString& text, bool end)
{
    // One or two hour digits and exactly two minute digits: "8:00" is accepted, "8:0" is not.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    // Tested before the range check below, which would otherwise reject hour 24.
    if (end && hour == 24 && minute == 0)
        return 24 * 60;
    if (hour > 23 || minute > 59)
        return -1;
    return hour * 60 + minute;
}

} // namespace

bool WeeklyWindows::parse(const QString& text, WeeklyWindows* windows, QString* error)
{
    // A list of three-letter words, each alone or as a range, parted by commas, then blanks and
    // the time text, which the pattern does not check further. Words that are no day are caught by
    // dayNumber.
    static const QRegularExpression itemPattern(
        QStringLiteral("^([A-Za-z]{3}(?:\\s*-\\s*[A-Za-z]{3})?(?:\\s*,\\s*[A-Za-z]{3}(?:\\s*-\\s*"
                       "[A-Za-z]{3})?)*)\\s+(\\S.*)$"));
    const QString usage =
        QStringLiteral("write days and times such as \"Mon-Fri 08:00-18:00; Sat 10:00-16:00\"");
    QList<Window> parsed;
    // SkipEmptyParts and the test after trimming let a trailing or doubled semicolon pass.
    for (const QString& rawItem : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString item = rawItem.trimmed();
        if (item.isEmpty())
            continue;
        const auto match = itemPattern.match(item);
        if (!match.hasMatch())
            return fail(error, QStringLiteral("\"%1\": %2").arg(item, usage));

        QList<int> days;
        for (const QString& range : match.captured(1).split(QLatin1Char(','))) {
            // A single day has one part, so first and last are the same; in "Fri-Mon" first is 5
            // and last is 1, and the loop below visits 5, 6, 7, 1.
            const QStringList ends = range.split(QLatin1Char('-'));
            const int first = dayNumber(ends.first());
            const int last = dayNumber(ends.last());
            if (first == 0 || last == 0)
                return fail(error, QStringLiteral("\"%1\": \"%2\" is not a day (Mon Tue Wed Thu "
                                                  "Fri Sat Sun)")
                                       .arg(item, range.trimmed()));
            // "Fri-Mon" runs over the week's end.
            for (int day = first;; day = day % 7 + 1) {
                // Overlapping ranges add a day only once: "Mon-Wed,Tue" gives 1, 2, 3.
                if (!days.contains(day))
                    days << day;
                if (day == last)
                    break;
            }
        }

        for (const QString& rawRange : match.captured(2).split(QLatin1Char(','))) {
            const QString range = rawRange.trimmed();
            const QStringList ends = range.split(QLatin1Char('-'));
            // A range without exactly one hyphen is refused by forcing -1.
            const int from = ends.size() == 2 ? clockMinute(ends[0], false) : -1;
            const int to = ends.size() == 2 ? clockMinute(ends[1], true) : -1;
            if (from < 0 || to < 0)
                return fail(error, QStringLiteral("\"%1\": \"%2\" is not a window of the clock "
                                                  "such as 08:00-18:00 (00:00 to 24:00)")
                                       .arg(item, range));
            // Equal ends would otherwise read as 24 hours over midnight in startingOn; only
            // 00:00-24:00 means a whole day.
            if (from == to)
                return fail(error, QStringLiteral("\"%1\": the window %2 is empty; 00:00-24:00 "
                                                  "is a whole day")
                                       .arg(item, range));
            // Every day of the item times every range, in the order of the text.
            for (int day : days)
                parsed.append({day, from, to});
        }
    }
    // Empty text parses to an empty list, which clears `windows`.
    if (windows)
        windows->m_windows = parsed;
    return true;
}

QList<WallClock::Interval> WeeklyWindows::startingOn(const QDate& date) const
{
    QList<WallClock::Interval> intervals;
    const qint64 start = WallClock::dayStart(date);
    for (const Window& window : m_windows) {
        // A window of the day before that runs past midnight belongs to that date, not to this
        // one.
        if (window.dayOfWeek != date.dayOfWeek())
            continue;
        // Example: Sat 22:00-02:00 on a Saturday runs from start + 1320 to start + 1560, which is
        // 02:00 on Sunday. An end of 24:00 (1440) is after any start and stays as it is.
        const qint64 to = window.toMinute > window.fromMinute
                              ? window.toMinute
                              : window.toMinute + WallClock::MinutesPerDay;
        intervals.append({start + window.fromMinute, start + to});
    }
    return intervals;
}
