/*
 * Parses the comma-separated days-off text into two lists, ranges of full dates and yearly ranges
 * of month/day numbers, and answers whether a date falls in either. parse tries each item as a
 * full-date range, a yearly range, a single full date and a single month/day, in that order. It
 * stops at the first item that fails, and *days is replaced only when the whole text parses.
 */
#include "station/schedule/DaysOff.h"

#include <QRegularExpression>

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// "M/D" to month * 100 + day (2/29 allowed: it comes in leap years), or -1.
int monthDay(const QString& text)
{
    // The year 2000 is a leap year, so "2/29" passes the check; "12/31" gives 1231, while "13/1"
    // or "4/31" give -1.
    const QStringList parts = text.split(QLatin1Char('/'));
    bool monthOk = false;
    bool dayOk = false;
    const int month = parts.size() == 2 ? parts[0].toInt(&monthOk) : 0;
    const int day = parts.size() == 2 ? parts[1].toInt(&dayOk) : 0;
    if (!monthOk || !dayOk || !QDate(2000, month, day).isValid())
        return -1;
    return month * 100 + day;
}

QDate fullDate(const QString& text)
{
    // Accepts "-" or "/" between the parts; a date shaped right but absent from the calendar, such
    // as 2027-02-30, comes back invalid for the caller to report.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

} // namespace

bool DaysOff::parse(const QString& text, DaysOff* days, QString* error)
{
    // A range of full dates is joined by "..", since "-" is inside them.
    static const QRegularExpression datedRange(QStringLiteral(
        "^(\\d{4}[-/]\\d{1,2}[-/]\\d{1,2})\\s*(?:\\.\\.|~)\\s*(\\d{4}[-/]\\d{1,2}[-/]"
        "\\d{1,2})$"));
    static const QRegularExpression yearlyRange(
        QStringLiteral("^(\\d{1,2}/\\d{1,2})\\s*(?:-|\\.\\.|~)\\s*(\\d{1,2}/\\d{1,2})$"));
    // Catches items shaped like a day that no branch above accepted, such as "2/30", so the owner
    // is told the day does not exist rather than given the format hint.
    static const QRegularExpression dayShaped(
        QStringLiteral("^(\\d{4}[-/])?\\d{1,2}[-/]\\d{1,2}$"));
    // Filled locally, so an item that fails leaves *days as it was.
    DaysOff parsed;
    for (const QString& rawItem : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = rawItem.trimmed();
        // SkipEmptyParts drops "a,,b", but an item of spaces only, as in "a, ,b", survives the
        // split and is trimmed to nothing here.
        if (item.isEmpty())
            continue;
        if (const auto match = datedRange.match(item); match.hasMatch()) {
            const QDate first = fullDate(match.captured(1));
            const QDate last = fullDate(match.captured(2));
            if (!first.isValid() || !last.isValid())
                return fail(error,
                            QStringLiteral("\"%1\" has a date that does not exist").arg(item));
            if (last < first)
                return fail(error, QStringLiteral("\"%1\" ends before it begins").arg(item));
            parsed.m_dated.append({first, last});
        } else if (const auto match = yearlyRange.match(item); match.hasMatch()) {
            const int first = monthDay(match.captured(1));
            const int last = monthDay(match.captured(2));
            if (first < 0 || last < 0)
                return fail(error,
                            QStringLiteral("\"%1\" has a day that does not exist").arg(item));
            // first may exceed last: "12/29-1/3" is stored as {1229, 103} and read in contains()
            // as running over the new year.
            parsed.m_yearly.append({first, last});
        } else if (const QDate date = fullDate(item); date.isValid()) {
            parsed.m_dated.append({date, date});
        } else if (const int day = monthDay(item); day > 0) {
            parsed.m_yearly.append({day, day});
        } else if (dayShaped.match(item).hasMatch()) {
            return fail(error, QStringLiteral("\"%1\" is a day that does not exist").arg(item));
        } else {
            return fail(error, QStringLiteral("\"%1\" is not a day off: write 12/31, 12/29-1/3, "
                                              "2027-05-05 or 2027-08-13..2027-08-16")
                                   .arg(item));
        }
    }
    // A null days checks the text without keeping it, as ScheduleRules::check does.
    if (days)
        *days = parsed;
    return true;
}

bool DaysOff::contains(const QDate& date) const
{
    for (const Dated& range : m_dated) {
        if (range.first <= date && date <= range.last)
            return true;
    }
    const int day = date.month() * 100 + date.day();
    for (const Yearly& range : m_yearly) {
        // For {1229, 103}, January 1 (101) is inside because 101 <= 103, while June 15 (615) is
        // neither >= 1229 nor <= 103.
        const bool inside = range.first <= range.last ? range.first <= day && day <= range.last
                                                      : day >= range.first || day <= range.last;
        if (inside)
            return true;
    }
    return false;
}
